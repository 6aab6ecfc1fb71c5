// The registers a program names without declaring them (EEADR, TRISB, ...)
// lie at other addresses on different chips, and some chips lack them. A
// program that uses the data EEPROM through them, compiled by zekw, assembled
// by gpasm and run in gpsim, writes a byte into the EEPROM and reads it back
// on each chip with data EEPROM in another place; where a chip has no such
// register, a use is a compile error and the name is free for a variable.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/devices/catalogue.h"
#include "compiler/devices/program_memory.h"
#include "compiler/passes/tests/e2e_support.h"
#include "testsupport/pic_harness.h"
#include "testsupport/sx_model.h"
#include "testsupport/sx_spelling.h"

namespace {

// Writes 0xA7 into EEPROM cell 5 with the unlock sequence, waits for the
// write to end, clears the data register and reads the cell back.
const char* const EEPROM_PROGRAM = R"(char got;
char waits;
char address_seen;
void main(void)
{
 EEADR = 5;
 EEDATA = 0xA7;
 EECON1 = 4;
 EECON2 = 0x55;
 EECON2 = 0xAA;
 EECON1 = 6;
 while (EECON1 & 2)
  waits = 1;
 EECON1 = 0;
 EEDATA = 0;
 EEADR = 5;
 EECON1 = 1;
 got = EEDATA;
 address_seen = EEADR;
)";

struct EepromChip {
    const char* name;
    unsigned eeadr;  // where the chip keeps EEADR, from its data sheet
    unsigned eedata;
    unsigned eecon1;
};

void PrintTo(const EepromChip& chip, std::ostream* out) { *out << chip.name; }

class EepromThroughPredefinedRegisters : public ::testing::TestWithParam<EepromChip> {};

TEST_P(EepromThroughPredefinedRegisters, AByteWrittenReadsBack) {
    ZEK_REQUIRE_GPUTILS();
    const EepromChip& chip = GetParam();
    zek_test::RunOptions options;
    options.stop = e2e::kStop;
    options.max_cycles = 200000;
    const zek_test::RunResult r = zek_test::compile_and_run(
        chip.name, std::string(EEPROM_PROGRAM) + e2e::stop_loop() + "}\n", {}, {"_got", "_address_seen"}, options);
    ASSERT_TRUE(r.ok()) << e2e::why(r);
    EXPECT_EQ(r["_got"], 0xA7u) << "the byte did not come back from the EEPROM";
    EXPECT_EQ(r["_address_seen"], 5u);
    // The writes reached the chip's own registers.
    EXPECT_EQ(r.sim.ram[chip.eeadr], 5);
    EXPECT_EQ(r.sim.ram[chip.eedata], 0xA7);
    EXPECT_EQ(r.sim.ram[chip.eecon1] & 0x07, 0) << "EECON1 still shows a write or read under way";
}

INSTANTIATE_TEST_SUITE_P(ChipsWithDataEeprom, EepromThroughPredefinedRegisters,
                         ::testing::Values(EepromChip{"PIC16F84", 0x09, 0x08, 0x88},
                                           EepromChip{"PIC16F628", 0x9B, 0x9A, 0x9C},
                                           EepromChip{"PIC16F877", 0x10D, 0x10C, 0x18C}),
                         [](const ::testing::TestParamInfo<EepromChip>& chip) { return std::string(chip.param.name); });

// A register the chip does not have is no name at all: its use is refused.
TEST(PredefinedRegisters, ARegisterTheChipLacksIsAnUndefinedIdentifier) {
    struct Case {
        const char* chip;
        const char* statement;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"PIC16C73", "EEADR = 3;", "line    4: Undefined identifier 'EEADR'"},
        {"PIC16C73", "EECON1 = 4;", "line    4: Undefined identifier 'EECON1'"},
        {"PIC16F873", "EEDATA = 3;", ""},
        {"PIC12C671", "PORTA = 1;", "line    4: Undefined identifier 'PORTA'"},
        {"PIC12C671", "TRISB = 0;", "line    4: Undefined identifier 'TRISB'"},
        {"PIC12C671", "OPTION_REG = 0;", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.chip) + ": " + c.statement);
        const e2e::Compile result =
            e2e::compile_only(c.chip, std::string("char x;\nvoid main(void)\n{\n ") + c.statement + "\n}\n");
        if (c.message[0] == '\0') {
            EXPECT_EQ(result.exit_code, 0) << result.err;
            continue;
        }
        EXPECT_EQ(result.exit_code, 1);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_TRUE(result.asm_path.empty());
    }
}

// On a chip without data EEPROM the name EEDATA is the program's own: a
// variable of that name gets RAM of its own like any other.
TEST(PredefinedRegisters, ANameTheChipLacksCanNameAVariable) {
    ZEK_REQUIRE_GPUTILS();
    zek_test::RunOptions options;
    options.stop = e2e::kStop;
    options.max_cycles = 2000;
    const zek_test::RunResult r = zek_test::compile_and_run(
        "PIC16C73",
        "char EEDATA;\nchar r;\nvoid main(void)\n{\n EEDATA = 5;\n r = EEDATA + 1;\n" + e2e::stop_loop() + "}\n", {},
        {"_EEDATA", "_r"}, options);
    ASSERT_TRUE(r.ok()) << e2e::why(r);
    EXPECT_EQ(r["_EEDATA"], 5u);
    EXPECT_EQ(r["_r"], 6u);
}

// The port of the eight-pin chips, GPIO, and its direction register TRISIO,
// over the whole catalogue of PIC chips: where a program may not name them
// undeclared, the refusal says how to declare them, and the program with
// that declaration added compiles and assembles. The eight-pin 14-bit chips
// must give that advice; the 12-bit ones know GPIO as it is.
TEST(PredefinedRegisters, ThePortOfTheEightPinChipsIsReachedOnEveryChip) {
    const std::string advised = "declare it at the ";
    for (const CDeviceInfo& chip : g_device_table) {
        if (chip.family != FAMILY_PIC) continue;
        const bool eight_pin_14_bit = std::string(chip.name).rfind("PIC12C", 0) == 0 && !is_pic12c5xx_device(&chip);
        for (const char* reg : {"GPIO", "TRISIO"}) {
            SCOPED_TRACE(std::string(chip.name) + ": " + reg);
            const std::string body = std::string("void main(void)\n{\n ") + reg + " = 0;\n}\n";
            const e2e::Compile bare = e2e::compile_only(chip.name, body);
            if (is_pic12c5xx_device(&chip) && std::string(reg) == "GPIO") {
                EXPECT_EQ(bare.exit_code, 0) << bare.err;
            }
            if (bare.exit_code == 0) continue;
            const std::size_t at = bare.err.find(advised);
            EXPECT_EQ(at != std::string::npos, eight_pin_14_bit) << bare.err;
            if (at == std::string::npos) continue;
            const std::size_t from = bare.err.find(": char ", at);
            ASSERT_NE(from, std::string::npos) << bare.err;
            const std::string declaration = bare.err.substr(from + 2, bare.err.find('\n', from) - from - 2);
            const e2e::Compile declared = e2e::compile_only(chip.name, declaration + "\n" + body);
            EXPECT_EQ(declared.exit_code, 0) << declaration << "\n" << declared.err;
        }
    }
}

}  // namespace

namespace {

// Every register of its family's predefined list that a chip has, and on a
// 14-bit chip every other register past bank 0 declared at its address,
// written from C with a value of its own, on every chip of the catalogue: run from
// reset, the words the assembler makes of zekw's output store each value at
// the register's address in the chip's own register map, with the bank that
// the code's bank bits then select. The addresses come from the assembler's
// header of each chip (the SX chips, for which it has none, from their data
// sheets); the words are followed by a decoder of the few instructions such
// writes take (literal loads, stores, clears, bit sets and clears, jumps,
// page and bank selections), so a write that lands in another bank is caught
// whatever the compiler takes the chip's banks to be.

const char* const HEADER_FOLDER = "/usr/share/gputils/header";

// The predefined registers in the order the program writes them, with the
// value each gets. STATUS first, with its bank and page bits clear; PCL and
// the SX's PC are left out, since a write of theirs is a jump; PCLATH and
// INTCON get values that keep the code on its page and the interrupts off.
struct RegisterWrite {
    const char* name;
    unsigned value;
};
const RegisterWrite kPicWrites[] = {
    {"STATUS", 0x01},     {"INTCON", 0x00}, {"PCLATH", 0x05}, {"TMR0", 0x31},   {"FSR", 0x12},
    {"INDF", 0x43},       {"PORTA", 0x24},  {"PORTB", 0x35},  {"EEDATA", 0x46}, {"EEADR", 0x17},
    {"OPTION_REG", 0x88}, {"TRISA", 0x19},  {"TRISB", 0x5A},  {"EECON1", 0x00}, {"EECON2", 0x55},
};
// (An SX program that writes STATUS, whose page bits the SX page proof does
// not follow through W, is refused by the proof.)
const RegisterWrite kSxWrites[] = {
    {"RTCC", 0x31}, {"FSR", 0x12}, {"INDF", 0x43}, {"RA", 0x24}, {"RB", 0x35}, {"RC", 0x26},
};
// The SX chips' registers, from their data sheets.
const std::map<std::string, unsigned> kSxAddresses = {
    {"INDF", 0}, {"RTCC", 1}, {"STATUS", 3}, {"FSR", 4}, {"RA", 5}, {"RB", 6}, {"RC", 7},
};

std::string lower_text(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The header of a PIC (p16cr56a.inc for the PIC16CR56), empty when the
// assembler has none.
std::string header_of(const CDeviceInfo& chip) {
    const std::string base = std::string(HEADER_FOLDER) + "/p" + lower_text(chip.name + 3);
    for (const char* revision : {"", "a", "b"})
        if (std::filesystem::exists(base + revision + ".inc")) return base + revision + ".inc";
    return {};
}

// name -> address of every register the header defines ("TRISB EQU
// H'0086'", between its "Register Definitions" line and the first bit
// definitions), the first definition of each.
std::map<std::string, unsigned> header_addresses(const std::string& path) {
    static const std::regex equ(R"(^\s*([A-Za-z_][A-Za-z0-9_]*)\s+EQU\s+H'([0-9A-Fa-f]+)')", std::regex::icase);
    std::map<std::string, unsigned> out;
    std::ifstream in(path);
    std::string line;
    std::smatch m;
    bool registers = false;
    while (std::getline(in, line)) {
        if (line.find("Register Definitions") != std::string::npos) registers = true;
        if (line.find(" Bits ") != std::string::npos) registers = false;
        if (registers && std::regex_search(line, m, equ)) out.emplace(m[1].str(), std::stoul(m[2].str(), nullptr, 16));
    }
    return out;
}

enum class Core { Fourteen, Twelve, Sx };

Core core_of(const CDeviceInfo& chip) {
    if (chip.family == FAMILY_SX) return Core::Sx;
    return is_pic16c5x_device(&chip) || is_pic12c5xx_device(&chip) ? Core::Twelve : Core::Fourteen;
}

// A store the words make: the register file address (bank included) and the
// value.
struct Store {
    unsigned address;
    unsigned value;
    bool operator==(const Store&) const = default;
};

std::string describe(const std::vector<Store>& stores) {
    std::ostringstream out;
    for (const Store& s : stores) out << " 0x" << std::hex << s.address << "=0x" << s.value;
    return out.str();
}

// Runs the words from the reset word until a jump to itself, and gives the
// stores made from the word `from` on. An instruction outside the decoder's
// few ends the walk with an error naming it.
std::vector<Store> run_stores(Core core, const std::vector<std::uint16_t>& words, unsigned reset, unsigned from,
                              std::string& error) {
    std::vector<Store> stores;
    unsigned pc = reset, w = 0, status = 0, fsr = 0, pclath = 0;
    bool recording = false;
    const unsigned size = static_cast<unsigned>(words.size());
    char text[96];
    for (int step = 0; step < 100000; ++step) {
        if (pc >= size) {
            std::snprintf(text, sizeof text, "the code runs off the program memory at 0x%x", pc);
            error = text;
            return stores;
        }
        if (pc == from) recording = true;
        const unsigned word = words[pc];
        auto store = [&](unsigned f, unsigned value) {
            unsigned address;
            if (core == Core::Fourteen)
                address = ((status >> 5) & 3) * 128 + f;
            else
                address = f < 0x10 ? f : (fsr & (core == Core::Sx ? 0xE0 : 0x60)) | f;
            if (f == 3) status = value;
            if (f == 4) fsr = value;
            if (core == Core::Fourteen && f == 10) pclath = value;
            if (recording) stores.push_back({address, value});
        };
        auto set_bit = [&](unsigned f, unsigned bit, bool on) {
            unsigned* reg = f == 3 ? &status : f == 4 ? &fsr : core == Core::Fourteen && f == 10 ? &pclath : nullptr;
            if (reg) *reg = on ? (*reg | 1u << bit) : (*reg & ~(1u << bit));
        };
        unsigned next = pc + 1;
        if (core == Core::Fourteen) {
            if ((word & 0x3C00) == 0x3000)
                w = word & 0xFF;  // movlw
            else if ((word & 0x3F80) == 0x0080)
                store(word & 0x7F, w);  // movwf
            else if ((word & 0x3F80) == 0x0180)
                store(word & 0x7F, 0);  // clrf
            else if ((word & 0x3F80) == 0x0100)
                w = 0;  // clrw
            else if ((word & 0x3C00) == 0x1400 || (word & 0x3C00) == 0x1000)
                set_bit(word & 0x7F, (word >> 7) & 7, (word & 0x3C00) == 0x1400);  // bsf, bcf
            else if ((word & 0x3800) == 0x2800)
                next = ((pclath & 0x18) << 8) | (word & 0x7FF);  // goto
            else if (word != 0)                                  // but nop
                next = size + 1;
        } else {
            if ((word & 0xF00) == 0xC00)
                w = word & 0xFF;  // movlw, mov w,#k
            else if ((word & 0xFE0) == 0x020)
                store(word & 0x1F, w);  // movwf, mov fr,w
            else if ((word & 0xFE0) == 0x060)
                store(word & 0x1F, 0);  // clrf
            else if (word == 0x040)
                w = 0;  // clrw
            else if ((word & 0xF00) == 0x500 || (word & 0xF00) == 0x400)
                set_bit(word & 0x1F, (word >> 5) & 7, (word & 0xF00) == 0x500);  // bsf, bcf
            else if (core == Core::Sx && (word & 0xFF8) == 0x010)
                status = (status & 0x1F) | (word & 7) << 5;  // page
            else if (core == Core::Sx && (word & 0xFF8) == 0x018)
                fsr = (fsr & 0x1F) | (word & 7) << 5;  // bank
            else if ((word & 0xE00) == 0xA00)
                next = ((status >> 5) & (core == Core::Sx ? 7 : 3)) << 9 | (word & 0x1FF);  // goto, jmp
            else if (word == 0xFFF)
                w ^= 0xFF;       // a word left unprogrammed: xorlw 0xFF
            else if (word != 0)  // but nop
                next = size + 1;
        }
        if (next == size + 1) {
            std::snprintf(text, sizeof text, "the decoder does not follow the word 0x%03x at 0x%x", word, pc);
            error = text;
            return stores;
        }
        if (next == pc) return stores;  // the stop loop
        pc = next % size;
    }
    error = "the code did not reach its stop loop";
    return stores;
}

class EveryChip : public ::testing::TestWithParam<const CDeviceInfo*> {};

TEST_P(EveryChip, EachRegisterWrittenFromCLandsOnItsRegister) {
    ZEK_REQUIRE_GPUTILS();
    const CDeviceInfo& chip = *GetParam();
    const Core core = core_of(chip);
    // The chip's register map.
    std::map<std::string, unsigned> addresses;
    if (core == Core::Sx) {
        addresses = kSxAddresses;
    } else {
        const std::string header = header_of(chip);
        if (header.empty()) {
            // PIC16C641, PIC16C661 and PIC16C52: the assembler has no register
            // map of theirs to check against.
            EXPECT_TRUE(std::string(chip.name) == "PIC16C641" || std::string(chip.name) == "PIC16C661" ||
                        std::string(chip.name) == "PIC16C52")
                << chip.name;
            return;
        }
        addresses = header_addresses(header);
        // The 8-pin 12-bit chips take PORTB as GPIO's other name.
        if (is_pic12c5xx_device(&chip) && addresses.count("GPIO")) addresses["PORTB"] = addresses["GPIO"];
    }
    // The predefined registers the chip has, in the program's order; on the
    // 12-bit cores only the first list of the family.
    // The writes: each predefined register the chip has, by its name; on a
    // 14-bit chip then every other register its header puts past bank 0
    // (PIE1, PCON, the LCD registers of banks 2 and 3...), declared at its
    // address as a program declares it.
    struct Write {
        std::string name;  // as the program names it
        unsigned address;
        unsigned value;
    };
    std::vector<Write> writes;
    std::set<std::string> predefined;
    if (core == Core::Sx) {
        for (const RegisterWrite& w : kSxWrites) writes.push_back({w.name, addresses.at(w.name), w.value});
    } else {
        const std::set<std::string> twelve_bit = {"STATUS", "TMR0", "FSR", "INDF", "PORTA", "PORTB"};
        for (const RegisterWrite& w : kPicWrites) {
            predefined.insert(w.name);
            if (addresses.count(w.name) && (core == Core::Fourteen || twelve_bit.count(w.name)))
                writes.push_back({w.name, addresses.at(w.name), w.value});
        }
    }
    ASSERT_GE(writes.size(), 4u);
    std::string source;
    if (core == Core::Fourteen) {
        unsigned value = 0x61;
        for (const auto& [name, address] : addresses) {
            if (address < 0x80 || predefined.count(name) || name == "PCL") continue;
            const std::string variable = "r_" + lower_text(name);
            char at[16];
            std::snprintf(at, sizeof at, "0x%03x", address);
            source += "char " + variable + " @ " + at + ";\n";
            writes.push_back({variable, address, value});
            value = (value * 5 + 3) & 0xFF;
        }
    }
    source += "void main(void)\n{\n";
    for (const Write& w : writes) source += " " + w.name + " = " + e2e::hex8(w.value) + ";\n";
    source +=
        core == Core::Sx ? std::string(" asm: ") + e2e::kStop + "\n asm jmp " + e2e::kStop + "\n" : e2e::stop_loop();
    source += "}\n";

    const int stride = core == Core::Fourteen ? 128 : 32;
    for (const char* level : {"-O0", "-O2"}) {
        SCOPED_TRACE(std::string(chip.name) + " " + level);
        e2e::Compile c = e2e::compile_only(chip.name, source, {level}, {}, core != Core::Sx);
        ASSERT_EQ(c.exit_code, 0) << c.err << "\n" << source;
        if (core == Core::Sx) c.assembly = zek_test::assemble_sx_zekw_output(chip.name, c.asm_path).assembly;
        ASSERT_TRUE(c.assembly.ok) << c.assembly.error;
        std::vector<std::uint16_t> words;
        std::string error;
        ASSERT_TRUE(zek_test::read_hex_words(e2e::slurp(c.assembly.hex_path), words, &error)) << error;
        const unsigned memory = program_memory_words(&chip);
        ASSERT_GT(memory, 0u);
        words.resize(memory, core == Core::Fourteen ? 0x3FFF : 0xFFF);
        const zek_test::Symbols& symbols = c.assembly.symbols;
        const char* main_label = "_main__code";
        ASSERT_EQ(symbols.count(main_label), 1u) << main_label;
        const unsigned reset = core == Core::Fourteen ? 0 : memory - 1;
        const std::vector<Store> stores = run_stores(core, words, reset, symbols.at(main_label), error);
        ASSERT_TRUE(error.empty()) << error << "\n" << e2e::slurp(c.asm_path);
        // One store of each value, at the register's address; the registers
        // every bank maps (INDF, STATUS, FSR, PCLATH and INTCON and, on the
        // 12-bit cores and the SX chips, everything below 0x10) in any bank.
        std::vector<Store> expected;
        std::vector<Store> landed = stores;
        for (const Write& w : writes) {
            const unsigned address = w.address;
            expected.push_back({address, w.value});
            const bool every_bank = core == Core::Fourteen ? address == 0 || (address >= 2 && address <= 4) ||
                                                                 address == 10 || address == 11
                                                           : address < 0x10;
            if (!every_bank) continue;
            for (Store& s : landed)
                if (s.address % stride == address && s.value == w.value) s.address = address;
        }
        EXPECT_EQ(landed, expected) << "stores:" << describe(stores) << "\nexpected:" << describe(expected) << "\n"
                                    << e2e::slurp(c.asm_path);
    }
}

std::vector<const CDeviceInfo*> catalogue_chips() {
    std::vector<const CDeviceInfo*> out;
    for (const CDeviceInfo& device : g_device_table) out.push_back(&device);
    return out;
}

INSTANTIATE_TEST_SUITE_P(Catalogue, EveryChip, ::testing::ValuesIn(catalogue_chips()),
                         [](const ::testing::TestParamInfo<const CDeviceInfo*>& chip) {
                             std::string name = chip.param->name;
                             std::replace_if(
                                 name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
                             return name;
                         });

}  // namespace
