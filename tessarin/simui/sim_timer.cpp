#include "tessarin/simui/sim_timer.h"

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>

namespace {

// Ticks have their own event type so that they can be removed from the queue
// without touching the commands posted beside them.
int tick_event_type() {
    static const int type = QEvent::registerEventType();
    return type;
}
int command_event_type() {
    static const int type = QEvent::registerEventType();
    return type;
}

class SimEvent : public QEvent {
public:
    SimEvent(SimMessage message, std::uint32_t timer)
        : QEvent(static_cast<QEvent::Type>(message == SimMessage::Tick ? tick_event_type() : command_event_type())),
          m_message(message), m_timer(timer) {}
    SimMessage Message() const { return m_message; }
    std::uint32_t Timer() const { return m_timer; }

private:
    SimMessage m_message;
    std::uint32_t m_timer;
};

}  // namespace

QtSimQueue::QtSimQueue(Handler handler) : m_handler(std::move(handler)) {}

void QtSimQueue::Post(SimMessage message, std::uint32_t timer) {
    QCoreApplication::postEvent(this, new SimEvent(message, timer));
}

void QtSimQueue::deliver(SimMessage message, std::uint32_t timer) {
    QCoreApplication::sendPostedEvents(this, 0);
    if (m_handler) m_handler(message, timer);
}

void QtSimQueue::remove_ticks() { QCoreApplication::removePostedEvents(this, tick_event_type()); }

bool QtSimQueue::event(QEvent* event) {
    if (event->type() != tick_event_type() && event->type() != command_event_type()) return QObject::event(event);
    const auto* posted = static_cast<const SimEvent*>(event);
    if (m_handler) m_handler(posted->Message(), posted->Timer());
    return true;
}

QtSimTimer::QtSimTimer(QtSimQueue& queue) : m_queue(queue) {
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { fired(); });
}

int QtSimTimer::interval_until(Clock::time_point due, Clock::time_point now) {
    if (due <= now) return 0;
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(due - now).count());
}

std::uint32_t QtSimTimer::arm(std::uint32_t delay, std::uint32_t) {
    m_timer.stop();
    m_armed = ++m_next;
    if (m_armed == 0) m_armed = ++m_next;  // 0 means "no timer"
    const Clock::time_point now = Clock::now();
    const std::chrono::milliseconds period(std::min<std::uint32_t>(delay, largest_period()));
    m_due = now + period;
    if (m_handing_on && m_tick_due + period + CATCH_UP_LIMIT >= now) m_due = m_tick_due + period;
    m_timer.start(interval_until(m_due, now));
    return m_armed;
}

void QtSimTimer::Kill(std::uint32_t id) {
    if (id == 0 || id != m_armed) return;
    m_timer.stop();
    m_armed = 0;
}

void QtSimTimer::fired() {
    struct HandingOn {
        bool& flag;
        explicit HandingOn(bool& f) : flag(f) { flag = true; }
        ~HandingOn() { flag = false; }
    };
    const Clock::time_point burst_end = Clock::now() + BURST_LIMIT;
    for (;;) {
        const std::uint32_t id = m_armed;
        if (id == 0) return;
        m_armed = 0;
        m_tick_due = m_due;
        {
            const HandingOn handing_on(m_handing_on);
            m_queue.deliver(SimMessage::Tick, id);
        }
        // The next tick is due already (this one came late): it is handed on
        // here rather than at the event loop's next pass.
        const Clock::time_point now = Clock::now();
        if (m_armed == 0 || m_due > now || now >= burst_end) return;
        m_timer.stop();
    }
}
