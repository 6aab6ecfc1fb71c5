// The instruction sets of the 12-bit and 14-bit PIC cores as the compiler's
// passes and checks read them: one row per mnemonic, with the cores that have
// it, what it does to the flow of the program, to W and to the register its
// first operand names. A change of an instruction's meaning is a change of its
// row; `PicInstructions.*` (compiler/passes/tests) compares every pass's
// answer with the row.
//
// The page and bank bits are bits of registers (STATUS, FSR or PCLATH, by
// core), so an instruction selects a page or bank by writing that register:
// `writes_register` and `bit` tell the checks which writes those are.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

enum class PicCore : std::uint8_t { twelve_bit, fourteen_bit };

// Where the chip goes after the instruction.
enum class PicFlow : std::uint8_t {
    next,   // runs on (past the next instruction too when it skips)
    jump,   // to its operand
    call,   // of its operand, then on
    leave,  // returns (return, retfie, retlw)
};

// Each row by name, in the order of the table: a pass that needs one
// instruction asks whether a line's row is it, never what the line spells.
enum class PicOp : std::uint8_t {
    addwf,
    andwf,
    clrf,
    clrw,
    comf,
    decf,
    decfsz,
    incf,
    incfsz,
    iorwf,
    movf,
    movwf,
    nop,
    rlf,
    rrf,
    subwf,
    swapf,
    xorwf,
    bcf,
    bsf,
    btfsc,
    btfss,
    andlw,
    call,
    clrwdt,
    goto_,
    iorlw,
    movlw,
    option,
    retlw,
    sleep,
    tris,
    xorlw,
    addlw,
    sublw,
    return_,
    retfie,
};

// What the instruction does to W.
enum class PicW : std::uint8_t {
    keep,
    load,         // takes a new value (a literal, a result, the callee's)
    destination,  // the result goes to W when the destination is w, else to the register
};

struct PicInstruction {
    const char* mnemonic;  // lower case
    PicOp op;
    const char* operands;  // "f,d" (register, destination), "f,b" (register, bit), "f", "k" (literal), ""
    bool twelve_bit;       // the 12-bit core has it
    bool fourteen_bit;     // the 14-bit core has it
    bool skips;            // may skip the next instruction
    PicFlow flow;
    PicW w;
    // Its first operand names a file register.
    bool names_register;
    // It may change the register it names (with the destination f, where it
    // takes one): a write of STATUS, FSR or PCLATH may change the page or bank
    // selected. A bit instruction ("f,b") changes the one bit.
    bool writes_register;
    // It returns from the interrupt (its flow is then `leave`).
    bool interrupt_return;
};

// Every row, in the order the table lists them.
std::span<const PicInstruction> pic_instructions();

// Whether the core has the row's instruction.
bool pic_core_has(const PicInstruction& row, PicCore core);

// The row of a mnemonic, in any case; nullptr for a word that is no PIC
// instruction (a directive, a label, "page" or "bank").
const PicInstruction* pic_instruction(std::string_view mnemonic);

// The assembler's long call and jump ("lcall", "lgoto", in any case), which
// select the page themselves and are no rows of the table (each is several
// words): their flow, call or jump; nothing for any other word.
std::optional<PicFlow> pic_long_form_flow(std::string_view word);

// The row of the instruction word at the text: a mnemonic in any case, ended
// by a blank, a control character, ';' or the end; nullptr for any other word.
const PicInstruction* pic_word_instruction(const char* word);

// The row of an instruction line as the compiler writes it ("\tgoto label"):
// a tab, then the instruction word; nullptr for any other line.
const PicInstruction* pic_line_instruction(const char* line);

// Whether an instruction line ("\tbtfsc STATUS, Z", as pic_line_instruction
// reads it) holds a skip.
bool pic_line_skips(const char* line);

// Whether the line's instruction (as pic_line_instruction reads it) goes on
// as the flow says: "\tgoto" jumps, "\tcall" calls, "\tretlw" leaves.
bool pic_line_flows(const char* line, PicFlow flow);

// Whether the line's instruction (as pic_line_instruction reads it) returns
// from the interrupt; a comment or an operand that names it does not.
bool pic_line_returns_from_interrupt(const char* line);

// What an assembly line holds, as every PIC pass reads it.
enum class PicLineKind : std::uint8_t {
    blank,        // nothing but blanks and the line end
    comment,      // ';' first, past the blanks
    label,        // a word in the first column; `operands` holds what follows it
    instruction,  // an indented mnemonic of the table, in any case
    page,         // the compiler's own page line: "page" and the page's first word
    bank,         // the compiler's own bank line: "bank" and a bank number or a variable (or
                  // nothing, which the post pass refuses)
    directive,    // any other indented word (org, equ, irp, a macro, ...)
};

// One line read: its kind, the row of an instruction and the operands as
// written. The texts point into the line and end before a ';' comment or the
// line end; blanks around each are cut.
struct PicParsedLine {
    PicLineKind kind = PicLineKind::blank;
    const PicInstruction* row = nullptr;  // of an instruction
    std::string_view word;                // the mnemonic, label or directive as written
    std::string_view operands;            // everything after the word
    std::string_view first;               // before the first comma: the register, literal or label
    std::string_view second;              // after it: the destination or the bit

    // The line is the instruction.
    bool is(PicOp op) const { return row && row->op == op; }
    // The line is the instruction, in any case, with this first operand as
    // written ("\tADDWF PCL, F" is addwf with PCL; a register's name is
    // case-sensitive, as the assembler reads it).
    bool is(PicOp op, std::string_view first_operand) const;
    // The destination of an "f,d" instruction is W ("w", "W" or 0).
    bool to_w() const;
};

// The line in any case: "\tGOTO label_0001" reads as "\tgoto label_0001",
// "\tPAGE 2048" as the compiler's page line.
PicParsedLine read_pic_line(const char* line);
// The text past a line's indentation ("goto label_0001"), read as the
// indented line it stands in.
PicParsedLine read_pic_indented(const char* text);
// The kind alone, as read_pic_line and read_pic_indented give it, read from
// the first word without the operands: for the passes that ask only what a
// line is, over every line of the file.
PicLineKind pic_line_kind(const char* line);
PicLineKind pic_indented_kind(const char* text);
// The row of the line's instruction, as read_pic_line gives it (null for a
// line that is no instruction, a label line among them), read from the first
// word alone.
const PicInstruction* pic_line_row(const char* line);
// Both, from one read of the first word: what pic_line_kind and pic_line_row
// give.
struct PicLineHead {
    PicLineKind kind = PicLineKind::blank;
    const PicInstruction* row = nullptr;
};
PicLineHead pic_line_head(const char* line);

// The callee of the line's call instruction, as written: the word of its
// operand ("_f" of "\tcall _f ; comment" or of "loop CALL _f", a label
// before it read as such); empty for a line that holds no call. A label that
// holds the letters ("xcall", "call" itself) is no call.
std::string_view pic_line_callee(const char* line);
// False for a line that pic_line_callee need not read: a tab, then a letter
// other than c in either case (nearly every instruction line the compiler
// writes); true for any other line, which may hold a call.
inline bool pic_line_may_call(const char* line) {
    if (!line) return false;
    if (line[0] != '\t') return true;
    const char letter = static_cast<char>(line[1] | 0x20);
    return letter == 'c' || letter < 'a' || letter > 'z';
}

// Whether the line is the compiler's own page line.
bool is_pic_page_line(const char* line);
// The same of the text past a line's indentation, read as the indented line
// it stands in (pic_indented_kind's page).
bool is_pic_page_text(const char* text);
// Whether the line is the compiler's own bank line (pic_line_kind's bank).
bool is_pic_bank_line(const char* line);
// The first word of the page that the compiler's page line selects: its
// operand's leading decimal digits (0 without any; a number past every
// chip's memory reads as such, never wrapped); nothing for another line.
std::optional<std::int32_t> pic_page_line_address(const char* line);

// The number an operand spells as the PIC assembler reads it: its radix
// default is hexadecimal ("300" is 0x300, "017" is 0x17), with 0x1F, 1Fh,
// H'1F', D'31', .31, B'11111', O'37', 37o, 'a' and A'a'; nothing for a name
// or an expression, which the assembler works out.
std::optional<long> pic_number(std::string_view operand);

// Why an instruction line written by hand cannot be assembled as written, in
// a sentence that names the operand, its field and the line: a literal past
// 8 bits, a jump or call past the program memory (`memory_words`), a 12-bit
// call past the first 256 words of its page, a register past the core's
// registers or a bit past 7. Empty when nothing is known to be wrong: the
// assembler takes names, expressions and other words as it does.
std::string pic_written_line_fault(const char* line, PicCore core, long memory_words);

// The core register an operand names: PCL (2), STATUS (3), FSR (4) or
// PCLATH (10), by the assembler's name or by number in any bank (0x83 is
// STATUS on the 14-bit core); -1 for any other operand.
int pic_core_register(std::string_view operand, PicCore core);

// A bit operand as a number: the STATUS bits by name (C, DC, Z, PD, TO, RP0,
// RP1, IRP, PA0 to PA2), else a number as pic_number reads it; -1 otherwise.
int pic_bit_number(std::string_view operand);

// Whether the line's instruction may change the bank that direct addressing
// reaches: RP0 or RP1 of STATUS on the 14-bit core (IRP selects only for
// INDF), bit 5 or 6 of FSR on the 12-bit core; a write of the whole register
// too.
bool pic_line_writes_bank_bits(const PicParsedLine& line, PicCore core);

// Whether the line's instruction may change the page a goto or call reaches:
// PA0 or PA1 of STATUS on the 12-bit core, bit 3 or 4 of PCLATH on the
// 14-bit core; a write of the whole register too.
bool pic_line_writes_page_bits(const PicParsedLine& line, PicCore core);
