/*
 * Turns number ranges into message text, reads numbers the user typed, and puts the settings back
 * to their defaults. The reader makes one pass over sign, prefix, digits and fraction, and
 * is_number stays false unless that pass ends exactly at the end of the text. A caller tests the
 * result with within(), since a huge number leaves value at 0.
 */
#include "velmo/engine/settings.h"

#include <cstdint>
#include <cstdio>

namespace velmo {

std::string range_text(NumberRange range) {
    char hex[24];
    std::snprintf(hex, sizeof hex, "0x%llX", static_cast<unsigned long long>(range.highest));
    return std::to_string(range.lowest) + " to " + std::to_string(range.highest) + " (" + hex + ")";
}

WrittenNumber read_written_number(const std::string& text) {
    WrittenNumber result;
    std::size_t at = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) at = 1;
    unsigned base = 10;
    if (text.size() > at + 1 && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X')) {
        base = 16;
        at += 2;
    }
    const std::size_t first_digit = at;
    std::uint64_t magnitude = 0;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        unsigned digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            break;
        }
        // Tests before multiplying, so the 64-bit magnitude can't wrap round. The scan goes on
        // after an overflow because a later stray character must still make the text no number.
        if (magnitude > (UINT64_MAX - digit) / base) {
            result.huge = true;
        } else {
            magnitude = magnitude * base + digit;
        }
    }
    // Catches "", "-", "0x" and ".5", which have no digit where the whole part belongs; "12."
    // passes and reads as 12.
    if (at == first_digit) return result;
    if (base == 10 && at < text.size() && text[at] == '.') {
        // A decimal fraction is cut off; its digits must still be digits.
        for (++at; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        }
    }
    if (at != text.size()) return result;
    result.is_number = true;
    // Keeps the negation below from overflowing; -9223372036854775808 therefore counts as huge
    // too.
    if (magnitude > static_cast<std::uint64_t>(INT64_MAX)) result.huge = true;
    if (!result.huge)
        result.value = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    return result;
}

void Settings::reset_to_defaults() {
    // The defaults come from the member initialisers in the struct. debugMode and the run state,
    // configSet included, keep their values.
    const Settings defaults;
    watchdog = defaults.watchdog;
    powerup = defaults.powerup;
    codeProtect = defaults.codeProtect;
    cfg = defaults.cfg;
    spinVal = defaults.spinVal;
    portVal = defaults.portVal;
    portString = defaults.portString;
    configWord = defaults.configWord;
    checkForCable = defaults.checkForCable;
    Version1 = defaults.Version1;
    useSpinVal = defaults.useSpinVal;
    IgnoreHEXFuse = defaults.IgnoreHEXFuse;
    Verify = defaults.Verify;
    BrownOut = defaults.BrownOut;
    LVP = defaults.LVP;
    PICtype = defaults.PICtype;
    maxPICmemory = defaults.maxPICmemory;
    acceptStopProgramming = defaults.acceptStopProgramming;
}

}  // namespace velmo
