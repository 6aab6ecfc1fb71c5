// The arithmetic of the wizard's software timers: how many TMR0 overflows a
// period takes at a clock rate and prescaler setting, the period of a count,
// and how a count above 255 is split over two nested 8-bit counters.
#pragma once

#include <cstdint>
#include <string>

// The largest count two 8-bit counters can hold (255 x 255).
inline constexpr std::uint32_t WIZARD_MAX_TICKS = 65025;

// TMR0 overflows in a period (tenths of a millisecond) at clock kHz with the
// prescaler rate index ps: floor(floor(period / 10) * clock / 1024 / 2^(ps+1)),
// formed in 64 bits. One overflow takes 4 * 256 * 2^(ps+1) oscillator cycles.
std::uint64_t timer_ticks(std::uint32_t period, std::uint32_t clock, std::uint16_t ps);
// The period, in tenths of a millisecond, of n overflows:
// floor(n * 10240 * 2^(ps+1) / clock). The clock must not be 0.
std::uint64_t ticks_to_period(std::uint64_t n, std::uint32_t clock, std::uint16_t ps);

// A period as the pages show it: whole seconds ("12sec") from 10000 on,
// else whole milliseconds ("650msec").
std::string format_wizard_period(std::uint64_t period);

struct CTickSplit {
    std::uint32_t divisor = 0;   // the outer counter's reload value
    std::uint32_t quotient = 0;  // the inner counter's reload value; 0: one counter
};
// For n of at most 255: (n, 0). Above: the divisor d from 1 to 255 whose
// quotient q = floor(n / d) is at most 255 and whose remainder n - q*d is
// smallest (the smallest d on a tie). A count above 65025 is split as 65025.
CTickSplit split_ticks(std::uint32_t n);

// The count a software timer is built from: timer_ticks brought into 1 to
// 65025, since counts outside it reach the writer only from a hand-edited
// settings file (0 would never count, more has no split).
std::uint32_t wizard_timer_count(std::uint32_t period, std::uint32_t clock, std::uint16_t ps);
