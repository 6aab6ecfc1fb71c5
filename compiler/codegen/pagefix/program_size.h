// The one refusal of a program that its chip's program memory cannot hold,
// shared by the final passes of every target.
#pragma once

#include <cstdint>

struct CDeviceInfo;

// True when `words` words of program fit the chip's program memory (or the
// size of the chip is not known); otherwise reports "The program needs %d
// words of program memory; the <chip> has %d", marks the compile as failed
// and answers false.
bool program_fits(std::int32_t words, const CDeviceInfo* device);
