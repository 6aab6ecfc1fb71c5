// The names of the chip's registers, which variables keep without the
// leading '_' and which table look-ups compare as written.
#pragma once

#include <cstdint>

// 1 when the name is a register name of the current target's family (the
// family of the current chip when no compiler exists), else 0.
//   PIC: TMR0 PCL STATUS FSR PORTA PORTB EEDATA EEADR PCLATH INTCON OPTION_REG
//        TRISA TRISB EECON1 EECON2 INDF (exact).
//   SX:  RTCC PC STATUS FSR INDF (exact); RA RB RC !RA !RB !RC M !OPTION
//        (without regard to case).
int is_predefined_register(const char* name);
// The same test for an explicit family (1 PIC, 2 SX).
int is_predefined_register_of(std::uint32_t family, const char* name);

// 0 when both texts are equal character for character, else 1. A null text
// equals only a null text.
int compare_exact(const char* a, const char* b);

// One register that each compile unit enters into its scope.
struct CRegisterEntry {
    const char* name;
    int address;  // -1: none; the back end places it like any variable
};

// The registers a unit enters, in order: for the PIC family TMR0 1, PCL 2,
// STATUS 3, FSR 4, INDF 0, PORTA 5, PORTB 6 and then EEDATA 8, EEADR 9,
// PCLATH 10, INTCON 11, OPTION_REG 0x81, TRISA 0x85, TRISB 0x86, EECON1 0x88,
// EECON2 0x89 or, for the 12-bit chips, C5X_tmp; for any other family RTCC 1,
// PC 2, STATUS 3, FSR 4, RA 5, RB 6, RC 7, INDF 0. *count receives the number.
const CRegisterEntry* entered_registers(std::uint32_t family, bool twelve_bit, int* count);

// 1 when the name is one of the registers entered for the current chip
// (its family and 12-bit test), compared exactly, else 0.
int is_entered_register_name(const char* name);
