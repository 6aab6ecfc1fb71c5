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

using uchar = unsigned char;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

void report(SxEncodeContext& context, const char* text) {
    report_assembler_error(text);
    context.failed = true;
}

// An error about an operand: the format's "%s" is the operand as written.
void refuse(SxEncodeContext& context, const std::string& format, const std::string& operand) {
    report(context, message_ring().format_str(format.c_str(), operand.c_str()));
}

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

using K = SxOperandKind;

// A register file: its low 5 bits go in (the bank line selects the rest).
constexpr SxOperandField REGISTER_FIELD{K::File, 5, 0};

// The value of an operand as the reader reads it: a number, "$" with its
// steps, or a name the chip (of the operand's kind), the EQU lines or the
// labels define, with its steps. Nothing after the error for anything else;
// an unknown label of a jump or call stops the run.
std::optional<std::int64_t> operand_value(const std::string& operand, std::span<const ChipName> chip_names,
                                          SxEncodeContext& context, bool* is_label = nullptr, bool target = false) {
    const SxOperand read = sx_read_operand(operand);
    switch (read.form) {
    case SxOperandForm::number: return read.number;
    case SxOperandForm::here: return read.value_from(context.address);
    case SxOperandForm::name: {
        std::int64_t value = 0;
        if (!find_name(read.name, chip_names, context, value, is_label)) {
            if (target) {
                report(context, message_ring().format_str("Can't find label '%s'", read.name.c_str()));
                context.stop = true;
            } else {
                unknown_symbol(context, read.name);
            }
            return std::nullopt;
        }
        return read.value_from(static_cast<long>(value));
    }
    case SxOperandForm::unreadable: break;
    }
    report(context, sx_unreadable_operand(operand).c_str());
    return std::nullopt;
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

// The operand bits of one operand for its field, its value checked against
// what the field takes.
std::uint16_t field_bits(const SxOperandField& field, const std::string& operand, SxEncodeContext& context) {
    if (field.kind == K::Port) return static_cast<std::uint16_t>(port_number(operand, context));
    const bool file =
        field.kind == K::File || (field.kind == K::LiteralOrFile && !operand.empty() && operand[0] == '_');
    const bool target = field.kind == K::Jump || field.kind == K::Call;
    std::span<const ChipName> names;
    if (file || field.kind == K::Bank)
        names = REGISTER_NAMES;
    else if (field.kind == K::Bit)
        names = STATUS_BITS;
    else if (field.kind == K::Literal || field.kind == K::LiteralOrFile)
        names = CHIP_NAMES;
    bool is_label = false;
    const std::optional<std::int64_t> value = operand_value(operand, names, context, &is_label, target);
    if (!value) return 0;
    // A literal that a label gives is its low bits (a table's data is found
    // by them).
    if (is_label && !file && (field.kind == K::Literal || field.kind == K::LiteralOrFile))
        return sx_field_bits(field, static_cast<long>(*value & ((1 << field.bits) - 1)));
    // "_name" after '#' names a register file: its low 5 bits, as a register
    // operand gives them.
    const SxOperandField& checked = file ? REGISTER_FIELD : field;
    const std::string fault = sx_field_fault(checked, static_cast<long>(*value), operand, context.memory_words);
    if (!fault.empty()) {
        report(context, fault.c_str());
        return 0;
    }
    return sx_field_bits(checked, static_cast<long>(*value));
}

}  // namespace

bool is_sx_mnemonic(const char* text) {
    const SxInstruction* row = sx_instruction_of_line(text);
    return row && row->native;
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
    return field_bits(REGISTER_FIELD, operand, context);
}

std::uint16_t encode_sx_line(const SxParsedLine& line, SxEncodeContext& context) {
    const SxForm& form = *line.form;
    std::uint32_t word = form.base;
    // One after the other, so that two errors come in the order written.
    for (int i = 0; i < form.operand_count; ++i) {
        const std::uint16_t bits = field_bits(form.fields[i], i == 0 ? line.first : line.second, context);
        if (context.stop) return form.base;
        word += bits;
    }
    return static_cast<std::uint16_t>(word);
}
