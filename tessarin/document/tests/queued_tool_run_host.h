// A tool run's user-interface side for tests: posted steps wait in a queue
// until the test delivers them, as the event loop would.
#pragma once

#include "tessarin/document/tool_runs.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace tool_run_test {

class QueuedToolRunHost : public tessarin::IToolRunHost {
public:
    void post_to_ui(std::function<void()> step) override {
        {
            std::lock_guard lock(m_mutex);
            m_queue.push_back(std::move(step));
        }
        m_posted.notify_one();
    }
    // Delivers what has been posted so far.
    void deliver_posted() {
        std::deque<std::function<void()>> posted;
        {
            std::lock_guard lock(m_mutex);
            posted.swap(m_queue);
        }
        for (auto& step : posted) step();
    }
    // Delivers posted steps until done() holds; false when nothing came for 60 s.
    bool deliver_until(const std::function<bool()>& done) {
        while (!done()) {
            std::function<void()> step;
            {
                std::unique_lock lock(m_mutex);
                if (!m_posted.wait_for(lock, std::chrono::seconds(60), [this] { return !m_queue.empty(); }))
                    return false;
                step = std::move(m_queue.front());
                m_queue.pop_front();
            }
            step();
        }
        return true;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_posted;
    std::deque<std::function<void()>> m_queue;
};

}  // namespace tool_run_test
