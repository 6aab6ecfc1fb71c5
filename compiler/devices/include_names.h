// The names that a chip's assembler include file defines (registers, bits,
// configuration values), so that the compiler can tell before writing an
// instruction whether the assembler will know a name the program gives it.
#pragma once

#include "compiler/devices/catalogue.h"

// 1 when the include file is the chip's own: the file name at the end of the
// path (after the last '/' or '\') equals that of device_include_file, case
// aside. 0 for an SX chip (its include files are not known here), a
// differently named file, an empty name and null.
int is_chip_include_file(const CDeviceInfo* device, const char* include_file);

// 1 when the names of the chip's own include file are listed here (every PIC
// chip of the catalogue); 0 for an SX chip, an unlisted chip and null.
int chip_include_names_listed(const CDeviceInfo* device);

// 1 when the chip's own include file defines the name, compared exactly (the
// assembler tells case); 0 otherwise, and for SX chips and null.
int chip_include_defines(const CDeviceInfo* device, const char* name);

// The address that the chip's own include file gives the register name (one
// of its "Register Files" section: PORTD, TRISD, PIR1, ...), compared exactly;
// -1 for a name that is no register there, an SX chip and null.
int chip_include_register_address(const CDeviceInfo* device, const char* name);

// 1 when the chip is an SX chip and the name is one of its status register's
// bits (C, DC, Z, PD, TO, PA0-PA2), which its assembler knows in any case
// without an include file; 0 otherwise.
int sx_status_bit_name(const CDeviceInfo* device, const char* name);
