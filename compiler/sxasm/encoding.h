// The SX instruction set of the internal assembler: the 58 instruction
// patterns in native SX mnemonics, the base word of each, and how operands
// (register files, literals, bits, ports, banks, pages, jump and call
// targets) turn into the operand bits of the word.
#pragma once

#include <cstdint>
#include <string>

class CEquTable;
class CLabelTable;

// How a row's operands go into its word.
enum class SxOperandRule {
    None,           // the base word alone
    Register,       // + register file (0 to 31)
    Literal8,       // + decimal literal or defined name, 8 bits
    Literal4,       // + decimal literal or defined name, 4 bits
    LiteralOrName,  // "_name": + the EQU value as a register file; else Literal8
    Bit,            // + bit (number or name) x 32 + register file
    Port,           // + port number from the letter after "!r"
    Bank,           // + bank 0 to 7 from "010h" ... "0F0h"
    Page,           // + word address (number or name) / page size
    Jump,           // + target address, 9 bits
    Call,           // + target address, 8 bits
};

struct SxInstructionRow {
    const char* pattern;  // lower case; a blank stands for any run of blanks; '*' an operand
    std::uint16_t base;   // the 12-bit base word
    SxOperandRule rule;
};

inline constexpr int SX_ROW_COUNT = 58;
// In the order in which a line is tried against them: the first match wins.
extern const SxInstructionRow g_sx_rows[SX_ROW_COUNT];

// The operands a matched line holds.
struct SxParsedLine {
    int row = -1;
    std::string first;
    std::string second;
};

// The row that the line (its leading blanks and tabs already passed) matches,
// with its operands; false when none does. Letters match in either case,
// blanks and tabs around the operands are free, ';' starts a comment.
bool match_sx_line(const char* text, SxParsedLine& out);

// The first word of the text (past blanks and tabs) is the mnemonic of a row,
// in any case.
bool is_sx_mnemonic(const char* text);

// Decimal digits with blanks passed over anywhere; reading stops at any other
// character. 16 bits, no sign.
std::uint16_t parse_decimal(const char* text);

// The program memory's page size in words.
inline constexpr int SX_PAGE_SIZE = 512;

// What encoding needs besides the line. Errors go to the assembler-error
// reporter; `failed` is set by every error and `stop` by those after which
// the run cannot go on (a missing jump or call label).
struct SxEncodeContext {
    const CEquTable* equs = nullptr;
    const CLabelTable* labels = nullptr;
    std::int32_t address = 0;  // of the instruction being encoded
    bool failed = false;
    bool stop = false;
};

// A register operand: a decimal number, a register name, an EQU name or a
// label, optionally followed by "+" and a decimal offset; 0 to 31. An
// unknown name is reported as an error (and counts as 0 while the run goes
// on to find further errors).
std::uint16_t eval_register_operand(const char* operand, SxEncodeContext& context);

// The 12-bit word of a matched line.
std::uint16_t encode_sx_line(const SxParsedLine& line, SxEncodeContext& context);
