#include "compiler/devices/ports.h"

#include <cctype>
#include <cstring>
#include <string>

#include "compiler/devices/catalogue.h"

namespace {

// The PICs with ports A, B and C (the chips' data sheets and assembler
// headers). Every other PIC of the catalogue with ports A and B has only
// those two.
const char* const CHIPS_WITH_PORT_C[] = {
    "PIC16C55",  "PIC16C57",  "PIC16CR57", "PIC16C62",  "PIC16C62A", "PIC16C62B", "PIC16CR62", "PIC16C63",  "PIC16C63A",
    "PIC16CR63", "PIC16C64",  "PIC16C64A", "PIC16CR64", "PIC16C65",  "PIC16C65A", "PIC16C65B", "PIC16CR65", "PIC16C66",
    "PIC16C67",  "PIC16C72",  "PIC16C72A", "PIC16CR72", "PIC16C73",  "PIC16C73A", "PIC16C73B", "PIC16C74",  "PIC16C74A",
    "PIC16C74B", "PIC16C76",  "PIC16C77",  "PIC16C641", "PIC16C642", "PIC16C661", "PIC16C662", "PIC16C773", "PIC16C774",
    "PIC16F873", "PIC16F874", "PIC16F876", "PIC16F877", "PIC16C923", "PIC16C924",
};

bool is_eight_pin_pic(const CDeviceInfo* device) {
    return is_pic12c5xx_device(device) || (device->id >= 89 && device->id <= 92);
}

}  // namespace

const char* chip_ports(const CDeviceInfo* device) {
    if (!device) return "";
    if (device->family == FAMILY_SX) {
        // The 18-pin SX chips have ports A and B only.
        return std::strncmp(device->name, "SX18", 4) == 0 ? "AB" : "ABC";
    }
    if (is_eight_pin_pic(device)) return "";
    // The PIC16C505 has ports B and C, no port A.
    if (std::strcmp(device->name, "PIC16C505") == 0) return "BC";
    for (const char* chip : CHIPS_WITH_PORT_C)
        if (std::strcmp(chip, device->name) == 0) return "ABC";
    return "AB";
}

int chip_has_port(const CDeviceInfo* device, char port) {
    if (port >= 'a' && port <= 'z') port = static_cast<char>(port - 'a' + 'A');
    if (port < 'A' || port > 'C') return 0;
    return std::strchr(chip_ports(device), port) ? 1 : 0;
}

int chip_port_register_address(const CDeviceInfo* device, const char* name) {
    if (!device || !name || device->family != FAMILY_PIC || is_pic16c5x_device(device) || is_eight_pin_pic(device))
        return -1;
    int base = 0;
    if (std::strncmp(name, "PORT", 4) == 0)
        base = 0x05;
    else if (std::strncmp(name, "TRIS", 4) == 0)
        base = 0x85;
    else
        return -1;
    const char port = name[4];
    if (port < 'A' || port > 'C' || name[5] != '\0' || !chip_has_port(device, port)) return -1;
    return base + (port - 'A');
}

int is_chip_port_name(const CDeviceInfo* device, const char* name) {
    if (!device || !name) return 0;
    const std::string ports = chip_ports(device);
    if (device->family == FAMILY_SX) {
        if (std::strlen(name) != 2 || std::tolower(static_cast<unsigned char>(name[0])) != 'r') return 0;
        const char port = static_cast<char>(std::toupper(static_cast<unsigned char>(name[1])));
        return port != '\0' && ports.find(port) != std::string::npos ? 1 : 0;
    }
    if (ports.empty()) return std::strcmp(name, "GPIO") == 0 ? 1 : 0;
    for (char port : ports)
        if (std::string("PORT") + port == name) return 1;
    return 0;
}
