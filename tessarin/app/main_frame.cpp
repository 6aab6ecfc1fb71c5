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

// A menu entry: a command, a separator (id 0, no text), the recent files
// (RECENT_FILES) or a submenu.
struct MenuItem {
    const char* text;
    int id;
    std::vector<MenuItem> items = {};
};
constexpr int RECENT_FILES = -1;
const MenuItem SEPARATOR{"", 0};

const std::vector<MenuItem>& menu_without_document() {
    static const std::vector<MenuItem> menu = {
        {"&File",
         0,
         {{"&New\tCtrl+N", ID_FILE_NEW},
          {"&Open...\tCtrl+O", ID_FILE_OPEN},
          SEPARATOR,
          {"P&rint Setup...", ID_FILE_PRINT_SETUP},
          SEPARATOR,
          {"", RECENT_FILES},
          {"E&xit", ID_APP_EXIT}}},
        {"&View", 0, {{"&Toolbar", ID_VIEW_TOOLBAR}, {"&Status Bar", ID_VIEW_STATUS_BAR}}},
        {"&Help", 0, {{"&Help Topics", ID_HELP_FINDER}, SEPARATOR, {"&About Tessarin...", ID_APP_ABOUT}}},
    };
    return menu;
}

const std::vector<MenuItem>& menu_with_document() {
    static const std::vector<MenuItem> menu = {
        {"&File",
         0,
         {{"&New\tCtrl+N", ID_FILE_NEW},
          {"&Open...\tCtrl+O", ID_FILE_OPEN},
          {"&Close", ID_FILE_CLOSE},
          {"&Save\tCtrl+S", ID_FILE_SAVE},
          {"Save &As...", ID_FILE_SAVE_AS},
          SEPARATOR,
          {"&Print...\tCtrl+P", ID_FILE_PRINT},
          {"Print Pre&view", ID_FILE_PRINT_PREVIEW},
          {"P&rint Setup...", ID_FILE_PRINT_SETUP},
          SEPARATOR,
          {"Tar&get PIC...", ID_TARGET_PIC},
          SEPARATOR,
          {"", RECENT_FILES},
          {"E&xit", ID_APP_EXIT}}},
        {"&Edit",
         0,
         {{"Cu&t\tCtrl+X", ID_EDIT_CUT},
          {"&Copy\tCtrl+C", ID_EDIT_COPY},
          {"&Paste\tCtrl+V", ID_EDIT_PASTE},
          {"&Delete\tDel", ID_EDIT_DELETE},
          SEPARATOR,
          {"Toggle &Breakpoint\tF9", ID_TOGGLE_BREAKPOINT},
          {"Clear All Breakpoints", ID_CLEAR_BREAKPOINTS},
          SEPARATOR,
          {"&Variables...", ID_EDIT_VARIABLES},
          {"&Key Mappings...", ID_KEY_MAPPINGS},
          SEPARATOR,
          {"Pr&operties...", ID_ICON_PROPERTIES}}},
        {"&View",
         0,
         {{"Command Toolbo&x", ID_VIEW_COMMAND_TOOLBOX},
          {"&ComponentsToolbox", ID_VIEW_COMPONENTS_TOOLBOX},
          {"&PIC", ID_VIEW_PIC},
          {"&Variables", ID_VIEW_VARIABLES},
          {"Call Stac&k", ID_VIEW_CALL_STACK},
          {"&Attached components", ID_VIEW_ATTACHED_COMPONENTS},
          {"Analo&gue Inputs", ID_VIEW_ANALOGUE_INPUTS},
          SEPARATOR,
          {"&Zoom", 0, {{"&25%\tF2", ID_ZOOM_25}, {"&50%\tF3", ID_ZOOM_50}, {"&100%\tF4", ID_ZOOM_100}}},
          SEPARATOR,
          {"&Toolbar", ID_VIEW_TOOLBAR},
          {"&Status Bar", ID_VIEW_STATUS_BAR}}},
        {"&Macro",
         0,
         {{"&New...\tCtrl+M", ID_MACRO_NEW},
          {"&Edit/Delete...", ID_MACRO_EDIT},
          {"&Description...", ID_MACRO_DESCRIPTION},
          SEPARATOR,
          {"E&xport...", ID_MACRO_EXPORT},
          {"&Import...", ID_MACRO_IMPORT}}},
        {"&Run",
         0,
         {{"Go/Continue\tF5", ID_SIM_RUN},
          {"Step Into\tF8", ID_SIM_STEP_INTO},
          {"Step Over\tShift + F8", ID_SIM_STEP_OVER},
          {"Pause\tF7", ID_SIM_PAUSE},
          {"Stop\tShift + F5", ID_SIM_STOP},
          SEPARATOR,
          {"Clock Speed...", ID_CLOCK_SPEED},
          SEPARATOR,
          {"Compile to PIC...", ID_COMPILE_TO_PIC},
          {"Compile to ASM...", ID_COMPILE_TO_ASM},
          {"Compiler Options...", ID_COMPILER_OPTIONS}}},
        {"&Window",
         0,
         {{"&Cascade", ID_WINDOW_CASCADE}, {"&Tile", ID_WINDOW_TILE}, {"&Arrange Icons", ID_WINDOW_ARRANGE}}},
        {"&Help", 0, {{"&Help Topics", ID_HELP_FINDER}, SEPARATOR, {"&About Tessarin...", ID_APP_ABOUT}}},
    };
    return menu;
}

const std::map<std::string, std::vector<MenuItem>>& context_menus() {
    static const std::map<std::string, std::vector<MenuItem>> menus = {
        {"Components",
         {{"&Delete", ID_COMPONENT_DELETE},
          {"&Component Connections...", ID_COMPONENT_CONNECTIONS},
          {"&Properties...", ID_COMPONENT_PROPERTIES}}},
        {"Icons",
         {{"&Cut", ID_POPUP_CUT},
          {"Co&py", ID_POPUP_COPY},
          {"&Paste", ID_POPUP_PASTE},
          {"&Delete", ID_POPUP_DELETE},
          SEPARATOR,
          {"Toggle Breakpoint", ID_POPUP_BREAKPOINT},
          SEPARATOR,
          {"Pr&operties...", ID_POPUP_PROPERTIES}}},
    };
    return menus;
}

struct Accelerator {
    QKeyCombination keys;
    int id;
};

const std::vector<Accelerator>& accelerators() {
    static const std::vector<Accelerator> table = {
        {Qt::CTRL | Qt::Key_N, ID_FILE_NEW},
        {Qt::CTRL | Qt::Key_O, ID_FILE_OPEN},
        {Qt::CTRL | Qt::Key_S, ID_FILE_SAVE},
        {Qt::CTRL | Qt::Key_P, ID_FILE_PRINT},
        {Qt::CTRL | Qt::Key_A, ID_EDIT_SELECT_ALL},
        {Qt::CTRL | Qt::Key_C, ID_EDIT_COPY},
        {Qt::CTRL | Qt::Key_Insert, ID_EDIT_COPY},
        {Qt::CTRL | Qt::Key_V, ID_EDIT_PASTE},
        {Qt::SHIFT | Qt::Key_Insert, ID_EDIT_PASTE},
        {Qt::CTRL | Qt::Key_X, ID_EDIT_CUT},
        {Qt::SHIFT | Qt::Key_Delete, ID_EDIT_CUT},
        {Qt::CTRL | Qt::Key_Z, ID_EDIT_UNDO},
        {Qt::ALT | Qt::Key_Backspace, ID_EDIT_UNDO},
        {Qt::CTRL | Qt::Key_M, ID_MACRO_NEW},
        {QKeyCombination(Qt::Key_Delete), ID_EDIT_DELETE},
        {QKeyCombination(Qt::Key_F1), ID_HELP},
        {QKeyCombination(Qt::Key_F2), ID_ZOOM_25},
        {QKeyCombination(Qt::Key_F3), ID_ZOOM_50},
        {QKeyCombination(Qt::Key_F4), ID_ZOOM_100},
        {QKeyCombination(Qt::Key_F5), ID_SIM_RUN},
        {Qt::SHIFT | Qt::Key_F5, ID_SIM_STOP},
        {QKeyCombination(Qt::Key_F6), ID_NEXT_PANE},
        {Qt::SHIFT | Qt::Key_F6, ID_PREV_PANE},
        {QKeyCombination(Qt::Key_F7), ID_SIM_PAUSE},
        {QKeyCombination(Qt::Key_F8), ID_SIM_STEP_INTO},
        {Qt::SHIFT | Qt::Key_F8, ID_SIM_STEP_OVER},
        {QKeyCombination(Qt::Key_F9), ID_TOGGLE_BREAKPOINT},
    };
    return table;
}

constexpr int TOOLBAR_GAP = 0;
constexpr int TOOLBAR_BUTTONS[] = {ID_FILE_NEW,      ID_FILE_OPEN,    ID_FILE_SAVE, TOOLBAR_GAP,   ID_EDIT_CUT,
                                   ID_EDIT_COPY,     ID_EDIT_PASTE,   TOOLBAR_GAP,  ID_FILE_PRINT, TOOLBAR_GAP,
                                   ID_APP_ABOUT,     TOOLBAR_GAP,     ID_SIM_RUN,   ID_SIM_PAUSE,  ID_SIM_STOP,
                                   ID_SIM_STEP_INTO, ID_SIM_STEP_OVER};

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

// The menus' style lets the keyboard and the mouse highlight a greyed entry
// too, so that F1 on it shows its command's topic.
class MenuStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* answer) const override {
        if (hint == SH_Menu_AllowActiveAndDisabled) return 1;
        return QProxyStyle::styleHint(hint, option, widget, answer);
    }
};

QString menu_text(const char* text) {
    // The entry's text; the key after the tab is shown beside it.
    return QString::fromUtf8(text);
}

}  // namespace

CMainFrame::CMainFrame(FrameOwner& owner)
    : m_owner(owner), m_mdi(new QMdiArea(this)), m_variables(new ::VariablesWindow(this)),
      m_call_stack(new ::CallStackWindow([this](const std::string& name) { m_owner.ShowMacro(name); }, this)),
      m_analogue(new ::AnalogueWindow(this)), m_pic_placement("PicWindow"),
      m_variables_placement("VariablesWindow", m_variables), m_call_stack_placement("CallStackWindow", m_call_stack),
      m_analogue_placement("AnalogueWindow", m_analogue), m_placement("MainWindow", this),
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

// ---- commands ----

std::vector<CommandTarget*> CMainFrame::Route() {
    std::vector<CommandTarget*> route;
    CChildFrame* child = active_child();
    if (child != nullptr && child->view_target() != nullptr) route.push_back(child->view_target());
    if (CommandTarget* document = m_owner.document_commands()) route.push_back(document);
    if (child != nullptr) route.push_back(&child->commands());
    route.push_back(&m_commands);
    route.push_back(&m_owner.app_commands());
    return route;
}

bool CMainFrame::Execute(int id) {
    show_prompt(0);
    const bool done = m_router.Execute(id);
    update_command_ui();
    return done;
}

CommandState CMainFrame::query_command(int id) { return m_router.Update(id); }

void CMainFrame::update_command_ui() {
    if (m_destroying) return;
    const auto apply = [this](int id, QAction* action) {
        const CommandState state = query_command(id);
        action->setEnabled(state.enabled);
        action->setCheckable(state.checked);
        action->setChecked(state.checked);
    };
    for (const auto& [id, action] : m_menu_actions) apply(id, action);
    for (const auto& [id, action] : m_toolbar_actions) apply(id, action);
    // The command toolbox draws its buttons' states itself.
    m_command_buttons->update();
}

QAction* CMainFrame::make_action(const QString& text, int id, QObject* parent) {
    auto* action = new QAction(text, parent);
    action->setData(id);
    connect(action, &QAction::triggered, this, [this, id] { Execute(id); });
    connect(action, &QAction::hovered, this, [this, id] { show_prompt(id); });
    return action;
}

void CMainFrame::add_recent_files(QMenu& menu) {
    const RecentFileList& recent = m_owner.recent_files();
    bool any = false;
    for (int i = 0; i < RecentFileList::SIZE; ++i) {
        if (recent.Entry(i).empty()) continue;
        const int id = ID_RECENT_FILE_FIRST + i;
        QAction* action =
            make_action(QString("&%1 %2").arg(i + 1).arg(QString::fromStdString(recent.Entry(i))), id, &menu);
        menu.addAction(action);
        m_menu_actions.emplace(id, action);
        any = true;
    }
    if (any) menu.addSeparator();
}

void CMainFrame::show_menu(int menu_id) {
    m_shown_menu = menu_id;
    m_menu_actions.clear();
    menuBar()->clear();
    const std::function<void(QMenu&, const std::vector<MenuItem>&)> fill = [&](QMenu& menu,
                                                                               const std::vector<MenuItem>& items) {
        menu.setStyle(menu_style());
        for (const MenuItem& item : items) {
            if (!item.items.empty()) {
                fill(*menu.addMenu(menu_text(item.text)), item.items);
            } else if (item.id == RECENT_FILES) {
                // Rebuilt each time the menu opens: the list changes while it is shown.
                QAction* marker = menu.addSeparator();
                marker->setVisible(false);
                connect(&menu, &QMenu::aboutToShow, this, [this, &menu, marker] {
                    QList<QAction*> actions = menu.actions();
                    const qsizetype at = actions.indexOf(marker);
                    for (qsizetype i = at + 1;
                         i < actions.size() && actions[i]->data().toInt() >= ID_RECENT_FILE_FIRST &&
                         actions[i]->data().toInt() < ID_RECENT_FILE_FIRST + RecentFileList::SIZE;
                         ++i) {
                        menu.removeAction(actions[i]);
                    }
                    for (auto it = m_menu_actions.begin(); it != m_menu_actions.end();) {
                        it =
                            it->first >= ID_RECENT_FILE_FIRST && it->first < ID_RECENT_FILE_FIRST + RecentFileList::SIZE
                                ? m_menu_actions.erase(it)
                                : std::next(it);
                    }
                    QMenu recent;
                    add_recent_files(recent);
                    QAction* before = menu.actions().value(menu.actions().indexOf(marker) + 1);
                    for (QAction* action : recent.actions()) {
                        if (action->isSeparator()) continue;
                        action->setParent(&menu);
                        menu.insertAction(before, action);
                    }
                    update_command_ui();
                });
                add_recent_files(menu);
            } else if (item.id == 0) {
                menu.addSeparator();
            } else {
                QAction* action = make_action(menu_text(item.text), item.id, &menu);
                menu.addAction(action);
                m_menu_actions.emplace(item.id, action);
            }
        }
        connect(&menu, &QMenu::aboutToShow, this, [this] { update_command_ui(); });
    };
    for (const MenuItem& top : menu_id == IDR_MAINFRAME ? menu_without_document() : menu_with_document()) {
        QMenu& menu = *menuBar()->addMenu(menu_text(top.text));
        fill(menu, top.items);
        if (std::string_view(top.text) == "&Window")
            connect(&menu, &QMenu::aboutToShow, this, [this, &menu] { list_windows(menu); });
    }
    fill_attached_menu();
    update_command_ui();
}

QStyle* CMainFrame::menu_style() {
    if (m_menu_style == nullptr) {
        m_menu_style = new MenuStyle;
        m_menu_style->setParent(this);
    }
    return m_menu_style;
}

QAction* CMainFrame::menu_action(int id) const {
    const auto found = m_menu_actions.find(id);
    return found != m_menu_actions.end() ? found->second : nullptr;
}

QAction* CMainFrame::toolbar_action(int id) const {
    const auto found = m_toolbar_actions.find(id);
    return found != m_toolbar_actions.end() ? found->second : nullptr;
}

std::unique_ptr<QMenu> CMainFrame::context_menu(const std::string& name) {
    auto menu = std::make_unique<QMenu>(this);
    menu->setStyle(menu_style());
    const auto found = context_menus().find(name);
    if (found == context_menus().end()) return menu;
    for (const MenuItem& item : found->second) {
        if (item.id == 0) {
            menu->addSeparator();
            continue;
        }
        QAction* action = make_action(menu_text(item.text), item.id, menu.get());
        const CommandState state = query_command(item.id);
        action->setEnabled(state.enabled);
        action->setCheckable(state.checked);
        action->setChecked(state.checked);
        menu->addAction(action);
    }
    return menu;
}

QString CMainFrame::status_prompt() const { return m_message->text(); }

void CMainFrame::show_prompt(int id) {
    std::string prompt = id != 0 ? command_prompt(id) : "";
    prompt = prompt.substr(0, prompt.find('\n'));
    m_message->setText(QString::fromStdString(prompt.empty() ? app_string(IDS_IDLE_PROMPT) : prompt));
}

namespace {

// The picture with a plainly greyed form for a disabled button: pale grey
// and half transparent, whatever the style would make of it.
QIcon with_greyed_look(const QIcon& icon) {
    QIcon out;
    for (const int size : {16, 32}) {
        const QPixmap normal = icon.pixmap(QSize(size, size));
        if (normal.isNull()) continue;
        QImage image = normal.toImage().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const int grey = 128 + qGray(line[x]) / 2;
                line[x] = qRgba(grey, grey, grey, qAlpha(line[x]) * 2 / 5);
            }
        }
        out.addPixmap(normal, QIcon::Normal);
        out.addPixmap(QPixmap::fromImage(image), QIcon::Disabled);
    }
    return out;
}

}  // namespace

void CMainFrame::build_toolbar() {
    m_toolbar = addToolBar("Toolbar");
    m_toolbar->setObjectName(QString::number(IDR_MAINFRAME));
    m_toolbar->setMovable(true);
    const std::map<int, QStyle::StandardPixmap> pictures = {
        {ID_FILE_NEW, QStyle::SP_FileIcon},          {ID_FILE_OPEN, QStyle::SP_DialogOpenButton},
        {ID_FILE_SAVE, QStyle::SP_DialogSaveButton}, {ID_APP_ABOUT, QStyle::SP_MessageBoxQuestion},
        {ID_SIM_RUN, QStyle::SP_MediaPlay},          {ID_SIM_PAUSE, QStyle::SP_MediaPause},
        {ID_SIM_STOP, QStyle::SP_MediaStop},         {ID_SIM_STEP_INTO, QStyle::SP_ArrowDown},
        {ID_SIM_STEP_OVER, QStyle::SP_ArrowRight},
    };
    for (int id : TOOLBAR_BUTTONS) {
        if (id == TOOLBAR_GAP) {
            m_toolbar->addSeparator();
            continue;
        }
        QAction* action = make_action(QString::fromStdString(command_tooltip(id)), id, m_toolbar);
        const auto picture = pictures.find(id);
        action->setIcon(
            with_greyed_look(picture != pictures.end() ? style()->standardIcon(picture->second) : toolbar_picture(id)));
        action->setToolTip(QString::fromStdString(command_tooltip(id)));
        m_toolbar->addAction(action);
        m_toolbar_actions.emplace(id, action);
    }
}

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

void CMainFrame::build_accelerators() {
    for (const Accelerator& accelerator : accelerators()) {
        auto* shortcut = new QShortcut(QKeySequence(accelerator.keys), this);
        shortcut->setContext(Qt::WindowShortcut);
        const int id = accelerator.id;
        connect(shortcut, &QShortcut::activated, this, [this, id] { Execute(id); });
    }
}

void CMainFrame::register_commands() {
    const auto visible_check = [](std::function<bool()> visible) {
        return [visible = std::move(visible)](int, CommandState& state) { state.checked = visible(); };
    };
    m_commands.on(ID_VIEW_PIC, [this](int) { ShowPicWindow(!IsPicWindowVisible()); });
    m_commands.on_update(ID_VIEW_PIC, visible_check([this] { return IsPicWindowVisible(); }));
    m_commands.on(ID_VIEW_COMMAND_TOOLBOX, [this](int) { ShowCommandToolbox(!IsCommandToolboxVisible()); });
    m_commands.on_update(ID_VIEW_COMMAND_TOOLBOX, visible_check([this] { return IsCommandToolboxVisible(); }));
    m_commands.on(ID_VIEW_COMPONENTS_TOOLBOX, [this](int) { ShowComponentsToolbox(!IsComponentsToolboxVisible()); });
    m_commands.on_update(ID_VIEW_COMPONENTS_TOOLBOX, [this](int, CommandState& state) {
        const bool any = !m_component_classes.empty();
        state.enabled = any;
        state.checked = any && IsComponentsToolboxVisible();
    });
    m_commands.on_update_range(ID_INSERT_INPUT, ID_INSERT_C_CODE, [this](int, CommandState& state) {
        state.enabled = active_child() != nullptr && !m_owner.IsSimulating();
    });
    m_commands.on_update_range(ID_ADD_COMPONENT_FIRST, ID_ADD_COMPONENT_LAST, [this](int id, CommandState& state) {
        state.enabled = active_child() != nullptr && !m_component_classes.empty() && !m_owner.IsSimulating() &&
                        id - ID_ADD_COMPONENT_FIRST < int(m_component_classes.size());
    });
    m_commands.on(ID_VIEW_TOOLBAR, [this](int) { m_toolbar->setVisible(!m_toolbar->isVisible()); });
    m_commands.on_update(ID_VIEW_TOOLBAR, visible_check([this] { return m_toolbar->isVisible(); }));
    m_commands.on(ID_VIEW_STATUS_BAR, [this](int) { statusBar()->setVisible(!statusBar()->isVisible()); });
    m_commands.on_update(ID_VIEW_STATUS_BAR, visible_check([this] { return statusBar()->isVisible(); }));
    m_commands.on(ID_WINDOW_CASCADE, [this](int) { cascade_views(); });
    m_commands.on(ID_WINDOW_TILE, [this](int) { m_mdi->tileSubWindows(); });
    m_commands.on(ID_WINDOW_ARRANGE, [](int) {});
    m_commands.on(ID_NEXT_PANE, [this](int) { m_mdi->activateNextSubWindow(); });
    m_commands.on(ID_PREV_PANE, [this](int) { m_mdi->activatePreviousSubWindow(); });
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

void CMainFrame::set_attached_components(std::vector<AttachedEntry> entries) {
    m_attached_entries = std::move(entries);
    fill_attached_menu();
}

void CMainFrame::fill_attached_menu() {
    for (auto it = m_menu_actions.lower_bound(ID_ATTACHED_COMPONENT_FIRST);
         it != m_menu_actions.end() && it->first < ID_VIEW_ATTACHED_COMPONENTS;) {
        it = m_menu_actions.erase(it);
    }
    QAction* entry = menu_action(ID_VIEW_ATTACHED_COMPONENTS);
    if (entry != nullptr) entry->setMenu(static_cast<QMenu*>(nullptr));
    delete m_attached_popup;
    m_attached_popup = nullptr;
    if (entry == nullptr || m_attached_entries.empty()) return;
    m_attached_popup = new QMenu(entry->text(), this);
    m_attached_popup->setStyle(menu_style());
    for (const AttachedEntry& item : m_attached_entries) {
        QAction* action = make_action(QString::fromStdString(item.text), item.command, m_attached_popup);
        m_attached_popup->addAction(action);
        m_menu_actions.emplace(item.command, action);
    }
    connect(m_attached_popup, &QMenu::aboutToShow, this, [this] { update_command_ui(); });
    entry->setMenu(m_attached_popup);
    update_command_ui();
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
