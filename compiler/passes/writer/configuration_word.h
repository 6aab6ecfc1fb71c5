// The configuration word a PIC program is assembled with: the oscillator its
// clock needs, the watchdog on only when the program clears it, the power-up
// timer on, and code protection, brown-out reset and low-voltage programming
// off. It is written into the assembly file as a "__CONFIG" line of the names
// the chip's own include file defines, so the HEX file carries it to the
// programmer and the symbol file to the simulator: the chip runs as the
// program was compiled for it, wherever the program goes.
#pragma once

#include <cstdint>
#include <string>

class CAsmLineList;
struct CDeviceInfo;

// The "__CONFIG" line (with its "\r\n") for the chip at the clock, or empty
// when none can be named: an SX chip, a clock faster than the chip's data
// sheet allows (its row's max_clock), an include file other than the chip's
// own (whose names are not known), or a chip whose include file lacks the
// oscillator or watchdog name the clock and program need.
//
// Oscillator: the internal one at 4 MHz on a chip that has one (it runs on
// any board at that clock), else a crystal: LP up to 200 kHz, XT up to 4 MHz,
// HS above.
std::string configuration_line(const CDeviceInfo& chip, const char* include_file, std::uint32_t clock,
                               bool clears_watchdog);

// Whether the lines hold a "clrwdt" instruction: the program keeps a watchdog alive.
bool clears_watchdog(const CAsmLineList& file);
// Whether the lines already hold a "__config" directive (the program's own,
// in an asm statement), in any case.
bool has_configuration_directive(const CAsmLineList& file);

// Adds the configuration line after the include line of the file, unless the
// file has a configuration of its own or none can be named.
void add_configuration_word(CAsmLineList& file, const CDeviceInfo& chip, const char* include_file, std::uint32_t clock);
