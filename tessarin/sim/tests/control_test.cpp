// The simulation's control on a fake timer and queue: Go at each speed,
// Pause, Stop, Step Into, Step Over, the end of the program, the timer's
// re-arming, the delay's countdown commands, failures that halt, the
// commands' enabling and the pin exchange with components.
#include "sim_fixture.h"

#include <algorithm>
#include <cmath>

namespace {

using namespace sim_test;

std::unique_ptr<KVOutputCmd> plain(const std::string& label) { return named(output(1, WHOLE, "1"), label); }

// A document, the fakes and the control over them.
struct Controlled {
    explicit Controlled(const std::string& chip = "16F84") : d(chip) {}
    SimDocument d;
    FakeQueue queue;
    FakeTimer timer{queue};
    FakeWait wait;
    RecordingObserver screens;
    KVSimControl control{*d.doc, timer, queue, wait, &screens};

    // The clock comes to the armed timer's time, the timer fires and every
    // posted message is handled; false when no timer was armed.
    bool tick() {
        if (timer.armed.empty()) return false;
        timer.clock_us = std::max(timer.clock_us, timer.due());
        if (!timer.fire()) return false;
        while (queue.deliver(control)) {
        }
        return true;
    }
    std::string where() const {
        KVSimEngine* engine = control.get_engine();
        return engine ? describe(engine->get_current_icon(), engine->get_macro_name()) : "(not simulating)";
    }
    std::int64_t cycles() const { return d.doc->GetDevice()->get_cycles(); }
};

// At a step rate a tick runs one step and re-arms alike; at the fastest
// speed the first step comes after the timer's resolution (and a tick then
// runs every step that is due: here all of them).
TEST(SimControl, GoArmsTheFirstStepAfterTheSpeedsDelay) {
    const struct {
        int speed;
        std::uint32_t smallest;
        std::uint32_t largest;
        std::uint32_t delay;
        bool running_free;
    } cases[] = {
        {1, 1, 1000, 4000, false}, {2, 1, 1000, 2000, false}, {3, 1, 1000, 1000, false}, {4, 1, 1000, 500, false},
        {5, 1, 1000, 200, false},  {6, 1, 1000, 100, false},  {0, 1, 1000, 1, true},     {0, 0, 1000, 1, true},
        {0, 5, 1000, 5, true},     {0, 20, 10, 10, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("speed " + std::to_string(c.speed) + ", smallest period " + std::to_string(c.smallest));
        Controlled s;
        s.d.add(s.d.main(), plain("a"));
        s.d.doc->set_speed_index(c.speed);
        s.timer.smallest = c.smallest;
        s.timer.largest = c.largest;
        s.control.SimulationGo();
        ASSERT_TRUE(s.control.IsSimulating());
        EXPECT_FALSE(s.control.IsSimulationHalted());
        EXPECT_EQ(s.timer.delays, std::vector<std::uint32_t>{c.delay});
        EXPECT_EQ(s.control.get_engine()->is_running_free(), c.running_free);
        EXPECT_EQ(s.where(), "BEGIN Main") << "no step before the timer fires";
        ASSERT_TRUE(s.tick());
        if (c.running_free) {
            EXPECT_FALSE(s.control.IsSimulating()) << "BEGIN, a and END were due";
            continue;
        }
        EXPECT_EQ(s.where(), "a");
        EXPECT_EQ(s.timer.delays, (std::vector<std::uint32_t>{c.delay, c.delay})) << "re-armed alike";
    }
}

// How early a free run's step may start: half the fake timer's 1 ms period.
constexpr std::int64_t HALF_A_PERIOD_US = 500;

// The clock moves on in the pattern's steps of microseconds (a few of them
// stalls), and the timer fires whenever it is due.
void run_clock(Controlled& s, const std::vector<std::int64_t>& pattern, std::int64_t until) {
    for (std::size_t i = 0; s.timer.clock_us < until && s.control.IsSimulating(); ++i) {
        s.timer.clock_us += pattern[i % pattern.size()];
        while (!s.timer.armed.empty() && s.timer.due() <= s.timer.clock_us) {
            s.tick();
            // The program's own turn between two ticks takes it a microsecond.
            ++s.timer.clock_us;
        }
    }
}

// Running free, a step starts at the timer's tick nearest the simulated time
// at which it starts (from Go on, the start included), never more than half
// the timer's period early here, and the run keeps up with the chip. A host
// that falls behind catches up no faster than the catch-up rate, and goes on
// from there when it is behind by more than the catch-up limit, so that no
// delay of the program ever passes in less than its share of its time (less
// the burst, which grows with the host's lateness): a key held for a small
// part of the delay is read once.
TEST(SimControl, RunningFreeEveryStepWaitsForItsTimeOnTheWallClock) {
    const std::vector<std::int64_t> steady = {250};
    const std::vector<std::int64_t> jittery = {90, 1700, 30, 400, 35000, 120, 3000, 600, 250000, 80};
    for (const auto* pattern : {&steady, &jittery}) {
        SCOPED_TRACE(pattern == &steady ? "steady clock" : "clock with stalls");
        Controlled s;
        PinComponent* probe = s.d.attach("Probe", 0, {{1, 0}});
        auto* repeat = s.d.add(s.d.main(), loop("1"));
        repeat->Body().InsertAtEnd(named(calculation({"count = count + 1"}), "count"));
        repeat->Body().InsertAtEnd(delay("50"));
        s.d.doc->set_speed_index(0);
        struct Start {
            double simulated;
            std::int64_t wall;
            std::string icon;
        };
        std::vector<Start> starts;
        probe->before_read = [&](PinComponent&) {
            starts.push_back({s.control.simulated_seconds(), s.timer.clock_us, s.where()});
        };
        s.control.SimulationGo();
        run_clock(s, *pattern, 2000000);
        ASSERT_TRUE(s.control.IsSimulating());
        ASSERT_FALSE(starts.empty());
        std::int64_t last_count_wall = -1;
        for (const Start& start : starts) {
            ASSERT_LE(start.simulated * 1e6, static_cast<double>(start.wall + HALF_A_PERIOD_US) + 0.5)
                << start.icon << " ran ahead of the wall clock at " << start.wall << " us";
            if (start.icon != "count") continue;
            if (last_count_wall >= 0) {
                EXPECT_GE(start.wall - last_count_wall, 50000 / KVSimControl::CATCH_UP_RATE -
                                                            (pattern == &steady ? KVSimControl::CATCH_UP_BURST_US
                                                                                : KVSimControl::CATCH_UP_MOST_BURST_US))
                    << "a 50 ms delay passed too soon at " << start.wall << " us";
            }
            last_count_wall = start.wall;
        }
        EXPECT_TRUE(s.wait.log.empty()) << "no wait holds the program up: " << s.wait.log.front();
        if (pattern == &steady) {
            // 50 ms and a few microseconds a pass: the chip's 40 passes in
            // two seconds.
            EXPECT_GE(s.control.simulated_seconds(), 1.99);
            EXPECT_GE(s.d.value("count"), 40);
            EXPECT_LE(s.d.value("count"), 41);
        }
    }
}

// Running free, the chip's time runs from the moment Go is taken: the time
// the start takes the program (here the Variables and Call Stack windows
// shown, 2.5 ms each) delays the first steps, which then catch up, so that
// the chart ends when the chip would end it (within half a timer period, as
// a tick can come no nearer), and no step starts more than that before its
// time counted from Go.
TEST(SimControl, RunningFreeTheChipsTimeRunsFromGo) {
    Controlled s;
    PinComponent* probe = s.d.attach("Probe", 0, {{1, 0}});
    s.d.add(s.d.main(), named(calculation({"count = count + 1"}), "count"));
    s.d.add(s.d.main(), delay("30"));
    s.d.add(s.d.main(), named(calculation({"count = count + 1"}), "again"));
    s.d.doc->set_speed_index(0);
    s.control.set_window_remembered(KVSimObserver::VariablesWindow, true);
    s.control.set_window_remembered(KVSimObserver::CallStackWindow, true);
    s.screens.on_show_window = [&s](KVSimObserver::Window, bool show) {
        if (show) s.timer.clock_us += 2500;
    };
    std::vector<std::pair<double, std::int64_t>> starts;  // simulated time, wall clock
    probe->before_read = [&](PinComponent&) { starts.emplace_back(s.control.simulated_seconds(), s.timer.clock_us); };
    const std::int64_t go = s.timer.clock_us = 1000000;
    s.control.SimulationGo();
    EXPECT_EQ(s.timer.clock_us - go, 5000) << "the windows were shown";
    run_clock(s, {100}, go + 1000000);
    ASSERT_FALSE(s.control.IsSimulating());
    EXPECT_EQ(s.d.value("count"), 2);
    const double chip_us = s.control.simulated_seconds() * 1e6;
    EXPECT_GE(chip_us, 30000);
    const double ended = static_cast<double>(s.timer.clock_us - go);
    EXPECT_LE(ended, chip_us + HALF_A_PERIOD_US + 100) << "the chart ended " << ended - chip_us << " us after the chip";
    EXPECT_GE(ended, chip_us - HALF_A_PERIOD_US) << "the chart ended " << chip_us - ended << " us before the chip";
    ASSERT_FALSE(starts.empty());
    for (const auto& [simulated, wall] : starts)
        EXPECT_LE(simulated * 1e6, static_cast<double>(wall - go + HALF_A_PERIOD_US) + 0.5)
            << "a step ran ahead at " << wall - go << " us";
}

// Running free, a timer that fires before a step's time runs the step when
// the time is within half the timer's period (the nearest tick to it) and
// waits for it otherwise: the timer at 1 ms and at 4 ms periods.
TEST(SimControl, RunningFreeAStepStartsAtTheTickNearestItsTime) {
    struct Case {
        std::uint32_t period_ms;
        std::int64_t early_us;
        bool runs;
    };
    for (const Case& c : {Case{1, 1500, false}, Case{1, 600, false}, Case{1, 400, true}, Case{1, 0, true},
                          Case{4, 2500, false}, Case{4, 1900, true}}) {
        SCOPED_TRACE(std::to_string(c.period_ms) + " ms period, " + std::to_string(c.early_us) + " us early");
        Controlled s;
        s.timer.smallest = c.period_ms;
        s.d.add(s.d.main(), named(calculation({"count = count + 1"}), "count"));
        s.d.add(s.d.main(), delay("20"));
        s.d.add(s.d.main(), named(calculation({"count = count + 1"}), "again"));
        s.d.doc->set_speed_index(0);
        s.control.SimulationGo();
        ASSERT_TRUE(s.tick());
        ASSERT_EQ(s.d.value("count"), 1);
        ASSERT_EQ(s.where(), "again");
        // Go was at 0 on the clock: the step's time is the chip's time.
        const auto due = static_cast<std::int64_t>(std::llround(s.control.simulated_seconds() * 1e6));
        ASSERT_FALSE(s.timer.armed.empty());
        s.timer.clock_us = due - c.early_us;
        ASSERT_TRUE(s.timer.fire());
        while (s.queue.deliver(s.control)) {
        }
        EXPECT_EQ(s.d.value("count"), c.runs ? 2 : 1);
        if (!c.runs) {
            EXPECT_FALSE(s.timer.armed.empty()) << "the run waits for the step's time";
        }
    }
}

// Running free on a host that wakes the program late at every tick (a busy
// machine), the run learns how late the ticks come and runs each step at
// the tick nearest its time: a chart ends within half the time from one tick
// to the next of when the chip would end it, on time on the average of
// charts of several lengths (not a whole wake late), a delay's end is aimed
// that much ahead, and no step starts more than half a tick, or
// EARLY_LIMIT_US, early.
TEST(SimControl, RunningFreeOnAHostThatWakesLateTheChartEndsOnTime) {
    for (const std::int64_t late :
         {std::int64_t{0}, std::int64_t{3000}, std::int64_t{6000}, std::int64_t{12000}, std::int64_t{40000}}) {
        const double half_a_tick =
            std::min((1000.0 + static_cast<double>(late)) / 2, static_cast<double>(KVSimControl::EARLY_LIMIT_US));
        double sum_of_ends = 0;  // after the chip's, of the charts without a delay
        int charts = 0;
        for (int trailing = 0; trailing <= 12; ++trailing) {
            const bool delay_at_the_end = trailing == 12;
            SCOPED_TRACE("ticks " + std::to_string(late) + " us late, " +
                         (delay_at_the_end ? std::string("a delay at the end")
                                           : std::to_string(trailing * 397 % 2400) + " icons after the loop"));
            Controlled s;
            PinComponent* probe = s.d.attach("Probe", 0, {{1, 0}});
            auto* repeat = s.d.add(s.d.main(), loop("count < 250"));
            repeat->Body().InsertAtEnd(calculation({"count = count + 1"}));
            for (int i = 0; i < 70; ++i) repeat->Body().InsertAtEnd(calculation({"x = x + 1"}));
            if (delay_at_the_end) s.d.add(s.d.main(), delay("30"));
            for (int i = delay_at_the_end ? 1 : trailing * 397 % 2400; i > 0; --i)
                s.d.add(s.d.main(), calculation({"x = x + 1"}));
            s.d.doc->set_speed_index(0);
            std::vector<std::pair<double, std::int64_t>> starts;  // simulated time, wall clock from Go
            const std::int64_t go = s.timer.clock_us = 1000000;
            probe->before_read = [&](PinComponent&) {
                starts.emplace_back(s.control.simulated_seconds(), s.timer.clock_us - go);
            };
            s.control.SimulationGo();
            while (s.control.IsSimulating() && !s.timer.armed.empty() && s.timer.clock_us < go + 5000000) {
                s.timer.clock_us = std::max(s.timer.clock_us, s.timer.due() + late);
                ASSERT_TRUE(s.timer.fire());
                while (s.queue.deliver(s.control)) {
                }
                ++s.timer.clock_us;
            }
            ASSERT_FALSE(s.control.IsSimulating());
            const double chip_us = s.control.simulated_seconds() * 1e6;
            ASSERT_GE(chip_us, 100000) << "a chart long enough to learn the host's lateness";
            const double ended = static_cast<double>(s.timer.clock_us - go) - chip_us;
            if (late <= KVSimControl::EARLY_LIMIT_US * 2) {
                EXPECT_LE(std::abs(ended), half_a_tick + 100) << "the chart ended " << ended << " us after the chip";
                if (!delay_at_the_end) {
                    sum_of_ends += ended;
                    ++charts;
                }
            }
            for (const auto& [simulated, wall] : starts)
                ASSERT_LE(simulated * 1e6, static_cast<double>(wall) + half_a_tick + 0.5)
                    << "a step ran " << simulated * 1e6 - static_cast<double>(wall) << " us ahead at " << wall << " us";
        }
        if (charts > 0) {
            EXPECT_LE(std::abs(sum_of_ends / charts), 1000) << "ticks " << late << " us late: the charts ended "
                                                            << sum_of_ends / charts << " us after the chip on average";
        }
    }
}

// Running free, a host that stalls (a busy machine) makes up the chip's time
// afterwards, up to the catch-up limit, so that the chart still ends when the
// chip would end it; a stall beyond the limit is not hurried after.
TEST(SimControl, RunningFreeAStallWithinTheLimitIsMadeUp) {
    struct Case {
        std::int64_t stall_us;
        bool made_up;
    };
    // A tenth of a second, as a busy machine withholds it, is made up.
    for (const Case& c : {Case{100000, true}, Case{KVSimControl::CATCH_UP_LIMIT_US + 150000, false}}) {
        SCOPED_TRACE("a stall of " + std::to_string(c.stall_us) + " us");
        Controlled s;
        for (int i = 0; i < 40; ++i) {
            s.d.add(s.d.main(), calculation({"count = count + 1"}));
            s.d.add(s.d.main(), delay("20"));
        }
        s.d.doc->set_speed_index(0);
        const std::int64_t go = s.timer.clock_us = 1000000;
        s.control.SimulationGo();
        run_clock(s, {250}, go + 50000);
        ASSERT_TRUE(s.control.IsSimulating());
        s.timer.clock_us += c.stall_us;
        run_clock(s, {250}, go + 2000000);
        ASSERT_FALSE(s.control.IsSimulating());
        EXPECT_EQ(s.d.value("count"), 40);
        const double late = static_cast<double>(s.timer.clock_us - go) - s.control.simulated_seconds() * 1e6;
        // Catching up, the run sleeps a timer period between its batches of
        // steps rather than taking an event-loop turn every few steps.
        EXPECT_EQ(std::count(s.timer.delays.begin(), s.timer.delays.end(), 0u), 0);
        if (c.made_up)
            EXPECT_LE(late, 1000 + 250) << "the chart ended " << late << " us after the chip's time";
        else
            EXPECT_GE(late, static_cast<double>(c.stall_us - KVSimControl::CATCH_UP_LIMIT_US)) << late;
    }
}

// Running free through a delay of a second, the screens are told the chip's
// time as it passes, every tenth of a second, and never a time the wall
// clock has not reached.
TEST(SimControl, RunningFreeTheTimeShownFollowsALongDelay) {
    Controlled s;
    s.d.add(s.d.main(), delay("1000"));
    s.d.add(s.d.main(), plain("a"));
    s.d.doc->set_speed_index(0);
    s.control.SimulationGo();
    std::vector<std::pair<double, std::int64_t>> shown;  // time shown, wall clock
    std::size_t seen = 0;
    while (s.tick()) {
        for (; seen < s.screens.times.size(); ++seen) shown.emplace_back(s.screens.times[seen], s.timer.clock_us);
    }
    EXPECT_FALSE(s.control.IsSimulating());
    for (const std::uint32_t delay : s.timer.delays) EXPECT_LE(delay, 100u);
    ASSERT_GE(shown.size(), 10u);
    for (std::size_t i = 0; i + 1 < shown.size(); ++i) {
        EXPECT_LE(shown[i].first, shown[i + 1].first) << i;
        EXPECT_LE(shown[i].first * 1e6, static_cast<double>(shown[i].second) + 0.5) << i;
    }
    EXPECT_GE(shown.back().first, 1.0) << "the end shows the whole time";
}

// At a step rate the milliseconds of a delay icon are waited for by the
// timer, after the rate's delay; a step outside the timer (Step Into) waits
// them at once. The simulated time counts them either way, and the screens
// are told it.
TEST(SimControl, ADelaysMillisecondsAreTheTimersToWaitAtAStepRate) {
    Controlled s;
    s.d.add(s.d.main(), delay("300"));
    s.d.add(s.d.main(), delay("20"));
    s.d.add(s.d.main(), plain("a"));
    s.d.doc->set_speed_index(6);
    s.control.SimulationGo();
    ASSERT_TRUE(s.tick());  // BEGIN
    ASSERT_TRUE(s.tick());  // the delay of 300 ms
    EXPECT_EQ(s.timer.delays, (std::vector<std::uint32_t>{100, 100, 400}));
    EXPECT_TRUE(s.wait.log.empty());
    EXPECT_DOUBLE_EQ(s.control.simulated_seconds(), 0.3);
    s.control.OnSimPause();
    s.control.OnSimStepInto();
    EXPECT_EQ(s.wait.log, std::vector<std::string>{"20 ms"});
    EXPECT_DOUBLE_EQ(s.control.simulated_seconds(), 0.32);
    ASSERT_FALSE(s.screens.times.empty());
    EXPECT_DOUBLE_EQ(s.screens.times.back(), 0.3) << "reported as the pause halted it";
    // Without a clock the cycles take no time; the waits still do.
    Controlled slow;
    slow.d.doc->set_clock(0);
    slow.d.add(slow.d.main(), delay("7"));
    slow.control.OnSimStepInto();
    slow.control.OnSimStepInto();
    slow.control.OnSimStepInto();
    EXPECT_DOUBLE_EQ(slow.control.simulated_seconds(), 0.007);
}

TEST(SimControl, PauseAtTheFastestSpeedThenGoStillRunsFree) {
    Controlled s;
    s.d.add(s.d.main(), loop("1"));
    s.d.doc->set_speed_index(0);
    s.control.SimulationGo();
    EXPECT_FALSE(s.screens.available);
    s.tick();
    s.tick();
    s.control.OnSimPause();
    EXPECT_TRUE(s.control.IsSimulationHalted());
    EXPECT_TRUE(s.timer.armed.empty());
    EXPECT_TRUE(s.screens.available);
    s.control.SimulationGo();
    EXPECT_TRUE(s.control.get_engine()->is_running_free());
    EXPECT_FALSE(s.screens.available);
    s.screens.log.clear();
    s.tick();
    EXPECT_TRUE(s.screens.log.empty()) << "no screen updates while running free: " << s.screens.log.front();
}

TEST(SimControl, StopRemovesAQueuedTickAndNoStepFollows) {
    Controlled s;
    s.d.add(s.d.main(), plain("a"));
    s.d.doc->set_speed_index(3);
    s.control.SimulationGo();
    ASSERT_TRUE(s.timer.fire());
    ASSERT_EQ(s.queue.posted.size(), 1u);
    s.control.OnSimStop();
    EXPECT_FALSE(s.control.IsSimulating());
    EXPECT_TRUE(s.queue.posted.empty());
    EXPECT_EQ(s.cycles(), 0);
    // A tick that still arrives finds no simulation and does nothing.
    s.control.handle_message(SimMessage::Tick, 1);
    EXPECT_FALSE(s.control.IsSimulating());
    EXPECT_TRUE(s.timer.armed.empty());
    EXPECT_EQ(s.timer.periods, (std::vector<std::string>{"begin 1", "end 1"}));
}

// Go and Step Over arrive from keys even while a timer is armed; a tick of a
// timer that Pause killed may still be queued when Go arms the next one.
TEST(SimControl, NeverTwoArmedTimers) {
    const struct {
        const char* what;
        std::function<void(Controlled&)> act;
    } cases[] = {
        {"Go twice", [](Controlled& s) { s.control.SimulationGo(); }},
        {"Step Over while running", [](Controlled& s) { s.control.OnSimStepOver(); }},
        {"a tick killed by Pause arrives after Go",
         [](Controlled& s) {
             s.timer.fire();
             s.control.OnSimPause();
             s.control.SimulationGo();
             while (s.queue.deliver(s.control)) {
             }
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Controlled s;
        s.d.add(s.d.main(), loop("1"));
        s.d.doc->set_speed_index(3);
        s.control.SimulationGo();
        c.act(s);
        EXPECT_EQ(s.where(), "BEGIN Main") << "no step outside the timer's pace";
        EXPECT_EQ(s.timer.most_armed, 1u);
        EXPECT_EQ(s.timer.armed.size(), 1u);
        for (int i = 0; i < 4; ++i) EXPECT_TRUE(s.tick());
        EXPECT_EQ(s.timer.most_armed, 1u);
    }
}

TEST(SimControl, TheEndOfMainCompletesTheSimulation) {
    Controlled s;
    s.d.add(s.d.main(), plain("a"));
    s.d.doc->set_speed_index(6);
    s.control.SimulationGo();
    int ticks = 0;
    while (s.tick()) ++ticks;
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(s.control.IsSimulating());
    EXPECT_EQ(s.d.requests.log, std::vector<std::string>{"message: Simulation complete."});
    EXPECT_EQ(s.cycles(), 7);
    EXPECT_FALSE(s.d.doc->GetDevice()->IsSimulating());
    for (const auto& [window, shown] : s.screens.shown) EXPECT_FALSE(shown) << window;
}

TEST(SimControl, ATimerThatCannotBeArmedHaltsWithAMessage) {
    Controlled s;
    s.d.add(s.d.main(), plain("a"));
    s.timer.refuse = true;
    s.control.SimulationGo();
    EXPECT_TRUE(s.control.IsSimulating());
    EXPECT_TRUE(s.control.IsSimulationHalted());
    EXPECT_EQ(s.control.get_timer_id(), 0u);
    ASSERT_EQ(s.d.requests.messages.size(), 1u);
    EXPECT_NE(s.d.requests.messages[0].find("timer could not be started"), std::string::npos);
    // Step Into still moves it.
    s.control.OnSimStepInto();
    EXPECT_EQ(s.where(), "a");
}

TEST(SimControl, AFailingComponentHaltsWithoutATimer) {
    Controlled s;
    PinComponent* box = s.d.attach("Box", 1, {{1, 0}});
    box->macros = {{"Show", false, {}, "", false}};
    box->call_failure = tessarin::E_FAIL;
    s.d.add(s.d.main(), plain("a"));
    s.d.add(s.d.main(), component_call("Box1", "Show", {}));
    s.d.add(s.d.main(), plain("b"));
    s.d.doc->set_speed_index(4);
    s.control.SimulationGo();
    while (s.tick()) {
    }
    EXPECT_TRUE(s.control.IsSimulating());
    EXPECT_TRUE(s.control.IsSimulationHalted());
    EXPECT_TRUE(s.timer.armed.empty());
    ASSERT_EQ(s.d.requests.messages.size(), 1u);
    EXPECT_NE(s.d.requests.messages[0].find("Box1"), std::string::npos) << s.d.requests.messages[0];
    s.control.OnSimStop();
    EXPECT_FALSE(s.control.IsSimulating());
    EXPECT_EQ(box->events, (std::vector<std::string>{"start", "stop"}));
}

// A component that fails to start leaves no simulation; one that fails to
// stop is named, and the simulation ends all the same.
TEST(SimControl, ComponentsFailingToStartOrStopAreNamed) {
    {
        Controlled s;
        PinComponent* part = s.d.attach("Part", 3, {{1, 0}});
        part->start_failure = tessarin::E_FAIL;
        s.control.SimulationGo();
        EXPECT_FALSE(s.control.IsSimulating());
        EXPECT_FALSE(s.d.doc->GetDevice()->IsSimulating());
        EXPECT_TRUE(s.timer.delays.empty());
        ASSERT_EQ(s.d.requests.messages.size(), 1u);
        EXPECT_NE(s.d.requests.messages[0].find("Part3 failed in StartSimulation"), std::string::npos);
    }
    {
        Controlled s;
        PinComponent* part = s.d.attach("Part", 3, {{1, 0}});
        part->stop_failure = tessarin::E_FAIL;
        s.control.OnSimStepInto();
        s.control.OnSimStop();
        EXPECT_FALSE(s.control.IsSimulating());
        EXPECT_FALSE(s.d.doc->GetDevice()->IsSimulating());
        ASSERT_EQ(s.d.requests.messages.size(), 1u);
        EXPECT_NE(s.d.requests.messages[0].find("Part3 failed in StopSimulation"), std::string::npos);
    }
}

TEST(SimControl, StepIntoStartsHaltedOnTheBeginOfMain) {
    Controlled s;
    s.d.add(s.d.main(), plain("a"));
    s.control.OnSimStepInto();
    ASSERT_TRUE(s.control.IsSimulating());
    EXPECT_TRUE(s.control.IsSimulationHalted());
    EXPECT_EQ(s.where(), "BEGIN Main");
    EXPECT_TRUE(s.control.get_engine()->get_current_icon()->is_current());
    EXPECT_EQ(s.cycles(), 0);
    s.control.OnSimStepInto();
    EXPECT_EQ(s.where(), "a");
    EXPECT_TRUE(s.timer.delays.empty());
    KVCommand* marked = s.control.get_engine()->get_current_icon();
    EXPECT_TRUE(marked->is_current());
    s.control.OnSimStop();
    EXPECT_FALSE(marked->is_current()) << "the end of a simulation removes the mark";
}

TEST(SimControl, StepOverRunsTheCalledMacroFreeUntilItReturns) {
    Controlled s;
    s.d.add(s.d.main(), named(macro_call("Sub"), "call"));
    s.d.add(s.d.main(), plain("after"));
    s.d.add(s.d.macro("Sub"), plain("s1"));
    s.d.add(s.d.macro("Sub"), plain("s2"));
    s.d.doc->set_speed_index(1);
    s.control.OnSimStepInto();
    s.control.OnSimStepInto();
    ASSERT_EQ(s.where(), "call");
    s.control.OnSimStepOver();
    EXPECT_TRUE(s.control.get_engine()->is_running_free());
    EXPECT_EQ(s.timer.delays, std::vector<std::uint32_t>{1}) << "the fastest rate, whatever the speed";
    while (s.tick()) {
    }
    EXPECT_EQ(s.where(), "after");
    EXPECT_TRUE(s.control.IsSimulationHalted());
    EXPECT_FALSE(s.control.get_engine()->is_running_free());
    EXPECT_TRUE(s.screens.available);
}

TEST(SimControl, TheCountdownsPauseAndStopArriveAsCommands) {
    const struct {
        DelayEnd end;
        bool simulating;
        bool halted;
    } cases[] = {{DelayEnd::Finished, true, false}, {DelayEnd::Pause, true, true}, {DelayEnd::Stop, false, false}};
    for (const auto& c : cases) {
        Controlled s;
        s.d.add(s.d.main(), delay("3", false));
        s.d.add(s.d.main(), loop("1"));
        s.d.doc->set_speed_index(5);
        s.wait.seconds_end = c.end;
        s.control.SimulationGo();
        s.tick();
        s.tick();
        EXPECT_EQ(s.wait.log, std::vector<std::string>{"3 s running"});
        EXPECT_EQ(s.control.IsSimulating(), c.simulating);
        EXPECT_EQ(s.control.IsSimulationHalted(), c.halted);
        EXPECT_EQ(s.timer.armed.size(), c.simulating && !c.halted ? 1u : 0u);
    }
}

TEST(SimControl, CommandsAreEnabledByTheSimulationsState) {
    const int ids[] = {ID_SIM_RUN,  ID_SIM_STEP_INTO,   ID_SIM_STEP_OVER,  ID_SIM_PAUSE,
                       ID_SIM_STOP, ID_VIEW_CALL_STACK, ID_VIEW_VARIABLES, ID_VIEW_ANALOGUE_INPUTS};
    const struct {
        const char* state;
        const char* chip;
        std::function<void(Controlled&)> enter;
        std::vector<bool> enabled;  // in the order of ids
    } cases[] = {
        {"idle", "16F84", [](Controlled&) {}, {true, true, true, false, false, false, false, false}},
        {"halted",
         "16F84",
         [](Controlled& s) { s.control.OnSimStepInto(); },
         {true, true, true, false, true, true, true, false}},
        {"running",
         "16F84",
         [](Controlled& s) { s.control.SimulationGo(); },
         {false, false, false, true, true, true, true, false}},
        {"running with ADC channels",
         "16F877",
         [](Controlled& s) { s.control.SimulationGo(); },
         {false, false, false, true, true, true, true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        Controlled s(c.chip);
        s.d.add(s.d.main(), loop("1"));
        c.enter(s);
        for (std::size_t i = 0; i < std::size(ids); ++i) {
            EXPECT_EQ(s.control.is_command_enabled(ids[i]), c.enabled[i]) << ids[i];
        }
    }
}

TEST(SimControl, WindowsKeepTheirRememberedStateAcrossSimulations) {
    Controlled s;
    s.control.OnSimStepInto();
    s.control.OnViewVariables();
    EXPECT_TRUE(s.control.is_command_checked(ID_VIEW_VARIABLES));
    EXPECT_TRUE(s.screens.shown[KVSimObserver::VariablesWindow]);
    s.control.OnSimStop();
    EXPECT_FALSE(s.screens.shown[KVSimObserver::VariablesWindow]) << "hidden at the end";
    EXPECT_TRUE(s.control.is_command_checked(ID_VIEW_VARIABLES)) << "but remembered";
    s.control.OnSimStepInto();
    EXPECT_TRUE(s.screens.shown[KVSimObserver::VariablesWindow]);
    EXPECT_FALSE(s.screens.shown[KVSimObserver::CallStackWindow]);
}

TEST(SimControl, BeginChecksConnectionPointsAndWarnsOfUnconnectedPins) {
    {
        RecordingRequests requests;
        CKelvarDoc chipless(ZEK_BIN_DIR);
        FakeQueue queue;
        FakeTimer timer{queue};
        FakeWait wait;
        KVSimControl control(chipless, timer, queue, wait);
        control.SimulationGo();
        EXPECT_FALSE(control.IsSimulating());
        ASSERT_EQ(requests.messages.size(), 1u);
        EXPECT_NE(requests.messages[0].find("no target chip"), std::string::npos);
    }
    {
        Controlled s;
        s.d.add(s.d.main(), std::make_unique<KVConPtCmd>(false, 2));
        s.control.SimulationGo();
        EXPECT_FALSE(s.control.IsSimulating());
        EXPECT_EQ(s.d.requests.messages.size(), 1u);
        EXPECT_TRUE(s.timer.delays.empty());
    }
    {
        Controlled s;
        PinComponent* loose = s.d.attach("Loose", 2, {{-1, -1}});
        s.control.OnSimStepInto();
        EXPECT_TRUE(s.control.IsSimulating());
        ASSERT_EQ(s.d.requests.messages.size(), 1u);
        EXPECT_NE(s.d.requests.messages[0].find("Loose2"), std::string::npos);
        EXPECT_EQ(loose->events, std::vector<std::string>{"start"});
        EXPECT_EQ(loose->clock, 4000000) << "the settings were passed";
    }
}

TEST(SimControl, ANewSimulationStartsLoopsReadyToTest) {
    Controlled s;
    auto repeat = named(loop("x < 200", false), "loop");
    repeat->Body().InsertAtEnd(calculation({"x = x + 1"}));
    s.d.add(s.d.main(), std::move(repeat));
    for (int i = 0; i < 4; ++i) s.control.OnSimStepInto();  // begin, BEGIN, into the body, its end
    ASSERT_FALSE(static_cast<KVLoopCmd*>(s.control.get_engine()->get_current_icon())->is_ready_to_test());
    s.control.OnSimStop();
    s.control.OnSimStepInto();
    s.control.OnSimStepInto();
    const std::int64_t before = s.cycles();
    s.control.OnSimStepInto();
    EXPECT_EQ(s.cycles() - before, 0) << "the first run of a loop testing at the end enters the body";
}

// The pin exchange of one step with a digital component: ioInput pins drive
// the chip and are written back, ioOutput pins are only written, unconnected
// pins receive false.
TEST(PinExchange, DigitalPinsAreReadByDirectionAndAllWritten) {
    const struct {
        const char* what;
        fake::Pin pin;
        std::int32_t direction;
        std::int32_t level;
        std::uint8_t port_b;   // port B after the first step (BEGIN)
        std::int32_t written;  // the level written to the pin
    } cases[] = {
        {"an output pin is written but never read", {1, 3}, tessarin::ioOutput, 1, 0x00, 0},
        {"an input pin drives the chip and is written back", {1, 3}, tessarin::ioInput, 1, 0x08, -1},
        {"an unconnected input pin changes nothing and receives false", {-1, -1}, tessarin::ioInput, 1, 0x00, 0},
        {"a pin on a bit of a port the chip lacks", {5, 3}, tessarin::ioInput, 1, 0x00, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Controlled s;
        PinComponent* part = s.d.attach("Part", 1, {c.pin});
        part->directions = {c.direction};
        part->levels = {c.level};
        s.control.OnSimStepInto();
        s.control.OnSimStepInto();
        EXPECT_EQ(s.d.doc->GetDevice()->get_ports().GetPort(1), c.port_b);
        EXPECT_EQ(s.d.doc->GetDevice()->get_ports().IsDriven(1, 3), c.port_b != 0);
        EXPECT_EQ(part->written, std::vector<std::vector<std::int32_t>>{{c.written}});
    }
}

TEST(PinExchange, OutputsOfTheChipReachTheComponent) {
    Controlled s;
    PinComponent* part = s.d.attach("Part", 1, {{1, 0}, {1, 7}, {0, 1}});
    s.d.add(s.d.main(), output(1, WHOLE, "129"));
    for (int i = 0; i < 3; ++i) s.control.OnSimStepInto();
    EXPECT_EQ(part->written.back(), (std::vector<std::int32_t>{-1, -1, 0}));
}

TEST(PinExchange, AnalogueComponentsFillTheirChannels) {
    Controlled s("16F877");
    PinComponent* knob = s.d.attach("Knob", 1, {{2, -1}, {-1, -1}});
    knob->analogue = true;
    knob->values = {2.5, 4.0};
    s.control.OnSimStepInto();
    KVAnalogueChannels* channels = s.control.get_engine()->get_analogue_inputs();
    ASSERT_NE(channels, nullptr);
    EXPECT_EQ(channels->IsInUse(2), 1);
    EXPECT_EQ(channels->IsInUse(0), 0);
    s.control.OnSimStepInto();
    EXPECT_EQ(channels->GetValue(2), 2.5);
    EXPECT_TRUE(knob->written.empty()) << "analogue components take no digital pins";
}

TEST(PinExchange, WithoutComponentsTheSimulationRuns) {
    Controlled s;
    s.d.add(s.d.main(), output(1, WHOLE, "129"));
    s.d.doc->set_speed_index(6);
    s.control.SimulationGo();
    while (s.tick()) {
    }
    EXPECT_EQ(s.d.requests.messages, std::vector<std::string>{SIMULATION_COMPLETE});
    EXPECT_EQ(s.d.doc->GetDevice()->get_ports().GetPort(1), 0x81);
}

}  // namespace
