// Every 14-bit chip of the catalogue, with a C program that uses all of the
// chip's general-purpose RAM and, on a chip with several code pages, code in
// its last page: zekw compiles it and gpasm assembles the output without an
// error; one variable more is refused for want of RAM; and for each RAM
// layout that gpsim can run, every variable reads back the value written
// into it, so no two of them share a cell.
//
// The RAM sizes come from the chips' data sheets, not from the compiler.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/devices/catalogue.h"
#include "compiler/devices/program_memory.h"
#include "compiler/passes/tests/e2e_support.h"
#include "testsupport/pic_harness.h"

namespace {

using e2e::hex8;

// General-purpose RAM in bytes, every bank together, shared cells once.
const std::map<std::string, int> RAM_BYTES = {
    {"PIC12C671", 128},  {"PIC12C672", 128},  {"PIC12CE673", 128}, {"PIC12CE674", 128}, {"PIC16C61", 36},
    {"PIC16C62", 128},   {"PIC16C62A", 128},  {"PIC16C62B", 128},  {"PIC16CR62", 128},  {"PIC16C63", 192},
    {"PIC16C63A", 192},  {"PIC16CR63", 192},  {"PIC16C64", 128},   {"PIC16C64A", 128},  {"PIC16CR64", 128},
    {"PIC16C65", 192},   {"PIC16C65A", 192},  {"PIC16C65B", 192},  {"PIC16CR65", 192},  {"PIC16C66", 368},
    {"PIC16C67", 368},   {"PIC16C71", 36},    {"PIC16C72", 128},   {"PIC16C72A", 128},  {"PIC16CR72", 128},
    {"PIC16C73", 192},   {"PIC16C73A", 192},  {"PIC16C73B", 192},  {"PIC16C74", 192},   {"PIC16C74A", 192},
    {"PIC16C74B", 192},  {"PIC16C76", 368},   {"PIC16C77", 368},   {"PIC16F83", 36},    {"PIC16CR83", 36},
    {"PIC16C84", 36},    {"PIC16F84", 68},    {"PIC16F84A", 68},   {"PIC16CR84", 68},   {"PIC16C620", 80},
    {"PIC16C620A", 96},  {"PIC16CR620A", 96}, {"PIC16C621", 80},   {"PIC16C621A", 96},  {"PIC16C622", 128},
    {"PIC16C622A", 128}, {"PIC16CE623", 96},  {"PIC16CE624", 96},  {"PIC16CE625", 128}, {"PIC16F627", 224},
    {"PIC16F628", 224},  {"PIC16C641", 128},  {"PIC16C642", 176},  {"PIC16C661", 128},  {"PIC16C662", 176},
    {"PIC16C710", 36},   {"PIC16C711", 68},   {"PIC16C712", 128},  {"PIC16C715", 128},  {"PIC16C716", 128},
    {"PIC16C773", 256},  {"PIC16C774", 256},  {"PIC16F873", 192},  {"PIC16F874", 192},  {"PIC16F876", 368},
    {"PIC16F877", 368},  {"PIC16C923", 176},  {"PIC16C924", 176},
};

// One chip of each RAM layout that gpsim simulates.
const std::set<std::string> SIMULATED = {"PIC16C84",  "PIC16F84",  "PIC16C72", "PIC16C73",
                                         "PIC16F877", "PIC16F874", "PIC16F628"};


using e2e::gpasm_processors;
using e2e::is_fourteen_bit;

unsigned value_of(int i) { return (static_cast<unsigned>(i) * 41 + 7) & 0xFF; }

constexpr int FILL_FUNCTIONS = 4;
constexpr unsigned PAGE = 2048;

// `count` char globals, each written with its own value by one of four
// functions that main calls. On a chip with several code pages, a function
// of nops (jumped over) pushes the last of them into the last page. The
// functions have no parameters and no locals, so the globals are all the RAM
// the program asks for.
std::string fill_program(int count, int pages) {
    std::string s;
    for (int i = 0; i < count; ++i) s += "char g" + std::to_string(i) + ";\n";
    if (pages > 1) {
        const int nops = static_cast<int>(PAGE) * (pages - 1) + 64;
        s += "void pad(void)\n{\n asm goto e2e_pad_end\n asm {\n";
        for (int i = 0; i < nops; ++i) s += " nop\n";
        s += " }\n asm: e2e_pad_end\n asm nop\n}\n";
    }
    for (int f = 0; f < FILL_FUNCTIONS; ++f) {
        s += "void fill" + std::to_string(f) + "(void)\n{\n asm {\n";
        for (int i = f; i < count; i += FILL_FUNCTIONS)
            s += " movlw " + hex8(value_of(i)) + "\n movwf _g" + std::to_string(i) + "\n";
        s += " nop\n }\n}\n";
    }
    s += "void main(void)\n{\n asm {\n";
    if (pages > 1) s += " call _pad\n";
    for (int f = 0; f < FILL_FUNCTIONS; ++f) s += " call _fill" + std::to_string(f) + "\n";
    s += " }\n" + e2e::stop_loop() + "}\n";
    return s;
}

// Every 14-bit chip of the catalogue is a case of its own, so that the
// chips' compiles share the machine's cores.
std::vector<std::string> fourteen_bit_chips() {
    std::vector<std::string> chips;
    for (const CDeviceInfo& device : g_device_table)
        if (is_fourteen_bit(device)) chips.emplace_back(device.name);
    return chips;
}

class EveryFourteenBitChip : public ::testing::TestWithParam<std::string> {};

TEST_P(EveryFourteenBitChip, UsesAllItsRamAndAssemblesAndNotOneByteMore) {
    ZEK_REQUIRE_TOOL("gpasm");
    const CDeviceInfo& device = *find_device_by_name(GetParam().c_str());
    const std::string gpasm_name = zek_test::chip_gpasm_name(device.name);
    if (!gpasm_processors().count(gpasm_name)) GTEST_SKIP() << "gpasm does not know " << gpasm_name;
    const auto ram = RAM_BYTES.find(device.name);
    ASSERT_NE(ram, RAM_BYTES.end()) << "no RAM size for this chip";
    // The code pages that the chip's program memory fills: a chip listed
    // with more pages than its memory holds takes no larger program.
    const int pages =
        std::max(1, std::min(static_cast<int>(device.pages), static_cast<int>(program_memory_words(&device) / PAGE)));

    const e2e::Compile full = e2e::compile_only(device.name, fill_program(ram->second, pages));
    ASSERT_EQ(full.exit_code, 0) << full.err;
    ASSERT_FALSE(full.asm_path.empty());
    const zek_test::Assembly& assembly = full.assembly;
    EXPECT_TRUE(assembly.ok) << assembly.error;
    EXPECT_EQ(assembly.messages.find("Error"), std::string::npos) << assembly.messages;
    if (assembly.ok && pages > 1) {
        EXPECT_EQ(assembly.symbols.at("_fill3__code") / PAGE, static_cast<unsigned>(pages - 1))
            << "the code does not reach the last page";
    }

    const e2e::Compile over = e2e::compile_only(device.name, fill_program(ram->second + 1, pages));
    EXPECT_EQ(over.exit_code, 1) << over.err;
    EXPECT_NE(over.err.find("Not enough RAM"), std::string::npos) << over.err;
    EXPECT_TRUE(over.asm_path.empty());
}

INSTANTIATE_TEST_SUITE_P(Chips, EveryFourteenBitChip, ::testing::ValuesIn(fourteen_bit_chips()),
                         [](const ::testing::TestParamInfo<std::string>& chip) { return chip.param; });

// The cases above test the chips gpasm knows: that is most of them.
TEST(FourteenBitChips, MoreThanFortyAreKnownToTheAssembler) {
    ZEK_REQUIRE_TOOL("gpasm");
    const std::set<std::string> known = gpasm_processors();
    const std::vector<std::string> chips = fourteen_bit_chips();
    EXPECT_GT(std::count_if(chips.begin(), chips.end(),
                            [&](const std::string& chip) { return known.count(zek_test::chip_gpasm_name(chip)) > 0; }),
              40);
}

class RamLayout : public ::testing::TestWithParam<std::string> {};

TEST_P(RamLayout, EveryVariableOfAFullRamHasACellOfItsOwn) {
    ZEK_REQUIRE_GPUTILS();
    const std::string chip = GetParam();
    const CDeviceInfo* device = find_device_by_name(chip.c_str());
    ASSERT_NE(device, nullptr);
    const int count = RAM_BYTES.at(chip);
    std::vector<zek_test::Var> vars;
    for (int i = 0; i < count; ++i) vars.emplace_back("_g" + std::to_string(i));
    zek_test::RunOptions options;
    options.stop = e2e::kStop;
    options.max_cycles = 20000;
    const zek_test::RunResult r =
        zek_test::compile_and_run(chip, fill_program(count, static_cast<int>(device->pages)), {}, vars, options);
    ASSERT_TRUE(r.ok()) << e2e::why(r);
    std::set<unsigned> addresses;
    int wrong = 0;
    for (int i = 0; i < count; ++i) {
        const std::string name = "_g" + std::to_string(i);
        addresses.insert(r.assembly.symbols.at(name));
        if (r[name] != value_of(i) && ++wrong <= 20)
            ADD_FAILURE() << name << " at 0x" << std::hex << r.assembly.symbols.at(name) << " holds 0x" << r[name]
                          << ", not 0x" << value_of(i);
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(addresses.size(), static_cast<std::size_t>(count)) << "variables share addresses";
}

INSTANTIATE_TEST_SUITE_P(OneChipOfEachLayout, RamLayout, ::testing::ValuesIn(SIMULATED.begin(), SIMULATED.end()),
                         [](const ::testing::TestParamInfo<std::string>& chip) { return chip.param; });

// The PIC16F873 and PIC16F874 have 192 bytes of RAM (0x20-0x7F and
// 0xA0-0xFF); banks 2 and 3 mirror banks 0 and 1. A variable placed at 0x120
// or above would overwrite one below: one byte too many is "Not enough RAM".
TEST(EveryFourteenBitChip, NoVariableIsPlacedPastTheRamOfThe16F873And16F874) {
    ZEK_REQUIRE_GPUTILS();
    for (const char* chip : {"PIC16F873", "PIC16F874"}) {
        SCOPED_TRACE(chip);
        const int count = RAM_BYTES.at(chip) + 8;
        const e2e::Compile over = e2e::compile_only(chip, fill_program(count, 2));
        EXPECT_EQ(over.exit_code, 1) << over.err;
        EXPECT_NE(over.err.find("Not enough RAM"), std::string::npos) << over.err;
        // What a program that the compiler does accept does with it.
        std::vector<zek_test::Var> vars;
        for (int i = 0; i < count; ++i) vars.emplace_back("_g" + std::to_string(i));
        zek_test::RunOptions options;
        options.stop = e2e::kStop;
        options.max_cycles = 20000;
        const zek_test::RunResult r = zek_test::compile_and_run(chip, fill_program(count, 2), {}, vars, options);
        if (!r.ok()) continue;
        std::string overwritten;
        for (int i = 0; i < count; ++i)
            if (r["_g" + std::to_string(i)] != value_of(i)) overwritten += " _g" + std::to_string(i);
        EXPECT_EQ(overwritten, "") << "variables overwritten by later ones";
    }
}

// The PIC16C715 keeps 32 of its 128 bytes in bank 1 (0xA0-0xBF): those
// variables are reached with bank 1 selected, not written over 0x20-0x3F
// (gpsim has no model of this chip, so the test looks for the bank select).
TEST(EveryFourteenBitChip, Bank1VariablesOfThe16C715AreReachedWithBank1Selected) {
    const e2e::Compile full = e2e::compile_only("PIC16C715", fill_program(RAM_BYTES.at("PIC16C715"), 1));
    ASSERT_EQ(full.exit_code, 0) << full.err;
    const std::string text = e2e::slurp(full.asm_path);
    EXPECT_NE(text.find(" equ 0xa0"), std::string::npos) << "no variable in bank 1";
    EXPECT_NE(text.find("bsf STATUS, RP0"), std::string::npos) << "bank 1 is never selected";
}

}  // namespace
