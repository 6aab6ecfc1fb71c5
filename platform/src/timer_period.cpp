#include "platform/timer_period.h"

#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr unsigned long PERIOD_SLACK_NS = 1000;
constexpr std::uint64_t PERIOD_SLICE_NS = 300000;

// The scheduling attributes as the kernel takes them (its first version,
// which every kernel since 3.14 reads; the C library has no wrapper).
struct SchedAttr {
    std::uint32_t size = sizeof(SchedAttr);
    std::uint32_t policy = 0;
    std::uint64_t flags = 0;
    std::int32_t nice = 0;
    std::uint32_t priority = 0;
    std::uint64_t runtime = 0;
    std::uint64_t deadline = 0;
    std::uint64_t period = 0;
};
static_assert(sizeof(SchedAttr) == 48);

bool read_attributes(SchedAttr& attributes) {
    return ::syscall(SYS_sched_getattr, 0, &attributes, sizeof attributes, 0) == 0;
}

bool write_attributes(const SchedAttr& attributes) {
    SchedAttr copy = attributes;
    copy.size = sizeof copy;
    copy.flags = 0;
    return ::syscall(SYS_sched_setattr, 0, &copy, 0) == 0;
}

// What the thread had before its first begin.
struct Saved {
    int depth = 0;
    int slack = -1;
    bool attributes_read = false;
    SchedAttr attributes;
};
thread_local Saved saved;

}  // namespace

void begin_timer_period(std::uint32_t) {
    if (saved.depth++ > 0) return;
    // A thread whose slack is already as small (a real-time thread has none)
    // keeps it.
    saved.slack = ::prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
    if (saved.slack > static_cast<int>(PERIOD_SLACK_NS))
        ::prctl(PR_SET_TIMERSLACK, PERIOD_SLACK_NS, 0, 0, 0);
    else
        saved.slack = -1;
    // A thread whose slice is already as short keeps it.
    saved.attributes_read = read_attributes(saved.attributes) && saved.attributes.policy == SCHED_OTHER &&
                            (saved.attributes.runtime == 0 || saved.attributes.runtime > PERIOD_SLICE_NS);
    if (!saved.attributes_read) return;
    SchedAttr shorter = saved.attributes;
    shorter.runtime = PERIOD_SLICE_NS;
    if (!write_attributes(shorter)) saved.attributes_read = false;
}

void end_timer_period(std::uint32_t) {
    if (saved.depth == 0 || --saved.depth > 0) return;
    if (saved.slack > 0) ::prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(saved.slack), 0, 0, 0);
    if (saved.attributes_read) write_attributes(saved.attributes);
    saved.attributes_read = false;
}

TimerPromptness timer_promptness() {
    TimerPromptness promptness;
    const int slack = ::prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
    if (slack > 0) promptness.slack_ns = static_cast<std::uint64_t>(slack);
    SchedAttr attributes;
    if (read_attributes(attributes)) promptness.slice_ns = attributes.runtime;
    return promptness;
}

}  // namespace platform
