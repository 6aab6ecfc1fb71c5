// The predefined registers of every 14-bit chip of the catalogue, compared
// with the register definitions of the assembler's header for that chip, read
// when the test runs: the same names at the same addresses, and no name that
// the chip's header does not define. And the banks of every PIC: as many as
// the header's highest register address reaches, the chip's RAM map with as
// many, and each predefined register in the bank of its address.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "compiler/devices/catalogue.h"
#include "compiler/devices/rammap.h"

namespace {

const char* const HEADER_FOLDER = "/usr/share/gputils/header";

// The sixteen names a program may use without declaring them.
const char* const PREDEFINED[] = {"TMR0",   "PCL",    "STATUS",     "FSR",   "PORTA", "PORTB",  "EEDATA", "EEADR",
                                  "PCLATH", "INTCON", "OPTION_REG", "TRISA", "TRISB", "EECON1", "EECON2", "INDF"};

// Chips the assembler has no header for; the test passes over them.
const std::set<std::string> NO_HEADER = {"PIC16C641", "PIC16C661"};

bool is_fourteen_bit(const CDeviceInfo& device) {
    return device.family == FAMILY_PIC && !is_pic16c5x_device(&device) && !is_pic12c5xx_device(&device);
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// name -> address of the predefined names that the header defines
// ("EEADR EQU H'009B'"), the first definition of each.
std::map<std::string, int> header_registers(const std::string& path) {
    static const std::regex equ(R"(^\s*([A-Za-z_][A-Za-z0-9_]*)\s+EQU\s+H'([0-9A-Fa-f]+)')", std::regex::icase);
    const std::set<std::string> wanted(std::begin(PREDEFINED), std::end(PREDEFINED));
    std::map<std::string, int> out;
    std::ifstream in(path);
    std::string line;
    std::smatch m;
    while (std::getline(in, line)) {
        if (!std::regex_search(line, m, equ) || !wanted.count(m[1].str())) continue;
        out.emplace(m[1].str(), std::stoi(m[2].str(), nullptr, 16));
    }
    return out;
}

// The chips one list of names has and the other lacks, named; empty when the
// lists are alike. A chip added to or dropped from the catalogue is named by
// the test it changes, not counted.
std::string chips_that_differ(const std::vector<std::string>& listed, const std::vector<std::string>& found) {
    std::string out;
    for (const std::string& name : found)
        if (std::find(listed.begin(), listed.end(), name) == listed.end()) out += " " + name + " (not listed)";
    for (const std::string& name : listed)
        if (std::find(found.begin(), found.end(), name) == found.end()) out += " " + name + " (listed, not found)";
    return out;
}

std::map<std::string, int> catalogue_registers(const CDeviceInfo& device) {
    std::map<std::string, int> out;
    int count = 0;
    const CChipRegister* r = chip_registers(&device, &count);
    for (int i = 0; i < count; ++i) EXPECT_TRUE(out.emplace(r[i].name, r[i].address).second) << r[i].name;
    return out;
}

TEST(ChipRegisters, EveryFourteenBitChipHasTheRegistersOfItsAssemblerHeader) {
    ASSERT_TRUE(std::filesystem::is_directory(HEADER_FOLDER))
        << HEADER_FOLDER << " is missing: tools/install-deps installs gputils";
    // The fourteen-bit chips that have a header.
    const std::vector<std::string> listed = {
        "PIC12C671",  "PIC12C672",   "PIC12CE673", "PIC12CE674", "PIC16C61",  "PIC16C62",   "PIC16C62A",  "PIC16C62B",
        "PIC16CR62",  "PIC16C63",    "PIC16C63A",  "PIC16CR63",  "PIC16C64",  "PIC16C64A",  "PIC16CR64",  "PIC16C65",
        "PIC16C65A",  "PIC16C65B",   "PIC16CR65",  "PIC16C66",   "PIC16C67",  "PIC16C71",   "PIC16C72",   "PIC16C72A",
        "PIC16CR72",  "PIC16C73",    "PIC16C73A",  "PIC16C73B",  "PIC16C74",  "PIC16C74A",  "PIC16C74B",  "PIC16C76",
        "PIC16C77",   "PIC16F83",    "PIC16CR83",  "PIC16C84",   "PIC16F84",  "PIC16F84A",  "PIC16CR84",  "PIC16C620",
        "PIC16C620A", "PIC16CR620A", "PIC16C621",  "PIC16C621A", "PIC16C622", "PIC16C622A", "PIC16CE623", "PIC16CE624",
        "PIC16CE625", "PIC16F627",   "PIC16F628",  "PIC16C642",  "PIC16C662", "PIC16C710",  "PIC16C711",  "PIC16C712",
        "PIC16C715",  "PIC16C716",   "PIC16C773",  "PIC16C774",  "PIC16F873", "PIC16F874",  "PIC16F876",  "PIC16F877",
        "PIC16C923",  "PIC16C924"};
    std::vector<std::string> compared;
    for (const CDeviceInfo& device : g_device_table) {
        if (!is_fourteen_bit(device)) continue;
        SCOPED_TRACE(device.name);
        const std::string header = std::string(HEADER_FOLDER) + "/p" + lower(device.name + 3) + ".inc";
        if (!std::filesystem::exists(header)) {
            EXPECT_TRUE(NO_HEADER.count(device.name)) << "no header " << header;
            continue;
        }
        const std::map<std::string, int> expected = header_registers(header);
        ASSERT_GE(expected.size(), 8u) << "the header " << header << " was not read";
        EXPECT_EQ(catalogue_registers(device), expected);
        compared.push_back(device.name);
    }
    EXPECT_EQ(chips_that_differ(listed, compared), "");
}

// The register whose bit section of the header defines EEIF ("----- PIR2
// Bits ---" before "EEIF EQU H'0004'"): where the chip flags the end of a
// data EEPROM write; empty when the header has no EEIF.
std::string header_eeprom_flag_register(const std::string& path) {
    static const std::regex section(R"(^;-+\s*([A-Za-z0-9_]+)\s+Bits)");
    static const std::regex eeif(R"(^\s*EEIF\s+EQU\b)", std::regex::icase);
    std::ifstream in(path);
    std::string line, current;
    std::smatch m;
    while (std::getline(in, line)) {
        if (std::regex_search(line, m, section)) current = m[1].str();
        if (std::regex_search(line, eeif)) return current;
    }
    return {};
}

const char* flag_register_name(CEepromFlag flag) {
    switch (flag) {
    case CEepromFlag::NONE: return "";
    case CEepromFlag::EECON1: return "EECON1";
    case CEepromFlag::PIR1: return "PIR1";
    case CEepromFlag::PIR2: return "PIR2";
    }
    return "?";
}

// Where each 14-bit chip's register set says a data EEPROM write is flagged
// is where its assembler header defines the flag, and a chip whose set has
// EEPROM registers has the flag somewhere.
TEST(ChipRegisters, EveryFourteenBitChipFlagsItsEepromWriteWhereItsHeaderSays) {
    ASSERT_TRUE(std::filesystem::is_directory(HEADER_FOLDER))
        << HEADER_FOLDER << " is missing: tools/install-deps installs gputils";
    for (const CDeviceInfo& device : g_device_table) {
        if (!is_fourteen_bit(device)) continue;
        SCOPED_TRACE(device.name);
        ASSERT_NE(device.registers, nullptr);
        const bool has_eeprom = catalogue_registers(device).count("EECON1") != 0;
        EXPECT_EQ(device.registers->eeprom_flag != CEepromFlag::NONE, has_eeprom);
        const std::string header = std::string(HEADER_FOLDER) + "/p" + lower(device.name + 3) + ".inc";
        if (!std::filesystem::exists(header)) continue;
        EXPECT_EQ(header_eeprom_flag_register(header), flag_register_name(device.registers->eeprom_flag));
    }
}

// The header of a PIC: p<name>.inc, or the first revision the assembler has
// a header for (PIC16CR56 is p16cr56a.inc); empty when there is none.
std::string header_of(const CDeviceInfo& device) {
    const std::string base = std::string(HEADER_FOLDER) + "/p" + lower(device.name + 3);
    for (const char* revision : {"", "a", "b"})
        if (std::filesystem::exists(base + revision + ".inc")) return base + revision + ".inc";
    return {};
}

// The header's highest register address ("__MAXRAM  H'01FF'"), or -1.
int header_max_ram(const std::string& path) {
    static const std::regex maxram(R"(^\s*__MAXRAM\s+H'([0-9A-Fa-f]+)')", std::regex::icase);
    std::ifstream in(path);
    std::string line;
    std::smatch m;
    while (std::getline(in, line))
        if (std::regex_search(line, m, maxram)) return std::stoi(m[1].str(), nullptr, 16);
    return -1;
}

TEST(ChipBanks, EveryPicHasTheBanksOfItsAssemblerHeader) {
    ASSERT_TRUE(std::filesystem::is_directory(HEADER_FOLDER))
        << HEADER_FOLDER << " is missing: tools/install-deps installs gputils";
    // PIC16C52, PIC16C641, PIC16C661: the assembler has no header for them.
    const std::set<std::string> no_header = {"PIC16C52", "PIC16C641", "PIC16C661"};
    // The PICs that have a header.
    const std::vector<std::string> listed = {
        "PIC12C508",  "PIC12C508A", "PIC12C509",   "PIC12C509A", "PIC12CR509A", "PIC12CE518", "PIC12CE519",
        "PIC12C671",  "PIC12C672",  "PIC12CE673",  "PIC12CE674", "PIC16C54",    "PIC16CR54",  "PIC16C55",
        "PIC16C56",   "PIC16CR56",  "PIC16C57",    "PIC16CR57",  "PIC16C58",    "PIC16CR58",  "PIC16C61",
        "PIC16C62",   "PIC16C62A",  "PIC16C62B",   "PIC16CR62",  "PIC16C63",    "PIC16C63A",  "PIC16CR63",
        "PIC16C64",   "PIC16C64A",  "PIC16CR64",   "PIC16C65",   "PIC16C65A",   "PIC16C65B",  "PIC16CR65",
        "PIC16C66",   "PIC16C67",   "PIC16C71",    "PIC16C72",   "PIC16C72A",   "PIC16CR72",  "PIC16C73",
        "PIC16C73A",  "PIC16C73B",  "PIC16C74",    "PIC16C74A",  "PIC16C74B",   "PIC16C76",   "PIC16C77",
        "PIC16F83",   "PIC16CR83",  "PIC16C84",    "PIC16F84",   "PIC16F84A",   "PIC16CR84",  "PIC16C505",
        "PIC16C620",  "PIC16C620A", "PIC16CR620A", "PIC16C621",  "PIC16C621A",  "PIC16C622",  "PIC16C622A",
        "PIC16CE623", "PIC16CE624", "PIC16CE625",  "PIC16F627",  "PIC16F628",   "PIC16C642",  "PIC16C662",
        "PIC16C710",  "PIC16C711",  "PIC16C712",   "PIC16C715",  "PIC16C716",   "PIC16C773",  "PIC16C774",
        "PIC16F873",  "PIC16F874",  "PIC16F876",   "PIC16F877",  "PIC16C923",   "PIC16C924"};
    std::vector<std::string> compared;
    for (const CDeviceInfo& device : g_device_table) {
        SCOPED_TRACE(device.name);
        if (device.family != FAMILY_PIC) {
            EXPECT_EQ(register_bank_count(&device), 0);
            EXPECT_EQ(register_bank_of(&device, 0x86), -1);
            continue;
        }
        const int stride = is_fourteen_bit(device) ? 128 : 32;
        // The RAM map has a bank for every bank the select bits reach, RAM
        // or not.
        const std::unique_ptr<CRamMap> map(create_ram_map(device.id));
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->bank_count(), register_bank_count(&device));
        EXPECT_EQ(map->stride(), stride);
        const std::string header = header_of(device);
        if (header.empty()) {
            EXPECT_TRUE(no_header.count(device.name)) << "no header for " << device.name;
            continue;
        }
        const int max_ram = header_max_ram(header);
        ASSERT_GT(max_ram, 0) << header;
        EXPECT_EQ(register_bank_count(&device), max_ram / stride + 1) << header;
        compared.push_back(device.name);
    }
    EXPECT_EQ(chips_that_differ(listed, compared), "");
    EXPECT_EQ(register_bank_count(nullptr), 0);
}

TEST(ChipBanks, EveryPredefinedRegisterLiesInTheBankOfItsAddress) {
    // INDF, PCL, STATUS, FSR, PCLATH and INTCON are mapped into every bank.
    const std::set<std::string> every_bank = {"INDF", "PCL", "STATUS", "FSR", "PCLATH", "INTCON"};
    for (const CDeviceInfo& device : g_device_table) {
        if (!is_fourteen_bit(device)) continue;
        SCOPED_TRACE(device.name);
        for (const auto& [name, address] : catalogue_registers(device)) {
            const int expected = every_bank.count(name) ? -1 : address / 128;
            EXPECT_EQ(register_bank_of(&device, address), expected) << name;
            EXPECT_LT(register_bank_of(&device, address), register_bank_count(&device)) << name;
        }
    }
    // The 12-bit chips: INDF, PCL, STATUS and FSR count as every bank's
    // (PCLATH and INTCON's addresses too outside the PIC16C5X chips), any
    // other address as the bank of its address.
    const CDeviceInfo* c57 = find_device_by_name("PIC16C57");
    for (int address : {0, 2, 3, 4}) EXPECT_EQ(register_bank_of(c57, address), -1) << address;
    EXPECT_EQ(register_bank_of(c57, 0x0A), 0);
    EXPECT_EQ(register_bank_of(c57, 0x75), 3);
    EXPECT_EQ(register_bank_of(find_device_by_name("PIC12C509"), 0x0A), -1);
    EXPECT_EQ(register_bank_of(nullptr, 0x86), -1);
}

TEST(ChipRegisters, OnlyTheFourteenBitChipsHaveATable) {
    for (const CDeviceInfo& device : g_device_table) {
        SCOPED_TRACE(device.name);
        int count = -1;
        const CChipRegister* r = chip_registers(&device, &count);
        EXPECT_EQ(r != nullptr, is_fourteen_bit(device));
        EXPECT_EQ(count > 0, is_fourteen_bit(device));
    }
    int count = -1;
    EXPECT_EQ(chip_registers(nullptr, &count), nullptr);
    EXPECT_EQ(count, 0);
    // A copy of a record is answered by its id.
    const CDeviceInfo copy = *find_device_by_name("PIC16F628");
    const CChipRegister* r = chip_registers(&copy, &count);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(count, 16);
}

}  // namespace
