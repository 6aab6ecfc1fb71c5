// The ports A, B and C of every chip of the catalogue, compared with the
// register definitions of the assembler's header for that chip, read when
// the test runs: a chip has a port when its header defines the port's data
// register, and a 14-bit chip's port registers lie where the header puts
// them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "compiler/devices/catalogue.h"
#include "compiler/devices/ports.h"

namespace {

const char* const HEADER_FOLDER = "/usr/share/gputils/header";

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool is_twelve_bit(const CDeviceInfo& device) { return is_pic16c5x_device(&device) || is_pic12c5xx_device(&device); }

// PORTA to PORTC and TRISA to TRISC as the header defines them.
std::map<std::string, int> header_port_registers(const std::string& path) {
    static const std::regex equ(R"(^\s*((PORT|TRIS)[ABC])\s+EQU\s+H'([0-9A-Fa-f]+)')", std::regex::icase);
    std::map<std::string, int> out;
    std::ifstream in(path);
    std::string line;
    std::smatch m;
    while (std::getline(in, line))
        if (std::regex_search(line, m, equ)) out.emplace(m[1].str(), std::stoi(m[3].str(), nullptr, 16));
    return out;
}

TEST(ChipPorts, EveryPicHasThePortsOfItsAssemblerHeader) {
    ASSERT_TRUE(std::filesystem::is_directory(HEADER_FOLDER))
        << HEADER_FOLDER << " is missing: tools/install-deps installs gputils";
    int compared = 0;
    for (const CDeviceInfo& device : g_device_table) {
        if (device.family != FAMILY_PIC) continue;
        SCOPED_TRACE(device.name);
        const std::string header = std::string(HEADER_FOLDER) + "/p" + lower(device.name + 3) + ".inc";
        if (!std::filesystem::exists(header)) continue;
        const std::map<std::string, int> defined = header_port_registers(header);
        std::string ports;
        for (const char* port : {"A", "B", "C"})
            if (defined.count(std::string("PORT") + port)) ports += port;
        EXPECT_EQ(chip_ports(&device), ports);
        for (const char* reg : {"PORTA", "PORTB", "PORTC", "TRISA", "TRISB", "TRISC"}) {
            SCOPED_TRACE(reg);
            const auto found = defined.find(reg);
            // The 12-bit chips have no direction registers in RAM: the tris
            // instruction reaches them.
            const int expected = found == defined.end() || is_twelve_bit(device) ? -1 : found->second;
            EXPECT_EQ(chip_port_register_address(&device, reg), expected);
        }
        ++compared;
    }
    EXPECT_GT(compared, 75);
}

TEST(ChipPorts, TheChipsWithoutAHeaderAndTheSxChips) {
    const std::map<std::string, std::string> expected = {
        {"PIC16C52", "AB"},   {"PIC16CR56", "AB"},  {"PIC16C58", "AB"}, {"PIC16CR57", "ABC"},
        {"PIC16C641", "ABC"}, {"PIC16C661", "ABC"}, {"SX18AC", "AB"},   {"SX18(old)", "AB"},
        {"SX28AC", "ABC"},    {"SX28(old)", "ABC"}, {"SX48BD", "ABC"},  {"SX52BD", "ABC"},
    };
    for (const auto& [chip, ports] : expected) {
        SCOPED_TRACE(chip);
        const CDeviceInfo* device = find_device_by_name(chip.c_str());
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(chip_ports(device), ports);
        // Only the 14-bit PICs keep their port registers in RAM.
        const bool fourteen_bit = device->family == FAMILY_PIC && !is_twelve_bit(*device);
        EXPECT_EQ(chip_port_register_address(device, "TRISC"), fourteen_bit ? 0x87 : -1);
    }
    const CDeviceInfo* f877 = find_device_by_name("PIC16F877");
    EXPECT_EQ(chip_has_port(f877, 'c'), 1);
    EXPECT_EQ(chip_has_port(f877, 'C'), 1);
    EXPECT_EQ(chip_has_port(f877, 'd'), 0) << "only the ports A to C are known";
    EXPECT_EQ(chip_has_port(find_device_by_name("PIC16F84"), 'c'), 0);
    EXPECT_EQ(chip_port_register_address(f877, "TRISC"), 0x87);
    EXPECT_EQ(chip_port_register_address(f877, "TRISc"), -1);
    EXPECT_EQ(chip_port_register_address(f877, "TRISCX"), -1);
    EXPECT_EQ(chip_port_register_address(f877, "TRISD"), -1);
    EXPECT_EQ(chip_port_register_address(f877, "_TRISC"), -1);
    EXPECT_EQ(chip_ports(nullptr), std::string());
    EXPECT_EQ(chip_has_port(nullptr, 'a'), 0);
    EXPECT_EQ(chip_port_register_address(nullptr, "PORTA"), -1);
}

}  // namespace
