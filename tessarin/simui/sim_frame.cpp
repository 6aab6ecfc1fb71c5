/*
 * Ties a document's simulation to the windows that show and steer it. Commands arrive by id, and
 * on_command passes them to the control, to a component window or to the active view. Queued
 * messages reach the control through the queue's handler, and the host is then told whether the
 * simulation runs. An application-wide event filter takes the simulation's keys before the focused
 * widget does. Views and component windows are looked up in maps of plain pointers, while Qt's
 * parent links own the windows, so the maps must be kept in step as windows go.
 */
#include "tessarin/simui/sim_frame.h"

#include "tessarin/document/document.h"
#include "tessarin/document/flowline.h"
#include "tessarin/document/requests.h"
#include "tessarin/host/component_host.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>

CSimulationFrame::CSimulationFrame(CKelvarDoc& document, tessarin_host::KVComponentHost* host, SimServices services,
                                   QWidget* parent)
    : QMainWindow(parent), m_document(document), m_host(host), m_queue(), m_qt_timer(m_queue), m_dialog_wait(this),
      m_area(new QMdiArea(this)), m_pic(new PicWindow(document, this)),
      m_call_stack(new ::CallStackWindow(
          [this](const std::string& name) {
              if (const KVFlowline* macro = m_document.FindMacro(name)) OpenMacroView(*macro);
          },
          this)),
      m_variables(new ::VariablesWindow(this)), m_analogue(new ::AnalogueWindow(this)),
      m_attached_menu(menuBar()->addMenu(QStringLiteral("&Attached components"))) {
    setCentralWidget(m_area);
    m_screen = std::make_unique<SimScreen>(document, SimWindows{m_pic, m_call_stack, m_variables, m_analogue},
                                           [this](const KVFlowline& macro) { return OpenMacroView(macro); });
    // The screen is created first because the control is handed its pointer. A service left null
    // falls back to the frame's own timer or countdown.
    m_control = std::make_unique<KVSimControl>(document, services.timer ? *services.timer : m_qt_timer, m_queue,
                                               services.wait ? *services.wait : m_dialog_wait, m_screen.get());
    // Handling a message can change whether the simulation runs, so the host's state is refreshed
    // after each one. The handler uses m_control and is therefore set once the control exists.
    m_queue.set_handler([this](SimMessage message, std::uint32_t timer) {
        m_control->handle_message(message, timer);
        if (m_host != nullptr) m_host->set_simulating(m_control->IsSimulating());
    });
    for (const auto& component : document.get_components())
        if (component->is_available()) AddComponentWindow(*component);
    // AddComponentWindow rebuilds the menu itself; this call covers a document with no available
    // component, whose menu would otherwise never be filled or disabled.
    rebuild_attached_menu();
    qApp->installEventFilter(this);
}

CSimulationFrame::~CSimulationFrame() {
    qApp->removeEventFilter(this);
    // The simulation ends while the windows it updates still exist, and the
    // views go while the list that their going updates still exists.
    m_control.reset();
    delete m_area;
}

// ---- views ------------------------------------------------------------------

CKelvarView* CSimulationFrame::view_of(const KVFlowline& macro) const {
    // Views are keyed by the macro's address, not its name.
    const auto found = m_views.find(&macro);
    return found != m_views.end() ? found->second : nullptr;
}

CKelvarView* CSimulationFrame::ActiveView() const {
    QMdiSubWindow* active = m_area->currentSubWindow();
    // The cast gives null when the active subwindow holds something other than a flowchart view.
    return active != nullptr ? dynamic_cast<CKelvarView*>(active->widget()) : nullptr;
}

CKelvarView* CSimulationFrame::OpenMacroView(const KVFlowline& macro) {
    if (CKelvarView* view = view_of(macro)) {
        // addSubWindow wrapped the view in a subwindow, which is now its parent and is what the
        // workspace can activate.
        if (auto* sub = qobject_cast<QMdiSubWindow*>(view->parentWidget())) m_area->setActiveSubWindow(sub);
        return view;
    }
    // The document owns its macros; the view edits the one with that name.
    KVFlowline* flowline = m_document.FindMacro(macro.GetName());
    if (flowline == nullptr) return nullptr;
    auto* view = new CKelvarView(m_document);
    view->SetFlowline(flowline);
    view->set_simulation(this);
    QMdiSubWindow* sub = m_area->addSubWindow(view);
    const std::string& path = m_document.get_path_name();
    // Keeps the part after the last slash, so "/work/door" gives "door". With no slash,
    // find_last_of returns npos, and npos + 1 wraps to 0, which keeps the whole path.
    const std::string title = path.empty() ? std::string("Untitled") : path.substr(path.find_last_of('/') + 1);
    sub->setWindowTitle(QString::fromStdString(view->GetViewTitle(title)));
    // Two thirds of the workspace, but at least 320 by 240: a 900 by 600 area gives 600 by 400.
    sub->resize(std::max(m_area->width() * 2 / 3, 320), std::max(m_area->height() * 2 / 3, 240));
    view->OnInitialUpdate();
    sub->show();
    m_area->setActiveSubWindow(sub);
    m_views[&macro] = view;
    const KVFlowline* key = &macro;
    // By the time destroyed is emitted the view is no more than a QObject, so the map key is
    // captured instead of being read from the view. The key is compared as an address and not
    // dereferenced.
    QObject::connect(view, &QObject::destroyed, this, [this, key] { m_views.erase(key); });
    return view;
}

KVCommand* CSimulationFrame::current_icon() const {
    const KVSimEngine* engine = m_control->get_engine();
    return engine != nullptr ? engine->get_current_icon() : nullptr;
}

// ---- commands ---------------------------------------------------------------

bool CSimulationFrame::on_command(int id) {
    // Cases that break go on to the shared refresh at the end; component commands, component
    // window toggles and view commands return before it.
    switch (id) {
    case ID_SIM_RUN: m_control->SimulationGo(); break;
    case ID_SIM_STEP_INTO: m_control->OnSimStepInto(); break;
    case ID_SIM_STEP_OVER: m_control->OnSimStepOver(); break;
    case ID_SIM_PAUSE: m_control->OnSimPause(); break;
    case ID_SIM_STOP: m_control->OnSimStop(); break;
    case ID_VIEW_CALL_STACK: m_control->OnViewCallStack(); break;
    case ID_VIEW_VARIABLES: m_control->OnViewVariables(); break;
    case ID_VIEW_ANALOGUE_INPUTS: m_control->OnViewAnalogueInputs(); break;
    case ID_COMPONENT_DELETE:
    case ID_COMPONENT_CONNECTIONS:
    case ID_COMPONENT_PROPERTIES: on_component_command(id); return true;
    default: {
        if (m_host != nullptr) {
            if (KVComponent* component = m_host->menu().for_command(id)) {
                if (CComponentWnd* window = window_of(component)) {
                    if (window->isVisible())
                        window->hide();
                    else
                        window->show_first();
                }
                // The check marks mirror window visibility, which has just been toggled, so the
                // entries are built again.
                rebuild_attached_menu();
                return true;
            }
        }
        CKelvarView* view = ActiveView();
        return view != nullptr && view->on_command(id);
    }
    }
    if (m_host != nullptr) m_host->set_simulating(m_control->IsSimulating());
    // Repaints every open view, not just the active one, as the command may have moved the
    // simulation to another macro.
    for (const auto& entry : m_views) entry.second->viewport()->update();
    return true;
}

// Returns true when the key is used up, which makes eventFilter withhold it from the focused
// widget. The control gets F5 and F8 first, on the press alone; their releases fall through to the
// digit test and are refused there.
bool CSimulationFrame::pre_translate_key(QKeyEvent& event) {
    const bool down = event.type() == QEvent::KeyPress;
    const int key = event.key();
    if (down && (key == Qt::Key_F5 || key == Qt::Key_F8)) {
        const bool used = m_control->pre_translate_key(key == Qt::Key_F5 ? KVSimControl::KEY_F5 : KVSimControl::KEY_F8,
                                                       event.modifiers().testFlag(Qt::ShiftModifier),
                                                       event.modifiers().testFlag(Qt::ControlModifier));
        if (used) {
            if (m_host != nullptr) m_host->set_simulating(m_control->IsSimulating());
            return true;
        }
        // Not simulating, the keys are the Run menu's accelerators.
        if (m_control->IsSimulating() || event.modifiers().testFlag(Qt::ControlModifier)) return false;
        if (key == Qt::Key_F5) return on_command(ID_SIM_RUN);
        return on_command(event.modifiers().testFlag(Qt::ShiftModifier) ? ID_SIM_STEP_OVER : ID_SIM_STEP_INTO);
    }
    if (m_host == nullptr || !m_control->IsSimulating() || key < Qt::Key_0 || key > Qt::Key_9) return false;
    // A key held down repeats its press and release; only the first press
    // and the last release reach the component.
    if (!down && event.isAutoRepeat()) return true;
    const int digit = key - Qt::Key_0;
    // The main row and the keypad give different virtual keys: 7 on the main row becomes '7', on
    // the keypad VK_NUMPAD0 + 7.
    const int virtual_key =
        event.modifiers().testFlag(Qt::KeypadModifier) ? tessarin_host::VK_NUMPAD0 + digit : '0' + digit;
    m_host->set_simulating(true);
    // Repeated presses are forwarded as well, marked with KEY_WAS_DOWN so that they can be told
    // from the first one.
    if (down)
        m_host->ForwardKeyDown(virtual_key, event.isAutoRepeat() ? tessarin_host::KEY_WAS_DOWN : 0);
    else
        m_host->ForwardKeyUp(virtual_key, 0);
    return true;
}

// Accepts widgets in the frame itself and in top-level windows parented directly to it, such as
// the delay countdown. The application filter also sees objects that are not widgets, and these
// are refused.
bool CSimulationFrame::owns_widget(const QObject* object) const {
    const auto* widget = qobject_cast<const QWidget*>(object);
    if (widget == nullptr) return false;
    const QWidget* window = widget->window();
    return window == this || window->parentWidget() == this;
}

bool CSimulationFrame::eventFilter(QObject* watched, QEvent* event) {
    // The event type is tested first, since it is what makes the cast to QKeyEvent valid.
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && owns_widget(watched) &&
        pre_translate_key(*static_cast<QKeyEvent*>(event)))
        return true;
    return QMainWindow::eventFilter(watched, event);
}

// ---- components -------------------------------------------------------------

CComponentWnd* CSimulationFrame::AddComponentWindow(KVComponent& component) {
    auto* window = new CComponentWnd(component, *this, this);
    m_component_windows[&component] = window;
    rebuild_attached_menu();
    return window;
}

CComponentWnd* CSimulationFrame::window_of(const KVComponent* component) const {
    // A null component is a valid question and finds nothing, because entries are made from
    // references; callers can pass a failed lookup straight in.
    const auto found = m_component_windows.find(component);
    return found != m_component_windows.end() ? found->second : nullptr;
}

void CSimulationFrame::rebuild_attached_menu() {
    m_attached_menu->clear();
    if (m_host == nullptr) return;
    for (const auto& item : m_host->menu().Items()) {
        QAction* action = m_attached_menu->addAction(QString::fromStdString(item.text));
        action->setData(item.command);
        action->setCheckable(true);
        const CComponentWnd* window = window_of(m_host->menu().for_command(item.command));
        action->setChecked(window != nullptr && window->isVisible());
        // Copied so that the lambda holds the id itself and not a reference into the host's item
        // list.
        const int command = item.command;
        QObject::connect(action, &QAction::triggered, this, [this, command] { on_command(command); });
    }
    m_attached_menu->menuAction()->setEnabled(!m_host->menu().Items().empty());
}

void CSimulationFrame::select_component(KVComponent* component) {
    if (m_host != nullptr) m_host->set_selected_component(component);
}

void CSimulationFrame::on_component_command(int command) {
    // Components cannot be deleted or edited while the simulation runs, and this holds when it is
    // paused too, as long as IsSimulating stays true.
    if (m_host == nullptr || m_control->IsSimulating()) return;
    KVComponent* component = m_host->get_selected_component();
    if (component == nullptr) return;
    switch (command) {
    case ID_COMPONENT_DELETE: DeleteSelectedComponent(); break;
    case ID_COMPONENT_PROPERTIES: EditComponentProperties(*component); break;
    case ID_COMPONENT_CONNECTIONS:
        if (edit_connections) edit_connections(*component);
        m_document.SetModifiedFlag();
        break;
    default: break;
    }
}

// Expects a host and a selected component, which on_component_command has checked. The window is
// looked up before the deletion, and attached again if the host refuses it.
void CSimulationFrame::DeleteSelectedComponent() {
    KVComponent* component = m_host->get_selected_component();
    CComponentWnd* window = window_of(component);
    // The window lets go of the control before the component goes.
    if (window != nullptr) window->Detach();
    if (!m_host->DeleteSelectedComponent()) {
        if (window != nullptr) window->Attach();
        return;
    }
    // After the deletion the pointer serves purely as a map key and must not be dereferenced.
    m_component_windows.erase(component);
    if (window != nullptr) {
        window->hide();
        // The command may come from the window's own menu, still in use.
        window->deleteLater();
    }
    rebuild_attached_menu();
}

void CSimulationFrame::EditComponentProperties(KVComponent& component) {
    ::EditComponentProperties(
        m_document, component, window_of(&component),
        run_dialog ? run_dialog : [](QDialog& dialog) { return dialog.exec(); }, this);
}

// Lines up the window's right edge, borders included, with the frame's: a corner at x = 1000 and a
// window 300 wide give x = 700. Negative positions are raised to 0.
void CSimulationFrame::place_top_right(QWidget& window) {
    const QPoint corner = mapToGlobal(QPoint(width(), 0));
    const int frame_width = window.frameGeometry().width();
    window.move(std::max(corner.x() - frame_width, 0), std::max(corner.y(), 0));
}
