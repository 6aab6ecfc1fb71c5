// The registers a program names without declaring them (EEADR, TRISB, ...)
// lie at other addresses on different chips, and some chips lack them. A
// program that uses the data EEPROM through them, compiled by zekw, assembled
// by gpasm and run in gpsim, writes a byte into the EEPROM and reads it back
// on each chip with data EEPROM in another place; where a chip has no such
// register, a use is a compile error and the name is free for a variable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/devices/catalogue.h"
#include "compiler/passes/tests/e2e_support.h"
#include "compiler/ide/tests/pic_harness.h"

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
            if (is_pic12c5xx_device(&chip) && std::string(reg) == "GPIO") EXPECT_EQ(bare.exit_code, 0) << bare.err;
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
