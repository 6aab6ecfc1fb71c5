#include "tessarin/app/main_frame.h"

#include "tessarin/app/app_strings.h"
#include "tessarin/app/command_ids.h"
#include "tessarin/app/toolbar_pictures.h"
#include "tessarin/document/strings.h"
#include "tessarin/host/component_host.h"
#include "tessarin/ui/command_toolbar.h"
#include "tessarin/ui/kelvar_view.h"

#include "platform/registry.h"
#include "platform/ui.h"

#include <QAction>
#include <QCloseEvent>
#include <QDockWidget>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QProxyStyle>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <functional>
#include <string_view>

namespace tessarin {

const char* const SIMULATION_DIALOGS_KEY = "Software\\Tessarin\\Tessarin\\SimulationDialogs";

namespace {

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

CMainFrame::CMainFrame(FrameOwner& owner)
    : m_owner(owner), m_mdi(new QMdiArea(this)), m_variables(new ::VariablesWindow(this)),
      m_call_stack(new ::CallStackWindow([this](const std::string& name) { m_owner.ShowMacro(name); }, this)),
      m_analogue(new ::AnalogueWindow(this)), m_pic_placement("PicWindow"),
      m_variables_placement("VariablesWindow", m_variables), m_call_stack_placement("CallStackWindow", m_call_stack),
      m_analogue_placement("AnalogueWindow", m_analogue), m_placement("MainWindow", this),
      m_rules({[this] { return m_owner.IsSimulating(); }, [this] { return m_owner.is_tool_running(); },
               [this] { return active_child() != nullptr; }}),
      m_router([this] { return Route(); }) {
    setWindowTitle(QString::fromStdString(app_string(IDS_APP_TITLE)));
    setObjectName(QString::number(IDR_MAINFRAME));
    setCentralWidget(m_mdi);
    m_keeper = new WindowKeeper([this] { return window_area(); }, this);
    for (QWidget* window : std::initializer_list<QWidget*>{m_variables, m_call_stack, m_analogue})
        m_keeper->watch(*window);
    m_call_stack_visible = read_visibility("CallStackVisibility");
    m_variables_visible = read_visibility("VariableViewVisibility");
    m_analogue_visible = read_visibility("AnalogueViewVisibility");

    build_toolbar();
    m_message = new QLabel(this);
    statusBar()->addWidget(m_message, 1);
    for (const char* indicator : {"CAP", "NUM", "SCRL"}) statusBar()->addPermanentWidget(new QLabel(indicator, this));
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
    idle->start(250);
    resize(900, 640);
}

CMainFrame::~CMainFrame() {
    // Closing the windows below signals activations: nothing is updated now.
    m_destroying = true;
    m_mdi->disconnect(this);
    write_visibility("CallStackVisibility", m_call_stack_visible);
    write_visibility("VariableViewVisibility", m_variables_visible);
    write_visibility("AnalogueViewVisibility", m_analogue_visible);
    DestroyPicWindow();
    remove_all_component_windows();
}

// ---- toolboxes ----

void CMainFrame::build_toolboxes() {
    m_command_dock = new QDockWidget("Command Toolbox", this);
    m_command_dock->setObjectName("CommandToolbox");
    m_command_buttons = new CCommandToolbar(
        [this]() -> CKelvarView* {
            CChildFrame* child = active_child();
            return child != nullptr ? dynamic_cast<CKelvarView*>(child->widget()) : nullptr;
        },
        m_command_dock);
    m_command_buttons->set_command_enabled([this](int id) { return query_command(id).enabled; });
    // Every button whole, whatever the other toolbox's width.
    m_command_buttons->setMinimumWidth(m_command_buttons->sizeHint().width());
    // The toolboxes are narrow columns: their captions run down their sides,
    // where they have room to be read whole.
    m_command_dock->setFeatures(m_command_dock->features() | QDockWidget::DockWidgetVerticalTitleBar);
    m_command_dock->setWidget(m_command_buttons);
    addDockWidget(Qt::LeftDockWidgetArea, m_command_dock);

    // Its caption is the one shown while it floats; it docks on the left only.
    const char* caption = tessarin_host::host_string(tessarin_host::IDS_COMPONENTS_TOOLBOX);
    m_components_dock = new QDockWidget(QString::fromUtf8(caption), this);
    m_components_dock->setObjectName("ComponentsToolbox");
    m_components_dock->setAllowedAreas(Qt::LeftDockWidgetArea);
    m_component_buttons = new QToolBar(m_components_dock);
    m_component_buttons->setOrientation(Qt::Vertical);
    m_components_dock->setWidget(m_component_buttons);
    m_components_dock->setFeatures(m_components_dock->features() | QDockWidget::DockWidgetVerticalTitleBar);
    addDockWidget(Qt::LeftDockWidgetArea, m_components_dock);
}

void CMainFrame::set_component_buttons(std::vector<ComponentButton> buttons) {
    if (buttons.size() > std::size_t(ID_ADD_COMPONENT_LAST - ID_ADD_COMPONENT_FIRST + 1)) {
        buttons.resize(std::size_t(ID_ADD_COMPONENT_LAST - ID_ADD_COMPONENT_FIRST + 1));
    }
    m_component_classes.clear();
    for (auto it = m_toolbar_actions.lower_bound(ID_ADD_COMPONENT_FIRST);
         it != m_toolbar_actions.end() && it->first <= ID_ADD_COMPONENT_LAST;) {
        delete it->second;
        it = m_toolbar_actions.erase(it);
    }
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const int id = ID_ADD_COMPONENT_FIRST + int(i);
        const QString tip = QString::fromStdString(buttons[i].tooltip);
        QAction* action = make_action(tip, id, m_component_buttons);
        action->setToolTip(tip);
        QPixmap picture;
        const std::string& bytes = buttons[i].picture;
        if (!bytes.empty() && picture.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), uint(bytes.size()))) {
            action->setIcon(QIcon(picture));
        }
        m_component_buttons->addAction(action);
        m_toolbar_actions.emplace(id, action);
        m_component_classes.push_back(buttons[i].class_id);
    }
    update_command_ui();
}

// ---- flowchart windows ----

CChildFrame* CMainFrame::open_view(CKelvarDoc& document, KVFlowline& flowline) {
    CChildFrame* previous = active_child();
    const bool first = previous == nullptr;
    std::unique_ptr<FlowchartView> view =
        m_view_factory ? m_view_factory(document, flowline, nullptr) : make_kelvar_view(document, flowline, nullptr);
    CChildFrame::Host host{[this] { SaveAllPlacements(); }, [this] { return m_owner.close_document(); },
                           [this] { return m_owner.document_title(); }};
    auto* child = new CChildFrame(document, std::move(view), std::move(host));
    m_mdi->addSubWindow(child);
    // The area writes the maximised window's caption into the frame's when
    // the state changes; the frame's own follows once it is done.
    connect(
        child, &QMdiSubWindow::windowStateChanged, this, [this] { update_title(); }, Qt::QueuedConnection);
    if (first || previous->isMaximized()) {
        child->showMaximized();
    } else {
        // Room for the flowchart and its whole caption: two thirds of the
        // area, however small the view's own wish.
        const QSize area = m_mdi->viewport()->size();
        child->resize(std::max(area.width() * 2 / 3, std::min(area.width(), 480)),
                      std::max(area.height() * 2 / 3, std::min(area.height(), 360)));
        child->show();
    }
    m_mdi->setActiveSubWindow(child);
    update_command_ui();
    return child;
}

void CMainFrame::cascade_views() {
    std::vector<CChildFrame*> frames = child_frames();
    if (frames.empty()) return;
    // The active window ends on top of the pile.
    CChildFrame* active = active_child();
    std::stable_partition(frames.begin(), frames.end(), [active](const CChildFrame* child) { return child != active; });
    const QSize area = m_mdi->viewport()->size();
    const int step =
        std::max(frames.front()->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, frames.front()) +
                     frames.front()->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, frames.front()),
                 8);
    const int count = int(frames.size());
    // Each window keeps at least two thirds of the area, however many there
    // are, and leaves a step free below and right of it; where the steps run
    // out of room the pile starts again at the top.
    const QSize size(std::max(area.width() - step * count, area.width() * 2 / 3),
                     std::max(area.height() - step * count, area.height() * 2 / 3));
    const int per_pile =
        std::max(1, std::min((area.width() - size.width()) / step + 1, (area.height() - size.height()) / step + 1));
    for (int i = 0; i < count; ++i) {
        CChildFrame* child = frames[std::size_t(i)];
        if (child->isMinimized() || child->isMaximized()) child->showNormal();
        const int offset = (i % per_pile) * step;
        child->setGeometry(QRect(QPoint(offset, offset), size));
        child->raise();
    }
    m_mdi->setActiveSubWindow(frames.back());
}

// The open flowchart windows at the end of the Window menu, numbered, the
// active one checked; choosing one brings it to the front.
void CMainFrame::list_windows(QMenu& menu) {
    for (QAction* action : menu.actions())
        if (action->property("windowListEntry").toBool()) {
            menu.removeAction(action);
            action->deleteLater();
        }
    const std::vector<CChildFrame*> frames = child_frames();
    if (frames.empty()) return;
    QAction* separator = menu.addSeparator();
    separator->setProperty("windowListEntry", true);
    CChildFrame* active = active_child();
    for (std::size_t i = 0; i < frames.size(); ++i) {
        CChildFrame* child = frames[i];
        QAction* entry = menu.addAction(QString("&%1 %2").arg(i + 1).arg(child->windowTitle()));
        entry->setProperty("windowListEntry", true);
        entry->setCheckable(true);
        entry->setChecked(child == active);
        connect(entry, &QAction::triggered, this, [this, child] {
            for (CChildFrame* open : child_frames())
                if (open == child) {
                    if (child->isMinimized()) child->showNormal();
                    m_mdi->setActiveSubWindow(child);
                    return;
                }
        });
    }
}

CChildFrame* CMainFrame::active_child() const {
    auto* child = dynamic_cast<CChildFrame*>(m_mdi->activeSubWindow());
    if (child != nullptr && !child->is_dismissed()) return child;
    // The area forgets its active window while the frame is not the active
    // window; the newest shown flowchart window stands in then.
    const QList<QMdiSubWindow*> order = m_mdi->subWindowList(QMdiArea::ActivationHistoryOrder);
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        auto* candidate = dynamic_cast<CChildFrame*>(*it);
        if (candidate != nullptr && !candidate->is_dismissed()) return candidate;
    }
    return nullptr;
}

std::vector<CChildFrame*> CMainFrame::child_frames() const {
    std::vector<CChildFrame*> frames;
    for (QMdiSubWindow* window : m_mdi->subWindowList()) {
        auto* child = dynamic_cast<CChildFrame*>(window);
        if (child != nullptr && !child->is_dismissed()) frames.push_back(child);
    }
    return frames;
}

void CMainFrame::update_title() {
    if (m_destroying) return;
    std::string title = app_string(IDS_APP_TITLE);
    if (m_owner.GetDocument() != nullptr) {
        const CChildFrame* child = active_child();
        if (child != nullptr && child->isMaximized()) {
            title += " - [" + child->windowTitle().toStdString() + "]";
        } else {
            title += " - " + m_owner.document_title();
        }
    }
    setWindowTitle(QString::fromStdString(title));
}

// ---- relayed messages ----

void CMainFrame::on_icon_drop(int command_id, QPoint screen) {
    if (CChildFrame* child = active_child()) child->get_view()->DropNewIcon(command_id, screen);
}

void CMainFrame::on_icon_drag_over(bool moving, QPoint screen) {
    if (CChildFrame* child = active_child()) child->get_view()->ShowDragFeedback(moving, screen);
}

void CMainFrame::on_icon_drag_start() {
    if (CChildFrame* child = active_child()) child->get_view()->BeginToolboxDrag();
}

void CMainFrame::OnSimTimer() {
    if (m_owner.GetDocument() == nullptr || !m_owner.IsSimulating()) return;
    m_owner.SimulationTick();
}

// ---- toolboxes and simulation windows ----

void CMainFrame::ShowCommandToolbox(bool show) { m_command_dock->setVisible(show); }
bool CMainFrame::IsCommandToolboxVisible() const { return m_command_dock->isVisible(); }
void CMainFrame::ShowComponentsToolbox(bool show) { m_components_dock->setVisible(show); }
bool CMainFrame::IsComponentsToolboxVisible() const { return m_components_dock->isVisible(); }

int CMainFrame::CreatePicWindow(CKelvarDoc& document) {
    DestroyPicWindow();
    m_pic = new ::PicWindow(document, this);
    m_keeper->watch(*m_pic);
    m_pic_placement.set_window(m_pic);
    if (m_pic_placement.RestorePlacement(false, true)) {
        fit_window_into(*m_pic, window_area());
    } else {
        PositionWindow(*m_pic, 1, 0, 0);
        m_pic->show();
    }
    // Another chip draws another size: a component window that the new
    // drawing would hide moves to a free place.
    if (m_pic->isVisible()) {
        const QRect pic = outer_geometry(*m_pic);
        for (::CComponentWnd* window : m_component_windows) {
            if (window->isVisible() && outer_geometry(*window).intersects(pic)) {
                place_clear_of_others(*window, corner_place(*window, 1, 0, 0));
            }
        }
    }
    return 0;
}

void CMainFrame::DestroyPicWindow() {
    if (m_pic == nullptr) return;
    m_pic->hide();
    m_pic_placement.set_window(nullptr);
    delete m_pic;
    m_pic = nullptr;
}

void CMainFrame::ShowPicWindow(bool show) {
    if (m_pic == nullptr) return;
    m_pic->setVisible(show);
    // Shown again, it keeps clear of the windows that came while it was hidden.
    if (show) keep_shown_window_clear(*m_pic);
}

bool CMainFrame::IsPicWindowVisible() const { return m_pic != nullptr && m_pic->isVisible(); }

void CMainFrame::RedrawPicPins() {
    if (IsPicWindowVisible()) m_pic->RedrawPins();
}

void CMainFrame::set_remembered(bool variables, bool call_stack, bool analogue) {
    m_variables_visible = variables;
    m_call_stack_visible = call_stack;
    m_analogue_visible = analogue;
}

void CMainFrame::ShowVariablesWindow(bool show, bool remember) {
    if (show && m_owner.GetDocument() != nullptr) m_variables->SetVariables(&m_owner.GetDocument()->get_variables());
    m_variables->setVisible(show);
    if (remember) m_variables_visible = show;
}

void CMainFrame::ShowCallStackWindow(bool show, bool remember) {
    m_call_stack->setVisible(show);
    if (remember) m_call_stack_visible = show;
}

void CMainFrame::ShowAnalogueWindow(bool show, bool remember) {
    const CKelvarDoc* document = m_owner.GetDocument();
    const KVDevice* device = document != nullptr ? document->GetDevice() : nullptr;
    m_analogue->Setup(device != nullptr ? device->GetADCCount() : 0, show);
    m_analogue->setVisible(show);
    if (remember) m_analogue_visible = show;
}

// ---- component windows ----

bool CMainFrame::AddComponentWindow(KVComponent& component, CKelvarDoc& document) {
    // A component whose class is not registered here has been reported by
    // the document as it was read; it keeps its record but gets no window.
    if (!component.is_available()) return false;
    auto* window = new ::CComponentWnd(component, *this, this);
    m_keeper->watch(*window);
    m_component_windows.push_back(window);
    // Placing the window of a document being read is no change of it.
    const bool modified = document.IsModified();
    window->Prepare();
    ReadPlacement(*window, component, document.get_loaded_version());
    fit_window_into(*window, window_area());
    document.SetModifiedFlag(modified);
    return true;
}

bool CMainFrame::add_new_component_window(KVComponent& component, CKelvarDoc& document) {
    std::int32_t analogue = 0;
    if (document.GetDevice() != nullptr && component.get_component() != nullptr &&
        component.get_component()->get_IsAnalogue(&analogue) == S_OK && analogue != 0 &&
        document.GetDevice()->GetADCCount() == 0) {
        platform::message_box(app_string(IDS_ADC_COMPONENT_NEEDS_ADC), app_string(IDS_APP_TITLE),
                              platform::MessageIcon::Warning);
        return false;
    }
    auto* window = new ::CComponentWnd(component, *this, this);
    m_keeper->watch(*window);
    m_component_windows.push_back(window);
    return true;
}

::CComponentWnd* CMainFrame::FindComponentWindow(const KVComponent& component) const { return window_of(&component); }

::CComponentWnd* CMainFrame::window_of(const KVComponent* component) const {
    const auto found =
        std::find_if(m_component_windows.begin(), m_component_windows.end(),
                     [component](const ::CComponentWnd* window) { return &window->get_component() == component; });
    return found != m_component_windows.end() ? *found : nullptr;
}

void CMainFrame::ShowComponentWindow(const KVComponent& component, bool show) {
    ::CComponentWnd* window = FindComponentWindow(component);
    if (window == nullptr) return;
    if (show) {
        const bool again = window->isHidden() && window->was_laid_out();
        window->show_first();
        if (again) keep_shown_window_clear(*window);
    } else {
        window->hide();
    }
}

void CMainFrame::RemoveComponentWindow(const KVComponent* component) {
    ::CComponentWnd* window = window_of(component);
    if (window == nullptr) return;
    m_component_windows.erase(std::find(m_component_windows.begin(), m_component_windows.end(), window));
    // The component goes before the window: the window lets go of its control.
    window->Detach();
    window->hide();
    window->deleteLater();
}

void CMainFrame::remove_all_component_windows() {
    for (::CComponentWnd* window : m_component_windows) delete window;
    m_component_windows.clear();
}

bool CMainFrame::IsComponentWindowVisible(const KVComponent& component) const {
    const ::CComponentWnd* window = FindComponentWindow(component);
    return window != nullptr && window->isVisible();
}

void CMainFrame::write_component_placements() {
    for (::CComponentWnd* window : m_component_windows) WritePlacement(*window, window->get_component());
}

// ---- places ----

QRect CMainFrame::client_area() const { return QRect(m_mdi->mapToGlobal(QPoint(0, 0)), m_mdi->size()); }

void CMainFrame::PositionWindow(QWidget& window, int corner, int dx, int dy) {
    move_frame_to(window, corner_place(window, corner, dx, dy).topLeft());
}

QMargins CMainFrame::decoration() const {
    // The window manager tells a window's frame only some time after it
    // first shows the window; until then a shown window's frame, or the
    // frame's own, stands in. A screen without window manager has none.
    std::vector<const QWidget*> decorated = {m_pic, m_variables, m_call_stack, m_analogue};
    decorated.insert(decorated.end(), m_component_windows.begin(), m_component_windows.end());
    decorated.push_back(this);
    for (const QWidget* window : decorated) {
        if (window == nullptr || !window->isVisible()) continue;
        const QRect frame = window->frameGeometry();
        const QRect inner = window->geometry();
        if (frame == inner) continue;
        return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                frame.bottom() - inner.bottom()};
    }
    // None framed yet: room for a caption above each window all the same.
    return {0, style()->pixelMetric(QStyle::PM_TitleBarHeight), 0, 0};
}

namespace {

// Where the frame places a window: the top left corner of its frame.
const char* const PLACED_AT = "tessarinPlacedAt";

}  // namespace

void CMainFrame::move_frame_to(QWidget& window, QPoint place) {
    window.setProperty(PLACED_AT, place);
    window.move(place);
}

QRect CMainFrame::outer_geometry(const QWidget& window) const {
    const QMargins margins = decoration();
    QRect frame = window.frameGeometry();
    // Not framed yet: the frame will lie at the window's position (windows
    // are placed by their frames' corners), as large as the others' frames.
    if (frame == window.geometry()) frame = QRect(frame.topLeft(), window.size().grownBy(margins));
    // The window system tells where a placed window went some time later;
    // until then the place asked for stands, unless the window has moved
    // further since (the user took it elsewhere).
    const QVariant placed = window.property(PLACED_AT);
    if (placed.isValid()) {
        const QPoint at = placed.toPoint();
        const QPoint off = frame.topLeft() - at;
        if (std::abs(off.x()) <= margins.left() + margins.right() + 1 &&
            std::abs(off.y()) <= margins.top() + margins.bottom() + 1) {
            return {at, window.size().grownBy(margins)};
        }
    }
    return frame;
}

QRect CMainFrame::corner_place(QWidget& window, int corner, int dx, int dy) const {
    const QRect client = client_area();
    // The window's frame is known once the window exists.
    if (window.isWindow()) window.winId();
    const QSize outer = outer_geometry(window).size();
    const int width = outer.width();
    const int height = outer.height();
    int x = client.left();
    int y = client.top();
    if (corner == 1 || corner == 3) x = client.left() + client.width() - width;
    if (corner == 2 || corner == 3) y = client.top() + client.height() - height;
    x += dx;
    y += dy;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize full = screen != nullptr ? screen->geometry().size() : QSize(640, 480);
    if (x >= full.width()) x = full.width() - width;
    if (y >= full.height()) y = full.height() - height;
    if (x + width < 0) x = 0;
    if (y + height < 0) y = 0;
    return {x, y, width, height};
}

void CMainFrame::place_simulation_windows() {
    if (!m_variables_placement.RestorePlacement(true, false)) PositionWindow(*m_variables, 2, 0, 0);
    if (!m_call_stack_placement.RestorePlacement(true, false)) {
        PositionWindow(*m_call_stack, 2, outer_geometry(*m_variables).width() + 1, 0);
    }
    if (!m_analogue_placement.RestorePlacement(true, false)) PositionWindow(*m_analogue, 3, 0, 0);
    for (QWidget* window : std::initializer_list<QWidget*>{m_variables, m_call_stack, m_analogue}) {
        fit_window_into(*window, window_area());
    }
}

PlacementRect CMainFrame::window_area() const {
    PlacementRect area = screen_area(*this);
    // A window over the menu bar would hide the menus it is used with.
    if (menuBar()->isVisible()) {
        area.top = std::max(area.top, menuBar()->mapToGlobal(QPoint(0, menuBar()->height())).y());
    }
    return area;
}

std::vector<QRect> CMainFrame::floating_windows() const {
    std::vector<QRect> windows;
    const auto note = [&](const QWidget* window) {
        if (window != nullptr && window->isVisible()) windows.push_back(outer_geometry(*window));
    };
    note(m_pic);
    note(m_variables);
    note(m_call_stack);
    note(m_analogue);
    for (const ::CComponentWnd* window : m_component_windows) note(window);
    return windows;
}

void CMainFrame::place_clear_of_others(QWidget& window, QRect place) {
    std::vector<QRect> others;
    const auto note = [&](const QWidget* other, bool shown) {
        if (other != nullptr && other != &window && shown) others.push_back(outer_geometry(*other));
    };
    note(m_pic, IsPicWindowVisible());
    // The simulation windows take their places when a simulation starts.
    const CKelvarDoc* document = m_owner.GetDocument();
    const bool analogue_inputs =
        document != nullptr && document->GetDevice() != nullptr && document->GetDevice()->GetADCCount() > 0;
    note(m_variables, m_variables->isVisible() || m_variables_visible);
    note(m_call_stack, m_call_stack->isVisible() || m_call_stack_visible);
    note(m_analogue, m_analogue->isVisible() || (m_analogue_visible && analogue_inputs));
    for (const ::CComponentWnd* other : m_component_windows) note(other, other->isVisible());
    // The window is moved once, to a place worked out whole: a window system
    // reports a move back later, so the window's own geometry may still show
    // where it was.
    move_frame_to(window, free_place(place, others).value_or(place.topLeft()));
}

std::optional<QPoint> CMainFrame::free_place(QRect place, const std::vector<QRect>& others) const {
    const QRect client = client_area();
    // The places tried: against an edge of the client area or against a side
    // of another window, at the wanted place's column and row too. The one
    // nearest to the wanted place that lies inside the client area and
    // covers no other window is taken.
    std::vector<int> lefts = {place.left(), client.left(), client.right() + 1 - place.width()};
    std::vector<int> tops = {place.top(), client.top(), client.bottom() + 1 - place.height()};
    for (const QRect& other : others) {
        lefts.push_back(other.left() - place.width());
        lefts.push_back(other.right() + 1);
        tops.push_back(other.top() - place.height());
        tops.push_back(other.bottom() + 1);
    }
    std::optional<QPoint> best;
    int best_distance = 0;
    for (const int left : lefts) {
        for (const int top : tops) {
            const QRect candidate(QPoint(left, top), place.size());
            if (!client.contains(candidate)) continue;
            const int distance = std::abs(left - place.left()) + std::abs(top - place.top());
            if (best && distance >= best_distance) continue;
            const bool covers = std::any_of(others.begin(), others.end(),
                                            [&](const QRect& other) { return other.intersects(candidate); });
            if (covers) continue;
            best = candidate.topLeft();
            best_distance = distance;
        }
    }
    return best;
}

void CMainFrame::keep_shown_window_clear(QWidget& window) {
    if (!window.isVisible()) return;
    std::vector<QRect> others = floating_windows();
    const QRect place = outer_geometry(window);
    others.erase(std::remove(others.begin(), others.end(), place), others.end());
    const bool covers =
        std::any_of(others.begin(), others.end(), [&](const QRect& other) { return other.intersects(place); });
    if (!covers && client_area().contains(place)) return;
    if (const std::optional<QPoint> free = free_place(place, others)) move_frame_to(window, *free);
}

void CMainFrame::ArrangeSimulationWindows() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize full = screen != nullptr ? screen->geometry().size() : QSize(640, 480);
    QRect area = frameGeometry();
    const auto global = [](const QWidget* widget) { return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()); };
    area.setLeft(std::max(area.left(), 0));
    area.setTop(std::max(area.top(), 0));
    area.setRight(std::min(area.right(), full.width() - 1));
    if (statusBar()->isVisible()) area.setBottom(std::min(area.bottom(), global(statusBar()).top() - 1));
    if (m_toolbar->isVisible()) area.setTop(std::max(area.top(), global(m_toolbar).bottom() + 1));
    for (const QDockWidget* dock : {m_command_dock, m_components_dock}) {
        if (dock->isVisible() && !dock->isFloating()) area.setLeft(std::max(area.left(), global(dock).right() + 1));
    }
    const int frame_width = style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    area.setRight(area.right() - style()->pixelMetric(QStyle::PM_ScrollBarExtent) - 2 * frame_width);
    if (m_pic != nullptr) m_pic->move(area.right() + 1 - m_pic->frameGeometry().width(), area.top());
    const int status_height = statusBar()->isVisible() ? statusBar()->height() : 0;
    const auto bottom_y = [&](const QWidget& window) {
        return area.bottom() + 1 - window.frameGeometry().height() - status_height - frame_width - 1;
    };
    const int variables_width = m_variables->frameGeometry().width();
    m_variables->move(area.left(), bottom_y(*m_variables));
    m_call_stack->move(area.left() + variables_width + 1, bottom_y(*m_call_stack));
    int analogue_x = area.left() + variables_width + m_call_stack->frameGeometry().width() + 1;
    analogue_x = std::min(analogue_x, area.right() + 1 - m_analogue->frameGeometry().width());
    m_analogue->move(analogue_x, bottom_y(*m_analogue));
}

void CMainFrame::SaveAllPlacements() {
    m_placement.SavePlacement();
    m_analogue_placement.SavePlacement();
    m_call_stack_placement.SavePlacement();
    m_variables_placement.SavePlacement();
    if (m_pic != nullptr) m_pic_placement.SavePlacement();
}

CKelvarDoc& CMainFrame::Document() {
    // Component windows exist only while a document is open.
    return *m_owner.GetDocument();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    SaveAllPlacements();
    if (m_owner.GetDocument() != nullptr && !m_owner.close_document()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

}  // namespace tessarin
