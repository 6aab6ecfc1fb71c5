// The 14-bit PIC target's + and -: their lines, the refusal of the
// subtraction, and what the lines compute in the simulator.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "compiler/targets/pic14/tests/pic14_gen_test_support.h"

namespace {

using namespace gen_test;

// Addition and subtraction are checked twice: tables compare the exact lines that gen_add and
// gen_subtract write into the result record, and simulator batches run such lines and compare the
// registers with values computed in C++. In both, the low byte of a result ends in W and a high
// byte in the first free temporary. The generators use up their operands, so the tables hold
// functions that build fresh records. The refusal test clears the collected reports before a new
// case, because it compares the whole list of messages.
class Pic14AddSub : public target_test::ReportCollector {};

// One row of the line tables, used for both operators. The records are built by functions because
// a generator sets the opcode of its operands to OP_NONE, after which they cannot serve again.
struct LineCase {
    const char* what;
    std::function<Record()> a;
    std::function<Record()> b;
    // The width asked for by the surrounding expression. It need not be the width of the result:
    // two 8-bit variables added with width 8 give a 16-bit sum, and subtracted with width 16 they
    // give an 8-bit difference.
    std::uint16_t width;
    Lines expected;
    std::uint16_t result_width;
};

TEST_F(Pic14AddSub, AdditionLines) {
    // The marks behind _code_tmp_T move a cursor over the temporaries: ++++ uses the current one
    // and steps on, ---- steps back and uses that one, ==== uses the last one without moving, and
    // ctl_crlf(n) moves by n. A sequence must end where it began. In x + 1000, with 1000 = 3 * 256
    // + 232, T0 takes 0 and then 3, W becomes x + 232, and the carry raises T0 while the cursor
    // returns to 0.
    const std::vector<LineCase> cases = {
        {"two 8-bit variables",
         [] { return var("x", 8); },
         [] { return var("y", 8); },
         8,
         {"\tclrf _code_tmp_T++++", "\tmovf x, W", "\taddwf y, W", "\tbtfsc STATUS, C", "\tincf _code_tmp_T----, F"},
         16},
        {"x + 1000: eight lines",
         [] { return var("x", 8); },
         [] { return constant(1000); },
         16,
         {"\tmovlw 0", "\tmovwf _code_tmp_T++++", "\tmovlw D'3'", "\taddwf _code_tmp_T====, F", "\tmovf x, W",
          "\taddlw D'232'", "\tbtfsc STATUS, C", "\tincf _code_tmp_T----, F"},
         16},
        {"the constant 256 with a 16-bit variable",
         [] { return constant(256); },
         [] { return var("v", 16); },
         16,
         {"\tmovlw D'1'", "\tmovwf _code_tmp_T++++", "\tmovf v+1, W", "\taddwf _code_tmp_T====, F", "\tmovlw D'0'",
          "\taddwf v, W", "\tbtfsc STATUS, C", "\tincf _code_tmp_T----, F"},
         16},
        {"8-bit code + 16-bit variable",
         [] { return code({"\tcall _f"}, 8); },
         [] { return var("v", 16); },
         16,
         {"\tclrf _code_tmp_T++++", "\tmovf v+1, W", "\taddwf _code_tmp_T====, F", "\tcall _f", "\taddwf v, W",
          "\tbtfsc STATUS, C", "\tincf _code_tmp_T----, F"},
         16},
        {"16-bit variable + 8-bit code",
         [] { return var("v", 16); },
         [] { return code({"\tcall _f"}, 8); },
         16,
         {"\tmovf v+1, W", "\tmovwf _code_tmp_T++++", "\tmovf v, W", "\tmovwf _code_tmp_T++++", "\tcall _f",
          "\taddwf _code_tmp_T----, W", "\tbtfsc STATUS, C", "\tincf _code_tmp_T----, F"},
         16},
        {"two 8-bit code operands",
         [] { return code({"\tcall _f"}, 8); },
         [] { return code({"\tcall _g"}, 8); },
         8,
         {"\tclrf _code_tmp_T++++", "\tcall _f", "\tmovwf _code_tmp_T++++", "\tcall _g", "\taddwf _code_tmp_T----, W",
          "\tbtfsc STATUS, C", "\tincf _code_tmp_T----, F"},
         16},
        {"two 16-bit code operands",
         [] { return code({"\tcall _f"}, 16); },
         [] { return code({"\tcall _g"}, 16); },
         16,
         {"\tcall _f", ctl_crlf(1), "\tmovwf _code_tmp_T++++", "\tcall _g", "\taddwf _code_tmp_T====, F",
          "\tbtfsc STATUS, C", "\tincf _code_tmp_T++++, F", "\tmovf _code_tmp_T====, W", ctl_crlf(-3),
          "\taddwf _code_tmp_T++++, F", "\tmovf _code_tmp_T++++, W", ctl_crlf(-2)},
         16},
        {"an 8-bit constant and 16-bit code are exchanged",
         [] { return constant(7); },
         [] { return code({"\tcall _f"}, 16); },
         16,
         {"\tcall _f", "\taddlw D'7'", ctl_crlf(1), "\tmovwf _code_tmp_T++++", ctl_crlf(-2), "\tbtfsc STATUS, C",
          "\tincf _code_tmp_T++++, F", "\tmovf _code_tmp_T++++, W", ctl_crlf(-2)},
         16},
        {"16-bit code + 0x1234",
         [] { return code({"\tcall _f"}, 16); },
         [] { return constant(0x1234); },
         16,
         {"\tcall _f", "\taddlw D'52'", ctl_crlf(1), "\tmovwf _code_tmp_T++++", ctl_crlf(-2), "\tbtfsc STATUS, C",
          "\tincf _code_tmp_T++++, F", "\tmovlw D'18'", "\taddwf _code_tmp_T====, F", "\tmovf _code_tmp_T++++, W",
          ctl_crlf(-2)},
         16},
        {"16-bit code + 16-bit variable",
         [] { return code({"\tcall _f"}, 16); },
         [] { return var("v", 16); },
         16,
         {"\tcall _f", "\taddwf v, W", ctl_crlf(1), "\tmovwf _code_tmp_T++++", ctl_crlf(-2), "\tbtfsc STATUS, C",
          "\tincf _code_tmp_T++++, F", "\tmovf v+1, W", "\taddwf _code_tmp_T====, F", "\tmovf _code_tmp_T++++, W",
          ctl_crlf(-2)},
         16},
        {"8-bit code + 16-bit code: exchanged",
         [] { return code({"\tcall _f"}, 8); },
         [] { return code({"\tcall _g"}, 16); },
         16,
         {"\tcall _g", ctl_crlf(1), "\tmovwf _code_tmp_T++++", "\tcall _f", "\taddwf _code_tmp_T----, W", ctl_crlf(-1),
          ctl_crlf(1), "\tmovwf _code_tmp_T++++", ctl_crlf(-2), "\tbtfsc STATUS, C", "\tincf _code_tmp_T++++, F",
          "\tmovf _code_tmp_T++++, W", ctl_crlf(-2)},
         16},
        {"x++ + y: the increment after",
         [] { return var("x", 8, UO_POST_INC); },
         [] { return var("y", 8); },
         16,
         {"\tclrf _code_tmp_T++++", "\tmovf x, W", "\taddwf y, W", "\tbtfsc STATUS, C", "\tincf _code_tmp_T----, F",
          "\tincf x, F"},
         16},
        {"++x + y: the increment first",
         [] { return var("x", 8, UO_PRE_INC); },
         [] { return var("y", 8); },
         16,
         {"\tincf x, F", "\tclrf _code_tmp_T++++", "\tmovf x, W", "\taddwf y, W", "\tbtfsc STATUS, C",
          "\tincf _code_tmp_T----, F"},
         16},
    };
    CPICTarget target;
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The result record starts as the operator itself and is turned into OP_CODE by the
        // generator, which writes the lines into it.
        Record a = c.a(), b = c.b(), r = operator_record(OP_ADD);
        target.gen_add(a.get(), b.get(), r.get(), c.width, 4);
        // The order of lines is part of the contract. The carry of the low bytes has to survive
        // until btfsc, which works because movwf leaves STATUS alone, and a called function must
        // start with the cursor beyond the saved bytes or it would overwrite them.
        EXPECT_EQ(record_lines(*r), c.expected);
        EXPECT_EQ(r->opcode, OP_CODE);
        EXPECT_EQ(r->width, c.result_width);
        // OP_NONE marks an operand as used up, its lines now being part of the result.
        EXPECT_EQ(a->opcode, OP_NONE);
        EXPECT_EQ(b->opcode, OP_NONE);
    }
    // Checked once after the loop: nothing clears the reports in between, so a message from an
    // earlier case would still be there.
    EXPECT_TRUE(reports().empty());
}

TEST_F(Pic14AddSub, SubtractionLines) {
    // subwf f, W computes f - W and sublw k computes k - W, so the right operand is loaded first.
    // Code minus a constant comes out the wrong way round and is negated: for 10 - 4, sublw gives
    // 250, comf 5 and addlw 6. In 16 bits a clear C means a borrow, which is added to the right
    // operand's high byte: for 512 - 300, the low bytes give 0 - 44 = 212 with a borrow, and the
    // high bytes 2 - (1 + 1) = 0.
    const std::vector<LineCase> cases = {
        {"x - y", [] { return var("x", 8); }, [] { return var("y", 8); }, 8, {"\tmovf y, W", "\tsubwf x, W"}, 8},
        {"3 - 5 style, 8-bit variables in a 16-bit expression",
         [] { return var("x", 8); },
         [] { return var("y", 8); },
         16,
         {"\tmovf y, W", "\tsubwf x, W", "\tclrf _code_tmp_T++++", ctl_crlf(-1)},
         8},
        {"9 - x", [] { return constant(9); }, [] { return var("x", 8); }, 8, {"\tmovf x, W", "\tsublw D'9'"}, 8},
        {"x - code",
         [] { return var("x", 8); },
         [] { return code({"\tcall _f"}, 8); },
         8,
         {"\tcall _f", "\tsubwf x, W"},
         8},
        {"code - 4",
         [] { return code({"\tcall _f"}, 8); },
         [] { return constant(4); },
         8,
         {"\tcall _f", "\tsublw D'4'", "\tmovwf _code_tmp_T++++", "\tcomf _code_tmp_T----, W", "\taddlw 1"},
         8},
        {"code - code",
         [] { return code({"\tcall _f"}, 8); },
         [] { return code({"\tcall _g"}, 8); },
         8,
         {"\tcall _f", "\tmovwf _code_tmp_T++++", "\tcall _g", "\tsubwf _code_tmp_T----, W"},
         8},
        {"16-bit variable - 300",
         [] { return var("v", 16); },
         [] { return constant(300); },
         16,
         {"\tmovlw D'44'", "\tsubwf v, W", ctl_crlf(1), "\tmovwf _code_tmp_T++++", "\tmovlw D'1'", "\tbtfss STATUS, C",
          "\taddlw 1", "\tsubwf v+1, W", ctl_crlf(-2), "\tmovwf _code_tmp_T++++", "\tmovf _code_tmp_T++++, W",
          ctl_crlf(-2)},
         16},
        {"8-bit variable - 300",
         [] { return var("x", 8); },
         [] { return constant(300); },
         16,
         {"\tmovlw D'44'", "\tsubwf x, W", ctl_crlf(1), "\tmovwf _code_tmp_T++++", "\tmovlw D'1'", "\tbtfss STATUS, C",
          "\taddlw 1", "\tsublw 0", ctl_crlf(-2), "\tmovwf _code_tmp_T++++", "\tmovf _code_tmp_T++++, W", ctl_crlf(-2)},
         16},
        {"5 - 16-bit variable",
         [] { return constant(5); },
         [] { return var("v", 16); },
         16,
         {"\tmovf v, W", "\tsublw D'5'", ctl_crlf(1), "\tmovwf _code_tmp_T++++", "\tmovf v+1, W", "\tbtfss STATUS, C",
          "\taddlw 1", "\tsublw D'0'", ctl_crlf(-2), "\tmovwf _code_tmp_T++++", "\tmovf _code_tmp_T++++, W",
          ctl_crlf(-2)},
         16},
        {"300 - 8-bit variable: a blank after movlw 0",
         [] { return constant(300); },
         [] { return var("x", 8); },
         16,
         {"\tmovf x, W", "\tsublw D'44'", ctl_crlf(1), "\tmovwf _code_tmp_T++++", "\tmovlw 0 ", "\tbtfss STATUS, C",
          "\taddlw 1", "\tsublw D'1'", ctl_crlf(-2), "\tmovwf _code_tmp_T++++", "\tmovf _code_tmp_T++++, W",
          ctl_crlf(-2)},
         16},
        {"16-bit variable - 8-bit variable",
         [] { return var("v", 16); },
         [] { return var("x", 8); },
         16,
         {"\tmovf x, W", "\tsubwf v, W", ctl_crlf(1), "\tmovwf _code_tmp_T++++", "\tmovlw 0", "\tbtfss STATUS, C",
          "\taddlw 1", "\tsubwf v+1, W", ctl_crlf(-2), "\tmovwf _code_tmp_T++++", "\tmovf _code_tmp_T++++, W",
          ctl_crlf(-2)},
         16},
        {"8-bit variable - 16-bit variable",
         [] { return var("x", 8); },
         [] { return var("v", 16); },
         16,
         {"\tmovf v, W", "\tsubwf x, W", ctl_crlf(1), "\tmovwf _code_tmp_T++++", "\tmovf v+1, W", "\tbtfss STATUS, C",
          "\taddlw 1", "\tsublw 0", ctl_crlf(-2), "\tmovwf _code_tmp_T++++", "\tmovf _code_tmp_T++++, W", ctl_crlf(-2)},
         16},
        {"x-- - y: the decrement after",
         [] { return var("x", 8, UO_POST_DEC); },
         [] { return var("y", 8); },
         8,
         {"\tmovf y, W", "\tsubwf x, W", "\tdecf x, F"},
         8},
    };
    CPICTarget target;
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.what);
        Record a = c.a(), b = c.b(), r = operator_record(OP_SUB);
        target.gen_subtract(a.get(), b.get(), r.get(), c.width, 4);
        EXPECT_EQ(record_lines(*r), c.expected);
        EXPECT_EQ(r->opcode, OP_CODE);
        // An 8-bit difference keeps width 8 even in a 16-bit expression. The clrf line only
        // provides a zero high byte in the temporary for whoever reads 16 bits.
        EXPECT_EQ(r->width, c.result_width);
        EXPECT_EQ(a->opcode, OP_NONE);
        EXPECT_EQ(b->opcode, OP_NONE);
    }
    EXPECT_TRUE(reports().empty());
}

// The refusal applies when one side is computed code and either side is 16 bits wide. It is
// reported as an error, yet the operands are consumed as in a successful call.
TEST_F(Pic14AddSub, SixteenBitSubtractionOfCodeIsTooComplicated) {
    struct Case {
        const char* what;
        std::function<Record()> a;
        std::function<Record()> b;
        Lines pending;  // the only lines written
    };
    // Pending increments are still written, prefix and postfix alike. The 16-bit one raises the
    // low byte and touches the high byte only when the low byte wrapped to 0, which the Z flag
    // shows. In the last row it is the constant 300 that makes the subtraction 16 bits wide.
    const std::vector<Case> cases = {
        {"++v - 16-bit code, v 16-bit",
         [] { return var("v", 16, UO_PRE_INC); },
         [] { return code({"\tcall _f"}, 16); },
         {"\tincf v, F", "\tbtfsc STATUS, Z", "\tincf v+1, F"}},
        {"16-bit code - x++, x 8-bit",
         [] { return code({"\tcall _f"}, 16); },
         [] { return var("x", 8, UO_POST_INC); },
         {"\tincf x, F"}},
        {"8-bit code - 300", [] { return code({"\tcall _f"}, 8); }, [] { return constant(300); }, {}},
    };
    CPICTarget target;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clear_reports();
        Record a = c.a(), b = c.b(), r = operator_record(OP_SUB);
        target.gen_subtract(a.get(), b.get(), r.get(), 16, 4);
        EXPECT_EQ(reports(), (Lines{"line    5: One of the 16-bit expressions is too complicated"}));
        EXPECT_EQ(report_state().had_errors, 1);
        // The expression code goes on.
        EXPECT_EQ(record_lines(*r), c.pending);
        EXPECT_EQ(a->opcode, OP_NONE);
        EXPECT_EQ(b->opcode, OP_NONE);
        EXPECT_EQ(r->opcode, OP_CODE);
        EXPECT_EQ(r->width, 16);
    }
    // With both operands 8 bits wide, code is accepted.
    clear_reports();
    Record a = code({"\tcall _f"}, 8), b = var("v", 8), r = operator_record(OP_SUB);
    // The width argument is 16 here as well, so the refusal must depend on the widths of the
    // operands and not on that of the expression.
    target.gen_subtract(a.get(), b.get(), r.get(), 16, 4);
    EXPECT_TRUE(reports().empty());
}

// ---------------------------------------------------------------- in the simulator

TEST(Pic14AddSubRun, EveryKindOfOperandComputesTheDialectsValue) {
    ZEK_REQUIRE_GPUTILS();
    SimBatch batch;
    // The three generators differ only in the function called and the width passed. The sum needs
    // no 16-bit variant, since its result is 16 bits wide even when 8 is asked for.
    const BinaryGen add = [](CPICTarget& t, CExprOp* a, CExprOp* b, CExprOp* r) { t.gen_add(a, b, r, 8, 0); };
    const BinaryGen sub = [](CPICTarget& t, CExprOp* a, CExprOp* b, CExprOp* r) { t.gen_subtract(a, b, r, 8, 0); };
    const BinaryGen sub16 = [](CPICTarget& t, CExprOp* a, CExprOp* b, CExprOp* r) { t.gen_subtract(a, b, r, 16, 0); };
    // A sum is 16 bits wide; an 8-bit difference stays 8 bits wide.
    const BinaryRule sum = [](unsigned a, std::uint16_t, unsigned b, std::uint16_t) {
        return Expected{(a + b) & 0xFFFF, 16};
    };
    // The unsigned subtraction wraps around and the mask cuts it to the wider operand: 3 - 5 gives
    // 254 for two 8-bit operands and 65534 as soon as one of them has 16 bits.
    const BinaryRule difference = [](unsigned a, std::uint16_t wa, unsigned b, std::uint16_t wb) {
        const std::uint16_t w = wider(wa, wb);
        return Expected{(a - b) & mask_of(w), w};
    };
    for (Kind ka : all_kinds()) {
        for (Kind kb : all_kinds()) {
            if (ka == Kind::K && kb == Kind::K) continue;
            for (const auto& [va, vb] : value_pairs()) {
                batch.add(binary_case("+", ka, va, kb, vb, add, sum));
                // The width depends on the value as well as the kind, because a constant such as
                // 300 needs 16 bits while 5 needs 8. It is therefore worked out again for each
                // pair.
                const bool sixteen = kind_width(ka, va) == 16 || kind_width(kb, vb) == 16;
                // Leaves out exactly the combinations that gen_subtract refuses. They would give
                // an error and no usable lines to run.
                if (!(sixteen && (is_code(ka) || is_code(kb))))
                    batch.add(binary_case("-", ka, va, kb, vb, sub, difference));
            }
            // 3 - 5 in 8 bits is 254, with a high byte of 0 in a 16-bit expression.
            if (!(ka == Kind::V16 || kb == Kind::V16 || ka == Kind::C16 || kb == Kind::C16))
                batch.add(binary_case("-", ka, 3, kb, 5, sub16, difference, true));
        }
    }
    batch.run();
}

// Fixed numbers instead of a rule, so the expected values do not depend on the helpers of the test
// above. They also check what a pending change leaves in the variable, along with the result.
TEST(Pic14AddSubRun, PendingIncrementsAndTheWorkedExamples) {
    ZEK_REQUIRE_GPUTILS();
    SimBatch batch;
    CPICTarget target;
    struct Case {
        const char* what;
        std::int32_t uo_a;
        unsigned sum;  // with x = 200 and y = 100
        unsigned x_after;
    };
    // The prefix forms change x before the sum is formed and the postfix forms after it. So ++x +
    // y is 201 + 100 = 301, x++ + y is 200 + 100 = 300, and both leave 201 in x.
    for (const Case& k : {Case{"x++ + y", UO_POST_INC, 300, 201}, Case{"++x + y", UO_PRE_INC, 301, 201},
                          Case{"x-- + y", UO_POST_DEC, 300, 199}, Case{"--x + y", UO_PRE_DEC, 299, 199}}) {
        SimCase c;
        c.what = k.what;
        c.cells = {{"_p", 200}, {"_q", 100}};
        Record a = var("_p", 8, k.uo_a), b = var("_q", 8), r = operator_record(OP_ADD);
        target.gen_add(a.get(), b.get(), r.get(), 16, 0);
        c.lines = record_lines(*r);
        // A sum of 300 is split into 44 in W and 1 in T. A postfix change written after the
        // addition must leave both untouched, which incf and decf on the variable do.
        c.captures = {{"W", k.sum & 0xFF}, {"T", k.sum >> 8}, {"_p", k.x_after}};
        batch.add(std::move(c));
    }
    {
        // 200 + 100 leaves 44 in W and 1 in the first free temporary.
        SimCase c;
        c.what = "200 + 100";
        c.cells = {{"_p", 200}, {"_q", 100}};
        Record a = var("_p", 8), b = var("_q", 8), r = operator_record(OP_ADD);
        target.gen_add(a.get(), b.get(), r.get(), 8, 0);
        c.lines = record_lines(*r);
        c.captures = {{"W", 44}, {"T", 1}};
        batch.add(std::move(c));
    }
    {
        // A 16-bit borrow through both bytes, and a 16-bit x++ with a low byte of 255.
        SimCase c;
        c.what = "x++ - y with 16-bit x";
        // x is 0x12FF and y is 0x1300, so the difference is 0xFFFF: the low bytes give 0xFF
        // without a borrow and the high bytes 0x12 - 0x13 = 0xFF. The increment then takes x to
        // 0x1300, its low byte wrapping to 0 and passing the carry on through the Z flag.
        c.cells = {{"_p", 0xFF}, {"_p+1", 0x12}, {"_q", 0x00}, {"_q+1", 0x13}};
        Record a = var("_p", 16, UO_POST_INC), b = var("_q", 16), r = operator_record(OP_SUB);
        target.gen_subtract(a.get(), b.get(), r.get(), 16, 0);
        c.lines = record_lines(*r);
        c.captures = {{"W", 0xFF}, {"T", 0xFF}, {"_p", 0x00}, {"_p+1", 0x13}};
        batch.add(std::move(c));
    }
    batch.run();
}

}  // namespace
