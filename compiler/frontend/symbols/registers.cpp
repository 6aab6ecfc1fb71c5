#include "compiler/frontend/symbols/registers.h"

#include <bitset>

#include "compiler/devices/catalogue.h"
#include "compiler/frontend/compiler/compiler.h"
#include "compiler/support/str.h"

namespace {

// Whether the set names the register: its registers compared exactly, its
// names of any case without regard to case.
bool names_register(const CRegisterSet& set, const char* name) {
    for (const CChipRegister& r : set.registers)
        if (compare_exact(r.name, name) == 0) return true;
    for (const char* r : set.any_case)
        if (equal_nocase(r, name)) return true;
    return false;
}

}  // namespace

int compare_exact(const char* a, const char* b) {
    if (!a || !b) return a == b ? 0 : 1;
    for (;; ++a, ++b) {
        if (*a != *b) return 1;
        if (*a == '\0') return 0;
    }
}

int is_predefined_register_of(std::uint32_t family, const char* name) {
    if (!name || name[0] == '\0') return 0;
    return names_register(family_registers(family), name) ? 1 : 0;
}

int is_mode_register_name(const char* name) {
    return current_device_family() == FAMILY_SX && name && equal_nocase("M", name) ? 1 : 0;
}

namespace {

// The first characters of a chip's register names. Every symbol look-up asks
// whether its name is a register, and almost none is: one bit answers for
// most names without walking the chip's table.
struct CRegisterInitials {
    const CChipRegister* table = nullptr;
    std::bitset<256> initials;
};

const std::bitset<256>& register_initials(const CChipRegister* table, int count) {
    thread_local CRegisterInitials cache;
    if (cache.table != table) {
        cache.table = table;
        cache.initials.reset();
        for (int i = 0; i < count; ++i) cache.initials.set(static_cast<unsigned char>(table[i].name[0]));
    }
    return cache.initials;
}

}  // namespace

int is_predefined_register(const char* name) {
    // The chip is asked for once: its family is the compile's.
    const CDeviceInfo& chip = current_chip();
    const std::uint32_t family = chip.family;
    // A 12-bit chip's own registers (the GPIO port of the 8-pin ones) count
    // besides the family's names.
    if (name && has_twelve_bit_core(&chip) && chip.registers != nullptr) {
        for (const CChipRegister& r : chip.registers->registers)
            if (r.address >= 0 && compare_exact(r.name, name) == 0) return 1;
    }
    if (family == FAMILY_PIC && name) {
        int count = 0;
        if (const CChipRegister* r = chip_registers(&chip, &count)) {
            if (!register_initials(r, count).test(static_cast<unsigned char>(name[0]))) return 0;
            for (int i = 0; i < count; ++i)
                if (compare_exact(r[i].name, name) == 0) return 1;
            return 0;
        }
    }
    return is_predefined_register_of(family, name);
}

const CRegisterEntry* entered_registers(std::uint32_t family, const CDeviceInfo* device, int* count) {
    const CRegisterSet& set = device != nullptr && device->family == family && device->registers != nullptr
                                  ? *device->registers
                                  : family_registers(family);
    *count = static_cast<int>(set.registers.size());
    return set.registers.data();
}

int is_entered_register_name(const char* name) {
    if (!name) return 0;
    int count = 0;
    const CRegisterEntry* r = entered_registers(current_chip().family, &current_chip(), &count);
    for (int i = 0; i < count; ++i)
        if (compare_exact(r[i].name, name) == 0) return 1;
    return 0;
}
