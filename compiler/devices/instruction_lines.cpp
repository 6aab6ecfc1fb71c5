#include "compiler/devices/instruction_lines.h"

#include "compiler/devices/catalogue.h"
#include "compiler/devices/pic_instructions.h"
#include "compiler/devices/sx_instructions.h"

std::string line_callee(const char* line, std::uint32_t family) {
    if (family == FAMILY_SX) return sx_line_callee(line);
    return std::string(pic_line_callee(line));
}

bool is_bank_line(const char* line, std::uint32_t family) {
    if (family == FAMILY_SX) {
        const SxInstruction* row = sx_line_instruction(line);
        return row && row->bank == SxBankEffect::select;
    }
    return pic_line_kind(line) == PicLineKind::bank;
}
