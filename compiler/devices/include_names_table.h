// The data behind include_names.h, written by tools/include-names.
#pragma once

#include <cstddef>
#include <cstdint>

// A chip and the number of the name set of its include file.
struct CIncludeSetOfChip {
    const char* chip;
    int set;
};

// A name and the sets (bit n: set n) whose include files define it.
struct CIncludeName {
    const char* name;
    std::uint64_t sets;
};

// A register of the include files (a name of their "Register Files"
// sections), its address, and the sets whose files give it that address.
struct CIncludeRegister {
    const char* name;
    std::uint16_t address;
    std::uint64_t sets;
};

extern const CIncludeSetOfChip g_include_set_of_chip[];
extern const std::size_t g_include_set_of_chip_count;
extern const CIncludeName g_include_names[];
extern const std::size_t g_include_name_count;
extern const CIncludeRegister g_include_registers[];
extern const std::size_t g_include_register_count;
