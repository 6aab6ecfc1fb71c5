// The flowchart's expressions against the compiler and the chip: every form
// the C check lets through compiles, every form it stops the compiler stops
// too, and the chip computes what the simulation shows, in a calculation and
// as a condition.
#include "tessarin/document/expr_parser.h"
#include "tessarin/document/operands.h"
#include "tessarin/document/tests/compiler_messages.h"

#include "compiler/passes/tests/e2e_support.h"
#include "pic_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const kChip = "PIC16F877";
const char* const kOperators[] = {"+",  "-", "*",  "/", "MOD", "<<",  ">>", "<",
                                  "<=", ">", ">=", "=", "<>",  "AND", "OR", "XOR"};

// Expressions of two operators in each bracketing, with constants on either
// side and the unary operators around them; parts of constants alone;
// leading zeros and counts beyond the width. With pairs: two computed
// operands meeting, the left one made by each of the operators given.
std::vector<std::string> expression_forms(const std::vector<std::string>& paired_with) {
    std::vector<std::string> forms;
    const char* const kComputed[] = {"+", "*", "AND", "<", "<<"};
    for (const char* inner : kOperators) {
        const std::string in(inner);
        forms.push_back("NOT (a " + in + " b)");
        forms.push_back("-(a " + in + " 3)");
        forms.push_back("- a " + in + " 2");
        forms.push_back("a " + in + " 033");
        forms.push_back("a " + in + " (3 - 5)");
        for (const char* outer : kOperators) {
            const std::string out(outer);
            forms.push_back("(a " + in + " b) " + out + " c");
            forms.push_back("a " + out + " (b " + in + " c)");
            forms.push_back("(a " + in + " 3) " + out + " 2");
            forms.push_back("5 " + out + " (b " + in + " c)");
            forms.push_back("NOT (a " + in + " b) " + out + " c");
            forms.push_back("(200 " + in + " 100) " + out + " a");
            if (std::find(paired_with.begin(), paired_with.end(), in) == paired_with.end()) continue;
            for (const char* other : kComputed) forms.push_back("(a " + in + " b) " + out + " (c " + other + " 2)");
        }
    }
    return forms;
}

TEST(ExpressionsOnTheChip, TheCheckBeforeACompileStopsWhatTheCompilerRefuses) {
    ZEK_REQUIRE_GPUTILS();
    const std::vector<std::string> forms =
        expression_forms(std::vector<std::string>(std::begin(kOperators), std::end(kOperators)));
    // Each form as a calculation (line 4 + 2k) and as a condition (5 + 2k).
    std::string source = "char TSV_a, TSV_b, TSV_c, TSV_r;\nvoid main(void)\n{\n";
    for (const std::string& form : forms) {
        KVExprParser parser;
        ASSERT_EQ(parser.Parse(form, nullptr), EXPR_OK) << form;
        source +=
            "\tTSV_r = " + parser.GenerateC(form) + ";\n\tif (" + parser.generate_condition_c(form) + ") TSV_r = 1;\n";
    }
    source += "}\n";
    const e2e::Compile compile = e2e::compile_only(kChip, source);
    const std::set<int> refused = icon_fixture::error_lines(compile.err);
    ASSERT_FALSE(refused.empty()) << "the compiler took every form; the check has nothing to stop";
    int stopped = 0;
    for (std::size_t k = 0; k < forms.size(); ++k) {
        const int line = 4 + 2 * static_cast<int>(k);
        KVExprParser parser;
        const std::string problem = parser.compile_problem(forms[k]);
        const bool compiler_refuses = refused.count(line) || refused.count(line + 1);
        EXPECT_EQ(!problem.empty(), compiler_refuses)
            << forms[k] << " -> " << parser.GenerateC(forms[k]) << (problem.empty() ? "" : ": " + problem);
        stopped += !problem.empty();
    }
    RecordProperty("forms", static_cast<int>(forms.size()));
    RecordProperty("stopped", stopped);
}

// The values of a, b and c; each set is a test of its own, so that the runs
// of the sets share the machine's cores.
struct Inputs {
    std::uint8_t a, b, c;
};
void PrintTo(const Inputs& in, std::ostream* out) {
    *out << "a=" << int(in.a) << " b=" << int(in.b) << " c=" << int(in.c);
}
class ChipValues : public ::testing::TestWithParam<Inputs> {};

// Each form as a calculation and as a condition, whose outcome sets a bit of
// a byte of outcomes.
TEST_P(ChipValues, TheChipComputesWhatTheSimulationShows) {
    ZEK_REQUIRE_GPUTILS();
    std::vector<std::string> forms;
    // Every value the compiler may hold in more than 8 bits starts at a sum
    // or a product: those meet the other computed operands here.
    for (const std::string& form : expression_forms({"+", "*"})) {
        KVExprParser parser;
        if (parser.compile_problem(form).empty()) forms.push_back(form);
    }
    constexpr std::size_t kPerProgram = 100;
    const Inputs in = GetParam();
    VarManager variables;
    for (const char* name : {"a", "b", "c"}) variables.AddVariable(name);
    variables.SetVariableValue("a", in.a);
    variables.SetVariableValue("b", in.b);
    variables.SetVariableValue("c", in.c);
    for (std::size_t first = 0; first < forms.size(); first += kPerProgram) {
        const std::size_t last = std::min(forms.size(), first + kPerProgram);
        std::ostringstream source;
        source << "char TSV_a, TSV_b, TSV_c;\n";
        for (std::size_t k = first; k < last; ++k) source << "char r" << k << ";\n";
        for (std::size_t j = first / 8; j <= (last - 1) / 8; ++j) source << "char t" << j << ";\n";
        source << "void main(void)\n{\n\tTSV_a = " << int(in.a) << ";\n\tTSV_b = " << int(in.b)
               << ";\n\tTSV_c = " << int(in.c) << ";\n";
        std::vector<zek_test::Var> vars;
        for (std::size_t k = first; k < last; ++k) {
            KVExprParser parser;
            source << "\tr" << k << " = " << parser.GenerateC(forms[k]) << ";\n";
            source << "\tif (" << parser.generate_condition_c(forms[k]) << ") t" << k / 8 << " = t" << k / 8 << " | "
                   << (1 << (k % 8)) << ";\n";
            vars.emplace_back("_r" + std::to_string(k));
        }
        for (std::size_t j = first / 8; j <= (last - 1) / 8; ++j) vars.emplace_back("_t" + std::to_string(j));
        source << "\tasm: end_of_test\n\tasm goto end_of_test\n}\n";
        const zek_test::RunResult run = zek_test::compile_and_run(kChip, source.str(), {}, vars);
        ASSERT_TRUE(run.ok()) << run.error << "\n" << run.compiler_messages;
        for (std::size_t k = first; k < last; ++k) {
            KVExprParser parser;
            std::uint32_t cycles = 0;
            const unsigned expected = parser.Evaluate(forms[k], &variables, cycles);
            const std::string with = " with " + ::testing::PrintToString(in) + " as ";
            EXPECT_EQ(run["_r" + std::to_string(k)], expected) << forms[k] << with << parser.GenerateC(forms[k]);
            const bool taken = (run["_t" + std::to_string(k / 8)] >> (k % 8)) & 1;
            EXPECT_EQ(taken, expected != 0)
                << "condition " << forms[k] << with << parser.generate_condition_c(forms[k]);
        }
    }
}

// Values that overflow sums (to 0 exactly) and products, make divisors 0 and
// differences negative.
INSTANTIATE_TEST_SUITE_P(ExpressionsOnTheChip, ChipValues, ::testing::Values(Inputs{128, 128, 0}, Inputs{3, 250, 7}),
                         [](const ::testing::TestParamInfo<Inputs>& param_info) {
                             const Inputs& in = param_info.param;
                             return "a" + std::to_string(in.a) + "b" + std::to_string(in.b) + "c" +
                                    std::to_string(in.c);
                         });

}  // namespace
