#include "compiler/devices/pic_instructions.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "compiler/support/str.h"

namespace {

using F = PicFlow;
using W = PicW;

// clang-format off
constexpr std::array<PicInstruction, 37> ROWS{{
    // mnemonic  operands 12-bit  14-bit  skips  flow      W               register writes  interrupt
    {"addwf",  "f,d",   true,  true,  false, F::next,  W::destination, true,  true, false},
    {"andwf",  "f,d",   true,  true,  false, F::next,  W::destination, true,  true, false},
    {"clrf",   "f",     true,  true,  false, F::next,  W::keep,        true,  true, false},
    {"clrw",   "",      true,  true,  false, F::next,  W::load,        false, false, false},
    {"comf",   "f,d",   true,  true,  false, F::next,  W::destination, true,  true, false},
    {"decf",   "f,d",   true,  true,  false, F::next,  W::destination, true,  true, false},
    {"decfsz", "f,d",   true,  true,  true,  F::next,  W::destination, true,  true, false},
    {"incf",   "f,d",   true,  true,  false, F::next,  W::destination, true,  true, false},
    {"incfsz", "f,d",   true,  true,  true,  F::next,  W::destination, true,  true, false},
    {"iorwf",  "f,d",   true,  true,  false, F::next,  W::destination, true,  true, false},
    // "movf f,f" writes back the value it read: only the Z flag changes.
    {"movf",   "f,d",   true,  true,  false, F::next,  W::destination, true,  false, false},
    {"movwf",  "f",     true,  true,  false, F::next,  W::keep,        true,  true, false},
    {"nop",    "",      true,  true,  false, F::next,  W::keep,        false, false, false},
    {"rlf",    "f,d",   true,  true,  false, F::next,  W::destination, true,  true, false},
    {"rrf",    "f,d",   true,  true,  false, F::next,  W::destination, true,  true, false},
    {"subwf",  "f,d",   true,  true,  false, F::next,  W::destination, true,  true, false},
    {"swapf",  "f,d",   true,  true,  false, F::next,  W::destination, true,  true, false},
    {"xorwf",  "f,d",   true,  true,  false, F::next,  W::destination, true,  true, false},
    {"bcf",    "f,b",   true,  true,  false, F::next,  W::keep,        true,  true, false},
    {"bsf",    "f,b",   true,  true,  false, F::next,  W::keep,        true,  true, false},
    {"btfsc",  "f,b",   true,  true,  true,  F::next,  W::keep,        true,  false, false},
    {"btfss",  "f,b",   true,  true,  true,  F::next,  W::keep,        true,  false, false},
    {"andlw",  "k",     true,  true,  false, F::next,  W::load,        false, false, false},
    {"call",   "k",     true,  true,  false, F::call,  W::load,        false, false, false},
    {"clrwdt", "",      true,  true,  false, F::next,  W::keep,        false, false, false},
    {"goto",   "k",     true,  true,  false, F::jump,  W::keep,        false, false, false},
    {"iorlw",  "k",     true,  true,  false, F::next,  W::load,        false, false, false},
    {"movlw",  "k",     true,  true,  false, F::next,  W::load,        false, false, false},
    {"option", "",      true,  true,  false, F::next,  W::keep,        false, false, false},
    {"retlw",  "k",     true,  true,  false, F::leave, W::load,        false, false, false},
    {"sleep",  "",      true,  true,  false, F::next,  W::keep,        false, false, false},
    {"tris",   "k",     true,  true,  false, F::next,  W::keep,        false, false, false},
    {"xorlw",  "k",     true,  true,  false, F::next,  W::load,        false, false, false},
    // The 14-bit core's own.
    {"addlw",  "k",     false, true,  false, F::next,  W::load,        false, false, false},
    {"sublw",  "k",     false, true,  false, F::next,  W::load,        false, false, false},
    {"return", "",      false, true,  false, F::leave, W::keep,        false, false, false},
    {"retfie", "",      false, true,  false, F::leave, W::keep,        false, false, true},
}};
// clang-format on

}  // namespace

std::span<const PicInstruction> pic_instructions() { return ROWS; }

bool pic_core_has(const PicInstruction& row, PicCore core) {
    return core == PicCore::twelve_bit ? row.twelve_bit : row.fourteen_bit;
}

const PicInstruction* pic_instruction(std::string_view mnemonic) {
    for (const PicInstruction& row : ROWS)
        if (equal_nocase(row.mnemonic, mnemonic)) return &row;
    return nullptr;
}

const PicInstruction* pic_word_instruction(const char* word) {
    if (!word) return nullptr;
    std::size_t n = 0;
    while (static_cast<unsigned char>(word[n]) > ' ' && word[n] != ';') ++n;
    return n ? pic_instruction(std::string_view(word, n)) : nullptr;
}

const PicInstruction* pic_line_instruction(const char* line) {
    return line && line[0] == '\t' ? pic_word_instruction(line + 1) : nullptr;
}

bool pic_line_skips(const char* line) {
    const PicInstruction* row = pic_line_instruction(line);
    return row && row->skips;
}

bool pic_line_flows(const char* line, PicFlow flow) {
    const PicInstruction* row = pic_line_instruction(line);
    return row && row->flow == flow;
}

bool pic_line_returns_from_interrupt(const char* line) {
    const PicInstruction* row = pic_line_instruction(line);
    return row && row->interrupt_return;
}
