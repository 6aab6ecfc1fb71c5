// The SX target's relational and equality generators: their lines over the
// operand kinds and widths, the zero high byte of a 16-bit expression, the
// shortcut of != 0, folded constant pairs and the refusals.
#include <gtest/gtest.h>

#include <vector>

#include "compiler/targets/sx/tests/sx_gen_test_support.h"

namespace {

using namespace sx_test;

// Pins the exact SX assembly written for <, >=, == and !=, and the reports given when a pair of
// operands is refused. Small wrappers bring the generator calls to one signature; the tests pass
// them, with tables of operand pairs, to the fixture's check, or to generate where the outcome
// itself is examined. Relational answers come from the carry of a subtraction (3.0 in the status
// register, clear after a borrow) and equality from the zero flag (3.2). Many expected lists are
// joined from an operand part, a tail that turns the flag into 0 or 1 and, in a 16-bit expression,
// a zero high byte. Reports add up between runs, so they are cleared before a second check.
class SxCompare : public GenTest {};

// a < b holds exactly when a - b borrows, so "less" is asked of the borrow generator with the
// operands in source order.
const Gen LESS = [](CSXTarget& t, CExprOp* a, CExprOp* b, CExprOp* r, std::uint16_t w) {
    t.gen_compare_borrow(a, b, r, w, 3);
};
// The same subtraction with the opposite reading of the carry: no borrow means a >= b, equality
// included.
const Gen NOT_LESS = [](CSXTarget& t, CExprOp* a, CExprOp* b, CExprOp* r, std::uint16_t w) {
    t.gen_compare_no_borrow(a, b, r, w, 3);
};
// Builds a generator for one operator and one optimisation level. The lambda captures by value
// because it outlives this call; references to op and level would dangle by the time check runs
// it.
Gen equality(std::int32_t op, std::int16_t level) {
    return [=](CSXTarget& t, CExprOp* a, CExprOp* b, CExprOp* r, std::uint16_t w) {
        t.gen_equality(a, b, r, op, level, w, 3);
    };
}

// A comparison yields 0 or 1 in W, so the upper half of a 16-bit expression is a cleared
// temporary. It comes after the tail because W must already hold the answer, and clearing a file
// register leaves W alone.
const Lines ZERO_HIGH = {"\tclr _code_tmp_T++++", gen_test::ctl_crlf(-1)};

// Joins two line lists. The left one is taken by value, so shared pieces such as the tails are not
// changed by the append. A bare braced list cannot be an operand of +, which is why the tables
// spell out Lines{...} on the left.
Lines operator+(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The SX subtracts W from a file register, so b must reach W last and a must sit in memory. A
// variable a is used in place; a constant or computed a is first parked in the temporary. In
// "_code_tmp_T-----w" the last dash is the minus sign, as in "_x-w".
TEST_F(SxCompare, EightBitRelationalLines) {
    // Loading a literal leaves the flags alone, so W can be set to 1 between the subtraction and
    // the test. snb skips the clr when the carry is clear: for 3 < 255 the subtraction borrows,
    // the clr is skipped and W stays 1. For 9 < 4 there is no borrow, and W is cleared.
    const Lines borrow_tail = {"\tmov w, #1", "\tsnb 3.0", "\tclr w"};
    // The bank line for _x has to follow the load of _y or the call, since either may leave
    // another bank selected. In the x++ row the increment comes after the tail; inc works on the
    // register, so the answer in W survives. Constant pairs read no flags at all: 0x1234 < 0x1200
    // is 4660 < 4608, which gives a plain 0.
    check(
        LESS,
        {
            {"constant < variable", num(5), var("_y", 8), 8,
             Lines{"\tmov w, #5", "\tmov _code_tmp_T++++, w", "\tbank _y", "\tmov w, _y",
                   "\tmov w, _code_tmp_T-----w"} +
                 borrow_tail,
             8},
            {"variable < constant", var("_x", 8), num(255), 8,
             Lines{"\tmov w, #255", "\tbank _x", "\tmov w, _x-w"} + borrow_tail, 8},
            {"variable < variable", var("_x", 8), var("_y", 8), 8,
             Lines{"\tbank _y", "\tmov w, _y", "\tbank _x", "\tmov w, _x-w"} + borrow_tail, 8},
            {"variable < register", var("_x", 8), var("RB", 8), 8,
             Lines{"\tmov w, RB", "\tbank _x", "\tmov w, _x-w"} + borrow_tail, 8},
            {"constant < code", num(5), code("\tcall _g", 8), 8,
             Lines{"\tmov w, #5", "\tmov _code_tmp_T++++, w", "\tcall _g", "\tmov w, _code_tmp_T-----w"} + borrow_tail,
             8},
            {"variable < code", var("_x", 8), code("\tcall _g", 8), 8,
             Lines{"\tcall _g", "\tbank _x", "\tmov w, _x-w"} + borrow_tail, 8},
            {"code < constant", code("\tcall _f", 8), num(5), 8,
             Lines{"\tcall _f", "\tmov _code_tmp_T++++, w", "\tmov w, #5", "\tmov w, _code_tmp_T-----w"} + borrow_tail,
             8},
            {"code < variable", code("\tcall _f", 8), var("_y", 8), 8,
             Lines{"\tcall _f", "\tmov _code_tmp_T++++, w", "\tbank _y", "\tmov w, _y", "\tmov w, _code_tmp_T-----w"} +
                 borrow_tail,
             8},
            {"code < code", code("\tcall _f", 8), code("\tcall _g", 8), 8,
             Lines{"\tcall _f", "\tmov _code_tmp_T++++, w", "\tcall _g", "\tmov w, _code_tmp_T-----w"} + borrow_tail,
             8},
            {"in a 16-bit expression: a zero high byte", var("_x", 8), var("_y", 8), 16,
             Lines{"\tbank _y", "\tmov w, _y", "\tbank _x", "\tmov w, _x-w"} + borrow_tail + ZERO_HIGH, 8},
            {"x++ < y: the comparison sees the old value", var("_x", 8, UO_POST_INC), var("_y", 8), 8,
             Lines{"\tbank _y", "\tmov w, _y", "\tbank _x", "\tmov w, _x-w"} + borrow_tail +
                 Lines{"\tbank _x", "\tinc _x"},
             8},
            {"two constants fold: 3 < 5", num(3), num(5), 8, {"\tmov w, #1"}, 8},
            {"two constants fold: 0x1234 < 0x1200, 16-bit expression", num(0x1234), num(0x1200), 16,
             Lines{"\tmov w, #0"} + ZERO_HIGH, 8},
        });
    // Only the skip changes against the "less" tail: sb skips the clr when the carry is set. With
    // _x equal to 7, 7 - 7 does not borrow, so W stays 1, as >= demands. The folded 5 >= 5 covers
    // the same boundary.
    check(NOT_LESS, {
                        {"variable >= constant",
                         var("_x", 8),
                         num(7),
                         8,
                         {"\tmov w, #7", "\tbank _x", "\tmov w, _x-w", "\tmov w, #1", "\tsb 3.0", "\tclr w"},
                         8},
                        {"two constants fold: 5 >= 5", num(5), num(5), 8, {"\tmov w, #1"}, 8},
                    });
}

// One operand wider than 8 bits is enough to reach these sequences; 255 still takes the 8-bit path
// and 256 does not. High bytes are compared first, and the low bytes decide only when the high
// ones are equal.
TEST_F(SxCompare, SixteenBitLess) {
    // An 8-bit variable has a zero high byte, so for x < 256 the constant's high byte, 1, settles
    // the answer as 1 without a subtraction. With 256 on the left the subtraction is reversed, b -
    // a, so the answer is 1 only for a non-zero difference without borrow; on equal low bytes the
    // jump leaves with W already 0. For two variables, 0x0105 < 0x0106 gives 1 - 1 = 0 in the high
    // bytes, falls into label_0008, and 5 - 6 borrows, leaving 1.
    check(LESS, {
                    {"8-bit variable < 256: a 16-bit comparison",
                     var("_x", 8),
                     num(256),
                     8,
                     {"\tmov w, #1", "\tand w, #255", "\tsnb 3.2", "\tjmp label_0008", "\tmov w, #1",
                      "\tjmp label_0007", "label_0008", "\tmov w, #0", "\tbank _x", "\tmov w, _x-w", "\tmov w, #1",
                      "\tsnb 3.0", "\tmov w, #0", "label_0007"},
                     8},
                    {"256 < 8-bit variable",
                     num(256),
                     var("_x", 8),
                     8,
                     {"\tmov w, #0", "\tmov _code_tmp_T++++, w",
                      "\tmov w, #1", "\tmov w, _code_tmp_T-----w",
                      "\tsnb 3.2",   "\tjmp label_0008",
                      "\tmov w, #1", "\tsb 3.0",
                      "\tmov w, #0", "\tjmp label_0007",
                      "label_0008",  "\tbank _x",
                      "\tmov w, _x", "\tmov _code_tmp_T++++, w",
                      "\tmov w, #0", "\tmov w, _code_tmp_T-----w",
                      "\tsnb 3.2",   "\tjmp label_0007",
                      "\tmov w, #1", "\tsb 3.0",
                      "\tmov w, #0", "label_0007"},
                     8},
                    {"16-bit variable < 16-bit variable, 16-bit expression",
                     var("_v", 16),
                     var("_u", 16),
                     16,
                     {"\tbank _u",
                      "\tmov w, _u+1",
                      "\tbank _v",
                      "\tmov w, _v+1-w",
                      "\tmov w, #1",
                      "\tsb 3.0",
                      "\tjmp label_0007",
                      "\tmov w, #0",
                      "\tsb 3.2",
                      "\tjmp label_0007",
                      "label_0008",
                      "\tbank _u",
                      "\tmov w, _u",
                      "\tbank _v",
                      "\tmov w, _v-w",
                      "\tmov w, #1",
                      "\tsnb 3.0",
                      "\tmov w, #0",
                      "label_0007",
                      "\tclr _code_tmp_T++++",
                      gen_test::ctl_crlf(-1)},
                     8},
                });
}

// Equal operands must give 1 here, so the low-byte step treats a zero difference differently from
// the "less" sequences.
TEST_F(SxCompare, SixteenBitNotLess) {
    // 0x1234 is split into 18 (0x12) and 52 (0x34), and the variable's bytes have the constant's
    // subtracted from them. For _v = 0x1235 the high bytes match, then 53 - 52 is non-zero without
    // borrow, so the answer is 0; for _v = 0x1234 the zero flag takes the jump while W holds 1. In
    // the last row a non-zero high byte of _v makes it larger than any 8-bit value, so W becomes 0
    // at once.
    check(NOT_LESS,
          {
              {"constant >= 16-bit variable",
               num(0x1234),
               var("_v", 16),
               8,
               {"\tmov w, #18",     "\tbank _v",        "\tmov w, _v+1-w",  "\tsnb 3.2",        "\tjmp label_0008",
                "\tmov w, #0",      "\tsnb 3.0",        "\tjmp label_0007", "\tmov w, #1",      "\tjmp label_0007",
                "label_0008",       "\tmov w, #52",     "\tbank _v",        "\tmov w, _v-w",    "\tmov w, #1",
                "\tsnb 3.2",        "\tjmp label_0007", "\tsb 3.0",         "\tjmp label_0007", "\tmov w, #0",
                "\tjmp label_0007", "label_0007"},
               8},
              {"8-bit variable >= 256",
               var("_x", 8),
               num(256),
               8,
               {"\tmov w, #1", "\tand w, #255", "\tsnb 3.2", "\tjmp label_0008", "\tmov w, #0", "\tjmp label_0007",
                "label_0008", "\tmov w, #0", "\tbank _x", "\tmov w, _x-w", "\tmov w, #1", "\tsnb 3.0",
                "\tjmp label_0007", "\tmov w, #0", "\tjmp label_0007", "label_0007"},
               8},
              {"8-bit variable >= 16-bit variable",
               var("_x", 8),
               var("_v", 16),
               16,
               {"\tmov w, #0",         "\tbank _v",
                "\tmov w, _v+1-w",     "\tsnb 3.2",
                "\tjmp label_0008",    "\tmov w, #0",
                "\tsnb 3.0",           "\tjmp label_0007",
                "\tmov w, #1",         "\tjmp label_0007",
                "label_0008",          "\tbank _v",
                "\tmov w, _v",         "\tbank _x",
                "\tmov w, _x-w",       "\tmov w, #1",
                "\tsnb 3.0",           "\tjmp label_0007",
                "\tmov w, #0",         "\tjmp label_0007",
                "label_0007",          "\tclr _code_tmp_T++++",
                gen_test::ctl_crlf(-1)},
               8},
          });
}

// A 16-bit variable beside a computed operand forces the 16-bit path, so even code of 8 bits is
// refused. The refusal writes no lines but still consumes the operands and sets an 8-bit result.
TEST_F(SxCompare, ComputedOperandsOfSixteenBitComparisonsAreRefused) {
    for (const Gen& gen : {LESS, NOT_LESS}) {
        for (std::uint16_t code_width : {8, 16}) {
            // Without this the second pass would find the earlier report as well, and the
            // comparison with a single line would fail.
            clear_reports();
            const Outcome o = generate(gen, {"refused", code("\tcall _f", code_width), var("_v", 16), 8, {}, 8});
            EXPECT_EQ(reports(), Lines{"line    4: One of the 16-bit expressions is too complicated"});
            EXPECT_EQ(o.lines, Lines{});
            EXPECT_TRUE(o.consumed);
            EXPECT_EQ(o.width, 8);
        }
    }
}

// Equality needs only the zero flag, which is the same for a - b and b - a. The generator may
// therefore load whichever operand suits it first, and computed code compared with a variable
// needs no temporary.
TEST_F(SxCompare, EightBitEquality) {
    // sb skips the clr when the zero flag is set: with _x equal to 4, 4 - 4 is 0 and W keeps the
    // 1.
    const Lines eq_tail = {"\tmov w, #1", "\tsb 3.2", "\tclr w"};
    const Lines ne_tail = {"\tmov w, #1", "\tsnb 3.2", "\tclr w"};
    // Constant pairs are not folded here as they are for < and >=: 3 == 3 is still subtracted at
    // run time, through the temporary.
    check(equality(OP_EQ, 1),
          {
              {"variable == constant", var("_x", 8), num(4), 8,
               Lines{"\tbank _x", "\tmov w, _x", "\tmov _code_tmp_T++++, w", "\tmov w, #4",
                     "\tmov w, _code_tmp_T-----w"} +
                   eq_tail,
               8},
              {"register == variable", var("RA", 8), var("_y", 8), 8,
               Lines{"\tmov w, RA", "\tbank _y", "\tmov w, _y-w"} + eq_tail, 8},
              {"variable == code: the code comes first", var("_x", 8), code("\tcall _g", 8), 8,
               Lines{"\tcall _g", "\tbank _x", "\tmov w, _x-w"} + eq_tail, 8},
              {"code == code", code("\tcall _f", 8), code("\tcall _g", 8), 8,
               Lines{"\tcall _f", "\tmov _code_tmp_T++++, w", "\tcall _g", "\tmov w, _code_tmp_T-----w"} + eq_tail, 8},
              {"two constants run at run time", num(3), num(3), 8,
               Lines{"\tmov w, #3", "\tmov _code_tmp_T++++, w", "\tmov w, #3", "\tmov w, _code_tmp_T-----w"} + eq_tail,
               8},
              {"in a 16-bit expression: a zero high byte", var("_x", 8), var("_y", 8), 16,
               Lines{"\tbank _x", "\tmov w, _x", "\tbank _y", "\tmov w, _y-w"} + eq_tail + ZERO_HIGH, 8},
          });
    // No tail follows: W keeps the variable's own value, so x = 7 yields 7 rather than 1. The and
    // with 255 changes no bit but sets the zero flag from W.
    const Lines x_ne_0 = {"\tbank _x", "\tmov w, _x", "\tand w, #255"};
    const Lines x_ne_0_full =
        Lines{"\tbank _x", "\tmov w, _x", "\tmov _code_tmp_T++++, w", "\tmov w, #0", "\tmov w, _code_tmp_T-----w"};
    // Both operand orders must give identical lines, which shows that the exchange happens before
    // the shortcut is chosen.
    check(equality(OP_NE, 2),
          {
              {"x != 0 at level 2: the value itself", var("_x", 8), num(0), 8, x_ne_0, 8},
              {"0 != x at level 2: exchanged into the same lines", num(0), var("_x", 8), 8, x_ne_0, 8},
          });
    // Level 1 keeps the operands in source order. With 0 first, the constant goes straight into W
    // and _x is subtracted from in place, so this order needs no temporary.
    check(equality(OP_NE, 1), {
                                  {"x != 0 at level 1: in full", var("_x", 8), num(0), 8, x_ne_0_full + ne_tail, 8},
                                  {"0 != x at level 1: not exchanged", num(0), var("_x", 8), 8,
                                   Lines{"\tmov w, #0", "\tbank _x", "\tmov w, _x-w"} + ne_tail, 8},
                              });
    // The operands are passed as 0 and _x, yet _x is loaded first, so the exchange applies to ==
    // too. The shortcut cannot: x = 7 would leave 7, a true value, where the answer must be 0.
    check(equality(OP_EQ, 2),
          {
              {"x == 0 at level 2: in full, the constant second", num(0), var("_x", 8), 8, x_ne_0_full + eq_tail, 8},
          });
}

// The full form takes eight lines, five for the subtraction and three for the tail, against three
// for the shortcut; the difference is the five counted.
TEST_F(SxCompare, TheShortcutCountsFiveSavedInstructions) {
    // Has to exist before the first generate call, because the savings are read from it
    // afterwards.
    target_test::ConnectedCompile compile;
    generate(equality(OP_NE, 2), {"x != 0", var("_x", 8), num(0), 8, {}, 8});
    EXPECT_EQ(compile.saved(), 5);
    generate(equality(OP_NE, 1), {"x != 0", var("_x", 8), num(0), 8, {}, 8});
    generate(equality(OP_EQ, 2), {"x == 0", var("_x", 8), num(0), 8, {}, 8});
    // The counter is a running total, so an unchanged 5 shows that neither level 1 nor == added to
    // it.
    EXPECT_EQ(compile.saved(), 5);
}

// Low bytes are compared first. A mismatch loads the final answer and jumps to label_0008, the
// end; a match goes on to the high bytes at label_0007.
TEST_F(SxCompare, SixteenBitEquality) {
    // Against a constant, the byte plus one is subtracted and the result inverted: v - (c + 1) is
    // 0xFF exactly when v equals c, and not turns that into 0 and sets the zero flag. For 0x12FF
    // the low byte 255 + 1 wraps to 0 and the high byte 18 + 1 is 19. For x == 256 the high step
    // is 0 - 2 = 0xFE, inverted to 1, so the answer is 0 for every x. Two variables are subtracted
    // directly, without the plus one.
    check(equality(OP_EQ, 2),
          {
              {"16-bit variable == 0x12FF: the bytes plus one, modulo 256 as W holds them",
               var("_v", 16),
               num(0x12FF),
               8,
               {"\tbank _v",
                "\tmov w, _v",
                "\tmov _code_tmp_T++++, w",
                "\tmov w, #0",
                "\tmov w, _code_tmp_T-----w",
                "\tnot w",
                "\tsnb 3.2",
                "\tjmp label_0007",
                "\tmov w, #0",
                "\tjmp label_0008",
                "label_0007",
                "\tbank _v",
                "\tmov w, _v+1",
                "\tmov _code_tmp_T++++, w",
                "\tmov w, #19",
                "\tmov w, _code_tmp_T-----w",
                "\tnot w",
                "\tmov w, #1",
                "\tsb 3.2",
                "\tclr w",
                "label_0008"},
               8},
              {"8-bit variable == 256: never equal",
               var("_x", 8),
               num(256),
               8,
               {"\tbank _x",
                "\tmov w, _x",
                "\tmov _code_tmp_T++++, w",
                "\tmov w, #1",
                "\tmov w, _code_tmp_T-----w",
                "\tnot w",
                "\tsnb 3.2",
                "\tjmp label_0007",
                "\tmov w, #0",
                "\tjmp label_0008",
                "label_0007",
                "\tmov w, #0",
                "\tmov _code_tmp_T++++, w",
                "\tmov w, #2",
                "\tmov w, _code_tmp_T-----w",
                "\tnot w",
                "\tmov w, #1",
                "\tsb 3.2",
                "\tclr w",
                "label_0008"},
               8},
              {"256 == 8-bit variable",
               num(256),
               var("_x", 8),
               8,
               {"\tmov w, #0", "\tbank _x", "\tmov w, _x-w", "\tsnb 3.2", "\tjmp label_0007", "\tmov w, #0",
                "\tjmp label_0008", "label_0007", "\tmov w, #1", "\tand w, #255", "\tmov w, #1", "\tsb 3.2", "\tclr w",
                "label_0008"},
               8},
              {"16-bit variables, 16-bit expression", var("_v", 16), var("_u", 16), 16,
               Lines{"\tbank _v", "\tmov w, _v", "\tbank _u", "\tmov w, _u-w", "\tsnb 3.2", "\tjmp label_0007",
                     "\tmov w, #0", "\tjmp label_0008", "label_0007", "\tbank _v", "\tmov w, _v+1", "\tbank _u",
                     "\tmov w, _u+1-w", "\tmov w, #1", "\tsb 3.2", "\tclr w", "label_0008"} +
                   ZERO_HIGH,
               8},
          });
    // 16-bit code leaves its low byte in W and its high byte in the temporary. Comparing with 5
    // parks the low byte in the temporary too, so ctl(1) and ctl(-1) bracket that use and keep the
    // high byte from being overwritten. If the code yields 5, 5 - 6 and 0 - 1 both give 0xFF, both
    // invert to 0, and the final clr leaves 0. Code of 8 bits has no stored high byte, so W is
    // cleared in its place.
    check(equality(OP_NE, 2),
          {
              {"16-bit code != constant: the code's high byte kept apart",
               var("_v", 16),
               code("\tcall _f", 16),
               8,
               {"\tcall _f", "\tbank _v", "\tmov w, _v-w", "\tsnb 3.2", "\tjmp label_0007", "\tmov w, #1",
                "\tjmp label_0008", "label_0007", "\tmov w, _code_tmp_T++++", ctl(-1), "\tbank _v", "\tmov w, _v+1-w",
                "\tmov w, #1", "\tsnb 3.2", "\tclr w", "label_0008"},
               8},
              {"16-bit code != 5",
               code("\tcall _f", 16),
               num(5),
               8,
               {"\tcall _f",
                ctl(1),
                "\tmov _code_tmp_T++++, w",
                "\tmov w, #6",
                "\tmov w, _code_tmp_T-----w",
                ctl(-1),
                "\tnot w",
                "\tsnb 3.2",
                "\tjmp label_0007",
                "\tmov w, #1",
                "\tjmp label_0008",
                "label_0007",
                "\tmov w, _code_tmp_T++++",
                ctl(-1),
                "\tmov _code_tmp_T++++, w",
                "\tmov w, #1",
                "\tmov w, _code_tmp_T-----w",
                "\tnot w",
                "\tmov w, #1",
                "\tsnb 3.2",
                "\tclr w",
                "label_0008"},
               8},
              {"8-bit code != 16-bit variable: its high byte is 0",
               code("\tcall _f", 8),
               var("_v", 16),
               8,
               {"\tcall _f", "\tbank _v", "\tmov w, _v-w", "\tsnb 3.2", "\tjmp label_0007", "\tmov w, #1",
                "\tjmp label_0008", "label_0007", "\tclr w", "\tbank _v", "\tmov w, _v+1-w", "\tmov w, #1", "\tsnb 3.2",
                "\tclr w", "label_0008"},
               8},
          });
}

TEST_F(SxCompare, EqualityRefusals) {
    // Both operands computed at 16 bits.
    const Outcome o = generate(equality(OP_EQ, 2), {"refused", code("\tcall _f", 16), code("\tcall _g", 8), 8, {}, 8});
    EXPECT_EQ(reports(), Lines{"line    4: One of the 16-bit expressions is too complicated"});
    EXPECT_EQ(o.lines, Lines{});
    EXPECT_TRUE(o.consumed);
    // Another operator: nothing written, nothing consumed.
    clear_reports();
    // _x and 1 are operands that equality accepts, so the operator alone causes the report.
    const Outcome other = generate(equality(OP_LT, 2), {"not == or !=", var("_x", 8), num(1), 8, {}, 8});
    EXPECT_EQ(reports(), Lines{"line    4: Code error #e17"});
    // Unlike the refusal above, an operator that is not handled leaves the operands unconsumed.
    EXPECT_FALSE(other.consumed);
    EXPECT_EQ(other.lines, Lines{});
}

}  // namespace
