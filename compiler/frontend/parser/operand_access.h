// The small questions the operand readers ask about variables.
#pragma once

#include <cstdint>

class CVariable;

// 1 for a function's parameter.
int array_extent(const CVariable* variable);
// The number of indexes a program-memory table accepts (1 for the tables the
// declarations make); 0 for anything else.
std::uint16_t index_levels(const CVariable* variable);
