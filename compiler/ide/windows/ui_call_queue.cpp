#include "compiler/ide/windows/ui_call_queue.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QThread>
#include <condition_variable>
#include <exception>

void CUiCallQueue::post(std::function<void()> call) {
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(std::move(call));
        if (m_wake_posted) return;
        m_wake_posted = true;
    }
    // The wake-up carries nothing; the event is never read, only delivered.
    QCoreApplication::postEvent(this, new QEvent(QEvent::User));
}

void CUiCallQueue::run_and_wait(const std::function<void()>& call) {
    if (QThread::currentThread() == thread()) {
        call();
        return;
    }
    std::mutex done_mutex;
    std::condition_variable done_changed;
    bool done = false;
    std::exception_ptr thrown;
    post([&] {
        try {
            call();
        } catch (...) {
            thrown = std::current_exception();
        }
        // Told under the lock: the waiting thread cannot return (and end
        // these locals) before the notification is through.
        std::lock_guard lock(done_mutex);
        done = true;
        done_changed.notify_one();
    });
    std::unique_lock lock(done_mutex);
    done_changed.wait(lock, [&] { return done; });
    if (thrown) std::rethrow_exception(thrown);
}

void CUiCallQueue::customEvent(QEvent*) {
    // One call at a time: a call that turns the event loop (a question box)
    // leaves the later calls to this loop, so they still run in their order.
    for (;;) {
        std::function<void()> call;
        {
            std::lock_guard lock(m_mutex);
            if (m_calls.empty()) {
                m_wake_posted = false;
                return;
            }
            call = std::move(m_calls.front());
            m_calls.pop_front();
        }
        const QPointer<CUiCallQueue> alive(this);
        call();
        // A call may close what owns the queue.
        if (!alive) return;
    }
}
