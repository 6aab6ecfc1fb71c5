// The SX instruction set of the internal assembler: the 58 instruction
// patterns in native SX mnemonics, the base word of each, and how operands
// (register files, literals, bits, ports, banks, pages, jump and call
// targets) turn into the operand bits of the word.
#pragma once

#include <cstdint>
#include <string>

class CEquTable;
class CLabelTable;

// What an operand names, which decides how it is read and which values it
// may take. Every value is checked against its field: none is cut to fit.
enum class SxOperandKind : std::uint8_t {
    File,           // a register file of the data memory (0 to 255); its low 5 bits go in
    Literal,        // a decimal number or defined name that fits the field; a label's
                    // address gives its low bits (the look-up code finds its data so)
    LiteralOrFile,  // "_name": a register file as File; anything else a Literal
    Bit,            // a bit number, 0 to 7, or the name of one
    Port,           // the letter of one of the chip's ports after "!r"
    Bank,           // one of the bank operands 010h ... 0F0h
    Page,           // a word address in program memory; its page number goes in
    Jump,           // a word address in program memory; its low 9 bits go in
    Call,           // a word address in the first half of a page; its low 8 bits go in
};

// Where one operand goes in the word: `bits` bits from bit `shift` on.
struct SxOperandField {
    SxOperandKind kind;
    std::uint8_t bits;
    std::uint8_t shift;
};

// One instruction form: the word is the base plus each operand's field.
struct SxInstructionRow {
    const char* pattern;  // lower case; a blank stands for any run of blanks; '*' an operand
    std::uint16_t base;   // the 12-bit base word
    std::uint8_t operand_count;
    SxOperandField operands[2];  // in the order of the pattern's '*'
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

// A register operand: a decimal number, a register name, an EQU name or a
// label, optionally followed by "+" and a decimal offset; its low 5 bits. An
// unknown name, or a file past SX_LAST_FILE, is reported as an error (and
// counts as 0 while the run goes on to find further errors).
std::uint16_t eval_register_operand(const char* operand, SxEncodeContext& context);

// The 12-bit word of a matched line.
std::uint16_t encode_sx_line(const SxParsedLine& line, SxEncodeContext& context);
