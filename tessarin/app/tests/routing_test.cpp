// One route for every command: view, document, child frame, main frame,
// application; update handlers decide enabled and checked for menus, toolbar,
// accelerators and context menus; a handler that throws gives IDS_UNEXPECTED_PROBLEM.
#include "app_test_support.h"
#include "scripted_view.h"

#include "tessarin/app/app_strings.h"
#include "tessarin/app/command_ids.h"
#include "tessarin/app/command_table.h"
#include "tessarin/app/key_filter.h"

#include <QAction>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QTest>
#include <QToolBar>

#include <algorithm>

#include <stdexcept>

namespace {

using tessarin::CommandRouter;
using tessarin::CommandState;
using tessarin::CommandTable;

// One row of the route test. The fields enabled and checked are what Update must report, and ran
// is what Execute must leave behind. They are separate because a command can be enabled and still
// have nothing to run, as the row for command 6 shows.
struct RouteCase {
    const char* what;
    int id;
    const char* ran;  // the receiver whose handler ran, "" for none
    bool enabled;
    bool checked;
};

// Five bare tables stand for the receivers, in route order, so the routing rules are tested
// without windows or a program. Each case asks Update and then Execute about the same id, since
// the two look for different things: the first update handler and the first handler, which may sit
// in different tables.
TEST(CommandRoute, FirstReceiverWithAHandlerRunsAndFirstUpdateHandlerDecides) {
    const char* names[] = {"view", "document", "child", "frame", "application"};
    // The router's callback holds these tables by reference and hands out their addresses, so they
    // are declared before the router and outlive it.
    CommandTable tables[5];
    std::string ran;
    // Makes a handler that records its receiver's name in ran. The name is captured as a pointer,
    // which stays valid because it points to a string literal.
    const auto handle = [&ran](const char* name) { return [&ran, name](int) { ran = name; }; };
    const auto state = [](bool enabled, bool checked) {
        return [enabled, checked](int, CommandState& s) {
            s.enabled = enabled;
            s.checked = checked;
        };
    };
    // 1: everyone handles it; 2: only the application; 3: the document
    // disables what the application runs; 4: nobody; 5: a range in the frame,
    // checked by the child; 6: a view update handler alone (enabled, no
    // handler to run).
    for (int i = 0; i < 5; ++i) tables[i].on(1, handle(names[i]));
    tables[4].on(2, handle(names[4]));
    tables[4].on(3, handle(names[4]));
    // The document comes before the application on the route, so its answer of disabled decides.
    // Execute then runs nothing, although the application has a handler for 3.
    tables[1].on_update(3, state(false, false));
    // The two ranges overlap in part. Id 11 lies in 10 to 19 but not in 12 to 14, so it is enabled
    // by its handler alone and unchecked; 13 lies in both, so the child checks it and the frame
    // runs it; 20 lies in neither.
    tables[3].on_range(10, 19, handle(names[3]));
    tables[2].on_update_range(12, 14, state(true, true));
    tables[0].on_update(6, state(true, false));
    CommandRouter router([&tables] {
        return std::vector<tessarin::CommandTarget*>{&tables[0], &tables[1], &tables[2], &tables[3], &tables[4]};
    });
    const RouteCase cases[] = {
        {"handled everywhere", 1, "view", true, false},    {"only the application", 2, "application", true, false},
        {"disabled by the document", 3, "", false, false}, {"nobody handles it", 4, "", false, false},
        {"range in the frame", 11, "frame", true, false},  {"range checked by the child", 13, "frame", true, true},
        {"past the range", 20, "", false, false},          {"update handler without a handler", 6, "", true, false},
    };
    for (const RouteCase& c : cases) {
        // Without this a row that runs nothing would still see the name left by the row before it.
        ran.clear();
        const CommandState s = router.Update(c.id);
        EXPECT_EQ(s.enabled, c.enabled) << c.what;
        EXPECT_EQ(s.checked, c.checked) << c.what;
        router.Execute(c.id);
        EXPECT_EQ(ran, c.ran) << c.what;
    }
}

// Fixture for tests that need the whole program. A test fills view_states before it opens a
// document, because the factory copies the map into the view when the view is made; later changes
// to the map do not reach that view.
class ProgramRoute : public app_test::AppFixture {
protected:
    // The program with a new 16F84 flowchart shown by a scripted view.
    std::unique_ptr<tessarin::CKelvarApp> start_with_document() {
        auto app = make_app();
        app->set_view_factory([this](CKelvarDoc&, KVFlowline& flowline, QWidget* parent) {
            auto view = std::make_unique<app_test::ScriptedView>(flowline, parent);
            view->states = view_states;
            // The raw pointer is noted before ownership passes to the caller. It lets a test read
            // the view's log, and is good only while the program keeps the view.
            views.push_back(view.get());
            return view;
        });
        // EXPECT is used here because the ASSERT macros work only in functions that return void. A
        // failure is recorded and the caller still receives the program.
        EXPECT_TRUE(app->init_instance({}));
        // The answer has to be queued before the command, as the choice of 16F84 is made while
        // on_file_new is running.
        dialog_answers.push_back(app_test::ChooseListText(1057, "16F84"));
        EXPECT_TRUE(app->on_file_new());
        return app;
    }
    std::map<int, CommandState> view_states;
    std::vector<app_test::ScriptedView*> views;
};

// A simulation that only says whether it runs.
struct Simulating : tessarin::SimulationKeys {
    bool IsSimulating() const override { return true; }
    bool is_in_delay() const override { return false; }
    bool is_timer_armed() const override { return false; }
    void ForwardKeyDown(int, std::uint32_t) override {}
    void ForwardKeyUp(int, std::uint32_t) override {}
    void SimulationGo() override {}
    void simulation_step_into() override {}
    void simulation_step_over() override {}
};

// One expectation for a command in a named state of the program. Rows must stay grouped by state
// and in the order no document, document, simulating, because the test only moves forward through
// them.
struct StateCase {
    const char* state;
    int id;
    bool enabled;
    bool checked;
};

TEST_F(ProgramRoute, MenusToolbarAndToolboxesFollowTheUpdateHandlersInEachState) {
    using namespace tessarin;
    // Answers given by the view itself. They show up only once a document is open: the breakpoint
    // command is then enabled and checked, and cut stays disabled although a view exists.
    view_states = {{ID_EDIT_CUT, {false, false}}, {ID_TOGGLE_BREAKPOINT, {true, true}}, {ID_POPUP_CUT, {true, false}}};
    const StateCase cases[] = {
        {"no document", ID_FILE_NEW, true, false},
        {"no document", ID_FILE_SAVE, false, false},
        // Nor do the toolbar's document and simulation buttons.
        {"no document", ID_EDIT_CUT, false, false},
        {"no document", ID_EDIT_COPY, false, false},
        {"no document", ID_EDIT_PASTE, false, false},
        {"no document", ID_FILE_PRINT, false, false},
        {"no document", ID_SIM_RUN, false, false},
        {"no document", ID_SIM_PAUSE, false, false},
        {"no document", ID_SIM_STOP, false, false},
        {"no document", ID_TARGET_PIC, false, false},
        {"no document", tessarin::ID_INSERT_INPUT, false, false},
        {"no document", ID_VIEW_COMMAND_TOOLBOX, true, true},
        {"no document", ID_VIEW_COMPONENTS_TOOLBOX, false, false},
        {"no document", ID_VIEW_TOOLBAR, true, true},
        {"document", ID_FILE_SAVE, true, false},
        {"document", ID_TARGET_PIC, true, false},
        {"document", tessarin::ID_INSERT_C_CODE, true, false},
        {"document", ID_VIEW_PIC, true, true},
        {"document", ID_VIEW_VARIABLES, false, true},
        {"document", ID_VIEW_COMPONENTS_TOOLBOX, false, false},
        {"document", ID_EDIT_CUT, false, false},
        {"document", ID_TOGGLE_BREAKPOINT, true, true},
        {"document", ID_SIM_RUN, true, false},
        {"document", ID_SIM_STOP, false, false},
        {"document", ID_SIM_PAUSE, false, false},
        {"simulating", tessarin::ID_INSERT_INPUT, false, false},
        {"simulating", ID_TARGET_PIC, false, false},
        {"simulating", ID_FILE_SAVE, true, false},
    };
    auto app = make_app();
    // The factory is set up here instead of through start_with_document, since the first rows need
    // a program that has no document yet.
    app->set_view_factory([this](CKelvarDoc&, KVFlowline& flowline, QWidget* parent) {
        auto view = std::make_unique<app_test::ScriptedView>(flowline, parent);
        view->states = view_states;
        return view;
    });
    ASSERT_TRUE(app->init_instance({}));
    Simulating simulation;
    std::string state = "no document";
    CMainFrame& frame = *app->get_main_frame();
    for (const StateCase& c : cases) {
        // The program is moved on only when a row names a new state. The first rows match the
        // starting value, so they see the program just as init_instance left it.
        if (state != c.state) {
            state = c.state;
            if (state == "document") {
                dialog_answers.push_back(app_test::ChooseListText(1057, "16F84"));
                ASSERT_TRUE(app->on_file_new());
            } else {
                app->set_simulation(&simulation);
            }
            // Brings the actions up to date after the change of state, since the rows below
            // compare the actions themselves with the expected answers, as well as what
            // query_command says.
            frame.update_command_ui();
        }
        const CommandState s = frame.query_command(c.id);
        EXPECT_EQ(s.enabled, c.enabled) << c.state << " " << c.id;
        EXPECT_EQ(s.checked, c.checked) << c.state << " " << c.id;
        if (QAction* button = frame.toolbar_action(c.id); button != nullptr && !c.enabled) {
            // A disabled button looks it: its picture is paler than the enabled one.
            // How dark its darkest stroke is, its transparency counted.
            const auto ink = [&](QIcon::Mode mode) {
                const QImage image = button->icon().pixmap(QSize(16, 16), mode).toImage();
                int darkest = 0;
                for (int y = 0; y < image.height(); ++y)
                    for (int x = 0; x < image.width(); ++x) {
                        const QRgb pixel = image.pixel(x, y);
                        // Ink is darkness scaled by opacity. An opaque black pixel gives 255 * 255
                        // / 255 = 255, the same black at alpha 128 gives 128, and a fully
                        // transparent pixel gives 0 whatever its colour.
                        darkest = std::max(darkest, qAlpha(pixel) * (255 - qGray(pixel)) / 255);
                    }
                return darkest;
            };
            // If the normal picture reaches 255, the disabled one must stay below 127. A picture
            // that draws nothing fails too, since 0 is not less than 0.
            EXPECT_LT(ink(QIcon::Disabled), ink(QIcon::Normal) / 2) << c.state << " " << c.id;
        }
        // A command may have a menu entry, a toolbar button, both or neither; a missing one comes
        // back as null and is skipped.
        for (QAction* action : {frame.menu_action(c.id), frame.toolbar_action(c.id)}) {
            if (action == nullptr) continue;
            EXPECT_EQ(action->isEnabled(), c.enabled) << c.state << " " << c.id << " " << action->text().toStdString();
            EXPECT_EQ(action->isChecked(), c.checked) << c.state << " " << c.id;
        }
    }
    EXPECT_EQ(frame.shown_menu(), IDR_TESSARIN_DOCUMENT);
    // The simulation is a local declared after the program and so is destroyed first; the program
    // must let go of the pointer before that.
    app->set_simulation(nullptr);
}

// The view answers first on the route; even a view that offers every command
// cannot offer one that the command table keeps from a running simulation.
TEST_F(ProgramRoute, TheTablesRuleDisablesACommandWhateverItsHandlerSays) {
    using namespace tessarin;
    // Makes the view offer each command in the table. It has to come before start_with_document,
    // which creates the view.
    for (const CommandRow& row : command_rows()) view_states[row.id] = {true, false};
    auto app = start_with_document();
    CMainFrame& frame = *app->get_main_frame();
    Simulating simulation;
    app->set_simulation(&simulation);
    int ruled_out = 0;
    for (const CommandRow& row : command_rows()) {
        if (row.id == RECENT_FILES_PLACE) continue;
        // The rule is a set of bits, so only the one for a running simulation is tested; a row may
        // carry others as well.
        const bool allowed = (row.rule & NOT_SIMULATING) == 0;
        EXPECT_EQ(frame.query_command(row.id).enabled, allowed) << row.id;
        if (!allowed) ++ruled_out;
    }
    // Guards against an empty test: if no row carried the flag, the loop above would pass without
    // having seen a command disabled.
    EXPECT_GT(ruled_out, 0);
    app->set_simulation(nullptr);
    // With the simulation gone the same commands must be enabled again, which shows that the
    // running simulation alone had held them back.
    for (const CommandRow& row : command_rows()) {
        EXPECT_TRUE(row.id == RECENT_FILES_PLACE || frame.query_command(row.id).enabled) << row.id;
    }
}

TEST_F(ProgramRoute, CommandsReachTheFirstReceiverOnTheRouteFromMenusKeysAndContextMenus) {
    using namespace tessarin;
    view_states = {{ID_EDIT_COPY, {true, false}}, {ID_POPUP_DELETE, {false, false}}, {ID_POPUP_COPY, {true, false}}};
    auto app = start_with_document();
    CMainFrame& frame = *app->get_main_frame();
    ASSERT_EQ(views.size(), 1u);
    // The key presses below reach the accelerators only in a window that is shown and active, so
    // the test waits for it to be exposed first.
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    frame.activateWindow();

    frame.menu_action(ID_EDIT_COPY)->trigger();
    QTest::keyClick(frame.active_child()->widget(), Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(frame.active_child()->widget(), Qt::Key_Delete);  // Delete: the view does not handle it
    std::unique_ptr<QMenu> icons = frame.context_menu("Icons");
    QAction* remove = nullptr;
    QAction* copy = nullptr;
    // Entries are found by the command id stored in their data, not by their text. An entry
    // without data, such as a separator, reads as 0.
    for (QAction* action : icons->actions()) {
        if (action->data().toInt() == ID_POPUP_DELETE) remove = action;
        if (action->data().toInt() == ID_POPUP_COPY) copy = action;
    }
    ASSERT_NE(remove, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(remove->isEnabled());
    EXPECT_TRUE(copy->isEnabled());
    copy->trigger();
    // The menu entry and Ctrl+C each log the same command, and the context menu's copy logs the
    // third. The Delete key leaves no entry.
    EXPECT_EQ(views[0]->log, (std::vector<std::string>{"command 57634", "command 57634", "command 32933"}));

    // A hovered entry's prompt shows in the status bar.
    frame.menu_action(ID_SIM_RUN)->hover();
    EXPECT_EQ(frame.status_prompt(), "Start the flowchart simulation");
    frame.toolbar_action(ID_FILE_SAVE)->hover();
    EXPECT_EQ(frame.status_prompt(), "Save the flowchart");

    // The frame's own toggle, then the application's command.
    EXPECT_TRUE(frame.IsPicWindowVisible());
    EXPECT_TRUE(frame.Execute(ID_VIEW_PIC));
    EXPECT_FALSE(frame.IsPicWindowVisible());
    EXPECT_FALSE(frame.query_command(ID_VIEW_PIC).checked);
    EXPECT_TRUE(frame.Execute(ID_APP_ABOUT));
    EXPECT_EQ(dialogs_run.back(), "100");
    // Checked before the setup command so that the printer found afterwards is known to come from
    // it.
    EXPECT_EQ(app->get_printer(), nullptr);
    EXPECT_TRUE(frame.Execute(ID_FILE_PRINT_SETUP));
    EXPECT_EQ(dialogs_run.back(), "57606");
    EXPECT_NE(app->get_printer(), nullptr);
}

TEST_F(ProgramRoute, HandlerThatThrowsGivesTheProblemMessageAndTheProgramGoesOn) {
    using namespace tessarin;
    auto app = start_with_document();
    CMainFrame& frame = *app->get_main_frame();
    frame.commands().on(ID_WINDOW_ARRANGE, [](int) { throw std::runtime_error("broken handler"); });
    // Execute still returns true: a command whose handler threw counts as handled, and the
    // exception does not reach the caller.
    EXPECT_TRUE(frame.Execute(ID_WINDOW_ARRANGE));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, app_string(IDS_UNEXPECTED_PROBLEM));
    EXPECT_EQ(shown[0].caption, "Tessarin");
    EXPECT_EQ(shown[0].icon, platform::MessageIcon::Stop);
    EXPECT_EQ(shown[0].buttons, platform::MessageButtons::Ok);
    // Emptied so that the count of one below belongs to the update handler alone.
    shown.clear();
    frame.commands().on_update(ID_WINDOW_TILE, [](int, CommandState&) { throw std::logic_error("broken update"); });
    // An update handler that throws leaves its command disabled, and the user gets the same
    // message as for a failed command.
    EXPECT_FALSE(frame.query_command(ID_WINDOW_TILE).enabled);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, app_string(IDS_UNEXPECTED_PROBLEM));
    frame.commands().on_update(ID_WINDOW_TILE, [](int, CommandState&) {});
    // The program goes on: the next command runs.
    EXPECT_TRUE(frame.Execute(ID_VIEW_PIC));
    EXPECT_FALSE(frame.IsPicWindowVisible());
    EXPECT_NE(app->GetDocument(), nullptr);
}

TEST_F(ProgramRoute, ToolboxDragMessagesGoToTheActiveViewAndTicksOnlyToARunningSimulation) {
    auto app = start_with_document();
    tessarin::CMainFrame& frame = *app->get_main_frame();
    frame.on_icon_drag_start();
    frame.on_icon_drag_over(true, QPoint(300, 200));
    frame.on_icon_drag_over(false, QPoint(300, 200));
    frame.on_icon_drop(32805, QPoint(310, 220));
    // The flag of a drag over is logged as 1 or 0, and positions arrive unchanged and in the order
    // sent.
    EXPECT_EQ(views[0]->log,
              (std::vector<std::string>{"drag start", "drag 1 300,200", "drag 0 300,200", "drop 32805 310,220"}));

    int steps = 0;
    // Counts the ticks that get through. Of the three sent below only the second does, as it alone
    // finds both a simulation and a document: the first has no simulation and the third no
    // document.
    app->set_simulation_step([&steps] { ++steps; });
    Simulating simulation;
    frame.OnSimTimer();  // no simulation
    app->set_simulation(&simulation);
    frame.OnSimTimer();
    // The simulation is taken away before the document closes, then set again afterwards, so that
    // the last tick lacks nothing but the document.
    app->set_simulation(nullptr);
    ASSERT_TRUE(app->close_document());
    frame.on_icon_drop(32805, QPoint(310, 220));  // no view: ignored
    app->set_simulation(&simulation);
    frame.OnSimTimer();  // the document has gone
    app->set_simulation(nullptr);
    EXPECT_EQ(steps, 1);
}

}  // namespace
