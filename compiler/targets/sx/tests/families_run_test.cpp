// Programs that must compute the same values on every family, compiled by
// zekw and run: the SX chips on the word-level SX model, the PICs in gpsim
// (the PIC16C57, which gpsim lacks, on the SX model, which shares its core).
// Each expected value is computed here by the dialect's rules.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "pic_harness.h"
#include "sx_compiled_run.h"
#include "sx_model.h"

namespace {

using zek_test::Expected;
using Results = std::vector<Expected>;
using zek_test::main_with;

const char* const kSxChips[] = {"SX18AC", "SX28AC", "SX48BD", "SX52BD"};
const char* const kLevels[] = {"-O0", "-O1", "-O2"};

class FamiliesRun : public zek_test::SxCompiledRun {
protected:
    static void expect_pic(const std::string& chip, const std::string& level, const std::string& source,
                           const Results& results) {
        SCOPED_TRACE(chip + " " + level);
        std::vector<zek_test::Var> vars;
        for (const Expected& r : results) vars.emplace_back(r.name, r.wide ? 2 : 1);
        zek_test::RunOptions options;
        options.max_cycles = 3000000;
        const zek_test::RunResult run = zek_test::compile_and_run(chip, source, {level}, vars, options);
        ASSERT_TRUE(run.ok()) << run.error << "\n" << run.compiler_messages << "\n" << source;
        for (const Expected& r : results) EXPECT_EQ(run[r.name], r.value) << r.name;
    }

    // The 12-bit PIC16C57, whose words the SX model runs.
    void expect_16c57(const std::string& level, const std::string& source, const Results& results) {
        SCOPED_TRACE(std::string("PIC16C57 ") + level);
        zek_test::write_file("prog.c", source);
        ASSERT_EQ(run("-PPIC16C57 " + level + " -oprog.asm prog.c"), 0) << zek_test::read_file("prog.err");
        const zek_test::Assembly assembly = zek_test::assemble_zekw_output("PIC16C57", "prog.asm");
        ASSERT_TRUE(assembly.ok) << assembly.error;
        zek_test::SxModel model("SX28AC", 2048);
        std::string error;
        ASSERT_TRUE(zek_test::load_twelve_bit_words(model, assembly, &error)) << error;
        model.poison_ram(0xA5);
        const auto r = model.run(200000, static_cast<long>(assembly.symbols.at("end_of_test")));
        ASSERT_TRUE(r.reached) << r.error;
        for (const Expected& x : results) {
            const unsigned at = assembly.symbols.at(x.name);
            unsigned v = model.ram(at);
            if (x.wide) v |= static_cast<unsigned>(model.ram(at + 1)) << 8;
            EXPECT_EQ(v, x.value) << x.name;
        }
    }
};

// A statement that needs more working cells than the SX's global registers
// (8 on the SX18/28, 6 on the SX48/52) has the rest in a bank: each use of
// such a cell selects its bank, so the variables of the bank that was
// selected keep their values.
TEST_F(FamiliesRun, SxTemporariesBeyondTheGlobalRegistersSelectTheirBank) {
    ZEK_REQUIRE_GPUTILS();
    const std::string products = "int v1, v2, v3, v4, v5, v6, v7;\nint b, d, e, r;\n" +
                                 main_with(" b = 300; d = 5; e = 7;\n r = b * d + b * d + b * e;\n");
    const std::string division = "int a, q, r;\n" + main_with(" a = 0x8000;\n q = a / 3;\n r = a % 3;\n");
    for (const char* chip : kSxChips)
        for (const char* level : kLevels) {
            expect_sx(chip, level, products, {{"_r", true, 5100}, {"_b", true, 300}, {"_d", true, 5}});
            expect_sx(chip, level, division, {{"_q", true, 10922}, {"_r", true, 2}, {"_a", true, 0x8000}});
        }
}

// Expressions with many temporaries give on the SX chips what they give on
// the PIC16F877.
TEST_F(FamiliesRun, ExpressionsWithManyTemporariesAgreeAcrossFamilies) {
    ZEK_REQUIRE_GPUTILS();
    const std::uint16_t a = 300, b = 1234, c = 77, d = 5;
    const std::uint8_t x = 200, y = 13, z = 9;
    struct Expression {
        const char* text;
        std::uint16_t value;
    };
    const auto u = [](unsigned v) { return static_cast<std::uint16_t>(v & 0xFFFFu); };
    const std::vector<Expression> table = {
        {"a * b + c * d + a * d", u(a * b + c * d + a * d)},
        {"(a + b) * (c + d) + x * c", u(u(a + b) * u(c + d) + x * c)},
        {"a / y + b % z + c * x", u(a / y + b % z + c * x)},
        {"(a ^ b) + (c | d) + (a & d) + x", u((a ^ b) + (c | d) + (a & d) + x)},
        {"a * 3 + b * 5 + c * 7 + d * 9", u(a * 3 + b * 5 + c * 7 + d * 9)},
        {"a / 7 + b / 3 + c % 10 + d % 6 + b % 7", u(a / 7 + b / 3 + c % 10 + d % 6 + b % 7)},
        {"(a + x) * (b + y) + (c + z) * d", u(u(a + x) * u(b + y) + u(c + z) * d)},
        {"b / (d + 2) + a * (c - 70) + x / z", u(b / (d + 2) + a * (c - 70) + x / z)},
    };
    std::string globals = "int f1, f2, f3, f4, f5, f6, f7;\nint a, b, c, d;\nchar x, y, z;\n";
    std::string body = " a = 300; b = 1234; c = 77; d = 5; x = 200; y = 13; z = 9;\n";
    Results results;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const std::string name = "r" + std::to_string(i);
        globals += "int " + name + ";\n";
        body += " " + name + " = " + table[i].text + ";\n";
        results.push_back({"_" + name, true, table[i].value});
    }
    const std::string source = globals + main_with(body);
    for (const char* level : kLevels) {
        expect_pic("PIC16F877", level, source, results);
        expect_sx("SX28AC", level, source, results);
        expect_sx("SX52BD", level, source, results);
    }
}

// RAM arrays with initialisers, global and local, are stored element by
// element; the elements the list leaves out are 0.
TEST_F(FamiliesRun, SxInitialisedRamArraysAreStored) {
    ZEK_REQUIRE_GPUTILS();
    const std::string source =
        "char a[3] = {1, 2, 3};\nchar b[2] = {5};\nchar r0, r1, r2, r3, r4, l0, l1, l2, l3;\n"
        "void fill(void)\n{\n char k[4] = {9, 8, 7};\n l0 = k[0]; l1 = k[1]; l2 = k[2]; l3 = k[3];\n}\n" +
        main_with(" r0 = a[0]; r1 = a[1]; r2 = a[2]; r3 = b[0]; r4 = b[1];\n fill();\n");
    const Results results = {{"_r0", false, 1}, {"_r1", false, 2}, {"_r2", false, 3},
                             {"_r3", false, 5}, {"_r4", false, 0}, {"_l0", false, 9},
                             {"_l1", false, 8}, {"_l2", false, 7}, {"_l3", false, 0}};
    for (const char* chip : kSxChips)
        for (const char* level : kLevels) expect_sx(chip, level, source, results);
}

// A `const char*` parameter reads the string that the call passed, whichever
// of several it is, on the 12-bit chips as on the 14-bit ones.
TEST_F(FamiliesRun, ConstCharParametersReadTheStringPassed) {
    ZEK_REQUIRE_GPUTILS();
    const std::string source =
        "char r, r1, r2, r3, r4, r5;\n"
        "void first(const char *s)\n{\n r = s[0];\n}\n"
        "void second(const char *s)\n{\n r = s[1];\n}\n" +
        main_with(
            " first(\"Hi\"); r1 = r;\n first(\"World\"); r2 = r;\n second(\"Zebra\"); r3 = r;\n"
            " first(\"queen\"); r4 = r;\n second(\"Hi\"); r5 = r;\n");
    const Results results = {
        {"_r1", false, 'H'}, {"_r2", false, 'W'}, {"_r3", false, 'e'}, {"_r4", false, 'q'}, {"_r5", false, 'i'}};
    for (const char* level : kLevels) {
        for (const char* chip : {"PIC12C509", "PIC16C54", "PIC16F84"}) expect_pic(chip, level, source, results);
        expect_16c57(level, source, results);
    }
}

// A read through a pointer (in a condition) selects the pointer's half of RAM
// (IRP) as the write through it does, whatever IRP held before.
TEST_F(FamiliesRun, Pic16F877ReadsThroughPointersSetTheIndirectBank) {
    ZEK_REQUIRE_GPUTILS();
    const std::string source =
        "char g1 @ 0xA0;\nchar g3 @ 0x1A0;\nchar *p1 @ 0xA0;\nchar *p3 @ 0x1A0;\nchar r1, r2, r3;\n" +
        main_with(
            " *p1 = 37;\n *p3 = 99;\n r1 = 0;\n if (*p1 == 37) r1 = 1;\n"
            " clear_bit(STATUS, IRP);\n r2 = 0;\n if (*p3 == 99) r2 = 1;\n"
            " set_bit(STATUS, IRP);\n r3 = 0;\n while (*p1 == 37) { r3 = r3 + 1; *p1 = 0; }\n");
    for (const char* level : kLevels)
        expect_pic("PIC16F877", level, source, {{"_r1", false, 1}, {"_r2", false, 1}, {"_r3", false, 1}});
}

// An 8-bit minuend with a 16-bit subtrahend gives a 16-bit difference, the
// same on every family.
TEST_F(FamiliesRun, CharMinusIntKeepsTheHighByte) {
    ZEK_REQUIRE_GPUTILS();
    const std::string source =
        "char c, k;\nint a, n, r1, r2, r3, r4;\n" +
        main_with(
            " c = 255; a = 256; k = 3; n = 0x1234;\n r1 = c - a;\n r2 = k - n;\n r3 = c - 0x0100;\n"
            " r4 = k - a + n;\n");
    const Results results = {{"_r1", true, 0xFFFF},
                             {"_r2", true, (3u - 0x1234u) & 0xFFFFu},
                             {"_r3", true, 0xFFFF},
                             {"_r4", true, (3u - 256u + 0x1234u) & 0xFFFFu}};
    for (const char* level : kLevels) {
        for (const char* chip : kSxChips) expect_sx(chip, level, source, results);
        expect_pic("PIC16F84", level, source, results);
    }
}

// Only a global scalar named m is the SX's mode register: an array of that
// name is RAM.
TEST_F(FamiliesRun, SxGlobalArrayNamedMIsRam) {
    ZEK_REQUIRE_GPUTILS();
    const std::string source =
        "char m[10];\nchar i, x;\n" + main_with(" i = 2;\n m[3] = 5;\n m[i] = 7;\n x = m[3] + m[i];\n");
    for (const char* chip : {"SX28AC", "SX52BD"})
        for (const char* level : kLevels) expect_sx(chip, level, source, {{"_x", false, 12}});
}

// A full RAM on the SX48/52 says that no RAM is left, as on the SX18/28.
TEST_F(FamiliesRun, SxFullRamSaysNoRamIsLeft) {
    for (const char* chip : {"SX28AC", "SX52BD"}) {
        SCOPED_TRACE(chip);
        std::string source;
        for (int i = 0; i < 300; ++i) source += "char v" + std::to_string(i) + ";\n";
        source += "void main(void)\n{\n v0 = 1;\n}\n";
        zek_test::write_file("full.c", source);
        EXPECT_NE(run(std::string("-P") + chip + " -ofull.scn full.c"), 0);
        const std::string err = zek_test::read_file("full.err");
        EXPECT_NE(err.find("needs 1 byte, and no RAM is left free"), std::string::npos) << err;
    }
}

// Programs in the style of a user's, each run on a chip of every family and
// checked against values computed here: mixed 8- and 16-bit expressions with
// many temporaries, arrays in several banks, strings passed to functions,
// calls, switch and loops.
TEST_F(FamiliesRun, ProgramsAgreeOnEveryFamily) {
    ZEK_REQUIRE_GPUTILS();
    const auto u = [](unsigned v) { return v & 0xFFFFu; };
    struct Program {
        std::string what;
        std::string source;
        Results results;
    };
    std::vector<Program> programs;
    programs.push_back({"mixed widths",
                        "char c1, c2;\nint i1, i2, r1, r2, r3, r4;\n" +
                            main_with(" c1 = 200; c2 = 100; i1 = 1000; i2 = 3;\n r1 = c1 + c2 + i1;\n"
                                      " r2 = i1 * c2 / i2 + c1;\n r3 = (i1 + c1) * (c2 + i2);\n"
                                      " r4 = i1 % 7 + c1 % 9 + c2 / 3;\n"),
                        {{"_r1", true, 1300},
                         {"_r2", true, u(u(1000u * 100u) / 3u + 200u)},
                         {"_r3", true, u(1200u * 103u)},
                         {"_r4", true, 1000u % 7u + 200u % 9u + 100u / 3u}}});
    programs.push_back({"arrays in two banks",
                        "char pad1[4];\nchar src[6];\nchar pad2[4];\nchar dst[6];\nchar i, j;\nint sum;\n" +
                            main_with(" for (i = 0; i < 6; i++) src[i] = i * 3 + 1;\n"
                                      " for (i = 0; i < 6; i++) { j = 5 - i; dst[i] = src[j] + i; }\n"
                                      " sum = 0;\n for (i = 0; i < 6; i++) sum = sum + dst[i] * 100;\n"),
                        {{"_sum", true, 6600}}});
    programs.push_back({"strings passed to functions",
                        "char n, t, r1, r2, r3, r4, r5;\nint total;\n"
                        "void measure(const char *s)\n{\n n = 0;\n while (s[n] != 0) n++;\n total = total + n;\n}\n"
                        "void sumchars(const char *s)\n{\n char k;\n k = 0;\n t = 0;\n"
                        " while (s[k] != 0) { t = t + s[k]; k++; }\n}\n" +
                            main_with(" total = 0;\n measure(\"Hello\"); r1 = n;\n measure(\"Hi\"); r2 = n;\n"
                                      " measure(\"Worlds!\"); r3 = n;\n sumchars(\"AB\"); r4 = t;\n"
                                      " sumchars(\"Hi\"); r5 = t;\n"),
                        {{"_r1", false, 5},
                         {"_r2", false, 2},
                         {"_r3", false, 7},
                         {"_total", true, 14},
                         {"_r4", false, 'A' + 'B'},
                         {"_r5", false, ('H' + 'i') & 0xFF}}});
    programs.push_back(
        {"shifts and comparisons",
         "int a, b, r1, r2, r3;\nchar c, f;\n" +
             main_with(" a = 0x1234; b = 0x00F3; c = 5;\n r1 = a << 3;\n r1 = r1 + (b >> 2);\n r1 = r1 + (c << 1);\n"
                       " r2 = a >> 4;\n r2 = r2 ^ (b << 4);\n r2 = r2 | c;\n f = 0;\n if (a > b) f = f + 1;\n"
                       " if (b < c) f = f + 2;\n if (a + b == 0x1327) f = f + 4;\n"
                       " r3 = a / c + b % c * a;\n"),
         {{"_r1", true, u((0x1234u << 3) + (0xF3u >> 2) + (5u << 1))},
          {"_r2", true, ((0x1234u >> 4) ^ u(0xF3u << 4)) | 5u},
          {"_f", false, 5},
          {"_r3", true, u(0x1234u / 5u + (0xF3u % 5u) * 0x1234u)}}});
    programs.push_back({"calls with 8- and 16-bit parameters",
                        "int r1, r2, r3, t;\nchar c1, c2;\n"
                        "int scale(int v, char k)\n{\n return v * k + 7;\n}\n"
                        "char pick(char a, char b)\n{\n if (a > b) return a - b;\n return b - a;\n}\n" +
                            main_with(" r1 = scale(300, 4);\n t = scale(r1, 3);\n r2 = t + scale(2, 2);\n"
                                      " c1 = pick(10, 250);\n c2 = pick(250, 10);\n r3 = c1 + c2 + r2;\n"),
                        {{"_r1", true, 1207},
                         {"_r2", true, 1207u * 3u + 7u + 11u},
                         {"_c1", false, 240},
                         {"_c2", false, 240},
                         {"_r3", true, 480u + 1207u * 3u + 7u + 11u}}});
    programs.push_back({"switch on a computed value",
                        "char k;\nint acc;\n" +
                            main_with(" acc = 0;\n for (k = 0; k < 6; k++) {\n  switch (k * 2 + 1) {\n"
                                      "  case 1: acc = acc + 100; break;\n  case 5: acc = acc + 1000; break;\n"
                                      "  case 9: acc = acc * 2; break;\n  default: acc = acc + k; break;\n  }\n }\n"),
                        {{"_acc", true, 2213}}});
    programs.push_back({"differences of mixed widths",
                        "char c1, c2;\nint i1, i2, r1, r2, r3, r4;\n" +
                            main_with(" c1 = 10; c2 = 250; i1 = 300; i2 = 5;\n r1 = i1 - c2;\n r2 = c1 - i1;\n"
                                      " r3 = c2 - i2 + c1;\n r4 = c1 - c2;\n"),
                        {{"_r1", true, 50},
                         {"_r2", true, u(10u - 300u)},
                         {"_r3", true, 255},
                         // An 8-bit difference stays 8-bit.
                         {"_r4", true, (10u - 250u) & 0xFFu}}});
    programs.push_back(
        {"16-bit loop values kept in an array",
         "char fib[10];\nint a, b, t, n, r1, r2;\nchar i;\n" +
             main_with(" a = 0; b = 1;\n for (i = 0; i < 10; i++) { fib[i] = a; t = a + b; a = b; b = t; }\n"
                       " n = 0; i = 0;\n while (i < 10) { n = n + fib[i]; i++; }\n"
                       " r1 = n * 3;\n r2 = a * b;\n"),
         {{"_r1", true, 88u * 3u}, {"_r2", true, 55u * 89u}, {"_b", true, 89}}});
    programs.push_back({"bitwise and logical operators",
                        "int a, b, r1, r2;\nchar c, f;\n" +
                            main_with(" a = 0xF0F0; b = 0x1234; c = 0x5A;\n r1 = a & 0xFF0F;\n r1 = r1 | (b ^ c);\n"
                                      " r2 = ~a;\n r2 = r2 + (b & c);\n f = 0;\n if (a && c) f = 1;\n"
                                      " if (!(b == 0x1234) || c == 0x5A) f = f + 2;\n"),
                        {{"_r1", true, (0xF0F0u & 0xFF0Fu) | (0x1234u ^ 0x5Au)},
                         {"_r2", true, u(u(~0xF0F0u) + (0x1234u & 0x5Au))},
                         {"_f", false, 3}}});
    programs.push_back({"a string copied into RAM and a constant table",
                        "const char tab[] = {3, 1, 4, 1, 5, 9, 2, 6};\nchar buf[8];\nchar i, r1, r2;\nint s;\n"
                        "void copyin(const char *p)\n{\n char k;\n k = 0;\n"
                        " while (p[k] != 0) { buf[k] = p[k] - 32; k++; }\n buf[k] = 0;\n}\n" +
                            main_with(" copyin(\"zek\");\n r1 = buf[0];\n r2 = buf[2];\n s = 0;\n"
                                      " for (i = 0; i < 8; i++) s = s + tab[i] * 10;\n"),
                        {{"_r1", false, 'Z'}, {"_r2", false, 'K'}, {"_s", true, 310}}});
    for (const Program& p : programs) {
        SCOPED_TRACE(p.what);
        for (const char* level : kLevels) {
            expect_pic("PIC16F877", level, p.source, p.results);
            expect_pic("PIC12C509", level, p.source, p.results);
            expect_16c57(level, p.source, p.results);
            expect_sx("SX28AC", level, p.source, p.results);
            expect_sx("SX52BD", level, p.source, p.results);
        }
    }
}

}  // namespace
