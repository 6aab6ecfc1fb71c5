#include "compiler/devices/pic_instructions.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace {

using F = PicFlow;
using W = PicW;

// clang-format off
constexpr std::array<PicInstruction, 37> ROWS{{
    // mnemonic  operands 12-bit  14-bit  skips  flow      W               register writes
    {"addwf",  "f,d",   true,  true,  false, F::next,  W::destination, true,  true},
    {"andwf",  "f,d",   true,  true,  false, F::next,  W::destination, true,  true},
    {"clrf",   "f",     true,  true,  false, F::next,  W::keep,        true,  true},
    {"clrw",   "",      true,  true,  false, F::next,  W::load,        false, false},
    {"comf",   "f,d",   true,  true,  false, F::next,  W::destination, true,  true},
    {"decf",   "f,d",   true,  true,  false, F::next,  W::destination, true,  true},
    {"decfsz", "f,d",   true,  true,  true,  F::next,  W::destination, true,  true},
    {"incf",   "f,d",   true,  true,  false, F::next,  W::destination, true,  true},
    {"incfsz", "f,d",   true,  true,  true,  F::next,  W::destination, true,  true},
    {"iorwf",  "f,d",   true,  true,  false, F::next,  W::destination, true,  true},
    // "movf f,f" writes back the value it read: only the Z flag changes.
    {"movf",   "f,d",   true,  true,  false, F::next,  W::destination, true,  false},
    {"movwf",  "f",     true,  true,  false, F::next,  W::keep,        true,  true},
    {"nop",    "",      true,  true,  false, F::next,  W::keep,        false, false},
    {"rlf",    "f,d",   true,  true,  false, F::next,  W::destination, true,  true},
    {"rrf",    "f,d",   true,  true,  false, F::next,  W::destination, true,  true},
    {"subwf",  "f,d",   true,  true,  false, F::next,  W::destination, true,  true},
    {"swapf",  "f,d",   true,  true,  false, F::next,  W::destination, true,  true},
    {"xorwf",  "f,d",   true,  true,  false, F::next,  W::destination, true,  true},
    {"bcf",    "f,b",   true,  true,  false, F::next,  W::keep,        true,  true},
    {"bsf",    "f,b",   true,  true,  false, F::next,  W::keep,        true,  true},
    {"btfsc",  "f,b",   true,  true,  true,  F::next,  W::keep,        true,  false},
    {"btfss",  "f,b",   true,  true,  true,  F::next,  W::keep,        true,  false},
    {"andlw",  "k",     true,  true,  false, F::next,  W::load,        false, false},
    {"call",   "k",     true,  true,  false, F::call,  W::load,        false, false},
    {"clrwdt", "",      true,  true,  false, F::next,  W::keep,        false, false},
    {"goto",   "k",     true,  true,  false, F::jump,  W::keep,        false, false},
    {"iorlw",  "k",     true,  true,  false, F::next,  W::load,        false, false},
    {"movlw",  "k",     true,  true,  false, F::next,  W::load,        false, false},
    {"option", "",      true,  true,  false, F::next,  W::keep,        false, false},
    {"retlw",  "k",     true,  true,  false, F::leave, W::load,        false, false},
    {"sleep",  "",      true,  true,  false, F::next,  W::keep,        false, false},
    {"tris",   "k",     true,  true,  false, F::next,  W::keep,        false, false},
    {"xorlw",  "k",     true,  true,  false, F::next,  W::load,        false, false},
    // The 14-bit core's own.
    {"addlw",  "k",     false, true,  false, F::next,  W::load,        false, false},
    {"sublw",  "k",     false, true,  false, F::next,  W::load,        false, false},
    {"return", "",      false, true,  false, F::leave, W::keep,        false, false},
    {"retfie", "",      false, true,  false, F::leave, W::keep,        false, false},
}};
// clang-format on


bool same_nocase(std::string_view lower_name, std::string_view word) {
    return lower_name.size() == word.size() &&
           std::equal(lower_name.begin(), lower_name.end(), word.begin(),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

}  // namespace

std::span<const PicInstruction> pic_instructions() { return ROWS; }

bool pic_core_has(const PicInstruction& row, PicCore core) {
    return core == PicCore::twelve_bit ? row.twelve_bit : row.fourteen_bit;
}

const PicInstruction* pic_instruction(std::string_view mnemonic) {
    for (const PicInstruction& row : ROWS)
        if (same_nocase(row.mnemonic, mnemonic)) return &row;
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
    if (!line || line[0] != '\t') return false;
    std::size_t n = 1;
    while (line[n] && static_cast<unsigned char>(line[n]) > ' ') ++n;
    const PicInstruction* row = pic_instruction(std::string_view(line + 1, n - 1));
    return row && row->skips;
}

bool pic_line_flows(const char* line, PicFlow flow) {
    const PicInstruction* row = pic_line_instruction(line);
    return row && row->flow == flow;
}
