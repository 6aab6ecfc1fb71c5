// The SX target's staging of multiply and divide operands in four
// temporaries, in both byte orders.
#include <gtest/gtest.h>

#include <vector>

#include "compiler/targets/sx/tests/sx_gen_test_support.h"

namespace {

using namespace sx_test;

// Checks the exact lines that gen_move writes for two operands and the position it hands back.
// Each table row makes fresh operand records, puts two lines in the result record, starts the
// position behind them and compares what follows. A second test gives it an operand without a kind
// and expects one report and the other operand's lines. Unlike the operators run through check(),
// the operands must still have their kinds afterwards.
class SxMove : public GenTest {};

TEST_F(SxMove, BothOperandsInBothOrders) {
    struct Case {
        const char* what;
        Maker a;
        Maker b;
        std::int32_t high_first;
        Lines expected;
    };
    // In the low-first code row, three xors swap W and the temporary that holds the high byte: W
    // 0x34 and temporary 0x12 become 0x26 in the temporary, 0x12 in W, then 0x34 in the temporary.
    const std::vector<Case> cases = {
        {"0x0100 and 5, low first",
         num(0x0100),
         num(5),
         0,
         {"\tclr _code_tmp_T++++", "\tmov w, #1", "\tmov _code_tmp_T++++, w", "\tmov w, #5", "\tmov _code_tmp_T++++, w",
          "\tclr _code_tmp_T++++"}},
        {"8-bit variable and 16-bit variable, high first",
         var("_x", 8),
         var("_v", 16),
         1,
         {"\tbank _x", "\tclr _code_tmp_T++++", "\tmov w, _x", "\tmov _code_tmp_T++++, w", "\tbank _v", "\tmov w, _v+1",
          "\tmov _code_tmp_T++++, w", "\tmov w, _v", "\tmov _code_tmp_T++++, w"}},
        {"16-bit code and 8-bit code, low first",
         code("\tcall _f", 16),
         code("\tcall _g", 8),
         0,
         {"\tcall _f", "\txor _code_tmp_T++++, w", "\txor w, _code_tmp_T====", "\txor _code_tmp_T====, w",
          "\tmov _code_tmp_T++++, w", "\tcall _g", "\tmov _code_tmp_T++++, w", "\tclr _code_tmp_T++++"}},
        {"16-bit code and 8-bit code, high first",
         code("\tcall _f", 16),
         code("\tcall _g", 8),
         1,
         {"\tcall _f", ctl(1), "\tmov _code_tmp_T++++, w", "\tcall _g", "\tclr _code_tmp_T++++",
          "\tmov _code_tmp_T++++, w"}},
        {"0 and 0x3400, high first",
         num(0),
         num(0x3400),
         1,
         {"\tclr _code_tmp_T++++", "\tclr _code_tmp_T++++", "\tmov w, #52", "\tmov _code_tmp_T++++, w",
          "\tclr _code_tmp_T++++"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSXTarget target;
        Record a = c.a();
        Record b = c.b();
        Record r = gen_test::operator_record(OP_MUL);
        // Two lines already in place show that the generator appends at the given position instead
        // of starting at 0.
        r->lines.at(0)->assign("\tbank _x");
        r->lines.at(1)->assign("\tinc _x");
        std::uint16_t position = 2;
        target.gen_move(a.get(), b.get(), r.get(), &position, 3, c.high_first);
        // The position moves on by one for each line written: the six lines of the first case
        // leave it at 8.
        EXPECT_EQ(position, 2 + c.expected.size());
        Lines all = gen_test::record_lines(*r);
        ASSERT_GE(all.size(), 2u);
        EXPECT_EQ(Lines(all.begin() + 2, all.begin() + position), c.expected);
        // The operands keep their kinds.
        EXPECT_NE(a->opcode, OP_NONE);
        EXPECT_NE(b->opcode, OP_NONE);
    }
    EXPECT_EQ(reports(), Lines{});
}

TEST_F(SxMove, AnOperandOfNoKindIsReportedAndTheOtherStillMoved) {
    CSXTarget target;
    Record a = gen_test::operator_record(OP_NONE);
    Record b = gen_test::constant(7);
    Record r = gen_test::operator_record(OP_MUL);
    std::uint16_t position = 0;
    target.gen_move(a.get(), b.get(), r.get(), &position, 3, 0);
    EXPECT_EQ(reports(), Lines{"line    4: Code error #pic57"});
    // The skipped operand claims no temporaries, so just the two bytes of 7 are staged.
    EXPECT_EQ(gen_test::record_lines(*r), (Lines{"\tmov w, #7", "\tmov _code_tmp_T++++, w", "\tclr _code_tmp_T++++"}));
}

}  // namespace
