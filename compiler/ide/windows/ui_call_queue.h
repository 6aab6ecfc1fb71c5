// Calls that other threads (a build's worker, a tool's watcher) hand to the
// windows' own thread. The call and everything it carries pass through a
// mutex of ours, so whatever the handing thread wrote before is seen by the
// call; Qt's event loop only wakes the windows' thread up and carries no data.
#pragma once

#include <QObject>
#include <deque>
#include <functional>
#include <mutex>

class CUiCallQueue : public QObject {
public:
    // Made on the thread that runs the calls; the calls run there, in the
    // order they were posted. Calls still waiting when it goes are dropped, so
    // its owner stops the threads that post before it goes.
    explicit CUiCallQueue(QObject* parent = nullptr) : QObject(parent) {}

    // From any thread.
    void post(std::function<void()> call);
    // Runs the call on the queue's thread and returns when it has run (at
    // once on that thread itself); what the call throws is thrown here.
    void run_and_wait(const std::function<void()>& call);

protected:
    void customEvent(QEvent* event) override;

private:
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_calls;
    // A wake-up is on its way: calls posted meanwhile are run by it.
    bool m_wake_posted = false;
};
