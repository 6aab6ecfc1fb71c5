// The encoding of the internal SX assembler: how the operands of a line
// that a form of the instruction table covers (register files, literals,
// bits, ports, banks, pages, jump and call targets) turn into the operand
// bits of the form's word, names looked up in the chip's, the EQU and the
// label tables.
#pragma once

#include <cstdint>
#include <string>

#include "compiler/devices/sx_instructions.h"

class CEquTable;
class CLabelTable;

// The forms and the operand reader are the instruction table's
// (compiler/devices/sx_instructions.h).
// The first word of the text (past blanks and tabs) is the mnemonic of a row,
// in any case.
bool is_sx_mnemonic(const char* text);

// Decimal digits with blanks passed over anywhere; reading stops at any other
// character. No sign; a number too long to matter reads as SX_DECIMAL_CAP,
// never as what is left after an overflow.
inline constexpr std::int32_t SX_DECIMAL_CAP = 100000000;
std::int32_t parse_decimal(const char* text);

// The program memory's page size in words.
inline constexpr int SX_PAGE_SIZE = 512;

// The largest register file an operand may name: the data memory's
// addresses, of which the instruction holds the low 5 bits (the bank line
// selects the rest).
inline constexpr std::int32_t SX_LAST_FILE = 255;

// What encoding needs besides the line. Errors go to the assembler-error
// reporter; `failed` is set by every error and `stop` by those after which
// the run cannot go on (a missing jump or call label). The ports an operand
// may name are the current chip's.
struct SxEncodeContext {
    const CEquTable* equs = nullptr;
    const CLabelTable* labels = nullptr;
    std::int32_t address = 0;          // of the instruction being encoded
    std::int32_t memory_words = 4096;  // program memory: jump, call and page targets lie below
    bool failed = false;
    bool stop = false;
};

// A register operand: a number, a register name, an EQU name or a label,
// optionally followed by steps ("+1"); its low 5 bits. An
// unknown name, or a file past SX_LAST_FILE, is reported as an error (and
// counts as 0 while the run goes on to find further errors).
std::uint16_t eval_register_operand(const char* operand, SxEncodeContext& context);

// The 12-bit word of a matched line.
std::uint16_t encode_sx_line(const SxParsedLine& line, SxEncodeContext& context);
