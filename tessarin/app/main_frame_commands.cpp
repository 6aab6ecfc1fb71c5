// The main frame's commands, all made from the command table: the menu bars
// and context menus, the toolbar, the accelerators, the status prompts, the
// route every command takes with the table's rules in front of it, and the
// frame's own handlers.
#include "tessarin/app/app_strings.h"
#include "tessarin/app/command_ids.h"
#include "tessarin/app/command_table.h"
#include "tessarin/app/main_frame.h"
#include "tessarin/app/toolbar_pictures.h"
#include "widgets/standard_pictures.h"
#include "widgets/toolbar_style.h"
#include "tessarin/ui/command_toolbar.h"

#include <QAction>
#include <QImage>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QProxyStyle>
#include <QShortcut>
#include <QStyle>
#include <QToolBar>

#include <algorithm>
#include <map>
#include <string_view>

namespace tessarin {

namespace {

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

// Both ends of the range belong to it.
bool is_recent_file(int id) { return id >= ID_RECENT_FILE_FIRST && id <= ID_RECENT_FILE_LAST; }

// One menu being filled from the rows: a separator goes before an entry that
// opens a group, or that follows a group whose first entries this menu bar
// leaves out, unless it is the menu's first entry.
struct MenuFill {
    QMenu* menu = nullptr;
    bool group_pending = false;
    // The pending mark is cleared even when the menu is still empty, so a group that turns out to
    // be the menu's first gets no separator before its second entry. A menu therefore never starts
    // with one from here.
    void separate(unsigned flags) {
        if (((flags & GROUP) != 0 || group_pending) && !menu->actions().isEmpty()) menu->addSeparator();
        group_pending = false;
    }
};

}  // namespace

// ---- the route ----

CommandRuleGate::CommandRuleGate(Now now) : m_now(std::move(now)) {}

// Returning true settles the command as disabled and unchecked; returning false leaves the state
// untouched for the receivers after this one. The recent files have no rows of their own, so each
// of their ids is judged by the rule of the RECENT_FILES_PLACE row.
bool CommandRuleGate::on_update_command(int id, CommandState& state) {
    const CommandRow* row = find_command(is_recent_file(id) ? RECENT_FILES_PLACE : id);
    if (row == nullptr) return false;
    // The rule is a set of bits and one failing bit is enough: a row with NOT_SIMULATING and
    // NEEDS_VIEW is ruled out during a simulation even with a view active.
    const bool ruled_out = ((row->rule & NOT_SIMULATING) != 0 && m_now.simulating()) ||
                           ((row->rule & WAITS_FOR_RUN) != 0 && m_now.tool_running()) ||
                           ((row->rule & NEEDS_VIEW) != 0 && !m_now.view_active());
    if (!ruled_out) return false;
    state = CommandState{false, false};
    return true;
}

// Made afresh for each use, because the active window and the document come and go. The rules must
// stay first, or a receiver could answer for a command they disable. Targets that may be null are
// tested before they are added, so the route holds no null from them.
std::vector<CommandTarget*> CMainFrame::Route() {
    std::vector<CommandTarget*> route{&m_rules};
    CChildFrame* child = active_child();
    if (child != nullptr && child->view_target() != nullptr) route.push_back(child->view_target());
    if (CommandTarget* document = m_owner.document_commands()) route.push_back(document);
    if (child != nullptr) route.push_back(&child->commands());
    route.push_back(&m_commands);
    route.push_back(&m_owner.app_commands());
    return route;
}

// Hovering over an entry left its prompt in the status bar, so the idle prompt returns before the
// command runs. The update afterwards happens whether or not anyone handled the command.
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
        // An action is checkable only while it is checked, so an unchecked entry looks like a
        // plain one. Qt toggles a checkable action by itself when it is clicked; the update at the
        // end of Execute then sets it back to what the handlers say.
        action->setCheckable(state.checked);
        action->setChecked(state.checked);
    };
    for (const auto& [id, action] : m_menu_actions) apply(id, action);
    for (const auto& [id, action] : m_toolbar_actions) apply(id, action);
    // The command toolbox draws its buttons' states itself.
    m_command_buttons->update();
    // The title's mark follows the document's changes and saves.
    update_title();
}

void CMainFrame::register_commands() {
    for (const CommandRow& row : command_rows()) {
        if (row.receiver != Receiver::Frame) continue;
        // The function pointer is copied into the handler, which so does not depend on the loop's
        // row. A row without one gets an update handler but nothing to run.
        if (row.frame_run != nullptr) m_commands.on(row.id, [this, run = row.frame_run](int) { run(*this); });
        // A frame command is enabled unless its update handler or its rule
        // says otherwise.
        const auto update = row.frame_update;
        m_commands.on_update(row.id, [this, update](int, CommandState& state) {
            if (update != nullptr) update(*this, state);
        });
    }
    // The id's distance from the first one is the button's index. With three classes, indices 0 to
    // 2 can be enabled and index 3 fails the comparison with the size, so the rest of the range
    // stays disabled.
    m_commands.on_update_range(ID_ADD_COMPONENT_FIRST, ID_ADD_COMPONENT_LAST, [this](int id, CommandState& state) {
        state.enabled = active_child() != nullptr && !m_component_classes.empty() && !m_owner.IsSimulating() &&
                        id - ID_ADD_COMPONENT_FIRST < int(m_component_classes.size());
    });
}

// ---- menus ----

QAction* CMainFrame::make_action(const QString& text, int id, QObject* parent) {
    // The id kept as the action's data is how place_recent_files later tells recent files from
    // other entries. The parent owns the action, so deleting a menu deletes the entries made for
    // it, and pointers to them must leave m_menu_actions first.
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
        // An empty place is skipped without renumbering: with places 0 and 2 filled, the entries
        // read 1 and 3 and keep the ids that belong to those places.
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

void CMainFrame::place_recent_files(QMenu& menu) {
    // Rebuilt each time the menu opens: the list changes while it is shown.
    QAction* marker = menu.addSeparator();
    // The hidden separator marks where the recent files start, also when there are none, so each
    // opening finds the spot again.
    marker->setVisible(false);
    connect(&menu, &QMenu::aboutToShow, this, [this, &menu, marker] {
        QList<QAction*> actions = menu.actions();
        const qsizetype at = actions.indexOf(marker);
        // Stops at the first entry that is not a recent file. A separator has no data, which reads
        // as 0, so the one after the list ends the loop and stays in the menu.
        for (qsizetype i = at + 1; i < actions.size() && is_recent_file(actions[i]->data().toInt()); ++i) {
            menu.removeAction(actions[i]);
        }
        // The removed actions leave the map before the new ones enter it: a multimap would
        // otherwise keep both under the same id.
        std::erase_if(m_menu_actions, [](const auto& entry) { return is_recent_file(entry.first); });
        QMenu recent;
        add_recent_files(recent);
        // With nothing after the marker, value() gives null, and insertAction then appends at the
        // end.
        QAction* before = menu.actions().value(menu.actions().indexOf(marker) + 1);
        for (QAction* action : recent.actions()) {
            if (action->isSeparator()) continue;
            // The action was made as a child of the local menu and would be deleted with it when
            // this handler ends, so the shown menu takes it over.
            action->setParent(&menu);
            menu.insertAction(before, action);
        }
        // The menu's own update handler was connected earlier, in menu_of, and has already run for
        // this opening, so the entries just made need an update of their own.
        update_command_ui();
    });
    // Fills the menu once without waiting for its first opening, which also puts the separator
    // after the files.
    add_recent_files(menu);
}

// Builds the whole bar again from the command rows, in their order. Every id but IDR_MAINFRAME
// gives the full bar; that one takes only the rows marked NO_DOCUMENT_TOO. The map of actions is
// emptied before the bar, so no update reaches an entry of the old one.
void CMainFrame::show_menu(int menu_id) {
    m_shown_menu = menu_id;
    m_menu_actions.clear();
    menuBar()->clear();
    const bool with_document = menu_id != IDR_MAINFRAME;
    // The menus by their paths ("&View", "&View/&Zoom"), made as their first
    // entry comes.
    std::map<std::string, MenuFill> menus;
    // Finds the menu of a path or makes it. For "&View/&Zoom" the part before the last slash names
    // the parent, and the flags of the row that brings the pop-up decide whether a separator goes
    // before it in the parent. The reference returned stays good while more menus are added, as a
    // std::map does not move its elements.
    const auto menu_of = [&](const std::string& path, unsigned flags) -> MenuFill& {
        const auto found = menus.find(path);
        if (found != menus.end()) return found->second;
        const std::size_t slash = path.rfind('/');
        QMenu* menu = nullptr;
        if (slash == std::string::npos) {
            menu = menuBar()->addMenu(QString::fromStdString(path));
            // Connected before the update handler below, so the window list is filled first and
            // the update follows it.
            if (path == "&Window") connect(menu, &QMenu::aboutToShow, this, [this, menu] { list_windows(*menu); });
        } else {
            // The parent must already be there, as at() throws otherwise: in the rows, an entry of
            // "&View" has to come before the first of "&View/&Zoom", and it must not be one this
            // bar leaves out.
            MenuFill& parent = menus.at(path.substr(0, slash));
            parent.separate(flags);
            menu = parent.menu->addMenu(QString::fromStdString(path.substr(slash + 1)));
        }
        menu->setStyle(menu_style());
        connect(menu, &QMenu::aboutToShow, this, [this] { update_command_ui(); });
        MenuFill& fill = menus[path];
        fill.menu = menu;
        return fill;
    };
    for (const CommandRow& row : command_rows()) {
        // These two names are context menus, which context_menu makes when they are asked for.
        if (row.menu == nullptr || std::string_view(row.menu) == "Icons" ||
            std::string_view(row.menu) == "Components") {
            continue;
        }
        const std::string path = row.menu;
        const std::string top = path.substr(0, path.find('/'));
        if (!with_document && (row.menu_flags & NO_DOCUMENT_TOO) == 0) {
            // The mark goes to the top menu even when the left-out row belongs to a pop-up, and
            // the next entry kept there gets the separator. If the top menu is not made yet, there
            // is nothing to separate from.
            if ((row.menu_flags & GROUP) != 0 && menus.contains(top)) menus.at(top).group_pending = true;
            continue;
        }
        MenuFill& fill = menu_of(path, row.menu_flags);
        // When the row has just brought a new pop-up, that pop-up is still empty and this adds
        // nothing; the separator already went into its parent.
        fill.separate(row.menu_flags);
        if (row.id == RECENT_FILES_PLACE) {
            place_recent_files(*fill.menu);
            continue;
        }
        QAction* action = make_action(menu_text(row), row.id, fill.menu);
        fill.menu->addAction(action);
        m_menu_actions.emplace(row.id, action);
    }
    // Comes after the loop, because it hangs the pop-up under an entry the loop makes. It returns
    // early without updating when there is nothing to hang, hence the update that follows.
    fill_attached_menu();
    update_command_ui();
}

QStyle* CMainFrame::menu_style() {
    if (m_menu_style == nullptr) {
        m_menu_style = new MenuStyle;
        // QWidget::setStyle does not take ownership, so the frame is made the style's parent; all
        // its menus share the one object.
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

// The entries are not put in m_menu_actions, so update_command_ui does not reach them: their
// states are those of this call, and the menu is to be made anew for each showing. The caller owns
// it and its entries. A name no row carries gives an empty menu.
std::unique_ptr<QMenu> CMainFrame::context_menu(const std::string& name) {
    auto menu = std::make_unique<QMenu>(this);
    menu->setStyle(menu_style());
    MenuFill fill{menu.get()};
    for (const CommandRow& row : command_rows()) {
        if (row.menu == nullptr || row.menu != name) continue;
        fill.separate(row.menu_flags);
        QAction* action = make_action(menu_text(row), row.id, menu.get());
        const CommandState state = query_command(row.id);
        action->setEnabled(state.enabled);
        action->setCheckable(state.checked);
        action->setChecked(state.checked);
        menu->addAction(action);
    }
    return menu;
}

void CMainFrame::set_attached_components(std::vector<AttachedEntry> entries) {
    m_attached_entries = std::move(entries);
    fill_attached_menu();
}

// Runs both when the list changes and when the bar is rebuilt; m_attached_entries keeps the list
// in between, so a new bar gets the same pop-up.
void CMainFrame::fill_attached_menu() {
    // The map is sorted by id, so the attached components form one run that ends before
    // ID_VIEW_ATTACHED_COMPONENTS, whose own entry stays. They must go before the pop-up is
    // deleted below, since it owns those actions and the map would keep dangling pointers.
    for (auto it = m_menu_actions.lower_bound(ID_ATTACHED_COMPONENT_FIRST);
         it != m_menu_actions.end() && it->first < ID_VIEW_ATTACHED_COMPONENTS;) {
        it = m_menu_actions.erase(it);
    }
    QAction* entry = menu_action(ID_VIEW_ATTACHED_COMPONENTS);
    if (entry != nullptr) entry->setMenu(static_cast<QMenu*>(nullptr));
    delete m_attached_popup;
    m_attached_popup = nullptr;
    // The entry is null when the shown bar leaves it out; without components it stays a plain
    // entry.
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

// ---- prompts ----

QString CMainFrame::status_prompt() const { return m_message->text(); }

// Only the text before the first line break is shown: "Saves the file\nSave" would give "Saves the
// file". Without a break, find() returns npos and the whole text stays. Id 0 and a command with an
// empty prompt both show the idle text.
void CMainFrame::show_prompt(int id) {
    std::string prompt = id != 0 ? command_prompt(id) : "";
    prompt = prompt.substr(0, prompt.find('\n'));
    m_message->setText(QString::fromStdString(prompt.empty() ? app_string(IDS_IDLE_PROMPT) : prompt));
}

void CMainFrame::show_simulated_time(double seconds) {
    m_simulated_time->setText(QStringLiteral("Simulated time: %1 s").arg(seconds, 0, 'f', 3));
}

void CMainFrame::clear_simulated_time() { m_simulated_time->clear(); }

QString CMainFrame::simulated_time_text() const { return m_simulated_time->text(); }

// ---- toolbar and keys ----

void CMainFrame::build_toolbar() {
    m_toolbar = addToolBar("Toolbar");
    m_toolbar->setObjectName(QString::number(IDR_MAINFRAME));
    m_toolbar->setMovable(true);
    // Drawn in strips: as quick as a narrow toolbar however wide the frame.
    auto* strips = new widgets::ToolbarStyle;
    strips->setParent(m_toolbar);
    m_toolbar->setStyle(strips);
    std::vector<const CommandRow*> buttons;
    for (const CommandRow& row : command_rows())
        if (row.button.slot != 0) buttons.push_back(&row);
    // The toolbar's order comes from the slots, not from the order of the rows; slot 0 means no
    // button.
    std::ranges::sort(buttons, {}, [](const CommandRow* row) { return row->button.slot; });
    int group = 0;
    for (const CommandRow* row : buttons) {
        // The slot's tens are its group: 11 and 12 stand together, and 21 after them starts group
        // 2 with a separator. The starting 0 keeps one from going before the first button.
        if (group != 0 && row->button.slot / 10 != group) m_toolbar->addSeparator();
        group = row->button.slot / 10;
        const QString tip = QString::fromStdString(command_tooltip(row->id));
        QAction* action = make_action(tip, row->id, m_toolbar);
        action->setIcon(widgets::greyed_when_disabled(
            row->button.drawn ? toolbar_picture(row->id) : widgets::standard_picture(row->button.standard, *style())));
        action->setToolTip(tip);
        m_toolbar->addAction(action);
        m_toolbar_actions.emplace(row->id, action);
    }
}

void CMainFrame::build_accelerators() {
    // Covers the rows of every receiver, not just the frame's. The shortcuts belong to the frame
    // rather than to menu entries, so they are made once and outlast each rebuilding of the menu
    // bar; whether the command may run is decided in Execute.
    for (const CommandRow& row : command_rows()) {
        for (const QKeyCombination keys : row.keys) {
            auto* shortcut = new QShortcut(QKeySequence(keys), this);
            shortcut->setContext(Qt::WindowShortcut);
            connect(shortcut, &QShortcut::activated, this, [this, id = row.id] { Execute(id); });
        }
    }
}

}  // namespace tessarin
