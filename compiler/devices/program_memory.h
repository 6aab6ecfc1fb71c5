// The program memory of each PIC and SX chip, in instruction words: what a
// program may fill at most, whatever the code pages hold.
#pragma once

#include <cstdint>

struct CDeviceInfo;

// The number of program words of the chip, as its catalogue row gives them;
// 0 for a null record.
std::uint32_t program_memory_words(const CDeviceInfo* device);
