// The main frame's life: it is made with its toolbar, status bar, toolboxes,
// simulation windows, commands and menus; it keeps the simulation windows'
// remembered visibility in the settings; closing it saves the places and asks
// about the document's changes.
#include "tessarin/app/main_frame.h"

#include "tessarin/app/app_strings.h"
#include "tessarin/app/command_ids.h"

#include "platform/registry.h"
#include "widgets/mdi_background.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QStatusBar>
#include <QTimer>

namespace tessarin {

const char* const SIMULATION_DIALOGS_KEY = "Software\\Tessarin\\Tessarin\\SimulationDialogs";

namespace {

// A missing key or value counts as visible, so the simulation windows show until a setting says
// otherwise. A number must be exactly 1 and a text exactly "1": a stored 0 or 2 both give false.
bool read_visibility(const char* name) {
    platform::RegistryKey key;
    if (!key.open(platform::RegistryRoot::CurrentUser, SIMULATION_DIALOGS_KEY)) return true;
    const std::optional<platform::RegistryValue> value = key.value(name);
    if (!value) return true;
    return value->type == platform::RegistryValue::Type::Dword ? value->dword == 1 : value->text == "1";
}

void write_visibility(const char* name, bool visible) {
    platform::RegistryKey key;
    if (key.create(platform::RegistryRoot::CurrentUser, SIMULATION_DIALOGS_KEY)) key.set_dword(name, visible ? 1 : 0);
}

}  // namespace

// The order of the steps matters: show_menu ends in update_command_ui, which uses the toolbar's
// actions and dereferences m_command_buttons, so the toolbar and toolboxes are built before it.
// The lambdas given to m_rules and m_router read the frame's state when they are called, not now.
CMainFrame::CMainFrame(FrameOwner& owner)
    : m_owner(owner), m_mdi(new QMdiArea(this)), m_pic_placement("PicWindow"), m_variables_placement("VariablesWindow"),
      m_call_stack_placement("CallStackWindow"), m_analogue_placement("AnalogueWindow"),
      m_placement("MainWindow", this),
      m_rules({[this] { return m_owner.IsSimulating(); }, [this] { return m_owner.is_tool_running(); },
               [this] { return active_child() != nullptr; }}),
      m_router([this] { return Route(); }) {
    setWindowTitle(QString::fromStdString(app_string(IDS_APP_TITLE)));
    setObjectName(QString::number(IDR_MAINFRAME));
    setCentralWidget(m_mdi);
    widgets::fill_background_once(*m_mdi);
    m_keeper = new WindowKeeper(*this, this);
    m_call_stack_visible = read_visibility("CallStackVisibility");
    m_variables_visible = read_visibility("VariableViewVisibility");
    m_analogue_visible = read_visibility("AnalogueViewVisibility");

    build_toolbar();
    m_message = new QLabel(this);
    statusBar()->addWidget(m_message, 1);
    m_simulated_time = new QLabel(this);
    statusBar()->addPermanentWidget(m_simulated_time);
    for (const char* indicator : {"CAP", "NUM", "SCRL"}) statusBar()->addPermanentWidget(new QLabel(indicator, this));
    // Needs m_message, which is made just above; id 0 puts the idle prompt there.
    show_prompt(0);
    build_toolboxes();
    register_commands();
    build_accelerators();
    show_menu(IDR_MAINFRAME);
    connect(m_mdi, &QMdiArea::subWindowActivated, this, [this] {
        update_command_ui();
        update_title();
    });
    // The toolbar and toolboxes follow the program's state while it is idle.
    auto* idle = new QTimer(this);
    connect(idle, &QTimer::timeout, this, [this] { update_command_ui(); });
    // A state that changes outside Execute reaches the buttons after about a quarter of a second
    // at the latest while the event loop runs.
    idle->start(250);
    resize(900, 640);
}

// The first call makes all three windows together, whichever one was asked for; later calls return
// the same pointers. The frame is their parent and deletes them.
const CMainFrame::SimulationWindows& CMainFrame::simulation_windows() {
    if (!m_simulation_windows) {
        SimulationWindows made{
            new ::VariablesWindow(this),
            new ::CallStackWindow([this](const std::string& name) { m_owner.ShowMacro(name); }, this),
            new ::AnalogueWindow(this)};
        m_variables_placement.set_window(made.variables);
        m_call_stack_placement.set_window(made.call_stack);
        m_analogue_placement.set_window(made.analogue);
        for (QWidget* window : std::initializer_list<QWidget*>{made.variables, made.call_stack, made.analogue})
            m_keeper->watch(*window);
        m_simulation_windows = made;
    }
    return *m_simulation_windows;
}

CMainFrame::~CMainFrame() {
    // Closing the windows below signals activations: nothing is updated now.
    m_destroying = true;
    // m_destroying only makes update_command_ui return early; the activation handler calls
    // update_title as well, so the connection itself is cut before any window goes.
    m_mdi->disconnect(this);
    // The toggles live in the members while the program runs and reach the settings only here.
    write_visibility("CallStackVisibility", m_call_stack_visible);
    write_visibility("VariableViewVisibility", m_variables_visible);
    write_visibility("AnalogueViewVisibility", m_analogue_visible);
    DestroyPicWindow();
    remove_all_component_windows();
}

CKelvarDoc& CMainFrame::Document() {
    // Component windows exist only while a document is open.
    return *m_owner.GetDocument();
}

// The places are saved first, while the document's windows still stand, and so also when the user
// then cancels. Without a document nothing is asked; a false from close_document ignores the
// event, which keeps the frame open.
void CMainFrame::closeEvent(QCloseEvent* event) {
    SaveAllPlacements();
    if (m_owner.GetDocument() != nullptr && !m_owner.close_document()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

}  // namespace tessarin
