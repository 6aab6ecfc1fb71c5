// An assembly line of either family, read by the family's line reader
// (pic_instructions.h, sx_instructions.h): what the call tree and the front
// end ask of a line whatever the chip.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The callee of the line's call instruction as the reader of the family
// (FAMILY_PIC, FAMILY_SX) reads it; empty for a line that holds no call.
std::string line_callee(const char* line, std::uint32_t family);

// Whether an operand as written is one value: no two words or numbers stand
// side by side with only blanks between them ("_k", "$ + 2", "label+1", but
// not "call _k"). The assemblers of both families refuse the others.
bool is_one_operand_value(std::string_view operand);

// Whether the line is a bank line ("\tbank _x", the compiler's own on every
// chip, in any case) as the reader of the family reads it: an SX instruction
// of the table that selects a bank, or the PIC compiler's own bank line.
bool is_bank_line(const char* line, std::uint32_t family);
