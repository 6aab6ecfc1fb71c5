// The main frame's simulation windows: the View menu shows and hides the
// PIC, Variables, Call Stack and Analogue windows with the check marks and
// remembered states following; their places survive the session; the
// default arrangement; and a simulation in the frame filling the same windows
// the View menu shows.
#include "app_test_support.h"

#include "tessarin/app/command_ids.h"
#include "tessarin/app/frame_simulation.h"
#include "tessarin/app/main_frame.h"
#include "tessarin/app/saved_placement.h"
#include "tessarin/document/tests/icon_fixture.h"
#include "tessarin/simui/sim_windows.h"
#include "tessarin/ui/chip_drawing.h"

#include "platform/registry.h"

#include <QAction>
#include <QDockWidget>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QProgressBar>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

#include <filesystem>

namespace {

using app_test::ChooseListText;
using app_test::ChooseRadio;
using app_test::RunUntil;
using namespace icon_fixture;
using tessarin::CMainFrame;

// Runs the whole program on a new flowchart, sends menu commands through the frame's Execute() and
// checks what the floating windows then show. Start() comes first in nearly every test, because
// the document, frame and simulation are reached through the program it creates. The frame owns
// the window objects and the simulation fills those same objects, so visibility, check marks and
// rows can be compared on one set of windows. What has to outlast a session goes through stored
// settings, which the tests exercise by destroying one program and starting another under the same
// fixture.
std::vector<std::string> Rows(const QTreeWidget& list, int column) {
    std::vector<std::string> rows;
    for (int row = 0; row < list.topLevelItemCount(); ++row)
        rows.push_back(list.topLevelItem(row)->text(column).toStdString());
    return rows;
}

// The widget's own area in screen coordinates, without a window manager's frame;
// app_test::framed() is used where that frame counts. QRect's right() and bottom() are the last
// pixels inside, hence the + 1 wherever the next free pixel is meant.
QRect global(const QWidget& widget) { return QRect(widget.mapToGlobal(QPoint(0, 0)), widget.size()); }

class FrameWindows : public app_test::AppFixture {
protected:
    // The program started on a new flowchart for the chip.
    void Start(const std::string& chip) {
        // The new program is built before the assignment lets go of an old one, so a test that
        // begins a second session calls app.reset() first.
        app = make_app();
        // Taken in this order: the start-up dialog's choice to create, then the chip in the device
        // list. They must be queued before init_instance(), which brings the dialogs up.
        dialog_answers = {ChooseRadio(1000), ChooseListText(1057, chip)};
        ASSERT_TRUE(app->init_instance({}));
        settle();
        ASSERT_NE(app->GetDocument(), nullptr);
        ASSERT_NE(app->get_frame_simulation(), nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame()));
    }
    // This and the two accessors below dereference what Start() set up. References taken through
    // them end with app.reset().
    CKelvarDoc& doc() { return *app->GetDocument(); }
    CMainFrame& frame() { return *app->get_main_frame(); }
    KVSimControl& control() { return app->get_frame_simulation()->Control(); }
    // The check mark of the View menu's entry as the menu shows it.
    bool checked(int id) {
        // The marks are brought up to date first, since a command run by the test does not open
        // the menu. An entry that does not exist counts as unchecked.
        frame().update_command_ui();
        QAction* action = frame().menu_action(id);
        return action != nullptr && action->isChecked();
    }
    // The frame and its floating windows in one picture, where they stand.
    void save_frame_picture(const std::string& name) {
        // The PIC window comes as a pointer and may be null, hence the checks in both loops. The
        // frame stands first, so the floating windows are painted over it.
        std::vector<QWidget*> windows = {&frame(), frame().get_pic_window(), &frame().get_variables_window(),
                                         &frame().get_call_stack_window(), &frame().get_analogue_window()};
        // Starts as a null rectangle, which a union ignores. A frame at 0,0 of 800 x 600 and a
        // window at 700,500 of 200 x 200 give a picture of 900 x 700.
        QRect bounds;
        for (QWidget* window : windows)
            if (window != nullptr && window->isVisible()) bounds |= window->geometry();
        QPixmap picture(bounds.size());
        picture.fill(Qt::darkGray);
        QPainter painter(&picture);
        for (QWidget* window : windows)
            if (window != nullptr && window->isVisible())
                painter.drawPixmap(window->geometry().topLeft() - bounds.topLeft(), window->grab());
        painter.end();
        const std::string folder = std::string(ZEK_BIN_DIR) + "/../tessarin_app_pictures";
        std::filesystem::create_directories(folder);
        // The result is not checked: the picture is there to be looked at and does not decide the
        // test.
        picture.save(QString::fromStdString(folder + "/" + name + ".png"));
    }

    std::unique_ptr<tessarin::CKelvarApp> app;
};

TEST_F(FrameWindows, ViewMenuTogglesEachWindowWithItsCheckMarkAndRemembersWhileSimulating) {
    Start("16F877");
    doc().get_variables().AddVariable("b");
    doc().get_variables().AddVariable("A");
    for (int id : {tessarin::ID_VIEW_VARIABLES, tessarin::ID_VIEW_CALL_STACK, tessarin::ID_VIEW_ANALOGUE_INPUTS})
        EXPECT_FALSE(frame().query_command(id).enabled) << id << " only while simulating";

    // The PIC window is the chip's drawing, shown and hidden by its entry.
    ASSERT_NE(frame().get_pic_window(), nullptr);
    // The window has exactly the size of the drawing of the document's chip.
    EXPECT_EQ(frame().get_pic_window()->size(), GetChipSize(*doc().GetDevice()).size());
    EXPECT_TRUE(checked(tessarin::ID_VIEW_PIC));
    ASSERT_TRUE(frame().Execute(tessarin::ID_VIEW_PIC));
    EXPECT_FALSE(frame().IsPicWindowVisible());
    EXPECT_FALSE(checked(tessarin::ID_VIEW_PIC));
    ASSERT_TRUE(frame().Execute(tessarin::ID_VIEW_PIC));
    EXPECT_TRUE(frame().IsPicWindowVisible());

    // With nothing stored, Variables and Call Stack show when the simulation
    // starts; they are the windows the simulation fills.
    ASSERT_TRUE(frame().Execute(tessarin::ID_SIM_STEP_INTO));
    ASSERT_TRUE(control().IsSimulating());
    // Addresses are compared, not contents: the simulation must write into the frame's own
    // windows, not into a second set.
    EXPECT_EQ(&app->get_frame_simulation()->Variables(), &frame().get_variables_window());
    EXPECT_EQ(&app->get_frame_simulation()->call_stack(), &frame().get_call_stack_window());
    EXPECT_EQ(&app->get_frame_simulation()->analogue(), &frame().get_analogue_window());
    EXPECT_TRUE(frame().get_variables_window().isVisible());
    EXPECT_TRUE(frame().get_call_stack_window().isVisible());
    EXPECT_FALSE(frame().get_analogue_window().isVisible());
    // The rows are sorted by name; "b" was added first.
    EXPECT_EQ(Rows(*frame().get_variables_window().List(), 0), (std::vector<std::string>{"A", "b"}));
    EXPECT_EQ(Rows(*frame().get_call_stack_window().List(), 0), (std::vector<std::string>{"Main"}));

    struct Case {
        int id;
        QWidget* window;
    };
    const Case cases[] = {
        {tessarin::ID_VIEW_VARIABLES, &frame().get_variables_window()},
        {tessarin::ID_VIEW_CALL_STACK, &frame().get_call_stack_window()},
        {tessarin::ID_VIEW_ANALOGUE_INPUTS, &frame().get_analogue_window()},
    };
    // Two toggles bring each window back to where it began: Variables and Call Stack visible,
    // Analogue hidden. The steps after the loop build on that, as one more toggle then shows
    // Analogue and hides Variables.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_TRUE(frame().query_command(c.id).enabled);
        const bool before = c.window->isVisible();
        EXPECT_EQ(checked(c.id), before);
        ASSERT_TRUE(frame().Execute(c.id));
        EXPECT_NE(c.window->isVisible(), before);
        EXPECT_EQ(checked(c.id), !before);
        ASSERT_TRUE(frame().Execute(c.id));
        EXPECT_EQ(c.window->isVisible(), before);
        EXPECT_EQ(checked(c.id), before);
    }
    // Shown from the menu, the Analogue window has a row per ADC channel.
    ASSERT_TRUE(frame().Execute(tessarin::ID_VIEW_ANALOGUE_INPUTS));
    EXPECT_EQ(frame().get_analogue_window().row_count(), doc().GetDevice()->GetADCCount());
    EXPECT_GT(frame().get_analogue_window().row_count(), 0);

    // Variables hidden while simulating stays hidden at the next start, and
    // across sessions; Stop hides all three without forgetting.
    ASSERT_TRUE(frame().Execute(tessarin::ID_VIEW_VARIABLES));
    EXPECT_FALSE(frame().variables_remembered());
    ASSERT_TRUE(frame().Execute(tessarin::ID_SIM_STOP));
    // Visibility and memory are separate: Stop hides Call Stack too, yet it stays remembered as
    // shown and comes back at the next start.
    for (const Case& c : cases) EXPECT_FALSE(c.window->isVisible()) << c.id;
    EXPECT_FALSE(frame().variables_remembered());
    EXPECT_TRUE(frame().call_stack_remembered());
    ASSERT_TRUE(frame().Execute(tessarin::ID_SIM_STEP_INTO));
    EXPECT_FALSE(frame().get_variables_window().isVisible());
    EXPECT_TRUE(frame().get_call_stack_window().isVisible());
    EXPECT_FALSE(checked(tessarin::ID_VIEW_VARIABLES));
    EXPECT_TRUE(checked(tessarin::ID_VIEW_CALL_STACK));
    ASSERT_TRUE(frame().Execute(tessarin::ID_SIM_STOP));
    // The added variables changed the document; clearing the flag lets the session end without
    // unsaved changes.
    doc().SetModifiedFlag(false);
    // Ends the first session. The window pointers in the cases above belong to its frame and must
    // not be used from here on.
    app.reset();

    Start("16F84");
    // This frame is new and no window has been toggled in it, so the value can only come from the
    // stored settings.
    EXPECT_FALSE(frame().variables_remembered());
    ASSERT_TRUE(frame().Execute(tessarin::ID_SIM_STEP_INTO));
    EXPECT_FALSE(frame().get_variables_window().isVisible()) << "hidden in the last session";
    EXPECT_TRUE(frame().get_call_stack_window().isVisible());
    ASSERT_TRUE(frame().Execute(tessarin::ID_SIM_STOP));
}

// A window placed at its stored place and growing afterwards, as the
// Analogue window does when it gets a row per channel of the chip, is
// fitted into the screen again; so is a window the user makes larger.
// Placing the floating windows (each made a window of the system's to learn
// its frame) leaves the frame's own bars, toolboxes and document area drawn
// inside the frame's window, not made windows of their own.
TEST_F(FrameWindows, PlacingTheFloatingWindowsMakesNoneOfTheFramesPartsAWindow) {
    Start("16F877");
    // Shown directly, because the View menu's entries for these windows are disabled while nothing
    // is simulated.
    frame().ShowVariablesWindow(true, false);
    frame().ShowCallStackWindow(true, false);
    frame().ArrangeSimulationWindows();
    settle();
    // internalWinId() reports an existing system window without making one, whereas winId() would
    // create it and so spoil the very thing being checked.
    ASSERT_NE(frame().get_variables_window().internalWinId(), 0u);
    int parts = 0;
    for (const QWidget* part : frame().findChildren<QWidget*>()) {
        // findChildren() goes down the whole tree and also finds floating windows and their
        // contents; those belong to another top-level window and are left out.
        if (part->window() != &frame()) continue;
        ++parts;
        EXPECT_EQ(part->internalWinId(), 0u) << part->metaObject()->className();
    }
    // Guards against a loop that skipped nearly everything and so proved nothing.
    EXPECT_GT(parts, 10);
}

TEST_F(FrameWindows, AWindowThatGrowsAfterItWasPlacedStaysOnTheScreen) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Near the lower edge: on a screen whose last row is 1079 the top is 1019.
    const int top = screen.bottom() - 60;
    // The last four numbers are left, top, right and bottom. With that screen they read
    // 40,1019,200,1059, a window 40 pixels high that still fits.
    const std::string low = "0,1,-1,-1,-1,-1,40," + std::to_string(top) + ",200," + std::to_string(top + 40);
    // Stored before Start(), so that the new program finds these places when it sets its windows
    // up.
    for (const char* key : {"AnalogueWindow", "VariablesWindow"})
        ASSERT_TRUE(platform::registry_set_string(platform::RegistryRoot::CurrentUser, tessarin::PLACEMENT_SETTINGS_KEY,
                                                  key, low));
    Start("16F877");
    ASSERT_TRUE(frame().Execute(tessarin::ID_SIM_STEP_INTO));  // the windows belong to a simulation
    settle();
    QWidget& analogue = frame().get_analogue_window();
    // The command toggles, so it is run only if the window is hidden; otherwise it would hide the
    // window under test.
    if (!analogue.isVisible()) {
        ASSERT_TRUE(frame().Execute(tessarin::ID_VIEW_ANALOGUE_INPUTS));
    }
    settle();
    ASSERT_TRUE(analogue.isVisible());
    // Much taller than the 40 pixels stored and, with its frame, more than the room below the
    // stored top, so it fits on the screen only if it was moved up.
    EXPECT_GT(analogue.height(), 60) << "a row per channel";
    // The frame drawn by the window manager counts as well: title bar and borders must lie on the
    // screen too.
    EXPECT_TRUE(screen.contains(app_test::framed(frame(), analogue)))
        << app_test::framed(frame(), analogue).top() << " " << app_test::framed(frame(), analogue).bottom();

    QWidget& variables = frame().get_variables_window();
    if (!variables.isVisible()) {
        ASSERT_TRUE(frame().Execute(tessarin::ID_VIEW_VARIABLES));
    }
    settle();
    // Stands for the user pulling the window larger. From its low place 300 pixels would again
    // reach past the lower edge, and settle() gives the program the time to correct that.
    variables.resize(variables.width(), 300);
    settle();
    EXPECT_TRUE(screen.contains(app_test::framed(frame(), variables))) << app_test::framed(frame(), variables).bottom();
    save_frame_picture("grown_windows_on_the_screen");
    ASSERT_TRUE(frame().Execute(tessarin::ID_SIM_STOP));
}

TEST_F(FrameWindows, PlacesOfTheWindowsComeBackInTheNextSession) {
    const std::string path = dir() + "/places.tsf";
    // Where the windows' insides lie (the placement keeps those).
    QPoint variables_at;
    QPoint call_stack_at;
    QPoint analogue_at;
    QPoint pic_at;
    QSize pic_size;
    {
        Start("16F877");
        frame().get_variables_window().move(40, 300);
        frame().get_call_stack_window().move(380, 310);
        frame().get_analogue_window().move(120, 90);
        frame().get_pic_window()->move(500, 70);
        // move() places the window's frame, while geometry() gives the inside, which lies lower by
        // the title bar where there is one. The inside is therefore read back after the move
        // instead of being taken from the numbers above.
        variables_at = frame().get_variables_window().geometry().topLeft();
        call_stack_at = frame().get_call_stack_window().geometry().topLeft();
        analogue_at = frame().get_analogue_window().geometry().topLeft();
        pic_at = frame().get_pic_window()->geometry().topLeft();
        EXPECT_EQ(frame().get_variables_window().frameGeometry().topLeft(), QPoint(40, 300));
        pic_size = frame().get_pic_window()->size();
        // Answers the file dialog of the save that follows. The saved flowchart is needed again,
        // as the PIC window returns only with a document.
        chosen_files = {path};
        ASSERT_TRUE(app->do_save(true));
        ASSERT_TRUE(frame().Execute(tessarin::ID_APP_EXIT));
        settle();
        app.reset();
    }
    // The simulation windows come back hidden where they were, before any
    // flowchart; the PIC window with the flowchart, keeping its chip's size.
    app = make_app();
    ASSERT_TRUE(app->init_instance({}));
    struct Case {
        const char* name;
        QWidget* window;
        QPoint place;
    };
    const Case cases[] = {
        {"Variables", &frame().get_variables_window(), variables_at},
        {"Call Stack", &frame().get_call_stack_window(), call_stack_at},
        {"Analogue", &frame().get_analogue_window(), analogue_at},
    };
    for (const Case& c : cases) {
        // A hidden window keeps its geometry, so its place can be checked without showing it.
        EXPECT_EQ(c.window->geometry().topLeft(), c.place) << c.name;
        EXPECT_FALSE(c.window->isVisible()) << c.name;
    }
    ASSERT_TRUE(app->open_document_file(path));
    // Asked for anew: this window belongs to the second session and is there once the flowchart is
    // open.
    ASSERT_NE(frame().get_pic_window(), nullptr);
    EXPECT_EQ(frame().get_pic_window()->geometry().topLeft(), pic_at);
    EXPECT_EQ(frame().get_pic_window()->size(), pic_size);
    EXPECT_TRUE(frame().get_pic_window()->isVisible());
}

TEST_F(FrameWindows, ArrangeSimulationWindowsLinesThemUpAlongTheBottomWithThePicAtTheTopRight) {
    Start("16F877");
    // One common corner for all, so that every place found afterwards comes from the arrangement.
    // The list's type is spelled out because the pointers are of different classes.
    for (QWidget* window :
         std::initializer_list<QWidget*>{frame().get_pic_window(), &frame().get_variables_window(),
                                         &frame().get_call_stack_window(), &frame().get_analogue_window()})
        window->move(5, 5);
    frame().ArrangeSimulationWindows();
    // The windows' frames as the window manager draws them.
    const QRect pic = app_test::framed(frame(), *frame().get_pic_window());
    const QRect variables = app_test::framed(frame(), frame().get_variables_window());
    const QRect call_stack = app_test::framed(frame(), frame().get_call_stack_window());
    const QRect analogue = app_test::framed(frame(), frame().get_analogue_window());
    // Left of the free area: right of the command toolbox; its top: below the
    // toolbar.
    int free_left = std::max(frame().frameGeometry().left(), 0);
    // Docks that are hidden or floating take no room from the area. One that covers 100 to 159
    // moves its left edge to 160.
    for (const QDockWidget* dock : {frame().command_toolbox(), frame().ComponentsToolbox()})
        if (dock->isVisible() && !dock->isFloating()) free_left = std::max(free_left, global(*dock).right() + 1);
    // Shows that the command toolbox did count; otherwise the free area would begin at the frame's
    // edge.
    EXPECT_GT(free_left, global(*frame().command_toolbox()).left());
    EXPECT_EQ(variables.left(), free_left);
    EXPECT_EQ(pic.top(), global(*frame().toolbar()).bottom() + 1);
    EXPECT_LT(pic.right(), frame().frameGeometry().right());
    // One pixel stays free between the two: with Variables at 160 and 200 wide, its last column is
    // 359 and Call Stack begins at 361.
    EXPECT_EQ(call_stack.left(), variables.left() + variables.width() + 1);
    // Either next to Call Stack or, if it would reach too far, with its right edge under the PIC
    // window's. With 160, 200 and a Call Stack 180 wide, the first is 541; a PIC window ending at
    // 999 and an Analogue window 500 wide give 500, which wins and lets it overlap Call Stack.
    EXPECT_EQ(analogue.left(), std::min(variables.left() + variables.width() + call_stack.width() + 1,
                                        pic.right() + 1 - analogue.width()));
    EXPECT_EQ(variables.bottom(), call_stack.bottom());
    EXPECT_EQ(call_stack.bottom(), analogue.bottom());
    EXPECT_LT(variables.bottom(), global(*frame().statusBar()).top());
    EXPECT_GT(variables.bottom(), frame().frameGeometry().center().y());
}

TEST_F(FrameWindows, RunInTheFrameFillsTheWindowsTheViewMenuShows) {
    Start("16F84");
    doc().get_variables().AddVariable("x");
    doc().get_variables().AddVariable("count");
    doc().set_speed_index(0);
    // count is set once, before the loop, so its value is fixed by the time x is seen to rise; x
    // keeps changing until the pause.
    doc().GetMainMacro()->InsertAtEnd(calculation({"count = 200"}));
    auto* repeat = static_cast<KVLoopCmd*>(doc().GetMainMacro()->InsertAtEnd(loop("1")));
    repeat->Body().InsertAtEnd(calculation({"x = x + 1"}));

    ASSERT_TRUE(frame().Execute(tessarin::ID_SIM_RUN));
    ::VariablesWindow& variables = frame().get_variables_window();
    ::CallStackWindow& call_stack = frame().get_call_stack_window();
    // At least 5, not exactly 5, as several rounds of the loop can pass between two looks at the
    // variable.
    ASSERT_TRUE(RunUntil([&] { return doc().get_variables().GetVariableValue("x") >= 5; }));
    EXPECT_TRUE(variables.isVisible());
    EXPECT_TRUE(checked(tessarin::ID_VIEW_VARIABLES));
    EXPECT_EQ(variables.windowTitle(), QStringLiteral("Variables - Unavailable")) << "running free";
    EXPECT_EQ(call_stack.windowTitle(), QStringLiteral("Call Stack - Unavailable"));

    ASSERT_TRUE(frame().Execute(tessarin::ID_SIM_PAUSE));
    // Lets the windows take in the halt before their titles and rows are read.
    QCoreApplication::processEvents();
    ASSERT_TRUE(control().IsSimulationHalted());
    EXPECT_EQ(variables.windowTitle(), QStringLiteral("Variables"));
    EXPECT_EQ(call_stack.windowTitle(), QStringLiteral("Call Stack"));
    // Read after the halt, when x no longer changes, so the row in the window can be compared with
    // it.
    const std::uint8_t x = doc().get_variables().GetVariableValue("x");
    EXPECT_EQ(Rows(*variables.List(), 0), (std::vector<std::string>{"count", "x"}));
    EXPECT_EQ(Rows(*variables.List(), 1), (std::vector<std::string>{"200", std::to_string(x)}));
    EXPECT_EQ(Rows(*call_stack.List(), 0), (std::vector<std::string>{"Main"}));
    save_frame_picture("frame_with_simulation_windows");

    ASSERT_TRUE(frame().Execute(tessarin::ID_SIM_STOP));
    EXPECT_FALSE(variables.isVisible());
    EXPECT_FALSE(call_stack.isVisible());
}

// Inside a called macro, a double click on the caller's row of the frame's
// Call Stack window brings the caller's flowchart window forward.
TEST_F(FrameWindows, CallStackDoubleClickBringsTheCallersWindowForward) {
    Start("16F84");
    KVFlowline* sub = doc().AddMacro("Sub", "");
    ASSERT_NE(sub, nullptr);
    sub->InsertAtEnd(calculation({"x = 1"}));
    doc().get_variables().AddVariable("x");
    doc().GetMainMacro()->InsertAtEnd(macro_call("Sub"));
    // Remembered before the simulation starts, while the main macro's window is the active one.
    tessarin::CChildFrame* main_window = frame().active_child();
    ASSERT_NE(main_window, nullptr);
    // Set outright, so that the window's appearance does not depend on what is stored.
    control().set_window_remembered(KVSimObserver::CallStackWindow, true);

    ASSERT_TRUE(frame().Execute(tessarin::ID_SIM_STEP_INTO));
    EXPECT_TRUE(frame().get_call_stack_window().isVisible());
    // The first step above starts the simulation; three more lead into Sub, whose row then stands
    // above its caller's.
    for (int step = 0; step < 3; ++step) ASSERT_TRUE(frame().Execute(tessarin::ID_SIM_STEP_INTO));
    QTreeWidget& list = *frame().get_call_stack_window().List();
    ASSERT_EQ(Rows(list, 0), (std::vector<std::string>{"Sub", "Main"}));
    // Without this the last check would also pass if the main window had never left the front.
    ASSERT_NE(frame().active_child(), main_window) << "the called macro's window is in front";
    save_picture(frame().get_call_stack_window(), "call_stack_in_macro");
    // The rectangle is in the viewport's coordinates, so the clicks go to the viewport and not to
    // the list itself. Row 1 is the caller, Main.
    const QRect caller = list.visualItemRect(list.topLevelItem(1));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, caller.center());
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, caller.center());
    EXPECT_EQ(frame().active_child(), main_window);
    ASSERT_TRUE(frame().Execute(tessarin::ID_SIM_STOP));
    doc().SetModifiedFlag(false);
}

}  // namespace
