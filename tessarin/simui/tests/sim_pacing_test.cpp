// What paces a simulation on screen: the queue that hands its messages on
// and drops ticks on request, the one-shot timer, a tick running before the
// timers due just after it, and a window changed at every step redrawn once
// per frame. The simulation in the program's frame is tested with the program
// (tessarin/app/tests).
#include "simui_fixture.h"

#include "tessarin/simui/frame_paced_update.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

namespace {

using namespace simui_test;

class SimPacing : public ::testing::Test {
protected:
    void SetUp() override { ensure_application(); }
};


TEST_F(SimPacing, QueueHandsOnMessagesAndDropsTicksOnRequest) {
    std::vector<std::string> handled;
    QtSimQueue queue([&handled](SimMessage message, std::uint32_t timer) {
        const char* names[] = {"tick", "pause", "stop"};
        handled.push_back(std::string(names[static_cast<int>(message)]) + " " + std::to_string(timer));
    });
    queue.Post(SimMessage::Tick, 1);
    queue.Post(SimMessage::Pause);
    queue.Post(SimMessage::Tick, 2);
    queue.remove_ticks();
    queue.Post(SimMessage::Tick, 3);
    QCoreApplication::processEvents();
    EXPECT_EQ(handled, (std::vector<std::string>{"pause 0", "tick 3"}));
}

TEST_F(SimPacing, TimerFiresOnceWithTheIdOfTheArmedTimer) {
    std::vector<std::uint32_t> ticks;
    QtSimQueue queue([&ticks](SimMessage, std::uint32_t timer) { ticks.push_back(timer); });
    QtSimTimer timer(queue);
    const std::uint32_t first = timer.arm(1, 1);
    EXPECT_NE(first, 0u);
    EXPECT_EQ(timer.armed_id(), first);
    ASSERT_TRUE(run_until([&] { return !ticks.empty(); }));
    QTest::qWait(20);
    EXPECT_EQ(ticks, std::vector<std::uint32_t>{first});
    EXPECT_EQ(timer.armed_id(), 0u);

    // A killed timer never ticks; arming again replaces the armed one.
    ticks.clear();
    timer.Kill(timer.arm(5, 1));
    const std::uint32_t replaced = timer.arm(30, 1);
    const std::uint32_t second = timer.arm(1, 1);
    ASSERT_TRUE(run_until([&] { return !ticks.empty(); }));
    QTest::qWait(50);
    EXPECT_EQ(ticks, std::vector<std::uint32_t>{second});
    EXPECT_NE(replaced, second);
}

TEST_F(SimPacing, ATickRunsBeforeTheTimersDueJustAfterIt) {
    // A timer of the view's that draws a frame must not hold the step up:
    // the step runs first, and the next delay runs while the frame is drawn.
    std::vector<std::string> order;
    QtSimQueue queue([&order](SimMessage, std::uint32_t timer) { order.push_back("tick " + std::to_string(timer)); });
    QtSimTimer timer(queue);
    QObject context;
    const std::uint32_t id = timer.arm(1, 1);
    QTimer::singleShot(2, Qt::PreciseTimer, &context, [&order] { order.push_back("frame"); });
    QThread::msleep(10);
    ASSERT_TRUE(run_until([&] { return order.size() >= 2; }));
    EXPECT_EQ(order, (std::vector<std::string>{"tick " + std::to_string(id), "frame"}));
}

TEST_F(SimPacing, AWindowChangedAtEveryStepIsRedrawnOncePerFrame) {
    // A component's window asks for a redraw at each of the steps that
    // change it, up to a thousand a second: the first is drawn at once, the
    // rest of the frame's are gathered into one drawing at its end. Each
    // step changes what the window shows; a drawing shows the state of its
    // time.
    class CountedPaints : public QWidget {
    public:
        int paints = 0;
        bool stale = false;

    protected:
        void paintEvent(QPaintEvent*) override {
            ++paints;
            stale = false;
        }
    } window;
    window.resize(100, 60);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(run_until([&] { return window.paints > 0; }));
    window.paints = 0;
    FramePacedUpdate paced(window);
    const int frame = paced.frame_milliseconds();
    ASSERT_GE(frame, 1);
    QElapsedTimer clock;
    clock.start();
    // Each step in a pass of its own through the event loop, as the timer's
    // ticks come.
    for (int step = 0; step < 50; ++step) {
        window.stale = true;
        paced.request();
        QCoreApplication::processEvents();
    }
    // The last change is drawn too, however late the loop comes to it.
    ASSERT_TRUE(run_until([&] { return !window.stale; }));
    // At most one drawing a frame (the redraws are a frame apart, whatever
    // the load), and one more for the frame begun.
    EXPECT_LE(window.paints, clock.elapsed() / frame + 2);
}

}  // namespace
