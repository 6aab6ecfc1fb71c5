// The helper routines of -md called from main code and from an interrupt that
// comes in the middle of main's calls: a fast TMR0 interrupt multiplies and
// divides while main multiplies and divides many pairs in a loop. The work
// cells main is using at that moment must be there again when the interrupt
// returns, so main's results all come out right; the interrupt's own results
// must be right as well. Every result is summed up in the program and the
// same sums are worked out here.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>

#include "pic_harness.h"

namespace {

constexpr unsigned PAIRS = 200;

// busy is 1 while main runs its multiply and divide statements; hits counts
// the interrupts that came then. Every other interrupt leaves through its
// return statement, the others at the end of the function.
const char* const kProgram = R"(char a, b, q, r, n, busy, ia, ib, iq;
int x, y, p, px, qx, rx, sp, sq, sr, spx, sqx, srx;
int ip, ipsum, iqsum, icount, hits;

void interrupt(void)
{
    INTCON = INTCON & 0xFB;
    icount = icount + 1;
    if (busy) hits = hits + 1;
    ip = ia * ib;
    ipsum = ipsum + ip;
    if (ia & 2) {
        ia = ia + 2;
        ib = ib + 7;
        return;
    }
    iq = ib / ia;
    iqsum = iqsum + iq;
    ia = ia + 2;
    ib = ib + 7;
}

void main(void)
{
    ia = 1; ib = 200;
    a = 3; b = 1; x = 1000; y = 3;
    // TMR0 on the instruction clock divided by 4: an interrupt every 1024
    // cycles.
    asm {
        bsf STATUS, RP0
        movlw 0xC1
        movwf OPTION_REG
        bcf STATUS, RP0
    }
    TMR0 = 0;
    INTCON = 0xA0;
    for (n = 0; n < 200; n++) {
        busy = 1;
        p = a * b;
        q = a / b;
        r = a % b;
        px = x * y;
        qx = x / y;
        rx = x % y;
        busy = 0;
        sp = sp + p; sq = sq + q; sr = sr + r;
        spx = spx + px; sqx = sqx + qx; srx = srx + rx;
        a = a + 37; b = b + 11; x = x + 4321; y = y + 97;
    }
    INTCON = 0;
asm: {
end_of_test
}
    asm goto end_of_test
}
)";

// The dialect's results of a division by zero: all ones, and the dividend as
// the remainder.
std::uint32_t div8(std::uint32_t n, std::uint32_t d) { return d ? n / d : 0xFF; }
std::uint32_t mod8(std::uint32_t n, std::uint32_t d) { return d ? n % d : n; }
std::uint32_t div16(std::uint32_t n, std::uint32_t d) { return d ? n / d : 0xFFFF; }
std::uint32_t mod16(std::uint32_t n, std::uint32_t d) { return d ? n % d : n; }

struct MainSums {
    std::uint32_t sp = 0, sq = 0, sr = 0, spx = 0, sqx = 0, srx = 0;
};

MainSums main_sums() {
    MainSums s;
    std::uint32_t a = 3, b = 1, x = 1000, y = 3;
    for (unsigned n = 0; n < PAIRS; ++n) {
        s.sp = (s.sp + a * b) & 0xFFFF;
        s.sq = (s.sq + div8(a, b)) & 0xFFFF;
        s.sr = (s.sr + mod8(a, b)) & 0xFFFF;
        s.spx = (s.spx + x * y) & 0xFFFF;
        s.sqx = (s.sqx + div16(x, y)) & 0xFFFF;
        s.srx = (s.srx + mod16(x, y)) & 0xFFFF;
        a = (a + 37) & 0xFF;
        b = (b + 11) & 0xFF;
        x = (x + 4321) & 0xFFFF;
        y = (y + 97) & 0xFFFF;
    }
    return s;
}

// A chip and an optimisation level switch.
class MulDivInterrupt : public ::testing::TestWithParam<std::tuple<const char*, const char*>> {};

TEST_P(MulDivInterrupt, TheInterruptLeavesMainsWorkCellsAsTheyWere) {
    ZEK_REQUIRE_GPUTILS();
    zek_test::RunOptions options;
    options.max_cycles = 4000000;
    const auto [chip, level] = GetParam();
    const zek_test::RunResult run = zek_test::compile_and_run(
        chip, kProgram, {"-md", level},
        {zek_test::word("_sp"), zek_test::word("_sq"), zek_test::word("_sr"), zek_test::word("_spx"),
         zek_test::word("_sqx"), zek_test::word("_srx"), zek_test::word("_ipsum"), zek_test::word("_iqsum"),
         zek_test::word("_icount"), zek_test::word("_hits")},
        options);
    ASSERT_TRUE(run.ok()) << run.error << "\n" << run.compiler_messages;

    // The interrupt came often, and mostly while main was in its routines.
    const unsigned interrupts = run["_icount"];
    EXPECT_GE(interrupts, 300u);
    EXPECT_GE(run["_hits"], 250u);
    EXPECT_LE(run["_hits"], interrupts);

    const MainSums expected = main_sums();
    EXPECT_EQ(run["_sp"], expected.sp);
    EXPECT_EQ(run["_sq"], expected.sq);
    EXPECT_EQ(run["_sr"], expected.sr);
    EXPECT_EQ(run["_spx"], expected.spx);
    EXPECT_EQ(run["_sqx"], expected.sqx);
    EXPECT_EQ(run["_srx"], expected.srx);

    std::uint32_t ia = 1, ib = 200, ipsum = 0, iqsum = 0;
    for (unsigned i = 0; i < interrupts; ++i) {
        ipsum = (ipsum + ia * ib) & 0xFFFF;
        if (!(ia & 2)) iqsum = (iqsum + div8(ib, ia)) & 0xFFFF;
        ia = (ia + 2) & 0xFF;
        ib = (ib + 7) & 0xFF;
    }
    EXPECT_EQ(run["_ipsum"], ipsum);
    EXPECT_EQ(run["_iqsum"], iqsum);
}

INSTANTIATE_TEST_SUITE_P(ChipsAndLevels, MulDivInterrupt,
                         ::testing::Combine(::testing::Values("PIC16F84", "PIC16F877"),
                                            ::testing::Values("-O0", "-O1", "-O2")),
                         [](const ::testing::TestParamInfo<MulDivInterrupt::ParamType>& p) {
                             return std::string(std::get<0>(p.param)) + "_O" +
                                    std::string(std::get<1>(p.param)).substr(2);
                         });

}  // namespace
