// Computed jumps wherever the code lies, and C calls between code pages,
// compiled by zekw, assembled by gpasm and run in gpsim: constant tables
// whose entries run on into the next 2K page, tables that lie in another
// page than the code that reads them, the shared reader of `const char*`
// parameters far from the first 256 words, and functions with parameters and
// results that call each other across pages. Programs too large for the chip
// are refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/passes/tests/e2e_support.h"
#include "testsupport/pic_harness.h"

namespace {

using e2e::hex8;

constexpr unsigned PAGE = 2048;  // words

std::string nops(int count) {
    std::string s = " asm {\n";
    for (int i = 0; i < count; ++i) s += " nop\n";
    return s + " }\n";
}

std::string number_list(const std::vector<unsigned>& values) {
    std::string s;
    for (std::size_t i = 0; i < values.size(); ++i) s += (i ? ", " : "") + std::to_string(values[i]);
    return s;
}

zek_test::RunResult run(const char* chip, const std::string& source, const std::vector<zek_test::Var>& vars,
                        const std::vector<std::string>& switches = {}) {
    zek_test::RunOptions options;
    options.stop = e2e::kStop;
    options.max_cycles = 200000;
    return zek_test::compile_and_run(chip, source, switches, vars, options);
}

// ---------------------------------------------------------------------------
// Eight tables of 257 words from the start of the code: the eighth runs from
// page 0 into page 1, and main, in page 1, reads all eight. A ninth table
// lies wholly in page 1 and is read by the interrupt in page 0, which then
// branches. Both tables are also read through a `const char*` parameter.

constexpr unsigned kTables = 8;
const std::vector<unsigned> kIndexes = {0, 1, 250, 255};

unsigned last_table(unsigned i) { return (i ^ 0x5A) & 0xFF; }
unsigned far_table(unsigned i) { return 10 + i; }
constexpr unsigned kFarIndex = 3;

TEST(ComputedJumps, TablesAcrossAndBeyondAPageBoundaryReadTheirEntries) {
    ZEK_REQUIRE_GPUTILS();
    std::vector<unsigned> last(256), far(16);
    for (unsigned i = 0; i < 256; ++i) last[i] = last_table(i);
    for (unsigned i = 0; i < far.size(); ++i) far[i] = far_table(i);
    std::string s;
    for (unsigned k = 0; k + 1 < kTables; ++k)
        s += "const char t" + std::to_string(k) + "[256] = { " + std::to_string(k + 1) + " };\n";
    s += "const char t7[256] = { " + number_list(last) + " };\n";
    s += "const char t8[16] = { " + number_list(far) + " };\n";
    s += "char i;\nchar k;\nchar ir;\nchar hits;\nchar misses;\nchar picked;\nchar pick_far;\nchar pick_last;\n";
    for (std::size_t n = 0; n < kIndexes.size(); ++n) s += "char r" + std::to_string(n) + ";\n";
    s += "void pick(const char* p)\n{\n picked = p[i];\n}\n";
    s += "void interrupt(void)\n{\n ir = t8[k];\n if (ir == " + std::to_string(far_table(kFarIndex)) +
         ")\n  hits = hits + 1;\n else\n  misses = misses + 1;\n INTCON = INTCON & 0xFB;\n}\n";
    s += "void main(void)\n{\n k = " + std::to_string(kFarIndex) + ";\n";
    for (std::size_t n = 0; n < kIndexes.size(); ++n)
        s += " i = " + std::to_string(kIndexes[n]) + ";\n r" + std::to_string(n) +
             " = t0[i] + t1[i] + t2[i] + t3[i] + t4[i] + t5[i] + t6[i] + t7[i];\n";
    s += " i = 5;\n pick(t8);\n pick_far = picked;\n i = 200;\n pick(t7);\n pick_last = picked;\n";
    s += " asm {\n movlw 0x88\n movwf OPTION_REG\n clrf TMR0\n movlw 0xA0\n movwf INTCON\n }\n";
    s += " while (hits < 3)\n {\n  i = 250;\n  r3 = t7[i] + t8[k];\n }\n INTCON = 0;\n";
    s += e2e::stop_loop() + "}\n";

    std::vector<zek_test::Var> vars = {"_hits", "_misses", "_pick_far", "_pick_last"};
    for (std::size_t n = 0; n < kIndexes.size(); ++n) vars.emplace_back("_r" + std::to_string(n));
    const zek_test::RunResult r = run("PIC16F877", s, vars);
    ASSERT_TRUE(r.ok()) << e2e::why(r);

    // The program is laid out as meant: the eighth table's entries run on
    // into page 1, the ninth lies there, the interrupt in page 0.
    const zek_test::Symbols& at = r.assembly.symbols;
    EXPECT_EQ(at.at("arr007") / PAGE, 0u);
    EXPECT_EQ((at.at("arr007") + 256) / PAGE, 1u);
    EXPECT_EQ(at.at("arr008") / PAGE, 1u);

    for (std::size_t n = 0; n + 1 < kIndexes.size(); ++n) {
        const unsigned i = kIndexes[n];
        unsigned sum = last_table(i);
        for (unsigned k = 0; k + 1 < kTables; ++k) sum += i == 0 ? k + 1 : 0;
        EXPECT_EQ(r["_r" + std::to_string(n)], sum & 0xFF) << "index " << i;
    }
    EXPECT_EQ(r["_r3"], (last_table(250) + far_table(kFarIndex)) & 0xFF);
    EXPECT_EQ(r["_pick_far"], far_table(5));
    EXPECT_EQ(r["_pick_last"], last_table(200));
    EXPECT_GE(r["_hits"], 3u);
    EXPECT_EQ(r["_misses"], 0u);
}

// ---------------------------------------------------------------------------
// The reader of `const char*` parameters after an interrupt function of 300
// words, so that it lies past the first 256 words.

struct DispatchChip {
    const char* name;
    // The PIC16C62 has no RAM shared by all banks, so its interrupt function
    // must save the context itself.
    std::vector<std::string> switches = {};
};
void PrintTo(const DispatchChip& chip, std::ostream* out) { *out << chip.name; }
std::string dispatch_chip_name(const ::testing::TestParamInfo<DispatchChip>& param) { return param.param.name; }

class DispatcherPastTheFirst256Words : public ::testing::TestWithParam<DispatchChip> {};

TEST_P(DispatcherPastTheFirst256Words, ConstCharParametersReadTheirTexts) {
    ZEK_REQUIRE_GPUTILS();
    std::string s =
        "char r1;\nchar r2;\nchar r3;\nchar got;\nchar n;\n"
        "const char digits[] = { 48, 49, 50, 51, 52 };\n"
        "void take(const char* p)\n{\n got = p[n];\n}\n";
    s += "void interrupt(void)\n{\n" + nops(300) + "}\n";
    s += "void main(void)\n{\n n = 1;\n take(\"AB\");\n r1 = got;\n n = 2;\n take(\"CDE\");\n r2 = got;\n"
         " n = 4;\n take(digits);\n r3 = got;\n" +
         e2e::stop_loop() + "}\n";
    const zek_test::RunResult r = run(GetParam().name, s, {"_r1", "_r2", "_r3"}, GetParam().switches);
    ASSERT_TRUE(r.ok()) << e2e::why(r);
    EXPECT_GT(r.assembly.symbols.at("const_param__code"), 0xFFu);
    EXPECT_EQ(r["_r1"], static_cast<unsigned>('B'));
    EXPECT_EQ(r["_r2"], static_cast<unsigned>('E'));
    EXPECT_EQ(r["_r3"], 52u);
}

INSTANTIATE_TEST_SUITE_P(Chips, DispatcherPastTheFirst256Words,
                         ::testing::Values(DispatchChip{"PIC16F877"}, DispatchChip{"PIC16F84"},
                                           DispatchChip{"PIC16C62", {"-nsc"}}),
                         dispatch_chip_name);

// ---------------------------------------------------------------------------
// C functions in page 0 and page 1 that call each other with parameters and
// return 8- and 16-bit results; a function of 2100 words between them.

unsigned low_add(unsigned a, unsigned b) { return (a + b) & 0xFF; }

TEST(ComputedJumps, CallsParametersAndResultsCrossCodePages) {
    ZEK_REQUIRE_GPUTILS();
    std::string s = "char g1;\nint g2;\nchar g3;\nint g4;\nchar calls;\n";
    s += "char low_add(char a, char b)\n{\n calls = calls + 1;\n return a + b;\n}\n";
    s += "int low_wide(char a)\n{\n return a * 300;\n}\n";
    s += "void filler(void)\n{\n" + nops(2100) + "}\n";
    s += "int high_mul(char a, char b)\n{\n return a * b;\n}\n";
    s += "char high_chain(char k)\n{\n char x;\n x = low_add(k, 1);\n return x + low_add(k, 2);\n}\n";
    s += "int high_wide(char a)\n{\n int w;\n w = low_wide(a);\n return w + 1;\n}\n";
    s += "void main(void)\n{\n g1 = low_add(3, 4);\n g2 = high_mul(20, 30);\n g3 = high_chain(10);\n"
         " g4 = high_wide(7);\n if (g1 == 0)\n  filler();\n" +
         e2e::stop_loop() + "}\n";
    const zek_test::RunResult r =
        run("PIC16F877", s, {"_g1", zek_test::word("_g2"), "_g3", zek_test::word("_g4"), "_calls"});
    ASSERT_TRUE(r.ok()) << e2e::why(r);
    const zek_test::Symbols& at = r.assembly.symbols;
    EXPECT_EQ(at.at("_low_add__code") / PAGE, 0u);
    EXPECT_EQ(at.at("_low_wide__code") / PAGE, 0u);
    EXPECT_EQ(at.at("_high_mul__code") / PAGE, 1u);
    EXPECT_EQ(at.at("_high_chain__code") / PAGE, 1u);
    EXPECT_EQ(at.at("_high_wide__code") / PAGE, 1u);
    EXPECT_EQ(r["_g1"], low_add(3, 4));
    EXPECT_EQ(r["_g2"], 20u * 30u);
    EXPECT_EQ(r["_g3"], (low_add(10, 1) + low_add(10, 2)) & 0xFF);
    EXPECT_EQ(r["_g4"], (7u * 300u + 1u) & 0xFFFF);
    EXPECT_EQ(r["_calls"], 3u);
}

// ---------------------------------------------------------------------------
// Programs larger than the chip's program memory.

struct TooLarge {
    const char* what;
    const char* chip;
    std::string source;
    std::string message;
};

TEST(ComputedJumps, ProgramsLargerThanProgramMemoryAreRefused) {
    auto table = [](unsigned entries) {
        return "char r;\nchar i;\nconst char big[" + std::to_string(entries) +
               "] = { 1 };\nvoid main(void)\n{\n i = 3;\n r = big[i];\n}\n";
    };
    const std::vector<TooLarge> cases = {
        {"1255 words of code on a 1K chip", "PIC16F84", "void main(void)\n{\n" + nops(1250) + "}\n",
         "words of program memory; the PIC16F84 has 1024"},
        {"a table of 65534 entries", "PIC16F877", table(65534), "words of program memory; the PIC16F877 has 8192"},
        {"a table of 65535 entries", "PIC16F877", table(65535), "words of program memory; the PIC16F877 has 8192"},
        {"a table of 9000 entries", "PIC16F877", table(9000), "words of program memory; the PIC16F877 has 8192"},
    };
    for (const TooLarge& c : cases) {
        SCOPED_TRACE(c.what);
        const e2e::Compile result = e2e::compile_only(c.chip, c.source);
        EXPECT_EQ(result.exit_code, 1);
        EXPECT_NE(result.err.find("The program needs "), std::string::npos) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_TRUE(result.asm_path.empty()) << "assembly left behind";
    }
}

// ---------------------------------------------------------------------------
// A table of more than 256 entries read with a 16-bit index: the index's high
// byte takes part in the jump, at every optimisation level. Where the jump
// cannot carry it (a table across a 2K page on the 14-bit chips; any table
// past the first 256 words on the 12-bit and SX chips) the program is refused.

unsigned wide_table(unsigned i) { return (i * 3 + (i >> 8) * 77 + 5) & 0xFF; }

std::string wide_table_source(unsigned entries) {
    std::vector<unsigned> values(entries);
    for (unsigned i = 0; i < entries; ++i) values[i] = wide_table(i);
    return "const char wide[" + std::to_string(entries) + "] = { " + number_list(values) + " };\n";
}

TEST(ComputedJumps, TablesOfMoreThan256EntriesTakeTheWholeIndex) {
    ZEK_REQUIRE_GPUTILS();
    const std::vector<unsigned> indexes = {0, 1, 255, 256, 257, 299};
    std::string s = wide_table_source(300) + "int i;\nchar c;\n";
    for (std::size_t n = 0; n < indexes.size(); ++n) s += "char r" + std::to_string(n) + ";\n";
    s += "char sum_at;\nchar by_char;\nvoid main(void)\n{\n";
    for (std::size_t n = 0; n < indexes.size(); ++n)
        s += " i = " + std::to_string(indexes[n]) + ";\n r" + std::to_string(n) + " = wide[i];\n";
    // A computed 16-bit index, and a char index into the same table.
    s += " i = 250;\n sum_at = wide[i + 20];\n c = 200;\n by_char = wide[c];\n" + e2e::stop_loop() + "}\n";
    std::vector<zek_test::Var> vars = {"_sum_at", "_by_char"};
    for (std::size_t n = 0; n < indexes.size(); ++n) vars.emplace_back("_r" + std::to_string(n));
    for (const char* level : {"-O0", "-O1", "-O2"}) {
        SCOPED_TRACE(level);
        const zek_test::RunResult r = run("PIC16F877", s, vars, {level});
        ASSERT_TRUE(r.ok()) << e2e::why(r);
        for (std::size_t n = 0; n < indexes.size(); ++n)
            EXPECT_EQ(r["_r" + std::to_string(n)], wide_table(indexes[n])) << "index " << indexes[n];
        EXPECT_EQ(r["_sum_at"], wide_table(270));
        EXPECT_EQ(r["_by_char"], wide_table(200));
    }
}

TEST(ComputedJumps, TablesOfMoreThan256EntriesThatNoJumpReachesAreRefused) {
    const std::string read = "int i;\nchar r;\nvoid main(void)\n{\n i = 257;\n r = wide[i];\n}\n";
    // Seven tables of 257 words first: the wide one runs over word 2048.
    std::string across;
    for (int k = 0; k < 7; ++k) across += "const char t" + std::to_string(k) + "[256] = { 1 };\n";
    across += wide_table_source(300) +
              "int i;\nchar r;\nvoid main(void)\n{\n i = 257;\n r = wide[i] + t0[i] + t1[i] + t2[i] + t3[i] + "
              "t4[i] + t5[i] + t6[i];\n}\n";
    const std::vector<TooLarge> cases = {
        {"14-bit, across a 2K page", "PIC16F877", across, "runs over a code page boundary"},
        {"12-bit", "PIC16C57", wide_table_source(300) + read, "does not lie in the first 256 words"},
        {"SX", "SX28AC", wide_table_source(300) + read, "Too much const data: the constant table arr000 at words 0x"},
    };
    for (const TooLarge& c : cases) {
        SCOPED_TRACE(c.what);
        const e2e::Compile result = e2e::compile_only(c.chip, c.source);
        EXPECT_EQ(result.exit_code, 1);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_TRUE(result.asm_path.empty()) << "assembly left behind";
    }
}

}  // namespace
