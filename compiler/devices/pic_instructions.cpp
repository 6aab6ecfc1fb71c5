#include "compiler/devices/pic_instructions.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "compiler/devices/instruction_lines.h"
#include "compiler/devices/mnemonic_index.h"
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

// What each character is to the line reader, a bit each, so that the loops
// over every character of every line test one byte of a table.
enum : std::uint8_t { BLANK = 1, ENDS_TEXT = 2, IN_WORD = 4, COMMA = 8 };

constexpr std::array<std::uint8_t, 256> CHARACTER_KINDS = [] {
    std::array<std::uint8_t, 256> kinds{};
    for (unsigned c = 0; c < 256; ++c) {
        if (c <= ' ' && c != '\0') kinds[c] |= BLANK;
        if (c == '\0' || c == ';' || c == '\r' || c == '\n') kinds[c] |= ENDS_TEXT;
        if (c > ' ' && c != ';') kinds[c] |= IN_WORD;
        if (c == ',') kinds[c] |= COMMA;
    }
    return kinds;
}();

// Past the last character before `p` that is no blank, not before `start`.
const char* trim_back(const char* start, const char* p) {
    while (p > start && CHARACTER_KINDS[static_cast<unsigned char>(p[-1])] & BLANK) --p;
    return p;
}

bool is_blank_char(char c) { return CHARACTER_KINDS[static_cast<unsigned char>(c)] & BLANK; }

bool ends_text(char c) { return CHARACTER_KINDS[static_cast<unsigned char>(c)] & ENDS_TEXT; }

// Neither a blank nor anything that ends the text.
bool in_word(char c) { return CHARACTER_KINDS[static_cast<unsigned char>(c)] & IN_WORD; }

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

namespace {

constexpr CMnemonicIndex MNEMONICS{ROWS};

}  // namespace

const PicInstruction* pic_instruction(std::string_view mnemonic) { return MNEMONICS.find(mnemonic); }

std::optional<PicFlow> pic_long_form_flow(std::string_view word) {
    if (equal_nocase(word, "lcall")) return PicFlow::call;
    if (equal_nocase(word, "lgoto")) return PicFlow::jump;
    return std::nullopt;
}

const PicInstruction* pic_word_instruction(const char* word) { return word ? MNEMONICS.find_word(word) : nullptr; }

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

// The line's first word: its kind is blank, comment or label, or directive
// for any indented word until read_word looks closer.
struct WordRead {
    PicLineKind kind = PicLineKind::blank;
    const PicInstruction* row = nullptr;
    std::string_view word;
    const char* after = nullptr;  // past the word; null without one
};

// The line's first word past its blanks; null when it has none (a blank line,
// or a comment, which `out` then says).
const char* word_start(const char* p, WordRead& out) {
    if (!p) return nullptr;
    while (is_blank_char(*p)) ++p;
    if (*p == ';') {
        out.kind = PicLineKind::comment;
        return nullptr;
    }
    return ends_text(*p) ? nullptr : p;
}

WordRead split_word(const char* p, bool indented) {
    WordRead out;
    p = word_start(p, out);
    if (!p) return out;
    const char* word = p;
    while (in_word(*p)) ++p;
    out.word = std::string_view(word, static_cast<std::size_t>(p - word));
    out.after = p;
    out.kind = indented ? PicLineKind::directive : PicLineKind::label;
    return out;
}

// Whether anything but blanks stands before the text's comment or end.
bool has_operands(const char* p) {
    for (; !ends_text(*p); ++p)
        if (!is_blank_char(*p)) return true;
    return false;
}

// The kind and row of the line, read from its first word (and whether any
// operand follows it): the compiler's own page line has its operand (without
// one, "page" is the assembler's listing directive); a bank line without one
// is the post pass's to refuse.
WordRead read_word(const char* p, bool indented) {
    if (!indented) return split_word(p, false);
    // split_word's walk, and the row's look-up in the same walk over the word.
    WordRead out;
    p = word_start(p, out);
    if (!p) return out;
    std::size_t length = 0;
    out.row = MNEMONICS.find_word(p, &length);
    out.word = std::string_view(p, length);
    out.after = p + length;
    out.kind = PicLineKind::directive;
    // No row is named "page" or "bank".
    if (out.row)
        out.kind = PicLineKind::instruction;
    else if (equal_nocase(out.word, PAGE_WORD) && has_operands(out.after))
        out.kind = PicLineKind::page;
    else if (equal_nocase(out.word, BANK_WORD))
        out.kind = PicLineKind::bank;
    return out;
}

PicParsedLine read_line(const char* p, bool indented) {
    const WordRead read = read_word(p, indented);
    PicParsedLine out;
    out.kind = read.kind;
    out.row = read.row;
    out.word = read.word;
    if (!read.after) return out;
    // One walk to the comment or the end: the operands run from the first
    // character that is not a blank to the last, split at the first comma.
    const char* start = read.after;
    while (is_blank_char(*start) && !ends_text(*start)) ++start;
    // To the first comma or the end, then on to the end; the blanks before
    // the end are cut.
    const char* end = start;
    while (!(CHARACTER_KINDS[static_cast<unsigned char>(*end)] & (ENDS_TEXT | COMMA))) ++end;
    const char* comma = *end == ',' ? end : nullptr;
    if (comma) {
        ++end;
        while (!ends_text(*end)) ++end;
    }
    const char* last = trim_back(start, end);  // past the last character that is not a blank
    out.operands = std::string_view(start, static_cast<std::size_t>(last - start));
    if (!comma) {
        out.first = out.operands;
        return out;
    }
    out.first = trimmed(std::string_view(start, static_cast<std::size_t>(comma - start)));
    out.second = trimmed(std::string_view(comma + 1, static_cast<std::size_t>(last - comma - 1)));
    return out;
}

bool is_indented(const char* line) { return line && is_blank_char(*line); }

// Past the text's first word (its blanks skipped) when that word is `lower`
// in any case, as split_word takes a word; null otherwise. `lower` is of
// lower-case letters, and a character ORed with 0x20 is one of them only
// when it is that letter in either case. The passes ask of every line
// whether it is a call or a bank or page line, and almost none is: these
// words tell without looking the word up among the instructions.
const char* past_word(const char* p, std::string_view lower) {
    while (is_blank_char(*p)) ++p;
    for (const char c : lower) {
        if ((*p | 0x20) != c) return nullptr;
        ++p;
    }
    return in_word(*p) ? nullptr : p;
}

}  // namespace

PicParsedLine read_pic_line(const char* line) { return read_line(line, is_indented(line)); }

PicParsedLine read_pic_indented(const char* text) { return read_line(text, true); }

PicLineKind pic_line_kind(const char* line) { return read_word(line, is_indented(line)).kind; }

const PicInstruction* pic_line_row(const char* line) { return read_word(line, is_indented(line)).row; }

PicLineHead pic_line_head(const char* line) {
    const WordRead read = read_word(line, is_indented(line));
    return PicLineHead{read.kind, read.row};
}

PicLineKind pic_indented_kind(const char* text) { return read_word(text, true).kind; }

std::string_view pic_line_callee(const char* line) {
    // Most lines hold no call: their first words tell. "call" is the one
    // row that calls; a word in the first column is a label, and the word
    // after it counts.
    if (!line) return {};
    const char* p = line;
    if (!is_indented(line)) {
        if (*p == ';' || ends_text(*p)) return {};
        while (in_word(*p)) ++p;
    }
    // The word's first letter tells nearly every line.
    while (is_blank_char(*p)) ++p;
    if ((*p | 0x20) != 'c' || !past_word(p, "call")) return {};
    PicParsedLine read = read_pic_line(line);
    // A label in the first column, then what stands after it.
    if (read.kind == PicLineKind::label) read = read_pic_indented(read.word.data() + read.word.size());
    if (!read.row || read.row->flow != PicFlow::call) return {};
    std::size_t n = 0;
    while (n < read.first.size() && !is_blank_char(read.first[n])) ++n;
    return read.first.substr(0, n);
}

bool is_pic_page_line(const char* line) { return is_indented(line) && is_pic_page_text(line); }

bool is_pic_page_text(const char* text) {
    // "page" with an operand, as read_word reads it.
    if (!text) return false;
    const char* after = past_word(text, PAGE_WORD);
    return after && has_operands(after);
}

bool is_pic_bank_line(const char* line) {
    if (!is_indented(line)) return false;
    // The word's first letter tells nearly every line.
    const char* p = line + 1;
    while (is_blank_char(*p)) ++p;
    return (*p | 0x20) == 'b' && past_word(p, BANK_WORD);
}

std::optional<std::int32_t> pic_page_line_address(const char* line) {
    // The digits that begin the first operand, read where read_pic_line's
    // first operand begins: past the word and the blanks after it.
    if (!is_pic_page_line(line)) return std::nullopt;
    const char* p = past_word(line, PAGE_WORD);
    while (is_blank_char(*p) && !ends_text(*p)) ++p;
    std::int32_t address = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        // Past every page of every chip, and no overflow.
        if (address < PAGE_ADDRESS_CAP) address = address * 10 + (*p - '0');
    }
    return address;
}

namespace {

constexpr long PIC_NUMBER_CAP = 1L << 30;

// The digits of a number in the radix, all of them; nothing for an empty
// text or another character.
std::optional<long> digits_in(std::string_view digits, int radix) {
    if (digits.empty()) return std::nullopt;
    long value = 0;
    for (const char c : digits) {
        const int d = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : radix;
        if (d >= radix) return std::nullopt;
        if (value < PIC_NUMBER_CAP) value = value * radix + d;  // past every field, never wrapped
    }
    return value;
}

int radix_of_letter(char c) {
    switch (c) {
    case 'h':
    case 'H': return 16;
    case 'd':
    case 'D': return 10;
    case 'b':
    case 'B': return 2;
    case 'o':
    case 'O':
    case 'q':
    case 'Q': return 8;
    default: return 0;
    }
}

// The operand without a radix of its own: read in the default radix.
bool has_no_radix(std::string_view operand) {
    if (operand.empty() || operand[0] < '0' || operand[0] > '9') return false;
    if (operand.size() > 1 && (operand[1] == 'x' || operand[1] == 'X')) return false;
    const char last = operand.back();
    return !(last == 'h' || last == 'H' || last == 'o' || last == 'O' || last == 'q' || last == 'Q');
}

std::string quoted_line(const char* line) {
    std::string_view shown = trimmed(line);
    while (!shown.empty() && static_cast<unsigned char>(shown.back()) < ' ') shown.remove_suffix(1);
    return "'" + std::string(shown) + "'";
}

}  // namespace

std::optional<long> pic_number(std::string_view operand) {
    const std::string_view s = trimmed(operand);
    if (s.size() == 3 && s.front() == '\'' && s.back() == '\'') return static_cast<unsigned char>(s[1]);
    if (s.size() >= 3 && s[1] == '\'' && s.back() == '\'') {
        const std::string_view inside = s.substr(2, s.size() - 3);
        if (s[0] == 'a' || s[0] == 'A') {
            if (inside.size() != 1) return std::nullopt;
            return static_cast<unsigned char>(inside[0]);
        }
        const int radix = radix_of_letter(s[0]);
        return radix ? digits_in(inside, radix) : std::nullopt;
    }
    if (s.size() > 1 && s[0] == '.') return digits_in(s.substr(1), 10);
    if (s.empty() || s[0] < '0' || s[0] > '9') return std::nullopt;
    if (s.size() > 2 && (s[1] == 'x' || s[1] == 'X')) return digits_in(s.substr(2), 16);
    const char last = s.back();
    if (last == 'h' || last == 'H') return digits_in(s.substr(0, s.size() - 1), 16);
    if (last == 'o' || last == 'O' || last == 'q' || last == 'Q') return digits_in(s.substr(0, s.size() - 1), 8);
    return digits_in(s, 16);
}

namespace {

// The forms of a row as a refusal lists them: "addwf f,d, addwf f".
std::string pic_forms(const PicInstruction& row) {
    const std::string mnemonic = row.mnemonic;
    const std::string_view operands = row.operands;
    if (operands.empty()) return mnemonic;
    if (operands == "f,d") return mnemonic + " f,d, " + mnemonic + " f";
    return mnemonic + " " + std::string(operands);
}

// Whether the operands as written are a form of the row: as many as it
// takes (an "f,d" instruction takes its destination or none), none empty.
bool is_pic_form(const PicParsedLine& read) {
    const std::string_view form = read.row->operands;
    if (read.operands.empty()) return form.empty();
    // A character between quotes may be a comma: the assembler reads it.
    if (read.operands.find('\'') != std::string_view::npos) return true;
    const auto commas = std::count(read.operands.begin(), read.operands.end(), ',');
    if (commas == 0) return form == "k" || form == "f" || form == "f,d";
    return commas == 1 && !read.second.empty() && (form == "f,b" || form == "f,d");
}

}  // namespace

std::string pic_written_line_fault(const char* line, PicCore core, long memory_words) {
    PicParsedLine read = read_pic_line(line);
    // A word in the first column is a label, and the instruction behind it on
    // its line is read; a mnemonic there is that instruction, as the
    // assembler takes it, never a label.
    std::string first_column;
    if (read.kind == PicLineKind::label) {
        const bool mnemonic = pic_instruction(read.word) != nullptr;
        if (mnemonic) first_column = " ('" + std::string(read.word) + "' is an instruction, no label)";
        read = read_pic_indented(read.word.data() + (mnemonic ? 0 : read.word.size()));
    }
    if (read.kind != PicLineKind::instruction || !pic_core_has(*read.row, core)) return {};
    const std::string_view operands = read.row->operands;
    const std::string in = " in " + quoted_line(line) + first_column;
    if (!is_pic_form(read))
        return quoted_line(line) + " is no form of '" + read.row->mnemonic + "' (" + pic_forms(*read.row) + ")" +
               first_column;
    if ((read.row->flow == PicFlow::jump || read.row->flow == PicFlow::call) && !is_one_operand_value(read.first))
        return (read.row->flow == PicFlow::jump ? "Jump target '" : "Call target '") + std::string(read.first) +
               "' is not one address" + in;
    if (operands == "f,b") {
        const std::optional<long> bit = pic_number(read.second);
        if (bit && *bit > 7) return "Bit '" + std::string(read.second) + "' is not a bit number (0 to 7)" + in;
    }
    const std::optional<long> value = pic_number(read.first);
    if (!value) return {};
    const std::string name = "'" + std::string(read.first) + "'";
    // A number without a radix is read as hexadecimal: the refusal says so.
    const std::string read_as =
        has_no_radix(read.first) ? " (a number without a radix is hexadecimal: " + std::to_string(*value) + ")" : "";
    if (read.row->flow == PicFlow::jump || read.row->flow == PicFlow::call) {
        const char* what = read.row->flow == PicFlow::jump ? "Jump target " : "Call target ";
        constexpr long PIC12_PAGE_WORDS = 512;
        constexpr long PIC12_CALL_REACH = 256;
        if (*value >= memory_words)
            return what + name + read_as + " lies outside the program memory (words 0 to " +
                   std::to_string(memory_words - 1) + ")" + in;
        if (core == PicCore::twelve_bit && read.row->flow == PicFlow::call &&
            *value % PIC12_PAGE_WORDS >= PIC12_CALL_REACH)
            return what + name + read_as + " lies past word 255 of its page, which a call cannot reach" + in;
        return {};
    }
    if (operands == "k" && !read.is(PicOp::tris)) {
        if (*value > 255) return "Literal " + name + read_as + " does not fit in 8 bits (0 to 255)" + in;
        return {};
    }
    const long last = core == PicCore::twelve_bit ? 0x7F : 0x1FF;
    if (read.row->names_register && *value > last)
        return "Register " + name + read_as + " lies past the file registers (0 to " + std::to_string(last) + ")" + in;
    return {};
}

int pic_core_register(std::string_view operand, PicCore core) {
    constexpr int PCL = 2;
    constexpr int STATUS = 3;
    constexpr int FSR = 4;
    constexpr int PCLATH = 10;
    const std::string_view name = trimmed(operand);
    if (name == "PCL") return PCL;
    if (name == "STATUS") return STATUS;
    if (name == "FSR") return FSR;
    if (name == "PCLATH") return PCLATH;
    const std::optional<long> number = pic_number(name);
    if (!number) return -1;
    // The address within its bank, as the instruction's field holds it.
    const long in_bank = *number & (core == PicCore::twelve_bit ? 0x1F : 0x7F);
    return in_bank == PCL || in_bank == STATUS || in_bank == FSR || in_bank == PCLATH ? static_cast<int>(in_bank) : -1;
}

int pic_bit_number(std::string_view operand) {
    static constexpr std::pair<std::string_view, int> NAMES[] = {
        {"C", 0},   {"DC", 1},  {"Z", 2},   {"PD", 3},  {"NOT_PD", 3}, {"TO", 4},  {"NOT_TO", 4},
        {"RP0", 5}, {"RP1", 6}, {"IRP", 7}, {"PA0", 5}, {"PA1", 6},    {"PA2", 7},
    };
    const std::string_view name = trimmed(operand);
    for (const auto& [bit_name, bit] : NAMES)
        if (name == bit_name) return bit;
    const std::optional<long> number = pic_number(name);
    return number && *number <= 7 ? static_cast<int>(*number) : -1;
}

namespace {

// Whether the line's instruction may change a bit from first to last of the
// core register (by its number): a write of one of those bits, or of the
// whole register.
bool writes_register_bits(const PicParsedLine& line, PicCore core, int reg, int first, int last) {
    if (line.kind != PicLineKind::instruction || !line.row->writes_register) return false;
    // An "f,d" instruction writes W instead with the destination w.
    if (line.row->w == PicW::destination && line.to_w()) return false;
    if (pic_core_register(line.first, core) != reg) return false;
    if (std::string_view(line.row->operands) != "f,b") return true;
    const int bit = pic_bit_number(line.second);
    return bit < 0 || (bit >= first && bit <= last);
}

constexpr int STATUS_REGISTER = 3;
constexpr int FSR_REGISTER = 4;
constexpr int PCLATH_REGISTER = 10;

}  // namespace

bool pic_line_writes_bank_bits(const PicParsedLine& line, PicCore core) {
    // RP0 and RP1 of STATUS, bits 5 and 6 of FSR on the 12-bit core.
    return writes_register_bits(line, core, core == PicCore::twelve_bit ? FSR_REGISTER : STATUS_REGISTER, 5, 6);
}

bool pic_line_writes_page_bits(const PicParsedLine& line, PicCore core) {
    // PA0 and PA1 of STATUS on the 12-bit core, bits 3 and 4 of PCLATH on
    // the 14-bit one.
    if (core == PicCore::twelve_bit) return writes_register_bits(line, core, STATUS_REGISTER, 5, 6);
    return writes_register_bits(line, core, PCLATH_REGISTER, 3, 4);
}
