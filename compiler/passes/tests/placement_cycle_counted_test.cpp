// The variables of the routines that count their cycles (the delays and the
// software serial port) on chips of several code pages: they take shared RAM
// before the program's globals fill it, so that no bank selection comes into
// the routines; where none is left (or the chip has none) the compile says
// which routine's timing is not exact.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/pic_harness.h"
#include "compiler/passes/tests/e2e_support.h"

namespace {

// A program whose globals fill the shared RAM and bank 0 before the
// routines' variables come.
std::string filled_program() {
    std::string text = "#pragma RS232_TXPORT PORTB\n";
    for (int i = 0; i < 100; ++i) text += "char filler" + std::to_string(i) + ";\n";
    return text + "void main(void)\n{\n filler0 = 1;\n filler99 = 2;\n putchar(filler0);\n delay_us(50);\n}\n";
}

struct PlacementCase {
    const char* chip;
    // The routines' variables, as the equ lines name them, that must lie in
    // the shared cells 0x70 to 0x7F; empty when the chip has no shared RAM.
    std::vector<std::string> in_shared;
    // The warnings expected, each a whole line of the error file.
    std::vector<std::string> warnings;
};

class CycleCountedPlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(CycleCountedPlacement, RoutineVariablesTakeSharedRamOrTheTimingIsWarnedAbout) {
    const PlacementCase& c = GetParam();
    const e2e::Compile compiled = e2e::compile_only(c.chip, filled_program());
    ASSERT_EQ(compiled.exit_code, 0) << compiled.err;
    const zek_test::Symbols symbols = zek_test::read_equ_symbols(e2e::slurp(compiled.asm_path));
    for (const std::string& name : c.in_shared) {
        const auto at = symbols.find(name);
        ASSERT_NE(at, symbols.end()) << name;
        EXPECT_GE(at->second, 0x70u) << name << " on " << c.chip;
        EXPECT_LE(at->second, 0x7Fu) << name << " on " << c.chip;
    }
    for (const std::string& warning : c.warnings)
        EXPECT_NE(compiled.err.find("Warning: " + warning + "\n"), std::string::npos) << compiled.err;
    if (c.warnings.empty()) {
        EXPECT_EQ(compiled.err.find("Timing of"), std::string::npos) << compiled.err;
    }
}

const std::vector<std::string> kRoutineVariables = {"_counter__zek_putchar", "_data__zek_putchar",
                                                    "_rs232_delay_counter", "param00_delay_us"};

INSTANTIATE_TEST_SUITE_P(
    Chips, CycleCountedPlacement,
    ::testing::Values(PlacementCase{"PIC16F877", kRoutineVariables, {}},
                      PlacementCase{"PIC16F876", kRoutineVariables, {}},
                      PlacementCase{
                          "PIC16F873",
                          {},
                          {"Timing of '_zek_putchar' is not exact: its variable 'counter' is not in shared RAM",
                           "Timing of '_zek_putchar' is not exact: its variable 'data' is not in shared RAM",
                           "Timing of '_zek_rs232_delay' is not exact: its variable 'rs232_delay_counter' is not in "
                           "shared RAM",
                           "Timing of 'delay_us' is not exact: its variable 'param00_delay_us' is not in shared RAM"}}),
    [](const auto& param_info) { return std::string(param_info.param.chip); });

}  // namespace
