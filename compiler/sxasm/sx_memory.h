// Program memory size of an SX chip from its FUSEX word: the one rule that the
// assembler (which puts the reset jump at the last word) and the programmer
// plug-in (which must transfer that word) share.
#pragma once

#include <cstdint>

// The two low bits of FUSEX; old_device for the SX18/SX28 parts, whose
// table differs from the later chips'.
constexpr std::uint16_t sx_memory_words_for(std::uint16_t fusex, bool old_device) {
    constexpr std::uint16_t OLD[4] = {512, 1024, 2048, 4096};
    constexpr std::uint16_t NEW[4] = {512, 512, 4096, 4096};
    return (old_device ? OLD : NEW)[fusex & 3];
}

// The program memory of the SX18AC and SX28AC.
inline constexpr std::uint16_t SX_TWO_K_WORDS = 2048;
