// The SX target's &, |, ^, their compound assignments and ~: the lines over
// the operand kinds and widths, the zero high bytes and the refusals.
#include <gtest/gtest.h>

#include <vector>

#include "compiler/targets/sx/tests/sx_gen_test_support.h"

namespace {

using namespace sx_test;

// Checks the code for the bitwise operators, first on accepted operands by comparing lines and
// result widths, then on refused ones by comparing the message and whether the operands were used
// up. The small factories below turn an operator code into a generator call, so one table form
// serves plain operators, assignments and the complement. No carry passes between the bytes of a
// bitwise result, so 16-bit operations are two separate byte operations, the high byte first and
// the low byte last.
class SxBitwise : public GenTest {};

// The lambda copies the operator code, because it is called after this function has returned and a
// reference to the parameter would be dangling by then.
Gen op(std::int32_t code) {
    return [=](CSXTarget& t, CExprOp* a, CExprOp* b, CExprOp* r, std::uint16_t w) {
        t.gen_bitwise_op(a, b, r, code, w, 3);
    };
}
Gen assign(std::int32_t code) {
    return [=](CSXTarget& t, CExprOp* a, CExprOp* b, CExprOp* r, std::uint16_t w) {
        t.gen_bitwise_assign(a, b, r, code, w, 3);
    };
}
// The complement has one operand. The second is ignored and passed on as nullptr, since gen_negate
// reports an error when it gets one.
const Gen NEGATE = [](CSXTarget& t, CExprOp* a, CExprOp*, CExprOp* r, std::uint16_t w) {
    t.gen_negate(a, nullptr, r, OP_COMP, w, 3);
};

// Two 8-bit operands give an 8-bit result; a 16-bit expression only adds a cleared high byte. The
// result of the first call is parked because the second call returns its own value in w.
TEST_F(SxBitwise, EightBitOperations) {
    check(op(OP_AND), {
                          {"two variables",
                           var("_x", 8),
                           var("_y", 8),
                           8,
                           {"\tbank _x", "\tmov w, _x", "\tbank _y", "\tand w, _y"},
                           8},
                          {"two variables at 16 bits: a zero high byte",
                           var("_x", 8),
                           var("_y", 8),
                           16,
                           {"\tbank _x", "\tmov w, _x", "\tbank _y", "\tand w, _y", "\tclr _code_tmp_T++++", cr(-1)},
                           8},
                          {"code & code: the first parked",
                           code("\tcall _f", 8),
                           code("\tcall _g", 8),
                           8,
                           {"\tcall _f", "\tmov _code_tmp_T++++, w", "\tcall _g", "\tand w, _code_tmp_T----"},
                           8},
                      });
    // The exchange is allowed because | gives the same result either way round, and it saves the
    // temporary: the constant can be applied directly to the w that the call leaves.
    check(op(OP_OR), {
                         {"5 | code: exchanged", num(5), code("\tcall _g", 8), 8, {"\tcall _g", "\tor w, #5"}, 8},
                     });
    check(op(OP_XOR),
          {
              {"constant ^ variable", num(7), var("_y", 8), 8, {"\tmov w, #7", "\tbank _y", "\txor w, _y"}, 8},
          });
}

// The high byte is worked out first and parked, which leaves w free to end with the low byte. An
// 8-bit variable takes part with a high byte of 0. Constants are not simplified: v & 255 still
// writes "and w, #0" for the high byte and "and w, #255" for the low one.
TEST_F(SxBitwise, SixteenBitOperations) {
    check(op(OP_AND), {
                          {"16-bit variable & 255",
                           var("_v", 16),
                           num(255),
                           16,
                           {"\tbank _v", "\tmov w, _v+1", "\tand w, #0", "\tmov _code_tmp_T++++, w", ctl(-1),
                            "\tbank _v", "\tmov w, _v", "\tand w, #255"},
                           16},
                          {"8-bit variable & 16-bit variable",
                           var("_x", 8),
                           var("_v", 16),
                           16,
                           {"\tmov w, #0", "\tbank _v", "\tand w, _v+1", "\tmov _code_tmp_T++++, w", ctl(-1),
                            "\tbank _x", "\tmov w, _x", "\tbank _v", "\tand w, _v"},
                           16},
                      });
    // Code runs first, whichever side it stands on. Its low byte arrives in w and is parked while
    // the high byte is worked on, then fetched again for the low half. 0x1234 splits into 0x12 =
    // 18 for the high byte and 0x34 = 52 for the low byte.
    check(op(OP_OR),
          {
              {"0x1234 | 16-bit code: the code first",
               num(0x1234),
               code("\tcall _f", 16),
               16,
               {"\tcall _f", ctl(1), "\tmov _code_tmp_T++++, W", ctl(-1), "\tmov W, _code_tmp_T----", "\tor w, #18",
                "\tmov _code_tmp_T++++, w", ctl(-1), ctl(1), "\tmov W, _code_tmp_T++++", ctl(-2), "\tor w, #52"},
               16},
              {"8-bit code | 16-bit variable: the code's high byte is 0",
               code("\tcall _f", 8),
               var("_v", 16),
               16,
               {"\tcall _f", ctl(1), "\tmov _code_tmp_T++++, W", ctl(-2), "\tmov w, #0", "\tbank _v", "\tor w, _v+1",
                "\tmov _code_tmp_T++++, w", ctl(-1), ctl(1), "\tmov W, _code_tmp_T++++", ctl(-2), "\tbank _v",
                "\tor w, _v"},
               16},
          });
}

// The result is formed in the variable itself: the right side is loaded into w and the operation
// writes to the register. An 8-bit code operand therefore needs no temporary, as its value is
// already in w.
TEST_F(SxBitwise, CompoundAssignments) {
    check(assign(OP_AND_ASSIGN),
          {
              {"x &= y", var("_x", 8), var("_y", 8), 8, {"\tbank _y", "\tmov w, _y", "\tbank _x", "\tand _x, w"}, 8},
              {"x &= code, 16-bit expression",
               var("_x", 8),
               code("\tcall _g", 8),
               16,
               {"\tcall _g", "\tbank _x", "\tand _x, w", "\tclr _code_tmp_T++++", cr(-1)},
               8},
          });
    // The 8-bit right side counts as having a high byte of 0, and the OR with 0 on _v+1 is written
    // even though it changes nothing.
    check(assign(OP_OR_ASSIGN),
          {
              {"v |= x: the high byte with 0",
               var("_v", 16),
               var("_x", 8),
               16,
               {"\tmov w, #0", "\tbank _v", "\tor _v+1, w", "\tbank _x", "\tmov w, _x", "\tbank _v", "\tor _v, w"},
               16},
          });
    // Bank lines are repeated before each variable access, because _v and _u may lie in different
    // banks and a register instruction reaches only the selected one.
    check(assign(OP_XOR_ASSIGN),
          {
              {"v ^= 0x1234",
               var("_v", 16),
               num(0x1234),
               16,
               {"\tmov w, #18", "\tbank _v", "\txor _v+1, w", "\tmov w, #52", "\tbank _v", "\txor _v, w"},
               16},
              {"v ^= u",
               var("_v", 16),
               var("_u", 16),
               16,
               {"\tbank _u", "\tmov w, _u+1", "\tbank _v", "\txor _v+1, w", "\tbank _u", "\tmov w, _u", "\tbank _v",
                "\txor _v, w"},
               16},
          });
}

// Constants are complemented at compile time: 4660 is 0x1234, its complement 0xEDCB, so the bytes
// are 0xED = 237 and 0xCB = 203; ~5 in 8 bits is 250. For variables "mov w, /fr" loads the
// complement and leaves the variable unchanged. For code the low byte is already in w and is
// inverted with "xor w, #255", while the high byte is inverted in its temporary.
TEST_F(SxBitwise, Complement) {
    check(NEGATE, {
                      {"~4660",
                       num(4660),
                       nullptr,
                       16,
                       {"\tmov w,#237", "\tmov _code_tmp_T++++, w", cr(-1), "\tmov w, #203"},
                       16},
                      {"~5", num(5), nullptr, 8, {"\tmov w, #250"}, 8},
                      {"~16-bit variable",
                       var("_v", 16),
                       nullptr,
                       16,
                       {"\tbank _v", "\tmov w, /_v+1", "\tmov _code_tmp_T++++, w", cr(-1), "\tmov w, /_v"},
                       16},
                      {"~8-bit variable", var("_x", 8), nullptr, 8, {"\tbank _x", "\tmov w, /_x"}, 8},
                      {"~8-bit variable in a 16-bit expression stays 8-bit, its high byte 0",
                       var("_x", 8),
                       nullptr,
                       16,
                       {"\tbank _x", "\tmov w, /_x", "\tclr _code_tmp_T++++", cr(-1)},
                       8},
                      {"~16-bit code",
                       code("\tcall _f", 16),
                       nullptr,
                       16,
                       {"\tcall _f", "\tnot _code_tmp_T++++", cr(-1), "\txor w, #255"},
                       16},
                      {"~8-bit code", code("\tcall _f", 8), nullptr, 8, {"\tcall _f", "\txor w, #255"}, 8},
                  });
}

// A refusal writes one message and no lines. Operands that are too complicated are still used up,
// whereas a left side that is no variable or an unsuitable operator code leaves them as they were.
TEST_F(SxBitwise, Refusals) {
    struct Case {
        const char* what;
        Gen gen;
        GenCase operands;
        const char* message;
        bool consumed;
    };
    const std::vector<Case> cases = {
        {"two computed at 16 bits",
         op(OP_OR),
         {"", code("\tcall _f", 16), code("\tcall _g", 8), 16, {}, 0},
         "line    4: One of the 16-bit expressions is too complicated",
         true},
        {"|= a computed 16-bit value",
         assign(OP_OR_ASSIGN),
         {"", var("_v", 16), code("\tcall _g", 16), 16, {}, 0},
         "line    4: One of the 16-bit expressions is too complicated",
         true},
        {"&= into a constant",
         assign(OP_AND_ASSIGN),
         {"", num(3), var("_x", 8), 8, {}, 0},
         "line    4: The left operand in the '&=' expression must be a variable",
         false},
        {"^= into code",
         assign(OP_XOR_ASSIGN),
         {"", code("\tcall _f", 8), var("_x", 8), 8, {}, 0},
         "line    4: The left operand in the '^=' expression must be a variable",
         false},
        {"an operation code of no bitwise operator",
         op(OP_ADD),
         {"", var("_x", 8), var("_y", 8), 8, {}, 0},
         "line    1: Code error #e2",
         false},
        {"an assignment code of no bitwise operator",
         assign(OP_AND),
         {"", var("_x", 8), var("_y", 8), 8, {}, 0},
         "line    4: Code error #pic3",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, the messages of earlier rows would stay in the list and the comparison
        // with a single message would fail.
        clear_reports();
        const Outcome o = generate(c.gen, c.operands);
        EXPECT_EQ(reports(), Lines{c.message});
        EXPECT_EQ(o.lines, Lines{});
        EXPECT_EQ(o.consumed, c.consumed);
    }
    clear_reports();
    CSXTarget target;
    Record a = gen_test::var("_x", 8);
    Record b = gen_test::var("_y", 8);
    Record r = gen_test::operator_record(OP_COMP);
    // Called directly because NEGATE drops its second operand and so could not reach this error.
    // The records keep ownership and lend only raw pointers.
    target.gen_negate(a.get(), b.get(), r.get(), OP_COMP, 8, 3);
    EXPECT_EQ(reports(), Lines{"line    1: Code error #target1"});
    // The operand is still a variable, so the refusal came before it was turned into anything
    // else.
    EXPECT_EQ(a->opcode, OP_VAR);
}

}  // namespace
