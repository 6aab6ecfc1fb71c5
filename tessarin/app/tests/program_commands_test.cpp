// Every command a user can reach in the program: each entry of the menus, the
// toolbar, the two toolboxes and the context menus either does something the
// user can see (a dialog, a message, a file choice, a help topic, a change of
// the flowchart or of the windows) or is disabled by one of the rules listed
// below. Properties opens the dialog of every kind of icon from the real view,
// however the user asks for it.
#include "app_test_support.h"

#include "platform/file.h"
#include "widgets/standard_pictures.h"

#include "tessarin/app/command_ids.h"
#include "tessarin/app/command_table.h"
#include "tessarin/app/frame_simulation.h"
#include "tessarin/app/main_frame.h"
#include "tessarin/document/tool_settings.h"
#include "tessarin/host/component_host.h"
#include "tessarin/simui/component_window.h"
#include "tessarin/simui/sim_windows.h"
#include "tessarin/ui/icon_clipboard.h"
#include "tessarin/ui/kelvar_view.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeySequence>
#include <QDockWidget>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace {

using app_test::ChooseListText;
using app_test::RunUntil;
using tessarin::CKelvarApp;
using tessarin::CMainFrame;

// The rules that disable a command, each with the commands it covers and the
// state in which it holds. A command found disabled must be covered by a rule
// that holds at that moment.
struct ProgramState {
    bool simulating = false;
    bool paused = false;
    bool current_selectable = false;  // the simulation stands on an icon that can be selected
    bool tool_running = false;
    std::size_t selected_icons = 0;
    bool clipboard_has_icons = false;
    std::size_t macros = 0;
    std::size_t registered_components = 0;
    std::size_t attached_components = 0;
    bool component_selected = false;
    int adc_channels = 0;
};

struct DisablingRule {
    const char* rule;
    std::set<int> commands;
    std::function<bool(const ProgramState&)> holds;
};

const std::vector<DisablingRule>& Rules() {
    static const std::vector<DisablingRule> rules = {
        {"No editing, file choice, compile or printing while the flowchart simulates",
         {tessarin::ID_FILE_NEW,
          tessarin::ID_FILE_OPEN,
          tessarin::ID_TARGET_PIC,
          tessarin::ID_EDIT_CUT,
          tessarin::ID_EDIT_COPY,
          tessarin::ID_EDIT_PASTE,
          tessarin::ID_EDIT_DELETE,
          tessarin::ID_ICON_PROPERTIES,
          tessarin::ID_POPUP_CUT,
          tessarin::ID_POPUP_COPY,
          tessarin::ID_POPUP_PASTE,
          tessarin::ID_POPUP_DELETE,
          tessarin::ID_POPUP_PROPERTIES,
          tessarin::ID_MACRO_NEW,
          tessarin::ID_MACRO_EDIT,
          tessarin::ID_MACRO_DESCRIPTION,
          tessarin::ID_MACRO_EXPORT,
          tessarin::ID_MACRO_IMPORT,
          tessarin::ID_EDIT_VARIABLES,
          tessarin::ID_KEY_MAPPINGS,
          tessarin::ID_CLOCK_SPEED,
          tessarin::ID_COMPILE_TO_PIC,
          tessarin::ID_COMPILE_TO_ASM,
          tessarin::ID_FILE_PRINT,
          tessarin::ID_FILE_PRINT_PREVIEW,
          tessarin::ID_COMPONENT_DELETE,
          tessarin::ID_COMPONENT_CONNECTIONS,
          tessarin::ID_COMPONENT_PROPERTIES},
         [](const ProgramState& s) { return s.simulating; }},
        {"Inserting an icon or a component needs a flowchart window and no simulation",
         [] {
             std::set<int> ids;
             for (int id = tessarin::ID_INSERT_INPUT; id <= tessarin::ID_INSERT_C_CODE; ++id) ids.insert(id);
             for (int id = tessarin::ID_ADD_COMPONENT_FIRST; id <= tessarin::ID_ADD_COMPONENT_LAST; ++id)
                 ids.insert(id);
             return ids;
         }(),
         [](const ProgramState& s) { return s.simulating; }},
        {"Cut, Copy and Delete need selected icons",
         {tessarin::ID_EDIT_CUT, tessarin::ID_EDIT_COPY, tessarin::ID_EDIT_DELETE, tessarin::ID_POPUP_CUT,
          tessarin::ID_POPUP_COPY, tessarin::ID_POPUP_DELETE},
         [](const ProgramState& s) { return s.selected_icons == 0; }},
        {"Properties needs exactly one selected icon",
         {tessarin::ID_ICON_PROPERTIES, tessarin::ID_POPUP_PROPERTIES},
         [](const ProgramState& s) { return s.selected_icons != 1; }},
        {"Paste needs Tessarin icons on the clipboard",
         {tessarin::ID_EDIT_PASTE, tessarin::ID_POPUP_PASTE},
         [](const ProgramState& s) { return !s.clipboard_has_icons; }},
        {"Toggle Breakpoint needs selected icons, or a paused simulation on a selectable icon",
         {tessarin::ID_TOGGLE_BREAKPOINT, tessarin::ID_POPUP_BREAKPOINT},
         [](const ProgramState& s) {
             return s.simulating ? !(s.paused && s.current_selectable) : s.selected_icons == 0;
         }},
        {"Edit/Delete Macro needs a macro besides Main",
         {tessarin::ID_MACRO_EDIT},
         [](const ProgramState& s) { return s.macros < 2; }},
        {"Go, Step Into and Step Over act when no simulation runs or it is halted",
         {tessarin::ID_SIM_RUN, tessarin::ID_SIM_STEP_INTO, tessarin::ID_SIM_STEP_OVER},
         [](const ProgramState& s) { return s.simulating && !s.paused; }},
        {"Pause needs a simulation that is not halted",
         {tessarin::ID_SIM_PAUSE},
         [](const ProgramState& s) { return !s.simulating || s.paused; }},
        {"The Attached components entry needs an attached component",
         {tessarin::ID_VIEW_ATTACHED_COMPONENTS},
         [](const ProgramState& s) { return s.attached_components == 0; }},
        {"Stop needs a simulation", {tessarin::ID_SIM_STOP}, [](const ProgramState& s) { return !s.simulating; }},
        {"The Variables and Call Stack windows are shown and hidden while simulating",
         {tessarin::ID_VIEW_VARIABLES, tessarin::ID_VIEW_CALL_STACK},
         [](const ProgramState& s) { return !s.simulating; }},
        {"Analogue Inputs needs a simulation on a chip with ADC channels",
         {tessarin::ID_VIEW_ANALOGUE_INPUTS},
         [](const ProgramState& s) { return !s.simulating || s.adc_channels == 0; }},
        {"The Components Toolbox entry needs a registered component",
         {tessarin::ID_VIEW_COMPONENTS_TOOLBOX},
         [](const ProgramState& s) { return s.registered_components == 0; }},
        {"The component commands need a selected component",
         {tessarin::ID_COMPONENT_DELETE, tessarin::ID_COMPONENT_CONNECTIONS, tessarin::ID_COMPONENT_PROPERTIES},
         [](const ProgramState& s) { return !s.component_selected; }},
        {"The compile commands wait for the running tool",
         {tessarin::ID_COMPILE_TO_PIC, tessarin::ID_COMPILE_TO_ASM, tessarin::ID_COMPILER_OPTIONS},
         [](const ProgramState& s) { return s.tool_running; }},
    };
    return rules;
}

// Commands that run without anything to see in the state the walk reaches,
// with the reason.
const std::map<int, const char*>& Quiet() {
    static const std::map<int, const char*> quiet = {
        {tessarin::ID_WINDOW_ARRANGE, "Arrange Icons lines up minimised windows, and none is minimised"},
    };
    return quiet;
}

class ProgramCommands : public app_test::FlowchartFixture {
protected:
    void SetUp() override {
        FlowchartFixture::SetUp();
        // The build's compiler and assembler beside the program; no
        // programmer is started, so Compile to PIC says it found none.
        tessarin::CompilerSettings tools = tessarin::read_compiler_settings(tessarin::read_tool_defaults(ZEK_BIN_DIR));
        tools.programmer = "'" + dir() + "/no programmer'";
        ASSERT_TRUE(tessarin::write_compiler_settings(tools));
        chosen_files = {dir() + "/walk.tsf"};
        ASSERT_TRUE(frame().Execute(tessarin::ID_FILE_SAVE));
        dialogs_run.clear();
        shown.clear();
        files_asked = 0;
    }
    KVFlowline& main() { return *doc().GetMainMacro(); }
    CKelvarView& view() {
        for (tessarin::CChildFrame* child : frame().child_frames()) {
            if (child->get_view()->GetFlowline() == &main()) return *dynamic_cast<CKelvarView*>(child->widget());
        }
        return *dynamic_cast<CKelvarView*>(app->OpenMacroView(main())->widget());
    }

    ProgramState State() {
        ProgramState s;
        tessarin::FrameSimulation* simulation = app->get_frame_simulation();
        s.simulating = app->IsSimulating();
        s.paused = s.simulating && simulation->is_paused();
        s.current_selectable = simulation != nullptr && simulation->current_icon() != nullptr &&
                               simulation->current_icon()->IsSelectable();
        s.tool_running = app->get_tool_run().is_running();
        s.selected_icons = main().selection().size();
        s.clipboard_has_icons = QtIconClipboard::has_icons();
        s.macros = doc().get_macros().size();
        s.registered_components = app->toolbox_entries().Entries().size();
        s.attached_components = doc().get_components().size();
        s.component_selected = app->get_component_host()->get_selected_component() != nullptr;
        s.adc_channels = doc().GetDevice()->GetADCCount();
        return s;
    }

    // Everything the user could see change, as one text.
    std::string snapshot() {
        std::ostringstream out;
        out << dialogs_run.size() << ' ' << shown.size() << ' ' << help_shown.size() << ' ' << files_asked << '\n';
        if (app->GetDocument() == nullptr) return out.str() + "no document";
        out << doc().IsModified() << ' ' << doc().get_macros().size() << ' ' << doc().get_components().size() << ' '
            << doc().get_clock() << '\n';
        for (const auto& macro : doc().get_macros()) {
            out << macro->GetName() << ':';
            for (const auto& icon : macro->icons()) {
                out << ' ' << icon->get_class_name() << icon->IsSelected() << icon->HasBreakpoint()
                    << icon->is_current();
            }
            out << '\n';
        }
        out << QtIconClipboard::has_icons() << ' ' << app->IsSimulating();
        if (app->IsSimulating()) out << app->get_frame_simulation()->is_paused();
        out << ' ' << app->get_tool_run().is_running() << ' ' << platform::file_exists(dir() + "/walk.asm") << '\n';
        for (tessarin::CChildFrame* child : frame().child_frames()) {
            const QRect place = child->geometry();
            out << child->windowTitle().toStdString() << ' ' << int(child->windowState()) << ' ' << place.x() << ','
                << place.y() << ',' << place.width() << ',' << place.height() << ' '
                << (frame().active_child() == child);
            if (auto* kelvar = dynamic_cast<CKelvarView*>(child->widget())) out << " zoom " << kelvar->get_zoom_level();
            out << '\n';
        }
        out << frame().toolbar()->isVisible() << frame().statusBar()->isVisible() << frame().IsCommandToolboxVisible()
            << frame().IsComponentsToolboxVisible() << frame().IsPicWindowVisible()
            << frame().get_variables_window().isVisible() << frame().get_call_stack_window().isVisible()
            << frame().get_analogue_window().isVisible() << frame().variables_remembered()
            << frame().call_stack_remembered() << frame().isVisible();
        for (const auto& component : doc().get_components()) out << frame().IsComponentWindowVisible(*component);
        return out.str();
    }

    // Before each command: the flowchart has calculations, the first is the
    // one selected icon, there are changes to save, and a save question is
    // answered Cancel (the flowchart stays open).
    void Prepare(bool simulating, int command = 0) {
        if (app->GetDocument() == nullptr) return;
        if (simulating) {
            if (!app->IsSimulating()) frame().Execute(tessarin::ID_SIM_STEP_INTO);
            if (!app->get_frame_simulation()->is_paused()) frame().Execute(tessarin::ID_SIM_PAUSE);
        } else {
            if (app->IsSimulating()) frame().Execute(tessarin::ID_SIM_STOP);
            int calculations = 0;
            for (const auto& icon : main().icons())
                calculations += std::string(icon->get_class_name()) == "KVCalculationCmd";
            for (; calculations < 2; ++calculations) main().InsertAtEnd(main().CreateIcon(ID_INSERT_CALCULATION));
            main().SelectOnly(std::next(main().icons().begin())->get());
            view().on_update();
            if (app->get_component_host()->get_selected_component() == nullptr && !doc().get_components().empty()) {
                app->select_component(doc().get_components().front().get());
            }
        }
        RunUntil([this] { return !app->get_tool_run().is_running(); });
        // A compile that succeeds shows its files beside the flowchart.
        platform::remove_file(dir() + "/walk.asm");
        doc().SetModifiedFlag(true);
        answers = {platform::ANSWER_CANCEL};
        // A copy shows on an empty clipboard.
        if (command == tessarin::ID_EDIT_COPY || command == tessarin::ID_POPUP_COPY)
            QGuiApplication::clipboard()->clear();
        frame().update_command_ui();
    }

    // The commands of the menu bar, the toolbar, the components toolbox and
    // the context menus, in the order a user meets them; the command toolbox
    // has its own walk.
    std::vector<int> commands() {
        std::vector<int> ids;
        std::set<int> seen;
        const auto add = [&](QAction* action) {
            if (action->isSeparator() || action->menu() != nullptr) return;  // a submenu is no command
            const int id = action->data().toInt();
            if (id != 0 && seen.insert(id).second) ids.push_back(id);
        };
        std::function<void(QMenu&)> walk = [&](QMenu& menu) {
            for (QAction* action : menu.actions()) {
                if (action->menu() != nullptr) walk(*action->menu());
                add(action);
            }
        };
        for (QAction* top : frame().menuBar()->actions()) {
            if (top->menu() != nullptr) walk(*top->menu());
        }
        for (QAction* action : frame().toolbar()->actions()) add(action);
        for (QAction* action : static_cast<QToolBar*>(frame().ComponentsToolbox()->widget())->actions()) add(action);
        for (const char* name : {"Icons", "Components"}) {
            std::unique_ptr<QMenu> menu = frame().context_menu(name);
            for (QAction* action : menu->actions()) add(action);
        }
        view().open_context_menu(QPoint(-1, -1));
        if (QMenu* menu = view().last_context_menu()) {
            for (QAction* action : menu->actions()) add(action);
            menu->close();
        }
        return ids;
    }

    // Walks the commands until no new one appears (components attached by
    // the toolbox bring their entries into the View menu); the commands that
    // end the simulation go last.
    void walk_all(bool simulating) {
        std::set<int> walked;
        for (;;) {
            Prepare(simulating);
            std::vector<int> ids;
            for (int id : commands()) {
                if (!walked.count(id)) ids.push_back(id);
            }
            if (ids.empty()) return;
            std::stable_partition(ids.begin(), ids.end(), [](int id) {
                return id != tessarin::ID_SIM_RUN && id != tessarin::ID_SIM_STOP && id != tessarin::ID_APP_EXIT;
            });
            for (int id : ids) {
                walked.insert(id);
                Walk(id, simulating);
                if (HasFatalFailure()) return;
            }
        }
    }

    void Walk(int id, bool simulating) {
        Prepare(simulating, id);
        const std::string what = std::string(simulating ? "simulating: " : "editing: ") + std::to_string(id);
        const tessarin::CommandState state = frame().query_command(id);
        if (!state.enabled) {
            const ProgramState now = State();
            bool covered = false;
            for (const DisablingRule& rule : Rules()) covered = covered || (rule.commands.count(id) && rule.holds(now));
            EXPECT_TRUE(covered) << what << " is disabled, and no rule says so";
            return;
        }
        const std::string before = snapshot();
        const bool handled = frame().Execute(id);
        RunUntil([this] { return !app->get_tool_run().is_running(); });
        settle();
        EXPECT_TRUE(handled) << what << " is enabled but nothing handles it";
        if (Quiet().count(id)) return;
        EXPECT_NE(snapshot(), before) << what << " did nothing to be seen";
        ASSERT_NE(app->GetDocument(), nullptr) << what << " closed the flowchart despite the Cancel";
    }
};

TEST_F(ProgramCommands, EveryMenuToolbarAndContextMenuCommandActsOrIsDisabledByARule) {
    walk_all(false);
    // What the walk must have shown, command by command (the dialogs by
    // their numbers).
    for (const char* dialog :
         {"57606", "57607", "57609", "139", "154", "134", "159", "160", "186", "165", "155", "156", "100", "173"}) {
        EXPECT_NE(std::find(dialogs_run.begin(), dialogs_run.end(), dialog), dialogs_run.end()) << dialog;
    }
    EXPECT_EQ(help_shown, std::vector<int>{0});
    walk_all(true);
}

TEST_F(ProgramCommands, EachIconsToolboxButtonDropsItsIconIntoTheView) {
    for (int id = tessarin::ID_INSERT_INPUT; id <= tessarin::ID_INSERT_C_CODE; ++id) {
        Prepare(false);
        ASSERT_TRUE(frame().query_command(id).enabled) << id;
        main().place(KVFlowline::VIEW_ORIGIN.x, KVFlowline::VIEW_ORIGIN.y);
        const KVRect begin = main().icons().front()->GetIconRect();
        const QPoint at = view().viewport()->mapToGlobal(
            view().LogicalToDevice({(begin.left + begin.right) / 2, (begin.top + begin.bottom) / 2}));
        const std::size_t count = main().icons().size();
        frame().on_icon_drop(id, at);
        EXPECT_EQ(main().icons().size(), count + 1) << id;
    }
    Prepare(true);
    for (int id = tessarin::ID_INSERT_INPUT; id <= tessarin::ID_INSERT_C_CODE; ++id) {
        EXPECT_FALSE(frame().query_command(id).enabled) << id;
    }
}

// Properties of one icon of each kind in the real view: by a double click,
// by Edit > Properties and by the icons' context menu, each opening the
// dialog of the icon's kind.
TEST_F(ProgramCommands, PropertiesOpenTheDialogOfEachIconKindThreeWays) {
    const std::map<int, std::string> dialog_of = {
        {tessarin::ID_INSERT_INPUT, "162"},     {tessarin::ID_INSERT_INPUT + 1, "163"},
        {tessarin::ID_INSERT_INPUT + 2, "135"}, {tessarin::ID_INSERT_INPUT + 3, "133"},
        {tessarin::ID_INSERT_INPUT + 4, "164"}, {tessarin::ID_INSERT_INPUT + 5, "164"},
        {tessarin::ID_INSERT_INPUT + 6, "185"}, {tessarin::ID_INSERT_INPUT + 7, "131"},
        {tessarin::ID_INSERT_INPUT + 8, "134"}, {tessarin::ID_INSERT_INPUT + 9, "137"},
        {tessarin::ID_INSERT_C_CODE, "132"},
    };
    std::map<int, KVCommand*> icons;
    for (const auto& [id, dialog] : dialog_of) icons[id] = main().InsertAtEnd(main().CreateIcon(id));
    view().on_update();
    for (const auto& [id, dialog] : dialog_of) {
        KVCommand* icon = icons[id];
        // A double click on the icon where the view shows it.
        main().ClearSelection();
        view().show_icon(*icon, true);
        const KVRect rect = icon->GetIconRect();
        const QPoint centre = view().LogicalToDevice({(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2});
        dialogs_run.clear();
        QTest::mouseDClick(view().viewport(), Qt::LeftButton, {}, centre);
        EXPECT_EQ(dialogs_run, std::vector<std::string>{dialog}) << id << " double click";
        ASSERT_EQ(main().selection().size(), 1u) << id;
        EXPECT_EQ(main().selection().front(), icon) << id;

        dialogs_run.clear();
        frame().update_command_ui();  // as the Edit menu does when it opens
        frame().menu_action(tessarin::ID_ICON_PROPERTIES)->trigger();
        EXPECT_EQ(dialogs_run, std::vector<std::string>{dialog}) << id << " Edit > Properties";

        dialogs_run.clear();
        view().open_context_menu(view().viewport()->mapToGlobal(centre));
        QMenu* menu = view().last_context_menu();
        ASSERT_NE(menu, nullptr) << id;
        for (QAction* action : menu->actions()) {
            if (action->data().toInt() == tessarin::ID_POPUP_PROPERTIES || action->text() == "Pr&operties...") {
                action->trigger();
                break;
            }
        }
        menu->close();
        EXPECT_EQ(dialogs_run, std::vector<std::string>{dialog}) << id << " context menu";
    }
}

}  // namespace

namespace {

std::string row_name(const tessarin::CommandRow& row) {
    return row.text != nullptr && *row.text != 0 ? std::string(row.text) : "command " + std::to_string(row.id);
}

// The receivers on the route of a flowchart window.
struct Receivers {
    const tessarin::CommandTarget* view;
    const tessarin::CommandTarget* document;
    const tessarin::CommandTarget* child;
    const tessarin::CommandTarget* frame;
    const tessarin::CommandTarget* application;
};

// The rows whose receiver has no handler for them (chosen, they would do
// nothing and say nothing), and the rows that say no one runs them but that
// someone does.
std::vector<std::string> rows_their_receiver_lacks(std::span<const tessarin::CommandRow> rows, const Receivers& r) {
    using tessarin::Receiver;
    std::vector<std::string> faults;
    const auto lacks = [&](const tessarin::CommandRow& row, const tessarin::CommandTarget* target, const char* who) {
        if (!target->has_command(row.id))
            faults.push_back("'" + row_name(row) + "' goes to " + who + ", which has no handler for it");
    };
    for (const tessarin::CommandRow& row : rows) {
        if (row.id == tessarin::RECENT_FILES_PLACE) continue;
        switch (row.receiver) {
        case Receiver::View: lacks(row, r.view, "the flowchart window"); break;
        case Receiver::Document: lacks(row, r.document, "the document"); break;
        case Receiver::Frame:
            // The toolbox's inserts are dragged, not run.
            if ((row.menu_flags & tessarin::IN_COMMAND_TOOLBOX) != 0) {
                if (r.frame->has_command(row.id))
                    faults.push_back("the insert '" + row_name(row) + "' is run by the frame");
            } else {
                lacks(row, r.frame, "the frame");
            }
            break;
        case Receiver::Simulation:
            if (row.sim_run == nullptr)
                faults.push_back("'" + row_name(row) + "' goes to the simulation, with no handler in its row");
            lacks(row, r.application, "the simulation");
            break;
        case Receiver::Application: lacks(row, r.application, "the application"); break;
        case Receiver::None:
            for (const tessarin::CommandTarget* target : {r.view, r.document, r.child, r.frame, r.application})
                if (target->has_command(row.id))
                    faults.push_back("'" + row_name(row) + "' is said to go to no one, but it is run");
            break;
        }
    }
    return faults;
}

// The keys given to more than one row, each with its rows.
std::vector<std::string> keys_given_twice(std::span<const tessarin::CommandRow> rows) {
    std::map<std::string, std::vector<std::string>> rows_of_key;
    for (const tessarin::CommandRow& row : rows)
        for (const QKeyCombination& key : row.keys)
            rows_of_key[tessarin::key_text(key).toStdString()].push_back(row_name(row));
    return zek_test::keys_given_twice(rows_of_key);
}

// A copy of the table with the change made to it.
std::vector<tessarin::CommandRow> doctored(const std::function<void(std::vector<tessarin::CommandRow>&)>& change) {
    std::vector<tessarin::CommandRow> rows(tessarin::command_rows().begin(), tessarin::command_rows().end());
    change(rows);
    return rows;
}

// The table names who runs each command: that receiver on the route has a
// handler for it (with a flowchart and its window open). On a table that
// sends Close to the flowchart window, which has no handler for it, and on
// one with a simulation row without its handler, the check names the row.
TEST_F(ProgramCommands, EachCommandOfTheTableHasAHandlerWhereTheTableSaysItIs) {
    tessarin::CChildFrame* child = frame().active_child();
    ASSERT_NE(child, nullptr);
    const Receivers receivers{child->view_target(), app->document_commands(), &child->commands(), &frame().commands(),
                              &app->app_commands()};
    EXPECT_EQ(rows_their_receiver_lacks(tessarin::command_rows(), receivers), std::vector<std::string>{});
    const std::vector<tessarin::CommandRow> close_to_view = doctored([](std::vector<tessarin::CommandRow>& rows) {
        for (tessarin::CommandRow& row : rows) {
            if (row.id == tessarin::ID_FILE_CLOSE) row.receiver = tessarin::Receiver::View;
            if (row.id == tessarin::ID_SIM_PAUSE) row.sim_run = nullptr;
        }
    });
    EXPECT_EQ(rows_their_receiver_lacks(close_to_view, receivers),
              (std::vector<std::string>{"'&Close' goes to the flowchart window, which has no handler for it",
                                        "'Pause' goes to the simulation, with no handler in its row"}));
}

// No key is given to two rows: on a table with a second Ctrl+S row the check
// names both, as the program would have run neither.
TEST(CommandTable, NoKeyIsGivenToTwoRows) {
    EXPECT_EQ(keys_given_twice(tessarin::command_rows()), std::vector<std::string>{});
    const std::vector<tessarin::CommandRow> twice = doctored([](std::vector<tessarin::CommandRow>& rows) {
        rows.push_back({.id = 4242,
                        .menu = "&File",
                        .text = "Save a &Copy",
                        .keys = {Qt::CTRL | Qt::Key_S},
                        .receiver = tessarin::Receiver::Document});
    });
    EXPECT_EQ(keys_given_twice(twice), std::vector<std::string>{"Ctrl+S is the key of '&Save' 'Save a &Copy'"});
}

// Each key is written once, in the row's key list: the menu entry shows the
// first one after a tab, spelled as the menus spell it, and the text it shows
// is the key the program answers to.
TEST_F(ProgramCommands, EachMenuEntryShowsItsFirstKeyAsTheMenusSpellIt) {
    const struct {
        int id;
        const char* shown;
    } spelled[] = {
        {tessarin::ID_FILE_NEW, "&New\tCtrl+N"},
        {tessarin::ID_EDIT_CUT, "Cu&t\tCtrl+X"},
        {tessarin::ID_EDIT_DELETE, "&Delete\tDel"},
        {tessarin::ID_ZOOM_25, "&25%\tF2"},
        {tessarin::ID_SIM_STEP_OVER, "Step Over\tShift + F8"},
        {tessarin::ID_SIM_STOP, "Stop\tShift + F5"},
        {tessarin::ID_FILE_CLOSE, "&Close"},
    };
    for (const auto& c : spelled) {
        ASSERT_NE(frame().menu_action(c.id), nullptr) << c.shown;
        EXPECT_EQ(frame().menu_action(c.id)->text().toStdString(), c.shown);
    }
    for (const tessarin::CommandRow& row : tessarin::command_rows()) {
        const QAction* entry = frame().menu_action(row.id);
        if (entry == nullptr) continue;
        SCOPED_TRACE(entry->text().toStdString());
        const QStringList parts = entry->text().split(QLatin1Char('\t'));
        ASSERT_EQ(parts.size(), row.keys.empty() ? 1 : 2);
        if (row.keys.empty()) continue;
        const QString key = QString(parts[1]).remove(QLatin1Char(' '));
        EXPECT_EQ(QKeySequence::fromString(key, QKeySequence::PortableText), QKeySequence(row.keys.front()));
    }
}

}  // namespace

namespace {

// Every picture of the toolbar is drawn by the program: a picture taken from
// the style's standard set would make every start search the desktop's icon
// theme and decode image files for it.
TEST(ToolbarPictures, EveryButtonsPictureIsDrawnByTheProgram) {
    for (const tessarin::CommandRow& row : tessarin::command_rows()) {
        if (row.button.slot == 0 || row.button.drawn) continue;
        EXPECT_TRUE(widgets::draws_standard_picture(row.button.standard)) << row.id;
    }
}

}  // namespace
