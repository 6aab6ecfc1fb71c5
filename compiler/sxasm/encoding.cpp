#include "compiler/sxasm/encoding.h"

#include <cctype>
#include <cstring>
#include <optional>
#include <span>

#include "compiler/codegen/pagefix/label_table.h"
#include "compiler/devices/catalogue.h"
#include "compiler/devices/ports.h"
#include "compiler/sxasm/source_reader.h"
#include "compiler/support/diagnostics.h"
#include "compiler/support/str.h"

namespace {

using K = SxOperandKind;

// The operand fields, by what they name and where they go.
constexpr SxOperandField REGISTER{K::File, 5, 0};
constexpr SxOperandField LITERAL8{K::Literal, 8, 0};
constexpr SxOperandField LITERAL4{K::Literal, 4, 0};
constexpr SxOperandField LITERAL8_OR_FILE{K::LiteralOrFile, 8, 0};
constexpr SxOperandField BIT{K::Bit, 3, 5};
constexpr SxOperandField PORT{K::Port, 3, 0};
constexpr SxOperandField BANK{K::Bank, 3, 0};
constexpr SxOperandField PAGE{K::Page, 3, 0};
constexpr SxOperandField JUMP{K::Jump, 9, 0};
constexpr SxOperandField CALL{K::Call, 8, 0};

constexpr SxInstructionRow row(const char* pattern, std::uint16_t base) { return {pattern, base, 0, {}}; }
constexpr SxInstructionRow row(const char* pattern, std::uint16_t base, SxOperandField a) {
    return {pattern, base, 1, {a, {}}};
}
constexpr SxInstructionRow row(const char* pattern, std::uint16_t base, SxOperandField a, SxOperandField b) {
    return {pattern, base, 2, {a, b}};
}

}  // namespace

// Where several rows could cover one line, the earlier wins: literal forms
// before register forms, "not w" before "not *", the fixed "clr" and "mov"
// forms before "clr *" and "mov *,w", "mov w,*-w" before "mov w,*".
const SxInstructionRow g_sx_rows[SX_ROW_COUNT] = {
    row("and w,#*", 0xE00, LITERAL8),
    row("and *,w", 0x160, REGISTER),
    row("and w,*", 0x140, REGISTER),
    row("or w,#*", 0xD00, LITERAL8),
    row("or w,*", 0x100, REGISTER),
    row("or *,w", 0x120, REGISTER),
    row("xor w,#*", 0xF00, LITERAL8),
    row("xor w,*", 0x180, REGISTER),
    row("xor *,w", 0x1A0, REGISTER),
    row("add *,w", 0x1E0, REGISTER),
    row("add w,*", 0x1C0, REGISTER),
    row("not w", 0xFFF),
    row("not *", 0x260, REGISTER),
    row("clr w", 0x040),
    row("clr !wdt", 0x004),
    row("clrb *.*", 0x400, REGISTER, BIT),
    row("decsz *", 0x2E0, REGISTER),
    row("dec *", 0x0E0, REGISTER),
    row("test *", 0x220, REGISTER),
    row("incsz *", 0x3E0, REGISTER),
    row("inc *", 0x2A0, REGISTER),
    row("jmp *", 0xA00, JUMP),
    row("rl *", 0x360, REGISTER),
    row("rr *", 0x320, REGISTER),
    row("call *", 0x900, CALL),
    row("sub *,w", 0x0A0, REGISTER),
    row("swap *", 0x3A0, REGISTER),
    row("nop", 0x000),
    row("clr *", 0x060, REGISTER),
    row("setb *.*", 0x500, REGISTER, BIT),
    row("sleep", 0x003),
    row("sb *.*", 0x700, REGISTER, BIT),
    row("snb *.*", 0x600, REGISTER, BIT),
    row("bank *", 0x018, BANK),
    row("mov w,#*", 0xC00, LITERAL8_OR_FILE),
    row("mov w,/*", 0x240, REGISTER),
    row("mov w,--*", 0x0C0, REGISTER),
    row("mov w,++*", 0x280, REGISTER),
    row("mov w,<<*", 0x340, REGISTER),
    row("mov w,>>*", 0x300, REGISTER),
    row("mov w,<>*", 0x380, REGISTER),
    row("mov w,m", 0x042),
    row("movsz w,--*", 0x2C0, REGISTER),
    row("movsz w,++*", 0x3C0, REGISTER),
    row("mov m,#*", 0x050, LITERAL4),
    row("mov m,w", 0x043),
    row("mov !r*,w", 0x000, PORT),
    row("mov w,*-w", 0x080, REGISTER),
    row("mov !option,w", 0x002),
    row("mov *,w", 0x020, REGISTER),
    row("mov w,*", 0x200, REGISTER),
    row("page *", 0x010, PAGE),
    row("ret", 0x00C),
    row("retp", 0x00D),
    row("reti", 0x00E),
    row("retiw", 0x00F),
    row("retw *", 0x800, LITERAL8),
    row("iread", 0x041),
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

// An error about an operand: the format's "%s" is the operand as written.
void refuse(SxEncodeContext& context, const std::string& format, const std::string& operand) {
    report(context, message_ring().format_str(format.c_str(), operand.c_str()));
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
// labels (their word address; *is_label is then set). False when nothing
// defines the name: an operand must never quietly read as 0.
bool find_name(const std::string& name, std::span<const ChipName> chip_names, const SxEncodeContext& context,
               std::int64_t& value, bool* is_label = nullptr) {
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
        if (is_label) *is_label = true;
        return true;
    }
    return false;
}

void unknown_symbol(SxEncodeContext& context, const std::string& name) {
    report(context, message_ring().format_str("Unknown symbol '%s'", name.c_str()));
}

bool is_name_char(char c) { return is_name_start(c) || is_digit(c); }

// Keeps a worked value where no step can overflow it; far past every field
// all the same.
std::int64_t bounded(std::int64_t value) {
    constexpr std::int64_t LIMIT = std::int64_t{1} << 40;
    return value > LIMIT ? LIMIT : value < -LIMIT ? -LIMIT : value;
}

// A defined name, then steps of "/", "*", "+" or "-" and a decimal number,
// worked from left to right: a table's data is found by the low byte of its
// label ("name"), the high bits ("name/256") and, past a carry, the next
// ones ("name/256+1"). False when the name is not defined or a step does not
// read so.
bool name_expression(const std::string& operand, std::span<const ChipName> chip_names, const SxEncodeContext& context,
                     std::int64_t& value, bool* is_label) {
    std::size_t end = 0;
    while (end < operand.size() && is_name_char(operand[end])) ++end;
    if (!find_name(operand.substr(0, end), chip_names, context, value, is_label)) return false;
    while (end < operand.size()) {
        const char step = operand[end++];
        const std::size_t digits = end;
        while (end < operand.size() && is_digit(operand[end])) ++end;
        if (end == digits) return false;
        const std::int64_t n = parse_decimal(operand.substr(digits, end - digits).c_str());
        switch (step) {
        case '/':
            if (n == 0) return false;
            value /= n;
            break;
        case '*': value = bounded(value * n); break;
        case '+': value = bounded(value + n); break;
        case '-': value = bounded(value - n); break;
        default: return false;
        }
    }
    return true;
}

// A number written in decimal, or a name the assembly defines (with the
// steps name_expression reads); nothing after the error for anything else
// (a hexadecimal number, "$", an unknown name).
std::optional<std::int64_t> number_or_name(const std::string& operand, std::span<const ChipName> chip_names,
                                           SxEncodeContext& context, bool* is_label = nullptr) {
    if (!operand.empty() && is_name_start(operand[0])) {
        std::int64_t value = 0;
        if (!name_expression(operand, chip_names, context, value, is_label)) {
            unknown_symbol(context, operand);
            return std::nullopt;
        }
        return value;
    }
    bool decimal = !operand.empty();
    for (char c : operand) decimal = decimal && is_digit(c);
    if (!decimal) {
        report(context, message_ring().format_str("Literal '%s' is not a decimal number", operand.c_str()));
        return std::nullopt;
    }
    return parse_decimal(operand.c_str());
}

std::string number_text(std::int64_t n) { return std::to_string(n); }

// A literal of `bits` bits: a number, or a name of the chip or the assembly.
// A label's address gives its low bits; any other value must fit.
std::int32_t literal(const std::string& operand, int bits, SxEncodeContext& context) {
    bool is_label = false;
    const std::optional<std::int64_t> value = number_or_name(operand, CHIP_NAMES, context, &is_label);
    if (!value) return 0;
    const std::int64_t largest = (std::int64_t{1} << bits) - 1;
    if (is_label) return static_cast<std::int32_t>(*value & largest);
    if (*value < 0 || *value > largest) {
        refuse(context,
               "Literal '%s' does not fit in " + number_text(bits) + " bits (0 to " + number_text(largest) + ")",
               operand);
        return 0;
    }
    return static_cast<std::int32_t>(*value);
}

// The bit of setb, clrb, sb and snb: decimal digits (what follows them is
// not read), or a name.
std::int32_t bit_number(const std::string& operand, SxEncodeContext& context) {
    std::optional<std::int64_t> bit;
    if (!operand.empty() && is_digit(operand[0]))
        bit = parse_decimal(operand.c_str());
    else
        bit = number_or_name(operand, STATUS_BITS, context);
    if (!bit) return 0;
    if (*bit < 0 || *bit > 7) {
        refuse(context, "Bit '%s' is not a bit number (0 to 7)", operand);
        return 0;
    }
    return static_cast<std::int32_t>(*bit);
}

// The register file's low 5 bits, after the checks of eval_register_operand.
std::int32_t file_bits(const std::string& operand, SxEncodeContext& context) {
    return eval_register_operand(operand.c_str(), context);
}

std::string memory_range(const SxEncodeContext& context) {
    return "outside the program memory (words 0 to " + number_text(context.memory_words - 1) + ")";
}

// A word address that lies in program memory; false after the error that
// names what the operand is for (what = "Jump target", ...).
bool in_memory(std::int64_t address, const char* what, const std::string& operand, SxEncodeContext& context) {
    if (address >= 0 && address < context.memory_words) return true;
    bool number = true;
    for (char c : operand) number = number && is_digit(c);
    // An operand that is not the address itself is shown with the address it gives.
    const std::string where = number ? " lies " : " is word " + number_text(address) + ", ";
    refuse(context, std::string(what) + " '%s'" + where + memory_range(context), operand);
    return false;
}

// The word address of a page line: decimal digits (as the page fixer writes
// them) or a name.
std::int32_t page_number(const std::string& operand, SxEncodeContext& context) {
    std::optional<std::int64_t> address;
    if (!operand.empty() && is_digit(operand[0]))
        address = parse_decimal(operand.c_str());
    else
        address = number_or_name(operand, {}, context);
    if (!address || !in_memory(*address, "Page address", operand, context)) return 0;
    return static_cast<std::int32_t>(*address / SX_PAGE_SIZE);
}

// The address of a label (or the value of an EQU name), plus or minus a
// decimal offset; -1 (and the run stops) when the name is not there.
std::int64_t label_address(const std::string& name, SxEncodeContext& context) {
    std::int64_t address = 0;
    if (!find_name(name, {}, context, address)) {
        report(context, message_ring().format_str("Can't find label '%s'", name.c_str()));
        context.stop = true;
        return -1;
    }
    return address;
}

// The target of a jump or call: "$", "$+n" and "$-n" (jumps only) count from
// this instruction; "name", "name+n" and "name-n" (jumps only) from a label.
// Nothing when the label is not there (the run then stops).
std::optional<std::int64_t> target_address(const std::string& operand, bool jump, SxEncodeContext& context) {
    if (jump && !operand.empty() && operand[0] == '$') {
        const char* p = operand.c_str() + 1;
        while (is_space(*p)) ++p;
        if (!*p) return context.address;
        const std::int64_t n = parse_decimal(p + 1);
        return *p == '-' ? context.address - n : context.address + n;
    }
    std::size_t sign = operand.find('+');
    if (jump && sign == std::string::npos) sign = operand.find('-');
    const std::int64_t base = label_address(operand.substr(0, sign), context);
    if (base < 0) return std::nullopt;
    if (sign == std::string::npos) return base;
    const std::int64_t n = parse_decimal(operand.c_str() + sign + 1);
    return operand[sign] == '-' ? base - n : base + n;
}

// A jump reaches every word of program memory (its page comes from the page
// line); its low 9 bits go in.
std::int32_t jump_target(const std::string& operand, SxEncodeContext& context) {
    const std::optional<std::int64_t> target = target_address(operand, true, context);
    if (!target || !in_memory(*target, "Jump target", operand, context)) return 0;
    return static_cast<std::int32_t>(*target);
}

// A call reaches the first half of a page only: its low 8 bits go in, bit 8
// of the address is 0.
std::int32_t call_target(const std::string& operand, SxEncodeContext& context) {
    const std::optional<std::int64_t> target = target_address(operand, false, context);
    if (!target || !in_memory(*target, "Call target", operand, context)) return 0;
    if (*target % SX_PAGE_SIZE > 255) {
        report(context, message_ring().format_int("Wrong call address %d", static_cast<std::int32_t>(*target)));
        return 0;
    }
    return static_cast<std::int32_t>(*target);
}

std::int32_t bank_number(const std::string& operand, SxEncodeContext& context) {
    static const char* const BANKS[8] = {"010h", "030h", "050h", "070h", "090h", "0B0h", "0D0h", "0F0h"};
    for (std::int32_t k = 0; k < 8; ++k)
        if (operand == BANKS[k]) return k;
    report(context, message_ring().format_str("Unknown bank '%s'", operand.c_str()));
    return 0;
}

// The port after "!r": one letter (in any case) of a port the chip has;
// ra is register 5, rb 6, rc 7.
std::int32_t port_number(const std::string& operand, SxEncodeContext& context) {
    const CDeviceInfo* chip = &current_chip();
    if (operand.size() == 1 && chip_has_port(chip, operand[0]))
        return 5 + (std::tolower(static_cast<uchar>(operand[0])) - 'a');
    std::string ports;
    for (const char* p = chip_ports(chip); *p; ++p)
        ports += std::string(ports.empty() ? "" : ", ") + "r" + static_cast<char>(std::tolower(static_cast<uchar>(*p)));
    refuse(context, "Port 'r%s' is not a port of the " + std::string(chip->name) + " (" + ports + ")", operand);
    return 0;
}

// The value of one operand for its field, checked against what the field
// takes.
std::int32_t field_value(const SxOperandField& field, const std::string& operand, SxEncodeContext& context) {
    switch (field.kind) {
    case K::File: return file_bits(operand, context);
    case K::Literal: return literal(operand, field.bits, context);
    case K::LiteralOrFile:
        // "_name" names a register file; its number is the literal.
        if (!operand.empty() && operand[0] == '_') return file_bits(operand, context);
        return literal(operand, field.bits, context);
    case K::Bit: return bit_number(operand, context);
    case K::Port: return port_number(operand, context);
    case K::Bank: return bank_number(operand, context);
    case K::Page: return page_number(operand, context);
    case K::Jump: return jump_target(operand, context);
    case K::Call: return call_target(operand, context);
    }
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

std::int32_t parse_decimal(const char* text) {
    std::int32_t value = 0;
    for (; *text; ++text) {
        if (*text == ' ') continue;
        if (!is_digit(*text)) break;
        value = value >= SX_DECIMAL_CAP / 10 ? SX_DECIMAL_CAP : value * 10 + (*text - '0');
    }
    return value;
}

std::uint16_t eval_register_operand(const char* operand, SxEncodeContext& context) {
    const char* plus = std::strchr(operand, '+');
    std::string name = plus ? std::string(operand, static_cast<std::size_t>(plus - operand)) : operand;
    std::int64_t value = 0;
    if (is_digit(name.c_str()[0])) {
        // A file number: what may follow it is not read.
        value = parse_decimal(name.c_str());
    } else if (!find_name(name, REGISTER_NAMES, context, value)) {
        unknown_symbol(context, name);
        return 0;
    } else if (plus) {
        value += parse_decimal(plus + 1);
    }
    if (value > SX_LAST_FILE) {
        refuse(context, "Register '%s' lies past the file registers (0 to " + number_text(SX_LAST_FILE) + ")", operand);
        return 0;
    }
    return static_cast<std::uint16_t>(value & 31);
}

std::uint16_t encode_sx_line(const SxParsedLine& line, SxEncodeContext& context) {
    const SxInstructionRow& row = g_sx_rows[line.row];
    std::uint32_t word = row.base;
    // One after the other, so that two errors come in the order written.
    for (int i = 0; i < row.operand_count; ++i) {
        const SxOperandField& field = row.operands[i];
        const std::int32_t value = field_value(field, i == 0 ? line.first : line.second, context);
        if (context.stop) return row.base;
        word += (static_cast<std::uint32_t>(value) & ((1u << field.bits) - 1)) << field.shift;
    }
    return static_cast<std::uint16_t>(word);
}
