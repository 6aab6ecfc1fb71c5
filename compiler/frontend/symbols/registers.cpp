#include "compiler/frontend/symbols/registers.h"

#include <bitset>

#include "compiler/devices/catalogue.h"
#include "compiler/frontend/compiler/compiler.h"
#include "compiler/support/str.h"

namespace {

const char* const PIC_REGISTERS[] = {
    "TMR0",   "PCL",    "STATUS",     "FSR",   "PORTA", "PORTB",  "EEDATA", "EEADR",
    "PCLATH", "INTCON", "OPTION_REG", "TRISA", "TRISB", "EECON1", "EECON2", "INDF",
};
const char* const SX_EXACT_REGISTERS[] = {"RTCC", "PC", "STATUS", "FSR", "INDF"};
const char* const SX_ANY_CASE_REGISTERS[] = {"RA", "RB", "RC", "!RA", "!RB", "!RC", "M", "!OPTION"};

bool equal_nocase(const char* a, const char* b) {
    std::size_t n = 0;
    while (a[n] != '\0' && b[n] != '\0') ++n;
    if (a[n] != b[n]) return false;  // different lengths
    return compare_prefix_nocase(a, b, static_cast<std::uint16_t>(n)) == 0 || n == 0;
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
    if (family == FAMILY_PIC) {
        for (const char* r : PIC_REGISTERS)
            if (compare_exact(r, name) == 0) return 1;
        return 0;
    }
    for (const char* r : SX_EXACT_REGISTERS)
        if (compare_exact(r, name) == 0) return 1;
    for (const char* r : SX_ANY_CASE_REGISTERS)
        if (equal_nocase(r, name)) return 1;
    return 0;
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
    const std::uint32_t family = current_device_family();
    if (name && is_pic12c5xx_device(&current_chip()) && compare_exact(name, "GPIO") == 0) return 1;
    if (family == FAMILY_PIC && name) {
        int count = 0;
        if (const CChipRegister* r = chip_registers(&current_chip(), &count)) {
            if (!register_initials(r, count).test(static_cast<unsigned char>(name[0]))) return 0;
            for (int i = 0; i < count; ++i)
                if (compare_exact(r[i].name, name) == 0) return 1;
            return 0;
        }
    }
    return is_predefined_register_of(family, name);
}

namespace {

const CRegisterEntry PIC12_ENTERED[] = {
    {"TMR0", 1}, {"PCL", 2}, {"STATUS", 3}, {"FSR", 4}, {"INDF", 0}, {"PORTA", 5}, {"PORTB", 6}, {"C5X_tmp", -1},
};
// The 8-pin 12-bit chips: their one port, register 6, is GPIO.
const CRegisterEntry PIC12C5XX_ENTERED[] = {
    {"TMR0", 1}, {"PCL", 2}, {"STATUS", 3}, {"FSR", 4}, {"INDF", 0}, {"PORTA", 5}, {"GPIO", 6}, {"C5X_tmp", -1},
};
const CRegisterEntry SX_ENTERED[] = {
    {"RTCC", 1}, {"PC", 2}, {"STATUS", 3}, {"FSR", 4}, {"RA", 5}, {"RB", 6}, {"RC", 7}, {"INDF", 0},
};

template <std::size_t N>
const CRegisterEntry* give(const CRegisterEntry (&table)[N], int* count) {
    *count = static_cast<int>(N);
    return table;
}

}  // namespace

const CRegisterEntry* entered_registers(std::uint32_t family, const CDeviceInfo* device, int* count) {
    if (family != FAMILY_PIC) return give(SX_ENTERED, count);
    if (is_pic12c5xx_device(device)) return give(PIC12C5XX_ENTERED, count);
    if (is_pic16c5x_device(device)) return give(PIC12_ENTERED, count);
    if (const CRegisterEntry* r = chip_registers(device, count)) return r;
    return chip_registers(find_device_by_name("PIC16F84"), count);
}

int is_entered_register_name(const char* name) {
    if (!name) return 0;
    int count = 0;
    const CRegisterEntry* r = entered_registers(current_chip().family, &current_chip(), &count);
    for (int i = 0; i < count; ++i)
        if (compare_exact(r[i].name, name) == 0) return 1;
    return 0;
}
