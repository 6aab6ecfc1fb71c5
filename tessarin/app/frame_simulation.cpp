#include "tessarin/app/frame_simulation.h"

#include "tessarin/app/child_frame.h"
#include "tessarin/app/command_ids.h"
#include "tessarin/app/main_frame.h"
#include "tessarin/document/document.h"
#include "tessarin/document/flowline.h"
#include "tessarin/host/component_host.h"
#include "tessarin/simui/sim_windows.h"

#include <QMdiArea>

namespace tessarin {

namespace {

CKelvarView* KelvarViewOf(CChildFrame& child) {
    return child.GetView() != nullptr ? dynamic_cast<CKelvarView*>(child.GetView()->Widget()) : nullptr;
}

// The screen over the frame's windows. The PIC window is made again when the
// chip changes, so the frame is asked for it each time.
class FrameScreen : public SimScreen {
public:
    FrameScreen(CMainFrame& frame, CKelvarDoc& document, std::function<CKelvarView*(const KVFlowline&)> open_view)
        : SimScreen(document,
                    SimWindows{nullptr, &frame.GetCallStackWindow(), &frame.GetVariablesWindow(),
                               &frame.GetAnalogueWindow()},
                    std::move(open_view)),
          m_frame(frame) {}
    void ChipChanged() override { m_frame.RedrawPicPins(); }

private:
    CMainFrame& m_frame;
};


}  // namespace

FrameSimulation::FrameSimulation(CMainFrame& frame, CKelvarDoc& document,
                                 tessarin_host::KVComponentHost* components, KVSimTimer* timer)
    : m_frame(frame), m_document(document), m_queue(), m_qt_timer(m_queue), m_components(components),
      m_wait(&frame) {
    m_screen = std::make_unique<FrameScreen>(frame, document,
                                             [this](const KVFlowline& macro) { return OpenMacroView(macro); });
    m_control = std::make_unique<KVSimControl>(document, timer != nullptr ? *timer : m_qt_timer, m_queue, m_wait,
                                               m_screen.get());
    m_control->SetWindowRemembered(KVSimObserver::VariablesWindow, frame.VariablesRemembered());
    m_control->SetWindowRemembered(KVSimObserver::CallStackWindow, frame.CallStackRemembered());
    m_control->SetWindowRemembered(KVSimObserver::AnalogueWindow, frame.AnalogueRemembered());
    m_queue.SetHandler([this](SimMessage message, std::uint32_t id) {
        const bool was_simulating = m_control->IsSimulating();
        const bool was_halted = m_control->IsSimulationHalted();
        m_control->HandleMessage(message, id);
        if (m_components != nullptr) m_components->SetSimulating(m_control->IsSimulating());
        // The commands follow whether the simulation runs, halts or ends; a
        // step that leaves that as it was changes none of them, and at the
        // fastest speed there are a thousand steps a second.
        if (m_control->IsSimulating() != was_simulating || m_control->IsSimulationHalted() != was_halted)
            m_frame.UpdateCommandUI();
    });
    for (CChildFrame* child : m_frame.ChildFrames())
        if (CKelvarView* view = KelvarViewOf(*child)) view->SetSimulation(this);
}

FrameSimulation::~FrameSimulation() {
    // The simulation ends (hiding the windows) while the views it shows
    // still exist.
    m_control.reset();
    if (m_components != nullptr) m_components->SetSimulating(false);
    for (CChildFrame* child : m_frame.ChildFrames())
        if (CKelvarView* view = KelvarViewOf(*child)) view->SetSimulation(nullptr);
}

::CallStackWindow& FrameSimulation::CallStack() const { return m_frame.GetCallStackWindow(); }
::VariablesWindow& FrameSimulation::Variables() const { return m_frame.GetVariablesWindow(); }
::AnalogueWindow& FrameSimulation::Analogue() const { return m_frame.GetAnalogueWindow(); }

void FrameSimulation::KeepRemembered() {
    m_frame.SetRemembered(m_control->IsWindowRemembered(KVSimObserver::VariablesWindow),
                          m_control->IsWindowRemembered(KVSimObserver::CallStackWindow),
                          m_control->IsWindowRemembered(KVSimObserver::AnalogueWindow));
}

void FrameSimulation::ForwardKeyDown(int virtual_key, std::uint32_t flags) {
    if (m_components != nullptr) m_components->ForwardKeyDown(virtual_key, flags);
}

void FrameSimulation::ForwardKeyUp(int virtual_key, std::uint32_t flags) {
    if (m_components != nullptr) m_components->ForwardKeyUp(virtual_key, flags);
}

CKelvarView* FrameSimulation::OpenMacroView(const KVFlowline& macro) {
    for (CChildFrame* child : m_frame.ChildFrames()) {
        CKelvarView* view = KelvarViewOf(*child);
        if (view == nullptr || view->GetFlowline() != &macro) continue;
        m_frame.MdiArea()->setActiveSubWindow(child);
        return view;
    }
    // The document owns its macros; the window shows the one with that name.
    KVFlowline* flowline = m_document.FindMacro(macro.GetName());
    if (flowline == nullptr) return nullptr;
    CChildFrame* child = m_frame.OpenView(m_document, *flowline);
    CKelvarView* view = child != nullptr ? KelvarViewOf(*child) : nullptr;
    if (view != nullptr) view->SetSimulation(this);
    return view;
}

KVCommand* FrameSimulation::CurrentIcon() const {
    const KVSimEngine* engine = m_control->GetEngine();
    return engine != nullptr ? engine->GetCurrentIcon() : nullptr;
}

void FrameSimulation::Run(void (KVSimControl::*command)()) {
    ((*m_control).*command)();
    if (m_components != nullptr) m_components->SetSimulating(m_control->IsSimulating());
    KeepRemembered();
    for (CChildFrame* child : m_frame.ChildFrames())
        if (CKelvarView* view = KelvarViewOf(*child)) view->viewport()->update();
    m_frame.UpdateCommandUI();
}

void FrameSimulation::SimulationGo() { Run(&KVSimControl::SimulationGo); }
void FrameSimulation::SimulationStepInto() { Run(&KVSimControl::OnSimStepInto); }
void FrameSimulation::SimulationStepOver() { Run(&KVSimControl::OnSimStepOver); }

void FrameSimulation::RegisterCommands(CommandTable& table, std::function<FrameSimulation*()> current) {
    struct Entry {
        int id;
        void (KVSimControl::*command)();
    };
    static const Entry entries[] = {
        {ID_SIM_GO, &KVSimControl::SimulationGo},
        {ID_SIM_STEP_INTO, &KVSimControl::OnSimStepInto},
        {ID_SIM_STEP_OVER, &KVSimControl::OnSimStepOver},
        {ID_SIM_PAUSE, &KVSimControl::OnSimPause},
        {ID_SIM_STOP, &KVSimControl::OnSimStop},
        {ID_VIEW_VARIABLES, &KVSimControl::OnViewVariables},
        {ID_VIEW_CALL_STACK, &KVSimControl::OnViewCallStack},
        {ID_VIEW_ANALOGUE, &KVSimControl::OnViewAnalogueInputs},
    };
    for (const Entry& entry : entries) {
        table.On(entry.id, [current, entry](int) {
            if (FrameSimulation* simulation = current()) simulation->Run(entry.command);
        });
        table.OnUpdate(entry.id, [current](int id, CommandState& state) {
            FrameSimulation* simulation = current();
            state.enabled = simulation != nullptr && simulation->m_control->IsCommandEnabled(id);
            state.checked = simulation != nullptr && simulation->m_control->IsCommandChecked(id);
        });
    }
}

}  // namespace tessarin
