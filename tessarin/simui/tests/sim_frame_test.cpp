// A simulation on screen: the timer and queue that pace it (a window changed
// at every step redrawn once per frame), every step
// highlighting the current icon inside its macro's view at the timed speeds,
// free running on the real timer to the end, the windows unavailable while
// it runs free and filled after Pause, breakpoints set by click and F9, and
// edits refused while it runs.
#include "simui_fixture.h"

#include "tessarin/document/flowline.h"
#include "tessarin/simui/frame_paced_update.h"

#include <QElapsedTimer>
#include <QMdiArea>
#include <QPushButton>
#include <QThread>
#include <QTreeWidget>

#include <algorithm>
#include <set>

namespace {

using namespace simui_test;

// The tests work on two levels. Some drive QtSimQueue, QtSimTimer and FramePacedUpdate directly;
// the rest send commands, keys and clicks to the frame of a FramedDocument, let its Control step
// the engine, and read the outcome from the variables, icons, windows and recorded messages. With
// the real timer nothing moves unless the event loop turns, so those tests wait in run_until for a
// condition; the test of the timed speeds fires a FakeTimer and empties a FakeQueue by hand
// instead. The widgets need a QApplication, so SetUp makes sure of one before the test body runs.
class SimFrame : public ::testing::Test {
protected:
    void SetUp() override { ensure_application(); }
};


TEST_F(SimFrame, QueueHandsOnMessagesAndDropsTicksOnRequest) {
    std::vector<std::string> handled;
    QtSimQueue queue([&handled](SimMessage message, std::uint32_t timer) {
        // The enum's value indexes this array, so Tick, Pause and Stop must stay 0, 1 and 2; a
        // further message without a name here would read past the end.
        const char* names[] = {"tick", "pause", "stop"};
        handled.push_back(std::string(names[static_cast<int>(message)]) + " " + std::to_string(timer));
    });
    queue.Post(SimMessage::Tick, 1);
    queue.Post(SimMessage::Pause);
    queue.Post(SimMessage::Tick, 2);
    // Ticks 1 and 2 are still waiting, because Post only queues and the event loop hasn't turned
    // yet. They go, the pause between them stays, and tick 3, posted afterwards, is handed on as
    // usual.
    queue.remove_ticks();
    queue.Post(SimMessage::Tick, 3);
    QCoreApplication::processEvents();
    EXPECT_EQ(handled, (std::vector<std::string>{"pause 0", "tick 3"}));
}

TEST_F(SimFrame, TimerFiresOnceWithTheIdOfTheArmedTimer) {
    std::vector<std::uint32_t> ticks;
    QtSimQueue queue([&ticks](SimMessage, std::uint32_t timer) { ticks.push_back(timer); });
    QtSimTimer timer(queue);
    const std::uint32_t first = timer.arm(1, 1);
    // Zero is what armed_id() gives when no timer is armed, as checked after the tick below, so an
    // armed timer must not get it as its id.
    EXPECT_NE(first, 0u);
    EXPECT_EQ(timer.armed_id(), first);
    ASSERT_TRUE(run_until([&] { return !ticks.empty(); }));
    // Many times the delay of 1, so a timer that repeated would have added further ticks to the
    // list by now.
    QTest::qWait(20);
    EXPECT_EQ(ticks, std::vector<std::uint32_t>{first});
    EXPECT_EQ(timer.armed_id(), 0u);

    // A killed timer never ticks; arming again replaces the armed one.
    ticks.clear();
    timer.Kill(timer.arm(5, 1));
    const std::uint32_t replaced = timer.arm(30, 1);
    const std::uint32_t second = timer.arm(1, 1);
    ASSERT_TRUE(run_until([&] { return !ticks.empty(); }));
    // Outlasts the delays of 5 and 30, so a tick from the killed or the replaced timer would have
    // arrived and spoilt the comparison.
    QTest::qWait(50);
    EXPECT_EQ(ticks, std::vector<std::uint32_t>{second});
    EXPECT_NE(replaced, second);
}

TEST_F(SimFrame, ATickRunsBeforeTheTimersDueJustAfterIt) {
    // A timer of the view's that draws a frame must not hold the step up:
    // the step runs first, and the next delay runs while the frame is drawn.
    std::vector<std::string> order;
    QtSimQueue queue([&order](SimMessage, std::uint32_t timer) { order.push_back("tick " + std::to_string(timer)); });
    QtSimTimer timer(queue);
    // Declared after order and therefore destroyed before it: if the test leaves early, the
    // pending single shot dies with its context instead of writing to a vector that is gone.
    QObject context;
    const std::uint32_t id = timer.arm(1, 1);
    QTimer::singleShot(2, Qt::PreciseTimer, &context, [&order] { order.push_back("frame"); });
    // Sleeping blocks the thread without turning the event loop, so both timers are overdue when
    // run_until starts. The order then depends on which one is served first, not on which delay
    // ends first.
    QThread::msleep(10);
    ASSERT_TRUE(run_until([&] { return order.size() >= 2; }));
    EXPECT_EQ(order, (std::vector<std::string>{"tick " + std::to_string(id), "frame"}));
}

TEST_F(SimFrame, AWindowChangedAtEveryStepIsRedrawnOncePerFrame) {
    // A component's window asks for a redraw at each of the steps that
    // change it, up to a thousand a second: the first is drawn at once, the
    // rest of the frame's are gathered into one drawing at its end.
    class CountedPaints : public QWidget {
    public:
        int paints = 0;

    protected:
        void paintEvent(QPaintEvent*) override { ++paints; }
    } window;
    window.resize(100, 60);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(run_until([&] { return window.paints > 0; }));
    // Showing the window paints it without any request. That paint is waited for and then taken
    // off the count, so that the limits below concern the paced redraws.
    window.paints = 0;
    FramePacedUpdate paced(window);
    const int frame = paced.frame_milliseconds();
    // The frame's length divides the elapsed time below, so zero has to be ruled out first.
    ASSERT_GE(frame, 1);
    QElapsedTimer clock;
    clock.start();
    // Each step in a pass of its own through the event loop, as the timer's
    // ticks come.
    for (int step = 0; step < 50; ++step) {
        paced.request();
        QCoreApplication::processEvents();
    }
    // The redraw gathered from the last steps comes only at the end of its frame; three frames
    // give it time to be drawn before the count is read.
    QTest::qWait(3 * frame);
    // The last change is drawn too; at most one drawing a frame, and one more
    // for the frame begun.
    EXPECT_GE(window.paints, 2);
    // With a frame of 16 ms and 90 ms elapsed, the limit would be 90 / 16 + 2 = 7 drawings for 50
    // requests.
    EXPECT_LE(window.paints, clock.elapsed() / frame + 2);
}

// A main flowchart longer than the window with a call of a macro halfway.
struct LongFlowchart {
    // The order fixes the indexes that tests use: m0 to m7 are icons[0] to icons[7], the call is
    // icons[8], and m8 to m15 follow up to icons[16]. The six icons of Sub are not recorded.
    explicit LongFlowchart(SimDocument& d) {
        const auto add = [&](std::unique_ptr<KVCommand> icon) { icons.push_back(d.add(d.main(), std::move(icon))); };
        for (int i = 0; i < 8; ++i) add(named(calculation({"x = x + 1"}), "m" + std::to_string(i)));
        add(named(macro_call("Sub"), "call"));
        for (int i = 8; i < 16; ++i) add(named(calculation({"y = y + 1"}), "m" + std::to_string(i)));
        for (int i = 0; i < 6; ++i) d.add(d.macro("Sub"), named(calculation({"z = z + 1"}), "s" + std::to_string(i)));
        // The scroll sizes that editing would have fitted.
        for (KVFlowline* flowline : {&d.main(), &d.macro("Sub")})
            flowline->FitScrollSize(KVFlowline::VIEW_ORIGIN.x, KVFlowline::VIEW_ORIGIN.y);
    }
    // Plain pointers to icons handed over to the document, so a LongFlowchart must not be used
    // after its SimDocument.
    std::vector<KVCommand*> icons;
};

TEST_F(SimFrame, EachTimedStepHighlightsTheCurrentIconInsideItsMacrosView) {
    // Index 0 is left out because it runs free, without a timed delay for every step;
    // FastestSpeedRunsToTheEndOnTheRealTimer covers it.
    for (int speed = 1; speed <= 6; ++speed) {
        SCOPED_TRACE("speed " + std::to_string(speed));
        FakeQueue ticks;
        FakeTimer timer(ticks);
        // The small window can't hold the whole flowchart, so later icons come into view only if
        // the simulation scrolls to them. The queue and timer are declared first because the
        // document's services point to the timer, and so it must outlive the document.
        FramedDocument f(SimServices{&timer, nullptr}, QSize(420, 300));
        LongFlowchart chart(f.d);
        f.d.doc->set_speed_index(speed);
        f.frame->on_command(ID_SIM_RUN);
        ASSERT_EQ(timer.delays, std::vector<std::uint32_t>{KVSimControl::step_rate_delay(speed)});
        std::set<std::string> macros_seen;
        int steps = 0;
        // The limit of 100 keeps a simulation that fails to end from hanging the test; the
        // flowchart has only 23 icons, 17 in Main and 6 in Sub.
        while (f.frame->Control().IsSimulating() && steps < 100) {
            ASSERT_TRUE(timer.fire());
            // Firing only puts the tick in the queue; delivering it takes the step. The loop goes
            // on until the queue is empty, so that messages posted by the step are handled before
            // the state is checked.
            while (ticks.deliver(f.frame->Control())) {
            }
            ++steps;
            const KVSimEngine* engine = f.frame->Control().get_engine();
            // The step that ends the simulation can leave no engine, and then there is no current
            // icon to check.
            if (engine == nullptr) break;
            KVCommand* icon = engine->get_current_icon();
            ASSERT_NE(icon, nullptr);
            CKelvarView* view = f.frame->Screen().current_view();
            ASSERT_NE(view, nullptr);
            EXPECT_EQ(view->GetFlowline(), f.d.doc->FindMacro(engine->get_macro_name()));
            EXPECT_EQ(f.frame->ActiveView(), view);
            EXPECT_TRUE(icon->is_current()) << icon->GetLabel();
            EXPECT_TRUE(is_icon_in_view(*view, *icon)) << icon->GetLabel();
            macros_seen.insert(engine->get_macro_name());
        }
        EXPECT_FALSE(f.frame->Control().IsSimulating());
        // Proves that the checks in the loop ran in both macros, and not just in Main before the
        // call.
        EXPECT_EQ(macros_seen, (std::set<std::string>{"Main", "Sub"}));
        // The test doesn't open a view of Sub itself, so the one found here came from the
        // simulation following the call.
        EXPECT_NE(f.frame->view_of(f.d.macro("Sub")), nullptr);
    }
}

// Whether anything is drawn inside the icon's body in the view's window.
bool drawn(CKelvarView& view, const KVCommand& icon) {
    const KVRect body = icon.GetIconRect();
    // normalized() puts the corners in order in case the conversion flips the vertical axis, and
    // the margin of 2 pixels takes in the outline. Cutting the area to the viewport keeps
    // pixelColor inside the image; an icon wholly outside leaves an empty area, and the function
    // returns false.
    const QRect area =
        QRect(view.LogicalToDevice({body.left, body.top}), view.LogicalToDevice({body.right, body.bottom}))
            .normalized()
            .adjusted(-2, -2, 2, 2)
            .intersected(view.viewport()->rect());
    // grab() renders the viewport at the moment of the call, so a scroll or zoom just made shows
    // without waiting for a paint event.
    const QImage image = view.viewport()->grab().toImage();
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y) != QColor(Qt::white)) return true;
    return false;
}

TEST_F(SimFrame, ViewDrawsTheIconsScrolledIntoItsWindowAtEachZoom) {
    FramedDocument f(SimServices{}, QSize(420, 300));
    LongFlowchart chart(f.d);
    CKelvarView* view = f.frame->OpenMacroView(f.d.main());
    ASSERT_NE(view, nullptr);
    QCoreApplication::processEvents();
    for (const int zoom : {ID_ZOOM_100, ID_ZOOM_50, ID_ZOOM_25}) {
        SCOPED_TRACE(zoom);
        view->on_command(zoom);
        // The first icon, the macro call halfway and the last icon: together they make the view
        // scroll over the whole length of the flowchart at each zoom.
        for (KVCommand* icon : {chart.icons.front(), chart.icons[8], chart.icons.back()}) {
            SCOPED_TRACE(icon->GetLabel());
            const KVRect body = icon->GetIconRect();
            view->CentreOnLogical((body.left + body.right) / 2, (body.top + body.bottom) / 2);
            ASSERT_TRUE(is_icon_in_view(*view, *icon));
            EXPECT_TRUE(drawn(*view, *icon));
        }
    }
}

TEST_F(SimFrame, FastestSpeedRunsToTheEndOnTheRealTimer) {
    FramedDocument f;
    // 40 times 3 is 120, which fits the byte a variable holds, so the sum checked below shows that
    // every icon ran exactly once.
    for (int i = 0; i < 40; ++i) f.d.add(f.d.main(), calculation({"x = x + 3"}));
    f.d.doc->set_speed_index(0);
    f.frame->on_command(ID_SIM_RUN);
    ASSERT_TRUE(run_until([&] { return !f.frame->Control().IsSimulating(); }));
    EXPECT_EQ(f.d.value("x"), 120);
    EXPECT_NE(std::find(f.d.requests.messages.begin(), f.d.requests.messages.end(), SIMULATION_COMPLETE),
              f.d.requests.messages.end());
}

TEST_F(SimFrame, WindowsUnavailableWhileRunningFreeAndFilledAfterPause) {
    FramedDocument f;
    // The condition stays 1, so the loop has no end of its own and the simulation is sure to be
    // running still when Pause and Stop are sent.
    auto* loop_icon = f.d.add(f.d.main(), loop("1"));
    loop_icon->Body().InsertAtEnd(calculation({"x = x + 1"}));
    // Both windows are marked as remembered before the run starts, so that they open with the
    // simulation and their unavailable state can be seen.
    f.frame->Control().set_window_remembered(KVSimObserver::VariablesWindow, true);
    f.frame->Control().set_window_remembered(KVSimObserver::CallStackWindow, true);
    f.d.doc->set_speed_index(0);
    f.frame->on_command(ID_SIM_RUN);
    // Running free until the loop has gone round a few times.
    ASSERT_TRUE(run_until([&] { return f.d.value("x") >= 5; }));
    ASSERT_TRUE(f.frame->Control().IsSimulating());
    EXPECT_TRUE(f.frame->Variables().isVisible());
    EXPECT_EQ(f.frame->Variables().windowTitle(), QStringLiteral("Variables - Unavailable"));
    EXPECT_EQ(f.frame->call_stack().windowTitle(), QStringLiteral("Call Stack - Unavailable"));
    keep_picture(*f.frame, "running_free");

    f.frame->on_command(ID_SIM_PAUSE);
    // Turns the event loop so that whatever the command has queued is handled before the halt and
    // the refilled windows are checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.frame->Control().IsSimulationHalted());
    EXPECT_EQ(f.frame->Variables().windowTitle(), QStringLiteral("Variables"));
    EXPECT_EQ(f.frame->call_stack().windowTitle(), QStringLiteral("Call Stack"));
    QTreeWidget* list = f.frame->Variables().List();
    bool found = false;
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        if (list->topLevelItem(row)->text(0) != QStringLiteral("x")) continue;
        found = true;
        // The simulation is halted, so x can't move on between the window's filling and this
        // reading, and the two must agree exactly.
        EXPECT_EQ(list->topLevelItem(row)->text(1), QString::number(f.d.value("x")));
    }
    EXPECT_TRUE(found);
    EXPECT_GT(f.d.value("x"), 0);
    ASSERT_GE(f.frame->call_stack().List()->topLevelItemCount(), 1);
    EXPECT_EQ(f.frame->call_stack().List()->topLevelItem(0)->text(0), QStringLiteral("Main"));
    f.frame->Variables().show();
    keep_picture(*f.frame, "paused");
    keep_picture(f.frame->Variables(), "variables_after_pause");

    // Stop with a tick already queued: no step runs after it.
    const std::uint8_t before = f.d.value("x");
    // Posted before Stop with the id the control reports now, so the tick is still queued when the
    // simulation ends. processEvents then hands it on, and x must keep its value.
    f.frame->Queue().Post(SimMessage::Tick, f.frame->Control().get_timer_id());
    f.frame->on_command(ID_SIM_STOP);
    QCoreApplication::processEvents();
    EXPECT_FALSE(f.frame->Control().IsSimulating());
    EXPECT_EQ(f.d.value("x"), before);
    EXPECT_FALSE(f.frame->Variables().isVisible());
}

TEST_F(SimFrame, ClickAndF9SetABreakpointWhereGoHalts) {
    FramedDocument f;
    std::vector<KVCommand*> icons;
    for (int i = 0; i < 4; ++i)
        icons.push_back(f.d.add(f.d.main(), named(calculation({"x = x + 1"}), "c" + std::to_string(i))));
    CKelvarView* view = f.frame->OpenMacroView(f.d.main());
    ASSERT_NE(view, nullptr);
    QCoreApplication::processEvents();
    // The icon's rectangle is read next and depends on the layout, so the icons just added are
    // placed first.
    view->GetFlowline()->place(KVFlowline::VIEW_ORIGIN.x, KVFlowline::VIEW_ORIGIN.y);
    const KVRect body = icons[2]->GetIconRect();
    view->CentreOnLogical((body.left + body.right) / 2, (body.top + body.bottom) / 2);
    // Worked out after centring, because scrolling changes which window position belongs to a
    // logical point.
    const QPoint at = view->LogicalToDevice({(body.left + body.right) / 2, (body.top + body.bottom) / 2});
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(icons[2]->IsSelected());
    QTest::keyClick(view, Qt::Key_F9);
    ASSERT_TRUE(icons[2]->HasBreakpoint());

    f.d.doc->set_speed_index(0);
    QTest::keyClick(view, Qt::Key_F5);
    ASSERT_TRUE(run_until([&] { return f.frame->Control().IsSimulationHalted(); }));
    EXPECT_EQ(f.frame->current_icon(), icons[2]);
    // The halt comes before the icon with the breakpoint runs: c0 and c1 have each added 1, c2 has
    // not.
    EXPECT_EQ(f.d.value("x"), 2);

    // Paused, F9 toggles the current icon's breakpoint.
    QTest::keyClick(view, Qt::Key_F9);
    EXPECT_FALSE(icons[2]->HasBreakpoint());
    QTest::keyClick(view, Qt::Key_F9);
    EXPECT_TRUE(icons[2]->HasBreakpoint());

    // Editing waits for the end of the simulation.
    f.d.requests.messages.clear();
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(f.d.requests.messages,
              std::vector<std::string>{"Simulation must be stopped before icons can be edited."});
    f.frame->on_command(ID_SIM_STOP);
}

TEST_F(SimFrame, DelayCountdownPauseAndStopReachTheRunningSimulation) {
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stop" : "pause");
        FramedDocument f;
        auto* wait = f.d.add(f.d.main(), named(delay("20", false), "wait"));
        auto* after = f.d.add(f.d.main(), named(calculation({"x = 9"}), "after"));
        (void)wait;
        // The hook gets the dialog before it is on screen, so isVisibleTo asks whether the button
        // would show along with it. The click is put off with a zero timer until the dialog's own
        // event loop runs, and the button is captured by value because this function has returned
        // by then.
        f.frame->Wait().on_open = [stop](CSimDelayDialog& dialog) {
            EXPECT_TRUE(dialog.pause_button()->isVisibleTo(&dialog));
            QPushButton* button = stop ? dialog.stop_button() : dialog.pause_button();
            QTimer::singleShot(0, button, [button] { button->click(); });
        };
        f.d.doc->set_speed_index(6);
        f.frame->on_command(ID_SIM_RUN);
        // Either outcome ends the wait, so a button with the wrong effect fails the checks below
        // instead of running into the timeout.
        ASSERT_TRUE(
            run_until([&] { return !f.frame->Control().IsSimulating() || f.frame->Control().IsSimulationHalted(); }));
        if (stop) {
            EXPECT_FALSE(f.frame->Control().IsSimulating());
        } else {
            EXPECT_TRUE(f.frame->Control().IsSimulationHalted());
            // Pausing during the countdown finishes the delay icon: the next icon is current but
            // hasn't run, so x is still 0, as it is after Stop.
            EXPECT_EQ(f.frame->current_icon(), after);
        }
        EXPECT_EQ(f.d.value("x"), 0);
    }
}

TEST_F(SimFrame, CallStackDoubleClickBringsTheMacroForward) {
    FramedDocument f;
    f.d.add(f.d.main(), named(macro_call("Sub"), "call"));
    f.d.add(f.d.macro("Sub"), named(calculation({"x = 1"}), "inside"));
    f.frame->Control().set_window_remembered(KVSimObserver::CallStackWindow, true);
    // Stepping ends as soon as the engine is inside Sub; six tries are a bound, and the assertions
    // after the loop catch a macro that was not reached.
    for (int i = 0; i < 6; ++i) {
        f.frame->on_command(ID_SIM_STEP_INTO);
        const KVSimEngine* engine = f.frame->Control().get_engine();
        if (engine != nullptr && engine->get_macro_name() == "Sub") break;
    }
    ASSERT_NE(f.frame->Control().get_engine(), nullptr);
    ASSERT_EQ(f.frame->Control().get_engine()->get_macro_name(), "Sub");
    QTreeWidget* list = f.frame->call_stack().List();
    // The macro being run is on top and its caller below it, so Main is in row 1.
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(1)->text(0), QStringLiteral("Main"));
    EXPECT_EQ(f.frame->ActiveView()->GetFlowline(), &f.d.macro("Sub"));
    keep_picture(f.frame->call_stack(), "call_stack_in_macro");

    const QRect row = list->visualItemRect(list->topLevelItem(1));
    // A Qt item view accepts a double click only on the item pressed last, so a plain click on the
    // row goes first. Both go to the viewport, whose coordinates visualItemRect uses.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    // Only the view changes: the simulation is still inside Sub, and Stop below ends it there.
    EXPECT_EQ(f.frame->ActiveView()->GetFlowline(), &f.d.main());
    f.frame->on_command(ID_SIM_STOP);
}

}  // namespace
