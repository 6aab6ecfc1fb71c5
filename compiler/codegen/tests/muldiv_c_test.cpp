// Multiplication, division and remainder in C programs that zekw compiles,
// inline and with -md, run in the simulator: tables of cases, each result in
// its own variable, the expected values computed here by the dialect's rules.
// While a statement that these programs need is not compiled yet, the tests
// are skipped.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pic_harness.h"

namespace {

// The operands of one case: chars a, b, c and ints x, y.
struct Operands {
    std::uint32_t a, b, c, x, y;
};

struct CCase {
    const char* expression;  // of a, b, c, x, y
    bool wide;               // the result is an int (else a char)
    std::function<std::uint32_t(const Operands&)> value;
};

std::uint32_t div8(std::uint32_t n, std::uint32_t d) { return d ? n / d : 0xFF; }
std::uint32_t mod8(std::uint32_t n, std::uint32_t d) { return d ? n % d : n; }
std::uint32_t div16(std::uint32_t n, std::uint32_t d) { return d ? n / d : 0xFFFF; }
std::uint32_t mod16(std::uint32_t n, std::uint32_t d) { return d ? n % d : n; }

const std::vector<CCase>& cases() {
    static const std::vector<CCase> all = {
        {"a * b", true, [](const Operands& o) { return o.a * o.b; }},
        {"a / b", false, [](const Operands& o) { return div8(o.a, o.b); }},
        {"a % b", false, [](const Operands& o) { return mod8(o.a, o.b); }},
        {"x * y", true, [](const Operands& o) { return (o.x * o.y) & 0xFFFF; }},
        {"x / y", true, [](const Operands& o) { return div16(o.x, o.y); }},
        {"x % y", true, [](const Operands& o) { return mod16(o.x, o.y); }},
        {"a * x", true, [](const Operands& o) { return (o.a * o.x) & 0xFFFF; }},
        {"x / a", true, [](const Operands& o) { return div16(o.x, o.a); }},
        {"a % y", false, [](const Operands& o) { return mod16(o.a, o.y) & 0xFF; }},
        {"a * 7", true, [](const Operands& o) { return o.a * 7; }},
        {"300 * b", true, [](const Operands& o) { return 300 * o.b; }},
        {"x / 256", true, [](const Operands& o) { return o.x / 256; }},
        {"1000 % b", true, [](const Operands& o) { return mod16(1000, o.b); }},
        {"(a * b) / c", true, [](const Operands& o) { return div16(o.a * o.b, o.c); }},
        {"a * (b * c)", true, [](const Operands& o) { return (o.a * (o.b * o.c)) & 0xFFFF; }},
        {"(x % y) * (b * c)", true, [](const Operands& o) { return (mod16(o.x, o.y) * (o.b * o.c)) & 0xFFFF; }},
        {"x / (a % c)", true, [](const Operands& o) { return div16(o.x, mod8(o.a, o.c)); }},
    };
    return all;
}

const std::vector<Operands> OPERAND_SETS = {
    {200, 7, 3, 65535, 256},  // 200 / 7 = 28, 200 % 7 = 4, 65535 / 256 = 255 remainder 255
    {255, 255, 255, 65535, 65535},
    {0, 0, 0, 0, 0},  // x / 0 is all ones, x % 0 is x
    {1, 1, 1, 1, 1},
    {255, 0, 17, 12345, 0},
    {128, 2, 9, 40000, 3},
};

std::string number(std::uint32_t v) { return std::to_string(v); }

class MulDivC : public ::testing::TestWithParam<std::tuple<const char*, bool>> {
protected:
    const char* chip() const { return std::get<0>(GetParam()); }
    std::vector<std::string> switches() const {
        return std::get<1>(GetParam()) ? std::vector<std::string>{} : std::vector<std::string>{"-md"};
    }
};

TEST_P(MulDivC, TablesOfCases) {
    ZEK_REQUIRE_GPUTILS();
    for (std::size_t set = 0; set < OPERAND_SETS.size(); ++set) {
        const Operands& o = OPERAND_SETS[set];
        SCOPED_TRACE("operands " + std::to_string(set));
        std::string source = "char a;\nchar b;\nchar c;\nint x;\nint y;\n";
        std::string body;
        std::vector<zek_test::Var> vars;
        for (std::size_t i = 0; i < cases().size(); ++i) {
            const std::string r = "r" + std::to_string(i);
            source += std::string(cases()[i].wide ? "int " : "char ") + r + ";\n";
            vars.push_back(zek_test::Var("_" + r, cases()[i].wide ? 2 : 1));
            body += " a = " + number(o.a) + ";\n b = " + number(o.b) + ";\n c = " + number(o.c) +
                    ";\n x = " + number(o.x) + ";\n y = " + number(o.y) + ";\n " + r + " = " + cases()[i].expression +
                    ";\n";
        }
        source += "void finish(void)\n{\n}\nvoid main(void)\n{\n" + body + " asm call _finish\n}\n";
        zek_test::RunOptions options;
        options.stop = "_finish";
        const zek_test::RunResult run = zek_test::compile_and_run(chip(), source, switches(), vars, options);
        ASSERT_TRUE(run.ok()) << run.error << "\n" << run.compiler_messages << "\n" << source;
        for (std::size_t i = 0; i < cases().size(); ++i)
            EXPECT_EQ(run["_r" + std::to_string(i)], cases()[i].value(o) & (cases()[i].wide ? 0xFFFFu : 0xFFu))
                << cases()[i].expression;
    }
}

// The interrupt function multiplies and divides too; inline it has its own
// temporaries and may come in the middle of the main code's loops. With the
// helper routines it comes once here; an interrupt that comes inside main's
// routine calls is the subject of the interrupt test of the work cells.
TEST_P(MulDivC, InTheInterruptBesideTheMainCode) {
    ZEK_REQUIRE_GPUTILS();
    const bool inline_code = std::get<1>(GetParam());
    std::string source =
        "char ia;\nint ib;\nint iprod;\nint iquot;\nchar icount;\n"
        "char a;\nchar b;\nint x;\nint y;\nint r0;\nint r1;\nint r2;\nint r3;\nint r4;\nchar r5;\n"
        "void interrupt(void)\n{\n asm bcf INTCON, T0IF\n iprod = ia * ib;\n iquot = ib / ia;\n"
        " asm incf _icount, F\n";
    if (!inline_code) source += " asm bcf INTCON, T0IE\n";
    source +=
        "}\nvoid finish(void)\n{\n}\nvoid main(void)\n{\n ia = 123;\n ib = 54321;\n"
        " a = 200;\n b = 7;\n x = 65535;\n y = 256;\n r0 = x * y;\n"
        // The timer on the instruction clock divided by 4: an interrupt
        // every 1024 cycles.
        " asm bsf STATUS, RP0\n asm movlw 0xC1\n asm movwf OPTION_REG\n asm bcf STATUS, RP0\n"
        " asm clrf TMR0\n asm movlw 0xA0\n asm movwf INTCON\n";
    if (!inline_code) source += " asm movf _icount, F\n asm btfsc STATUS, Z\n asm goto $-2\n";
    source +=
        " r1 = x / y;\n r2 = x % 1000;\n r3 = (x / b) * (y % 255);\n r4 = a * b;\n r5 = a % b;\n"
        " r1 = x / y;\n r2 = x % 1000;\n r3 = (x / b) * (y % 255);\n r4 = a * b;\n r5 = a % b;\n"
        " asm bcf INTCON, GIE\n asm call _finish\n}\n";
    zek_test::RunOptions options;
    options.stop = "_finish";
    const zek_test::RunResult run =
        zek_test::compile_and_run(chip(), source, switches(),
                                  {zek_test::word("_r0"), zek_test::word("_r1"), zek_test::word("_r2"),
                                   zek_test::word("_r3"), zek_test::word("_r4"), zek_test::Var("_r5"),
                                   zek_test::word("_iprod"), zek_test::word("_iquot"), zek_test::Var("_icount")},
                                  options);
    ASSERT_TRUE(run.ok()) << run.error << "\n" << run.compiler_messages << "\n" << source;
    EXPECT_EQ(run["_r0"], (65535u * 256u) & 0xFFFF);
    EXPECT_EQ(run["_r1"], 255u);
    EXPECT_EQ(run["_r2"], 65535u % 1000u);
    EXPECT_EQ(run["_r3"], ((65535u / 7u) * (256u % 255u)) & 0xFFFF);
    EXPECT_EQ(run["_r4"], 1400u);
    EXPECT_EQ(run["_r5"], 4u);
    EXPECT_EQ(run["_iprod"], (123u * 54321u) & 0xFFFF);
    EXPECT_EQ(run["_iquot"], 54321u / 123u);
    if (inline_code)
        EXPECT_GE(run["_icount"], 2u);
    else
        EXPECT_EQ(run["_icount"], 1u);
}

// A program function named like a helper routine is refused.
TEST_P(MulDivC, AFunctionNamedLikeAHelperRoutineIsRefused) {
    for (const char* name : {"_mul8", "_mul16", "_div8", "_divr8", "_div16", "_divr16"}) {
        const std::string source = std::string("void ") + name + "(void)\n{\n}\nvoid main(void)\n{\n}\n";
        const zek_test::RunResult run = zek_test::compile_and_run(chip(), source, switches(), {});
        EXPECT_FALSE(run.ok()) << name;
        EXPECT_NE(run.compiler_messages.find(std::string("line    1: The name '") + name +
                                             "' is reserved. It can not be used as a function name"),
                  std::string::npos)
            << run.compiler_messages;
    }
}

INSTANTIATE_TEST_SUITE_P(ChipsAndForms, MulDivC,
                         ::testing::Combine(::testing::Values("PIC16F84", "PIC16F877"), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<MulDivC::ParamType>& param) {
                             std::string name = std::get<0>(param.param);
                             name += std::get<1>(param.param) ? "_Inline" : "_Calls";
                             return name;
                         });

}  // namespace
