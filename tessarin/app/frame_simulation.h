// The simulation of the open document in the main frame: the simulation
// control paced by the real one-shot timer and the frame's queue, the delay
// countdown as its wait, and the screen that follows the current icon in the
// frame's flowchart windows and keeps the frame's PIC, Variables, Call Stack
// and Analogue windows up to date. It takes the Run menu's simulation commands
// and the View menu's toggles of the simulation windows on the frame's
// command route, answers the key filter and passes the digit keys to the
// attached components.
#pragma once

#include "tessarin/app/command_router.h"
#include "tessarin/app/key_filter.h"
#include "tessarin/sim/sim_control.h"
#include "tessarin/simui/delay_dialog.h"
#include "tessarin/simui/sim_screen.h"
#include "tessarin/simui/sim_timer.h"
#include "tessarin/ui/kelvar_view.h"

#include <functional>
#include <memory>

class CKelvarDoc;
class KVFlowline;

namespace tessarin_host {
class KVComponentHost;
}

namespace tessarin {

class CMainFrame;

class FrameSimulation : public SimulationKeys, public ViewSimulation {
public:
    // components: the document's component operations (null: none); timer:
    // a test's timer in place of the real one (null: the real one). The
    // windows' remembered states come from the frame and go back to it.
    FrameSimulation(CMainFrame& frame, CKelvarDoc& document, tessarin_host::KVComponentHost* components = nullptr,
                    KVSimTimer* timer = nullptr);
    ~FrameSimulation() override;
    FrameSimulation(const FrameSimulation&) = delete;
    FrameSimulation& operator=(const FrameSimulation&) = delete;

    KVSimControl& Control() { return *m_control; }
    QtSimQueue& Queue() { return m_queue; }
    QtSimTimer& Timer() { return m_qt_timer; }
    DialogWait& Wait() { return m_wait; }
    SimScreen& Screen() { return *m_screen; }
    // The frame's windows that the simulation updates.
    ::CallStackWindow& call_stack() const;
    ::VariablesWindow& Variables() const;
    ::AnalogueWindow& analogue() const;

    // The view of a macro in the frame, its window opened when needed and
    // brought forward.
    CKelvarView* OpenMacroView(const KVFlowline& macro);

    // SimulationKeys.
    bool IsSimulating() const override { return m_control->IsSimulating(); }
    bool is_in_delay() const override { return m_control->is_delay_running(); }
    bool is_timer_armed() const override { return m_control->get_timer_id() != 0; }
    void ForwardKeyDown(int virtual_key, std::uint32_t flags) override;
    void ForwardKeyUp(int virtual_key, std::uint32_t flags) override;
    void SimulationGo() override;
    void simulation_step_into() override;
    void simulation_step_over() override;

    // ViewSimulation.
    bool is_running() const override { return m_control->IsSimulating(); }
    bool is_paused() const override { return m_control->IsSimulationHalted(); }
    KVCommand* current_icon() const override;

    // Puts the Run menu's simulation commands and the View menu's simulation
    // windows on the table; they act on the simulation current() gives
    // (disabled when it gives null).
    static void register_commands(CommandTable& table, std::function<FrameSimulation*()> current);

private:
    // Runs a simulation command; the frame's views follow the new state.
    void Run(void (KVSimControl::*command)());
    // The control's remembered window states into the frame.
    void keep_remembered();

    CMainFrame& m_frame;
    CKelvarDoc& m_document;
    QtSimQueue m_queue;
    QtSimTimer m_qt_timer;
    tessarin_host::KVComponentHost* m_components;
    DialogWait m_wait;
    std::unique_ptr<SimScreen> m_screen;
    std::unique_ptr<KVSimControl> m_control;
};

}  // namespace tessarin
