// The simulation windows on their own: the delay countdown's steps and
// buttons, the variables list in byte order with unsigned values, the
// analogue rows, the call stack's rows, and what each of them shows while
// unavailable. The PIC window is tested in the program's frame
// (tessarin/app/tests).
#include "simui_fixture.h"

#include "tessarin/document/device.h"
#include "tessarin/document/operands.h"
#include "tessarin/sim/sim_commands.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>

namespace {

using namespace simui_test;

// Each window or dialog is built here without a frame or a running simulation, fed by hand with
// variables, channel values, macro names or a delay, and read back through its child widgets.
// Callbacks collect what the windows send out, such as commands and macro names, in local vectors.
// The dialog's Run and wait_seconds block until the countdown ends, so a click has to be scheduled
// before they are called. The tests of what is drawn compare palette colours or count pixels.
class SimWindows : public ::testing::Test {
protected:
    void SetUp() override { ensure_application(); }
};

TEST_F(SimWindows, DelayCountdownStepsFollowTheDelay) {
    const struct {
        std::int32_t seconds;
        // The number of steps, then the milliseconds of each. Steps last 250 ms until there would
        // be more than 50 of them: 12 s gives 48 steps, while 13 s would need 52 and so gets 50
        // steps of 13000 / 50 = 260 ms. Zero and negative delays have no steps.
        DelaySteps steps;
    } cases[] = {
        {1, {4, 250}},
        {12, {48, 250}},
        {13, {50, 260}},
        {25, {50, 500}},
        {0, {0, 0}},
        {-5, {0, 0}},
        {INT32_MAX, {50, static_cast<int>(std::int64_t{INT32_MAX} * 1000 / 50)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.seconds) + " s");
        EXPECT_EQ(get_delay_steps(c.seconds), c.steps);
    }
}

TEST_F(SimWindows, DelayCountdownButtonsPostTheirCommands) {
    const struct {
        const char* button;
        // Continue posts no command and counts as Finished, the same as a delay that has run its
        // course.
        std::vector<int> posted;
        DelayEnd end;
    } cases[] = {
        {"pause", {ID_SIM_PAUSE}, DelayEnd::Pause},
        {"stop", {ID_SIM_STOP}, DelayEnd::Stop},
        {"continue", {}, DelayEnd::Finished},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        std::vector<int> posted;
        CSimDelayDialog dialog([&posted](int command) { posted.push_back(command); });
        dialog.set_delay(25, true);
        EXPECT_EQ(dialog.seconds_text()->text(), QStringLiteral("25 seconds."));
        // 25 seconds are cut into 50 steps of 500 ms, and the bar counts steps, not seconds.
        EXPECT_EQ(dialog.Progress()->maximum(), 50);
        const std::string which = c.button;
        QPushButton* button = which == "pause"  ? dialog.pause_button()
                              : which == "stop" ? dialog.stop_button()
                                                : dialog.continue_button();
        // Run() returns only when the dialog closes, so the click is scheduled beforehand and
        // happens inside the dialog's event loop.
        QTimer::singleShot(0, button, [button] { button->click(); });
        dialog.Run();
        EXPECT_EQ(posted, c.posted);
        // A step timer left running would go on advancing a countdown that is already over.
        EXPECT_FALSE(dialog.step_timer().isActive());

        // The wait of the delay icon turns the commands into how it ended.
        DialogWait wait;
        // Capturing by reference is enough here, since the hook is called from wait_seconds below,
        // while the string still exists.
        wait.on_open = [&which](CSimDelayDialog& d) {
            QPushButton* b = which == "pause"  ? d.pause_button()
                             : which == "stop" ? d.stop_button()
                                               : d.continue_button();
            QTimer::singleShot(0, b, [b] { b->click(); });
        };
        EXPECT_EQ(wait.wait_seconds(3, true), c.end);
    }
}

TEST_F(SimWindows, DelayCountdownEndsAfterItsStepsAndHidesPauseAndStopWhenHalted) {
    std::vector<int> posted;
    CSimDelayDialog dialog([&posted](int command) { posted.push_back(command); });
    dialog.set_delay(1, false);
    dialog.show();
    EXPECT_FALSE(dialog.pause_button()->isVisible());
    EXPECT_FALSE(dialog.stop_button()->isVisible());
    EXPECT_TRUE(dialog.continue_button()->isVisible());
    keep_picture(dialog, "delay_countdown");
    // One second is 4 steps: three leave the dialog open and the fourth closes it. The event loop
    // doesn't turn in between, so the dialog's own timer can't add a step to those made by hand.
    for (int i = 0; i < 3; ++i) dialog.Advance();
    EXPECT_TRUE(dialog.isVisible());
    dialog.Advance();
    EXPECT_FALSE(dialog.isVisible());
    // A countdown that runs out posts nothing; only the Pause and Stop buttons send commands.
    EXPECT_TRUE(posted.empty());

    // A real second of countdown ends by itself.
    CSimDelayDialog timed([](int) {});
    timed.set_delay(1, true);
    timed.Run();
    EXPECT_EQ(timed.Progress()->value(), 4);
    // A delay below a second never opens.
    CSimDelayDialog none([](int) {});
    none.set_delay(0, true);
    // With no steps to count, Run() must return at once; if the dialog opened, nothing here would
    // close it.
    none.Run();
    EXPECT_FALSE(none.isVisible());
}

TEST_F(SimWindows, VariablesListedInByteOrderWithUnsignedValues) {
    VarManager variables;
    // Added out of order on purpose. Byte order puts capitals first, A (65), B (66), a (97), where
    // sorting without regard to case would put a before B.
    for (const char* name : {"B", "a", "A"}) variables.AddVariable(name);
    // Above 127, so a value wrongly read as a signed byte would show as -56.
    variables.SetVariableValue("a", 200);
    variables.SetVariableValue("B", 7);
    VariablesWindow window;
    // The window keeps the pointer: RefreshValues below takes no argument and still shows the
    // value set after this call.
    window.SetVariables(&variables);
    QTreeWidget* list = window.List();
    ASSERT_EQ(list->topLevelItemCount(), 3);
    const char* expected[][2] = {{"A", "0"}, {"B", "7"}, {"a", "200"}};
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(list->topLevelItem(row)->text(0), QString::fromUtf8(expected[row][0]));
        EXPECT_EQ(list->topLevelItem(row)->text(1), QString::fromUtf8(expected[row][1]));
    }
    EXPECT_EQ(list->headerItem()->text(0), QStringLiteral("Variable"));
    EXPECT_EQ(list->headerItem()->text(1), QStringLiteral("Value"));
    variables.SetVariableValue("A", 255);
    window.RefreshValues();
    EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("255"));

    // Unavailable: the rows stay, drawn in the background's colour.
    window.SetAvailable(false);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Variables - Unavailable"));
    EXPECT_EQ(list->topLevelItemCount(), 3);
    EXPECT_EQ(list->topLevelItem(2)->foreground(1).color(), window.palette().color(QPalette::Base));
    window.SetAvailable(true);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Variables"));
    EXPECT_EQ(list->topLevelItem(2)->foreground(1).color(), window.palette().color(QPalette::Text));
    window.show();
    keep_picture(window, "variables_window");
    QCoreApplication::processEvents();
    // The scroll bar's visibility means something only once the window is shown and laid out,
    // hence the events processed just before.
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible()) << "the columns fit the window";

    // No variables: an empty list.
    VarManager none;
    window.SetVariables(&none);
    EXPECT_EQ(list->topLevelItemCount(), 0);
}

// What the list draws: unavailable, no pixel of its rows in the text's
// colour; available again, the texts drawn; and so on each change.
TEST_F(SimWindows, UnavailableRowsAreDrawnInTheBackgroundsColour) {
    VarManager variables;
    for (const char* name : {"COUNT", "TOTAL", "X"}) variables.AddVariable(name);
    variables.SetVariableValue("TOTAL", 88);
    VariablesWindow window;
    window.SetVariables(&variables);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTreeWidget* list = window.List();
    const QColor text = window.palette().color(QPalette::Text);
    // Joining the rectangles of the first and last rows covers the middle one too, and leaves out
    // the header and the empty space below.
    const QRect rows = list->visualItemRect(list->topLevelItem(0)) | list->visualItemRect(list->topLevelItem(2));
    // The pixels of the rows in the text's colour.
    const auto text_pixels = [&] {
        QCoreApplication::processEvents();
        const QImage image = list->viewport()->grab(rows).toImage();
        int count = 0;
        // Only exact matches count. The smoothed edges of letters have mixed colours and are
        // missed, which is enough to tell drawn text from none.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) count += QColor(image.pixel(x, y)) == text ? 1 : 0;
        return count;
    };
    // Without this check, a count of 0 while unavailable would prove nothing, since the text might
    // not be drawn in this colour at all.
    ASSERT_GT(text_pixels(), 0) << "the names and values are drawn";
    // The second pass shows that the colours change back and forth again, and not only on the
    // first switch.
    for (int pass = 0; pass < 2; ++pass) {
        window.SetAvailable(false);
        EXPECT_EQ(text_pixels(), 0) << "pass " << pass;
        window.SetAvailable(true);
        EXPECT_GT(text_pixels(), 0) << "pass " << pass;
    }
}

TEST_F(SimWindows, AnalogueRowsPerChannelAndBarsAtTheTruncatedValue) {
    AnalogueWindow window;
    window.show();
    window.Setup(3, true);
    ASSERT_EQ(window.row_count(), 3);
    const int h = AnalogueWindow::BAR_RECT.height();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(window.row_label(i)->text(), QStringLiteral("ADC%1:").arg(i));
        // Rows are two bar heights apart, so three rows take up 6 * h below the top of the first
        // bar, which is the window height checked after the loop.
        EXPECT_EQ(window.row_bar(i)->geometry().top(), AnalogueWindow::BAR_RECT.top() + 2 * h * i);
        EXPECT_EQ(window.row_label(i)->geometry().top(), AnalogueWindow::LABEL_RECT.top() + 2 * h * i);
    }
    EXPECT_EQ(window.height(), AnalogueWindow::BAR_RECT.top() + 6 * h);

    KVAnalogueChannels channels(3);
    channels.SetValue(0, 42.9);
    channels.SetInUse(0, 1);
    channels.SetValue(1, 77.0);  // no component uses it
    channels.SetValue(2, 250.0);
    channels.SetInUse(2, 1);
    // A marker that is neither the channel's 77 nor a likely starting value: if it survives the
    // update, the bar of the unused channel was not touched.
    window.row_bar(1)->setValue(13);
    window.UpdateValues(channels);
    // 42.9 is cut to 42 where rounding would give 43, and 250 stops at the bar's end of 100.
    EXPECT_EQ(window.row_bar(0)->value(), 42);
    EXPECT_EQ(window.row_bar(1)->value(), 13);
    EXPECT_EQ(window.row_bar(2)->value(), 100);
    keep_picture(window, "analogue_window");

    // Hidden, the bars stay as they were.
    window.hide();
    channels.SetValue(0, 5.0);
    window.UpdateValues(channels);
    EXPECT_EQ(window.row_bar(0)->value(), 42);
    // With false as the second argument the rows are removed, even though the number of channels
    // is still 3.
    window.Setup(3, false);
    EXPECT_EQ(window.row_count(), 0);
}

TEST_F(SimWindows, CallStackRowsHiddenWhileUnavailableAndDoubleClickShowsTheMacro) {
    std::vector<std::string> shown;
    CallStackWindow window([&shown](const std::string& name) { shown.push_back(name); });
    window.show();
    // The rows keep the order given, so row 1 is Outer, the macro used in the checks below.
    window.Fill({"Inner", "Outer", "Main"});
    QTreeWidget* list = window.List();
    ASSERT_EQ(list->topLevelItemCount(), 3);
    EXPECT_EQ(list->headerItem()->text(0), QStringLiteral("Macro Calls"));
    window.SetAvailable(false);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Call Stack - Unavailable"));
    EXPECT_EQ(list->topLevelItem(1)->text(0), QStringLiteral("Outer"));
    // The text remains in the item while its colour matches the background, so the row can't be
    // read but isn't lost.
    EXPECT_EQ(list->topLevelItem(1)->foreground(0).color(), window.palette().color(QPalette::Base));
    window.SetAvailable(true);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Call Stack"));
    keep_picture(window, "call_stack_window");
    QCoreApplication::processEvents();
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible()) << "the column fits the window";

    const QRect row = list->visualItemRect(list->topLevelItem(1));
    // The item view takes a double click only on the item pressed last, so a click comes first.
    // That click alone must not call the callback: the list below holds Outer just once.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    EXPECT_EQ(shown, std::vector<std::string>{"Outer"});
}

}  // namespace
