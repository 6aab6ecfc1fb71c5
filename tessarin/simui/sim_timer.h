// The simulator's pacing on the user-interface thread: a queue that carries
// the timer's ticks and the simulation commands as posted events to a handler
// (the frame's simulation control), and a precise one-shot timer that posts a
// tick when it fires. The queue can drop every tick still waiting, which is
// how Stop makes sure no step runs after it.
#pragma once

#include "tessarin/sim/sim_services.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>

class QtSimQueue : public QObject, public KVSimQueue {
public:
    using Handler = std::function<void(SimMessage message, std::uint32_t timer)>;

    explicit QtSimQueue(Handler handler = {});
    void set_handler(Handler handler) { m_handler = std::move(handler); }

    void Post(SimMessage message, std::uint32_t timer = 0) override;
    void remove_ticks() override;
    // Hands the waiting messages on now, in the order they were posted, and
    // then the message given, which thus never waits in the queue.
    void deliver(SimMessage message, std::uint32_t timer = 0);

protected:
    bool event(QEvent* event) override;

private:
    Handler m_handler;
};

// One timer armed at a time: arming again replaces the armed one. A tick is
// handed on as the timer fires, behind the messages already waiting, so that
// the step runs before the other timers due at the same moment (such as a
// repaint of a scrolled view) and the next delay runs while they work.
//
// A timer armed while its predecessor's tick is handed on (the simulation's
// next step) counts its delay from the moment that tick was due, not from
// now: the time the step and the repaints between steps take does not add
// to the period, and a tick that came late is made up by the next one coming
// early, so that at 1 ms a thousand steps take a second: the ticks due
// meanwhile are handed on one after another as the late one ends, up to
// BURST_LIMIT, without waiting for the event loop's next pass, which a window
// system makes longer. After a stall
// longer than CATCH_UP_LIMIT (a modal dialog, a delay's countdown) the clock
// starts again from now instead of running the missed steps in a burst.
class QtSimTimer : public KVSimTimer {
public:
    explicit QtSimTimer(QtSimQueue& queue);

    std::uint32_t smallest_period() const override { return 1; }
    std::uint32_t largest_period() const override { return 1000000; }
    // Qt's precise timers keep millisecond accuracy without help.
    void begin_period(std::uint32_t) override {}
    void end_period(std::uint32_t) override {}
    std::uint32_t arm(std::uint32_t delay, std::uint32_t resolution) override;
    void Kill(std::uint32_t id) override;

    // The armed timer's id, 0 when none is armed.
    std::uint32_t armed_id() const { return m_armed; }
    // When the armed timer is due, and when the tick being handed on was.
    std::chrono::steady_clock::time_point Due() const { return m_due; }
    std::chrono::steady_clock::time_point tick_due() const { return m_tick_due; }

    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds CATCH_UP_LIMIT{50};
    // Ticks that are due when the one before them ends are handed on at once,
    // one after another, for up to this long; then the event loop has its
    // turn (repaints, input) before the rest.
    static constexpr std::chrono::milliseconds BURST_LIMIT{4};

    // The interval of a timer armed at now to fire at due: never early, and
    // at once when due has passed.
    static int interval_until(Clock::time_point due, Clock::time_point now);

private:
    void fired();

    QtSimQueue& m_queue;
    QTimer m_timer;
    std::uint32_t m_armed = 0;
    std::uint32_t m_next = 0;
    Clock::time_point m_due;       // when the armed timer is due
    bool m_handing_on = false;     // a tick is being handed on
    Clock::time_point m_tick_due;  // when that tick was due
};
