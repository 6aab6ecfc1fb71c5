// The names of the chip's registers, which variables keep without the
// leading '_' and which table look-ups compare as written.
#pragma once

#include <cstdint>

#include "compiler/devices/catalogue.h"

// 1 when the name is a register name of the current target's family (the
// family of the current chip when no compiler exists), else 0. On a 14-bit
// PIC chip only the registers that chip has count (chip_registers): a name
// such as EEDATA on a chip without data EEPROM is an ordinary name there.
int is_predefined_register(const char* name);
// The test by the family's whole list (1 PIC, 2 SX: family_registers of the
// catalogue), its registers compared exactly and its names of any case
// without regard to case.
int is_predefined_register_of(std::uint32_t family, const char* name);

// 1 when the name is the SX mode register's (M, in any case) and the current
// family is the SX, else 0. Only a global of that name is the register: a
// parameter or local so named is a variable of its own.
int is_mode_register_name(const char* name);

// 0 when both texts are equal character for character, else 1. A null text
// equals only a null text.
int compare_exact(const char* a, const char* b);

// One register that each compile unit enters into its scope (address -1:
// none; the back end places it like any variable).
using CRegisterEntry = CChipRegister;

// The registers a unit enters, in order, for a target family and chip: the
// register set of the chip's catalogue row, or, for a chip of another family
// (or none), the family's (family_registers). *count receives the number.
const CRegisterEntry* entered_registers(std::uint32_t family, const CDeviceInfo* device, int* count);

// 1 when the name is one of the registers entered for the current chip
// (its family and 12-bit test), compared exactly, else 0.
int is_entered_register_name(const char* name);
