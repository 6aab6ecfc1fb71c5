// The programmer's settings and the state of its runs: one record for the life
// of the process, filled from the registry, the command line and the
// configuration dialog, read and written by the driver and the run.
#pragma once

#include <cstdint>
#include <string>

namespace velmo {

// The highest values the settings take: the oscillator group's last item
// (RC), the 14 bits of a configuration word, and the largest program memory
// of a 14-bit PICmicro in words (a device list's MEMSIZE beyond it reads as
// no size).
inline constexpr std::uint16_t HIGHEST_OSCILLATOR = 3;
inline constexpr std::uint16_t HIGHEST_CONFIG_WORD = 0x3FFF;
inline constexpr std::int32_t LARGEST_PROGRAM_MEMORY = 8192;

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
