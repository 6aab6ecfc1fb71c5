// The 14-bit PIC target's &, |, ^ and &=, |=, ^=: their lines, their
// refusals, and what the lines compute in the simulator.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "compiler/targets/pic14/tests/pic14_gen_test_support.h"

namespace {

using namespace gen_test;

// Bitwise operators and their compound assignments are checked by exact line tables, by tests of
// refused and malformed operands, and by batches run in the simulator. An operation leaves its low
// byte in W and a high byte in the first free temporary, while a compound assignment writes into
// the left variable. The tests separate two kinds of failure: an expression that is too
// complicated still consumes its operands, whereas a wrong left operand or operator code leaves
// them as they were. Since collected messages are compared as a whole list, tests that expect
// errors clear them before each case.
class Pic14Bitwise : public target_test::ReportCollector {};

// One row for either family of operators. The operands are built by functions because a successful
// call leaves them with opcode OP_NONE.
struct LineCase {
    const char* what;
    std::function<Record()> a;
    std::function<Record()> b;
    // Given to the generator as an argument and also used to build the result record, so the two
    // agree in the line tables.
    std::int32_t op;
    std::uint16_t width;
    Lines expected;
    std::uint16_t result_width;
};

// The table is built on the first call and then shared. The reference stays valid until the
// program ends because the vector is static.
const std::vector<LineCase>& op_cases() {
    // No carry links the two bytes, so the high byte is done first and stored, and the low byte
    // last, which leaves it in W. For v & 0x1234 that is v+1 & 18 into T0, then v & 52. With
    // 16-bit code the order needs more care: its low byte is parked in T1, its high byte is
    // fetched from T0, combined and put back there, and only then is T1 read again.
    static const std::vector<LineCase> cases = {
        {"x & y, 8-bit expression",
         [] { return var("x", 8); },
         [] { return var("y", 8); },
         OP_AND,
         8,
         {"\tmovf x, W", "\tandwf y, W"},
         8},
        {"x & y, 16-bit expression: the high byte is cleared",
         [] { return var("x", 8); },
         [] { return var("y", 8); },
         OP_AND,
         16,
         {"\tmovf x, W", "\tandwf y, W", "\tclrf _code_tmp_T++++", ctl_crlf(-1)},
         8},
        {"x | 5", [] { return var("x", 8); }, [] { return constant(5); }, OP_OR, 8, {"\tmovf x, W", "\tiorlw D'5'"}, 8},
        {"5 ^ x",
         [] { return constant(5); },
         [] { return var("x", 8); },
         OP_XOR,
         8,
         {"\tmovlw D'5'", "\txorwf x, W"},
         8},
        {"an 8-bit constant and 8-bit code are exchanged",
         [] { return constant(12); },
         [] { return code({"\tcall _f"}, 8); },
         OP_AND,
         8,
         {"\tcall _f", "\tandlw D'12'"},
         8},
        {"two 8-bit code operands",
         [] { return code({"\tcall _f"}, 8); },
         [] { return code({"\tcall _g"}, 8); },
         OP_XOR,
         8,
         {"\tcall _f", "\tmovwf _code_tmp_T++++", "\tcall _g", "\txorwf _code_tmp_T----, W"},
         8},
        {"16-bit variable | 5",
         [] { return var("v", 16); },
         [] { return constant(5); },
         OP_OR,
         8,
         {"\tmovf v+1, W", "\tiorlw 0", "\tmovwf _code_tmp_T++++", ctl(-1), "\tmovf v, W", "\tiorlw D'5'"},
         16},
        {"16-bit variable & 0x1234",
         [] { return var("v", 16); },
         [] { return constant(0x1234); },
         OP_AND,
         16,
         {"\tmovf v+1, W", "\tandlw D'18'", "\tmovwf _code_tmp_T++++", ctl(-1), "\tmovf v, W", "\tandlw D'52'"},
         16},
        {"8-bit variable ^ 16-bit variable",
         [] { return var("x", 8); },
         [] { return var("v", 16); },
         OP_XOR,
         16,
         {"\tmovlw 0", "\txorwf v+1, W", "\tmovwf _code_tmp_T++++", ctl(-1), "\tmovf x, W", "\txorwf v, W"},
         16},
        {"0x1234 & 16-bit variable",
         [] { return constant(0x1234); },
         [] { return var("v", 16); },
         OP_AND,
         16,
         {"\tmovlw D'18'", "\tandwf v+1, W", "\tmovwf _code_tmp_T++++", ctl(-1), "\tmovlw D'52'", "\tandwf v, W"},
         16},
        {"16-bit variable | 16-bit code: the code comes first, its high byte from the temporary",
         [] { return var("v", 16); },
         [] { return code({"\tcall _f"}, 16); },
         OP_OR,
         16,
         {"\tcall _f", ctl(1), "\tmovwf _code_tmp_T++++", ctl(-1), "\tmovf _code_tmp_T----, W", "\tiorwf v+1, W",
          "\tmovwf _code_tmp_T++++", ctl(-1), ctl(1), "\tmovf _code_tmp_T++++, W", ctl(-2), "\tiorwf v, W"},
         16},
        // An 8-bit computed value has no high byte in a temporary: it counts as 0.
        {"8-bit code & 16-bit variable: the high byte of the code is 0",
         [] { return code({"\tcall _f"}, 8); },
         [] { return var("v", 16); },
         OP_AND,
         16,
         {"\tcall _f", ctl(1), "\tmovwf _code_tmp_T++++", ctl(-2), "\tmovlw 0", "\tandwf v+1, W",
          "\tmovwf _code_tmp_T++++", ctl(-1), ctl(1), "\tmovf _code_tmp_T++++, W", ctl(-2), "\tandwf v, W"},
         16},
        {"16-bit code ^ 300",
         [] { return code({"\tcall _f"}, 16); },
         [] { return constant(300); },
         OP_XOR,
         16,
         {"\tcall _f", ctl(1), "\tmovwf _code_tmp_T++++", ctl(-1), "\tmovf _code_tmp_T----, W", "\txorlw D'1'",
          "\tmovwf _code_tmp_T++++", ctl(-1), ctl(1), "\tmovf _code_tmp_T++++, W", ctl(-2), "\txorlw D'44'"},
         16},
    };
    return cases;
}

TEST_F(Pic14Bitwise, OperationLines) {
    CPICTarget target;
    for (const LineCase& c : op_cases()) {
        SCOPED_TRACE(c.what);
        Record a = c.a(), b = c.b(), r = operator_record(c.op);
        // Both operands come from the factories just before the call, so no row sees a record
        // changed by an earlier one.
        target.gen_bitwise_op(a.get(), b.get(), r.get(), c.op, c.width, 4);
        EXPECT_EQ(record_lines(*r), c.expected);
        EXPECT_EQ(r->opcode, OP_CODE);
        // The result is as wide as the wider operand, whatever width the expression asks for: a
        // 16-bit variable | 5 gives 16 bits although the row passes 8.
        EXPECT_EQ(r->width, c.result_width);
        EXPECT_EQ(a->opcode, OP_NONE);
        EXPECT_EQ(b->opcode, OP_NONE);
        // Checked inside the loop, so that an unexpected message is reported under the name of the
        // case that caused it.
        EXPECT_TRUE(reports().empty());
    }
}

// The same kind of table for the compound assignments, kept apart because they are run through
// gen_bitwise_assign and take the _ASSIGN codes.
const std::vector<LineCase>& assign_cases() {
    // The destination F writes each result straight into the variable, so no temporary is needed
    // for its high byte. A narrower right operand counts as having a high byte of 0: x &= 3 on a
    // 16-bit x clears x+1 and then masks x. A wider one loses its high byte, as in the last row,
    // where only y's low byte is used.
    static const std::vector<LineCase> cases = {
        {"x &= 3, x 8-bit",
         [] { return var("x", 8); },
         [] { return constant(3); },
         OP_AND_ASSIGN,
         8,
         {"\tmovlw D'3'", "\tandwf x, F"},
         8},
        {"x &= 3, x 16-bit",
         [] { return var("x", 16); },
         [] { return constant(3); },
         OP_AND_ASSIGN,
         16,
         {"\tmovlw D'0'", "\tandwf x+1, F", "\tmovlw D'3'", "\tandwf x, F"},
         16},
        {"x |= y, x 16-bit, y 8-bit",
         [] { return var("x", 16); },
         [] { return var("y", 8); },
         OP_OR_ASSIGN,
         16,
         {"\tmovlw 0", "\tiorwf x+1, F", "\tmovf y, W", "\tiorwf x, F"},
         16},
        {"x ^= y, both 16-bit",
         [] { return var("x", 16); },
         [] { return var("y", 16); },
         OP_XOR_ASSIGN,
         16,
         {"\tmovf y+1, W", "\txorwf x+1, F", "\tmovf y, W", "\txorwf x, F"},
         16},
        {"x ^= 0x1234, x 16-bit",
         [] { return var("x", 16); },
         [] { return constant(0x1234); },
         OP_XOR_ASSIGN,
         16,
         {"\tmovlw D'18'", "\txorwf x+1, F", "\tmovlw D'52'", "\txorwf x, F"},
         16},
        {"x |= code, x 8-bit, 16-bit expression",
         [] { return var("x", 8); },
         [] { return code({"\tcall _f"}, 8); },
         OP_OR_ASSIGN,
         16,
         {"\tcall _f", "\tiorwf x, F", "\tclrf _code_tmp_T++++", ctl_crlf(-1)},
         8},
        {"x &= y, x 8-bit, y 16-bit: y's low byte",
         [] { return var("x", 8); },
         [] { return var("y", 16); },
         OP_AND_ASSIGN,
         8,
         {"\tmovf y, W", "\tandwf x, F"},
         8},
    };
    return cases;
}

TEST_F(Pic14Bitwise, CompoundAssignmentLines) {
    CPICTarget target;
    for (const LineCase& c : assign_cases()) {
        SCOPED_TRACE(c.what);
        Record a = c.a(), b = c.b(), r = operator_record(c.op);
        target.gen_bitwise_assign(a.get(), b.get(), r.get(), c.op, c.width, 4);
        EXPECT_EQ(record_lines(*r), c.expected);
        EXPECT_EQ(r->opcode, OP_CODE);
        // The width is that of the variable on the left. With an 8-bit x in a 16-bit expression it
        // stays 8, and clrf supplies the zero high byte in the temporary.
        EXPECT_EQ(r->width, c.result_width);
        EXPECT_EQ(a->opcode, OP_NONE);
        EXPECT_EQ(b->opcode, OP_NONE);
        EXPECT_TRUE(reports().empty());
    }
}

TEST_F(Pic14Bitwise, PendingIncrementsComeBeforeOrAfter) {
    CPICTarget target;
    {
        // The postfix increment comes after andwf has put the result into W. incf x, F changes the
        // variable and the Z flag but not W, so the result survives.
        Record a = var("x", 8, UO_POST_INC), b = var("y", 8), r = operator_record(OP_AND);
        target.gen_bitwise_op(a.get(), b.get(), r.get(), OP_AND, 8, 0);
        EXPECT_EQ(record_lines(*r), (Lines{"\tmovf x, W", "\tandwf y, W", "\tincf x, F"}));
    }
    {
        // The prefix increment has to be stored before x is loaded, or the operation would use the
        // old value.
        Record a = var("x", 8, UO_PRE_INC), b = var("y", 8), r = operator_record(OP_AND);
        target.gen_bitwise_op(a.get(), b.get(), r.get(), OP_AND, 8, 0);
        EXPECT_EQ(record_lines(*r), (Lines{"\tincf x, F", "\tmovf x, W", "\tandwf y, W"}));
    }
    {
        // Exchanged operands: the postfix change of the one treated first comes first.
        Record a = var("x", 8, UO_POST_DEC), b = code({"\tcall _f"}, 8), r = operator_record(OP_OR);
        target.gen_bitwise_op(a.get(), b.get(), r.get(), OP_OR, 8, 0);
        EXPECT_EQ(record_lines(*r), (Lines{"\tcall _f", "\tiorwf x, W", "\tdecf x, F"}));
    }
    {
        // Both positions in one expression: y's decrement comes before anything reads y, and x's
        // increment follows the assignment to both bytes of x. For the 16-bit increment, Z tells
        // whether the low byte wrapped, and x+1 is raised only then.
        Record a = var("x", 16, UO_POST_INC), b = var("y", 8, UO_PRE_DEC), r = operator_record(OP_OR_ASSIGN);
        target.gen_bitwise_assign(a.get(), b.get(), r.get(), OP_OR_ASSIGN, 16, 0);
        EXPECT_EQ(record_lines(*r), (Lines{"\tdecf y, F", "\tmovlw 0", "\tiorwf x+1, F", "\tmovf y, W", "\tiorwf x, F",
                                           "\tincf x, F", "\tbtfsc STATUS, Z", "\tincf x+1, F"}));
    }
}

// Two computed operands are refused as soon as one of them has 16 bits. A single 16-bit computed
// operand beside a variable or a constant is accepted, as the line table shows.
TEST_F(Pic14Bitwise, TwoComputedOperandsWithSixteenBitsAreTooComplicated) {
    struct Case {
        const char* what;
        std::uint16_t wa, wb;
        bool refused;
    };
    // The expression width is 16 in all four rows, so only the operand widths can make the
    // difference between refused and accepted.
    const std::vector<Case> cases = {
        {"both 16-bit", 16, 16, true},
        {"16-bit and 8-bit", 16, 8, true},
        {"8-bit and 16-bit", 8, 16, true},
        {"both 8-bit", 8, 8, false},
    };
    CPICTarget target;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clear_reports();
        Record a = code({"\tcall _f"}, c.wa), b = code({"\tcall _g"}, c.wb), r = operator_record(OP_AND);
        target.gen_bitwise_op(a.get(), b.get(), r.get(), OP_AND, 16, 4);
        if (c.refused) {
            EXPECT_EQ(reports(), (Lines{"line    5: One of the 16-bit expressions is too complicated"}));
            EXPECT_EQ(report_state().had_errors, 1);
            // A refused operation writes nothing at all, not even the lines of the first operand,
            // so no half-finished calculation ends up in the program.
            EXPECT_EQ(record_lines(*r), Lines{});
        } else {
            EXPECT_TRUE(reports().empty());
        }
        // Consumed either way, so that the expression code goes on.
        EXPECT_EQ(a->opcode, OP_NONE);
        EXPECT_EQ(b->opcode, OP_NONE);
        EXPECT_EQ(r->opcode, OP_CODE);
    }
    // The compound assignment of a 16-bit variable refuses any computed value.
    clear_reports();
    // The code is only 8 bits wide here, so it is the 16-bit variable on the left that brings the
    // refusal. The postfix increment of x is written nevertheless.
    Record a = var("x", 16, UO_POST_INC), b = code({"\tcall _g"}, 8), r = operator_record(OP_XOR_ASSIGN);
    target.gen_bitwise_assign(a.get(), b.get(), r.get(), OP_XOR_ASSIGN, 16, 4);
    EXPECT_EQ(reports(), (Lines{"line    5: One of the 16-bit expressions is too complicated"}));
    EXPECT_EQ(record_lines(*r), (Lines{"\tincf x, F", "\tbtfsc STATUS, Z", "\tincf x+1, F"}));
    EXPECT_EQ(a->opcode, OP_NONE);
    // The result still gets the width of the variable, so the enclosing expression can go on with
    // a well-formed record.
    EXPECT_EQ(r->width, 16);
}

// Unlike the refusal for being too complicated, these errors stop before anything is consumed: the
// operands keep their opcodes and the result record remains an operator.
TEST_F(Pic14Bitwise, RefusalsLeaveTheOperandsUnconsumed) {
    CPICTarget target;
    struct Case {
        const char* what;
        // Calls one of the two generators with a fixed operator code. This lets the table pair a
        // generator with a code from the other family, which the line tables never do.
        std::function<void(CPICTarget&, CExprOp*, CExprOp*, CExprOp*)> call;
        std::function<Record()> a;
        const char* message;
    };
    // Two checks are covered. A compound assignment needs a variable on the left and names its
    // operator in the message. And each generator accepts only its own codes, so OP_AND_ASSIGN
    // given to the operation and OP_OR given to the assignment both end in the same code error.
    const std::vector<Case> cases = {
        {"5 &= x",
         [](CPICTarget& t, CExprOp* a, CExprOp* b, CExprOp* r) { t.gen_bitwise_assign(a, b, r, OP_AND_ASSIGN, 8, 4); },
         [] { return constant(5); }, "line    5: The left operand in the '&=' expression must be a variable"},
        {"code |= x",
         [](CPICTarget& t, CExprOp* a, CExprOp* b, CExprOp* r) { t.gen_bitwise_assign(a, b, r, OP_OR_ASSIGN, 8, 4); },
         [] { return code({"\tcall _f"}, 8); },
         "line    5: The left operand in the '|=' expression must be a variable"},
        {"5 ^= x",
         [](CPICTarget& t, CExprOp* a, CExprOp* b, CExprOp* r) { t.gen_bitwise_assign(a, b, r, OP_XOR_ASSIGN, 8, 4); },
         [] { return constant(5); }, "line    5: The left operand in the '^=' expression must be a variable"},
        {"an operation code that is no bitwise operator",
         [](CPICTarget& t, CExprOp* a, CExprOp* b, CExprOp* r) { t.gen_bitwise_op(a, b, r, OP_ADD, 8, 4); },
         [] { return var("x", 8); }, "line    5: Code error #pic3"},
        {"a compound assignment's code given to the operation",
         [](CPICTarget& t, CExprOp* a, CExprOp* b, CExprOp* r) { t.gen_bitwise_op(a, b, r, OP_AND_ASSIGN, 8, 4); },
         [] { return var("x", 8); }, "line    5: Code error #pic3"},
        {"an operation's code given to the compound assignment",
         [](CPICTarget& t, CExprOp* a, CExprOp* b, CExprOp* r) { t.gen_bitwise_assign(a, b, r, OP_OR, 8, 4); },
         [] { return var("x", 8); }, "line    5: Code error #pic3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clear_reports();
        // The prefix increment on the second operand shows how far the call got: its line is
        // written before the operator and the left operand are checked.
        Record a = c.a(), b = var("y", 8, UO_PRE_INC), r = operator_record(OP_AND);
        // Remembered before the call, since the left operand is a constant, code or a variable
        // depending on the case.
        const std::int32_t a_opcode = a->opcode;
        c.call(target, a.get(), b.get(), r.get());
        EXPECT_EQ(reports(), (Lines{c.message}));
        EXPECT_EQ(a->opcode, a_opcode);
        EXPECT_EQ(b->opcode, OP_VAR);
        EXPECT_EQ(r->opcode, OP_AND);
        // Only the prefix change stands in the record.
        EXPECT_EQ(record_lines(*r), (Lines{"\tincf y, F"}));
    }
}

// An operand that is neither variable, constant nor code is reported, and the generator still
// writes the lines it can. The messages for the first and the second operand differ, which tells
// the two places apart.
TEST_F(Pic14Bitwise, OperandsOfNoKnownKindAreReported) {
    CPICTarget target;
    struct Case {
        const char* what;
        // The width of the valid operand y. It selects the path, because the bad operand has width
        // 8: with 8 the operation handles one byte, with 16 it handles two.
        std::uint16_t wb;
        bool bad_first;
        const char* message;
        Lines lines;
    };
    // The missing line shows which operand failed: without the first there is no load before
    // andwf, without the second there is a load but no andwf. In the 16-bit row the load is
    // missing for both bytes, yet a single message is expected.
    const std::vector<Case> cases = {
        {"8-bit, first", 8, true, "line    5: Code error #pic4", {"\tandwf y, W"}},
        {"8-bit, second", 8, false, "line    5: Code error #pic5", {"\tmovf y, W"}},
        {"16-bit, first",
         16,
         true,
         "line    5: Internal error",
         {"\tandwf y+1, W", "\tmovwf _code_tmp_T++++", ctl(-1), "\tandwf y, W"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clear_reports();
        // OP_NONE is also the opcode of an operand that has been used up, so this is what passing
        // the same record twice would look like.
        Record bad = operator_record(OP_NONE), y = var("y", c.wb), r = operator_record(OP_AND);
        bad->width = 8;
        // The records keep their owners and only the raw pointers change places, so one call below
        // covers both positions.
        CExprOp* a = c.bad_first ? bad.get() : y.get();
        CExprOp* b = c.bad_first ? y.get() : bad.get();
        target.gen_bitwise_op(a, b, r.get(), OP_AND, 8, 4);
        EXPECT_EQ(reports(), (Lines{c.message}));
        EXPECT_EQ(record_lines(*r), c.lines);
    }
}

// ---------------------------------------------------------------- in the simulator

BinaryRule bitwise_rule(std::int32_t op) {
    // The operator is captured by value because the rule is used after this function has returned.
    return [op](unsigned a, std::uint16_t wa, unsigned b, std::uint16_t wb) {
        // No mask is needed, unlike for a sum: and, or and xor cannot set a bit above the wider
        // operand. For example, 0x12 | 0x1234 stays within 16 bits.
        const unsigned v = op == OP_AND ? (a & b) : op == OP_OR ? (a | b) : (a ^ b);
        return Expected{v, wider(wa, wb)};
    };
}

TEST(Pic14BitwiseRun, EveryKindOfOperandComputesTheDialectsValue) {
    ZEK_REQUIRE_GPUTILS();
    SimBatch batch;
    const std::vector<std::pair<std::int32_t, const char*>> ops = {{OP_AND, "&"}, {OP_OR, "|"}, {OP_XOR, "^"}};
    for (const auto& [op, text] : ops) {
        // A plain copy for the lambdas below, since a structured binding cannot be captured by a
        // lambda before C++20.
        const std::int32_t opcode = op;
        const BinaryGen gen = [opcode](CPICTarget& t, CExprOp* a, CExprOp* b, CExprOp* r) {
            t.gen_bitwise_op(a, b, r, opcode, 8, 0);
        };
        // Differs from gen only in the expression width, which makes an 8-bit result supply a high
        // byte.
        const BinaryGen gen16 = [opcode](CPICTarget& t, CExprOp* a, CExprOp* b, CExprOp* r) {
            t.gen_bitwise_op(a, b, r, opcode, 16, 0);
        };
        for (Kind ka : all_kinds()) {
            for (Kind kb : all_kinds()) {
                if (ka == Kind::K && kb == Kind::K) continue;  // folded by the expression code
                for (const auto& [va, vb] : value_pairs()) {
                    const bool sixteen = kind_width(ka, va) == 16 || kind_width(kb, vb) == 16;
                    if (sixteen && is_code(ka) && is_code(kb)) continue;  // refused
                    batch.add(binary_case(text, ka, va, kb, vb, gen, bitwise_rule(op)));
                }
                // An 8-bit result in a 16-bit expression gets a high byte of 0.
                const auto [va, vb] = value_pairs()[0];
                // Asking for the width of the actual values matters for constants, which are 8 or
                // 16 bits wide depending on their value. One pair of values is enough here,
                // because the point is the extra high byte and not the operation itself.
                if (kind_width(ka, va) == 8 && kind_width(kb, vb) == 8)
                    batch.add(binary_case(text, ka, va, kb, vb, gen16, bitwise_rule(op), true));
            }
        }
    }
    // The loops above only collect cases; the simulator checks happen in this call.
    batch.run();
}

// The expected value for a compound assignment. The result has the width of the left operand, so
// the right operand's width is ignored and its upper bits are masked off: an 8-bit 0x01 |= 0x1234
// gives 0x35.
BinaryRule assign_rule(std::int32_t op) {
    return [op](unsigned a, std::uint16_t wa, unsigned b, std::uint16_t) {
        const unsigned v = op == OP_AND_ASSIGN ? (a & b) : op == OP_OR_ASSIGN ? (a | b) : (a ^ b);
        return Expected{v & mask_of(wa), wa};
    };
}

TEST(Pic14BitwiseRun, CompoundAssignmentsChangeTheVariable) {
    ZEK_REQUIRE_GPUTILS();
    SimBatch batch;
    const std::vector<std::pair<std::int32_t, const char*>> ops = {
        {OP_AND_ASSIGN, "&="}, {OP_OR_ASSIGN, "|="}, {OP_XOR_ASSIGN, "^="}};
    for (const auto& [op, text] : ops) {
        // Only the two variable kinds can stand on the left; constants and code there are refused,
        // as the tests above check.
        for (Kind ka : {Kind::V8, Kind::V16}) {
            for (Kind kb : all_kinds()) {
                for (const auto& [va, vb] : value_pairs()) {
                    if (ka == Kind::V16 && is_code(kb)) continue;  // refused
                    SimCase c;
                    // Slot 0 makes x the variable _p that is captured below, and slot 1 keeps y
                    // apart from it. Both calls are given the case, so it has to exist before the
                    // operands do.
                    Operand x = make_operand(ka, va, 0, c);
                    Operand y = make_operand(kb, vb, 1, c);
                    c.what = std::string(text) + " " + kind_name(ka) + " " + std::to_string(x.value) + ", " +
                             kind_name(kb) + " " + std::to_string(y.value);
                    CPICTarget target;
                    Record r = operator_record(op);
                    // The expression width is 16 for an 8-bit x too, which is why T is expected to
                    // be 0 in that case.
                    target.gen_bitwise_assign(x.record.get(), y.record.get(), r.get(), op, 16, 0);
                    c.lines = record_lines(*r);
                    // Worked out from the values held by the operands themselves and not from the
                    // pair in the table, so it matches what the simulated code starts with.
                    const Expected e = assign_rule(op)(x.value, x.width, y.value, y.width);
                    // W is left holding the second operand's low byte.
                    c.captures.push_back({"W", y.value & 0xFF});
                    c.captures.push_back({"_p", e.value & 0xFF});
                    // With a 16-bit x this is the high byte of the result. With an 8-bit x the
                    // cell behind it must still hold 0xC3, so a high byte written past the end of
                    // the variable would be noticed.
                    c.captures.push_back({"_p+1", x.width == 16 ? e.value >> 8 : 0xC3});
                    if (x.width == 8) c.captures.push_back({"T", 0});  // cleared for the 16-bit expression
                    batch.add(std::move(c));
                }
            }
        }
    }
    batch.run();
}

}  // namespace
