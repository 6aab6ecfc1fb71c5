#include "compiler/sxasm/encoding.h"

#include <cstring>
#include <span>

#include "compiler/codegen/pagefix/label_table.h"
#include "compiler/sxasm/source_reader.h"
#include "compiler/support/diagnostics.h"
#include "compiler/support/str.h"

using R = SxOperandRule;

// Where several rows could cover one line, the earlier wins: literal forms
// before register forms, "not w" before "not *", the fixed "clr" and "mov"
// forms before "clr *" and "mov *,w", "mov w,*-w" before "mov w,*".
const SxInstructionRow g_sx_rows[SX_ROW_COUNT] = {
    {"and w,#*", 0xE00, R::Literal8},
    {"and *,w", 0x160, R::Register},
    {"and w,*", 0x140, R::Register},
    {"or w,#*", 0xD00, R::Literal8},
    {"or w,*", 0x100, R::Register},
    {"or *,w", 0x120, R::Register},
    {"xor w,#*", 0xF00, R::Literal8},
    {"xor w,*", 0x180, R::Register},
    {"xor *,w", 0x1A0, R::Register},
    {"add *,w", 0x1E0, R::Register},
    {"add w,*", 0x1C0, R::Register},
    {"not w", 0xFFF, R::None},
    {"not *", 0x260, R::Register},
    {"clr w", 0x040, R::None},
    {"clr !wdt", 0x004, R::None},
    {"clrb *.*", 0x400, R::Bit},
    {"decsz *", 0x2E0, R::Register},
    {"dec *", 0x0E0, R::Register},
    {"test *", 0x220, R::Register},
    {"incsz *", 0x3E0, R::Register},
    {"inc *", 0x2A0, R::Register},
    {"jmp *", 0xA00, R::Jump},
    {"rl *", 0x360, R::Register},
    {"rr *", 0x320, R::Register},
    {"call *", 0x900, R::Call},
    {"sub *,w", 0x0A0, R::Register},
    {"swap *", 0x3A0, R::Register},
    {"nop", 0x000, R::None},
    {"clr *", 0x060, R::Register},
    {"setb *.*", 0x500, R::Bit},
    {"sleep", 0x003, R::None},
    {"sb *.*", 0x700, R::Bit},
    {"snb *.*", 0x600, R::Bit},
    {"bank *", 0x018, R::Bank},
    {"mov w,#*", 0xC00, R::LiteralOrName},
    {"mov w,/*", 0x240, R::Register},
    {"mov w,--*", 0x0C0, R::Register},
    {"mov w,++*", 0x280, R::Register},
    {"mov w,<<*", 0x340, R::Register},
    {"mov w,>>*", 0x300, R::Register},
    {"mov w,<>*", 0x380, R::Register},
    {"mov w,m", 0x042, R::None},
    {"movsz w,--*", 0x2C0, R::Register},
    {"movsz w,++*", 0x3C0, R::Register},
    {"mov m,#*", 0x050, R::Literal4},
    {"mov m,w", 0x043, R::None},
    {"mov !r*,w", 0x000, R::Port},
    {"mov w,*-w", 0x080, R::Register},
    {"mov !option,w", 0x002, R::None},
    {"mov *,w", 0x020, R::Register},
    {"mov w,*", 0x200, R::Register},
    {"page *", 0x010, R::Page},
    {"ret", 0x00C, R::None},
    {"retp", 0x00D, R::None},
    {"reti", 0x00E, R::None},
    {"retiw", 0x00F, R::None},
    {"retw *", 0x800, R::Literal8},
    {"iread", 0x041, R::None},
};

namespace {

using uchar = unsigned char;

// A character that does not end the comparison of a line: printable, or a
// tab, which separates like a blank.
bool goes_on(char c) { return static_cast<uchar>(c) >= 32 || c == '\t'; }
bool is_space(char c) { return c == ' ' || c == '\t'; }

bool char_matches(char text, char pattern) {
    if (text >= 'a' && text <= 'z') return text == pattern;
    if (text >= 'A' && text <= 'Z') return text == pattern - 32;
    return text == pattern;
}

bool match_row(const char* t, const char* p, SxParsedLine& out) {
    out.first.clear();
    out.second.clear();
    int stars = 0;
    while (goes_on(*t) && static_cast<uchar>(*p) >= 32 && *t != ';') {
        while (is_space(*t)) ++t;
        while (*p == ' ') ++p;
        if (*p == '*') {
            ++p;
            std::string& operand = stars++ == 0 ? out.first : out.second;
            const char stop = *p;
            while (goes_on(*t) && *t != stop && *t != ';') {
                if (!is_space(*t)) operand += *t;
                ++t;
            }
            continue;
        }
        if (!goes_on(*t) || *t == ';' || !char_matches(*t, *p)) break;
        ++t;
        ++p;
    }
    return (static_cast<uchar>(*t) <= 32 || *t == ';') && static_cast<uchar>(*p) <= 32;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

void report(SxEncodeContext& context, const char* text) {
    report_assembler_error(text);
    context.failed = true;
}

bool is_name_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

struct ChipName {
    const char* name;
    std::uint16_t value;
};

// The chip's register files, then the bits of its status register: names
// every program knows without an EQU line.
const ChipName CHIP_NAMES[] = {{"indf", 0}, {"rtcc", 1}, {"pc", 2},  {"status", 3}, {"fsr", 4}, {"ra", 5},
                               {"rb", 6},   {"rc", 7},   {"c", 0},   {"dc", 1},     {"z", 2},   {"pd", 3},
                               {"to", 4},   {"pa0", 5},  {"pa1", 6}, {"pa2", 7}};
const std::span<const ChipName> REGISTER_NAMES(CHIP_NAMES, 8);
const std::span<const ChipName> STATUS_BITS(CHIP_NAMES + 8, 8);

// What a name stands for: the chip's names of the operand's kind (in any
// case), then the EQU names (case counts; the first entry wins), then the
// labels (their word address). False when nothing defines the name: an
// operand must never quietly read as 0.
bool find_name(const std::string& name, std::span<const ChipName> chip_names, const SxEncodeContext& context,
               std::int32_t& value) {
    for (const ChipName& known : chip_names) {
        if (equal_nocase(name, known.name)) {
            value = known.value;
            return true;
        }
    }
    if (const CEquEntry* entry = context.equs ? context.equs->find(name.c_str()) : nullptr) {
        value = entry->value;
        return true;
    }
    if (const CLabel* label = context.labels ? context.labels->find_label(name.c_str()) : nullptr) {
        value = label->address();
        return true;
    }
    return false;
}

void unknown_symbol(SxEncodeContext& context, const std::string& name) {
    report(context, message_ring().format_str("Unknown symbol '%s'", name.c_str()));
}

bool is_name_char(char c) { return is_name_start(c) || is_digit(c); }

// A defined name, then steps of "/", "*", "+" or "-" and a decimal number,
// worked from left to right: a table's data is found by the low byte of its
// label ("name"), the high bits ("name/256") and, past a carry, the next
// ones ("name/256+1"). False when the name is not defined or a step does not
// read so.
bool name_expression(const std::string& operand, std::span<const ChipName> chip_names, const SxEncodeContext& context,
                     std::int32_t& value) {
    std::size_t end = 0;
    while (end < operand.size() && is_name_char(operand[end])) ++end;
    if (!find_name(operand.substr(0, end), chip_names, context, value)) return false;
    while (end < operand.size()) {
        const char step = operand[end++];
        std::int32_t n = 0;
        const std::size_t digits = end;
        for (; end < operand.size() && is_digit(operand[end]); ++end) n = (n * 10 + (operand[end] - '0')) & 0xFFFF;
        if (end == digits) return false;
        switch (step) {
        case '/':
            if (n == 0) return false;
            value /= n;
            break;
        case '*': value *= n; break;
        case '+': value += n; break;
        case '-': value -= n; break;
        default: return false;
        }
    }
    return true;
}

// A number written in decimal, or a name the assembly defines (with the
// steps name_expression reads); 0 after the error for anything else (a
// hexadecimal number, "$", an unknown name).
std::int32_t number_or_name(const std::string& operand, std::span<const ChipName> chip_names,
                            SxEncodeContext& context) {
    if (!operand.empty() && is_name_start(operand[0])) {
        std::int32_t value = 0;
        if (!name_expression(operand, chip_names, context, value)) {
            unknown_symbol(context, operand);
            value = 0;
        }
        return value;
    }
    bool decimal = !operand.empty();
    for (char c : operand) decimal = decimal && is_digit(c);
    if (!decimal) {
        report(context, message_ring().format_str("Literal '%s' is not a decimal number", operand.c_str()));
        return 0;
    }
    return parse_decimal(operand.c_str());
}

// A literal may name a register file or a status bit by the chip's names.
std::uint16_t literal(const std::string& operand, SxEncodeContext& context) {
    return static_cast<std::uint16_t>(number_or_name(operand, CHIP_NAMES, context));
}

// The bit of setb, clrb, sb and snb: decimal digits (what follows them is
// not read), or a name.
std::uint16_t bit_number(const std::string& operand, SxEncodeContext& context) {
    if (!operand.empty() && is_digit(operand[0])) return parse_decimal(operand.c_str()) & 7;
    return static_cast<std::uint16_t>(number_or_name(operand, STATUS_BITS, context) & 7);
}

// The word address of a page line: decimal digits (as the page fixer writes
// them) or a name.
std::int32_t page_address(const std::string& operand, SxEncodeContext& context) {
    if (!operand.empty() && is_digit(operand[0])) return parse_decimal(operand.c_str());
    return number_or_name(operand, {}, context);
}

// The address of a label (or the value of an EQU name), plus or minus a
// decimal offset; -1 (and the run stops) when the name is not there.
std::int32_t label_address(const std::string& name, SxEncodeContext& context) {
    std::int32_t address = 0;
    if (!find_name(name, {}, context, address)) {
        report(context, message_ring().format_str("Can't find label '%s'", name.c_str()));
        context.stop = true;
        return -1;
    }
    return address;
}

std::int32_t jump_target(const std::string& operand, SxEncodeContext& context) {
    if (!operand.empty() && operand[0] == '$') {
        // "$" is this instruction; "$+n" and "$-n" count from it.
        const char* p = operand.c_str() + 1;
        while (is_space(*p)) ++p;
        if (!*p) return context.address;
        const bool minus = *p == '-';
        const std::int32_t n = parse_decimal(p + 1);
        return minus ? context.address - n : context.address + n;
    }
    std::size_t plus = operand.find('+');
    if (plus != std::string::npos) {
        std::int32_t base = label_address(operand.substr(0, plus), context);
        return base < 0 ? 0 : base + parse_decimal(operand.c_str() + plus + 1);
    }
    std::size_t minus = operand.find('-');
    if (minus != std::string::npos) {
        std::int32_t base = label_address(operand.substr(0, minus), context);
        return base < 0 ? 0 : base - parse_decimal(operand.c_str() + minus + 1);
    }
    std::int32_t base = label_address(operand, context);
    return base < 0 ? 0 : base;
}

std::int32_t call_target(const std::string& operand, SxEncodeContext& context) {
    std::size_t plus = operand.find('+');
    std::int32_t base = label_address(operand.substr(0, plus), context);
    if (base < 0) return 0;
    return plus == std::string::npos ? base : base + parse_decimal(operand.c_str() + plus + 1);
}

std::uint16_t bank_number(const std::string& operand, SxEncodeContext& context) {
    static const char* const BANKS[8] = {"010h", "030h", "050h", "070h", "090h", "0B0h", "0D0h", "0F0h"};
    for (std::uint16_t k = 0; k < 8; ++k)
        if (operand.compare(0, 4, BANKS[k]) == 0) return k;
    report(context, message_ring().format_str("Unknown bank '%s'", operand.c_str()));
    return 0;
}

}  // namespace

bool match_sx_line(const char* text, SxParsedLine& out) {
    for (int row = 0; row < SX_ROW_COUNT; ++row) {
        if (match_row(text, g_sx_rows[row].pattern, out)) {
            out.row = row;
            return true;
        }
    }
    out.row = -1;
    return false;
}

bool is_sx_mnemonic(const char* text) {
    while (is_space(*text)) ++text;
    std::size_t n = 0;
    while (static_cast<uchar>(text[n]) > 32 && text[n] != ';') ++n;
    if (n == 0) return false;
    for (const SxInstructionRow& row : g_sx_rows) {
        std::size_t m = std::strcspn(row.pattern, " ");
        if (m == n && compare_prefix_nocase(text, row.pattern, static_cast<std::uint16_t>(n)) == 0) return true;
    }
    return false;
}

std::uint16_t parse_decimal(const char* text) {
    std::uint16_t value = 0;
    for (; *text; ++text) {
        if (*text == ' ') continue;
        if (!is_digit(*text)) break;
        value = static_cast<std::uint16_t>(value * 10 + (*text - '0'));
    }
    return value;
}

std::uint16_t eval_register_operand(const char* operand, SxEncodeContext& context) {
    const char* plus = std::strchr(operand, '+');
    std::string name = plus ? std::string(operand, static_cast<std::size_t>(plus - operand)) : operand;
    // A file number: what may follow it is not read.
    if (is_digit(name.c_str()[0])) return parse_decimal(name.c_str()) & 31;
    std::int32_t value = 0;
    if (!find_name(name, REGISTER_NAMES, context, value)) {
        unknown_symbol(context, name);
        return 0;
    }
    std::uint16_t n = plus ? parse_decimal(plus + 1) : 0;
    return static_cast<std::uint16_t>((value + n) & 31);
}

std::uint16_t encode_sx_line(const SxParsedLine& line, SxEncodeContext& context) {
    const SxInstructionRow& row = g_sx_rows[line.row];
    const std::uint16_t base = row.base;
    switch (row.rule) {
    case R::None: return base;
    case R::Register: return static_cast<std::uint16_t>(base + eval_register_operand(line.first.c_str(), context));
    case R::Literal8: return static_cast<std::uint16_t>(base + (literal(line.first, context) & 0xFF));
    case R::Literal4: return static_cast<std::uint16_t>(base + (literal(line.first, context) & 0xF));
    case R::LiteralOrName:
        if (!line.first.empty() && line.first[0] == '_')
            return static_cast<std::uint16_t>(base + (eval_register_operand(line.first.c_str(), context) & 0xFF));
        return static_cast<std::uint16_t>(base + (literal(line.first, context) & 0xFF));
    case R::Bit: {
        // One after the other, so that two errors come in the order written.
        const std::uint16_t file = eval_register_operand(line.first.c_str(), context);
        return static_cast<std::uint16_t>(base + bit_number(line.second, context) * 32 + file);
    }
    case R::Port: {
        const char c = line.first.c_str()[0];
        const int number = (c >= 'a' && c <= 'z') ? (c - 92) & 7 : (c - 60) & 7;
        return static_cast<std::uint16_t>(base + number);
    }
    case R::Bank: return static_cast<std::uint16_t>(base + bank_number(line.first, context));
    case R::Page: return static_cast<std::uint16_t>(base + page_address(line.first, context) / SX_PAGE_SIZE);
    case R::Jump: return static_cast<std::uint16_t>(base + (jump_target(line.first, context) & 0x1FF));
    case R::Call: {
        const std::int32_t target = call_target(line.first, context);
        if (!context.stop && target % SX_PAGE_SIZE > 255)
            report_warning(-1, message_ring().format_int("Wrong call address %d", target));
        return static_cast<std::uint16_t>(base + (target & 0xFF));
    }
    }
    return base;
}
