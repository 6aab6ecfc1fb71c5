// The 14-bit PIC target's relational comparisons and equality tests: their
// lines, their refusals, and the 1 or 0 the lines leave in the simulator.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "compiler/targets/pic14/tests/pic14_gen_test_support.h"
#include "compiler/frontend/compiler/compiler.h"
#include "compiler/frontend/symbols/named_list.h"

namespace {

using namespace gen_test;

// Tests on this fixture call the generators directly and read the messages through reports(). A
// test that expects an exact list of messages clears them before each further case, while a test
// that expects none can check once at its end.
class Pic14Compare : public target_test::CompileCollector {};

struct LineCase {
    const char* what;
    std::function<Record()> a;
    std::function<Record()> b;
    std::uint16_t width;
    Lines expected;
};

// The one-byte form computes a - b with b in W, or k - b when a is a constant k, and then reads C,
// which the chip clears on a borrow. movlw leaves the flags alone, so W can be set to 1 between
// the subtraction and the test. With a = 3 and b = 5 the subtraction borrows, btfsc skips the clrw
// and W stays 1; with btfss in its place the clrw runs and W becomes 0.
TEST_F(Pic14Compare, BorrowAndNoBorrowLines) {
    // One pair of operands serves both generators, so the two lists differ in the skip instruction
    // that tests the carry and, in the two-byte form, in the values loaded before the early exits.
    // The operands are functions rather than records because a call turns its operands into
    // OP_NONE, and each case is generated twice.
    struct TwinCase {
        const char* what;
        std::function<Record()> a;
        std::function<Record()> b;
        std::uint16_t width;
        Lines borrow;     // gen_compare_borrow
        Lines no_borrow;  // gen_compare_no_borrow
    };
    // The two-byte form subtracts the high bytes first and tests both C and Z of that one
    // subtraction. Against 300, which is 1 * 256 + 44, v = 0x0200 gives 2 - 1: no borrow and not
    // zero, so the second goto leaves with W = 0. For v = 299 the high bytes are equal, the low
    // bytes give 43 - 44, and the borrow leaves W = 1. The operands' widths choose this form: x
    // against v takes it in an 8-bit expression, while two 8-bit operands in a 16-bit expression
    // keep the short form.
    const std::vector<TwinCase> cases = {
        {"x < y and x >= y",
         [] { return var("x", 8); },
         [] { return var("y", 8); },
         8,
         {"\tmovf y, W", "\tsubwf x, W", "\tmovlw 1", "\tbtfsc STATUS, C", "\tclrw"},
         {"\tmovf y, W", "\tsubwf x, W", "\tmovlw 1", "\tbtfss STATUS, C", "\tclrw"}},
        {"x > 3 reaches the operation as (3, x)",
         [] { return constant(3); },
         [] { return var("x", 8); },
         8,
         {"\tmovf x, W", "\tsublw D'3'", "\tmovlw 1", "\tbtfsc STATUS, C", "\tclrw"},
         {"\tmovf x, W", "\tsublw D'3'", "\tmovlw 1", "\tbtfss STATUS, C", "\tclrw"}},
        {"an 8-bit comparison in a 16-bit expression",
         [] { return var("x", 8); },
         [] { return constant(7); },
         16,
         {"\tmovlw D'7'", "\tsubwf x, W", "\tmovlw 1", "\tbtfsc STATUS, C", "\tclrw", "\tclrf _code_tmp_T++++",
          ctl_crlf(-1)},
         {"\tmovlw D'7'", "\tsubwf x, W", "\tmovlw 1", "\tbtfss STATUS, C", "\tclrw", "\tclrf _code_tmp_T++++",
          ctl_crlf(-1)}},
        {"x < code",
         [] { return var("x", 8); },
         [] { return code({"\tcall _f"}, 8); },
         8,
         {"\tcall _f", "\tsubwf x, W", "\tmovlw 1", "\tbtfsc STATUS, C", "\tclrw"},
         {"\tcall _f", "\tsubwf x, W", "\tmovlw 1", "\tbtfss STATUS, C", "\tclrw"}},
        {"code < 9",
         [] { return code({"\tcall _f"}, 8); },
         [] { return constant(9); },
         8,
         {"\tcall _f", "\tmovwf _code_tmp_T++++", "\tmovlw D'9'", "\tsubwf _code_tmp_T----, W", "\tmovlw 1",
          "\tbtfsc STATUS, C", "\tclrw"},
         {"\tcall _f", "\tmovwf _code_tmp_T++++", "\tmovlw D'9'", "\tsubwf _code_tmp_T----, W", "\tmovlw 1",
          "\tbtfss STATUS, C", "\tclrw"}},
        {"code < code",
         [] { return code({"\tcall _f"}, 8); },
         [] { return code({"\tcall _g"}, 8); },
         8,
         {"\tcall _f", "\tmovwf _code_tmp_T++++", "\tcall _g", "\tsubwf _code_tmp_T----, W", "\tmovlw 1",
          "\tbtfsc STATUS, C", "\tclrw"},
         {"\tcall _f", "\tmovwf _code_tmp_T++++", "\tcall _g", "\tsubwf _code_tmp_T----, W", "\tmovlw 1",
          "\tbtfss STATUS, C", "\tclrw"}},
        {"16-bit variable against 300",
         [] { return var("v", 16); },
         [] { return constant(300); },
         16,
         {"\tmovlw D'1'", "\tsubwf v+1, W", "\tmovlw 1", "\tbtfss STATUS, C", "\tgoto label_0007", "\tmovlw 0",
          "\tbtfss STATUS, Z", "\tgoto label_0007", "\tmovlw D'44'", "\tsubwf v, W", "\tmovlw 1", "\tbtfsc STATUS, C",
          "\tclrw", "label_0007"},
         {"\tmovlw D'1'", "\tsubwf v+1, W", "\tmovlw 0", "\tbtfss STATUS, C", "\tgoto label_0007", "\tmovlw 1",
          "\tbtfss STATUS, Z", "\tgoto label_0007", "\tmovlw D'44'", "\tsubwf v, W", "\tmovlw 1", "\tbtfss STATUS, C",
          "\tclrw", "label_0007"}},
        {"5 against a 16-bit variable: the constant's high byte is D'0'",
         [] { return constant(5); },
         [] { return var("v", 16); },
         16,
         {"\tmovf v+1, W", "\tsublw D'0'", "\tmovlw 1", "\tbtfss STATUS, C", "\tgoto label_0007", "\tmovlw 0",
          "\tbtfss STATUS, Z", "\tgoto label_0007", "\tmovf v, W", "\tsublw D'5'", "\tmovlw 1", "\tbtfsc STATUS, C",
          "\tclrw", "label_0007"},
         {"\tmovf v+1, W", "\tsublw D'0'", "\tmovlw 0", "\tbtfss STATUS, C", "\tgoto label_0007", "\tmovlw 1",
          "\tbtfss STATUS, Z", "\tgoto label_0007", "\tmovf v, W", "\tsublw D'5'", "\tmovlw 1", "\tbtfss STATUS, C",
          "\tclrw", "label_0007"}},
        {"8-bit variable against a 16-bit variable",
         [] { return var("x", 8); },
         [] { return var("v", 16); },
         8,
         {"\tmovf v+1, W", "\tsublw 0", "\tmovlw 1", "\tbtfss STATUS, C", "\tgoto label_0007", "\tmovlw 0",
          "\tbtfss STATUS, Z", "\tgoto label_0007", "\tmovf v, W", "\tsubwf x, W", "\tmovlw 1", "\tbtfsc STATUS, C",
          "\tclrw", "label_0007"},
         {"\tmovf v+1, W", "\tsublw 0", "\tmovlw 0", "\tbtfss STATUS, C", "\tgoto label_0007", "\tmovlw 1",
          "\tbtfss STATUS, Z", "\tgoto label_0007", "\tmovf v, W", "\tsubwf x, W", "\tmovlw 1", "\tbtfss STATUS, C",
          "\tclrw", "label_0007"}},
        {"x++ < y: the increment after",
         [] { return var("x", 8, UO_POST_INC); },
         [] { return var("y", 8); },
         8,
         {"\tmovf y, W", "\tsubwf x, W", "\tmovlw 1", "\tbtfsc STATUS, C", "\tclrw", "\tincf x, F"},
         {"\tmovf y, W", "\tsubwf x, W", "\tmovlw 1", "\tbtfss STATUS, C", "\tclrw", "\tincf x, F"}},
    };
    CPICTarget target;
    for (const TwinCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool borrow : {true, false}) {
            // Setting the label counter back to 7 in each pass lets both expected lists use
            // label_0007. Without it the second generator would draw a later number and the
            // two-byte cases would fail.
            LabelsFrom labels(7);
            // The previous pass has used up its operands, so new ones are built here. OP_LT is a
            // starting value for r even when >= is being generated; the call replaces it with
            // OP_CODE.
            Record a = c.a(), b = c.b(), r = operator_record(OP_LT);
            if (borrow)
                target.gen_compare_borrow(a.get(), b.get(), r.get(), c.width, 4);
            else
                target.gen_compare_no_borrow(a.get(), b.get(), r.get(), c.width, 4);
            EXPECT_EQ(record_lines(*r), borrow ? c.borrow : c.no_borrow);
            EXPECT_EQ(r->opcode, OP_CODE);
            // The result is 1 or 0, so r stays 8 bits wide even where the expression width passed
            // in is 16.
            EXPECT_EQ(r->width, 8);
            EXPECT_EQ(a->opcode, OP_NONE);
            EXPECT_EQ(b->opcode, OP_NONE);
        }
    }
    EXPECT_TRUE(reports().empty());
}

// A comparison that needs two bytes is refused when either operand is code, whichever side it
// stands on and even if the code itself is 8 bits wide, as in 300 < code. The refusal still
// finishes the bookkeeping: both operands become OP_NONE and r becomes 8-bit OP_CODE with no
// lines, the same shape a successful call leaves.
TEST_F(Pic14Compare, SixteenBitComparisonOfCodeIsTooComplicated) {
    struct Case {
        const char* what;
        std::function<Record()> a;
        std::function<Record()> b;
    };
    // The case written as w > code passes the code first, because a greater-than reaches the
    // borrow generator with its operands exchanged.
    const std::vector<Case> cases = {
        {"(x + y) < z: every sum is 16 bits wide", [] { return code({"\tcall _sum"}, 16); },
         [] { return var("z", 8); }},
        {"w > code", [] { return code({"\tcall _f"}, 8); }, [] { return var("w", 16); }},
        {"300 < code", [] { return constant(300); }, [] { return code({"\tcall _f"}, 8); }},
    };
    CPICTarget target;
    for (const Case& c : cases) {
        for (bool borrow : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (borrow ? ", borrow" : ", no borrow"));
            clear_reports();
            Record a = c.a(), b = c.b(), r = operator_record(OP_LT);
            if (borrow)
                target.gen_compare_borrow(a.get(), b.get(), r.get(), 16, 4);
            else
                target.gen_compare_no_borrow(a.get(), b.get(), r.get(), 16, 4);
            EXPECT_EQ(reports(), (Lines{"line    5: One of the 16-bit expressions is too complicated"}));
            EXPECT_EQ(record_lines(*r), Lines{});
            EXPECT_EQ(a->opcode, OP_NONE);
            EXPECT_EQ(b->opcode, OP_NONE);
            EXPECT_EQ(r->opcode, OP_CODE);
            EXPECT_EQ(r->width, 8);
        }
    }
    // x < (y - z) with 8-bit variables: the difference is 8 bits wide.
    clear_reports();
    // Code is accepted as long as one byte is enough. Both operands and the expression are 8 bits
    // wide here, so y - z is left in W and can be subtracted from x. The check is for the absence
    // of a message, not for the lines.
    Record a = var("x", 8), b = code({"\tmovf z, W", "\tsubwf y, W"}, 8), r = operator_record(OP_LT);
    target.gen_compare_borrow(a.get(), b.get(), r.get(), 8, 4);
    EXPECT_TRUE(reports().empty());
}

// Equality reads Z instead of C, so the direction of the subtraction does not matter and the
// operands may be exchanged to get shorter or simpler code. A zero difference makes btfss skip the
// clrw, which gives 1 for ==; a nonzero difference makes btfsc skip it, which gives 1 for !=.
TEST_F(Pic14Compare, EqualityLines) {
    // op is given both to r and to gen_equality. level decides whether a subtraction may be
    // dropped: for x != 0, levels 0 and 1 give the same five lines and level 2 gives four.
    struct EqCase {
        const char* what;
        std::function<Record()> a;
        std::function<Record()> b;
        std::int32_t op;
        std::int16_t level;
        Lines expected;
    };
    // The level 2 shortcut applies to != 0 on an 8-bit variable, from either side; == 0, code and
    // 16-bit variables keep their subtraction. The two-byte form tests the low bytes first. For v
    // == 300 a low byte other than 44 loads 0 and jumps to label_0008, and a match goes on to
    // label_0007, where the high byte decides. v = 0x022C passes the first test with 44, then 1 -
    // 2 is not zero and the clrw leaves 0.
    const std::vector<EqCase> cases = {
        {"x == y",
         [] { return var("x", 8); },
         [] { return var("y", 8); },
         OP_EQ,
         2,
         {"\tmovf x, W", "\tsubwf y, W", "\tmovlw 1", "\tbtfss STATUS, Z", "\tclrw"}},
        {"x != y",
         [] { return var("x", 8); },
         [] { return var("y", 8); },
         OP_NE,
         2,
         {"\tmovf x, W", "\tsubwf y, W", "\tmovlw 1", "\tbtfsc STATUS, Z", "\tclrw"}},
        {"x != 0 at level 0",
         [] { return var("x", 8); },
         [] { return constant(0); },
         OP_NE,
         0,
         {"\tmovf x, W", "\tsublw D'0'", "\tmovlw 1", "\tbtfsc STATUS, Z", "\tclrw"}},
        {"x != 0 at level 1",
         [] { return var("x", 8); },
         [] { return constant(0); },
         OP_NE,
         1,
         {"\tmovf x, W", "\tsublw D'0'", "\tmovlw 1", "\tbtfsc STATUS, Z", "\tclrw"}},
        // The load of the variable sets Z itself; W still becomes 1 or 0.
        {"x != 0 at level 2",
         [] { return var("x", 8); },
         [] { return constant(0); },
         OP_NE,
         2,
         {"\tmovf x, W", "\tmovlw 1", "\tbtfsc STATUS, Z", "\tclrw"}},
        {"0 != x at level 2: as x != 0",
         [] { return constant(0); },
         [] { return var("x", 8); },
         OP_NE,
         2,
         {"\tmovf x, W", "\tmovlw 1", "\tbtfsc STATUS, Z", "\tclrw"}},
        {"code != 0 at level 2",
         [] { return code({"\tcall _f"}, 8); },
         [] { return constant(0); },
         OP_NE,
         2,
         {"\tcall _f", "\tsublw D'0'", "\tmovlw 1", "\tbtfsc STATUS, Z", "\tclrw"}},
        {"0 == x at level 2",
         [] { return constant(0); },
         [] { return var("x", 8); },
         OP_EQ,
         2,
         {"\tmovf x, W", "\tsublw D'0'", "\tmovlw 1", "\tbtfss STATUS, Z", "\tclrw"}},
        {"0 == x at level 0",
         [] { return constant(0); },
         [] { return var("x", 8); },
         OP_EQ,
         0,
         {"\tmovlw D'0'", "\tsubwf x, W", "\tmovlw 1", "\tbtfss STATUS, Z", "\tclrw"}},
        {"a variable first and 8-bit code second are exchanged",
         [] { return var("y", 8); },
         [] { return code({"\tcall _f"}, 8); },
         OP_EQ,
         0,
         {"\tcall _f", "\tsubwf y, W", "\tmovlw 1", "\tbtfss STATUS, Z", "\tclrw"}},
        {"code == code",
         [] { return code({"\tcall _f"}, 8); },
         [] { return code({"\tcall _g"}, 8); },
         OP_EQ,
         0,
         {"\tcall _f", "\tmovwf _code_tmp_T++++", "\tcall _g", "\tsubwf _code_tmp_T----, W", "\tmovlw 1",
          "\tbtfss STATUS, Z", "\tclrw"}},
        {"v == 300",
         [] { return var("v", 16); },
         [] { return constant(300); },
         OP_EQ,
         2,
         {"\tmovf v, W", "\tsublw D'44'", "\tbtfsc STATUS, Z", "\tgoto label_0007", "\tmovlw 0", "\tgoto label_0008",
          "label_0007", "\tmovf v+1, W", "\tsublw D'1'", "\tmovlw 1", "\tbtfss STATUS, Z", "\tclrw", "label_0008"}},
        {"v != 300",
         [] { return var("v", 16); },
         [] { return constant(300); },
         OP_NE,
         2,
         {"\tmovf v, W", "\tsublw D'44'", "\tbtfsc STATUS, Z", "\tgoto label_0007", "\tmovlw 1", "\tgoto label_0008",
          "label_0007", "\tmovf v+1, W", "\tsublw D'1'", "\tmovlw 1", "\tbtfsc STATUS, Z", "\tclrw", "label_0008"}},
        {"v != 0: the 16-bit form is not shortened",
         [] { return var("v", 16); },
         [] { return constant(0); },
         OP_NE,
         2,
         {"\tmovf v, W", "\tsublw D'0'", "\tbtfsc STATUS, Z", "\tgoto label_0007", "\tmovlw 1", "\tgoto label_0008",
          "label_0007", "\tmovf v+1, W", "\tsublw D'0'", "\tmovlw 1", "\tbtfsc STATUS, Z", "\tclrw", "label_0008"}},
        {"(x + y) == z: the sum's high byte against 0",
         [] { return code({"\tcall _sum"}, 16); },
         [] { return var("z", 8); },
         OP_EQ,
         2,
         {"\tcall _sum", "\tsubwf z, W", "\tbtfsc STATUS, Z", "\tgoto label_0007", "\tmovlw 0", "\tgoto label_0008",
          "label_0007", "\tmovf _code_tmp_T++++, W", ctl(-1), "\tsublw 0", "\tmovlw 1", "\tbtfss STATUS, Z", "\tclrw",
          "label_0008"}},
        {"16-bit variable == 8-bit code: the code comes first, its high byte 0",
         [] { return var("v", 16); },
         [] { return code({"\tcall _f"}, 8); },
         OP_EQ,
         2,
         {"\tcall _f", "\tsubwf v, W", "\tbtfsc STATUS, Z", "\tgoto label_0007", "\tmovlw 0", "\tgoto label_0008",
          "label_0007", "\tclrw", "\tsubwf v+1, W", "\tmovlw 1", "\tbtfss STATUS, Z", "\tclrw", "label_0008"}},
        {"8-bit variable != 0x1234",
         [] { return var("x", 8); },
         [] { return constant(0x1234); },
         OP_NE,
         0,
         {"\tmovf x, W", "\tsublw D'52'", "\tbtfsc STATUS, Z", "\tgoto label_0007", "\tmovlw 1", "\tgoto label_0008",
          "label_0007", "\tmovlw 0", "\tsublw D'18'", "\tmovlw 1", "\tbtfsc STATUS, Z", "\tclrw", "label_0008"}},
        {"++x == y",
         [] { return var("x", 8, UO_PRE_INC); },
         [] { return var("y", 8, UO_POST_DEC); },
         OP_EQ,
         0,
         {"\tincf x, F", "\tmovf x, W", "\tsubwf y, W", "\tmovlw 1", "\tbtfss STATUS, Z", "\tclrw", "\tdecf y, F"}},
    };
    CPICTarget target;
    for (const EqCase& c : cases) {
        SCOPED_TRACE(c.what);
        LabelsFrom labels(7);
        Record a = c.a(), b = c.b(), r = operator_record(c.op);
        // The expression width is 8 in all these cases, so the two-byte lines come from the widths
        // of the operands themselves. The narrower operand counts as having a high byte of 0: x
        // against 0x1234 loads 0 and subtracts it from 18, which can never be zero, so x != 0x1234
        // gives 1 for any x.
        target.gen_equality(a.get(), b.get(), r.get(), c.op, c.level, 8, 4);
        EXPECT_EQ(record_lines(*r), c.expected);
        EXPECT_EQ(r->opcode, OP_CODE);
        EXPECT_EQ(r->width, 8);
        EXPECT_EQ(a->opcode, OP_NONE);
        EXPECT_EQ(b->opcode, OP_NONE);
    }
    EXPECT_TRUE(reports().empty());
}

// The failures leave different states behind. Two 16-bit code operands are refused, yet r still
// becomes code. An operator other than == and != stops the call with the operands and the opcode
// of r unchanged. An operand of no known kind is reported once for each byte that had to be
// loaded.
TEST_F(Pic14Compare, EqualityRefusalsAndCodeErrors) {
    CPICTarget target;
    {
        // (x + y) == (z + w): both 16-bit code.
        Record a = code({"\tcall _f"}, 16), b = code({"\tcall _g"}, 16), r = operator_record(OP_EQ);
        // One 16-bit code operand is accepted against an 8-bit variable, as the lines for (x + y)
        // == z show; here both sides are 16-bit code and the call gives up without writing any
        // line.
        target.gen_equality(a.get(), b.get(), r.get(), OP_EQ, 2, 8, 4);
        EXPECT_EQ(reports(), (Lines{"line    5: One of the 16-bit expressions is too complicated"}));
        EXPECT_EQ(record_lines(*r), Lines{});
        EXPECT_EQ(a->opcode, OP_NONE);
        EXPECT_EQ(r->opcode, OP_CODE);
        EXPECT_EQ(r->width, 8);
    }
    {
        clear_reports();
        Record a = var("x", 8, UO_PRE_INC), b = var("y", 8), r = operator_record(OP_LT);
        // The prefix increment is written before the operator is found to be wrong, so it stays in
        // r although no comparison follows it.
        target.gen_equality(a.get(), b.get(), r.get(), OP_LT, 2, 8, 4);
        EXPECT_EQ(reports(), (Lines{"line    5: Code error #pic30"}));
        EXPECT_EQ(record_lines(*r), (Lines{"\tincf x, F"}));
        EXPECT_EQ(a->opcode, OP_VAR);
        EXPECT_EQ(b->opcode, OP_VAR);
        EXPECT_EQ(r->opcode, OP_LT);
    }
    struct Case {
        const char* what;
        std::uint16_t other_width;
        bool bad_first;
        Lines messages;
    };
    // Each combination of position and byte has its own error number. With a 16-bit partner, a bad
    // first operand gives 33 and then 35, and a bad second one gives 34 and then 36, so the number
    // alone tells which load failed.
    const std::vector<Case> cases = {
        {"8-bit, first", 8, true, {"line    5: Code error #pic31"}},
        {"8-bit, second", 8, false, {"line    5: Code error #pic32"}},
        {"16-bit, first", 16, true, {"line    5: Code error #pic33", "line    5: Code error #pic35"}},
        {"16-bit, second", 16, false, {"line    5: Code error #pic34", "line    5: Code error #pic36"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clear_reports();
        // An OP_NONE record plays the operand that cannot be loaded. Its width is set to 8, which
        // leaves the width of y to choose between the one-byte and the two-byte form.
        Record bad = operator_record(OP_NONE), y = var("y", c.other_width), r = operator_record(OP_EQ);
        bad->width = 8;
        CExprOp* a = c.bad_first ? bad.get() : y.get();
        CExprOp* b = c.bad_first ? y.get() : bad.get();
        target.gen_equality(a, b, r.get(), OP_EQ, 0, 8, 4);
        EXPECT_EQ(reports(), c.messages);
    }
}

TEST_F(Pic14Compare, TheShortenedNotEqualCountsTheInstructionItSaves) {
    // The count of saved instructions is read from a CCompiler, so this test calls the target that
    // the compiler holds instead of a CPICTarget of its own. The device scope is declared first
    // and therefore outlives the compiler.
    target_test::DeviceScope chip("PIC16F84");
    CCompiler compiler(new CNamedList(""), new CPICTarget);
    CTarget* target = compiler.target();
    struct Case {
        std::function<Record()> a;
        std::int32_t op;
        std::int16_t level;
        int saved;
    };
    // The second operand is the constant 0 in each case. != on a variable at level 2 drops the
    // sublw and counts 1; at level 1, with ==, or with code as the operand, the subtraction stays
    // and nothing is counted.
    const std::vector<Case> cases = {
        {[] { return var("x", 8); }, OP_NE, 2, 1},
        {[] { return var("x", 8); }, OP_NE, 1, 0},
        {[] { return var("x", 8); }, OP_EQ, 2, 0},
        {[] { return code({"\tcall _f"}, 8); }, OP_NE, 2, 0},
    };
    for (const Case& c : cases) {
        // One compiler serves all the cases, so the test measures the change in the counter and
        // not its value.
        const int before = compiler.instructions_saved();
        Record a = c.a(), b = constant(0), r = operator_record(c.op);
        target->gen_equality(a.get(), b.get(), r.get(), c.op, c.level, 8, 0);
        EXPECT_EQ(compiler.instructions_saved() - before, c.saved);
    }
}

// ---------------------------------------------------------------- in the simulator

TEST(Pic14CompareRun, EveryKindOfOperandGivesOneOrZero) {
    CCompileContext context;
    target_test::ConnectedCompile compile;  // the labels of the generators
    ZEK_REQUIRE_GPUTILS();
    SimBatch batch;
    // Two generators cover four relations: x > y is y < x, and x <= y is y >= x. For 5 > 3 the
    // borrow generator receives (3, 5), 3 - 5 borrows and the result is 1. holds takes the values
    // in source order, so a wrong swap shows up as a wrong result.
    struct Relation {
        const char* text;
        bool borrow;
        bool swapped;  // the expression code passes (y, x)
        std::function<bool(unsigned, unsigned)> holds;
    };
    const std::vector<Relation> relations = {
        {"<", true, false, [](unsigned x, unsigned y) { return x < y; }},
        {">", true, true, [](unsigned x, unsigned y) { return x > y; }},
        {">=", false, false, [](unsigned x, unsigned y) { return x >= y; }},
        {"<=", false, true, [](unsigned x, unsigned y) { return x <= y; }},
    };
    for (const Relation& rel : relations) {
        // The lambda holds its own copy of rel, so it stays usable after the loop has moved on.
        // Operands arrive in source order and are exchanged here.
        const BinaryGen gen = [rel](CPICTarget& t, CExprOp* a, CExprOp* b, CExprOp* r) {
            CExprOp* first = rel.swapped ? b : a;
            CExprOp* second = rel.swapped ? a : b;
            if (rel.borrow)
                t.gen_compare_borrow(first, second, r, 8, 0);
            else
                t.gen_compare_no_borrow(first, second, r, 8, 0);
        };
        const BinaryGen gen16 = [rel](CPICTarget& t, CExprOp* a, CExprOp* b, CExprOp* r) {
            CExprOp* first = rel.swapped ? b : a;
            CExprOp* second = rel.swapped ? a : b;
            if (rel.borrow)
                t.gen_compare_borrow(first, second, r, 16, 0);
            else
                t.gen_compare_no_borrow(first, second, r, 16, 0);
        };
        // The rule ignores the 16-bit argument that follows each value: the outcome depends on the
        // two values, compared as unsigned numbers, and the result is 8 bits wide whatever the
        // operands are.
        const BinaryRule rule = [rel](unsigned a, std::uint16_t, unsigned b, std::uint16_t) {
            return Expected{rel.holds(a, b) ? 1u : 0u, 8};
        };
        for (Kind ka : all_kinds()) {
            for (Kind kb : all_kinds()) {
                if (ka == Kind::K && kb == Kind::K) continue;
                for (const auto& [va, vb] : value_pairs()) {
                    // The width is asked for together with the value, so it is worked out again
                    // for each pair. One code operand is enough to leave out a two-byte
                    // comparison, since a refused call gives no lines to run.
                    const bool sixteen = kind_width(ka, va) == 16 || kind_width(kb, vb) == 16;
                    if (sixteen && (is_code(ka) || is_code(kb))) continue;  // refused
                    batch.add(binary_case(rel.text, ka, va, kb, vb, gen, rule));
                }
                // The 16-bit expression is tried with one value pair, and just for two 8-bit
                // operands, the combination for which the generator adds a cleared high byte.
                const auto [va, vb] = value_pairs()[0];
                if (kind_width(ka, va) == 8 && kind_width(kb, vb) == 8)
                    batch.add(binary_case(rel.text, ka, va, kb, vb, gen16, rule, true));
            }
        }
    }
    batch.run();
}

// Each operator and level is a case of its own, so that the runs share the
// machine's cores.
struct EqualityLevel {
    std::int32_t op;
    std::int16_t level;
};

// The result, such as Equal_Level0, becomes part of a test name. GoogleTest accepts letters,
// digits and underscores there, so the operator is spelled out, and names must differ within the
// suite.
std::string equality_level_name(const EqualityLevel& e) {
    return std::string(e.op == OP_EQ ? "Equal" : "NotEqual") + "_Level" + std::to_string(e.level);
}

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of EqualityLevel. Without it a failure would show the parameter as raw bytes.
void PrintTo(const EqualityLevel& e, std::ostream* out) { *out << equality_level_name(e); }

class Pic14EqualityRun : public ::testing::TestWithParam<EqualityLevel> {};

TEST_P(Pic14EqualityRun, EqualityGivesOneOrZeroAtEveryLevel) {
    CCompileContext context;
    target_test::ConnectedCompile compile;  // the labels of the generators
    ZEK_REQUIRE_GPUTILS();
    SimBatch batch;
    const std::int32_t op = GetParam().op;
    const std::int16_t level = GetParam().level;
    const BinaryGen gen = [op, level](CPICTarget& t, CExprOp* a, CExprOp* b, CExprOp* r) {
        t.gen_equality(a, b, r, op, level, 8, 0);
    };
    // Comparing two truth values covers both operators. For 5 and 5 with != it is true == false,
    // which gives 0; for 5 and 3 with != it is false == false, which gives 1.
    const BinaryRule rule = [op](unsigned a, std::uint16_t, unsigned b, std::uint16_t) {
        return Expected{(a == b) == (op == OP_EQ) ? 1u : 0u, 8};
    };
    const std::string text = std::string(op == OP_EQ ? "==" : "!=") + " at level " + std::to_string(level);
    for (Kind ka : all_kinds()) {
        for (Kind kb : all_kinds()) {
            if (ka == Kind::K && kb == Kind::K) continue;
            for (const auto& [va, vb] : value_pairs()) {
                // Equality is less strict than the relations above: a two-byte test is left out
                // when both operands are code, while code on one side stays in.
                const bool sixteen = kind_width(ka, va) == 16 || kind_width(kb, vb) == 16;
                if (sixteen && is_code(ka) && is_code(kb)) continue;  // refused
                batch.add(binary_case(text, ka, va, kb, vb, gen, rule));
            }
            // Against the constant 0: r = (x != 0) stores 1 or 0, never x.
            if (kb != Kind::K && ka != Kind::K) {
                // 0x100 has a low byte of 0, so a 16-bit operand passes the low-byte test and the
                // high byte must decide. Placing the constant 0 on either side also runs the
                // exchange of operands that level 2 makes.
                for (unsigned v : {0u, 5u, 0x100u}) {
                    batch.add(binary_case(text, ka, v, Kind::K, 0, gen, rule));
                    batch.add(binary_case(text, Kind::K, 0, kb, v, gen, rule));
                }
            }
        }
    }
    batch.run();
}

// Level 1 has no run of its own here. The lambda supplies the last part of each test name, which
// would otherwise be a bare index.
INSTANTIATE_TEST_SUITE_P(Pic14CompareRun, Pic14EqualityRun,
                         ::testing::Values(EqualityLevel{OP_EQ, 0}, EqualityLevel{OP_EQ, 2}, EqualityLevel{OP_NE, 0},
                                           EqualityLevel{OP_NE, 2}),
                         [](const ::testing::TestParamInfo<EqualityLevel>& e) { return equality_level_name(e.param); });

}  // namespace
