#include "compiler/devices/pic_instructions.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "compiler/support/str.h"

namespace {

using F = PicFlow;
using W = PicW;
using O = PicOp;

// clang-format off
constexpr std::array<PicInstruction, 37> ROWS{{
    // mnemonic op          operands 12-bit  14-bit  skips  flow      W               register writes  interrupt
    {"addwf",  O::addwf,    "f,d",   true,  true,  false, F::next,  W::destination, true,  true, false},
    {"andwf",  O::andwf,    "f,d",   true,  true,  false, F::next,  W::destination, true,  true, false},
    {"clrf",   O::clrf,     "f",     true,  true,  false, F::next,  W::keep,        true,  true, false},
    {"clrw",   O::clrw,     "",      true,  true,  false, F::next,  W::load,        false, false, false},
    {"comf",   O::comf,     "f,d",   true,  true,  false, F::next,  W::destination, true,  true, false},
    {"decf",   O::decf,     "f,d",   true,  true,  false, F::next,  W::destination, true,  true, false},
    {"decfsz", O::decfsz,   "f,d",   true,  true,  true,  F::next,  W::destination, true,  true, false},
    {"incf",   O::incf,     "f,d",   true,  true,  false, F::next,  W::destination, true,  true, false},
    {"incfsz", O::incfsz,   "f,d",   true,  true,  true,  F::next,  W::destination, true,  true, false},
    {"iorwf",  O::iorwf,    "f,d",   true,  true,  false, F::next,  W::destination, true,  true, false},
    // "movf f,f" writes back the value it read: only the Z flag changes.
    {"movf",   O::movf,     "f,d",   true,  true,  false, F::next,  W::destination, true,  false, false},
    {"movwf",  O::movwf,    "f",     true,  true,  false, F::next,  W::keep,        true,  true, false},
    {"nop",    O::nop,      "",      true,  true,  false, F::next,  W::keep,        false, false, false},
    {"rlf",    O::rlf,      "f,d",   true,  true,  false, F::next,  W::destination, true,  true, false},
    {"rrf",    O::rrf,      "f,d",   true,  true,  false, F::next,  W::destination, true,  true, false},
    {"subwf",  O::subwf,    "f,d",   true,  true,  false, F::next,  W::destination, true,  true, false},
    {"swapf",  O::swapf,    "f,d",   true,  true,  false, F::next,  W::destination, true,  true, false},
    {"xorwf",  O::xorwf,    "f,d",   true,  true,  false, F::next,  W::destination, true,  true, false},
    {"bcf",    O::bcf,      "f,b",   true,  true,  false, F::next,  W::keep,        true,  true, false},
    {"bsf",    O::bsf,      "f,b",   true,  true,  false, F::next,  W::keep,        true,  true, false},
    {"btfsc",  O::btfsc,    "f,b",   true,  true,  true,  F::next,  W::keep,        true,  false, false},
    {"btfss",  O::btfss,    "f,b",   true,  true,  true,  F::next,  W::keep,        true,  false, false},
    {"andlw",  O::andlw,    "k",     true,  true,  false, F::next,  W::load,        false, false, false},
    {"call",   O::call,     "k",     true,  true,  false, F::call,  W::load,        false, false, false},
    {"clrwdt", O::clrwdt,   "",      true,  true,  false, F::next,  W::keep,        false, false, false},
    {"goto",   O::goto_,    "k",     true,  true,  false, F::jump,  W::keep,        false, false, false},
    {"iorlw",  O::iorlw,    "k",     true,  true,  false, F::next,  W::load,        false, false, false},
    {"movlw",  O::movlw,    "k",     true,  true,  false, F::next,  W::load,        false, false, false},
    {"option", O::option,   "",      true,  true,  false, F::next,  W::keep,        false, false, false},
    {"retlw",  O::retlw,    "k",     true,  true,  false, F::leave, W::load,        false, false, false},
    {"sleep",  O::sleep,    "",      true,  true,  false, F::next,  W::keep,        false, false, false},
    {"tris",   O::tris,     "k",     true,  true,  false, F::next,  W::keep,        false, false, false},
    {"xorlw",  O::xorlw,    "k",     true,  true,  false, F::next,  W::load,        false, false, false},
    // The 14-bit core's own.
    {"addlw",  O::addlw,    "k",     false, true,  false, F::next,  W::load,        false, false, false},
    {"sublw",  O::sublw,    "k",     false, true,  false, F::next,  W::load,        false, false, false},
    {"return", O::return_,  "",      false, true,  false, F::leave, W::keep,        false, false, false},
    {"retfie", O::retfie,   "",      false, true,  false, F::leave, W::keep,        false, false, true},
}};
// clang-format on

// The words of the compiler's own lines, which no PIC assembler knows: the
// post pass turns them into the chip's page and bank bits.
constexpr std::string_view PAGE_WORD = "page";
constexpr std::string_view BANK_WORD = "bank";
constexpr std::int32_t PAGE_ADDRESS_CAP = 100000000;

bool is_blank_char(char c) { return static_cast<unsigned char>(c) <= ' ' && c != '\0'; }

bool ends_text(char c) { return c == '\0' || c == ';' || c == '\r' || c == '\n'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_blank_char(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank_char(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

static_assert(static_cast<std::size_t>(PicOp::retfie) + 1 == ROWS.size(), "a PicOp for every row");

std::span<const PicInstruction> pic_instructions() { return ROWS; }

bool pic_core_has(const PicInstruction& row, PicCore core) {
    return core == PicCore::twelve_bit ? row.twelve_bit : row.fourteen_bit;
}

const PicInstruction* pic_instruction(std::string_view mnemonic) {
    for (const PicInstruction& row : ROWS)
        if (is_lower_word(row.mnemonic, mnemonic)) return &row;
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

bool PicParsedLine::is(PicOp op, std::string_view first_operand) const { return is(op) && first == first_operand; }

bool PicParsedLine::to_w() const { return equal_nocase(second, "w") || second == "0"; }

namespace {

// The line's words: its kind is blank, comment or label, or directive for
// any indented word until read_line looks closer.
PicParsedLine split_line(const char* p, bool indented) {
    PicParsedLine out;
    if (!p) return out;
    while (is_blank_char(*p)) ++p;
    if (*p == ';') {
        out.kind = PicLineKind::comment;
        return out;
    }
    if (ends_text(*p)) return out;
    const char* word = p;
    while (!ends_text(*p) && !is_blank_char(*p)) ++p;
    out.word = std::string_view(word, static_cast<std::size_t>(p - word));
    const char* end = p;
    while (!ends_text(*end)) ++end;
    out.operands = trimmed(std::string_view(p, static_cast<std::size_t>(end - p)));
    const std::size_t comma = out.operands.find(',');
    out.first = trimmed(out.operands.substr(0, comma));
    if (comma != std::string_view::npos) out.second = trimmed(out.operands.substr(comma + 1));
    out.kind = indented ? PicLineKind::directive : PicLineKind::label;
    return out;
}

// The compiler's own line of the word. A page line has its operand: without
// one, "page" is the assembler's listing directive. A bank line without one
// is the post pass's to refuse.
bool is_own_line(const PicParsedLine& line, std::string_view word) {
    return line.kind == PicLineKind::directive && equal_nocase(line.word, word) &&
           (word == BANK_WORD || !line.operands.empty());
}

PicParsedLine read_line(const char* p, bool indented) {
    PicParsedLine out = split_line(p, indented);
    if (out.kind != PicLineKind::directive) return out;
    if (is_own_line(out, PAGE_WORD))
        out.kind = PicLineKind::page;
    else if (is_own_line(out, BANK_WORD))
        out.kind = PicLineKind::bank;
    else if ((out.row = pic_instruction(out.word)))
        out.kind = PicLineKind::instruction;
    return out;
}

bool is_indented(const char* line) { return line && is_blank_char(*line); }

}  // namespace

PicParsedLine read_pic_line(const char* line) { return read_line(line, is_indented(line)); }

PicParsedLine read_pic_indented(const char* text) { return read_line(text, true); }

std::string_view pic_line_callee(const char* line) {
    PicParsedLine read = read_pic_line(line);
    // A label in the first column, then what stands after it.
    if (read.kind == PicLineKind::label) read = read_pic_indented(read.word.data() + read.word.size());
    if (!read.row || read.row->flow != PicFlow::call) return {};
    std::size_t n = 0;
    while (n < read.first.size() && !is_blank_char(read.first[n])) ++n;
    return read.first.substr(0, n);
}

bool is_pic_page_line(const char* line) { return is_own_line(split_line(line, is_indented(line)), PAGE_WORD); }

std::optional<std::int32_t> pic_page_line_address(const char* line) {
    const PicParsedLine read = read_pic_line(line);
    if (read.kind != PicLineKind::page) return std::nullopt;
    std::int32_t address = 0;
    for (const char c : read.first) {
        if (c < '0' || c > '9') break;
        // Past every page of every chip, and no overflow.
        if (address < PAGE_ADDRESS_CAP) address = address * 10 + (c - '0');
    }
    return address;
}
