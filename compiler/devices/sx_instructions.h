// The SX instruction set as the compiler's passes, its checks and remdo read
// it: one row per single-word mnemonic, with what the instruction does to the
// flow of the program, to the page and bank selection, and whether its
// operands may name a register. A change of an instruction's meaning is a
// change of its row; `SxInstructions.*` (compiler/passes/tests) and remdo's
// `RemdoRewrite.AJumpAfterEverySkipOfTheTableKeepsOneWord` compare
// every pass's answer with the row.
//
// Each row also holds the instruction's forms: the operands each takes, the
// base of its code word and where each operand goes in it. The internal
// assembler encodes by them, the native check and the page fixer read lines
// by them, remdo and the test model take their words from them: a new
// instruction is a new row here and nothing else. `native` marks the
// mnemonics that have forms, which are all the compiler writes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Where the chip goes after the instruction.
enum class SxFlow : std::uint8_t {
    next,   // runs on (past the next instruction too when it skips)
    jump,   // to its operand
    call,   // of its operand, then on
    leave,  // returns (ret, retp, reti, retiw, retw)
};

// What the instruction does to the page bits of STATUS.
enum class SxPageEffect : std::uint8_t {
    keep,
    select,  // "page N": the page of word N
    caller,  // "retp": the caller's page
};

// What the instruction does to the selected RAM bank.
enum class SxBankEffect : std::uint8_t {
    keep,
    select,   // "bank N"
    unknown,  // the routine it calls may select any bank
};

// What an operand names, which decides how it is read and which values it
// may take. Every value is checked against its field: none is cut to fit.
enum class SxOperandKind : std::uint8_t {
    File,           // a register file of the data memory (0 to 255); its low 5 bits go in
    Literal,        // a number or defined name that fits the field; a label's
                    // address gives its low bits (the look-up code finds its data so)
    LiteralOrFile,  // "_name": a register file as File; anything else a Literal
    Bit,            // a bit number, 0 to 7, or the name of one
    Port,           // the letter of one of the chip's ports after "!r"
    Bank,           // a register file (0 to 255) whose bank is selected: its bits 5 to 7 go in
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

// One form of an instruction: the word is the base plus each operand's field.
struct SxForm {
    const char* operands;  // lower case, after the mnemonic; '*' an operand; blanks are free
    std::uint16_t base;    // the 12-bit base word
    std::uint8_t operand_count;
    SxOperandField fields[2];  // in the order of the operands' '*'
};

inline constexpr int SX_MAX_FORMS = 15;

// Each row's own name, for the passes that tell one instruction from another
// of the same flow and effects (a bit set from one cleared, the mask "and"
// from an "or"): they ask for a row by it, never by its spelling. `and_`,
// `or_`, `xor_` and `not_` because the bare words are C++ operators.
// clang-format off
enum class SxOp : std::uint8_t {
    mov, movsz, add, sub, and_, or_, xor_, clr, inc, dec, incsz, decsz, rl, rr,
    swap, not_, setb, clrb, test, sb, snb, jmp, call, ret, retp, reti, retiw, retw,
    page, bank, nop, sleep, iread, sc, snc, sz, snz, skip, clrwdt, mode,
};
// clang-format on

struct SxInstruction {
    const char* mnemonic;  // lower case
    SxOp op;
    const char* operands;  // the forms it takes, as written ("fr,w | w,fr | w,#lit")
    bool native;           // the compiler writes it; the internal assembler encodes it
    bool skips;            // may skip the next instruction
    SxFlow flow;
    SxPageEffect page;
    SxBankEffect bank;
    // Its operands may name a register (on either side of the comma).
    bool names_register;
    // It may write the register its first operand names: a write to STATUS
    // leaves the page unknown, one to FSR the bank.
    bool writes_register;
    // It returns from the interrupt (its flow is then `leave`).
    bool interrupt_return;
    // Its forms, in the order a line is tried against them (the first that
    // covers the line wins); a form with null operands ends them.
    SxForm forms[SX_MAX_FORMS];

    int form_count() const;
};

// Every row, in the order the table lists them.
std::span<const SxInstruction> sx_instructions();

// The row of a mnemonic, in any case; nullptr for a word that is no SX
// instruction (a directive, a label, a compound instruction).
const SxInstruction* sx_instruction(std::string_view mnemonic);

// The row of the instruction an assembly line holds: its first word after
// blanks and tabs, up to a blank, a control character or ';'.
const SxInstruction* sx_instruction_of_line(const char* line);

// The operand text of an instruction line: what follows its first word (past
// blanks and tabs), up to ';' or the line end.
std::string sx_line_operands(const char* line);

// Whether the mnemonic may skip the next instruction.
bool sx_skips(std::string_view mnemonic);

// Whether an instruction line (indented by a tab or a blank) holds a skip.
bool sx_line_skips(const char* line);

// The row of an instruction line as sx_line_skips reads it: indented by a tab
// or a blank, the mnemonic in any case; nullptr for any other line.
const SxInstruction* sx_line_instruction(const char* line);

// The number an operand spells: decimal, or hexadecimal after "0x" or "$" or
// before an 'h' when it begins with a digit ("16", "0x10", "$10", "010h");
// nothing when it is none. A number too long to matter reads as
// SX_NUMBER_CAP, never as what an overflow leaves.
inline constexpr long SX_NUMBER_CAP = 1L << 40;
std::optional<long> sx_number(std::string_view operand);

// One operand as every reader of SX assembly reads it.
enum class SxOperandForm : std::uint8_t {
    number,      // "12", "0x0C", "$0C", "0Ch"
    here,        // "$", "$+n", "$-n": the address of the instruction itself
    name,        // a register, EQU or label name, with steps behind it ("_x+1", "data/256")
    unreadable,  // none of these: refused with the line and the form
};
struct SxOperandStep {
    char op;  // '+', '-', '*' or '/' (never by 0)
    long n;
};
struct SxOperand {
    SxOperandForm form = SxOperandForm::unreadable;
    long number = 0;                   // of a number
    std::string name;                  // of a name
    std::vector<SxOperandStep> steps;  // behind "$" or the name, worked left to right
    // The base ("$"'s address, the name's value) with the steps worked on it.
    long value_from(long base) const;
};
// Blanks anywhere in the text are passed over.
SxOperand sx_read_operand(std::string_view text);

// The text of the refusal of an operand that reads as none of the forms.
std::string sx_unreadable_operand(std::string_view operand);

// Why a value does not fit the operand's field, in a sentence that names
// the operand as written ("Literal '300' does not fit in 8 bits (0 to
// 255)"); empty when it fits. `memory_words` bounds the program addresses.
// A label's value fits every literal: its low bits go in.
std::string sx_field_fault(const SxOperandField& field, long value, std::string_view operand, long memory_words);

// The operand bits of a value that fits its field.
std::uint16_t sx_field_bits(const SxOperandField& field, long value);

// A line read by the forms.
struct SxParsedLine {
    const SxInstruction* instruction = nullptr;
    const SxForm* form = nullptr;
    std::string first;  // the operands, blanks removed
    std::string second;
};

// The form that the line (leading blanks and tabs passed over) matches: its
// first word is a native mnemonic in any case, and the rest is one of that
// mnemonic's forms, letters in either case, blanks free around the
// operands, up to the end or ';'. False when none does.
bool match_sx_line(const char* text, SxParsedLine& out);

// What an assembly line is, as every pass reads it.
enum class SxLineKind : std::uint8_t {
    empty,        // blanks and control characters only
    comment,      // a ';' comment, in the first column or indented
    label,        // a word in the first column: a label, with what follows it
                  // ("loop", "arr001_ dw 1", "LIM equ 5")
    directive,    // an indented word that no row has: org, reset, device, id,
                  // watch, or a word the native check refuses
    instruction,  // an indented mnemonic of a row, in any case; the compiler's
                  // bank and page lines are the instructions of their rows,
                  // one word each, which select a bank or a page
};

// One line as the table reads it: the passes ask it for the row, the form
// and the operands, never the text for a spelling.
struct SxLine {
    SxLineKind kind = SxLineKind::empty;
    std::string word;                            // the first word as written
    const SxInstruction* instruction = nullptr;  // of an instruction line
    const SxForm* form = nullptr;                // the form its operands take; nullptr for none
    std::string first;                           // the form's operands, blanks removed
    std::string second;

    bool is(SxOp op) const { return instruction && instruction->op == op; }
    // The line's form is the row's form with these operands ("w,#*").
    bool has_form(std::string_view operands) const;
    // A bank or page line: its row selects a bank or a page.
    bool selects() const;
};

SxLine sx_read_line(const char* text);

// The callee of the line's call instruction, as written: the word of its
// operand ("_f" of "\tcall _f ; comment" or of "loop CALL _f", a label
// before it read as such); empty for a line that holds no call. A label that
// holds the letters ("xcall", "call" itself) is no call.
std::string sx_line_callee(const char* line);

// The words of a code page.
inline constexpr long SX_PAGE_WORDS = 512;

// Why an instruction line written by hand cannot be assembled, in a
// sentence that quotes the line: a native mnemonic that none of its forms
// covers, an operand that reads as none of the operand forms, or a number
// that does not fit its field (program addresses below `memory_words`).
// Empty when nothing is known to be wrong before the names are: a word that
// is no native mnemonic, a directive or a label is left to the native check.
std::string sx_written_line_fault(const char* line, long memory_words);

// Whether the operand names STATUS, which holds the page bits.
bool sx_names_status(std::string_view operand);

// Whether an instruction with this row and first operand may leave the page
// bits unknown to the code after it: a write to STATUS (from W or computed),
// which the page fixer follows with a page line before the next jump or call.
bool sx_writes_page_bits(const SxInstruction& row, std::string_view first_operand);

// The same for an assembly line ("\tmov STATUS, w").
bool sx_line_writes_page_bits(const char* line);
