#include "compiler/devices/program_memory.h"

#include <cstring>

#include "compiler/devices/catalogue.h"

namespace {

struct CProgramMemory {
    const char* chip;
    std::uint32_t words;
};

// Words of program memory that code may occupy, by catalogue name.
const CProgramMemory PROGRAM_MEMORY[] = {
    {"PIC12C508", 0x200},
    {"PIC12C508A", 0x200},
    {"PIC12C509", 0x400},
    {"PIC12C509A", 0x400},
    {"PIC12CR509A", 0x400},
    {"PIC12CE518", 0x200},
    {"PIC12CE519", 0x400},
    {"PIC12C671", 0x400},
    {"PIC12C672", 0x800},
    {"PIC12CE673", 0x400},
    {"PIC12CE674", 0x800},
    {"PIC16C52", 0x180},
    {"PIC16C54", 0x200},
    {"PIC16CR54", 0x200},
    {"PIC16C55", 0x200},
    {"PIC16C56", 0x400},
    {"PIC16CR56", 0x400},
    {"PIC16C57", 0x800},
    {"PIC16CR57", 0x800},
    {"PIC16C58", 0x800},
    {"PIC16CR58", 0x800},
    {"PIC16C61", 0x400},
    {"PIC16C62", 0x800},
    {"PIC16C62A", 0x800},
    {"PIC16C62B", 0x800},
    {"PIC16CR62", 0x800},
    {"PIC16C63", 0x1000},
    {"PIC16C63A", 0x1000},
    {"PIC16CR63", 0x1000},
    {"PIC16C64", 0x800},
    {"PIC16C64A", 0x800},
    {"PIC16CR64", 0x800},
    {"PIC16C65", 0x1000},
    {"PIC16C65A", 0x1000},
    {"PIC16C65B", 0x1000},
    {"PIC16CR65", 0x1000},
    {"PIC16C66", 0x2000},
    {"PIC16C67", 0x2000},
    {"PIC16C71", 0x400},
    {"PIC16C72", 0x800},
    {"PIC16C72A", 0x800},
    {"PIC16CR72", 0x800},
    {"PIC16C73", 0x1000},
    {"PIC16C73A", 0x1000},
    {"PIC16C73B", 0x1000},
    {"PIC16C74", 0x1000},
    {"PIC16C74A", 0x1000},
    {"PIC16C74B", 0x1000},
    {"PIC16C76", 0x2000},
    {"PIC16C77", 0x2000},
    {"PIC16F83", 0x200},
    {"PIC16CR83", 0x200},
    {"PIC16C84", 0x400},
    {"PIC16F84", 0x400},
    {"PIC16F84A", 0x400},
    {"PIC16CR84", 0x400},
    {"PIC16C505", 0x400},
    {"PIC16C620", 0x200},
    {"PIC16C620A", 0x200},
    {"PIC16CR620A", 0x200},
    {"PIC16C621", 0x400},
    {"PIC16C621A", 0x400},
    {"PIC16C622", 0x800},
    {"PIC16C622A", 0x800},
    {"PIC16CE623", 0x200},
    {"PIC16CE624", 0x400},
    {"PIC16CE625", 0x800},
    {"PIC16F627", 0x400},
    {"PIC16F628", 0x800},
    {"PIC16C641", 0x800},
    {"PIC16C642", 0x1000},
    {"PIC16C661", 0x800},  // the PIC16C641 with a parallel slave port: 2K words, one page
    {"PIC16C662", 0x1000},
    {"PIC16C710", 0x200},
    {"PIC16C711", 0x400},
    {"PIC16C712", 0x400},
    {"PIC16C715", 0x800},
    {"PIC16C716", 0x800},
    {"PIC16C773", 0x1000},
    {"PIC16C774", 0x1000},
    {"PIC16F873", 0x1000},
    {"PIC16F874", 0x1000},
    {"PIC16F876", 0x2000},
    {"PIC16F877", 0x2000},
    {"PIC16C923", 0x1000},
    {"PIC16C924", 0x1000},
    // The SX chips: the size that the DEVICE line the compiler writes for the
    // chip gives the internal assembler (the last word is the reset jump).
    {"SX18AC", 0x800},
    {"SX28AC", 0x800},
    {"SX18(old)", 0x800},
    {"SX28(old)", 0x800},
    {"SX48BD", 0x1000},
    {"SX52BD", 0x1000},
};

}  // namespace

std::uint32_t program_memory_words(const CDeviceInfo* device) {
    if (!device) return 0;
    for (const CProgramMemory& row : PROGRAM_MEMORY)
        if (std::strcmp(row.chip, device->name) == 0) return row.words;
    return 0;
}
