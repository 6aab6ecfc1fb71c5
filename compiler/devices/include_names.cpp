/*
 * Tells which names a PIC chip's assembler include file defines, and which status bits an SX chip
 * has by name. The PIC look-ups first turn the chip into a set number, then binary-search a table
 * by name and test that set's bit in the entry's mask. This needs both name tables sorted in
 * strcmp order and set numbers below 64.
 */
#include "compiler/devices/include_names.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "compiler/devices/include_names_table.h"
#include "compiler/support/str.h"

namespace {

// Cuts after the last slash of either kind: "inc\a.inc" gives "a.inc", and a path that ends in a
// slash gives an empty name.
std::string file_name_of(const std::string& path) {
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The name set of the chip's include file, or -1.
int include_set(const CDeviceInfo* device) {
    if (device == nullptr || device->family != FAMILY_PIC) return -1;
    for (std::size_t i = 0; i < g_include_set_of_chip_count; ++i)
        if (std::strcmp(g_include_set_of_chip[i].chip, device->name) == 0) return g_include_set_of_chip[i].set;
    return -1;
}

}  // namespace

// Set 0 counts as listed; only -1 means no.
int chip_include_names_listed(const CDeviceInfo* device) { return include_set(device) >= 0 ? 1 : 0; }

int is_chip_include_file(const CDeviceInfo* device, const char* include_file) {
    if (device == nullptr || device->family != FAMILY_PIC || include_file == nullptr || *include_file == '\0') return 0;
    const std::string own = file_name_of(device_include_file(device->id));
    // Without the empty test, a chip with no include file would match a path that ends in a slash.
    return !own.empty() && equal_nocase(own, file_name_of(include_file)) ? 1 : 0;
}

int chip_include_defines(const CDeviceInfo* device, const char* name) {
    const int set = include_set(device);
    if (set < 0 || name == nullptr) return 0;
    const CIncludeName* end = g_include_names + g_include_name_count;
    const CIncludeName* found =
        std::lower_bound(g_include_names, end, name,
                         [](const CIncludeName& entry, const char* key) { return std::strcmp(entry.name, key) < 0; });
    if (found == end || std::strcmp(found->name, name) != 0) return 0;
    // With sets 0b101, set 2 shifts down to 1 (defined) and set 1 to 0b10, whose low bit is 0.
    return (found->sets >> set) & 1U ? 1 : 0;
}

int chip_include_register_address(const CDeviceInfo* device, const char* name) {
    const int set = include_set(device);
    if (set < 0 || name == nullptr) return -1;
    const CIncludeRegister* end = g_include_registers + g_include_register_count;
    const CIncludeRegister* it =
        std::lower_bound(g_include_registers, end, name, [](const CIncludeRegister& entry, const char* key) {
            return std::strcmp(entry.name, key) < 0;
        });
    // A name may have several adjacent rows, one for each address, so the walk goes on until a row
    // holds this chip's set.
    for (; it != end && std::strcmp(it->name, name) == 0; ++it)
        if ((it->sets >> set) & 1U) return it->address;
    return -1;
}

int sx_status_bit_name(const CDeviceInfo* device, const char* name) {
    if (device == nullptr || device->family == FAMILY_PIC || name == nullptr) return 0;
    static const char* const STATUS_BITS[] = {"C", "DC", "Z", "PD", "TO", "PA0", "PA1", "PA2"};
    for (const char* bit : STATUS_BITS)
        if (equal_nocase(bit, name)) return 1;
    return 0;
}
