// Programs that gpasm would refuse, or that would assemble to nothing that
// runs, are refused by zekw itself: a program without main, a goto without
// its label, a label defined twice or named like another symbol of the
// program. And programs that use labels and goto the right way run right.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_support.h"
#include "refused_programs.h"

namespace {

TEST(RefusedPrograms, EndWithExitCodeOneTheirReasonInTheErrorFileAndNoAssembly) {
    const std::string main_loop = "void main(void)\n{\n" + e2e::stop_loop() + "}\n";
    const std::vector<e2e::Refused> cases = e2e::refused_programs();
    for (const e2e::Refused& c : cases) {
        SCOPED_TRACE(c.what);
        const e2e::Compile r = e2e::compile_only(c.chip, c.program);
        EXPECT_EQ(r.exit_code, 1) << r.err;
        EXPECT_NE(r.err.find(c.report), std::string::npos) << r.err;
        EXPECT_TRUE(r.asm_path.empty()) << "an assembly file was left behind";
    }
    // The cases are refused for their fault, not for the program around it.
    const e2e::Compile good = e2e::compile_only("PIC16F84", main_loop);
    EXPECT_EQ(good.exit_code, 0) << good.err;
}

// Labels of their own in several functions, in loops and nested blocks,
// forward and backward jumps, a jump out of a loop and one over code: each
// run ends with the values the C program must compute.
const char* const kGoodLabels = R"(char a, b, c, d, e;
char count(char n)
{
    char k;
    k = 0;
top:
    if (k == n) goto done;
    k++;
    goto top;
done:
    return k;
}
void skip(void)
{
    b = 1;
    goto over;
    b = 99;
over:
    b = b + 1;
}
void main(void)
{
    a = count(6);
    skip();
    c = 0;
    while (1) {
        c++;
        if (c == 9) goto out;
    }
out:
    {
        d = 3;
again:
        d = d + 10;
        if (d < 40) goto again;
    }
    e = 0;
    goto last;
    e = 77;
last:
    e = e + 5;
)";

// The parameter: the optimisation level switch.
class GoodLabels : public ::testing::TestWithParam<const char*> {};

TEST_P(GoodLabels, RunRightInGpsimOnOneAndOnSeveralCodePages) {
    ZEK_REQUIRE_GPUTILS();
    for (const char* chip : {"PIC16F84", "PIC16F877"}) {
        SCOPED_TRACE(chip);
        zek_test::RunOptions options;
        options.stop = e2e::kStop;
        options.max_cycles = 20000;
        const zek_test::RunResult r =
            zek_test::compile_and_run(chip, std::string(kGoodLabels) + e2e::stop_loop() + "}\n", {GetParam()},
                                      {"_a", "_b", "_c", "_d", "_e"}, options);
        ASSERT_TRUE(r.ok()) << e2e::why(r);
        EXPECT_EQ(r["_a"], 6u);
        EXPECT_EQ(r["_b"], 2u);
        EXPECT_EQ(r["_c"], 9u);
        EXPECT_EQ(r["_d"], 43u);
        EXPECT_EQ(r["_e"], 5u);
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, GoodLabels, ::testing::Values("-O0", "-O1", "-O2"),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                             return std::string("O") + std::string(p.param).substr(2);
                         });

}  // namespace
