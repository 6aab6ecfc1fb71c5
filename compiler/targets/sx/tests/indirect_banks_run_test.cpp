// Arrays and pointers reached through FSR and INDF on the chips that keep
// their RAM bank bits in FSR (the SX chips and the 12-bit PICs), compiled by
// zekw and run: the SX chips on the word-level SX model, the PICs in gpsim.
// An element written or read with a variable index, through a parameter or a
// pointer lands in the register that the same element with a constant index
// names, also when the value comes from another bank, whose selection moves
// the bank bits of FSR.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "pic_harness.h"
#include "sx_compiled_run.h"
#include "sx_model.h"

namespace {

using Results = std::vector<std::pair<std::string, unsigned>>;

// 24 char globals declared first: arrays are placed before every scalar, so
// the values and indexes after these land in a bank of their own, away from
// the array.
std::string many_globals() {
    std::string text;
    for (int n = 0; n < 24; ++n) text += "char g" + std::to_string(n) + ";\n";
    return text;
}

using zek_test::main_with;

class IndirectBanksRun : public zek_test::SxCompiledRun {
protected:
    // Compiles and runs the program on the SX chip and compares the results.
    void expect_bytes(const std::string& chip, const std::string& switches, const std::string& source,
                      const Results& results) {
        std::vector<zek_test::Expected> bytes;
        for (const auto& [name, expected] : results) bytes.push_back({name, false, expected});
        expect_sx(chip, switches, source, bytes);
    }

    // The same in gpsim for a PIC.
    static void expect_pic(const std::string& chip, const std::string& switches, const std::string& source,
                           const Results& results) {
        SCOPED_TRACE(chip + " " + switches);
        std::vector<zek_test::Var> vars;
        for (const auto& result : results) vars.emplace_back(result.first);
        const zek_test::RunResult run = zek_test::compile_and_run(chip, source, {switches}, vars);
        ASSERT_TRUE(run.ok()) << run.error << "\n" << run.compiler_messages << "\n" << source;
        for (const auto& [name, value] : results) EXPECT_EQ(run[name], value) << name;
    }
};

// The store through FSR with a value from another bank, and a loop that sums
// an array, on the SX28AC: the bank line of the value no longer moves FSR off
// the element, and the bank line after a store to FSR is not taken for one
// already in force.
TEST_F(IndirectBanksRun, Sx28StoresThroughFsrWithAValueFromAnotherBank) {
    ZEK_REQUIRE_GPUTILS();
    const std::string store = many_globals() + "char arr[4];\nchar v; char i; char r1;\n" +
                              main_with(" v = 7; i = 1; arr[i] = v; r1 = arr[1];\n");
    const std::string sum = many_globals() + "char a[16];\nchar k; char s;\n" +
                            main_with(
                                " for (k = 0; k < 16; k++) a[k] = k;\n"
                                " s = 0;\n for (k = 0; k < 16; k++) s = s + a[k];\n");
    for (const char* level : {"-O0", "-O1", "-O2"}) {
        expect_bytes("SX28AC", level, store, {{"_r1", 7}});
        expect_bytes("SX28AC", level, sum, {{"_s", 120}});
    }
}

// On the SX48/52 a bank line sets FSR bits 6-4 and a register 0x10-0x1F is one
// of the 16 registers of the bank FSR bits 7-4 name: an element reached with a
// variable index is the one the constant index reaches, for an array in the
// first banks and one in the fifth 32-register window (where bits 7-5 of the
// SX28's bank number would set FSR bit 7).
TEST_F(IndirectBanksRun, Sx52ElementsByVariableAndConstantIndexAreOneRegister) {
    ZEK_REQUIRE_GPUTILS();
    const std::string source = "char low[8];\nchar pad0[16]; char pad1[16]; char pad2[16];\nchar high[4];\n" +
                               many_globals() + "char i; char j; char r1; char r2; char r3; char r4;\n" +
                               main_with(
                                   " i = 2; j = 3;\n"
                                   " low[i] = 5; r1 = low[2];\n low[3] = 6; r2 = low[j];\n"
                                   " high[i] = 8; r3 = high[2];\n high[3] = 9; r4 = high[j];\n");
    for (const char* chip : {"SX48BD", "SX52BD"})
        for (const char* level : {"-O1", "-O2"})
            expect_bytes(chip, level, source, {{"_r1", 5}, {"_r2", 6}, {"_r3", 8}, {"_r4", 9}});
}

// On the 12-bit PICs the bank bits are FSR bits 5 (and 6): the element in
// bank 1 is written with the value from bank 0.
const std::string kTwelveBitStore =
    "char pad[12];\nchar arr[10];\nchar g0; char g1; char g2; char g3; char g4; char g5; char g6;\n"
    "char v; char i; char r1;\n" +
    main_with(" v = 7; i = 1; arr[i] = v; r1 = arr[1];\n");

TEST_F(IndirectBanksRun, TwelveBitPicsStoreIntoBankOneWithAValueFromBankZero) {
    ZEK_REQUIRE_GPUTILS();
    for (const char* chip : {"PIC12C509", "PIC12CE519"}) {
        SCOPED_TRACE(chip);
        const zek_test::RunResult run = zek_test::compile_and_run(chip, kTwelveBitStore, {"-O1"}, {"_r1"});
        ASSERT_TRUE(run.ok()) << run.error << "\n" << run.compiler_messages;
        // The case at hand: the array and the value in two banks.
        const auto bank = [&](const char* name) { return run.assembly.symbols.at(name) >> 5 & 3; };
        EXPECT_NE(bank("_arr"), bank("_v"));
        EXPECT_EQ(run["_r1"], 7u);
    }
}

// gpsim has no PIC16C57 or PIC16C58, whose four banks take FSR bits 5 and 6.
// Their words run on the SX model instead: the SX shares the 12-bit core,
// and its FSR bits 7-5 select the bank as their bits 6-5 do while bit 7 stays
// clear, which no compiled line sets.
TEST_F(IndirectBanksRun, FourBankTwelveBitPicsStoreIntoBankOneWithAValueFromBankZero) {
    ZEK_REQUIRE_GPUTILS();
    for (const char* chip : {"PIC16C57", "PIC16C58"}) {
        SCOPED_TRACE(chip);
        zek_test::write_file("prog.c", kTwelveBitStore);
        ASSERT_EQ(run(std::string("-P") + chip + " -O1 -oprog.asm prog.c"), 0) << zek_test::read_file("prog.err");
        const zek_test::Assembly assembly = zek_test::assemble_zekw_output(chip, "prog.asm");
        ASSERT_TRUE(assembly.ok) << assembly.error;
        const auto bank = [&](const char* name) { return assembly.symbols.at(name) >> 5 & 3; };
        EXPECT_NE(bank("_arr"), bank("_v"));
        zek_test::SxModel model("SX28AC", 2048);
        std::string error;
        ASSERT_TRUE(zek_test::load_twelve_bit_words(model, assembly, &error)) << error;
        model.poison_ram(0xA5);
        const auto r = model.run(10000, static_cast<long>(assembly.symbols.at("end_of_test")));
        ASSERT_TRUE(r.reached) << r.error;
        EXPECT_EQ(model.ram(assembly.symbols.at("_r1")), 7);
    }
}

// One program of array and pointer accesses: a variable index and a constant
// one, reading and writing, the element in another bank than the value, a
// value from a temporary when the value's own code uses FSR, a parameter as
// value and index, a pointer written with a parameter and read in a
// condition, and a loop that sums the array. Every chip family computes the
// same results.
TEST_F(IndirectBanksRun, ArraysAndPointersGiveTheSameResultsOnEveryFamily) {
    ZEK_REQUIRE_GPUTILS();
    const std::string source =
        "char arr[10];\nchar *p;\n"
        "char r0; char r1; char r2; char r3; char r4; char r5; char r6;\n"
        "char i; char j; char k; char s; char g0; char g1;\nchar v;\n"
        "void put(char x, char at)\n{\n arr[at] = x;\n *p = x;\n}\n" +
        main_with(
            " v = 7; i = 1; j = 4;\n"
            " arr[i] = v;\n r0 = arr[1];\n"
            " arr[2] = v;\n r1 = arr[j - 2];\n"
            " v = 9;\n put(v, 5);\n r2 = arr[5];\n r3 = p;\n"
            " if (*p == 9) r4 = 1;\n"
            " arr[4] = 11;\n arr[0] = arr[j];\n r6 = arr[0];\n"
            " for (k = 0; k < 10; k++) arr[k] = k + k + 3;\n"
            " s = 0;\n for (k = 0; k < 10; k++) s = s + arr[k];\n r5 = s;\n");
    const Results results = {{"_r0", 7}, {"_r1", 7}, {"_r2", 9}, {"_r3", 9}, {"_r4", 1}, {"_r5", 120}, {"_r6", 11}};
    for (const char* level : {"-O1", "-O2"}) {
        for (const char* chip : {"PIC16F877", "PIC12C509"}) expect_pic(chip, level, source, results);
        for (const char* chip : {"SX18AC", "SX28AC", "SX48BD", "SX52BD"}) expect_bytes(chip, level, source, results);
    }
}

}  // namespace
