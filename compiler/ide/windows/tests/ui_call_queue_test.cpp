// The calls other threads hand to the windows' thread: they run there, in the
// order each thread posted them, and see what the posting thread wrote before
// (plain data, no atomics: under ThreadSanitizer a hand-over that it cannot
// see as ordered fails these tests); a waiting call gives its answer or its
// exception back; calls left over when the queue goes are dropped.
#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "compiler/ide/windows/ui_call_queue.h"
#include "frame_fixture.h"

namespace {

using zek_test::turn_events_until;

TEST(UiCallQueue, CallsOfWorkersRunOnTheWindowsThreadInTheirOrderWithTheirData) {
    zek_test::test_application();
    CUiCallQueue queue;
    constexpr int WORKERS = 3, CALLS = 200;
    // Each worker's own record, written by its calls on the windows' thread.
    struct Record {
        std::vector<int> seen;
        bool wrong_thread = false;
    };
    std::vector<Record> records(WORKERS);
    std::vector<std::thread> workers;
    for (int w = 0; w < WORKERS; ++w)
        workers.emplace_back([&, w] {
            for (int i = 0; i < CALLS; ++i) {
                // Data the worker makes before posting and the call reads after.
                auto payload = std::make_shared<std::vector<int>>(3, i);
                queue.post([&, w, payload] {
                    Record& record = records[w];
                    if (QThread::currentThread() != qApp->thread()) record.wrong_thread = true;
                    record.seen.push_back((*payload)[0] + (*payload)[2] - (*payload)[1]);
                });
            }
        });
    // The calls run while the workers still post: nothing joined yet orders them.
    const bool all_ran = turn_events_until([&] {
        std::size_t total = 0;
        for (const Record& record : records) total += record.seen.size();
        return total == WORKERS * CALLS;
    });
    for (std::thread& worker : workers) worker.join();
    ASSERT_TRUE(all_ran);
    std::vector<int> expected;
    for (int i = 0; i < CALLS; ++i) expected.push_back(i);
    for (int w = 0; w < WORKERS; ++w) {
        SCOPED_TRACE(w);
        EXPECT_FALSE(records[w].wrong_thread);
        EXPECT_EQ(records[w].seen, expected);
    }
}

TEST(UiCallQueue, AWaitingCallGivesBackItsAnswerOrItsException) {
    zek_test::test_application();
    CUiCallQueue queue;
    struct Case {
        const char* name;
        bool throws;
    };
    const Case cases[] = {{"answer", false}, {"exception", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int answer = 0;  // written on the windows' thread, read by the worker
        std::string caught;
        bool returned = false;
        bool on_windows_thread = false;
        std::thread worker([&] {
            try {
                queue.run_and_wait([&] {
                    on_windows_thread = QThread::currentThread() == qApp->thread();
                    if (c.throws) throw std::runtime_error("no answer");
                    answer = 42;
                });
            } catch (const std::runtime_error& e) {
                caught = e.what();
            }
            // Read by the worker after the wait: the call's writes are seen.
            returned = answer == (c.throws ? 0 : 42);
        });
        // The worker waits until this thread turns its events.
        const bool ended = turn_events_until([&] { return on_windows_thread; });
        worker.join();
        ASSERT_TRUE(ended);
        EXPECT_TRUE(returned);
        EXPECT_EQ(caught, c.throws ? "no answer" : "");
    }
    // On the windows' thread itself the call runs at once.
    bool ran = false;
    queue.run_and_wait([&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST(UiCallQueue, CallsLeftWhenTheQueueGoesAreDropped) {
    zek_test::test_application();
    int ran = 0;
    {
        // A call that ends the queue's owner: the calls after it never run.
        auto owner = std::make_unique<QObject>();
        auto* queue = new CUiCallQueue(owner.get());
        std::thread([&] {
            queue->post([&] {
                ++ran;
                owner.reset();
            });
            queue->post([&] { ++ran; });
        }).join();
        ASSERT_TRUE(turn_events_until([&] { return owner == nullptr; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(ran, 1);
    }
    {
        // A queue that goes before its wake-up arrives.
        auto queue = std::make_unique<CUiCallQueue>();
        std::thread([&] { queue->post([&] { ++ran; }); }).join();
        queue.reset();
        QCoreApplication::processEvents();
        EXPECT_EQ(ran, 1);
    }
}

}  // namespace
