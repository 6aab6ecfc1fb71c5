// The programmer's settings and the state of its runs: one record for the life
// of the process, filled from the registry, the command line and the
// configuration dialog, read and written by the driver and the run.
#pragma once

#include <cstdint>
#include <string>

namespace velmo {

// The highest values the settings take: the oscillator group's last item
// (RC), the 14 bits of a configuration word, the largest program memory of a
// 14-bit PICmicro in words (a device list's MEMSIZE beyond it is refused),
// and the largest delay value: a million extra clock reads to each delay unit
// make a half bit last a good part of a second, far slower than any cable
// needs, and every run still ends.
inline constexpr std::uint16_t HIGHEST_OSCILLATOR = 3;
inline constexpr std::uint16_t HIGHEST_CONFIG_WORD = 0x3FFF;
inline constexpr std::int32_t LARGEST_PROGRAM_MEMORY = 8192;
inline constexpr std::int32_t LARGEST_DELAY_VALUE = 1000000;

// A number field of the settings: its name as the user meets it and the
// values it takes.
struct NumberRange {
    std::int64_t lowest;
    std::int64_t highest;
};
// A port is its data register at the address and its status register at the
// next one: both must be 16-bit addresses (0 is no port).
inline constexpr NumberRange PORT_RANGE{0, 0xFFFE};
// The port that -lpt names for a run: an address (the settings' 0, no port
// set, names none).
inline constexpr NumberRange PORT_OPTION_RANGE{1, 0xFFFE};
inline constexpr NumberRange CONFIG_WORD_RANGE{0, HIGHEST_CONFIG_WORD};
inline constexpr NumberRange OSCILLATOR_RANGE{0, HIGHEST_OSCILLATOR};
inline constexpr NumberRange DELAY_RANGE{0, LARGEST_DELAY_VALUE};
inline constexpr NumberRange MEMORY_RANGE{1, LARGEST_PROGRAM_MEMORY};
inline constexpr NumberRange CONFIG_SET_RANGE{0, 0x7FFFFFFF};

// "0 to 16383 (0x3FFF)": the range as a message gives it.
std::string range_text(NumberRange range);

// A number the user wrote, read whole: decimal digits (a fraction after a
// point is cut off) or "0x" and hexadecimal digits, a minus sign before
// either. Nothing else is a number: no blanks, no exponent, no sign alone.
// A value of more digits than 64 bits hold reads as out of every range.
struct WrittenNumber {
    bool is_number = false;
    bool huge = false;
    std::int64_t value = 0;
    bool within(NumberRange range) const {
        return is_number && !huge && value >= range.lowest && value <= range.highest;
    }
};
WrittenNumber read_written_number(const std::string& text);

struct Settings {
    std::int32_t spinVal = 1;
    std::uint16_t portVal = 888;
    std::uint16_t cfg = 3;
    std::uint16_t configWord = 16371;
    bool watchdog = false;
    bool powerup = false;
    bool codeProtect = true;  // true: not protected
    bool useSpinVal = false;
    bool checkForCable = true;
    bool Version1 = false;
    bool BrownOut = false;
    bool LVP = false;
    bool IgnoreHEXFuse = false;
    bool Verify = false;
    bool debugMode = false;
    std::string PICtype = "[default]";
    std::string portString = "0x378";
    std::int32_t maxPICmemory = 1024;
    bool acceptStopProgramming = false;

    // Run state.
    // Set for a run that a program starts (a file on the command line): no
    // one watches it, so it always reads the chip back, whatever Verify says,
    // and never waits for a file to be chosen.
    bool unattended = false;
    // The configuration word was given on the command line (-cfg): a HEX
    // file's own word that replaces it is told in the run's report.
    bool configWordGiven = false;
    bool cancelRequested = false;
    bool wordFailed = false;
    bool runError = false;
    std::int32_t runResult = 0;
    std::int32_t configSet = 0;
    std::int32_t callsPerMs = 0;
    std::int32_t callsPerUs = 0;
    std::int32_t progressCount = 0;
    std::int32_t wordsUsed = 0;
    std::string exeFolder;

    // Sets every registry-backed setting back to its default.
    void reset_to_defaults();
};

}  // namespace velmo
