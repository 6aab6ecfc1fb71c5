// The configuration word a program is compiled with: gpasm writes it into
// the HEX file (word 0x2007 of the 14-bit chips, 0xFFF of the 12-bit ones),
// and its value must fit the chip's oscillator at the program's clock, keep
// the watchdog off unless the program clears it, and leave code protection
// and low-voltage programming off. The expected words are composed here from
// the chips' data sheets (bit by bit), not from the include files the
// compiler names.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include "compiler/devices/catalogue.h"
#include "compiler/passes/tests/e2e_support.h"
#include "compiler/passes/writer/configuration_word.h"
#include "testsupport/pic_harness.h"

namespace {

using e2e::stop_loop;

// The data word of an INHX8M record at a byte address, or nothing.
std::optional<unsigned> hex_word_at(const std::string& hex, unsigned byte_address) {
    std::istringstream in(hex);
    for (std::string line; std::getline(in, line);) {
        if (line.size() < 11 || line[0] != ':') continue;
        const unsigned count = std::stoul(line.substr(1, 2), nullptr, 16);
        const unsigned address = std::stoul(line.substr(3, 4), nullptr, 16);
        const unsigned type = std::stoul(line.substr(7, 2), nullptr, 16);
        if (type != 0 || byte_address < address || byte_address + 1 >= address + count) continue;
        const std::size_t at = 9 + 2 * (byte_address - address);
        return std::stoul(line.substr(at, 2), nullptr, 16) | std::stoul(line.substr(at + 2, 2), nullptr, 16) << 8;
    }
    return std::nullopt;
}

// Bits of the 14-bit words (PIC16F84 / PIC16F87x / PIC16F62x data sheets):
// FOSC1:0 (LP 00, XT 01, HS 10), WDTE bit 2, /PWRTE bit 3 (0 = on), CP bits
// (1 = off), BODEN bit 6, LVP bit 7, and on the 16F62x FOSC2 bit 4 (internal
// oscillator without clock out: FOSC 100).
constexpr unsigned ERASED14 = 0x3FFF;
constexpr unsigned FOSC_MASK = 0x3, WDTE = 1 << 2, PWRTE_OFF = 1 << 3, BODEN = 1 << 6, LVP = 1 << 7;
unsigned word14(unsigned fosc, bool watchdog, bool brown_out_and_lvp_bits) {
    unsigned w = (ERASED14 & ~FOSC_MASK) | fosc;
    if (!watchdog) w &= ~WDTE;
    w &= ~PWRTE_OFF;
    if (brown_out_and_lvp_bits) w &= ~(BODEN | LVP);
    return w;
}

struct ConfigCase {
    const char* chip;
    unsigned clock;
    bool clears_watchdog;
    unsigned config_byte_address;
    unsigned word;
};

// Each chip at the clocks that pick each oscillator, with and without clear_wdt().
TEST(ConfigurationWord, TheHexFileCarriesTheWordTheChipAndClockNeed) {
    ZEK_REQUIRE_GPUTILS();
    const unsigned F84 = 0x400E, F877 = 0x400E, C54 = 0x1FFE;
    const ConfigCase cases[] = {
        {"PIC16F84", 4000000, false, F84, word14(1, false, false)},                 // XT: 0x3FF1
        {"PIC16F84", 10000000, false, F84, word14(2, false, false)},                // HS
        {"PIC16F84", 32768, false, F84, word14(0, false, false)},                   // LP
        {"PIC16F84", 4000000, true, F84, word14(1, true, false)},                   // watchdog kept
        {"PIC16F877", 20000000, false, F877, word14(2, false, true)},               // HS: 0x3F32
        {"PIC16F877", 4000000, true, F877, word14(1, true, true)},                  // 0x3F35
        {"PIC16F628", 4000000, false, F877, word14(0, false, true) | (1 << 4)},     // internal, 0x3F30
        {"PIC16F628", 20000000, false, F877, word14(2, false, true) & ~(1u << 4)},  // HS: FOSC 010
        // 12-bit: FOSC1:0, WDTE bit 2, CP bit 3 (1 = off); 12 bits.
        {"PIC16C54", 4000000, false, C54, 0xFF9},
    };
    for (const ConfigCase& c : cases) {
        SCOPED_TRACE(std::string(c.chip) + " at " + std::to_string(c.clock) + (c.clears_watchdog ? " clearing" : ""));
        const std::string source = "#pragma CLOCK_FREQ " + std::to_string(c.clock) +
                                   "\nchar n;\nvoid main(void)\n{\n n = 1;\n" +
                                   (c.clears_watchdog ? " clear_wdt();\n" : "") + stop_loop() + "}\n";
        const e2e::Compile compiled = e2e::compile_only(c.chip, source);
        ASSERT_EQ(compiled.exit_code, 0) << compiled.err;
        ASSERT_TRUE(compiled.assembly.ok) << compiled.assembly.error;
        const std::optional<unsigned> word = hex_word_at(e2e::slurp(compiled.assembly.hex_path), c.config_byte_address);
        ASSERT_TRUE(word.has_value()) << e2e::slurp(compiled.asm_path);
        EXPECT_EQ(*word, c.word) << std::hex << *word;
    }
}

// A clock the chip cannot take gets no configuration word, whichever
// oscillator would be named for it: every chip of the catalogue is compiled
// by zekw at the fastest clock of its data sheet, where a PIC gets its word,
// and one hertz above it, where it gets none (the programmer's own is used).
// An SX chip's DEVICE line names no oscillator and is the same at both.
TEST(ConfigurationWord, AClockPastTheChipsDataSheetGetsNoWord) {
    // The data sheets' fastest clocks of a few chips, in MHz.
    const std::pair<const char*, std::uint32_t> sheets[] = {
        {"PIC16F84", 10}, {"PIC16F84A", 20}, {"PIC16F877", 20}, {"PIC16F628", 20}, {"PIC12C508", 4},
        {"PIC16C52", 4},  {"PIC16C54", 40},  {"PIC16C923", 8},  {"SX28AC", 75},    {"SX52BD", 100},
    };
    for (const auto& [name, mhz] : sheets) {
        const CDeviceInfo* chip = find_device_by_name(name);
        ASSERT_NE(chip, nullptr) << name;
        EXPECT_EQ(chip->max_clock, mhz * 1000000) << name;
    }
    const auto compiled_at = [](const CDeviceInfo& chip, std::uint32_t clock) {
        const std::string source =
            "#pragma CLOCK_FREQ " + std::to_string(clock) + "\nchar n;\nvoid main(void)\n{\n n = 1;\n}\n";
        const e2e::Compile compiled = e2e::compile_only(chip.name, source, {}, {}, false);
        EXPECT_EQ(compiled.exit_code, 0) << compiled.err;
        return compiled.asm_path.empty() ? std::string() : e2e::slurp(compiled.asm_path);
    };
    for (const CDeviceInfo& chip : g_device_table) {
        SCOPED_TRACE(chip.name);
        ASSERT_GT(chip.max_clock, 0u);
        const std::string at_limit = compiled_at(chip, chip.max_clock);
        const std::string past = compiled_at(chip, chip.max_clock + 1);
        ASSERT_FALSE(at_limit.empty());
        ASSERT_FALSE(past.empty());
        EXPECT_EQ(past.find("__CONFIG"), std::string::npos) << past;
        if (chip.family == FAMILY_PIC) {
            // p16c5x.inc, their include file, names no configuration bits
            // for these two: they get no word at any clock.
            const bool named = std::string(chip.name) != "PIC16C52" && std::string(chip.name) != "PIC16C505";
            EXPECT_EQ(at_limit.find("\t__CONFIG ") != std::string::npos, named) << at_limit;
        } else {
            const std::size_t device = at_limit.find("\tDEVICE ");
            ASSERT_NE(device, std::string::npos) << at_limit;
            const std::string line = at_limit.substr(device, at_limit.find('\n', device) - device);
            EXPECT_NE(past.find(line), std::string::npos) << past;
        }
    }
}

// Without a configuration word the chip's watchdog is on and resets the
// program in the middle of a long run (gpsim, as a chip would: with the
// prescaler given to timer 0, after 18 ms); with the word the program is
// compiled with, it runs to its end.
TEST(ConfigurationWord, ALongRunIsNotResetByTheWatchdog) {
    ZEK_REQUIRE_GPUTILS();
    const std::string source =
        "char done;\nchar outer;\nchar inner;\nvoid main(void)\n{\n OPTION_REG = 0;\n"
        " done = 0;\n"
        " for (outer = 0; outer < 200; outer++)\n"
        "  for (inner = 0; inner < 250; inner++)\n   done = 0;\n"
        " done = 1;\n" +
        stop_loop() + "}\n";
    zek_test::RunOptions options;
    options.stop = e2e::kStop;
    options.keep_watchdog = true;
    options.max_cycles = 2000000;
    const zek_test::RunResult run = zek_test::compile_and_run("PIC16F84", source, {}, {"_done"}, options);
    ASSERT_TRUE(run.ok()) << e2e::why(run);
    EXPECT_EQ(run["_done"], 1u);
    EXPECT_GT(run.sim.cycles, 200000u) << "the run must outlast the watchdog's period";
}

// A program that gives its own configuration keeps it: no second word.
TEST(ConfigurationWord, AProgramsOwnConfigurationIsKept) {
    ZEK_REQUIRE_GPUTILS();
    const std::string source = "char n;\nvoid main(void)\n{\n asm __config 0x3FF9\n n = 1;\n" + stop_loop() + "}\n";
    const e2e::Compile compiled = e2e::compile_only("PIC16F84", source);
    ASSERT_EQ(compiled.exit_code, 0) << compiled.err;
    ASSERT_TRUE(compiled.assembly.ok) << compiled.assembly.error;
    EXPECT_EQ(hex_word_at(e2e::slurp(compiled.assembly.hex_path), 0x400E), 0x3FF9u);
}

// No line when the names are not known: an SX chip, or an include file
// that is not the chip's own; the line stands right after the include.
TEST(ConfigurationWord, OnlyTheChipsOwnIncludeFileNamesIt) {
    const CDeviceInfo* f84 = find_device_by_name("PIC16F84");
    const CDeviceInfo* sx = find_device_by_name("SX28AC");
    ASSERT_NE(f84, nullptr);
    ASSERT_NE(sx, nullptr);
    EXPECT_EQ(configuration_line(*f84, "p16F84.inc", 4000000, false),
              "\t__CONFIG _XT_OSC & _WDT_OFF & _PWRTE_ON & _CP_OFF\r\n");
    EXPECT_EQ(configuration_line(*f84, "/usr/share/gputils/header/P16F84.INC", 4000000, false).empty(), false);
    EXPECT_EQ(configuration_line(*f84, "my_registers.inc", 4000000, false), "");
    EXPECT_EQ(configuration_line(*f84, "", 4000000, false), "");
    EXPECT_EQ(configuration_line(*sx, "SX28.inc", 4000000, false), "");
    // The 12C508 has no HS oscillator: above 4 MHz nothing is chosen for it.
    EXPECT_EQ(configuration_line(*find_device_by_name("PIC12C508"), "p12C508.inc", 8000000, false), "");

    const e2e::Compile compiled = e2e::compile_only("PIC16F84", "void main(void) { }\n");
    ASSERT_EQ(compiled.exit_code, 0) << compiled.err;
    const std::string text = e2e::slurp(compiled.asm_path);
    const std::size_t include = text.find("\tinclude \"p16F84.inc\"\r\n");
    ASSERT_NE(include, std::string::npos) << text;
    EXPECT_EQ(text.find("\t__CONFIG "), text.find('\n', include) + 1) << text;
}

}  // namespace
