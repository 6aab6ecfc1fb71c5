/*
 * Holds the SX instruction set as one constant table and reads, checks and encodes assembly text
 * against it. A line's mnemonic picks a row, the row's operand patterns are tried in order, and
 * the first match yields the form and the operand texts. Those texts become a number, a name or
 * "$" with steps; numbers are checked against the field they go into, and masking and shifting
 * turn them into bits of the instruction word. The line readers differ in how they treat the first
 * column, so a caller has to know whether a label may stand there. Besides the constant table and
 * its index no state is kept.
 */
#include "compiler/devices/sx_instructions.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "compiler/devices/instruction_lines.h"
#include "compiler/devices/mnemonic_index.h"
#include "compiler/support/str.h"

namespace {

using F = SxFlow;
using P = SxPageEffect;
using B = SxBankEffect;
using K = SxOperandKind;
using O = SxOp;

// The operand fields, by what they name and where they go.
constexpr SxOperandField REGISTER{K::File, 5, 0};
constexpr SxOperandField LITERAL8{K::Literal, 8, 0};
constexpr SxOperandField LITERAL4{K::Literal, 4, 0};
constexpr SxOperandField LITERAL8_OR_FILE{K::LiteralOrFile, 8, 0};
// Placed right above the five register bits, so the two fields of one word never overlap: for
// "setb 3.6" sx_field_bits gives 0x003 for the register and 6 << 5 = 0x0C0 for the bit.
constexpr SxOperandField BIT{K::Bit, 3, 5};
constexpr SxOperandField PORT{K::Port, 3, 0};
// The operand is a register address, not a bank number; sx_field_bits shifts it right by 5 before
// these three bits are cut out.
constexpr SxOperandField BANK{K::Bank, 3, 0};
constexpr SxOperandField PAGE{K::Page, 3, 0};
// A jump keeps nine address bits and a call eight; the higher part of the target is not in the
// word and has to be set by a page instruction beforehand.
constexpr SxOperandField JUMP{K::Jump, 9, 0};
constexpr SxOperandField CALL{K::Call, 8, 0};

// The overloads set the operand count to 0, 1 or 2. That count has to equal the number of '*' in
// the pattern, since match_form fills one text per star and sx_instruction_fault pairs the texts
// with the fields by position.
constexpr SxForm form(const char* operands, std::uint16_t base) { return {operands, base, 0, {}}; }
constexpr SxForm form(const char* operands, std::uint16_t base, SxOperandField a) {
    return {operands, base, 1, {a, {}}};
}
constexpr SxForm form(const char* operands, std::uint16_t base, SxOperandField a, SxOperandField b) {
    return {operands, base, 2, {a, b}};
}

// Each row's forms follow it; where two forms could cover one line, the
// earlier wins: literal forms before register forms, "not w" before "not *",
// the fixed "clr" and "mov" forms before "clr *" and "mov *,w", "mov w,*-w"
// before "mov w,*".
// clang-format off
constexpr std::array<SxInstruction, 40> ROWS{{
    // mnemonic  op          operands                                      native skips  flow     page       bank        register writes interrupt
    {"mov",    O::mov,     "fr,w | w,fr | w,#lit | w,/fr | w,--fr | w,++fr | w,<<fr | w,>>fr | w,<>fr | w,m | m,w | m,#lit | !r,w | !option,w | w,fr-w",
                                                                           true,  false, F::next,  P::keep,   B::keep,    true,  true, false,
     {form("w,#*", 0xC00, LITERAL8_OR_FILE), form("w,/*", 0x240, REGISTER), form("w,--*", 0x0C0, REGISTER), form("w,++*", 0x280, REGISTER), form("w,<<*", 0x340, REGISTER), form("w,>>*", 0x300, REGISTER), form("w,<>*", 0x380, REGISTER), form("w,m", 0x042), form("m,#*", 0x050, LITERAL4), form("m,w", 0x043), form("!r*,w", 0x000, PORT), form("w,*-w", 0x080, REGISTER), form("!option,w", 0x002), form("*,w", 0x020, REGISTER), form("w,*", 0x200, REGISTER)}},
    {"movsz",  O::movsz,   "w,--fr | w,++fr",                              true,  true,  F::next,  P::keep,   B::keep,    true,  false, false,
     {form("w,--*", 0x2C0, REGISTER), form("w,++*", 0x3C0, REGISTER)}},
    {"add",    O::add,     "fr,w | w,fr",                                  true,  false, F::next,  P::keep,   B::keep,    true,  true, false,
     {form("*,w", 0x1E0, REGISTER), form("w,*", 0x1C0, REGISTER)}},
    {"sub",    O::sub,     "fr,w",                                         true,  false, F::next,  P::keep,   B::keep,    true,  true, false,
     {form("*,w", 0x0A0, REGISTER)}},
    {"and",    O::and_,    "fr,w | w,fr | w,#lit",                         true,  false, F::next,  P::keep,   B::keep,    true,  true, false,
     {form("w,#*", 0xE00, LITERAL8), form("*,w", 0x160, REGISTER), form("w,*", 0x140, REGISTER)}},
    {"or",     O::or_,     "fr,w | w,fr | w,#lit",                         true,  false, F::next,  P::keep,   B::keep,    true,  true, false,
     {form("w,#*", 0xD00, LITERAL8), form("w,*", 0x100, REGISTER), form("*,w", 0x120, REGISTER)}},
    {"xor",    O::xor_,    "fr,w | w,fr | w,#lit",                         true,  false, F::next,  P::keep,   B::keep,    true,  true, false,
     {form("w,#*", 0xF00, LITERAL8), form("w,*", 0x180, REGISTER), form("*,w", 0x1A0, REGISTER)}},
    {"clr",    O::clr,     "fr | w | !wdt",                                true,  false, F::next,  P::keep,   B::keep,    true,  true, false,
     {form("w", 0x040), form("!wdt", 0x004), form("*", 0x060, REGISTER)}},
    {"inc",    O::inc,     "fr",                                           true,  false, F::next,  P::keep,   B::keep,    true,  true, false,
     {form("*", 0x2A0, REGISTER)}},
    {"dec",    O::dec,     "fr",                                           true,  false, F::next,  P::keep,   B::keep,    true,  true, false,
     {form("*", 0x0E0, REGISTER)}},
    {"incsz",  O::incsz,   "fr",                                           true,  true,  F::next,  P::keep,   B::keep,    true,  true, false,
     {form("*", 0x3E0, REGISTER)}},
    {"decsz",  O::decsz,   "fr",                                           true,  true,  F::next,  P::keep,   B::keep,    true,  true, false,
     {form("*", 0x2E0, REGISTER)}},
    {"rl",     O::rl,      "fr",                                           true,  false, F::next,  P::keep,   B::keep,    true,  true, false,
     {form("*", 0x360, REGISTER)}},
    {"rr",     O::rr,      "fr",                                           true,  false, F::next,  P::keep,   B::keep,    true,  true, false,
     {form("*", 0x320, REGISTER)}},
    {"swap",   O::swap,    "fr",                                           true,  false, F::next,  P::keep,   B::keep,    true,  true, false,
     {form("*", 0x3A0, REGISTER)}},
    {"not",    O::not_,    "fr | w",                                       true,  false, F::next,  P::keep,   B::keep,    true,  true, false,
     {form("w", 0xFFF), form("*", 0x260, REGISTER)}},
    {"setb",   O::setb,    "fr.bit",                                       true,  false, F::next,  P::keep,   B::keep,    true,  true, false,
     {form("*.*", 0x500, REGISTER, BIT)}},
    {"clrb",   O::clrb,    "fr.bit",                                       true,  false, F::next,  P::keep,   B::keep,    true,  true, false,
     {form("*.*", 0x400, REGISTER, BIT)}},
    {"test",   O::test,    "fr",                                           true,  false, F::next,  P::keep,   B::keep,    true,  false, false,
     {form("*", 0x220, REGISTER)}},
    {"sb",     O::sb,      "fr.bit",                                       true,  true,  F::next,  P::keep,   B::keep,    true,  false, false,
     {form("*.*", 0x700, REGISTER, BIT)}},
    {"snb",    O::snb,     "fr.bit",                                       true,  true,  F::next,  P::keep,   B::keep,    true,  false, false,
     {form("*.*", 0x600, REGISTER, BIT)}},
    {"jmp",    O::jmp,     "addr9",                                        true,  false, F::jump,  P::keep,   B::keep,    false, false, false,
     {form("*", 0xA00, JUMP)}},
    {"call",   O::call,    "addr8",                                        true,  false, F::call,  P::keep,   B::unknown, false, false, false,
     {form("*", 0x900, CALL)}},
    {"ret",    O::ret,     "",                                             true,  false, F::leave, P::keep,   B::keep,    false, false, false,
     {form("", 0x00C)}},
    {"retp",   O::retp,    "",                                             true,  false, F::leave, P::caller, B::keep,    false, false, false,
     {form("", 0x00D)}},
    {"reti",   O::reti,    "",                                             true,  false, F::leave, P::keep,   B::keep,    false, false, true,
     {form("", 0x00E)}},
    {"retiw",  O::retiw,   "",                                             true,  false, F::leave, P::keep,   B::keep,    false, false, true,
     {form("", 0x00F)}},
    {"retw",   O::retw,    "lit",                                          true,  false, F::leave, P::keep,   B::keep,    false, false, false,
     {form("*", 0x800, LITERAL8)}},
    {"page",   O::page,    "addr",                                         true,  false, F::next,  P::select, B::keep,    false, false, false,
     {form("*", 0x010, PAGE)}},
    {"bank",   O::bank,    "fr",                                           true,  false, F::next,  P::keep,   B::select,  false, false, false,
     {form("*", 0x018, BANK)}},
    {"nop",    O::nop,     "",                                             true,  false, F::next,  P::keep,   B::keep,    false, false, false,
     {form("", 0x000)}},
    {"sleep",  O::sleep,   "",                                             true,  false, F::next,  P::keep,   B::keep,    false, false, false,
     {form("", 0x003)}},
    {"iread",  O::iread,   "",                                             true,  false, F::next,  P::keep,   B::keep,    false, false, false,
     {form("", 0x041)}},
    // The assembler's other single words, which the compiler never writes:
    // the carry and zero tests are "sb"/"snb" on 3.0 and 3.2, "skip" always
    // skips.
    {"sc",     O::sc,      "",                                             false, true,  F::next,  P::keep,   B::keep,    false, false, false},
    {"snc",    O::snc,     "",                                             false, true,  F::next,  P::keep,   B::keep,    false, false, false},
    {"sz",     O::sz,      "",                                             false, true,  F::next,  P::keep,   B::keep,    false, false, false},
    {"snz",    O::snz,     "",                                             false, true,  F::next,  P::keep,   B::keep,    false, false, false},
    {"skip",   O::skip,    "",                                             false, true,  F::next,  P::keep,   B::keep,    false, false, false},
    {"clrwdt", O::clrwdt,  "",                                             false, false, F::next,  P::keep,   B::keep,    false, false, false},
    {"mode",   O::mode,    "lit",                                          false, false, F::next,  P::keep,   B::keep,    false, false, false},
}};
// clang-format on

// Each row carries its own name, in the order of the names: a row added is
// named in SxOp at its place.
constexpr bool rows_in_order_of_their_names() {
    for (std::size_t i = 0; i < ROWS.size(); ++i)
        if (static_cast<std::size_t>(ROWS[i].op) != i) return false;
    // The loop alone would accept a table that stops short of the last names; this ties the length
    // to mode as the last one.
    return static_cast<std::size_t>(SxOp::mode) + 1 == ROWS.size();
}
static_assert(rows_in_order_of_their_names(), "the rows and the names of SxOp differ");

// The terminating zero counts as an end too, so loops that run up to a word's end also stop at the
// end of the text. The cast keeps bytes above 127 from turning negative and passing for blanks.
bool ends_word(char c) { return static_cast<unsigned char>(c) <= ' ' || c == ';'; }

// The status bits PA0 to PA2.
constexpr long FIRST_PAGE_BIT = 5;

}  // namespace

std::span<const SxInstruction> sx_instructions() { return ROWS; }

int SxInstruction::form_count() const {
    // Unused slots have null operands and end the count, while the empty pattern "" of
    // instructions such as ret is a real form and counts. Rows written without forms, such as sc,
    // give 0. The bound is tested before the slot is read.
    int n = 0;
    while (n < SX_MAX_FORMS && forms[n].operands) ++n;
    return n;
}

namespace {

int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // Larger than both bases in use, so a character that is no digit fails the same comparison as
    // a digit too big for the base.
    return 99;
}

// Reads the whole text as digits of the base; an empty text or one foreign character gives no
// value, even when it comes after the value has reached the cap.
std::optional<long> digits_in_base(std::string_view digits, int base) {
    if (digits.empty()) return std::nullopt;
    long value = 0;
    for (char c : digits) {
        const int d = digit_value(c);
        if (d >= base) return std::nullopt;
        // Saturates instead of overflowing: below SX_NUMBER_CAP / base the product plus the digit
        // stays under the cap, and once the cap is reached it is kept for the remaining digits.
        value = value >= SX_NUMBER_CAP / base ? SX_NUMBER_CAP : value * base + d;
    }
    return value;
}

bool is_decimal_digit(char c) { return c >= '0' && c <= '9'; }
bool is_name_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
// A dot is no name character, so sx_read_operand refuses "port.3" as one operand; bit operands are
// split at the dot by match_form before they get there.
bool is_name_char(char c) { return is_name_start(c) || is_decimal_digit(c); }

// The length of the number at the start of the text in any of its
// spellings (0 for none): "$" and hexadecimal digits, "0x" and hexadecimal
// digits, decimal digits, or a digit and hexadecimal digits before an 'h'.
std::size_t number_length(std::string_view text) {
    // Only the extent is found here, and sx_number decides whether the digits are valid. For
    // "12ab" the length is 4, and sx_number then refuses the 'a' as a decimal digit.
    std::size_t n = 0;
    if (text.size() > 1 && text[0] == '$') {
        n = 1;
    } else if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        n = 2;
    } else if (text.empty() || !is_decimal_digit(text[0])) {
        return 0;
    }
    const std::size_t from = n;
    while (n < text.size() && digit_value(text[n]) < 16) ++n;
    if (n == from) return 0;
    // The suffix belongs only to the spelling without a prefix: "0Ch+1" gives 3, but "$0Ch" also
    // gives 3 and leaves the 'h' behind, which sx_read_operand then refuses as a step.
    if (from == 0 && n < text.size() && (text[n] == 'h' || text[n] == 'H')) return n + 1;
    return n;
}

}  // namespace

// The whole operand must be one unsigned number; expressions are the work of sx_read_operand. The
// prefixes are tested before the suffix, so the 'h' in "0x1h" is a bad digit. A suffixed number
// has to begin with a decimal digit: "0Ch" is 12, but "Ch" is left to be a name.
std::optional<long> sx_number(std::string_view operand) {
    if (operand.empty()) return std::nullopt;
    if (operand[0] == '$') return digits_in_base(operand.substr(1), 16);
    if (operand.size() > 2 && operand[0] == '0' && (operand[1] == 'x' || operand[1] == 'X'))
        return digits_in_base(operand.substr(2), 16);
    if (!is_decimal_digit(operand[0])) return std::nullopt;
    if (operand.back() == 'h' || operand.back() == 'H')
        return digits_in_base(operand.substr(0, operand.size() - 1), 16);
    return digits_in_base(operand, 10);
}

// Applies the steps strictly from left to right, with no precedence: base 2 with the steps +3 and
// *4 gives 20, not 14. Division drops the fraction, and its divisor must not be 0, which
// sx_read_operand ensures for the steps it stores.
long SxOperand::value_from(long base) const {
    long value = base;
    for (const SxOperandStep& step : steps) {
        switch (step.op) {
        case '+': value += step.n; break;
        case '-': value -= step.n; break;
        case '*': value *= step.n; break;
        default: value /= step.n; break;
        }
        // Clamped after each step and not just at the end, so that a long chain of steps cannot
        // let the running value grow without limit.
        value = value > SX_NUMBER_CAP ? SX_NUMBER_CAP : value < -SX_NUMBER_CAP ? -SX_NUMBER_CAP : value;
    }
    return value;
}

SxOperand sx_read_operand(std::string_view text) {
    std::string s;
    // Blanks go first, so "table + 1" and "table+1" read alike. This also joins "1 2" into 12, so
    // a caller that cares about inner blanks has to look at the raw text.
    for (char c : text)
        if (c != ' ' && c != '\t') s.push_back(c);
    SxOperand out;
    std::size_t at = 0;
    // "$" is the current address only when it stands alone or a sign follows; "$0C" falls through
    // to the number branch and is 12.
    if (s == "$" || (s.size() > 1 && s[0] == '$' && (s[1] == '+' || s[1] == '-'))) {
        out.form = SxOperandForm::here;
        at = 1;
    } else if (!s.empty() && is_name_start(s[0])) {
        while (at < s.size() && is_name_char(s[at])) ++at;
        out.form = SxOperandForm::name;
        out.name = s.substr(0, at);
    } else {
        at = number_length(s);
        const std::optional<long> n = at ? sx_number(std::string_view(s).substr(0, at)) : std::nullopt;
        if (!n) return {};
        out.form = SxOperandForm::number;
        out.number = *n;
    }
    // Steps of "+", "-", "*" or "/" and a number in any spelling; "$" takes
    // "+" and "-" only.
    while (at < s.size()) {
        // The operator is consumed before its number is measured, so a trailing "5+" or a doubled
        // "5+-3" finds a number of length 0 and the whole operand is refused.
        const char op = s[at++];
        const bool allowed = op == '+' || op == '-' || (out.form != SxOperandForm::here && (op == '*' || op == '/'));
        const std::size_t n = number_length(std::string_view(s).substr(at));
        const std::optional<long> value = n ? sx_number(std::string_view(s).substr(at, n)) : std::nullopt;
        if (!allowed || !value || (op == '/' && *value == 0)) return {};
        out.steps.push_back({op, *value});
        at += n;
    }
    // A plain number can be worked out at once: "2+3*4" becomes 20 with no steps left, so the
    // checks may use number directly. For a name or "$" the steps stay, since value_from needs a
    // base not known here.
    if (out.form == SxOperandForm::number) {
        out.number = out.value_from(out.number);
        out.steps.clear();
    }
    return out;
}

std::string sx_unreadable_operand(std::string_view operand) {
    return "Operand '" + std::string(operand) +
           "' is not a number (12, 0x0C, $0C or 0Ch), a name or '$', each with '+' or '-' and a number behind it";
}

namespace {

std::string range(long last) { return "0 to " + std::to_string(last); }

// Takes the size in words and names the last word: 2048 gives "words 0 to 2047".
std::string memory_range(long memory_words) {
    return "outside the program memory (words " + range(memory_words - 1) + ")";
}

}  // namespace

// Returns the message, or an empty text when the value fits. The memory size matters for page,
// jump and call operands only; the other kinds have fixed ranges or the range of their field's
// width.
std::string sx_field_fault(const SxOperandField& field, long value, std::string_view operand_view, long memory_words) {
    const std::string operand(operand_view);
    // An operand that is not the value itself is shown with the value it gives.
    const std::optional<long> spelled = sx_number(operand);
    // Decides the wording. With 2048 words, the operand "0x900" gives "Jump target '0x900' lies
    // outside...", while a name of the same value gives "Jump target 'loop' is word 2304,
    // outside...", so the reader sees where the name led.
    const bool plain = spelled && *spelled == value;
    auto in_memory = [&](const char* what) -> std::string {
        if (value >= 0 && value < memory_words) return {};
        const std::string where = plain ? " lies " : " is word " + std::to_string(value) + ", ";
        return std::string(what) + " '" + operand + "'" + where + memory_range(memory_words);
    };
    switch (field.kind) {
    case SxOperandKind::File:
    case SxOperandKind::LiteralOrFile:
        // A leading underscore makes a literal-or-file operand count as a register. At its 8 bits
        // both ranges are 0 to 255, so the choice changes the wording of the message and not what
        // is accepted.
        if (field.kind == SxOperandKind::File || (!operand.empty() && operand[0] == '_')) {
            // Wider than the five bits the word holds: the full address 0x2A is accepted, and
            // sx_field_bits keeps 0x0A of it. The upper part is a matter for the bank instruction.
            if (value < 0 || value > 255)
                return "Register '" + operand + "' lies past the file registers (" + range(255) + ")";
            return {};
        }
        [[fallthrough]];
    case SxOperandKind::Literal: {
        // The limit follows from the field's width: 15 for the four bits of "mov m,#lit", 255 for
        // eight.
        const long largest = (1L << field.bits) - 1;
        if (value < 0 || value > largest)
            return "Literal '" + operand + "' does not fit in " + std::to_string(field.bits) + " bits (" +
                   range(largest) + ")";
        return {};
    }
    case SxOperandKind::Bit:
        if (value < 0 || value > 7) return "Bit '" + operand + "' is not a bit number (" + range(7) + ")";
        return {};
    case SxOperandKind::Port: return {};
    case SxOperandKind::Bank:
        if (value < 0 || value > 255)
            return "Bank '" + operand + "' does not name a register file (" + range(255) + ")";
        return {};
    case SxOperandKind::Page: return in_memory("Page address");
    case SxOperandKind::Jump: return in_memory("Jump target");
    case SxOperandKind::Call: {
        // The memory check goes first, so a target outside the memory is reported as that and not
        // as a wrong half page. With pages of 512 words, 0x2FF leaves 255 and passes, and 0x300
        // leaves 256 and is refused.
        std::string fault = in_memory("Call target");
        // A call reaches the first half of a page only: bit 8 of its address is 0.
        if (fault.empty() && value % SX_PAGE_WORDS > 255) fault = "Wrong call address " + std::to_string(value);
        return fault;
    }
    }
    return {};
}

// Does no checking: whatever exceeds the field is masked away silently, so a value has to pass
// sx_field_fault first if that matters. The result is already shifted to its place in the word.
std::uint16_t sx_field_bits(const SxOperandField& field, long value) {
    long bits = value;
    // The bank is the address divided by 32: register 0x50 gives 2. A page is found likewise from
    // a program address, 0x600 giving 3 with pages of 512 words.
    if (field.kind == SxOperandKind::Bank) bits = value >> 5;
    if (field.kind == SxOperandKind::Page) bits = value / SX_PAGE_WORDS;
    return static_cast<std::uint16_t>((static_cast<unsigned long>(bits) & ((1u << field.bits) - 1)) << field.shift);
}

namespace {

bool is_space(char c) { return c == ' ' || c == '\t'; }
// False at the zero byte, a line feed or a carriage return, so matching stops at the end of the
// first line even when more text follows.
bool goes_on(char c) { return static_cast<unsigned char>(c) >= 32 || c == '\t'; }

bool char_matches(char text, char pattern) {
    // Only the text is folded to lower case, so the patterns in the table must be written in lower
    // case to match at all.
    if (text >= 'A' && text <= 'Z') return text + 32 == pattern;
    return text == pattern;
}

// The text after the mnemonic against one form's operands.
bool match_form(const char* t, const char* p, SxParsedLine& out) {
    // An earlier form that failed may have left part of its operands here.
    out.first.clear();
    out.second.clear();
    int stars = 0;
    // Blanks are skipped before each pattern character, which is why the patterns contain none: "w
    // , # 5" matches "w,#*".
    for (;;) {
        while (is_space(*t)) ++t;
        // With the pattern used up, only a comment or the line's end may follow; leftover text
        // means that this form does not fit.
        if (*p == '\0') return !goes_on(*t) || *t == ';';
        if (*p == '*') {
            ++p;
            std::string& operand = stars++ == 0 ? out.first : out.second;
            // The pattern character behind the star ends the operand. In "w,*-w" that is '-', so
            // "w,5-w" yields "5"; for "w,7-1" the 'w' then fails against '1' and a later form gets
            // its turn. A star at the pattern's end takes the rest up to a comment.
            const char stop = *p;
            while (goes_on(*t) && *t != ';' && (stop == '\0' || *t != stop)) {
                if (!is_space(*t)) operand += *t;
                ++t;
            }
            if (operand.empty()) return false;
            continue;
        }
        if (!goes_on(*t) || *t == ';' || !char_matches(*t, *p)) return false;
        ++t;
        ++p;
    }
}

}  // namespace

// The text must begin with the mnemonic, after blanks at most; a label in front would itself be
// looked up as the mnemonic. On failure out is left empty, with neither row nor form.
bool match_sx_line(const char* text, SxParsedLine& out) {
    out = SxParsedLine{};
    if (!text) return false;
    while (is_space(*text)) ++text;
    std::size_t n = 0;
    while (text[n] && !ends_word(text[n])) ++n;
    const SxInstruction* row = sx_instruction(std::string_view(text, n));
    if (!row) return false;
    for (int i = 0; i < row->form_count(); ++i) {
        if (match_form(text + n, row->forms[i].operands, out)) {
            out.instruction = row;
            out.form = &row->forms[i];
            return true;
        }
    }
    // The last form tried may have filled in operands; a caller must not find them beside a failed
    // match.
    out = SxParsedLine{};
    return false;
}

// Compares with the pattern as the table spells it, such as "w,#*", not with the operands of the
// line. A line that matched no form gives false.
bool SxLine::has_form(std::string_view operands) const { return form && operands == form->operands; }

// In the table these are just the bank and page instructions; retp also changes the page, but as
// SxPageEffect::caller, and does not count.
bool SxLine::selects() const {
    return instruction && (instruction->bank == SxBankEffect::select || instruction->page == SxPageEffect::select);
}

SxLine sx_read_line(const char* text) {
    SxLine line;
    if (!text) return line;
    // The first column decides between label and instruction, so it has to be noted before the
    // blanks are skipped. An empty line passes as indented and leaves at the next test with
    // nothing read.
    const bool indented = static_cast<unsigned char>(text[0]) <= ' ';
    while (*text && static_cast<unsigned char>(*text) <= ' ') ++text;
    if (!*text) return line;
    if (*text == ';') {
        line.kind = SxLineKind::comment;
        return line;
    }
    std::size_t n = 0;
    while (text[n] && !ends_word(text[n])) ++n;
    line.word.assign(text, n);
    // Any word in the first column is taken as the label, even a mnemonic, and what follows it is
    // not read.
    if (!indented) {
        line.kind = SxLineKind::label;
        return line;
    }
    line.instruction = sx_instruction(line.word);
    if (!line.instruction) {
        line.kind = SxLineKind::directive;
        return line;
    }
    line.kind = SxLineKind::instruction;
    SxParsedLine parsed;
    // An instruction whose operands fit no form keeps its kind and row but has no form, so callers
    // must test form before using it.
    if (match_sx_line(text, parsed)) {
        line.form = parsed.form;
        line.first = std::move(parsed.first);
        line.second = std::move(parsed.second);
    }
    return line;
}

std::string sx_line_callee(const char* line) {
    if (!line) return {};
    // A label in the first column, then what stands after it.
    if (!ends_word(*line))
        while (*line && !ends_word(*line)) ++line;
    const SxInstruction* row = sx_instruction_of_line(line);
    if (!row || row->flow != SxFlow::call) return {};
    std::string callee = sx_line_operands(line);
    // Cuts the target at the first blank. For "start call delay ; wait" the label is stepped over,
    // sx_line_operands gives "delay " and "delay" remains. Without the label a call must be
    // indented, or "call" itself is skipped as one.
    const auto end = std::find_if(callee.begin(), callee.end(), [](char c) { return ends_word(c); });
    callee.erase(end, callee.end());
    return callee;
}

namespace {

// Why the instruction line of the row cannot be assembled; empty when
// nothing is known to be wrong.
std::string sx_instruction_fault(const char* line, const SxInstruction* row, long memory_words) {
    std::string shown = line;
    while (!shown.empty() && static_cast<unsigned char>(shown.back()) <= ' ') shown.pop_back();
    std::size_t from = 0;
    while (from < shown.size() && (shown[from] == ' ' || shown[from] == '\t')) ++from;
    shown = "'" + shown.substr(from) + "'";
    SxParsedLine parsed;
    // Lists the row's forms with 'x' for each star: "sub w,5" gives "'sub w,5' is no form of 'sub'
    // (sub x,w)".
    if (!match_sx_line(line, parsed)) {
        std::string forms;
        for (int i = 0; i < row->form_count(); ++i) {
            std::string form = row->forms[i].operands;
            for (char& c : form)
                if (c == '*') c = 'x';
            forms += (forms.empty() ? "" : ", ") + std::string(row->mnemonic) + (form.empty() ? "" : " ") + form;
        }
        return shown + " is no form of '" + row->mnemonic + "' (" + forms + ")";
    }
    // The jumps by W have no jmp form: the register forms write them.
    if (row->op == SxOp::jmp) {
        // This has to be caught by spelling: the pattern of jmp takes whatever stands there, and
        // sx_read_operand would accept "w" as an ordinary name. match_form has dropped the blanks
        // already, so "PC + W" is found as well.
        std::string target;
        for (const char c : parsed.first)
            target.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        if (target == "pc+w") return shown + " is no form of 'jmp' (jmp x): a jump by W into a table is 'add pc,w'";
        if (target == "w") return shown + " is no form of 'jmp' (jmp x): a jump to the word in W is 'mov pc,w'";
    }
    // Taken from the line again, because the matched operand has lost its inner blanks: "jmp a b"
    // would look like the single name "ab".
    std::string target = sx_line_operands(line);
    while (!target.empty() && (target.back() == ' ' || target.back() == '\t')) target.pop_back();
    if ((row->flow == SxFlow::jump || row->flow == SxFlow::call) && !is_one_operand_value(target))
        return std::string(row->flow == SxFlow::jump ? "Jump target '" : "Call target '") + target +
               "' is not one address in " + shown;
    // Operands are checked in the order written, and the first fault ends the check. For "setb
    // 3.9" the register 3 passes, then the bit field gives "Bit '9' is not a bit number (0 to 7)
    // in 'setb 3.9'".
    for (int i = 0; i < parsed.form->operand_count; ++i) {
        const SxOperandField& field = parsed.form->fields[i];
        const std::string& operand = i == 0 ? parsed.first : parsed.second;
        if (field.kind == SxOperandKind::Port) continue;
        const SxOperand read = sx_read_operand(operand);
        if (read.form == SxOperandForm::unreadable) return sx_unreadable_operand(operand) + " in " + shown;
        // A name or "$" has no value at this point, so its range cannot be judged and it passes.
        if (read.form != SxOperandForm::number) continue;
        const std::string fault = sx_field_fault(field, read.number, operand, memory_words);
        if (!fault.empty()) return fault + " in " + shown;
    }
    return {};
}

}  // namespace

std::string sx_written_line_fault(const char* line, long memory_words) {
    if (!line) return {};
    // A word in the first column is a label, and the instruction behind it on
    // its line is read; a mnemonic there is that instruction, as the
    // assembler takes it, never a label.
    std::string first_column;
    if (line[0] != '\t' && line[0] != ' ') {
        const SxLine label = sx_read_line(line);
        if (label.kind != SxLineKind::label) return {};
        // For a mnemonic the line is not advanced, so the lookup below finds that same word; for a
        // true label the pointer moves behind it. The remark is added only if the instruction
        // turns out to have a fault.
        if (sx_instruction(label.word))
            first_column = " ('" + label.word + "' is an instruction, no label)";
        else
            line += label.word.size();
    }
    const SxInstruction* row = sx_instruction_of_line(line);
    // Words that are no instruction, such as directives, are left alone. Rows that are not native
    // have no forms, so match_sx_line would fail on them and a valid word like "skip" would be
    // reported.
    if (!row || !row->native) return {};
    const std::string fault = sx_instruction_fault(line, row, memory_words);
    return fault.empty() ? fault : fault + first_column;
}

const SxInstruction* sx_instruction(std::string_view mnemonic) {
    // Built at compile time from the table and shared by all calls, so lookups work at any moment,
    // even while other static objects are being set up.
    static constexpr CMnemonicIndex INDEX{ROWS};
    return INDEX.find(mnemonic);
}

// Ignores the first column: the first word is looked up wherever it stands, and a label in front
// hides the instruction. Callers with labelled lines step over the label first, and
// sx_line_instruction adds the test for indentation.
const SxInstruction* sx_instruction_of_line(const char* line) {
    if (!line) return nullptr;
    while (*line == ' ' || *line == '\t') ++line;
    std::size_t n = 0;
    while (line[n] && !ends_word(line[n])) ++n;
    return sx_instruction(std::string_view(line, n));
}

// Expects the mnemonic as the first word and returns what follows it up to a comment or the line's
// end. Inner and trailing blanks stay, so callers trim as they need; "ret ; done" gives an empty
// text.
std::string sx_line_operands(const char* line) {
    if (!line) return {};
    while (*line == ' ' || *line == '\t') ++line;
    while (*line && !ends_word(*line)) ++line;
    while (*line == ' ' || *line == '\t') ++line;
    std::string operands;
    for (; *line && *line != ';' && *line != '\r' && *line != '\n'; ++line) operands.push_back(*line);
    return operands;
}

bool sx_skips(std::string_view mnemonic) {
    const SxInstruction* row = sx_instruction(mnemonic);
    return row && row->skips;
}

const SxInstruction* sx_line_instruction(const char* line) {
    // An instruction must be indented here, so a mnemonic in the first column gives null, as does
    // an empty line.
    if (!line || (line[0] != '\t' && line[0] != ' ')) return nullptr;
    return sx_instruction_of_line(line);
}

bool sx_line_skips(const char* line) {
    const SxInstruction* row = sx_line_instruction(line);
    return row && row->skips;
}

bool sx_names_status(std::string_view operand) {
    std::string name(operand);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Register 3 is recognised in each spelling sx_number reads, such as "3", "$03" or "03h". An
    // operand that is no number compares unequal to 3.
    return name == "status" || sx_number(name) == 3;
}

bool sx_writes_page_bits(const SxInstruction& row, std::string_view first_operand) {
    // Rows that merely read the register, such as test, sb and snb, drop out here whatever their
    // operand is.
    if (!row.writes_register) return false;
    const std::size_t dot = first_operand.find('.');
    if (!sx_names_status(first_operand.substr(0, dot))) return false;
    // A bit instruction writes a page bit only.
    if (dot == std::string_view::npos) return true;
    // "clrb status.5" gives true and "setb 3.0" false, while "mov status,w" has no dot and was
    // settled above. A bit given by name has no value here and gives false.
    const std::optional<long> bit = sx_number(first_operand.substr(dot + 1));
    return bit && *bit >= FIRST_PAGE_BIT && *bit <= 7;
}

bool sx_line_writes_page_bits(const char* line) {
    const SxInstruction* row = sx_instruction_of_line(line);
    if (!row) return false;
    while (*line == ' ' || *line == '\t') ++line;
    while (*line && !ends_word(*line)) ++line;
    // Collects the text before the first comma without blanks, the operand that is written to:
    // "mov status , w" gives "status", whereas "mov w,status" gives "w" and so does not count as a
    // write to the page bits.
    std::string first;
    for (; *line && *line != ',' && *line != ';' && *line != '\r' && *line != '\n'; ++line)
        if (*line != ' ' && *line != '\t') first.push_back(*line);
    return sx_writes_page_bits(*row, first);
}
