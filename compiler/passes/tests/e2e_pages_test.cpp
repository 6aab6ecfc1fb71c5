// A C program larger than one code page, compiled by zekw, assembled by
// gpasm and run in gpsim: calls from page 0 into every page and back, calls
// from every page into the first and the last one, jumps inside a function
// across a page boundary, code that runs on into the next page and then
// jumps, and a timer interrupt that comes wherever the program happens to be;
// each function leaves a marker in its own global.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "compiler/passes/tests/e2e_support.h"
#include "testsupport/pic_harness.h"

namespace {

using e2e::hex8;

constexpr unsigned PAGE = 2048;  // words

struct Chip {
    const char* name;
    int pages;
    int functions;   // the big ones
    bool interrupt;  // a chip with RAM shared by all banks, where the interrupt saves the context
};

void PrintTo(const Chip& chip, std::ostream* out) { *out << chip.name; }

std::string chip_name(const ::testing::TestParamInfo<Chip>& info) { return info.param.name; }

// Each big function: nops that it jumps over, nops that it runs through (the
// even functions have a long jump and a short run, the odd ones the other way
// round, so that page boundaries fall into both kinds), and a loop of LOOPS
// rounds after them.
int nops_jumped(int k) { return k % 2 ? 60 : 300; }
int nops_run(int k) { return k % 2 ? 360 : 120; }
constexpr unsigned LOOPS = 3;

unsigned marker(int k) { return (static_cast<unsigned>(k) * 29 + 7) & 0xFF; }

std::string name(const char* stem, int k) { return stem + std::to_string(k); }

std::string nops(int count) {
    std::string s = " asm {\n";
    for (int i = 0; i < count; ++i) s += " nop\n";
    return s + " }\n";
}

// The order in which main calls the big functions: the last, the first, the
// last but one, the second, ...
std::vector<int> call_order(int functions) {
    std::vector<int> order;
    for (int lo = 0, hi = functions - 1; lo <= hi; ++lo, --hi) {
        order.push_back(hi);
        if (lo != hi) order.push_back(lo);
    }
    return order;
}

// big<k>: writes its marker, calls tick() (defined after the big functions,
// so in the last page) and low() (the first, in page 0), jumps over some
// nops, runs through others, loops LOOPS times on a jump back,
// adding 1 to its marker each round, and notes how many ticks it has seen.
// After each call main counts the return and jumps to a label of its own.
// The interrupt counts itself and calls isr_far(), which lies after tick().
std::string pages_program(const Chip& chip) {
    std::string s = "char ticks;\nchar lows;\nchar returns;\nchar loop_count;\nchar iticks;\nchar far_count;\n";
    for (int k = 0; k < chip.functions; ++k) s += "char " + name("mark", k) + ";\nchar " + name("seen", k) + ";\n";
    s += "void low(void)\n{\n asm incf _lows, F\n}\n";
    for (int k = 0; k < chip.functions; ++k) {
        const std::string big = name("big", k);
        s += "void " + big + "(void)\n{\n";
        s += " asm {\n movlw " + hex8(marker(k)) + "\n movwf _" + name("mark", k) +
             "\n call _tick\n"
             " call _low\n goto e2e_" +
             big + "_jumped\n }\n";
        s += nops(nops_jumped(k));
        s += " asm: e2e_" + big + "_jumped\n";
        s += nops(nops_run(k));
        s += " asm {\n movlw " + hex8(LOOPS) + "\n movwf _loop_count\n }\n";
        s += " asm: e2e_" + big + "_loop\n";
        s += " asm {\n incf _" + name("mark", k) + ", F\n decfsz _loop_count, F\n goto e2e_" + big +
             "_loop\n"
             " movf _ticks, W\n movwf _" +
             name("seen", k) + "\n }\n}\n";
    }
    s += "void tick(void)\n{\n asm incf _ticks, F\n}\n";
    if (chip.interrupt) {
        s += "void isr_far(void)\n{\n asm incf _far_count, F\n}\n";
        s += "void interrupt(void)\n{\n asm {\n bcf INTCON, T0IF\n incf _iticks, F\n call _isr_far\n }\n}\n";
    }
    s += "void main(void)\n{\n";
    if (chip.interrupt) s += " asm {\n movlw 0x88\n movwf OPTION_REG\n clrf TMR0\n movlw 0xA0\n movwf INTCON\n }\n";
    for (int k : call_order(chip.functions)) {
        const std::string back = "e2e_back" + std::to_string(k);
        s += " asm {\n call _" + name("big", k) + "\n incf _returns, F\n goto " + back + "\n nop\n }\n";
        s += " asm: " + back + "\n";
    }
    if (chip.interrupt) s += " asm clrf INTCON\n";
    s += e2e::stop_loop() + "}\n";
    return s;
}

class ProgramOverSeveralPages : public ::testing::TestWithParam<Chip> {};

TEST_P(ProgramOverSeveralPages, CallsAndJumpsReachTheirTargetsAndReturn) {
    ZEK_REQUIRE_GPUTILS();
    const Chip& chip = GetParam();
    const std::string source = pages_program(chip);
    std::vector<zek_test::Var> vars = {"_ticks", "_lows", "_returns"};
    if (chip.interrupt) vars.insert(vars.end(), {"_iticks", "_far_count"});
    for (int k = 0; k < chip.functions; ++k) {
        vars.emplace_back("_" + name("mark", k));
        vars.emplace_back("_" + name("seen", k));
    }
    zek_test::RunOptions options;
    options.stop = e2e::kStop;
    options.max_cycles = 40000;
    const zek_test::RunResult r = zek_test::compile_and_run(chip.name, source, {}, vars, options);
    ASSERT_TRUE(r.ok()) << e2e::why(r);

    // The program is what it is meant to be: its code reaches the last page,
    // and page boundaries fall inside big functions, where a function jumps
    // from one page into the next or runs on into the next page before its
    // loop jumps back.
    const zek_test::Symbols& at = r.assembly.symbols;
    EXPECT_EQ(at.at("_tick__code") / PAGE, static_cast<unsigned>(chip.pages - 1)) << "tick() is not in the last page";
    std::set<int> jumping, running;
    for (int k = 0; k < chip.functions; ++k) {
        const std::string big = name("big", k);
        const unsigned start = at.at("_" + big + "__code"), jumped = at.at("e2e_" + big + "_jumped"),
                       loop = at.at("e2e_" + big + "_loop");
        if (start / PAGE != jumped / PAGE) jumping.insert(k);
        if (jumped / PAGE != loop / PAGE) running.insert(k);
    }
    EXPECT_FALSE(jumping.empty() && running.empty()) << "no page boundary inside a big function";
    if (chip.pages > 2) {
        // Three boundaries: one falls where the code jumps, one where it runs.
        EXPECT_FALSE(jumping.empty()) << "no jump over a page boundary";
        EXPECT_FALSE(running.empty()) << "no run into the next page";
    }

    const unsigned functions = static_cast<unsigned>(chip.functions);
    EXPECT_EQ(r["_ticks"], functions);
    EXPECT_EQ(r["_lows"], functions);
    EXPECT_EQ(r["_returns"], functions);
    const std::vector<int> order = call_order(chip.functions);
    for (std::size_t i = 0; i < order.size(); ++i) {
        const int k = order[i];
        EXPECT_EQ(r["_" + name("mark", k)], (marker(k) + LOOPS) & 0xFF) << name("big", k);
        EXPECT_EQ(r["_" + name("seen", k)], i + 1) << name("big", k);
    }
    if (chip.interrupt) {
        // The interrupt came again and again while the code ran in every page.
        EXPECT_GE(r["_iticks"], 5u);
        EXPECT_EQ(r["_far_count"], r["_iticks"]);
    }
}

INSTANTIATE_TEST_SUITE_P(Chips, ProgramOverSeveralPages,
                         ::testing::Values(Chip{"PIC16F877", 4, 16, true}, Chip{"PIC16F873", 2, 8, false}), chip_name);

}  // namespace

// A hundred small functions compiled with one local space: their code fills
// several pages, main calls every one of them from page 0 and each returns a
// value that depends on its argument and on a global it updates.
constexpr int kSmallFunctions = 100;
constexpr int kRounds = 3;

unsigned small_constant(int k, int round) { return (static_cast<unsigned>(k) * 37 + round * 11 + 5) & 0xFF; }

TEST(ManySmallFunctions, OneLocalSpaceProgramRunsAcrossThePages) {
    ZEK_REQUIRE_GPUTILS();
    std::string s = "char g;\n";
    for (int k = 0; k < kSmallFunctions; ++k) s += "char r" + std::to_string(k) + ";\n";
    for (int k = 0; k < kSmallFunctions; ++k) {
        s += "char f" + std::to_string(k) + "(char a)\n{\n    char b;\n    b = a;\n";
        for (int round = 0; round < kRounds; ++round) {
            s += "    b = b ^ " + std::to_string(small_constant(k, round)) + ";\n";
            s += "    b = b + g;\n    g = g + 1;\n";
        }
        s += "    return b;\n}\n";
    }
    s += "void main(void)\n{\n    g = 0;\n";
    for (int k = 0; k < kSmallFunctions; ++k)
        s += "    r" + std::to_string(k) + " = f" + std::to_string(k) + "(" + std::to_string(k) + ");\n";
    s += e2e::stop_loop() + "}\n";

    std::vector<zek_test::Var> vars = {"_g"};
    for (int k = 0; k < kSmallFunctions; ++k) vars.emplace_back("_r" + std::to_string(k));
    zek_test::RunOptions options;
    options.stop = e2e::kStop;
    const zek_test::RunResult r = zek_test::compile_and_run("PIC16F877", s, {"-ols"}, vars, options);
    ASSERT_TRUE(r.ok()) << e2e::why(r);
    // The last functions lie beyond the first page.
    EXPECT_GE(r.assembly.symbols.at("_f" + std::to_string(kSmallFunctions - 1) + "__code") / PAGE, 1u);

    unsigned g = 0;
    for (int k = 0; k < kSmallFunctions; ++k) {
        unsigned b = static_cast<unsigned>(k);
        for (int round = 0; round < kRounds; ++round) {
            b = ((b ^ small_constant(k, round)) + g) & 0xFF;
            g = (g + 1) & 0xFF;
        }
        EXPECT_EQ(r["_r" + std::to_string(k)], b) << "f" << k;
    }
    EXPECT_EQ(r["_g"], g);
}
