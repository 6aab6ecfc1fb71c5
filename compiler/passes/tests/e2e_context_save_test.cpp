// The interrupt's saving of W and STATUS when temporaries fill the RAM that
// all banks share: a timer interrupt that works out a long 16-bit expression
// comes again and again while main, after a long expression of its own, loops
// writing variables in bank 1. The interrupt must hand main back the bank it
// had selected, so every write lands in bank 1 and none in the bank-0 cells
// below them. Compiled by zekw, assembled by gpasm and run in gpsim.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>

#include "compiler/passes/tests/e2e_support.h"
#include "testsupport/pic_harness.h"

namespace {

using e2e::hex8;

struct Chip {
    const char* name;
    // Where main's loop writes (two cells), and the bank-0 cells below those
    // addresses; 0 on a chip whose RAM is all shared.
    unsigned bank1;
    unsigned bank0;
    // The RAM that all banks share, where the saves of W and STATUS must lie.
    unsigned shared_first;
    unsigned shared_last;
};

void PrintTo(const Chip& chip, std::ostream* out) { *out << chip.name; }

constexpr unsigned ROUNDS = 8;
constexpr unsigned STEPS = 250;
constexpr unsigned A = 3, B = 5, C = 7, D = 11, E = 13;

// Each product of products keeps many temporaries live: the interrupt's and
// main's together are more than the 16 shared cells of the banked chips.
std::string program(const Chip& chip) {
    std::string s = "int a, b, c, d, e, s, t;\nchar ticks, r, n;\n";
    if (chip.bank1) {
        s += "char m0 @ " + hex8(chip.bank1) + ";\nchar m1 @ " + hex8(chip.bank1 + 1) + ";\n";
        s += "char low0 @ " + hex8(chip.bank0) + ";\nchar low1 @ " + hex8(chip.bank0 + 1) + ";\n";
    } else {
        s += "char m0, m1, low0, low1;\n";
    }
    s += "void interrupt(void)\n{\n"
         "    INTCON = INTCON & 0xFB;\n"
         "    t = a * (b * c);\n"
         "    ticks = ticks + 1;\n"
         "}\n"
         "void main(void)\n{\n";
    s += "    a = " + std::to_string(A) + "; b = " + std::to_string(B) + "; c = " + std::to_string(C) +
         "; d = " + std::to_string(D) + "; e = " + std::to_string(E) + ";\n";
    s += "    s = d * (e * a);\n"
         // TMR0 from the instruction clock divided by 4: an interrupt every
         // 1024 cycles.
         "    asm {\n"
         "        bsf STATUS, RP0\n"
         "        movlw 0xC1\n"
         "        movwf OPTION_REG\n"
         "        bcf STATUS, RP0\n"
         "    }\n"
         "    TMR0 = 0;\n"
         "    INTCON = 0xA0;\n";
    s += "    for (r = 0; r < " + std::to_string(ROUNDS) + "; r++) {\n";
    s += "        for (n = 0; n < " + std::to_string(STEPS) + "; n++) {\n";
    s += "            m0 = m0 + 1;\n"
         "            m1 = m1 + 3;\n"
         "        }\n"
         "    }\n"
         "    INTCON = 0;\n";
    s += e2e::stop_loop();
    s += "}\n";
    return s;
}

// A chip and an optimisation level switch.
class ContextSave : public ::testing::TestWithParam<std::tuple<Chip, const char*>> {};

TEST_P(ContextSave, TheInterruptedCodeKeepsItsBankWhenTemporariesFillTheSharedRam) {
    ZEK_REQUIRE_GPUTILS();
    const auto& [chip, level] = GetParam();
    zek_test::RunOptions options;
    options.stop = e2e::kStop;
    options.max_cycles = 2000000;
    const zek_test::RunResult run = zek_test::compile_and_run(
        chip.name, program(chip), {level},
        {"_m0", "_m1", "_low0", "_low1", "_ticks", zek_test::word("_s"), zek_test::word("_t")}, options);
    ASSERT_TRUE(run.ok()) << e2e::why(run);

    // The saves lie in the shared RAM, and on the banked chips the
    // temporaries did fill it: some had to go into bank 0.
    const zek_test::Symbols& symbols = run.assembly.symbols;
    for (const char* save : {"__int_save_cont_W", "__int_save_cont_STATUS"}) {
        ASSERT_EQ(symbols.count(save), 1u) << save;
        EXPECT_GE(symbols.at(save), chip.shared_first) << save;
        EXPECT_LE(symbols.at(save), chip.shared_last) << save;
    }
    if (chip.bank1) {
        bool temporary_in_bank0 = false;
        for (const auto& [name, value] : symbols)
            if (name.rfind("_code_tmp_", 0) == 0 && value < chip.shared_first) temporary_in_bank0 = true;
        EXPECT_TRUE(temporary_in_bank0) << "the shared RAM was not full";
    }

    EXPECT_GE(run["_ticks"], 20u) << "too few interrupts came to show anything";
    EXPECT_EQ(run["_m0"], (ROUNDS * STEPS) & 0xFFu);
    EXPECT_EQ(run["_m1"], (ROUNDS * STEPS * 3) & 0xFFu);
    EXPECT_EQ(run["_low0"], 0u);
    EXPECT_EQ(run["_low1"], 0u);
    EXPECT_EQ(run["_s"], (D * E * A) & 0xFFFFu);
    EXPECT_EQ(run["_t"], (A * B * C) & 0xFFFFu);
}

INSTANTIATE_TEST_SUITE_P(ChipsAndLevels, ContextSave,
                         ::testing::Combine(::testing::Values(Chip{"PIC16F877", 0xA8, 0x28, 0x70, 0x7F},
                                                              Chip{"PIC16F628", 0xA8, 0x28, 0x70, 0x7F},
                                                              Chip{"PIC16F84", 0, 0, 0x0C, 0x4F}),
                                            ::testing::Values("-O0", "-O1", "-O2")),
                         [](const ::testing::TestParamInfo<ContextSave::ParamType>& param) {
                             return std::string(std::get<0>(param.param).name) + "_O" +
                                    std::string(std::get<1>(param.param)).substr(2);
                         });

}  // namespace

namespace {

// A PIC16F874 has banks and no RAM that all of them share: no cell could take
// W's save without a bank selected first, which would change STATUS before
// its save. The compile is refused rather than written without saving code.
TEST(ContextSaveRefused, OnAChipWithBanksAndNoSharedRam) {
    const e2e::Compile c = e2e::compile_only("PIC16F874",
                                             "char t;\n"
                                             "void interrupt(void)\n{\n"
                                             "    t = t + 1;\n"
                                             "}\n"
                                             "void main(void)\n{\n"
                                             "}\n");
    EXPECT_EQ(c.exit_code, 1) << c.err;
    EXPECT_NE(c.err.find("line    4: The interrupt's context can not be saved on PIC16F874: no RAM is shared by all "
                         "its banks (with -nsc the interrupt function saves it itself)"),
              std::string::npos)
        << c.err;
    EXPECT_TRUE(c.asm_path.empty());
}

}  // namespace

namespace {

// The README's "What it does not do yet" names the 14-bit chips on which an
// interrupt function is refused for want of RAM all banks share: the very
// chips the compiler refuses it on.
TEST(ContextSaveRefused, TheReadmeNamesEveryChipThatRefusesIt) {
    const std::string program = "char t;\nvoid interrupt(void)\n{\n    t = t + 1;\n}\nvoid main(void)\n{\n}\n";
    std::set<std::string> refused;
    for (const CDeviceInfo& chip : g_device_table) {
        if (!e2e::is_fourteen_bit(chip)) continue;
        // Only whether it is refused: the output is not assembled.
        const e2e::Compile c = e2e::compile_only(chip.name, program, {}, {}, false);
        if (c.err.find("no RAM is shared by all its banks") != std::string::npos) refused.insert(chip.name);
    }
    EXPECT_GE(refused.size(), 30u);

    std::ifstream in(std::string(ZEK_SOURCE_DIR) + "/README.md");
    std::stringstream text;
    text << in.rdbuf();
    const std::string readme = text.str();
    const std::size_t section = readme.find("\n## What it does not do yet\n");
    ASSERT_NE(section, std::string::npos);
    const std::size_t item = readme.find("\n- Interrupt functions are refused", section);
    ASSERT_NE(item, std::string::npos) << "no item on refused interrupt functions";
    const std::size_t end = std::min(readme.find("\n- ", item + 1), readme.find("\n#", item + 1));
    const std::string list = readme.substr(item, end - item);
    std::set<std::string> named;
    static const std::regex chip_name(R"(PIC1[26][A-Z]*[0-9]+[A-Z]?)");
    for (auto it = std::sregex_iterator(list.begin(), list.end(), chip_name); it != std::sregex_iterator(); ++it)
        named.insert(it->str());
    EXPECT_EQ(named, refused);
}

}  // namespace

namespace {

// On the chips whose RAM lies all in bank 0 and whose 0x70-0x7F is mapped
// into bank 1, a timer interrupt that computes a 16-bit product comes again
// and again while main loops writing and reading TRISB in bank 1: the saves
// of W and STATUS lie in the mapped cells, so an interrupt that lands with
// bank 1 selected hands main back its W and its bank. gpsim runs them on the
// PIC16F628, which has their registers and RAM at the same addresses.
class ContextSaveInBankOne : public ::testing::TestWithParam<const char*> {};

TEST_P(ContextSaveInBankOne, MainKeepsWAndItsBankAcrossInterrupts) {
    ZEK_REQUIRE_GPUTILS();
    const std::string source =
        "int a, b, t;\nchar ticks, n, r, sum;\n"
        "void interrupt(void)\n{\n"
        "    INTCON = INTCON & 0xFB;\n"
        "    t = a * b;\n"
        "    ticks = ticks + 1;\n"
        "}\n"
        "void main(void)\n{\n"
        "    a = 300; b = 7;\n"
        "    OPTION_REG = 0xC0;\n"
        "    TMR0 = 0;\n"
        "    INTCON = 0xA0;\n"
        "    for (r = 0; r < 8; r++) {\n"
        "        for (n = 0; n < 200; n++) {\n"
        "            TRISB = n;\n"
        "            sum = sum + TRISB;\n"
        "        }\n"
        "    }\n"
        "    INTCON = 0;\n" +
        e2e::stop_loop() + "}\n";
    for (const char* level : {"-O0", "-O2"}) {
        SCOPED_TRACE(level);
        zek_test::RunOptions options;
        options.stop = e2e::kStop;
        options.max_cycles = 2000000;
        if (std::string(GetParam()) != "PIC16F628") options.simulated_chip = "PIC16F628";
        const zek_test::RunResult run =
            zek_test::compile_and_run(GetParam(), source, {level}, {"_sum", "_ticks", zek_test::word("_t")}, options);
        ASSERT_TRUE(run.ok()) << e2e::why(run);
        unsigned sum = 0;
        for (unsigned n = 0; n < 200; ++n) sum += n;
        EXPECT_EQ(run["_sum"], (sum * 8) & 0xFFu);
        EXPECT_GE(run["_ticks"], 20u) << "too few interrupts came to show anything";
        EXPECT_EQ(run["_t"], 2100u);
        EXPECT_EQ(run.sim.ram[0x86], 199);  // TRISB
    }
}

INSTANTIATE_TEST_SUITE_P(Chips, ContextSaveInBankOne,
                         ::testing::Values("PIC16C620A", "PIC16CR620A", "PIC16C621A", "PIC16CE623", "PIC16CE624",
                                           "PIC16F628"),
                         [](const ::testing::TestParamInfo<const char*>& chip) { return std::string(chip.param); });

}  // namespace
