// The instruction patterns of the PIC chips: the mnemonic table with which the
// page fixers recognise instruction lines and the line parser decodes them.
#pragma once

#include <cstddef>
#include <cstdint>

struct CAsmPattern {
    // The mnemonic, a blank and the operands; "*" stands for an operand,
    // "f" and "w" for the destination.
    const char* text;
    std::uint32_t opcode;
};

inline constexpr int ASM_PATTERN_COUNT = 52;

// Examined in this order; the first that matches wins.
extern const CAsmPattern g_asm_patterns[ASM_PATTERN_COUNT];

// 1 when the word at the text, which ends at a blank, a control character,
// ';' or the end, is the mnemonic of one of the patterns: an instruction or
// the compiler's page line, in any case (read_pic_indented).
int is_pattern_mnemonic_word(const char* text);

struct PicInstruction;

// The row of the PIC instruction table whose form the pattern of the opcode
// is; nullptr for "page" and for an opcode of no pattern.
const PicInstruction* pattern_instruction(std::uint32_t opcode);

// Whether the opcode's form puts its result into the register it names: the
// destination f, or an instruction without a destination that writes it
// ("clrf", "movwf"). Bit instructions ("bcf", "bsf") are not such forms.
bool pattern_writes_register(std::uint32_t opcode);

// Whether the opcode's form leaves W as it was.
bool pattern_keeps_w(std::uint32_t opcode);
