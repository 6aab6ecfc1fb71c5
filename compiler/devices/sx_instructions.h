// The SX instruction set as the compiler's passes, its checks and remdo read
// it: one row per single-word mnemonic, with what the instruction does to the
// flow of the program, to the page and bank selection, and whether its
// operands may name a register. A change of an instruction's meaning is a
// change of its row; `SxInstructions.*` (compiler/passes/tests) and remdo's
// `RemdoRewrite.AJumpAfterEverySkipOfTheTableKeepsOneWord` compare
// every pass's answer with the row.
//
// The instruction forms and their code words are the internal assembler's
// (compiler/sxasm/encoding.cpp); `native` marks the mnemonics that it and the
// page fixer accept, which are all the compiler writes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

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

struct SxInstruction {
    const char* mnemonic;  // lower case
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
};

// Every row, in the order the table lists them.
std::span<const SxInstruction> sx_instructions();

// The row of a mnemonic, in any case; nullptr for a word that is no SX
// instruction (a directive, a label, a compound instruction).
const SxInstruction* sx_instruction(std::string_view mnemonic);

// The row of the instruction an assembly line holds: its first word after
// blanks and tabs, up to a blank, a control character or ';'.
const SxInstruction* sx_instruction_of_line(const char* line);

// Whether the mnemonic may skip the next instruction.
bool sx_skips(std::string_view mnemonic);

// Whether an instruction line (indented by a tab or a blank) holds a skip.
bool sx_line_skips(const char* line);

// The row of an instruction line as sx_line_skips reads it: indented by a tab
// or a blank, the mnemonic in any case; nullptr for any other line.
const SxInstruction* sx_line_instruction(const char* line);

// The number an operand spells: decimal, or hexadecimal after "0x" or "$" or
// before an 'h' ("16", "0x10", "$10", "010h"); nothing when it is none.
std::optional<long> sx_number(std::string_view operand);

// Whether the operand names STATUS, which holds the page bits.
bool sx_names_status(std::string_view operand);

// Whether an instruction with this row and first operand may leave the page
// bits unknown to the code after it: a write to STATUS (from W or computed),
// which the page fixer follows with a page line before the next jump or call.
bool sx_writes_page_bits(const SxInstruction& row, std::string_view first_operand);

// The same for an assembly line ("\tmov STATUS, w").
bool sx_line_writes_page_bits(const char* line);
