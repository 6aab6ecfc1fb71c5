// The simulator's pacing on the user-interface thread: a queue that carries
// the timer's ticks and the simulation commands as posted events to a handler
// (the frame's simulation control), and a precise one-shot timer that posts a
// tick when it fires. The queue can drop every tick still waiting, which is
// how Stop makes sure no step runs after it.
#pragma once

#include "tessarin/sim/sim_services.h"

#include <QObject>
#include <QTimer>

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
// repaint of a scrolled view) and the next delay runs while they work. The
// pace of the steps is the simulation's: it arms each timer for as long as
// the simulated time asks, from the clock the timer gives it.
class QtSimTimer : public KVSimTimer {
public:
    explicit QtSimTimer(QtSimQueue& queue);

    std::int64_t now_microseconds() const override;
    std::uint32_t smallest_period() const override { return 1; }
    std::uint32_t largest_period() const override { return 1000000; }
    // Qt's precise timers keep millisecond accuracy; the period asks the
    // system to wake the thread promptly for them (platform/timer_period.h).
    void begin_period(std::uint32_t resolution) override;
    void end_period(std::uint32_t resolution) override;
    std::uint32_t arm(std::uint32_t delay, std::uint32_t resolution) override;
    void Kill(std::uint32_t id) override;

    // The armed timer's id, 0 when none is armed.
    std::uint32_t armed_id() const { return m_armed; }

private:
    void fired();

    QtSimQueue& m_queue;
    QTimer m_timer;
    std::uint32_t m_armed = 0;
    std::uint32_t m_next = 0;
};
