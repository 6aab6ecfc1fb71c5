// The SX target's + and -: their lines over the operand kinds and widths, the
// refusal of a computed 16-bit difference and the folded constant pairs.
#include <gtest/gtest.h>

#include <vector>

#include "compiler/targets/sx/tests/sx_gen_test_support.h"

namespace {

using namespace sx_test;

// Generates code for sums and differences from pairs of operands and compares the assembly lines
// and the width of the result. A row holds a title, the two operands, the width of the expression,
// the expected lines and the result's width. Operands are given as makers, which build a new
// record when called, so a generator can use up its records without spoiling the row. An 8-bit
// result is left in w; in the 16-bit sums the high byte sits in a temporary.
class SxAddSub : public GenTest {};

// The closing 3 is the source line handed to the generator; messages show it one higher, as "line
// 4".
const Gen ADD = [](CSXTarget& t, CExprOp* a, CExprOp* b, CExprOp* r, std::uint16_t w) { t.gen_add(a, b, r, w, 3); };
const Gen SUB = [](CSXTarget& t, CExprOp* a, CExprOp* b, CExprOp* r, std::uint16_t w) {
    t.gen_subtract(a, b, r, w, 3);
};

// Bit 3.0 is the SX carry flag and snb skips the next instruction when the bit is clear, so "snb
// 3.0" followed by inc raises the high byte only on a carry. Where no 16-bit code operand takes
// part, the high bytes are added first, so that the low addition is the last to set the carry. For
// x + 1000, 1000 = 3 * 256 + 232: with x = 100 the high byte starts as 3, 100 + 232 = 332 leaves
// 76 and a carry, and the result is 4 * 256 + 76 = 1100.
TEST_F(SxAddSub, AdditionLines) {
    // A sum is 16 bits wide even in an 8-bit expression, because the carry of two bytes is kept.
    // With 16-bit code the low byte arrives in w, so it is added or parked before the high byte is
    // touched. A post-increment must follow the sum, which needs the old value, and a
    // pre-increment must come before it. In the 16-bit increment "snb 3.2" tests the zero flag:
    // the high byte goes up only when the low byte has wrapped from 255 to 0.
    check(ADD, {
        {"two 8-bit variables: the carry is the high byte", var("_x", 8), var("_y", 8), 8,
         {"\tclr _code_tmp_T++++", "\tbank _x", "\tmov w, _x", "\tbank _y", "\tadd w, _y", "\tsnb 3.0",
          "\tinc _code_tmp_T----"},
         16},
        {"x + 1000", var("_x", 8), num(1000), 16,
         {"\tmov w, #0", "\tmov _code_tmp_T++++, w", "\tmov w, #3", "\tadd _code_tmp_T====, w", "\tbank _x",
          "\tmov w, _x", "\tmov _code_tmp_T++++, w", "\tmov w, #232", "\tadd w, _code_tmp_T----", "\tsnb 3.0",
          "\tinc _code_tmp_T----"},
         16},
        {"a 16-bit constant with high byte 0 keeps its two blanks", num(256),
         var("_v", 16), 16,
         {"\tmov w,  #1", "\tmov _code_tmp_T++++, w", "\tbank _v", "\tmov w, _v+1", "\tadd _code_tmp_T====, w",
          "\tmov w, #0", "\tbank _v", "\tadd w, _v", "\tsnb 3.0", "\tinc _code_tmp_T----"},
         16},
        {"8-bit code + 16-bit variable", code("\tcall _f", 8), var("_v", 16), 16,
         {"\tclr _code_tmp_T++++", "\tbank _v", "\tmov w, _v+1", "\tadd _code_tmp_T====, w", "\tcall _f",
          "\tbank _v", "\tadd w, _v", "\tsnb 3.0", "\tinc _code_tmp_T----"},
         16},
        {"two 8-bit code operands", code("\tcall _f", 8), code("\tcall _g", 8), 8,
         {"\tclr _code_tmp_T++++", "\tcall _f", "\tmov _code_tmp_T++++, w", "\tcall _g", "\tadd w, _code_tmp_T----",
          "\tsnb 3.0", "\tinc _code_tmp_T----"},
         16},
        {"two 16-bit code operands", code("\tcall _f", 16), code("\tcall _g", 16), 16,
         {"\tcall _f", cr(1), "\tmov _code_tmp_T++++, w", "\tcall _g", "\tadd _code_tmp_T====, w", "\tsnb 3.0",
          "\tinc _code_tmp_T++++", "\tmov w, _code_tmp_T====", cr(-3), "\tadd _code_tmp_T++++, w",
          "\tmov w, _code_tmp_T++++", cr(-2)},
         16},
        {"16-bit code + 0x1234", code("\tcall _f", 16), num(0x1234), 16,
         {"\tcall _f", cr(1), "\tmov _code_tmp_T++++, w", "\tmov w, #52", "\tadd _code_tmp_T====, w", cr(-2),
          "\tsnb 3.0", "\tinc _code_tmp_T++++", "\tmov w, #18", "\tadd _code_tmp_T====, w", "\tmov w, _code_tmp_T++++",
          cr(-2)},
         16},
        {"a variable and 16-bit code are exchanged; the increment comes after", var("_v", 16, UO_POST_INC),
         code("\tcall _f", 16), 16,
         {"\tcall _f", "\tbank _v", "\tadd w, _v", cr(1), "\tmov _code_tmp_T++++, w", cr(-2), "\tsnb 3.0",
          "\tinc _code_tmp_T++++", "\tbank _v", "\tmov w, _v+1", "\tadd _code_tmp_T====, w", "\tmov w, _code_tmp_T++++",
          cr(-2), "\tbank _v", "\tinc _v", "\tsnb 3.2", "\tinc _v+1"},
         16},
        {"16-bit code + 8-bit code", code("\tcall _f", 16), code("\tcall _g", 8), 16,
         {"\tcall _f", cr(1), "\tmov _code_tmp_T++++, w", "\tcall _g", "\tadd _code_tmp_T====, w", cr(-2), "\tsnb 3.0",
          "\tinc _code_tmp_T++++", "\tmov w, _code_tmp_T++++", cr(-2)},
         16},
        {"two constants", num(200), num(0x1234), 16,
         {"\tmov w, #0", "\tmov _code_tmp_T++++, w", "\tmov w, #18", "\tadd _code_tmp_T====, w", "\tmov w, #200",
          "\tmov _code_tmp_T++++, w", "\tmov w, #52", "\tadd w, _code_tmp_T----", "\tsnb 3.0", "\tinc _code_tmp_T----"},
         16},
        {"++x + y: the increment first", var("_x", 8, UO_PRE_INC), var("_y", 8), 8,
         {"\tbank _x", "\tinc _x", "\tclr _code_tmp_T++++", "\tbank _x", "\tmov w, _x", "\tbank _y", "\tadd w, _y",
          "\tsnb 3.0", "\tinc _code_tmp_T----"},
         16},
    });
}

// The SX instruction "mov w, fr-w" takes w from a register, so the right operand is loaded last
// and a left operand that is a constant or code is parked in a temporary first. In
// "_code_tmp_T-----w" the first four dashes belong to the temporary's marker and the fifth is the
// minus sign. After a subtraction a clear carry means a borrow: "sb 3.0" skips on a set carry, so
// otherwise the subtrahend's high byte is loaded one higher, 19 instead of 18 for 0x1234.
TEST_F(SxAddSub, SubtractionLines) {
    // A 16-bit constant minus v is formed as the complement of v - (constant + 1), because ~n
    // equals -n - 1. For 0x1234 the low byte used is 0x35 = 53. The high byte is 0x13 = 19,
    // already one more than the constant's, and v's high byte is raised by one when there was no
    // borrow. With v = 0x34, 0x34 - 0x35 borrows and leaves 0xFF, complemented to 0; 0 - 0x13 is
    // 0xED, complemented to 0x12, which makes 0x1200. The constant must be raised as a whole:
    // 0x12FF becomes 0x1300, hence 0 and 20.
    check(SUB, {
        {"variable - constant", var("_x", 8), num(5), 8, {"\tmov w, #5", "\tbank _x", "\tmov w, _x-w"}, 8},
        {"variable - variable", var("_x", 8), var("_y", 8), 8,
         {"\tbank _y", "\tmov w, _y", "\tbank _x", "\tmov w, _x-w"}, 8},
        {"constant - variable loads the variable twice", num(9), var("_y", 8), 8,
         {"\tbank _y", "\tmov w, _y", "\tmov w, #9", "\tmov _code_tmp_T++++, w", "\tbank _y", "\tmov w, _y",
          "\tmov w, _code_tmp_T-----w"},
         8},
        {"constant - code", num(9), code("\tcall _g", 8), 8,
         {"\tmov w, #9", "\tmov _code_tmp_T++++, w", "\tcall _g", "\tmov w, _code_tmp_T-----w"}, 8},
        {"variable - code", var("_x", 8), code("\tcall _g", 8), 8, {"\tcall _g", "\tbank _x", "\tmov w, _x-w"}, 8},
        {"code - constant", code("\tcall _f", 8), num(7), 8,
         {"\tcall _f", "\tmov _code_tmp_T++++, w", "\tmov w, #7", "\tmov w, _code_tmp_T-----w"}, 8},
        {"code - register: no bank line", code("\tcall _f", 8), var("RA", 8), 8,
         {"\tcall _f", "\tmov _code_tmp_T++++, w", "\tmov w, RA", "\tmov w, _code_tmp_T-----w"}, 8},
        {"code - variable", code("\tcall _f", 8), var("_y", 8), 8,
         {"\tcall _f", "\tmov _code_tmp_T++++, w", "\tbank _y", "\tmov w, _y", "\tmov w, _code_tmp_T-----w"}, 8},
        {"code - code", code("\tcall _f", 8), code("\tcall _g", 8), 8,
         {"\tcall _f", "\tmov _code_tmp_T++++, w", "\tcall _g", "\tmov w, _code_tmp_T-----w"}, 8},
        {"8-bit difference in a 16-bit expression", var("_x", 8), var("_y", 8), 16,
         {"\tbank _y", "\tmov w, _y", "\tbank _x", "\tmov w, _x-w", "\tclr _code_tmp_T++++", cr(-1)}, 8},
        {"16-bit variable - constant", var("_v", 16), num(0x1234), 16,
         {"\tmov w, #52", "\tbank _v", "\tmov w, _v-w", cr(1), "\tmov _code_tmp_T++++, w", "\tmov w, #18", "\tsb 3.0",
          "\tmov w, #19", "\tbank _v", "\tmov w, _v+1-w", cr(-2), "\tmov _code_tmp_T++++, w", "\tmov w, _code_tmp_T++++",
          cr(-2)},
         16},
        {"8-bit variable - 16-bit constant: the high byte is complemented", var("_x", 8), num(300), 8,
         {"\tmov w, #44", "\tbank _x", "\tmov w, _x-w", cr(1), "\tmov _code_tmp_T++++, w", "\tmov w, #1", "\tsb 3.0",
          "\tmov w, #2", "\tnot w", cr(-2), "\tmov _code_tmp_T++++, w", "\tmov w, _code_tmp_T++++", cr(-2)},
         8},
        {"8-bit variable - 16-bit constant in a 16-bit expression: the high byte is 0", var("_x", 8), num(300), 16,
         {"\tmov w, #44", "\tbank _x", "\tmov w, _x-w", cr(1), "\tmov _code_tmp_T++++, w", "\tmov w, #1", "\tsb 3.0",
          "\tmov w, #2", "\tnot w", cr(-2), "\tmov _code_tmp_T++++, w", "\tmov w, _code_tmp_T++++", cr(-2),
          "\tclr _code_tmp_T++++", cr(-1)},
         8},
        {"constant - 16-bit variable", num(0x1234), var("_v", 16), 16,
         {"\tmov w, #53", "\tbank _v", "\tmov w, _v-w", "\tnot w", cr(1), "\tmov _code_tmp_T++++, w", "\tbank _v",
          "\tmov w, _v+1", "\tsnb 3.0", "\tmov w, ++_v+1", "\tmov _code_tmp_T++++, w", "\tmov w, #19",
          "\tmov w, _code_tmp_T-----w", "\tnot w", cr(-2), "\tmov _code_tmp_T++++, w", "\tmov w, _code_tmp_T++++",
          cr(-2)},
         16},
        {"0x12FF - variable forms 0x1300 before the complement", num(0x12FF), var("_v", 16), 16,
         {"\tmov w, #0", "\tbank _v", "\tmov w, _v-w", "\tnot w", cr(1), "\tmov _code_tmp_T++++, w", "\tbank _v",
          "\tmov w, _v+1", "\tsnb 3.0", "\tmov w, ++_v+1", "\tmov _code_tmp_T++++, w", "\tmov w, #20",
          "\tmov w, _code_tmp_T-----w", "\tnot w", cr(-2), "\tmov _code_tmp_T++++, w", "\tmov w, _code_tmp_T++++",
          cr(-2)},
         16},
        {"16-bit constant - 8-bit variable", num(0x0200), var("_x", 8), 16,
         {"\tmov w, #1", "\tbank _x", "\tmov w, _x-w", "\tnot w", cr(1), "\tmov _code_tmp_T++++, w", "\tmov w, #0",
          "\tsnb 3.0", "\tmov w, #1", "\tmov _code_tmp_T++++, w", "\tmov w, #3", "\tmov w, _code_tmp_T-----w",
          "\tnot w", cr(-2), "\tmov _code_tmp_T++++, w", "\tmov w, _code_tmp_T++++", cr(-2)},
         16},
        {"16-bit variable - 16-bit variable", var("_v", 16), var("_u", 16), 16,
         {"\tbank _u", "\tmov w, _u", "\tbank _v", "\tmov w, _v-w", cr(1), "\tmov _code_tmp_T++++, w", "\tbank _u",
          "\tmov w, _u+1", "\tsb 3.0", "\tmov w, ++_u+1", "\tbank _v", "\tmov w, _v+1-w", cr(-2),
          "\tmov _code_tmp_T++++, w", "\tmov w, _code_tmp_T++++", cr(-2)},
         16},
        {"16-bit variable - 8-bit variable", var("_v", 16), var("_x", 8), 16,
         {"\tbank _x", "\tmov w, _x", "\tbank _v", "\tmov w, _v-w", cr(1), "\tmov _code_tmp_T++++, w", "\tmov w, #0",
          "\tsb 3.0", "\tmov w, #1", "\tbank _v", "\tmov w, _v+1-w", cr(-2), "\tmov _code_tmp_T++++, w",
          "\tmov w, _code_tmp_T++++", cr(-2)},
         16},
        {"two 8-bit constants fold", num(3), num(5), 8, {"\tmov w, #254"}, 8},
        {"two 8-bit constants fold, 16-bit expression", num(3), num(5), 16,
         {"\tmov w, #254", "\tclr _code_tmp_T++++", cr(-1)}, 8},
        {"two 16-bit constants fold", num(0x1234), num(0x0235), 16,
         {"\tmov w, #15", "\tmov _code_tmp_T++++, w", cr(-1), "\tmov w, #255"}, 16},
    });
}

TEST_F(SxAddSub, AComputed16BitDifferenceIsRefusedOnce) {
    // The pairs are 16-bit code minus a 16-bit variable, and a 16-bit variable with a pending
    // decrement minus 8-bit code. An 8-bit code operand is enough for a refusal when the other
    // side is 16 bits wide.
    for (const Maker& left : {code("\tcall _f", 16), var("_v", 16, UO_POST_DEC)}) {
        // left() builds a temporary record just to look at its kind; the maker itself stays usable
        // for generate below.
        const Maker right = left().get()->opcode == OP_CODE ? var("_v", 16) : code("\tcall _f", 8);
        clear_reports();
        // The empty line list and the 0 only fill the row. What is expected stands in the checks
        // that follow.
        const Outcome o = generate(SUB, {"refused", left, right, 16, {}, 0});
        EXPECT_EQ(reports(), Lines{"line    4: One of the 16-bit expressions is too complicated"});
        // A refused difference still uses up its operands and leaves a 16-bit result.
        EXPECT_TRUE(o.consumed);
        EXPECT_EQ(o.width, 16);
        // Only the pending decrement is written.
        if (left().get()->opcode == OP_VAR)
            EXPECT_EQ(o.lines, (Lines{"\tbank _v", "\tdec _v", "\tmov w, ++_v", "\tsnb 3.2", "\tdec _v+1"}));
        else
            EXPECT_EQ(o.lines, Lines{});
    }
}

}  // namespace
