// The small questions the operand readers ask about variables and the chip.
#pragma once

#include <cstdint>

class CVariable;

// 1 for a function's parameter.
int array_extent(const CVariable* variable);
// The number of indexes a program-memory table accepts (1 for the tables the
// declarations make); 0 for anything else.
std::uint16_t index_levels(const CVariable* variable);
// 1 when the current chip's RAM has more than two banks: indirect accesses
// then need the IRP bit.
int chip_has_more_than_two_banks();
