/*
 * Answers which I/O ports a chip has and what they are called, from the string of port letters in
 * its device record. An empty string on a PIC means the single port GPIO, which has no letter and
 * gets no register address here. SX names match in either case, PIC names only as spelled.
 */
#include "compiler/devices/ports.h"

#include <cctype>
#include <cstring>
#include <string>

#include "compiler/devices/catalogue.h"

namespace {

// The 8-pin PICs have one port, GPIO, which has none of the port names.
bool is_eight_pin_pic(const CDeviceInfo* device) { return device->family == FAMILY_PIC && device->ports[0] == '\0'; }

}  // namespace

const char* chip_ports(const CDeviceInfo* device) { return device ? device->ports : ""; }

const char* chip_gpio_port_name(const CDeviceInfo* device) {
    return device && is_eight_pin_pic(device) ? "GPIO" : nullptr;
}

int chip_has_port(const CDeviceInfo* device, char port) {
    if (port >= 'a' && port <= 'z') port = static_cast<char>(port - 'a' + 'A');
    // Also keeps '\0' from strchr, which would find the string's terminator and report a port.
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
    // The four matched letters make name[4] readable; for a bare "PORT" it is the terminator, and
    // the range test stops before name[5].
    const char port = name[4];
    if (port < 'A' || port > 'C' || name[5] != '\0' || !chip_has_port(device, port)) return -1;
    // PORTC gives 0x05 + 2 = 0x07, TRISB 0x85 + 1 = 0x86.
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
