/*
 * Converts between software timer periods and TMR0 overflow counts, and splits a count over two
 * 8-bit counters. Divisions round down, and the order of the steps decides the result.
 */
#include "compiler/ide/wizard/timer_math.h"

#include <algorithm>

std::uint64_t timer_ticks(std::uint32_t period, std::uint32_t clock, std::uint16_t ps) {
    // Whole milliseconds are taken first, so a period of 9 gives 0; 10000 at 4000 kHz with ps 7
    // gives 3906, then 15 after the shift by 8.
    const std::uint64_t cycles = static_cast<std::uint64_t>(period / 10) * clock / 1024;
    return cycles >> ((ps & 7) + 1);
}

std::uint64_t ticks_to_period(std::uint64_t n, std::uint32_t clock, std::uint16_t ps) {
    if (clock == 0) return 0;
    // n is at most 65025 where the pages use it; the product stays far below 64 bits.
    return n * (std::uint64_t{10240} << ((ps & 7) + 1)) / clock;
}

std::string format_wizard_period(std::uint64_t period) {
    if (period >= 10000) return std::to_string(period / 10000) + "sec";
    return std::to_string(period / 10) + "msec";
}

CTickSplit split_ticks(std::uint32_t n) {
    if (n <= 255) return {n, 0};
    n = std::min(n, WIZARD_MAX_TICKS);
    CTickSplit best{255, n / 255};
    std::uint32_t best_rest = n - best.quotient * 255;
    for (std::uint32_t d = 1; d < 255; ++d) {
        const std::uint32_t q = n / d;
        if (q > 255) continue;
        const std::uint32_t rest = n - q * d;
        // The tie test matters against the starting divisor 255: 510 moves from 255 x 2 to 2 x
        // 255.
        if (rest < best_rest || (rest == best_rest && d < best.divisor)) {
            best = {d, q};
            best_rest = rest;
        }
    }
    return best;
}

std::uint32_t wizard_timer_count(std::uint32_t period, std::uint32_t clock, std::uint16_t ps) {
    const std::uint64_t n = timer_ticks(period, clock, ps);
    return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(n, 1, WIZARD_MAX_TICKS));
}
