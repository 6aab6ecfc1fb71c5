// A thread that paces work by its timers asks the system to wake it promptly,
// and gets back what it had at the end.
#include "platform/timer_period.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <thread>

namespace {

using platform::timer_promptness;
using platform::TimerPromptness;

// Each case runs on a thread of its own, which may be changed for good.
void on_a_thread(const std::function<void()>& body) { std::thread(body).join(); }

int own_nice() { return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid))); }

// The kernel's scheduling attributes of the calling thread.
struct SchedAttr {
    std::uint32_t size = sizeof(SchedAttr);
    std::uint32_t policy = 0;
    std::uint64_t flags = 0;
    std::int32_t nice = 0;
    std::uint32_t priority = 0;
    std::uint64_t runtime = 0, deadline = 0, period = 0;
};

// Whether a thread may take a slice of its own here: kernels before 6.12
// report none, and a sandbox may refuse the call.
bool slices_settable() {
    bool settable = false;
    on_a_thread([&settable] {
        SchedAttr attributes;
        if (::syscall(SYS_sched_getattr, 0, &attributes, sizeof attributes, 0) != 0 || attributes.runtime == 0) return;
        attributes.runtime = 250000;
        settable = ::syscall(SYS_sched_setattr, 0, &attributes, 0) == 0 && timer_promptness().slice_ns == 250000;
    });
    return settable;
}

TEST(TimerPeriod, NestedPeriodsWakePromptlyUntilTheLastEndRestoresTheThread) {
    on_a_thread([] {
        const TimerPromptness before = timer_promptness();
        ASSERT_GT(before.slack_ns, 1000u);
        const bool slices = slices_settable();
        platform::begin_timer_period(1);
        const TimerPromptness during = timer_promptness();
        EXPECT_EQ(during.slack_ns, 1000u);
        if (slices) {
            EXPECT_EQ(during.slice_ns, 300000u);
        }
        platform::begin_timer_period(1);
        platform::end_timer_period(1);
        EXPECT_EQ(timer_promptness().slack_ns, during.slack_ns) << "an inner end left the outer period";
        EXPECT_EQ(timer_promptness().slice_ns, during.slice_ns);
        platform::end_timer_period(1);
        EXPECT_EQ(timer_promptness().slack_ns, before.slack_ns);
        EXPECT_EQ(timer_promptness().slice_ns, before.slice_ns);
        // An end with no begin changes nothing.
        platform::end_timer_period(1);
        EXPECT_EQ(timer_promptness().slack_ns, before.slack_ns);
        EXPECT_EQ(timer_promptness().slice_ns, before.slice_ns);
    });
}

// The thread's own choices stand: its priority, a slack it set, a slice
// already shorter than the period's.
TEST(TimerPeriod, WhatTheThreadChoseItselfStands) {
    on_a_thread([] {
        // A lower priority, as `nice` gives a program: an unprivileged thread
        // could not take it back, so the period must not touch it.
        ASSERT_EQ(::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), own_nice() + 3), 0);
        const int nice = own_nice();
        platform::begin_timer_period(1);
        EXPECT_EQ(own_nice(), nice);
        platform::end_timer_period(1);
        EXPECT_EQ(own_nice(), nice);
    });
    // A slack of its own comes back; one already smaller stays throughout.
    for (const unsigned long slack : {70000ul, 500ul}) {
        on_a_thread([slack] {
            ASSERT_EQ(::prctl(PR_SET_TIMERSLACK, slack, 0, 0, 0), 0);
            platform::begin_timer_period(1);
            EXPECT_EQ(timer_promptness().slack_ns, std::min<unsigned long>(slack, 1000)) << slack;
            platform::end_timer_period(1);
            EXPECT_EQ(timer_promptness().slack_ns, slack);
        });
    }
    if (!slices_settable()) GTEST_SKIP() << "no slice of a thread's own here";
    on_a_thread([] {
        SchedAttr attributes;
        ASSERT_EQ(::syscall(SYS_sched_getattr, 0, &attributes, sizeof attributes, 0), 0);
        attributes.runtime = 150000;
        ASSERT_EQ(::syscall(SYS_sched_setattr, 0, &attributes, 0), 0);
        platform::begin_timer_period(1);
        EXPECT_EQ(timer_promptness().slice_ns, 150000u);
        platform::end_timer_period(1);
        EXPECT_EQ(timer_promptness().slice_ns, 150000u);
    });
}

}  // namespace
