// How promptly the system wakes a thread that paces work by its timers (the
// simulator's clock in Tessarin, from the begin of a simulation to its end).
//
// The system has no timer resolution of its own to raise. For the calling
// thread, begin_timer_period:
// - lowers its timer slack, the time by which the kernel may let its sleeps
//   end late so as to batch wake-ups (50 µs by default), to 1 µs;
// - shortens its scheduling slice (the time it may run before a waiting
//   thread takes its processor) to 0.3 ms, where the kernel takes a slice of
//   a thread's own. A thread with a shorter slice than the one running takes
//   the processor as it wakes, so a tick on a busy machine runs when it comes
//   due instead of after another program's slice. Its share of the
//   processor is unchanged.
// Calls nest, and each begin needs its end: the last end gives the thread
// back the slack and the slice it had before the first begin. A slack or a
// slice already as small stays as it is, a thread run by another policy than
// the normal one keeps its slice, and what the system refuses (an older
// kernel, a sandbox) leaves the thread as it was: the timers then keep the
// system's own promptness.
#pragma once

#include <cstdint>

namespace platform {

// The resolution is the timer period asked for, in milliseconds.
void begin_timer_period(std::uint32_t resolution);
void end_timer_period(std::uint32_t resolution);

// The calling thread's timer slack and scheduling slice (0 where the kernel
// does not report one), in nanoseconds.
struct TimerPromptness {
    std::uint64_t slack_ns = 0;
    std::uint64_t slice_ns = 0;
};
TimerPromptness timer_promptness();

}  // namespace platform
