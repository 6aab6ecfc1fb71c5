// What a code generator reads of a variable that the front end hands to a
// target operation: its width in bits and its name in the assembly. Variables
// belong to the front end, which connects the two readers when its variables
// are linked in (set_variable_facts); the generators ask through them.
#pragma once

#include <cstdint>

class CVariable;

struct CVariableFacts {
    std::uint16_t (*bit_width)(const CVariable*);
    const char* (*table_name)(const CVariable*);
};

void set_variable_facts(const CVariableFacts& facts);

std::uint16_t variable_bit_width(const CVariable* variable);
const char* variable_table_name(const CVariable* variable);
