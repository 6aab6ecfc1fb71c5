// The simulation of the open document in the main frame: the simulation
// control paced by the real one-shot timer and the frame's queue, the delay
// countdown as its wait, and the screen that follows the current icon in the
// frame's flowchart windows and keeps the PIC, Variables, Call Stack and
// Analogue windows up to date. It takes the Run menu's simulation commands on
// the frame's command route and answers the key filter.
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

namespace tessarin {

class CMainFrame;

class FrameSimulation : public SimulationKeys, public ViewSimulation {
public:
    // timer: a test's timer in place of the real one (null: the real one).
    FrameSimulation(CMainFrame& frame, CKelvarDoc& document, KVSimTimer* timer = nullptr);
    ~FrameSimulation() override;
    FrameSimulation(const FrameSimulation&) = delete;
    FrameSimulation& operator=(const FrameSimulation&) = delete;

    KVSimControl& Control() { return *m_control; }
    QtSimQueue& Queue() { return m_queue; }
    QtSimTimer& Timer() { return m_qt_timer; }
    DialogWait& Wait() { return m_wait; }
    SimScreen& Screen() { return *m_screen; }
    ::PicWindow& Pic() const { return *m_pic; }
    ::CallStackWindow& CallStack() const { return *m_call_stack; }
    ::VariablesWindow& Variables() const { return *m_variables; }
    ::AnalogueWindow& Analogue() const { return *m_analogue; }

    // The view of a macro in the frame, its window opened when needed and
    // brought forward.
    CKelvarView* OpenMacroView(const KVFlowline& macro);

    // SimulationKeys.
    bool IsSimulating() const override { return m_control->IsSimulating(); }
    bool IsInDelay() const override { return m_control->IsDelayRunning(); }
    bool IsTimerArmed() const override { return m_control->GetTimerId() != 0; }
    void ForwardKeyDown(int, std::uint32_t) override {}
    void ForwardKeyUp(int, std::uint32_t) override {}
    void SimulationGo() override;
    void SimulationStepInto() override;
    void SimulationStepOver() override;

    // ViewSimulation.
    bool IsRunning() const override { return m_control->IsSimulating(); }
    bool IsPaused() const override { return m_control->IsSimulationHalted(); }
    KVCommand* CurrentIcon() const override;

    // Puts the Run menu's simulation commands on the table; they act on the
    // simulation current() gives (disabled when it gives null).
    static void RegisterCommands(CommandTable& table, std::function<FrameSimulation*()> current);

private:
    // Runs a simulation command; the frame's views follow the new state.
    void Run(void (KVSimControl::*command)());

    CMainFrame& m_frame;
    CKelvarDoc& m_document;
    QtSimQueue m_queue;
    QtSimTimer m_qt_timer;
    DialogWait m_wait;
    ::PicWindow* m_pic;
    ::CallStackWindow* m_call_stack;
    ::VariablesWindow* m_variables;
    ::AnalogueWindow* m_analogue;
    std::unique_ptr<SimScreen> m_screen;
    std::unique_ptr<KVSimControl> m_control;
};

}  // namespace tessarin
