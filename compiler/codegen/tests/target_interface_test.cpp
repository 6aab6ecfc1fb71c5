// The abstract target: its shared operations, defaults, operation table and
// the hooks to the current compile.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/targets/pic14/pic_target.h"
#include "compiler/codegen/target/expr_op.h"
#include "compiler/codegen/target/target_ops.h"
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
        {"w-- after, 16 bits", OP_VAR, UO_POST_DEC, 16, false,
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
    EXPECT_EQ(record_lines(result), (Lines{"\told 0", "\tincf _w, F", "\tbtfsc STATUS, Z",
                                           "\tincf _w+1, F", "\told 4"}));
}

TEST(TargetExprOp, ConstructorWidths) {
    EXPECT_EQ(CExprOp(OP_CONST, 255, UO_NONE).width, 8);
    EXPECT_EQ(CExprOp(OP_CONST, 256, UO_NONE).width, 16);
    EXPECT_EQ(CExprOp(OP_CONST, 0x10005, UO_NONE).width, 8);  // only the low 16 bits count
    EXPECT_EQ(CExprOp(OP_CODE, 0, UO_NONE).width, 8);
    EXPECT_EQ(CExprOp(OP_VAR, 0, UO_NONE).width, 0);
    EXPECT_EQ(CExprOp(OP_ADD, 0, UO_NONE).width, 0);
}

TEST(TargetTable, SlotsCitedElsewhereHoldTheirOperations) {
    struct Case {
        int slot;
        const char* name;
    };
    const std::vector<Case> cases = {
        {0, "post_proceed"},        {1, "write_banner"},           {3, "write_variables_header"},
        {10, "declare_variable"},   {11, "append_increment"},      {19, "gen_add"},
        {23, "gen_multiply"},       {24, "gen_divide"},            {25, "gen_shift_left"},
        {30, "is_banked_address"},  {31, "bank_select_line"},      {33, "line_goto"},
        {36, "emit_goto_if_zero"},  {40, "emit_goto_if_bit_n_clear"}, {45, "emit_store_w"},
        {46, "emit_load_w"},        {48, "emit_clear_var"},        {56, "line_skip_if_carry_clear"},
        {60, "emit_dec_skip_zero"}, {68, "line_bank_for_var"},     {75, "line_return_const"},
        {76, "emit_save_context"},  {79, "emit_add_w_to_var"},     {82, "emit_add_const_text"},
        {87, "emit_increment"},     {91, "emit_complement_to_temp"}, {93, "fsr_bank_bits_line"},
        {94, "gen_move"},           {95, "emit_const_table_read"},
    };
    for (const Case& c : cases) EXPECT_STREQ(target_op_name(c.slot), c.name) << c.slot;
    EXPECT_STREQ(target_op_name(-1), "");
    EXPECT_STREQ(target_op_name(PIC_TARGET_OP_COUNT), "");
}

CTarget* g_hooked_target = nullptr;
CTarget* hooked_target() { return g_hooked_target; }
const char* hooked_label() { return "label_0042"; }

TEST(TargetHooks, CurrentTargetComesFromItsSource) {
    CCompileContext context;
    CPICTarget target;
    EXPECT_EQ(current_target(), nullptr);
    g_hooked_target = &target;
    set_current_target_source(hooked_target);
    EXPECT_EQ(current_target(), &target);
    set_current_target_source(nullptr);
    EXPECT_EQ(current_target(), nullptr);
    g_hooked_target = nullptr;
}

TEST(TargetHooks, NewLabelsComeFromTheCompilerOnceConnected) {
    CCompileContext context;
    // Until a source is connected the labels are numbered here, one apart.
    const std::string first = target_new_label();
    const std::string second = target_new_label();
    ASSERT_EQ(first.size(), 10u);
    EXPECT_EQ(first.substr(0, 6), "label_");
    EXPECT_EQ(std::stoi(second.substr(6)), std::stoi(first.substr(6)) + 1);

    set_label_source(hooked_label);
    EXPECT_EQ(target_new_label(), "label_0042");
    set_label_source(nullptr);
    EXPECT_EQ(std::stoi(target_new_label().substr(6)), std::stoi(second.substr(6)) + 1);
}

// A generator that asks about the program while none is connected has been
// run outside a compile: it stops at once with the reason, whatever the
// build, instead of taking "no variable, no function" for an answer.
TEST(TargetHooksDeathTest, AskingAboutTheProgramWithNoneConnectedAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CCompileContext context;
    ASSERT_FALSE(program_connected());
    EXPECT_DEATH(current_program().find_variable("a", true),
                 "programming error: the code generator asked about the program with none connected");

    target_test::ClosedProgram closed;
    {
        target_test::ProgramScope scope(closed);
        EXPECT_EQ(&current_program(), &closed);
    }
    EXPECT_FALSE(program_connected());
}

}  // namespace
