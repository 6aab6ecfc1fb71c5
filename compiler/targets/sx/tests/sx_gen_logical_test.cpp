// The SX target's !, && and ||: their lines and labels over the operand kinds
// and widths, and the zero high byte of a 16-bit expression.
#include <gtest/gtest.h>

#include <vector>

#include "compiler/targets/sx/tests/sx_gen_test_support.h"

namespace {

using namespace sx_test;

// Pins the exact SX assembly for !, && and ||, including the labels and jumps that skip the second
// operand. Three wrappers bring the generators to one signature, and the tests pass them to the
// fixture's check with tables of operands. Truth is read from the zero flag, bit 3.2 of the status
// register, after a test or an and with 255. An operand of 16 bits counts as true if either of its
// bytes is non-zero. The answer is 0 or 1 in W, and a 16-bit expression adds a cleared high byte.
class SxLogical : public GenTest {};

// Negation has one operand, so the second parameter is left unnamed and nullptr is handed on; the
// shared signature still lets check drive it.
const Gen NOT = [](CSXTarget& t, CExprOp* a, CExprOp*, CExprOp* r, std::uint16_t w) {
    t.gen_logical_not(a, nullptr, r, OP_L_NOT, w, 3);
};
const Gen AND = [](CSXTarget& t, CExprOp* a, CExprOp* b, CExprOp* r, std::uint16_t w) {
    t.gen_logical_and(a, b, r, OP_L_AND, w, 3);
};
const Gen OR = [](CSXTarget& t, CExprOp* a, CExprOp* b, CExprOp* r, std::uint16_t w) {
    t.gen_logical_or(a, b, r, OP_L_OR, w, 3);
};

TEST_F(SxLogical, Not) {
    // Constants fold on their whole value, so !256 is 0 although its low byte is 0. For variables
    // W starts at 1 and a non-zero byte overwrites it with 0; a later zero byte cannot restore the
    // 1. With _v = 0x0100 the low test keeps 1 and the high test writes 0. For code the and must
    // come before W is loaded with 1, as W still holds the value being tested.
    check(NOT,
          {
              {"!0", num(0), nullptr, 8, {"\tmov w, #1"}, 8},
              {"!1", num(1), nullptr, 8, {"\tmov w, #0"}, 8},
              {"!256", num(256), nullptr, 8, {"\tmov w, #0"}, 8},
              {"!x", var("_x", 8), nullptr, 8, {"\tbank _x", "\tmov w, #1", "\ttest _x", "\tsb 3.2", "\tmov w, #0"}, 8},
              {"!v tests both bytes",
               var("_v", 16),
               nullptr,
               8,
               {"\tbank _v", "\tmov w, #1", "\ttest _v", "\tsb 3.2", "\tmov w, #0", "\ttest _v+1", "\tsb 3.2",
                "\tmov w, #0"},
               8},
              {"!code",
               code("\tcall _f", 8),
               nullptr,
               8,
               {"\tcall _f", "\tand w, #255", "\tmov w, #1", "\tsb 3.2", "\tmov w, #0"},
               8},
              {"!16-bit code",
               code("\tcall _f", 16),
               nullptr,
               8,
               {"\tcall _f", "\tand w, #255", "\tmov w, #1", "\tsb 3.2", "\tmov w, #0", "\ttest _code_tmp_T++++",
                cr(-1), "\tsb 3.2", "\tmov w, #0"},
               8},
              {"!x-- at 16 bits: the high byte after the decrement",
               var("_x", 8, UO_POST_DEC),
               nullptr,
               16,
               {"\tbank _x", "\tmov w, #1", "\ttest _x", "\tsb 3.2", "\tmov w, #0", "\tbank _x", "\tdec _x",
                "\tclr _code_tmp_T++++", cr(-1)},
               8},
          });
}

TEST_F(SxLogical, EightBitAndOr) {
    // A zero operand jumps to the end with W already 0, so false needs no load of its own, and the
    // second operand is not evaluated. The constant 3 is loaded and tested like any other operand.
    // Spacing belongs to the expected text: these 8-bit lines have "and w,#255" and "snb  3.2",
    // the 16-bit ones "and w, #255" and "snb 3.2".
    check(AND, {
                   {"x && y: one label",
                    var("_x", 8),
                    var("_y", 8),
                    8,
                    {"\tbank _x", "\tmov w, _x", "\tand w,#255", "\tsnb  3.2", "\tjmp label_0007", "\tbank _y",
                     "\tmov w, _y", "\tand w,#255", "\tsnb  3.2", "\tjmp label_0007", "\tmov w, #1", "label_0007"},
                    8},
                   {"code && 3 at 16 bits",
                    code("\tcall _f", 8),
                    num(3),
                    16,
                    {"\tcall _f", "\tand w,#255", "\tsnb  3.2", "\tjmp label_0007", "\tmov w, #3", "\tand w,#255",
                     "\tsnb  3.2", "\tjmp label_0007", "\tmov w, #1", "label_0007", "\tclr _code_tmp_T++++", cr(-1)},
                    8},
               });
    // A non-zero _x loads 1 and jumps past the test of _y. If both are zero, the last jump leaves
    // with the 0 that the and left in W.
    check(OR, {
                  {"x || y: two labels, the second higher",
                   var("_x", 8),
                   var("_y", 8),
                   8,
                   {"\tbank _x", "\tmov w, _x", "\tand w,#255", "\tsnb  3.2", "\tjmp label_0007", "\tmov w,#1",
                    "\tjmp label_0008", "label_0007", "\tbank _y", "\tmov w, _y", "\tand w,#255", "\tsnb  3.2",
                    "\tjmp label_0008", "\tmov w,#1", "label_0008"},
                   8},
              });
}

TEST_F(SxLogical, SixteenBitAndOr) {
    // The labels are numbered up front, so label_0008, where the second operand starts, can appear
    // before label_0007. "label_0007+1" lands one instruction past the label, beyond the load of
    // 1, with W still 0 from the high byte. For _v = 0x0200 the low byte is zero, the high byte 2
    // is not, and control falls into label_0008. A non-zero constant such as 0x1201 becomes a
    // plain jump there.
    check(AND,
          {
              {"v && 0: three labels before any line",
               var("_v", 16),
               num(0),
               8,
               {"\tbank _v", "\ttest _v", "\tsb 3.2", "\tjmp label_0008", "\tbank _v", "\tmov w, _v+1", "\tand w, #255",
                "\tsnb 3.2", "\tjmp label_0007+1", "label_0008", "\tmov w, #0", "\tjmp label_0009", "label_0007",
                "\tmov w, #1", "label_0009"},
               8},
              {"0x1201 && 8-bit code, 16-bit expression",
               num(0x1201),
               code("\tcall _g", 8),
               16,
               {"\tjmp label_0008", "label_0008", "\tcall _g", "\tand w, #255", "\tsb 3.2", "\tjmp label_0007",
                "\tmov w, #0", "\tjmp label_0009", "label_0007", "\tmov w, #1", "label_0009", "\tclr _code_tmp_T++++",
                cr(-1)},
               8},
              {"16-bit code && 8-bit variable",
               code("\tcall _f", 16),
               var("_x", 8),
               8,
               {"\tcall _f", "\tand w, #255", "\tsb 3.2", "\tjmp label_0008", "\tmov w, _code_tmp_T++++", cr(-1),
                "\tand w, #255", "\tsnb 3.2", "\tjmp label_0007+1", "label_0008", "\tbank _x", "\ttest _x", "\tsb 3.2",
                "\tjmp label_0007", "\tmov w, #0", "\tjmp label_0009", "label_0007", "\tmov w, #1", "label_0009"},
               8},
          });
    // The first non-zero byte jumps to label_0007, which loads 1: with _v = 1 the call to _g is
    // skipped. When the last byte of _g is zero too, W already holds 0 and the jump goes straight
    // to the end. 0x0100 has a zero low byte, yet it becomes an unconditional jump, since the
    // whole constant decides.
    check(OR, {
                  {"v || 16-bit code",
                   var("_v", 16),
                   code("\tcall _g", 16),
                   8,
                   {"\tbank _v",
                    "\ttest _v",
                    "\tsb 3.2",
                    "\tjmp label_0007",
                    "\tbank _v",
                    "\ttest _v+1",
                    "\tsb 3.2",
                    "\tjmp label_0007",
                    "\tcall _g",
                    "\tand w, #255",
                    "\tsb 3.2",
                    "\tjmp label_0007",
                    "\tmov w, _code_tmp_T++++",
                    cr(-1),
                    "\tand w, #255",
                    "\tsnb 3.2",
                    "\tjmp label_0008",
                    "label_0007",
                    "\tmov w, #1",
                    "label_0008"},
                   8},
                  {"0x0100 || x, 16-bit expression",
                   num(0x0100),
                   var("_x", 8),
                   16,
                   {"\tjmp label_0007", "\tbank _x", "\ttest _x", "\tsb 3.2", "\tjmp label_0007", "\tmov w, #0",
                    "\tjmp label_0008", "label_0007", "\tmov w, #1", "label_0008", "\tclr _code_tmp_T++++", cr(-1)},
                   8},
              });
}

}  // namespace
