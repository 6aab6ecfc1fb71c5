// The check of a finished PIC assembly file that every jump and call finds
// its target's code page selected and every instruction on a banked register
// finds that register's RAM bank selected. The page fixer and the bank lines
// decide where the select bits are set; this check does not trust them: it
// follows the code as the chip runs it, from the reset word, the interrupt
// entry and the entry of every called routine, through every jump, skip,
// call and computed jump, and keeps for each select bit whether it is known
// to be 0 or 1 there. Nothing is assumed where the code does not set it: a
// routine's entry knows only the page its call selected, the interrupt entry
// nothing, and after a call every bit that the routine (or one it calls) may
// change is unknown. A label reached by several paths knows only what they
// all agree on.
//
// The first instruction found wrong is reported as an assembler error that
// names its line, so the compile fails instead of writing code that jumps to
// the wrong page or works on another variable.
#pragma once

#include <cstdint>

class CAsmAnalyser;
class CAsmLineList;

// Where the select bits of a chip group live, as the final pass writes them.
struct CPicSelectBits {
    // The register (by address) and bit number of page bit 0 and 1 and of
    // bank bit 0 and 1.
    std::uint8_t page_register;
    std::uint8_t page_bit[2];
    std::uint8_t bank_register;
    std::uint8_t bank_bit[2];
    // How many page bits and bank bits the chip uses (0 to 2 each).
    int page_bits;
    int bank_bits;
    // The bank bits are 0 after a reset (the 14-bit chips; the 12-bit chips
    // keep them in FSR, which a reset leaves as it was).
    bool banks_cleared_at_reset;
    // The chip has an interrupt vector at word 4.
    bool interrupt_vector;
};

// The bits of the current chip (the 14-bit chips: PCLATH bits 3 and 4, RP0
// and RP1; the PIC16C5X chips: PA0, PA1 and FSR bits 5 and 6; the PIC12C5XX
// chips: PA0 and FSR bits 5 and 6), with as many page and bank bits as its
// code pages and RAM banks need.
CPicSelectBits current_chip_select_bits();

// Checks the final lines of the current chip's compile (page and bank lines
// already turned into bit instructions). Returns false after reporting the
// first fault.
bool check_pic_select_bits(const CAsmLineList& list, const CAsmAnalyser& analyser, const CPicSelectBits& bits);
