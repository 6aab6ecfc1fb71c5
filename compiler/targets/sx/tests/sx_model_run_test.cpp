// Whole C programs compiled for the SX28AC, assembled by the internal
// assembler, and run on the word-level SX model with RAM poisoned: every
// result variable against the value the dialect's rules give on the host
// (char 8-bit unsigned, int 16-bit unsigned; a sum is 16 bits, an 8-bit
// difference stays 8 bits, shifts keep the left operand's width, comparisons
// give 1 or 0). One program holds a whole table, so the runs stay few.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "compiler/devices/catalogue.h"
#include "sx_compiled_run.h"
#include "pic_harness.h"
#include "sx_model.h"
#include "sx_spelling.h"

namespace {

std::uint8_t lo(unsigned v) { return static_cast<std::uint8_t>(v & 0xFF); }
std::uint16_t word(unsigned v) { return static_cast<std::uint16_t>(v & 0xFFFF); }

struct Case {
    const char* expression;
    bool is_int;        // stored into an int (else a char)
    unsigned expected;  // by the dialect's rules
};

class SxModelRun : public zek_test::SxCompiledRun {
protected:
    // The program: inputs set, one result variable "res<n>" per case, then the
    // stop label.
    static std::string table_program(const std::string& declarations, const std::string& inputs,
                                     const std::vector<Case>& cases) {
        std::string text = declarations;
        for (std::size_t n = 0; n < cases.size(); ++n)
            text += std::string(cases[n].is_int ? "int" : "char") + " res" + std::to_string(n) + ";\n";
        text += "void main(void)\n{\n" + inputs;
        for (std::size_t n = 0; n < cases.size(); ++n)
            text += " res" + std::to_string(n) + " = " + cases[n].expression + ";\n";
        text += "asm: {\nend_of_test\n}\n while (1) ;\n}\n";
        return text;
    }

    void expect_table(const std::vector<Case>& cases) {
        for (std::size_t n = 0; n < cases.size(); ++n) {
            SCOPED_TRACE(std::string(cases[n].is_int ? "int = " : "char = ") + cases[n].expression);
            EXPECT_EQ(value("_res" + std::to_string(n), cases[n].is_int), cases[n].expected);
        }
    }
};

// Inputs: a global char, a char in bank 1, a local char, ints in the global
// registers, in bank 2 and in bank 3, and constants.
constexpr std::uint8_t A = 200, B = 100, C = 3, D = 5;
constexpr std::uint16_t W = 1000, V = 300, Z = 32768, U = 0x12F0, T = 5000;

const char* const OPERATOR_DECLARATIONS =
    "char a, c, zero;\nchar b @ 0x35;\nchar d @ 0x36;\nint w, z;\nint v @ 0x50;\nint u @ 0x58;\nint t @ 0x7E;\n";
const char* const OPERATOR_INPUTS =
    " char l = 5;\n int e = 300;\n a = 200; b = 100; c = 3; d = 5; zero = 0;\n"
    " w = 1000; v = 300; z = 32768; u = 0x12F0; t = 5000;\n";

TEST_F(SxModelRun, OperatorsAt8And16BitsOverTheOperandKinds) {
    ZEK_REQUIRE_GPUTILS();
    const std::vector<Case> cases = {
        // Sums are 16 bits: the carry of a char sum is kept, then cut by a
        // char store.
        {"a + b", false, lo(A + B)},
        {"a + b", true, word(A + B)},
        {"w + v", true, word(W + V)},
        {"w + 36", true, word(W + 36)},
        {"v + a", true, word(V + A)},
        {"l + b", false, lo(D + B)},
        {"e + u", true, word(V + U)},
        {"c - d", false, lo(C - D)},
        {"c - d", true, lo(C - D)},
        {"v - w", true, word(V - W)},
        {"w - 1", true, word(W - 1)},
        {"300 - a", true, word(300 - A)},
        {"1000 - v", true, word(1000 - V)},
        {"u - e", true, word(U - V)},
        {"a & 15", false, lo(A & 15)},
        {"a | 5", false, lo(A | 5)},
        {"a ^ b", false, lo(A ^ B)},
        {"b & l", false, lo(B & D)},
        {"w & 65280", true, word(W & 0xFF00)},
        {"w | v", true, word(W | V)},
        {"w ^ v", true, word(W ^ V)},
        {"u & e", true, word(U & V)},
        {"u ^ 0x1234", true, word(U ^ 0x1234)},
        {"~a", false, lo(~A)},
        {"~a", true, lo(~A)},  // the complement of a char is 8 bits
        {"~w", true, word(~W)},
        {"~u", true, word(~U)},
        {"!a", false, 0},
        {"!zero", false, 1},
        {"a && b", false, 1},
        {"a && zero", false, 0},
        {"zero || b", false, 1},
        {"zero || zero", false, 0},
        {"a << 1", false, lo(A << 1)},
        {"a << 1", true, lo(A << 1)},  // the left operand's width
        {"b << 3", false, lo(B << 3)},
        {"a >> 3", false, lo(A >> 3)},
        {"a << 0", false, A},
        {"a << 9", false, 0},
        {"w << 2", true, word(W << 2)},
        {"w >> 1", true, word(W >> 1)},
        {"u >> 9", true, word(U >> 9)},
        {"u << 4", true, word(U << 4)},
        {"v << 8", true, word(V << 8)},
        {"z >> 15", true, 1},
        {"a < b", false, A < B},
        {"a > b", false, A > B},
        {"c <= d", false, C <= D},
        {"c >= d", false, C >= D},
        {"d >= d", false, 1},
        {"b < l", false, B < D},
        {"a == 200", false, A == 200},
        {"a != b", false, A != B},
        {"a == b", false, A == B},
        {"(a != 0)", false, 1},
        {"(zero != 0)", false, 0},
        {"(a != 0) & (b != 0)", false, 1},  // 1 & 1, not 200 & 100
        {"(a == b)", true, 0},
        {"z < 1", false, Z < 1},
        {"w < v", false, W < V},
        {"w > v", false, W > V},
        {"v <= e", false, 1},
        {"u >= w", false, U >= W},
        {"a < 300", false, 1},
        {"w == 1000", false, 1},
        {"w != 1000", false, 0},
        {"v == e", false, 1},
        {"u != v", false, 1},
        // Constants at the byte boundary, and counts past the width.
        {"v > 255", false, 1},
        {"v < 256", false, 0},
        {"w >= 256", false, 1},
        {"a <= 255", false, 1},
        {"z > 32767", false, 1},
        {"(u != 0)", true, 1},
        {"u >> 16", true, 0},
        {"a >> 8", false, 0},
        {"u << 16", true, 0},
        // Operands in two different banks.
        {"t - u", true, word(T - U)},
        {"b + t", true, word(B + T)},
        {"t & u", true, word(T & U)},
        {"t > u", false, T > U},
        {"u >= t", false, U >= T},
        {"t == u", false, 0},
        {"b < t", false, 1},
        {"3 - 5", false, lo(3 - 5)},
        {"1 << 8", true, 0},
    };
    // The chip's RAM takes the results in two parts.
    const std::size_t half = (cases.size() + 1) / 2;
    for (const char* switches : {"-O0", "-O2"}) {
        for (std::size_t first = 0; first < cases.size(); first += half) {
            SCOPED_TRACE(std::string(switches) + ", cases from " + std::to_string(first));
            const std::size_t end = std::min(first + half, cases.size());
            const std::vector<Case> part(cases.begin() + static_cast<std::ptrdiff_t>(first),
                                         cases.begin() + static_cast<std::ptrdiff_t>(end));
            ASSERT_TRUE(compile_and_run(switches, table_program(OPERATOR_DECLARATIONS, OPERATOR_INPUTS, part)));
            expect_table(part);
        }
    }
}

// Stores and operands alone: constants folded by the front end, both widths,
// array elements at constant and computed indexes (FSR with its bank bits,
// also in a far bank), program-memory constants and tables, increments,
// initialised globals and a local.
TEST_F(SxModelRun, StoresAndOperandsOfEveryKind) {
    ZEK_REQUIRE_GPUTILS();
    const std::string source =
        "char a, b, i, x, y, c1, c2, c3, c4, c5, c6, c7, c8;\nint w, v, n, n2, w1, w2, w3, w4, w5;\n"
        "char buf[4];\nconst char t[] = {10, 20, 30, 40};\nconst char k = 7;\n"
        "char gi = 5;\nint gw = 300;\nint gz = 0;\n"
        "char r1 @ 0x90;\nint q1 @ 0x92;\nchar far[4] @ 0xD4;\nchar f1, f2;\n"
        "void main(void)\n{\n char loc = 9;\n"
        " a = 200; b = a; w = 300 + 1; v = a; x = w; c1 = 2 - 3;\n"
        " w1 = 1 << 8; w2 = 32768 < 1; w3 = 65535 > 1; w4 = ~w; c2 = ~a;\n"
        " i = 2; buf[i] = 77; buf[3] = 88; c3 = buf[2]; c4 = buf[i];\n"
        " c5 = t[i]; c6 = t[1]; c7 = k;\n"
        " y = 10; y++; ++y; y++; --y;\n n = 255; n++; n2 = 256; n2--; w5 = 65535; w5++;\n"
        " b = ++buf[3];\n buf[i] = buf[3];\n"
        " r1 = 11; q1 = 1000; q1++;\n"
        " i = 1; far[i] = 55; far[3] = 66; f1 = far[1]; f2 = far[i];\n c8 = loc;\n"
        "asm: {\nend_of_test\n}\n while (1) ;\n}\n";
    struct Expected {
        const char* name;
        bool is_int;
        unsigned value;
    };
    const std::vector<Expected> expected = {
        {"_w1", true, 0},  // 1 << 8 of an 8-bit constant
        {"_a", false, 200},         {"_b", false, 89},         {"_w", true, 301},     {"_v", true, 200},
        {"_x", false, 45},          {"_c1", false, 255},       {"_w2", true, 0},      {"_w3", true, 1},
        {"_w4", true, word(~301u)}, {"_c2", false, lo(~200u)}, {"_buf+2", false, 89}, {"_buf+3", false, 89},
        {"_c3", false, 77},         {"_c4", false, 77},        {"_c5", false, 30},    {"_c6", false, 20},
        {"_c7", false, 7},          {"_y", false, 12},         {"_n", true, 256},     {"_n2", true, 255},
        {"_w5", true, 0},           {"_gi", false, 5},         {"_gw", true, 300},    {"_gz", true, 0},
        {"_r1", false, 11},         {"_q1", true, 1001},       {"_far+1", false, 55}, {"_far+3", false, 66},
        {"_f1", false, 55},         {"_f2", false, 55},        {"_c8", false, 9},
    };
    for (const char* switches : {"-O0", "-O2"}) {
        SCOPED_TRACE(switches);
        ASSERT_TRUE(compile_and_run(switches, source));
        for (const Expected& e : expected) {
            SCOPED_TRACE(e.name);
            std::string name = e.name;
            unsigned offset = 0;
            if (const std::size_t plus = name.find('+'); plus != std::string::npos) {
                offset = static_cast<unsigned>(std::stoul(name.substr(plus + 1)));
                name.resize(plus);
            }
            ASSERT_NE(m_address.find(name), m_address.end()) << name;
            unsigned v = m_model->ram(m_address[name] + offset);
            if (e.is_int) v |= static_cast<unsigned>(m_model->ram(m_address[name] + offset + 1)) << 8;
            EXPECT_EQ(v, e.value);
        }
    }
}

// Loops, conditions of both widths, else-if chains and calls with
// parameters and results of both widths: the skips and jumps the branch
// generators write.
TEST_F(SxModelRun, LoopsConditionsAndCalls) {
    ZEK_REQUIRE_GPUTILS();
    const std::string source =
        "char s1, s2, s3, s4, s5, s6, s7;\n"
        "int t1, t2 @ 0x58;\n"
        "char sum(char x, char y) { return x + y; }\n"
        "int twice(int x) { return x + x; }\n"
        "void main(void)\n"
        "{\n"
        " char i, j;\n"
        " int k;\n"
        " s1 = 0; for (i = 0; i < 10; i++) s1 = s1 + i;\n"
        " s2 = 0; i = 5; while (i != 0) { s2 = s2 + 3; i--; }\n"
        " if (s1 > 40) s4 = 1; else s4 = 2;\n"
        " if (s2 == 15 && s1 == 45) s5 = 1; else s5 = 0;\n"
        " t1 = 0; for (k = 250; k < 260; k++) t1 = t1 + k;\n"
        " t2 = twice(1234);\n"
        " s6 = sum(sum(1, 2), s2);\n"
        " j = 0; for (i = 0; i < 5; i++) { if (i == 3) j = j + 10; else j = j + i; }\n"
        " s7 = j;\n"
        " if (s4 == 1) s3 = 10; else if (s4 == 2) s3 = 20; else s3 = 0;\n"
        " k = 1000; while (k > 990) k--;\n"
        " t1 = t1 + k;\n"
        "asm: {\n"
        "end_of_test\n"
        "}\n"
        " while (1) ;\n"
        "}\n";
    const std::vector<std::pair<const char*, unsigned>> bytes = {
        {"_s1", 45}, {"_s2", 15}, {"_s3", 10}, {"_s4", 1}, {"_s5", 1}, {"_s6", 18}, {"_s7", 17},
    };
    for (const char* switches : {"-O0", "-O2"}) {
        SCOPED_TRACE(switches);
        ASSERT_TRUE(compile_and_run(switches, source));
        for (const auto& [name, expected] : bytes) EXPECT_EQ(value(name, false), expected) << name;
        EXPECT_EQ(value("_t1", true), 2545u + 990u);
        EXPECT_EQ(value("_t2", true), 2468u);
    }
}

// The interrupt routine runs where the program was stopped (at wait_here),
// twice, with its own bank lines, and `reti` brings main back to go on.
TEST_F(SxModelRun, InterruptRoutineRunsAndReturns) {
    ZEK_REQUIRE_GPUTILS();
    const std::string source =
        "char ticks, r;\n"
        "char c @ 0x55;\n"
        "int big @ 0x72;\n"
        "void interrupt() { ticks = ticks + 1; c = c + 2; big = big + 300; }\n"
        "void main(void)\n"
        "{\n"
        " ticks = 0; c = 5; big = 65000; r = 1;\n"
        "asm: {\n"
        "wait_here\n"
        "}\n"
        " r = c + ticks;\n"
        "asm: {\n"
        "end_of_test\n"
        "}\n"
        " while (1) ;\n"
        "}\n";
    ASSERT_TRUE(compile_and_load("-O2", source, "SX28AC"));
    ASSERT_TRUE(run_to("wait_here"));
    for (int i = 0; i < 2; ++i) {
        m_model->interrupt();
        ASSERT_TRUE(run_to("wait_here"));
        EXPECT_EQ(m_model->stack_depth(), 0u);
    }
    ASSERT_TRUE(run_to("end_of_test"));
    EXPECT_EQ(value("_ticks", false), 2u);
    EXPECT_EQ(value("_c", false), 9u);
    EXPECT_EQ(value("_big", true), word(65000 + 600));
    EXPECT_EQ(value("_r", false), 11u);
}

// Multiplication, division and remainder at both widths, with the edge
// operands: 0, 1, 255, 256, 65535; a division by 0 gives all ones, a
// remainder by 0 the dividend. Run with the code inline and as helper
// routines (-md).
TEST_F(SxModelRun, MultiplyDivideAndRemainderInlineAndAsRoutines) {
    ZEK_REQUIRE_GPUTILS();
    const char* const declarations = "char a, b, zero, one, ff;\nint w, n, big, k, nz @ 0x70;\n";
    const char* const inputs =
        " a = 200; b = 7; zero = 0; one = 1; ff = 255;\n w = 1000; n = 256; big = 65535; k = 4660; nz = 0;\n";
    const std::vector<Case> cases = {
        {"a * b", false, lo(200 * 7)},
        {"a * b", true, word(200 * 7)},
        {"ff * ff", true, word(255 * 255)},
        {"a * zero", false, 0},
        {"a * one", false, 200},
        {"w * b", true, word(1000 * 7)},
        {"w * n", true, word(1000 * 256)},
        {"big * big", true, word(65535u * 65535u)},
        {"k * 3", true, word(4660 * 3)},
        {"k * w", true, word(4660 * 1000)},
        {"big * one", true, 65535},
        {"a / b", false, 200 / 7},
        {"a % b", false, 200 % 7},
        {"ff / one", false, 255},
        {"ff / ff", false, 1},
        {"a / zero", false, 0xFF},
        {"a % zero", false, 200},
        {"w / b", true, 1000 / 7},
        {"w % b", true, 1000 % 7},
        {"big / n", true, 65535 / 256},
        {"big % n", true, 65535 % 256},
        {"big / w", true, 65535 / 1000},
        {"big % w", true, 65535 % 1000},
        {"k / 10", true, 466},
        {"k % 10", true, 0},
        {"big / big", true, 1},
        {"n / big", true, 0},
        {"n % big", true, 256},
        {"w / nz", true, 0xFFFF},
        {"w % nz", true, 1000},
        {"big / one", true, 65535},
    };
    for (const char* switches : {"-O1", "-md -O1"}) {
        SCOPED_TRACE(switches);
        ASSERT_TRUE(compile_and_run(switches, table_program(declarations, inputs, cases)));
        expect_table(cases);
    }
}

// Functions long enough (nops they run through) that the four of them
// start on pages 0, 1, 2 and 3 (the last, f2, runs through a few only, so
// that the program fits the 2048 words of the SX28AC): main calls each, calls
// go on from page 2 to page 3 and from page 3 back to page 0, and every
// return comes back to the page of its caller.
TEST_F(SxModelRun, CallsIntoAllFourPages) {
    ZEK_REQUIRE_GPUTILS();
    std::string nops = " asm {\n";
    for (int i = 0; i < 500; ++i) nops += " nop\n";
    nops += " }\n";
    const std::string few_nops = " asm {\n nop\n nop\n }\n";
    std::string source = "char r0, r1, r2, r3, r4;\nint r5;\n";
    source += "char f0(char x) {\n" + nops + " return x * 2;\n}\n";
    source += "char f1(char x) {\n" + nops + " return x + 1;\n}\n";
    source += "char f3(char x) {\n" + nops + " return f0(x) + 3;\n}\n";
    source += "char f2(char x) {\n" + few_nops + " return f3(x) + 2;\n}\n";
    source +=
        "void main(void)\n{\n r0 = f0(10);\n r1 = f1(20);\n r2 = f2(30);\n r3 = f3(r0);\n"
        " r4 = f1(r1) + f2(r2);\n r5 = 1000;\n r5 = r5 + r4;\n"
        "asm: {\nend_of_test\n}\n while (1) ;\n}\n";
    ASSERT_TRUE(compile_and_run("-O1", source));
    // The functions' code does start on all four pages.
    const zek_test::SxAssembly gpasm = zek_test::assemble_scn("SX28AC", m_scn);
    std::vector<unsigned> pages;
    for (const char* name : {"_f0__code", "_f1__code", "_f2__code", "_f3__code"}) {
        const auto it = gpasm.assembly.symbols.find(name);
        ASSERT_NE(it, gpasm.assembly.symbols.end()) << name;
        pages.push_back(it->second / 512);
    }
    std::sort(pages.begin(), pages.end());
    EXPECT_EQ(pages, (std::vector<unsigned>{0, 1, 2, 3}));
    const unsigned r0 = 20, r1 = 21, r2 = 30 * 2 + 3 + 2, r3 = r0 * 2 + 3, r4 = (r1 + 1) + (r2 * 2 + 3 + 2);
    EXPECT_EQ(value("_r0", false), r0);
    EXPECT_EQ(value("_r1", false), r1);
    EXPECT_EQ(value("_r2", false), r2);
    EXPECT_EQ(value("_r3", false), r3);
    EXPECT_EQ(value("_r4", false), lo(r4));
    EXPECT_EQ(value("_r5", true), 1000u + lo(r4));
}

// Globals fixed in each of the eight banks, each computed from the one in the
// bank before: every operand and store needs its bank line.
TEST_F(SxModelRun, VariablesInEveryBank) {
    ZEK_REQUIRE_GPUTILS();
    std::string source;
    for (int k = 0; k < 8; ++k) {
        char at[64];
        std::snprintf(at, sizeof at, "char g%d @ 0x%02X;\nint q%d @ 0x%02X;\n", k, k * 32 + 0x10 + k, k,
                      k * 32 + 0x18 + (k % 4) * 2);
        source += at;
    }
    source += "void main(void)\n{\n g0 = 7;\n q0 = 1000;\n";
    for (int k = 1; k < 8; ++k) {
        const std::string n = std::to_string(k), p = std::to_string(k - 1);
        source += " g" + n + " = g" + p + " + " + n + ";\n q" + n + " = q" + p + " + g" + n + ";\n";
    }
    source += " g0 = g7 ^ g3;\n q0 = q7 - q1;\nasm: {\nend_of_test\n}\n while (1) ;\n}\n";
    ASSERT_TRUE(compile_and_run("-O2", source));
    unsigned g[8] = {7}, q[8] = {1000};
    for (int k = 1; k < 8; ++k) {
        g[k] = lo(g[k - 1] + static_cast<unsigned>(k));
        q[k] = word(q[k - 1] + g[k]);
    }
    const unsigned g0 = lo(g[7] ^ g[3]), q0 = word(q[7] - q[1]);
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE("bank " + std::to_string(k));
        EXPECT_EQ(m_address["_g" + std::to_string(k)], static_cast<unsigned>(k * 32 + 0x10 + k));
        EXPECT_EQ(value("_g" + std::to_string(k), false), k == 0 ? g0 : g[k]);
        EXPECT_EQ(value("_q" + std::to_string(k), true), k == 0 ? q0 : q[k]);
    }
}

// M is the mode register only as a global: a parameter or a local named m is
// a variable of its own, in each function.
TEST_F(SxModelRun, AParameterOrLocalNamedMIsNoModeRegister) {
    ZEK_REQUIRE_GPUTILS();
    const std::string source =
        "char r; char q; char m;\n"
        "char f(char m) { return m + 1; }\n"
        "char g(void) { char m; m = 5; set_bit(m, 1); return m + m; }\n"
        "void main(void)\n{\n r = f(3);\n q = g();\n m = 2;\n asm: {\nend_of_test\n}\n while (1) ;\n}\n";
    ASSERT_TRUE(compile_and_run("-O1", source));
    EXPECT_EQ(value("_r", false), 4u);
    EXPECT_EQ(value("_q", false), 14u);
    EXPECT_EQ(m_model->m(), 2);
}

// Inline assembly as programs write it: instructions indented in the `asm:`
// form, labels written with a colon in both forms, a jump over a page
// boundary to such a label and a loop back to it, on every SX chip of the
// catalogue. r ends as 5 and s as 1.
TEST_F(SxModelRun, IndentedInstructionsAndColonLabelsRun) {
    ZEK_REQUIRE_GPUTILS();
    std::string source = "char r, s;\nvoid far(void)\n{\n    asm {\n        jmp ahead\n    }\n    asm {\n";
    for (int i = 0; i < 600; ++i) source += "        nop\n";
    source +=
        "    }\n    asm: {\nahead:\n    }\n    r = r + 1;\n    if (r != 5) asm jmp ahead\n}\n"
        "void main(void)\n{\n    r = 0;\n    s = 0;\n    far();\n    asm: {\n        jmp over\n    }\n"
        "    s = 7;\n    asm {\nover:  nop\n    }\n    s = s + 1;\n    asm: {\nend_of_test:\n    }\n"
        "    while (1) ;\n}\n";
    zek_test::write_file("sx52.inc", "\tDEVICE PAGES4\r\n");
    for (const CDeviceInfo& device : g_device_table) {
        if (device.family != FAMILY_SX) continue;
        const char* chip = device.name;
        SCOPED_TRACE(chip);
        // The SX48/52 have no include file of their own.
        const bool big = device.id == 87 || device.id == 88;
        ASSERT_TRUE(compile_and_run(big ? "-O1 -Isx52.inc" : "-O1", source, chip));
        EXPECT_EQ(value("_r", false), 5u);
        EXPECT_EQ(value("_s", false), 1u);
    }
}

// The SX48/52 have sixteen banks of 16 registers, of which the eight bank
// lines reach one in each 32-cell window. A program that fills all the RAM the
// compiler hands out and then reads every variable back sees its own values:
// no variable lands on a special register or on another variable's cell.
TEST_F(SxModelRun, SX52VariablesFillTheReachableRamWithoutOverlap) {
    ZEK_REQUIRE_GPUTILS();
    // The six global cells and eight banks of 16 hold 134 bytes; the
    // expressions take a few for their temporaries.
    constexpr int kVariables = 128;
    std::string source = "char sum;\n";
    for (int i = 0; i < kVariables - 1; ++i) source += "char v" + std::to_string(i) + ";\n";
    source += "void main(void)\n{\n";
    for (int i = 0; i < kVariables - 1; ++i)
        source += " v" + std::to_string(i) + " = " + std::to_string((i * 7 + 3) & 0xFF) + ";\n";
    source += " sum = 0;\n";
    for (int i = 0; i < kVariables - 1; ++i) source += " sum = sum + v" + std::to_string(i) + ";\n";
    source += "asm: {\nend_of_test\n}\n while (1) ;\n}\n";
    // Without a DEVICE line the program would be assembled for 512 words.
    zek_test::write_file("sx52.inc", "\tDEVICE PAGES4\r\n");
    ASSERT_TRUE(compile_and_run("-O1 -Isx52.inc", source, "SX52BD"));
    unsigned sum = 0;
    for (int i = 0; i < kVariables - 1; ++i) sum = lo(sum + static_cast<unsigned>(i * 7 + 3));
    // The sum is a global register, which the model reads at its address.
    ASSERT_LT(m_address["_sum"], 0x10u);
    EXPECT_EQ(value("_sum", false), sum);
    // Every declaration is a global cell (10-15) or a banked register (16-31).
    for (const auto& [name, address] : m_address) {
        SCOPED_TRACE(name);
        const unsigned window = address % 32;
        EXPECT_TRUE(address >= 10 && (address < 16 || window >= 16));
    }

    // Ten variables more do not fit.
    std::string more;
    for (int i = 0; i < 10; ++i) more += "char extra" + std::to_string(i) + ";\n";
    zek_test::write_file("more.c", more + source);
    EXPECT_EQ(run("-PSX52BD -O1 -Isx52.inc -omore.scn more.c"), 1);
    EXPECT_NE(zek_test::read_file("more.err").find("Not enough RAM"), std::string::npos);
}

// Programs past 2048 words: seven functions of 500 words each, called from
// main in page 0, the last one calling back into the first and the one before
// it. Every call lands in its function and every return in its caller, on the
// SX48BD and the SX52BD (whose default configuration gives 4096 words; the
// SX18AC and SX28AC hold 2048 and refuse the program).
TEST_F(SxModelRun, ProgramsPast2048WordsCallAndReturnAcrossAllPages) {
    ZEK_REQUIRE_GPUTILS();
    constexpr int kFunctions = 7;
    std::string nops = " asm {\n";
    for (int i = 0; i < 500; ++i) nops += " nop\n";
    nops += " }\n";
    // The sum and the exclusive or of the results come first, so that they
    // get global registers on every chip (the model's banks are read only
    // on the SX18/28).
    std::string source = "char sum, mix;\nchar r0, r1, r2, r3, r4, r5, r6;\n";
    for (int k = 0; k + 1 < kFunctions; ++k)
        source += "char f" + std::to_string(k) + "(char x) {\n" + nops + " x = x + " + std::to_string(k + 1) +
                  ";\n return x;\n}\n";
    source += "char f6(char x) {\n" + nops + " char y;\n y = f0(x);\n return y + f5(x);\n}\n";
    source += "void main(void)\n{\n";
    for (int k = 0; k < kFunctions; ++k)
        source += " r" + std::to_string(k) + " = f" + std::to_string(k) + "(" + std::to_string(10 * k) + ");\n";
    source += " sum = r0 + r1 + r2 + r3 + r4 + r5 + r6;\n mix = r0 ^ r1 ^ r2 ^ r3 ^ r4 ^ r5 ^ r6;\n";
    source += "asm: {\nend_of_test\n}\n while (1) ;\n}\n";
    std::vector<unsigned> expected;
    for (int k = 0; k + 1 < kFunctions; ++k) expected.push_back(static_cast<unsigned>(10 * k + k + 1));
    expected.push_back((60u + 1u) + (60u + 6u));
    unsigned sum = 0, mix = 0;
    for (unsigned r : expected) {
        sum += r;
        mix ^= r;
    }
    for (const char* chip : {"SX48BD", "SX52BD"}) {
        SCOPED_TRACE(chip);
        ASSERT_TRUE(compile_and_run("-O1", source, chip));
        EXPECT_EQ(m_model->memory_words(), 4096u);
        unsigned highest = 0;
        for (int k = 0; k < kFunctions; ++k) {
            const auto it = m_labels.find("_f" + std::to_string(k) + "__code");
            ASSERT_NE(it, m_labels.end());
            highest = std::max(highest, it->second);
        }
        // The last function starts on page 6, far above word 0x7FF.
        EXPECT_GE(highest, 6u * 512u);
        ASSERT_LT(m_address["_sum"], 0x10u);
        ASSERT_LT(m_address["_mix"], 0x10u);
        EXPECT_EQ(value("_sum", false), lo(sum));
        EXPECT_EQ(value("_mix", false), mix);
    }
}

// A program larger than the chip's program memory (its code and the reset
// jump in the last word) is refused with its size and the chip's; one that
// fills it up to the reset jump is taken.
TEST_F(SxModelRun, ProgramsLargerThanProgramMemoryAreRefused) {
    auto program = [](int words) {
        return "void main(void)\n{\n asm {\n" + [&] {
            std::string n;
            for (int i = 0; i < words; ++i) n += " nop\n";
            return n;
        }() + " }\n}\n";
    };
    struct Chip {
        const char* name;
        unsigned words;
    };
    for (const Chip& chip :
         {Chip{"SX18AC", 2048}, Chip{"SX28AC", 2048}, Chip{"SX28(old)", 2048}, Chip{"SX52BD", 4096}}) {
        SCOPED_TRACE(chip.name);
        // A program that ends in the last page, and the words it leaves free
        // (more nops there cross no page boundary, so they get no page line).
        const int some = static_cast<int>(chip.words) - 300;
        zek_test::write_file("some.c", program(some));
        ASSERT_EQ(run(std::string("-P") + chip.name + " -osome.scn some.c"), 0) << zek_test::read_file("some.err");
        const std::string some_lst = zek_test::read_file("some.lst");
        const std::size_t free_at = some_lst.find("words) left free");
        ASSERT_NE(free_at, std::string::npos);
        const std::size_t number_at = some_lst.rfind('(', free_at) + 1;
        const int free_words = std::stoi(some_lst.substr(number_at, free_at - number_at));
        // Exactly full: every word but the reset jump's holds code.
        zek_test::write_file("full.c", program(some + free_words));
        EXPECT_EQ(run(std::string("-P") + chip.name + " -ofull.scn full.c"), 0) << zek_test::read_file("full.err");
        EXPECT_NE(zek_test::read_file("full.lst").find("0% (0 words) left free"), std::string::npos);
        // One word more.
        zek_test::write_file("over.c", program(some + free_words + 1));
        EXPECT_EQ(run(std::string("-P") + chip.name + " -oover.scn over.c"), 1);
        const std::string err = zek_test::read_file("over.err");
        EXPECT_NE(err.find("The program needs " + std::to_string(chip.words + 1) + " words of program memory; the " +
                           chip.name + " has " + std::to_string(chip.words)),
                  std::string::npos)
            << err;
    }
}

// The DEVICE line of each chip's default configuration and the program
// memory it gives the internal assembler: the HEX holds that many program
// words, the last of them the reset jump.
TEST_F(SxModelRun, EachChipsDeviceLineStatesItsProgramMemory) {
    struct Chip {
        const char* name;
        const char* device;
        unsigned words;
    };
    const std::vector<Chip> chips = {
        {"SX18(old)", "\tDEVICE PINS18, PAGES4, BANKS8, TURBO, STACKX", 2048},
        {"SX28(old)", "\tDEVICE PINS28, PAGES4, BANKS8, TURBO, STACKX", 2048},
        {"SX18AC", "\tDEVICE SX18L, STACKX_OPTIONX, TURBO", 2048},
        {"SX28AC", "\tDEVICE SX28L, STACKX_OPTIONX, TURBO", 2048},
        {"SX48BD", "\tDEVICE PAGES8", 4096},
        {"SX52BD", "\tDEVICE PAGES8", 4096},
    };
    zek_test::write_file("prog.c", "char a;\nvoid main(void)\n{\n a = 1;\n}\n");
    for (const Chip& chip : chips) {
        SCOPED_TRACE(chip.name);
        ASSERT_EQ(run(std::string("-P") + chip.name + " -oprog.scn prog.c"), 0) << zek_test::read_file("prog.err");
        EXPECT_NE(zek_test::read_file("prog.scn").find(std::string(chip.device) + "\r\n"), std::string::npos);
        std::vector<std::uint16_t> words;
        std::vector<bool> filled;
        std::string error;
        ASSERT_TRUE(zek_test::read_hex_words(zek_test::read_file("prog.hex"), words, &error, &filled)) << error;
        unsigned program_words = 0;
        for (unsigned a = 0; a < std::min<std::size_t>(filled.size(), 0x1000); ++a)
            if (filled[a]) program_words = a + 1;
        EXPECT_EQ(program_words, chip.words);
        ASSERT_GE(words.size(), chip.words);
        EXPECT_EQ(words[chip.words - 1] & 0xE00u, 0xA00u) << "the reset jump";
    }
}

}  // namespace
