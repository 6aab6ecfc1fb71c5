/*
 * Hands a line to the reader of its chip family; every family but FAMILY_SX goes to the PIC
 * reader. The operand check needs no family, as it looks only at characters.
 */
#include "compiler/devices/instruction_lines.h"

#include "compiler/devices/catalogue.h"
#include "compiler/devices/pic_instructions.h"
#include "compiler/devices/sx_instructions.h"

std::string line_callee(const char* line, std::uint32_t family) {
    if (family == FAMILY_SX) return sx_line_callee(line);
    if (!pic_line_may_call(line)) return {};
    const std::string_view callee = pic_line_callee(line);
    // The view points into the line's text; the copy may outlive it.
    return callee.empty() ? std::string() : std::string(callee);
}

namespace {

bool is_value_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' ||
           c == '\'' || c == '.' || c == '?';
}

}  // namespace

bool is_one_operand_value(std::string_view operand) {
    char before = '\0';
    bool blank = false;
    for (const char c : operand) {
        if (c == ' ' || c == '\t') {
            blank = true;
            continue;
        }
        // In "call _k" the blank lies between 'l' and '_', so it is refused; in "$ + 2" the '+'
        // separates the values.
        if (blank && is_value_char(before) && is_value_char(c)) return false;
        before = c;
        blank = false;
    }
    return true;
}

bool is_bank_line(const char* line, std::uint32_t family) {
    if (family == FAMILY_SX) {
        const SxInstruction* row = sx_line_instruction(line);
        return row && row->bank == SxBankEffect::select;
    }
    return is_pic_bank_line(line);
}
