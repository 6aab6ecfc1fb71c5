// The SX target's shifts by a constant: the rotate and mask lines over the
// widths and counts, counts past the width, constants, the in-place forms and
// the refusals.
#include <gtest/gtest.h>

#include <vector>

#include "compiler/targets/sx/tests/sx_gen_test_support.h"

namespace {

using namespace sx_test;

// Pins the exact lines of the SX shift generators. Four adapters give the plain and the assigning
// shifts one call shape, so that check() can run tables of them and compare lines, width, consumed
// operands and reports. A plain shift copies its value to temporaries, rotates there and masks out
// the bits the carry brought in; an assigning shift rotates the variable itself. The last test
// feeds operands the generators refuse and compares the message and the lines already written.
class SxShift : public GenTest {};

const Gen LEFT = [](CSXTarget& t, CExprOp* a, CExprOp* b, CExprOp* r, std::uint16_t w) {
    t.gen_shift_left(a, b, r, w, 3);
};
const Gen RIGHT = [](CSXTarget& t, CExprOp* a, CExprOp* b, CExprOp* r, std::uint16_t w) {
    t.gen_shift_right(a, b, r, w, 3);
};
// The assigning forms take the same arguments, with the variable to change as the first operand.
const Gen LEFT_ASSIGN = [](CSXTarget& t, CExprOp* a, CExprOp* b, CExprOp* r, std::uint16_t w) {
    t.gen_shift_left_assign(a, b, r, w, 3);
};
const Gen RIGHT_ASSIGN = [](CSXTarget& t, CExprOp* a, CExprOp* b, CExprOp* r, std::uint16_t w) {
    t.gen_shift_right_assign(a, b, r, w, 3);
};

TEST_F(SxShift, EightBitValues) {
    // A rotate pulls the old carry into bit 0, so the mask drops as many low bits as the count:
    // 0xFF << 3 cut to a byte is 0xF8, the 248 of the third row. At 16 bits the closing clr both
    // zeroes the high byte and gives the temporary back, where 8 bits need just the control line.
    // A count past the width skips a variable's load, but a code operand must still run for its
    // effects. 0x35 << 2 is 0xD4, or 212.
    check(LEFT,
          {
              {"x << 0",
               var("_x", 8),
               num(0),
               8,
               {"\tbank _x", "\tmov w, _x", "\tmov _code_tmp_T++++, w", "\tand w, #255", cr(-1)},
               8},
              {"x << 0 at 16 bits",
               var("_x", 8),
               num(0),
               16,
               {"\tbank _x", "\tmov w, _x", "\tmov _code_tmp_T++++, w", "\tand w, #255", "\tclr _code_tmp_T----"},
               8},
              {"x << 3",
               var("_x", 8),
               num(3),
               8,
               {"\tbank _x", "\tmov w, _x", "\tmov _code_tmp_T++++, w", "\trl _code_tmp_T====", "\trl _code_tmp_T====",
                "\trl _code_tmp_T====", "\tmov w, _code_tmp_T====", "\tand w, #248", cr(-1)},
               8},
              {"x << 9: no rotate, 0", var("_x", 8), num(9), 8, {"\tmov w, #0"}, 8},
              {"code << 1000: the code runs, 0 with its zero high byte",
               code("\tcall _f", 8),
               num(1000),
               16,
               {"\tcall _f", "\tclr _code_tmp_T++++", cr(-1), "\tmov w, #0"},
               8},
              {"a shifted constant is folded", num(0x35), num(2), 8, {"\tmov w, #212"}, 8},
          });
    // Shifting right, the carry enters at the top, so the mask keeps the low bits: 0xFF >> 2 is
    // 63.
    check(RIGHT, {
                     {"code >> 2",
                      code("\tcall _f", 8),
                      num(2),
                      8,
                      {"\tcall _f", "\tmov _code_tmp_T++++, w", "\trr _code_tmp_T====", "\trr _code_tmp_T====",
                       "\tmov w, _code_tmp_T====", "\tand w, #63", cr(-1)},
                      8},
                 });
}

TEST_F(SxShift, SixteenBitValues) {
    // The high byte sits in the first temporary and the low byte in the second. The low byte
    // rotates first, so that its top bit reaches the high byte through the carry. For counts up to
    // 8 the high byte needs no mask, and clearing the second temporary before releasing the first
    // leaves the high byte where a 16-bit result is expected. The folded row gives 0x2340 after
    // the cut to 16 bits: 35 in the high byte and 64 in the low.
    check(LEFT,
          {
              {"v << 1",
               var("_v", 16),
               num(1),
               16,
               {cr(1), "\tbank _v", "\tmov w, _v", "\tmov _code_tmp_T++++, w", cr(-2), "\tbank _v", "\tmov w, _v+1",
                "\tmov _code_tmp_T++++, w", cr(1), "\trl _code_tmp_T----", "\trl _code_tmp_T====", cr(1),
                "\tmov w, _code_tmp_T====", "\tand w, #254", "\tclr _code_tmp_T----", cr(-1)},
               16},
              {"v << 9 masks both bytes", var("_v", 16), num(9), 16,
               [] {
                   // The load: low byte into the second temporary, then back by two for the high
                   // byte in the first.
                   Lines l = {cr(1),  "\tbank _v", "\tmov w, _v",   "\tmov _code_tmp_T++++, w",
                              cr(-2), "\tbank _v", "\tmov w, _v+1", "\tmov _code_tmp_T++++, w"};
                   // Each round steps up to the low byte, rotates it, steps down and rotates the
                   // high byte with the carry it left.
                   for (int i = 0; i < 9; ++i)
                       for (const std::string& s :
                            {cr(1), std::string("\trl _code_tmp_T----"), std::string("\trl _code_tmp_T====")})
                           l.push_back(s);
                   // 0xFFFF << 9 cut to 16 bits is 0xFE00, so the high byte keeps 254 and is
                   // written back before W is needed for the low byte.
                   for (const char* s : {"\tmov w, _code_tmp_T====", "\tand w, #254", "\tmov _code_tmp_T====, w"})
                       l.push_back(s);
                   // The low byte's mask is 0, the lower half of 0xFE00; its temporary is then
                   // cleared and both are released.
                   for (const std::string& s :
                        {cr(1), std::string("\tmov w, _code_tmp_T===="), std::string("\tand w, #0"),
                         std::string("\tclr _code_tmp_T----"), cr(-1)})
                       l.push_back(s);
                   return l;
               }(),
               16},
              {"16-bit code << 0",
               code("\tcall _f", 16),
               num(0),
               16,
               {"\tcall _f", cr(1), "\tmov _code_tmp_T++++, w", cr(-1), cr(1),
                "\tmov w, _code_tmp_T====", "\tclr _code_tmp_T----", cr(-1)},
               16},
              {"v << 16: 0",
               var("_v", 16),
               num(16),
               16,
               {"\tmov w, #0", "\tmov _code_tmp_T++++, w", cr(-1), "\tmov w, #0"},
               16},
              {"0x1234 << 4 folded",
               num(0x1234),
               num(4),
               16,
               {"\tmov w, #35", "\tmov _code_tmp_T++++, w", cr(-1), "\tmov w, #64"},
               16},
          });
    // The high byte rotates first here, so that its bit 0 enters the low byte through the carry.
    // The copy of the high byte to W between the two rotates leaves the carry alone, and the mask
    // follows once both are done: 0xFFFF >> 1 is 0x7FFF, so the high byte keeps 127 and the low
    // byte needs no mask.
    check(RIGHT, {
                     {"v >> 1",
                      var("_v", 16),
                      num(1),
                      16,
                      {cr(1), "\tbank _v", "\tmov w, _v", "\tmov _code_tmp_T++++, w", cr(-2), "\tbank _v",
                       "\tmov w, _v+1", "\tmov _code_tmp_T++++, w", cr(-1), "\trr _code_tmp_T++++",
                       "\tmov w, _code_tmp_T====", "\trr _code_tmp_T++++", cr(-2), "\tand w, #127",
                       "\tmov _code_tmp_T++++, w", "\tmov w, _code_tmp_T++++", "\tclr _code_tmp_T----", cr(-1)},
                      16},
                     {"16-bit code >> 0",
                      code("\tcall _f", 16),
                      num(0),
                      16,
                      {"\tcall _f", cr(1), "\tmov _code_tmp_T++++, w", cr(-2), cr(1), "\tmov w, _code_tmp_T++++",
                       "\tclr _code_tmp_T----", cr(-1)},
                      16},
                 });
}

TEST_F(SxShift, InPlace) {
    // A shift of one byte by 1 clears the carry, bit 0 of register 3, before the rotate and so
    // needs no mask. Longer counts rotate first and mask afterwards: 0xFF << 2 cut to a byte is
    // 252. For v <<= 1 the mask 254 goes on the low byte alone, since the high byte takes in a
    // real bit of the value. A count of the width or more clears the bytes and W.
    check(LEFT_ASSIGN,
          {
              {"x <<= 1", var("_x", 8), num(1), 8, {"\tbank _x", "\tclrb 3.0", "\trl _x"}, 8},
              {"x <<= 0: the bank line only", var("_x", 8), num(0), 8, {"\tbank _x"}, 8},
              {"v <<= 0: the bank line only", var("_v", 16), num(0), 16, {"\tbank _v"}, 16},
              {"x <<= 2",
               var("_x", 8),
               num(2),
               8,
               {"\tbank _x", "\trl _x", "\trl _x", "\tmov w, _x", "\tand w, #252", "\tmov _x, w"},
               8},
              {"v <<= 1",
               var("_v", 16),
               num(1),
               16,
               {"\tbank _v", "\trl _v", "\trl _v+1", "\tmov w, _v", "\tand w, #254", "\tmov _v, w"},
               16},
              {"x <<= 8: cleared", var("_x", 8), num(8), 8, {"\tbank _x", "\tclr _x", "\tclr w"}, 8},
              {"v <<= 20: cleared", var("_v", 16), num(20), 16, {"\tbank _v", "\tclr _v", "\tclr _v+1", "\tclr w"}, 16},
          });
    // The 16-bit form again starts at the high byte and masks it with 127 to remove the carry that
    // entered at bit 7.
    check(RIGHT_ASSIGN, {
                            {"x >>= 1", var("_x", 8), num(1), 8, {"\tbank _x", "\tclrb 3.0", "\trr _x"}, 8},
                            {"v >>= 1",
                             var("_v", 16),
                             num(1),
                             16,
                             {"\tbank _v", "\trr _v+1", "\tmov w, _v+1", "\trr _v", "\tand w, #127", "\tmov _v+1, w"},
                             16},
                            {"v >>= 9", var("_v", 16), num(9), 16,
                             [] {
                                 Lines l = {"\tbank _v"};
                                 // Eight of the nine rounds are plain rotate pairs; the ninth is
                                 // written below because a copy to W stands between its rotates.
                                 for (int i = 0; i < 8; ++i) {
                                     l.push_back("\trr _v+1");
                                     l.push_back("\trr _v");
                                 }
                                 // 0xFFFF >> 9 is 0x007F, so the high byte's mask is 0 and the low
                                 // byte needs one of its own, 127.
                                 for (const char* s : {"\trr _v+1", "\tmov w, _v+1", "\trr _v", "\tand w, #0",
                                                       "\tmov _v+1, w", "\tmov w, _v", "\tand w, #127", "\tmov _v, w"})
                                     l.push_back(s);
                                 return l;
                             }(),
                             16},
                        });
}

TEST_F(SxShift, Refusals) {
    struct Case {
        const char* what;
        Gen gen;
        // Used for its operands and evaluation width; the expected lines and result width inside
        // it are not read here.
        GenCase operands;
        const char* message;
        Lines lines;
    };
    // The pre-increment row shows that the first operand's side effect is written before the count
    // is refused, while the other rows leave the record without lines.
    const std::vector<Case> cases = {
        {"a variable count",
         LEFT,
         {"", var("_x", 8), var("_n", 8), 8, {}, 0},
         "line    4: The second operand in shift expression must be a number",
         {}},
        {"a variable count after a pre-increment",
         RIGHT,
         {"", var("_x", 8, UO_PRE_INC), var("_n", 8), 8, {}, 0},
         "line    4: The second operand in shift expression must be a number",
         {"\tbank _x", "\tinc _x"}},
        {"<<= into code",
         LEFT_ASSIGN,
         {"", code("\tcall _f", 8), num(1), 8, {}, 0},
         "line    4: The left operand in the '<<=' expression must be a variable",
         {}},
        {">>= into a constant",
         RIGHT_ASSIGN,
         {"", num(4), num(1), 8, {}, 0},
         "line    4: The left operand in the '>>=' expression must be a variable",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The reports are compared as a whole list, so a message left from the case before would
        // fail this one.
        clear_reports();
        const Outcome o = generate(c.gen, c.operands);
        EXPECT_EQ(reports(), Lines{c.message});
        EXPECT_EQ(o.lines, c.lines);
        // A refusal must not leave both operands cleared and the result marked as code, which is
        // how generate() recognises a finished operator.
        EXPECT_FALSE(o.consumed);
    }
}

}  // namespace
