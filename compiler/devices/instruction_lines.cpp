#include "compiler/devices/instruction_lines.h"

#include "compiler/devices/catalogue.h"
#include "compiler/devices/pic_instructions.h"
#include "compiler/devices/sx_instructions.h"

std::string line_callee(const char* line, std::uint32_t family) {
    if (family == FAMILY_SX) return sx_line_callee(line);
    return std::string(pic_line_callee(line));
}
