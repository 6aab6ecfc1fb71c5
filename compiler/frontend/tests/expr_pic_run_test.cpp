// Expressions run for real: one C program per chip computes a whole table of
// expressions into variables of their own, zekw compiles it, gpasm assembles
// it and gpsim runs it; every variable is compared with the value the
// dialect's rules give on the host (char 8-bit unsigned, int 16-bit unsigned;
// a sum is 16 bits, an 8-bit difference stays 8 bits, shifts keep the left
// operand's width, comparisons give 1 or 0).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "pic_harness.h"

namespace {

// Inputs of the program.
constexpr std::uint8_t A = 200, B = 100, C = 3, D = 5, I = 3;
constexpr std::uint16_t W = 1000, V = 300, Z = 32768;
constexpr std::uint8_t TABLE[] = {10, 20, 30, 40};

struct Case {
    const char* expression;
    bool is_int;        // stored into an int (else a char)
    unsigned expected;  // by the dialect's rules
};

std::uint8_t lo(unsigned v) { return static_cast<std::uint8_t>(v & 0xFF); }
std::uint16_t word(unsigned v) { return static_cast<std::uint16_t>(v & 0xFFFF); }

const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        // Sums are 16 bits: the carry of a char sum is kept, then cut by a
        // char store.
        {"a + b", false, lo(A + B)},
        {"a + b", true, word(A + B)},
        {"w + v", true, word(W + V)},
        {"w + 36", true, word(W + 36)},
        // An 8-bit difference stays 8 bits, also in an int.
        {"c - d", false, lo(C - D)},
        {"c - d", true, lo(C - D)},
        {"v - w", true, word(V - W)},
        {"w - 1", true, word(W - 1)},
        {"a & 15", false, lo(A & 15)},
        {"a | 5", false, lo(A | 5)},
        {"a ^ b", false, lo(A ^ B)},
        {"w & 65280", true, word(W & 0xFF00)},
        {"w | v", true, word(W | V)},
        {"w ^ v", true, word(W ^ V)},
        {"~a", false, lo(~A)},
        {"~a", true, lo(~A)},  // the complement of a char is 8 bits
        {"~w", true, word(~W)},
        {"!a", false, 0},
        {"!zero", false, 1},
        {"a && b", false, 1},
        {"a && zero", false, 0},
        {"zero || b", false, 1},
        {"zero || zero", false, 0},
        {"a << 1", false, lo(A << 1)},
        {"a << 1", true, lo(A << 1)},  // the left operand's width
        {"a >> 3", false, lo(A >> 3)},
        {"w << 2", true, word(W << 2)},
        {"w >> 1", true, word(W >> 1)},
        {"a < b", false, A < B},
        {"a > b", false, A > B},
        {"c <= d", false, C <= D},
        {"c >= d", false, C >= D},
        {"d >= d", false, 1},
        {"a == 200", false, A == 200},
        {"a != b", false, A != B},
        {"(a != 0)", false, 1},
        {"(zero != 0)", false, 0},
        {"(a != 0) & (b != 0)", false, 1},  // 1 & 1, not 200 & 100
        {"(a == b)", true, 0},
        {"z < 1", false, Z < 1},
        {"w < v", false, W < V},
        {"w > v", false, W > V},
        {"w == 1000", false, 1},
        {"w != 1000", false, 0},
        {"buf[2]", false, 7},
        {"buf[i]", false, 9},
        {"t[i]", false, TABLE[I]},
        {"t[1]", false, TABLE[1]},
        {"k", false, 7},
        {"k + a", true, word(7 + A)},
        {"3 - 5", false, lo(3 - 5)},
        {"1 << 8", true, 0},
    };
    return table;
}

// The program: inputs, one result variable for each case from first on,
// the statements that test increments, compound assignments, pointer stores
// and (with banks) stores into the other banks, then the stop label.
std::string program(bool banks, std::size_t first, std::size_t count) {
    std::string text =
        "char a, b, c, d, zero, i, x, y, e, g, h, m;\nint w, v, z, n;\nchar buf[4];\n"
        "const char t[] = {10, 20, 30, 40};\nconst char k = 7;\n";
    text += banks ? "char *p @ 0x6F;\n" : "char *p @ 0x4F;\n";
    if (banks) text += "char r1 @ 0xA0;\nchar r2 @ 0x120;\nchar r3 @ 0x1A0;\nint q3 @ 0x1B0;\n";
    for (std::size_t n = first; n < first + count; ++n)
        text += std::string(cases()[n].is_int ? "int" : "char") + " res" + std::to_string(n) + ";\n";
    text +=
        "void main(void)\n{\n a = 200; b = 100; c = 3; d = 5; zero = 0; i = 3;\n"
        " w = 1000; v = 300; z = 32768;\n buf[2] = 7; buf[i] = 9;\n";
    for (std::size_t n = first; n < first + count; ++n)
        text += " res" + std::to_string(n) + " = " + cases()[n].expression + ";\n";
    text +=
        " x = 10; x++; ++x; x--;\n y = 0x0F; y <<= 2; y |= 0x81; y &= 0xF3; y ^= 0xFF;\n"
        " e = 5; e = e + 1;\n n = 65535; n++;\n g = 250; g = g + 10;\n *p = 66; h = p;\n"
        " m = 1; m = m << 9;\n";
    if (banks) text += " r1 = 11; r2 = r1 + 1; r3 = r2 + 1; q3 = 1000; q3 = q3 + r3;\n";
    text += "asm: {\nend_of_test\n}\n asm goto end_of_test\n}\n";
    return text;
}

class ExpressionsRun : public ::testing::TestWithParam<const char*> {};

TEST_P(ExpressionsRun, ATableOfExpressionsComputesTheDialectsValues) {
    ZEK_REQUIRE_GPUTILS();
    const bool banks = std::string(GetParam()) == "PIC16F877";
    // The small chip's RAM takes the table in parts.
    const std::size_t part = banks ? cases().size() : 16;
    for (std::size_t first = 0; first < cases().size(); first += part) {
        const std::size_t count = std::min(part, cases().size() - first);
        SCOPED_TRACE("cases from " + std::to_string(first));
        std::vector<zek_test::Var> vars;
        for (std::size_t n = first; n < first + count; ++n) {
            const std::string name = "_res" + std::to_string(n);
            vars.push_back(cases()[n].is_int ? zek_test::word(name) : zek_test::Var(name));
        }
        for (const char* name : {"_x", "_y", "_e", "_g", "_h", "_m", "_p"}) vars.emplace_back(name);
        vars.push_back(zek_test::word("_n"));
        if (banks) {
            for (const char* name : {"_r1", "_r2", "_r3"}) vars.emplace_back(name);
            vars.push_back(zek_test::word("_q3"));
        }
        zek_test::RunResult r = zek_test::compile_and_run(GetParam(), program(banks, first, count), {}, vars);
        ASSERT_TRUE(r.ok()) << r.error << "\n" << r.compiler_messages;
        for (std::size_t n = first; n < first + count; ++n) {
            SCOPED_TRACE(std::string(cases()[n].is_int ? "int = " : "char = ") + cases()[n].expression);
            EXPECT_EQ(r["_res" + std::to_string(n)], cases()[n].expected);
        }
        EXPECT_EQ(r["_x"], 11u);
        EXPECT_EQ(r["_y"], lo(~((((0x0F << 2) & 0xFF) | 0x81) & 0xF3)));
        EXPECT_EQ(r["_e"], 6u);
        EXPECT_EQ(r["_n"], 0u);
        EXPECT_EQ(r["_g"], 4u);
        // *p stores at the pointer's own address, which p names.
        EXPECT_EQ(r["_p"], 66u);
        EXPECT_EQ(r["_h"], 66u);
        EXPECT_EQ(r["_m"], 0u);
        if (banks) {
            EXPECT_EQ(r["_r1"], 11u);
            EXPECT_EQ(r["_r2"], 12u);
            EXPECT_EQ(r["_r3"], 13u);
            EXPECT_EQ(r["_q3"], 1013u);
        }
    }
}


// Stores and operands alone (no operator reaches the target's generators):
// constants folded by the front end, scalars of both widths, array elements at
// constant and computed indexes (FSR and INDF, IRP for the upper banks),
// program-memory constants and tables, pointers, increments, initialisers,
// and variables in every bank of the chip.
std::string store_program(bool banks) {
    std::string text =
        "char a, b, i, x, y, h, c1, c2, c3, c4, c5, c6, c7, c8;\nint w, v, n, m, w1, w2, w3, w4, w5;\n"
        "char buf[4];\nconst char t[] = {10, 20, 30, 40};\nconst char k = 7;\nconst char *s = \"AB\";\n"
        "char gi = 5;\nint gw = 300;\nint gz = 0;\n";
    text += banks ? "char *p @ 0x6F;\n" : "char *p @ 0x4F;\n";
    if (banks)
        text +=
            "char r1 @ 0xA0;\nint q1 @ 0xA2;\nchar r2 @ 0x120;\nchar r3 @ 0x1A0;\nint q3 @ 0x1B0;\n"
            "char far[4] @ 0x1C0;\nchar f1, f2;\n";
    text +=
        "void main(void)\n{\n char loc = 9;\n"
        " a = 200; b = a; w = 300 + 1; v = a; x = w; c1 = 2 - 3;\n"
        " w1 = 1 << 8; w2 = 32768 < 1; w3 = 65535 > 1; w4 = ~w; c2 = ~a;\n"
        " i = 2; buf[i] = 77; buf[3] = 88; c3 = buf[2]; c4 = buf[i];\n"
        " c5 = t[i]; c6 = t[1]; c7 = k; c8 = s[1];\n"
        " y = 10; y++; ++y; y++; --y;\n n = 255; n++; m = 256; m--; w5 = 65535; w5++;\n"
        " *p = 66; h = p;\n b = ++buf[3];\n buf[i] = buf[3];\n";
    if (banks)
        text +=
            " r1 = 11; r2 = r1; r3 = r2; r3++; q3 = 1000; q1 = q3; q3++;\n"
            " i = 1; far[i] = 55; far[3] = 66; f1 = far[1]; f2 = far[i];\n";
    text += "asm: {\nend_of_test\n}\n asm goto end_of_test\n}\n";
    return text;
}

TEST_P(ExpressionsRun, StoresAndOperandsOfEveryKind) {
    ZEK_REQUIRE_GPUTILS();
    const bool banks = std::string(GetParam()) == "PIC16F877";
    std::vector<zek_test::Var> vars;
    for (const char* name : {"_a", "_b", "_i", "_x", "_y", "_h", "_p", "_c1", "_c2", "_c3", "_c4", "_c5", "_c6", "_c7",
                             "_c8", "_gi", "_loc_main"})
        vars.emplace_back(name);
    for (const char* name : {"_w", "_v", "_n", "_m", "_w1", "_w2", "_w3", "_w4", "_w5", "_gw", "_gz"})
        vars.push_back(zek_test::word(name));
    vars.emplace_back("_buf", 2);  // buf[0] and buf[1]: never written
    if (banks) {
        for (const char* name : {"_r1", "_r2", "_r3", "_f1", "_f2"}) vars.emplace_back(name);
        for (const char* name : {"_q1", "_q3"}) vars.push_back(zek_test::word(name));
    }
    zek_test::RunResult r = zek_test::compile_and_run(GetParam(), store_program(banks), {}, vars);
    ASSERT_TRUE(r.ok()) << r.error << "\n" << r.compiler_messages;
    EXPECT_EQ(r["_a"], A);
    EXPECT_EQ(r["_b"], 89u);  // ++buf[3]
    EXPECT_EQ(r["_w"], 301u);
    EXPECT_EQ(r["_v"], A);  // a char into an int: high byte 0
    EXPECT_EQ(r["_x"], lo(301));
    EXPECT_EQ(r["_c1"], lo(2 - 3));
    EXPECT_EQ(r["_w1"], 0u);  // 1 << 8 of an 8-bit constant
    EXPECT_EQ(r["_w2"], 0u);
    EXPECT_EQ(r["_w3"], 1u);
    EXPECT_EQ(r["_w4"], word(~301u));
    EXPECT_EQ(r["_c2"], lo(~A));
    EXPECT_EQ(r["_c3"], 77u);
    EXPECT_EQ(r["_c4"], 77u);
    EXPECT_EQ(r["_c5"], TABLE[2]);
    EXPECT_EQ(r["_c6"], TABLE[1]);
    EXPECT_EQ(r["_c7"], 7u);
    EXPECT_EQ(r["_c8"], static_cast<unsigned>('B'));
    EXPECT_EQ(r["_y"], 12u);
    EXPECT_EQ(r["_n"], 256u);
    EXPECT_EQ(r["_m"], 255u);
    EXPECT_EQ(r["_w5"], 0u);
    EXPECT_EQ(r["_p"], 66u);
    EXPECT_EQ(r["_h"], 66u);
    EXPECT_EQ(r["_gi"], 5u);
    EXPECT_EQ(r["_gw"], 300u);
    EXPECT_EQ(r["_gz"], 0u);
    EXPECT_EQ(r["_loc_main"], 9u);
    EXPECT_EQ(r["_buf"], 0u);
    if (banks) {
        EXPECT_EQ(r["_r1"], 11u);
        EXPECT_EQ(r["_r2"], 11u);
        EXPECT_EQ(r["_r3"], 12u);
        EXPECT_EQ(r["_q1"], 1000u);
        EXPECT_EQ(r["_q3"], 1001u);
        EXPECT_EQ(r["_f1"], 55u);
        EXPECT_EQ(r["_f2"], 55u);
    }
    // buf[2] received buf[3] through the parked value.
    ASSERT_GE(r.sim.ram.size(), 0x200u);
    const unsigned buf = r.assembly.symbols.count("_buf") ? r.assembly.symbols.at("_buf") : 0;
    ASSERT_NE(buf, 0u);
    EXPECT_EQ(r.sim.ram[buf + 2], 89);
    EXPECT_EQ(r.sim.ram[buf + 3], 89);
    if (banks) {
        const unsigned far = r.assembly.symbols.count("_far") ? r.assembly.symbols.at("_far") : 0;
        EXPECT_EQ(far, 0x1C0u);
        EXPECT_EQ(r.sim.ram[0x1C3], 66);
    }
}

INSTANTIATE_TEST_SUITE_P(Chips, ExpressionsRun, ::testing::Values("PIC16F84", "PIC16F877"));

}  // namespace
