#include "tessarin/app/frame_simulation.h"

#include "tessarin/app/child_frame.h"
#include "tessarin/app/command_ids.h"
#include "tessarin/app/main_frame.h"
#include "tessarin/document/document.h"
#include "tessarin/document/flowline.h"
#include "tessarin/simui/sim_windows.h"

#include <QMdiArea>

namespace tessarin {

namespace {

CKelvarView* KelvarViewOf(CChildFrame& child) {
    return child.GetView() != nullptr ? dynamic_cast<CKelvarView*>(child.GetView()->Widget()) : nullptr;
}

}  // namespace

FrameSimulation::FrameSimulation(CMainFrame& frame, CKelvarDoc& document, KVSimTimer* timer)
    : m_frame(frame), m_document(document), m_queue(), m_qt_timer(m_queue), m_wait(&frame),
      m_pic(new ::PicWindow(document, &frame)),
      m_call_stack(new ::CallStackWindow(
          [this](const std::string& name) {
              if (const KVFlowline* macro = m_document.FindMacro(name)) OpenMacroView(*macro);
          },
          &frame)),
      m_variables(new ::VariablesWindow(&frame)), m_analogue(new ::AnalogueWindow(&frame)) {
    // The windows float over the frame as its tool windows.
    for (QWidget* window : {static_cast<QWidget*>(m_pic), static_cast<QWidget*>(m_call_stack),
                            static_cast<QWidget*>(m_variables), static_cast<QWidget*>(m_analogue)}) {
        window->setWindowFlags(Qt::Tool);
        window->hide();
    }
    m_screen = std::make_unique<SimScreen>(document, SimWindows{m_pic, m_call_stack, m_variables, m_analogue},
                                           [this](const KVFlowline& macro) { return OpenMacroView(macro); });
    m_control = std::make_unique<KVSimControl>(document, timer != nullptr ? *timer : m_qt_timer, m_queue, m_wait,
                                               m_screen.get());
    m_queue.SetHandler([this](SimMessage message, std::uint32_t id) {
        m_control->HandleMessage(message, id);
        m_frame.UpdateCommandUI();
    });
    for (CChildFrame* child : m_frame.ChildFrames())
        if (CKelvarView* view = KelvarViewOf(*child)) view->SetSimulation(this);
}

FrameSimulation::~FrameSimulation() {
    // The simulation ends while the windows it updates still exist.
    m_control.reset();
    for (CChildFrame* child : m_frame.ChildFrames())
        if (CKelvarView* view = KelvarViewOf(*child)) view->SetSimulation(nullptr);
    delete m_analogue;
    delete m_variables;
    delete m_call_stack;
    delete m_pic;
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
        {ID_SIM_GO, &KVSimControl::SimulationGo},   {ID_SIM_STEP_INTO, &KVSimControl::OnSimStepInto},
        {ID_SIM_STEP_OVER, &KVSimControl::OnSimStepOver}, {ID_SIM_PAUSE, &KVSimControl::OnSimPause},
        {ID_SIM_STOP, &KVSimControl::OnSimStop},
    };
    for (const Entry& entry : entries) {
        table.On(entry.id, [current, entry](int) {
            if (FrameSimulation* simulation = current()) simulation->Run(entry.command);
        });
        table.OnUpdate(entry.id, [current](int id, CommandState& state) {
            FrameSimulation* simulation = current();
            state.enabled = simulation != nullptr && simulation->m_control->IsCommandEnabled(id);
        });
    }
}

}  // namespace tessarin
