/*
 * Ties the simulation control of one document to the main frame. A command from the table reaches
 * Run, which calls the control and then brings the components, the remembered window states, the
 * views and the command states into line with it. Between commands the simulation moves on by
 * messages: the queue's handler passes them to the control and refreshes the commands when running
 * or halted has changed. OpenMacroView gives the screen the view of a macro. The constructor hands
 * this object to the views already open, and the destructor takes it back from them.
 */
#include "tessarin/app/frame_simulation.h"

#include "tessarin/app/child_frame.h"
#include "tessarin/app/command_ids.h"
#include "tessarin/app/command_table.h"
#include "tessarin/app/main_frame.h"
#include "tessarin/document/document.h"
#include "tessarin/document/flowline.h"
#include "tessarin/host/component_host.h"
#include "tessarin/simui/sim_windows.h"

#include <QMdiArea>

namespace tessarin {

namespace {

// Null both for a child without a view and for one whose widget is of another class, so callers
// test the result before using it.
CKelvarView* kelvar_view_of(CChildFrame& child) {
    return child.get_view() != nullptr ? dynamic_cast<CKelvarView*>(child.get_view()->widget()) : nullptr;
}

// The screen over the frame's windows. The PIC window is made again when the
// chip changes, so the frame is asked for it each time.
class FrameScreen : public SimScreen {
public:
    FrameScreen(CMainFrame& frame, CKelvarDoc& document, std::function<CKelvarView*(const KVFlowline&)> open_view)
        : SimScreen(document,
                    SimWindows{nullptr, &frame.get_call_stack_window(), &frame.get_variables_window(),
                               &frame.get_analogue_window()},
                    std::move(open_view)),
          m_frame(frame) {}
    void chip_changed() override { m_frame.RedrawPicPins(); }
    void simulated_time_changed(double seconds) override { m_frame.show_simulated_time(seconds); }
    // A window the simulation shows keeps clear of the others and of the
    // flowchart.
    void show_window(Window window, bool show) override {
        SimScreen::show_window(window, show);
        // Hiding moves nothing. When showing, the base class has done its part before the frame
        // moves the window.
        if (!show) return;
        // A window that is none of these three stays where the base class put it.
        switch (window) {
        case CallStackWindow: m_frame.keep_simulation_window_clear(m_frame.get_call_stack_window()); break;
        case VariablesWindow: m_frame.keep_simulation_window_clear(m_frame.get_variables_window()); break;
        case AnalogueWindow: m_frame.keep_simulation_window_clear(m_frame.get_analogue_window()); break;
        }
    }

protected:
    std::vector<QRect> covering_windows() const override { return m_frame.floating_windows(); }

private:
    CMainFrame& m_frame;
};


}  // namespace

// The members are built in the order the class declares them, so the queue exists before the timer
// that takes it.
FrameSimulation::FrameSimulation(CMainFrame& frame, CKelvarDoc& document, tessarin_host::KVComponentHost* components,
                                 KVSimTimer* timer)
    : m_frame(frame), m_document(document), m_queue(), m_qt_timer(m_queue), m_components(components), m_wait(&frame) {
    // Made before the control, which gets a plain pointer to it. The screen is also declared
    // first, so it outlives the control.
    m_screen = std::make_unique<FrameScreen>(frame, document,
                                             [this](const KVFlowline& macro) { return OpenMacroView(macro); });
    m_control = std::make_unique<KVSimControl>(document, timer != nullptr ? *timer : m_qt_timer, m_queue, m_wait,
                                               m_screen.get());
    m_control->set_window_remembered(KVSimObserver::VariablesWindow, frame.variables_remembered());
    m_control->set_window_remembered(KVSimObserver::CallStackWindow, frame.call_stack_remembered());
    m_control->set_window_remembered(KVSimObserver::AnalogueWindow, frame.analogue_remembered());
    m_queue.set_handler([this](SimMessage message, std::uint32_t id) {
        // Both states are read before the message is handled, because handling it may change them.
        // A step from running to running leaves the pair at true and false, and the commands are
        // not refreshed.
        const bool was_simulating = m_control->IsSimulating();
        const bool was_halted = m_control->IsSimulationHalted();
        m_control->handle_message(message, id);
        if (m_components != nullptr) m_components->set_simulating(m_control->IsSimulating());
        // The commands follow whether the simulation runs, halts or ends; a
        // step that leaves that as it was changes none of them, and at the
        // fastest speed there are a thousand steps a second.
        if (m_control->IsSimulating() != was_simulating || m_control->IsSimulationHalted() != was_halted)
            m_frame.update_command_ui();
    });
    // Covers the windows open at this moment; one that OpenMacroView opens later is given the
    // simulation there.
    for (CChildFrame* child : m_frame.child_frames())
        if (CKelvarView* view = kelvar_view_of(*child)) view->set_simulation(this);
}

FrameSimulation::~FrameSimulation() {
    // The simulation ends (hiding the windows) while the views it shows
    // still exist.
    m_control.reset();
    // Told outright, since the control that could be asked is gone by now.
    if (m_components != nullptr) m_components->set_simulating(false);
    // The child frames can outlive this object, so the pointer their views were given is taken
    // back.
    for (CChildFrame* child : m_frame.child_frames())
        if (CKelvarView* view = kelvar_view_of(*child)) view->set_simulation(nullptr);
}

::CallStackWindow& FrameSimulation::call_stack() const { return m_frame.get_call_stack_window(); }
::VariablesWindow& FrameSimulation::Variables() const { return m_frame.get_variables_window(); }
::AnalogueWindow& FrameSimulation::analogue() const { return m_frame.get_analogue_window(); }

void FrameSimulation::keep_remembered() {
    m_frame.set_remembered(m_control->is_window_remembered(KVSimObserver::VariablesWindow),
                           m_control->is_window_remembered(KVSimObserver::CallStackWindow),
                           m_control->is_window_remembered(KVSimObserver::AnalogueWindow));
}

void FrameSimulation::ForwardKeyDown(int virtual_key, std::uint32_t flags) {
    if (m_components != nullptr) m_components->ForwardKeyDown(virtual_key, flags);
}

void FrameSimulation::ForwardKeyUp(int virtual_key, std::uint32_t flags) {
    if (m_components != nullptr) m_components->ForwardKeyUp(virtual_key, flags);
}

// An open window is matched by the address of its flowline, not by name, and is brought forward.
// Otherwise a new one is opened. The result is null when the document has no macro of that name or
// the new child holds no CKelvarView.
CKelvarView* FrameSimulation::OpenMacroView(const KVFlowline& macro) {
    for (CChildFrame* child : m_frame.child_frames()) {
        CKelvarView* view = kelvar_view_of(*child);
        if (view == nullptr || view->GetFlowline() != &macro) continue;
        m_frame.mdi_area()->setActiveSubWindow(child);
        return view;
    }
    // The document owns its macros; the window shows the one with that name.
    KVFlowline* flowline = m_document.FindMacro(macro.GetName());
    if (flowline == nullptr) return nullptr;
    CChildFrame* child = m_frame.open_view(m_document, *flowline);
    CKelvarView* view = child != nullptr ? kelvar_view_of(*child) : nullptr;
    // This window was not there when the constructor went through the children, so its view learns
    // of the simulation here.
    if (view != nullptr) view->set_simulation(this);
    return view;
}

// Null while the control has no engine.
KVCommand* FrameSimulation::current_icon() const {
    const KVSimEngine* engine = m_control->get_engine();
    return engine != nullptr ? engine->get_current_icon() : nullptr;
}

void FrameSimulation::Run(void (KVSimControl::*command)()) {
    // The icons the user picked while paused are let go as the simulation
    // moves on, so that the icon it stops at next shows as the current one.
    if (command == &KVSimControl::SimulationGo || command == &KVSimControl::OnSimStepInto ||
        command == &KVSimControl::OnSimStepOver) {
        // Goes through the macros of the whole document, not just those on show, as the next stop
        // may be in another one. Other commands, such as the window toggles, leave the selection
        // alone.
        for (const auto& macro : m_document.get_macros()) macro->ClearSelection();
    }
    ((*m_control).*command)();
    // Read after the command has returned, so a command that ends the simulation passes false
    // here.
    if (m_components != nullptr) m_components->set_simulating(m_control->IsSimulating());
    keep_remembered();
    // update() asks for a repaint from the event loop, so the views draw the state the command has
    // left.
    for (CChildFrame* child : m_frame.child_frames())
        if (CKelvarView* view = kelvar_view_of(*child)) view->viewport()->update();
    m_frame.update_command_ui();
}

void FrameSimulation::SimulationGo() { Run(&KVSimControl::SimulationGo); }
void FrameSimulation::simulation_step_into() { Run(&KVSimControl::OnSimStepInto); }
void FrameSimulation::simulation_step_over() { Run(&KVSimControl::OnSimStepOver); }

void FrameSimulation::register_commands(CommandTable& table, std::function<FrameSimulation*()> current) {
    for (const CommandRow& row : command_rows()) {
        if (row.receiver != Receiver::Simulation) continue;
        // current() is asked when the command arrives, not now, so the entries stay valid when one
        // simulation is replaced by another. With no simulation the command does nothing.
        table.on(row.id, [current, command = row.sim_run](int) {
            if (FrameSimulation* simulation = current()) simulation->Run(command);
        });
        table.on_update(row.id, [current](int id, CommandState& state) {
            FrameSimulation* simulation = current();
            // The null test comes first: without a simulation both states become false and no
            // control is touched.
            state.enabled = simulation != nullptr && simulation->m_control->is_command_enabled(id);
            state.checked = simulation != nullptr && simulation->m_control->is_command_checked(id);
        });
    }
}

}  // namespace tessarin
