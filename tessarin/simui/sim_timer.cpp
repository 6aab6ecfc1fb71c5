/*
 * Carries simulation messages to one handler on the thread that owns the queue, either through
 * Qt's event queue or directly. A posted message waits for the event loop and reaches the handler
 * in event(); a firing timer goes through deliver(), which flushes the waiting messages first. The
 * timer remembers the id of the arming in force, and its tick carries that id, so the handler can
 * tell which arming a tick belongs to.
 */
#include "tessarin/simui/sim_timer.h"

#include "platform/timer_period.h"

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>
#include <chrono>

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
    // Qt takes ownership of a posted event and deletes it once it is handled or removed.
    QCoreApplication::postEvent(this, new SimEvent(message, timer));
}

void QtSimQueue::deliver(SimMessage message, std::uint32_t timer) {
    // Type 0 means events of every type, so waiting ticks go out here as well as commands.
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

std::int64_t QtSimTimer::now_microseconds() const {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void QtSimTimer::begin_period(std::uint32_t resolution) { platform::begin_timer_period(resolution); }

void QtSimTimer::end_period(std::uint32_t resolution) { platform::end_timer_period(resolution); }

std::uint32_t QtSimTimer::arm(std::uint32_t delay, std::uint32_t) {
    m_timer.stop();
    m_armed = ++m_next;
    // After 4294967295 the counter wraps to 0, so that value is skipped and the next id is 1.
    if (m_armed == 0) m_armed = ++m_next;  // 0 means "no timer"
    m_timer.start(static_cast<int>(std::min<std::uint32_t>(delay, largest_period())));
    return m_armed;
}

void QtSimTimer::Kill(std::uint32_t id) {
    // An outdated id changes nothing: with 7 armed, Kill(6) leaves the timer running.
    if (id == 0 || id != m_armed) return;
    m_timer.stop();
    m_armed = 0;
}

void QtSimTimer::fired() {
    const std::uint32_t id = m_armed;
    if (id == 0) return;
    // Cleared before the delivery, because the handler may arm the next timer during it and that
    // new id must survive.
    m_armed = 0;
    m_queue.deliver(SimMessage::Tick, id);
}
