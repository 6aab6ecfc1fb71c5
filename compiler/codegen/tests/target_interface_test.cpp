// The abstract target: its shared operations, defaults, operation table and
// the connections to the current compile and its program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/codegen/lines/target_calls.h"
#include "compiler/targets/pic14/pic_target.h"
#include "compiler/codegen/target/expr_op.h"
#include "compiler/codegen/tests/target_test_support.h"

namespace {

using Lines = std::vector<std::string>;

// The lines of a record up to its first empty one.
Lines record_lines(CExprOp& op) {
    Lines out;
    for (int i = 0; i < op.lines.count(); ++i) {
        const char* text = op.lines.at(i)->c_str();
        if (!*text) break;
        out.emplace_back(text);
    }
    return out;
}

CExprOp* variable(CExprOp& op, const char* name, std::uint16_t width) {
    op.lines.at(0)->assign(name);
    op.width = width;
    return &op;
}

TEST(TargetIncrements, PendingChangesOfVariableOperands) {
    struct Case {
        const char* what;
        std::int32_t opcode;
        std::int32_t uo;
        std::uint16_t width;
        bool prefix_call;  // append_increment, else append_decrement
        Lines expected;
    };
    const std::vector<Case> cases = {
        {"++v before", OP_VAR, UO_PRE_INC, 8, true, {"\tincf _v, F"}},
        {"--v before", OP_VAR, UO_PRE_DEC, 8, true, {"\tdecf _v, F"}},
        {"++w before, 16 bits", OP_VAR, UO_PRE_INC, 16, true, {"\tincf _v, F", "\tbtfsc STATUS, Z", "\tincf _v+1, F"}},
        {"v++ after", OP_VAR, UO_POST_INC, 8, false, {"\tincf _v, F"}},
        {"w-- after, 16 bits",
         OP_VAR,
         UO_POST_DEC,
         16,
         false,
         {"\tmovf _v, F", "\tbtfsc STATUS, Z", "\tdecf _v+1, F", "\tdecf _v, F"}},
        {"v++ is not a prefix change", OP_VAR, UO_POST_INC, 8, true, {}},
        {"v-- is not a prefix change", OP_VAR, UO_POST_DEC, 8, true, {}},
        {"++v is not a postfix change", OP_VAR, UO_PRE_INC, 8, false, {}},
        {"--v is not a postfix change", OP_VAR, UO_PRE_DEC, 8, false, {}},
        {"~v is no change", OP_VAR, UO_COMP, 8, true, {}},
        {"constant", OP_CONST, UO_PRE_INC, 8, true, {}},
        {"computed", OP_CODE, UO_POST_INC, 8, false, {}},
    };
    CPICTarget target;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CExprOp operand(c.opcode, 0, c.uo);
        variable(operand, "_v", c.width);
        CExprOp result(OP_ADD, 0, UO_NONE);
        result.lines.at(0)->assign("\tkept");
        const std::uint16_t next = c.prefix_call ? target.append_increment(&operand, &result, 1)
                                                 : target.append_decrement(&operand, &result, 1);
        EXPECT_EQ(next, 1 + c.expected.size());
        Lines expected = {"\tkept"};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(record_lines(result), expected);
        EXPECT_EQ(operand.uo, c.uo);
        EXPECT_EQ(operand.opcode, c.opcode);
    }
}

// The way a binary generator uses the two operations around its own lines.
Lines addition_lines(std::int32_t uo_of_b) {
    CPICTarget target;
    CExprOp a(OP_VAR, 0, UO_NONE), b(OP_VAR, 0, uo_of_b), result(OP_ADD, 0, UO_NONE);
    variable(a, "_a", 8);
    variable(b, "_b", 8);
    std::uint16_t at = 0;
    at = target.append_increment(&a, &result, at);
    at = target.append_increment(&b, &result, at);
    result.lines.at(at++)->assign("\tmovf _a, W");
    result.lines.at(at++)->assign("\taddwf _b, W");
    at = target.append_decrement(&a, &result, at);
    at = target.append_decrement(&b, &result, at);
    return record_lines(result);
}

TEST(TargetIncrements, PrefixChangesComeBeforeAndPostfixChangesAfter) {
    EXPECT_EQ(addition_lines(UO_POST_INC), (Lines{"\tmovf _a, W", "\taddwf _b, W", "\tincf _b, F"}));
    EXPECT_EQ(addition_lines(UO_PRE_INC), (Lines{"\tincf _b, F", "\tmovf _a, W", "\taddwf _b, W"}));
    EXPECT_EQ(addition_lines(UO_NONE), (Lines{"\tmovf _a, W", "\taddwf _b, W"}));
}

TEST(TargetIncrements, LinesOverwriteWhatStandsAtTheirPositions) {
    CPICTarget target;
    CExprOp operand(OP_VAR, 0, UO_PRE_INC);
    variable(operand, "_w", 16);
    CExprOp result(OP_ADD, 0, UO_NONE);
    for (int i = 0; i < 5; ++i) result.lines.at(i)->assign(("\told " + std::to_string(i)).c_str());
    EXPECT_EQ(target.append_increment(&operand, &result, 1), 4);
    EXPECT_EQ(record_lines(result),
              (Lines{"\told 0", "\tincf _w, F", "\tbtfsc STATUS, Z", "\tincf _w+1, F", "\told 4"}));
}

TEST(TargetExprOp, ConstructorWidths) {
    EXPECT_EQ(CExprOp(OP_CONST, 255, UO_NONE).width, 8);
    EXPECT_EQ(CExprOp(OP_CONST, 256, UO_NONE).width, 16);
    EXPECT_EQ(CExprOp(OP_CONST, 0x10005, UO_NONE).width, 8);  // only the low 16 bits count
    EXPECT_EQ(CExprOp(OP_CODE, 0, UO_NONE).width, 8);
    EXPECT_EQ(CExprOp(OP_VAR, 0, UO_NONE).width, 0);
    EXPECT_EQ(CExprOp(OP_ADD, 0, UO_NONE).width, 0);
}

// The compile's target, labels and saved-instruction count reach the
// generators through the compile connected to the context, as the compiler
// object connects itself; the one connected before comes back afterwards.
TEST(TargetCompile, TheGeneratorsAskTheConnectedCompile) {
    CCompileContext context;
    CPICTarget target;
    target_test::TestCompile compile(&target, 42);
    {
        target_test::CompileScope scope(compile);
        EXPECT_EQ(&current_compile(), &compile);
        EXPECT_EQ(current_target(), &target);
        EXPECT_EQ(target_new_label(), "label_0042");
        EXPECT_EQ(target_new_label(), "label_0043");
        count_instructions_saved(3);
        count_instructions_saved(2);
        EXPECT_EQ(compile.saved(), 5);
    }
    EXPECT_EQ(codegen_state().compile, nullptr);
}

// A generator or a pass that asks about the compile or its program while none
// is connected has been run outside a compile: it stops at once with the
// reason, whatever the build, instead of going on with no target, labels of a
// counter of its own, a count that nobody reads, or "no variable, no
// function" for an answer.
TEST(TargetCompileDeathTest, AskingTheCompileWithNoneConnectedAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CCompileContext context;
    ASSERT_EQ(codegen_state().compile, nullptr);
    const char* reason = "programming error: the code generator asked about the compile with none connected";
    EXPECT_DEATH(current_target(), reason);
    EXPECT_DEATH(target_new_label(), reason);
    EXPECT_DEATH(count_instructions_saved(1), reason);
    EXPECT_DEATH(current_compile().find_variable("a", true), reason);
    EXPECT_DEATH(current_compile().variable_bit_width(nullptr), reason);
}

// Every compile has its target from the start: a generator that finds none
// was run on a compile that a caller set up without one, and stops with the
// reason rather than write no lines.
TEST(TargetCompileDeathTest, AskingForTheTargetOfACompileWithoutOneAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CCompileContext context;
    target_test::ConnectedCompile compile;
    const char* reason = "programming error: the target was asked for with none in the compile";
    EXPECT_DEATH(current_target(), reason);
    CAsmLineList list;
    EXPECT_DEATH(emit_store_w("_x", list, 0), reason);
}

}  // namespace
