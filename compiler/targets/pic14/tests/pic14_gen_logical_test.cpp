// The 14-bit PIC target's ~, !, && and ||: their lines, their labels and
// what the lines compute in the simulator.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "compiler/targets/pic14/tests/pic14_gen_test_support.h"

namespace {

using namespace gen_test;

// These tests check the generators' text without running it. Each call fills a result record, and
// the expected lists include control entries from ctl and ctl_crlf, so their place among the
// instructions is checked as well.
class Pic14Logical : public target_test::CompileCollector {};

// result_width is kept apart from width because the two can differ: ~ on an 8-bit variable in a
// 16-bit expression still gives an 8-bit result. x is a function so that each case starts from a
// fresh record.
struct UnaryCase {
    const char* what;
    std::function<Record()> x;
    std::uint16_t width;
    Lines expected;
    std::uint16_t result_width;
};

// A 16-bit result keeps its low byte in W and its high byte in a temporary, so the high byte is
// complemented first when both must be loaded. For 16-bit code the low byte is already in W, and
// comf with F changes the temporary without touching it. Constants are complemented at compile
// time: 0x5A becomes 0xA5, or 165, and 0x1234 becomes 0xEDCB, loaded as 237 and 203.
TEST_F(Pic14Logical, ComplementLines) {
    const std::vector<UnaryCase> cases = {
        {"8-bit variable", [] { return var("x", 8); }, 16, {"\tcomf x, W"}, 8},
        {"16-bit variable",
         [] { return var("x", 16); },
         16,
         {"\tcomf x+1, W", "\tmovwf _code_tmp_T++++", ctl_crlf(-1), "\tcomf x, W"},
         16},
        {"8-bit constant", [] { return constant(0x5A); }, 8, {"\tmovlw D'165'"}, 8},
        {"constant 0x1234",
         [] { return constant(0x1234); },
         16,
         {"\tmovlw D'237'", "\tmovwf _code_tmp_T++++", ctl_crlf(-1), "\tmovlw D'203'"},
         16},
        {"8-bit code", [] { return code({"\tcall _f"}, 8); }, 16, {"\tcall _f", "\txorlw 0xFF"}, 8},
        {"16-bit code",
         [] { return code({"\tcall _f"}, 16); },
         16,
         {"\tcall _f", "\tcomf _code_tmp_T++++, F", ctl_crlf(-1), "\txorlw 0xFF"},
         16},
        {"pending changes of a variable",
         [] { return var("x", 8, UO_POST_INC); },
         8,
         {"\tcomf x, W", "\tincf x, F"},
         8},
    };
    CPICTarget target;
    for (const UnaryCase& c : cases) {
        SCOPED_TRACE(c.what);
        Record x = c.x(), r = operator_record(OP_COMP);
        // The operand goes in the first position and the second is null, the usual call for a
        // unary operation. r ends as wide as the operand, not as wide as the expression.
        target.gen_negate(x.get(), nullptr, r.get(), OP_COMP, c.width, 4);
        EXPECT_EQ(record_lines(*r), c.expected);
        EXPECT_EQ(r->opcode, OP_CODE);
        EXPECT_EQ(r->width, c.result_width);
        EXPECT_EQ(x->opcode, OP_NONE);
    }
    EXPECT_TRUE(reports().empty());
}

// W starts at 1 and each nonzero byte replaces it with 0. movf x, F sets Z without changing W, and
// movlw leaves Z alone, so the tests can follow one another. For 0x0100 the low byte leaves the 1
// in place and the high byte makes it 0; for 0x0001 the first test stores 0 and nothing later
// brings back the 1. Code arrives in W itself, so andlw 0xFF has to set Z before W is overwritten.
TEST_F(Pic14Logical, NotLines) {
    const std::vector<UnaryCase> cases = {
        {"constant 0", [] { return constant(0); }, 8, {"\tmovlw D'1'"}, 8},
        {"constant 0x100: all 16 bits count", [] { return constant(0x100); }, 8, {"\tmovlw D'0'"}, 8},
        {"8-bit variable",
         [] { return var("x", 8); },
         8,
         {"\tmovlw 1", "\tmovf x, F", "\tbtfss STATUS, Z", "\tmovlw 0"},
         8},
        {"16-bit variable: seven lines",
         [] { return var("x", 16); },
         8,
         {"\tmovlw 1", "\tmovf x, F", "\tbtfss STATUS, Z", "\tmovlw 0", "\tmovf x+1, F", "\tbtfss STATUS, Z",
          "\tmovlw 0"},
         8},
        {"16-bit variable in a 16-bit expression",
         [] { return var("x", 16); },
         16,
         {"\tmovlw 1", "\tmovf x, F", "\tbtfss STATUS, Z", "\tmovlw 0", "\tmovf x+1, F", "\tbtfss STATUS, Z",
          "\tmovlw 0", "\tclrf _code_tmp_T++++", ctl_crlf(-1)},
         8},
        {"8-bit code",
         [] { return code({"\tcall _f"}, 8); },
         8,
         {"\tcall _f", "\tandlw 0xFF", "\tmovlw 1", "\tbtfss STATUS, Z", "\tmovlw 0"},
         8},
        {"16-bit code",
         [] { return code({"\tcall _f"}, 16); },
         8,
         {"\tcall _f", "\tandlw 0xFF", "\tmovlw 1", "\tbtfss STATUS, Z", "\tmovlw 0", "\tmovf _code_tmp_T++++, F",
          ctl_crlf(-1), "\tbtfss STATUS, Z", "\tmovlw 0"},
         8},
        {"a postfix change comes before the cleared high byte",
         [] { return var("x", 8, UO_POST_DEC); },
         16,
         {"\tmovlw 1", "\tmovf x, F", "\tbtfss STATUS, Z", "\tmovlw 0", "\tdecf x, F", "\tclrf _code_tmp_T++++",
          ctl_crlf(-1)},
         8},
    };
    CPICTarget target;
    for (const UnaryCase& c : cases) {
        SCOPED_TRACE(c.what);
        Record x = c.x(), r = operator_record(OP_L_NOT);
        // In a 16-bit expression the generator adds a clrf of a temporary after any postfix
        // change. clrf does not touch W, so the 1 or 0 survives, and r is still expected to be 8
        // bits wide.
        target.gen_logical_not(x.get(), nullptr, r.get(), OP_L_NOT, c.width, 4);
        EXPECT_EQ(record_lines(*r), c.expected);
        EXPECT_EQ(r->width, c.result_width);
        EXPECT_EQ(x->opcode, OP_NONE);
    }
    EXPECT_TRUE(reports().empty());
}

// A unary generator given two operands reports an error before it changes anything: the operand
// and r keep their opcodes and no line is written, unlike the refusals of binary operations, which
// still turn r into code.
TEST_F(Pic14Logical, UnaryOperationsGivenTwoOperandsAreCodeErrors) {
    CPICTarget target;
    for (bool negate : {true, false}) {
        SCOPED_TRACE(negate ? "gen_negate" : "gen_logical_not");
        clear_reports();
        // r carries OP_COMP in both passes, so the check below shows that the opcode is left as it
        // was, whichever generator was called.
        Record x = var("x", 8), y = var("y", 8), r = operator_record(OP_COMP);
        if (negate)
            target.gen_negate(x.get(), y.get(), r.get(), OP_COMP, 8, 4);
        else
            target.gen_logical_not(x.get(), y.get(), r.get(), OP_L_NOT, 8, 4);
        EXPECT_EQ(reports(), (Lines{"line    1: Code error #target1"}));
        EXPECT_EQ(x->opcode, OP_VAR);
        EXPECT_EQ(r->opcode, OP_COMP);
        EXPECT_EQ(record_lines(*r), Lines{});
    }
    // The one operand may come second as well.
    clear_reports();
    Record x = var("x", 8), r = operator_record(OP_COMP);
    target.gen_negate(nullptr, x.get(), r.get(), OP_COMP, 8, 4);
    EXPECT_EQ(record_lines(*r), (Lines{"\tcomf x, W"}));
    EXPECT_TRUE(reports().empty());
}

// a and b are functions because a call consumes its records. width is the width of the surrounding
// expression, which need not match that of either operand.
struct BinaryCase {
    const char* what;
    std::function<Record()> a;
    std::function<Record()> b;
    std::uint16_t width;
    Lines expected;
};

// With two 8-bit operands the end label stands after movlw 1. A zero operand has just left 0 in W,
// so the jump to label_0007 delivers that 0 as the result; a = 5 and b = 3 pass both tests and
// reach movlw 1. A nonzero constant needs no test, so a && 5 has no lines for the 5.
TEST_F(Pic14Logical, AndLines) {
    // In the two-byte form the end label stands before movlw 1, and label_0007+1 skips that one
    // instruction to keep the 0 in W. This holds only while movlw 1 directly follows the label. A
    // nonzero low byte goes straight to the next test; otherwise the high byte decides. For a =
    // 0x0100 the low byte is 0, the high byte is 1, and control falls through to label_0008 to
    // test b.
    const std::vector<BinaryCase> cases = {
        {"two 8-bit variables, label counter at 7",
         [] { return var("a", 8); },
         [] { return var("b", 8); },
         8,
         {"\tmovf a, W", "\tandlw 0xFF", "\tbtfsc STATUS, Z", "\tgoto label_0007", "\tmovf b, W", "\tandlw 0xFF",
          "\tbtfsc STATUS, Z", "\tgoto label_0007", "\tmovlw 1", "label_0007"}},
        {"a && 0",
         [] { return var("a", 8); },
         [] { return constant(0); },
         8,
         {"\tmovf a, W", "\tandlw 0xFF", "\tbtfsc STATUS, Z", "\tgoto label_0007", "\tmovlw 0", "\tgoto label_0007",
          "\tmovlw 1", "label_0007"}},
        {"a && 5: no line for b",
         [] { return var("a", 8); },
         [] { return constant(5); },
         8,
         {"\tmovf a, W", "\tandlw 0xFF", "\tbtfsc STATUS, Z", "\tgoto label_0007", "\tmovlw 1", "label_0007"}},
        {"code && a in a 16-bit expression",
         [] { return code({"\tcall _f"}, 8); },
         [] { return var("a", 8); },
         16,
         {"\tcall _f", "\tandlw 0xFF", "\tbtfsc STATUS, Z", "\tgoto label_0007", "\tmovf a, W", "\tandlw 0xFF",
          "\tbtfsc STATUS, Z", "\tgoto label_0007", "\tmovlw 1", "label_0007", "\tclrf _code_tmp_T++++", ctl_crlf(-1)}},
        {"two 16-bit variables: two labels, the second between the tests",
         [] { return var("a", 16); },
         [] { return var("b", 16); },
         16,
         {"\tmovf a, F", "\tbtfss STATUS, Z", "\tgoto label_0008", "\tmovf a+1, W", "\tandlw 0xFF", "\tbtfsc STATUS, Z",
          "\tgoto label_0007+1", "label_0008", "\tmovf b, F", "\tbtfss STATUS, Z", "\tgoto label_0007", "\tmovf b+1, W",
          "\tandlw 0xFF", "\tbtfsc STATUS, Z", "\tgoto label_0007+1", "label_0007", "\tmovlw 1"}},
        {"16-bit code && 8-bit variable",
         [] { return code({"\tcall _f"}, 16); },
         [] { return var("b", 8); },
         8,
         {"\tcall _f", "\tandlw 0xFF", "\tbtfss STATUS, Z", "\tgoto label_0008", "\tmovf _code_tmp_T++++, W",
          ctl_crlf(-1), "\tandlw 0xFF", "\tbtfsc STATUS, Z", "\tgoto label_0007+1", "label_0008", "\tmovf b, F",
          "\tbtfss STATUS, Z", "\tgoto label_0007", "\tmovlw 0", "\tgoto label_0007+1", "label_0007", "\tmovlw 1"}},
        {"constants 0x100 && 0x1234",
         [] { return constant(0x100); },
         [] { return constant(0x1234); },
         8,
         {"label_0008", "\tgoto label_0007", "label_0007", "\tmovlw 1"}},
        {"8-bit code && 0x0100",
         [] { return code({"\tcall _f"}, 8); },
         [] { return constant(0x100); },
         8,
         {"\tcall _f", "\tandlw 0xFF", "\tbtfss STATUS, Z", "\tgoto label_0008", "\tmovlw 0", "\tgoto label_0007+1",
          "label_0008", "label_0007", "\tmovlw 1"}},
        {"x && ++y: y's increment comes first",
         [] { return var("x", 8); },
         [] { return var("y", 8, UO_PRE_INC); },
         8,
         {"\tincf y, F", "\tmovf x, W", "\tandlw 0xFF", "\tbtfsc STATUS, Z", "\tgoto label_0007", "\tmovf y, W",
          "\tandlw 0xFF", "\tbtfsc STATUS, Z", "\tgoto label_0007", "\tmovlw 1", "label_0007"}},
        {"x && y++: y's increment after the label",
         [] { return var("x", 8); },
         [] { return var("y", 8, UO_POST_INC); },
         8,
         {"\tmovf x, W", "\tandlw 0xFF", "\tbtfsc STATUS, Z", "\tgoto label_0007", "\tmovf y, W", "\tandlw 0xFF",
          "\tbtfsc STATUS, Z", "\tgoto label_0007", "\tmovlw 1", "label_0007", "\tincf y, F"}},
    };
    CPICTarget target;
    for (const BinaryCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The restart at 7 makes the numbers in the lists independent of how many labels the
        // earlier cases drew.
        LabelsFrom labels(7);
        Record a = c.a(), b = c.b(), r = operator_record(OP_L_AND);
        target.gen_logical_and(a.get(), b.get(), r.get(), OP_L_AND, c.width, 4);
        // The lists also fix where pending changes go. ++y is written before x is tested, and y++
        // after the end label, where both the jump and the fall-through arrive. Neither is skipped
        // when x is 0, and incf y, F leaves the result in W alone.
        EXPECT_EQ(record_lines(*r), c.expected);
        EXPECT_EQ(r->width, 8);
        EXPECT_EQ(a->opcode, OP_NONE);
        EXPECT_EQ(b->opcode, OP_NONE);
    }
    EXPECT_TRUE(reports().empty());
}

// || uses one label for all widths. Any nonzero byte jumps to label_0007 and loads 1. The last
// byte tested is read into W, so if it is zero, W already holds the 0 and the jump to label_0007+1
// keeps it.
TEST_F(Pic14Logical, OrLines) {
    // A nonzero constant on the left becomes a plain goto, and the lines of the second operand
    // still follow it, as in 5 || 0. A nonzero constant on the right writes nothing, because
    // falling through reaches label_0007 anyway; that leaves three lines for 0x100 || 0x200.
    const std::vector<BinaryCase> cases = {
        {"two 8-bit variables",
         [] { return var("a", 8); },
         [] { return var("b", 8); },
         8,
         {"\tmovf a, F", "\tbtfss STATUS, Z", "\tgoto label_0007", "\tmovf b, W", "\tandlw 0xFF", "\tbtfsc STATUS, Z",
          "\tgoto label_0007+1", "label_0007", "\tmovlw 1"}},
        {"5 || 0 in a 16-bit expression",
         [] { return constant(5); },
         [] { return constant(0); },
         16,
         {"\tgoto label_0007", "\tmovlw 0", "\tgoto label_0007+1", "label_0007", "\tmovlw 1", "\tclrf _code_tmp_T++++",
          ctl_crlf(-1)}},
        {"code || code",
         [] { return code({"\tcall _f"}, 8); },
         [] { return code({"\tcall _g"}, 8); },
         8,
         {"\tcall _f", "\tandlw 0xFF", "\tbtfss STATUS, Z", "\tgoto label_0007", "\tcall _g", "\tandlw 0xFF",
          "\tbtfsc STATUS, Z", "\tgoto label_0007+1", "label_0007", "\tmovlw 1"}},
        {"two 16-bit variables",
         [] { return var("a", 16); },
         [] { return var("b", 16); },
         16,
         {"\tmovf a, F", "\tbtfss STATUS, Z", "\tgoto label_0007", "\tmovf a+1, F", "\tbtfss STATUS, Z",
          "\tgoto label_0007", "\tmovf b, F", "\tbtfss STATUS, Z", "\tgoto label_0007", "\tmovf b+1, W", "\tandlw 0xFF",
          "\tbtfsc STATUS, Z", "\tgoto label_0007+1", "label_0007", "\tmovlw 1"}},
        {"8-bit variable || 16-bit code",
         [] { return var("a", 8); },
         [] { return code({"\tcall _f"}, 16); },
         8,
         {"\tmovf a, F", "\tbtfss STATUS, Z", "\tgoto label_0007", "\tcall _f", "\tandlw 0xFF", "\tbtfss STATUS, Z",
          "\tgoto label_0007", "\tmovf _code_tmp_T++++, W", ctl_crlf(-1), "\tandlw 0xFF", "\tbtfsc STATUS, Z",
          "\tgoto label_0007+1", "label_0007", "\tmovlw 1"}},
        {"16-bit code || 8-bit variable",
         [] { return code({"\tcall _f"}, 16); },
         [] { return var("b", 8); },
         8,
         {"\tcall _f", "\tandlw 0xFF", "\tbtfss STATUS, Z", "\tgoto label_0007", "\tmovf _code_tmp_T++++, F",
          ctl_crlf(-1), "\tbtfss STATUS, Z", "\tgoto label_0007", "\tmovf b, F", "\tbtfss STATUS, Z",
          "\tgoto label_0007", "\tmovlw 0", "\tgoto label_0007+1", "label_0007", "\tmovlw 1"}},
        {"0x100 || 0x200",
         [] { return constant(0x100); },
         [] { return constant(0x200); },
         8,
         {"\tgoto label_0007", "label_0007", "\tmovlw 1"}},
    };
    CPICTarget target;
    for (const BinaryCase& c : cases) {
        SCOPED_TRACE(c.what);
        LabelsFrom labels(7);
        Record a = c.a(), b = c.b(), r = operator_record(OP_L_OR);
        target.gen_logical_or(a.get(), b.get(), r.get(), OP_L_OR, c.width, 4);
        EXPECT_EQ(record_lines(*r), c.expected);
        EXPECT_EQ(r->width, 8);
    }
    EXPECT_TRUE(reports().empty());
}

// The counter is set once and then runs on through three calls, because labels in one assembly
// must not repeat. The 8-bit && takes 20, the && with a 16-bit operand takes 21 and 22, and the ||
// takes 23 even though its first operand is 16 bits wide.
TEST_F(Pic14Logical, LabelsAreDrawnFromTheCompile) {
    CPICTarget target;
    LabelsFrom labels(20);
    Record a = var("a", 8), b = var("b", 8), r = operator_record(OP_L_AND);
    target.gen_logical_and(a.get(), b.get(), r.get(), OP_L_AND, 8, 0);
    Record c = var("a", 16), d = var("b", 8), s = operator_record(OP_L_AND);
    target.gen_logical_and(c.get(), d.get(), s.get(), OP_L_AND, 8, 0);
    Record e = var("a", 16), f = var("b", 8), t = operator_record(OP_L_OR);
    target.gen_logical_or(e.get(), f.get(), t.get(), OP_L_OR, 8, 0);
    // One label for 8-bit &&, two for 16-bit &&, one for ||.
    EXPECT_EQ(record_lines(*r).back(), "label_0020");
    EXPECT_EQ(record_lines(*s).back(), "\tmovlw 1");
    // The third line is the jump taken when the low byte of the first operand is nonzero. It leads
    // to the second label of the pair, 22, where the test of the other operand begins.
    EXPECT_EQ(record_lines(*s)[2], "\tgoto label_0022");
    EXPECT_EQ(record_lines(*t).back(), "\tmovlw 1");
    // For || the same jump already settles the result, so it goes to the end label, 23.
    EXPECT_EQ(record_lines(*t)[2], "\tgoto label_0023");
}

// The error number identifies the operator, the position and the byte that could not be loaded. A
// two-byte test loads the low and the high byte separately, so one bad operand gives two messages
// there. The call goes on to the end in each case, and r becomes OP_CODE.
TEST_F(Pic14Logical, OperandsOfNoKnownKindAreReportedWithTheirCode) {
    struct Case {
        const char* what;
        bool is_and;
        std::uint16_t other_width;
        bool bad_first;
        Lines messages;
    };
    const std::vector<Case> cases = {
        {"&&, 8-bit, first", true, 8, true, {"line    5: Code error #pic7"}},
        {"&&, 8-bit, second", true, 8, false, {"line    5: Code error #pic8"}},
        {"&&, 16-bit, first", true, 16, true, {"line    5: Code error #pic9", "line    5: Code error #pic10"}},
        {"&&, 16-bit, second", true, 16, false, {"line    5: Code error #pic11", "line    5: Code error #pic12"}},
        {"||, 8-bit, first", false, 8, true, {"line    5: Code error #pic14"}},
        {"||, 8-bit, second", false, 8, false, {"line    5: Code error #pic15"}},
        {"||, 16-bit, first", false, 16, true, {"line    5: Code error #pic16", "line    5: Code error #pic17"}},
        {"||, 16-bit, second", false, 16, false, {"line    5: Code error #pic18", "line    5: Code error #pic19"}},
    };
    CPICTarget target;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clear_reports();
        // bad gets a width of 8, so y decides whether the one-byte or the two-byte path is taken.
        // r starts as OP_L_AND for both operators, since the checks look at the messages and at
        // the OP_CODE that replaces it.
        Record bad = operator_record(OP_NONE), y = var("y", c.other_width), r = operator_record(OP_L_AND);
        bad->width = 8;
        CExprOp* a = c.bad_first ? bad.get() : y.get();
        CExprOp* b = c.bad_first ? y.get() : bad.get();
        if (c.is_and)
            target.gen_logical_and(a, b, r.get(), OP_L_AND, 8, 4);
        else
            target.gen_logical_or(a, b, r.get(), OP_L_OR, 8, 4);
        EXPECT_EQ(reports(), c.messages);
        EXPECT_EQ(r->opcode, OP_CODE);
    }
}

// ---------------------------------------------------------------- in the simulator

TEST(Pic14LogicalRun, EveryKindOfOperandGivesOneOrZero) {
    CCompileContext context;
    target_test::ConnectedCompile compile;  // the labels of the generators
    ZEK_REQUIRE_GPUTILS();
    SimBatch batch;
    const BinaryGen gen_and = [](CPICTarget& t, CExprOp* a, CExprOp* b, CExprOp* r) {
        t.gen_logical_and(a, b, r, OP_L_AND, 8, 0);
    };
    const BinaryGen gen_or = [](CPICTarget& t, CExprOp* a, CExprOp* b, CExprOp* r) {
        t.gen_logical_or(a, b, r, OP_L_OR, 8, 0);
    };
    // The rule looks at the whole value and ignores the argument after it, so 0x0100 counts as
    // true although its low byte is 0.
    const BinaryRule rule_and = [](unsigned a, std::uint16_t, unsigned b, std::uint16_t) {
        return Expected{a != 0 && b != 0 ? 1u : 0u, 8};
    };
    const BinaryRule rule_or = [](unsigned a, std::uint16_t, unsigned b, std::uint16_t) {
        return Expected{a != 0 || b != 0 ? 1u : 0u, 8};
    };
    // Values that make either operand zero, one byte of it zero, or neither.
    const std::vector<std::pair<unsigned, unsigned>> pairs = {
        {0, 0}, {0, 5}, {5, 0}, {0x0100, 0x0001}, {0x0001, 0x0100}, {0x0100, 0}, {0, 0x0100}, {0xFFFF, 0xFFFF}};
    for (Kind ka : all_kinds()) {
        for (Kind kb : all_kinds()) {
            if (ka == Kind::K && kb == Kind::K) continue;
            // With 0x0100 and 0x0001 each operand is nonzero in a different byte. A generator that
            // tested just the low bytes of 16-bit operands would give 0 for && there, where 1 is
            // expected.
            for (const auto& [va, vb] : pairs) {
                batch.add(binary_case("&&", ka, va, kb, vb, gen_and, rule_and));
                batch.add(binary_case("||", ka, va, kb, vb, gen_or, rule_or));
            }
            // The pair (0, 5) gives 0 for && and 1 for ||, so both outcomes are seen in a 16-bit
            // expression. The width check keeps this to two 8-bit operands, for which a high byte
            // of 0 is added.
            const auto [va, vb] = pairs[1];
            if (kind_width(ka, va) == 8 && kind_width(kb, vb) == 8) {
                const BinaryGen and16 = [](CPICTarget& t, CExprOp* a, CExprOp* b, CExprOp* r) {
                    t.gen_logical_and(a, b, r, OP_L_AND, 16, 0);
                };
                const BinaryGen or16 = [](CPICTarget& t, CExprOp* a, CExprOp* b, CExprOp* r) {
                    t.gen_logical_or(a, b, r, OP_L_OR, 16, 0);
                };
                batch.add(binary_case("&&", ka, va, kb, vb, and16, rule_and, true));
                batch.add(binary_case("||", ka, va, kb, vb, or16, rule_or, true));
            }
        }
    }
    batch.run();
}

// No compile is connected here because the lines of ~ and ! contain no labels; they choose with
// btfss and a single skipped instruction.
TEST(Pic14LogicalRun, ComplementAndNot) {
    ZEK_REQUIRE_GPUTILS();
    SimBatch batch;
    for (Kind k : all_kinds()) {
        for (unsigned v : {0u, 1u, 0x5Au, 0xFFu, 0x0100u, 0x1234u, 0xFFFFu, 0x8000u}) {
            for (bool negate : {true, false}) {
                for (std::uint16_t width : {8, 16}) {
                    SimCase c;
                    // The expected results below use x.value and x.width rather than v, because an
                    // operand of a given kind need not hold v at its full width.
                    Operand x = make_operand(k, v, 0, c);
                    c.what = std::string(negate ? "~" : "!") + kind_name(k) + " " + std::to_string(x.value) + " in a " +
                             std::to_string(width) + "-bit expression";
                    CPICTarget target;
                    Record r = operator_record(negate ? OP_COMP : OP_L_NOT);
                    if (negate)
                        target.gen_negate(x.record.get(), nullptr, r.get(), OP_COMP, width, 0);
                    else
                        target.gen_logical_not(x.record.get(), nullptr, r.get(), OP_L_NOT, width, 0);
                    c.lines = record_lines(*r);
                    // ~ keeps the operand's width; ! gives 1 or 0, its high byte
                    // cleared in a 16-bit expression.
                    const unsigned value = negate ? ~x.value & mask_of(x.width) : (x.value == 0 ? 1u : 0u);
                    // W holds the low byte in all cases. ~0x1234 at 16 bits is 0xEDCB, so W must
                    // be 0xCB and the temporary 0xED. The mask is needed because ~ works on the
                    // full unsigned type and would set the bits above the operand's width.
                    c.captures.push_back({"W", value & 0xFF});
                    // The temporary is checked just where a high byte is written: by ~ for a
                    // 16-bit operand, and by ! in a 16-bit expression. ~ on an 8-bit operand
                    // leaves none, even if the expression is 16 bits wide.
                    if (negate && x.width == 16) c.captures.push_back({"T", value >> 8});
                    if (!negate && width == 16) c.captures.push_back({"T", 0});
                    batch.add(std::move(c));
                }
            }
        }
    }
    batch.run();
}

// Code that belongs to the second operand must not run once the first has settled the result,
// while a pending change of a variable must. The loop builds one program for each rule from the
// same operator and the same first value.
TEST(Pic14LogicalRun, ShortCircuitSkipsTheSecondOperandsCode) {
    CCompileContext context;
    target_test::ConnectedCompile compile;  // the labels of the generators
    ZEK_REQUIRE_GPUTILS();
    SimBatch batch;
    // b's code counts its runs in _s+1; pending changes of a variable run
    // on every path.
    const Lines counted = {"\tincf _s+1, F", "\tmovf _s, W"};
    struct Case {
        bool is_and;
        unsigned a;
        unsigned runs;
    };
    // These are the two deciding and the two undecided situations: 0 && and 7 || skip b, so its
    // count stays 0, and 7 && and 0 || must run it exactly once.
    for (const Case& k : {Case{true, 0, 0}, Case{true, 7, 1}, Case{false, 7, 0}, Case{false, 0, 1}}) {
        SimCase c;
        c.what = std::string(k.is_and ? "&&" : "||") + " with a = " + std::to_string(k.a);
        c.cells = {{"_p", k.a}, {"_s", 1}, {"_s+1", 0}, {"_q", 9}};
        Record a = var("_p", 8), b = code(counted, 8), r = operator_record(OP_L_AND);
        CPICTarget target;
        if (k.is_and)
            target.gen_logical_and(a.get(), b.get(), r.get(), OP_L_AND, 8, 0);
        else
            target.gen_logical_or(a.get(), b.get(), r.get(), OP_L_OR, 8, 0);
        c.lines = record_lines(*r);
        // As b is true, && gives 1 exactly when a is nonzero, and || gives 1 for either value of
        // a. The count in _s+1 is what separates a skipped b from one that ran and did not matter.
        c.captures = {{"W", k.is_and ? (k.a != 0 ? 1u : 0u) : 1u}, {"_s+1", k.runs}};
        batch.add(std::move(c));

        SimCase d;
        d.what = std::string(k.is_and ? "&&" : "||") + " y++ with x = " + std::to_string(k.a);
        d.cells = {{"_p", k.a}, {"_q", 9}};
        Record x = var("_p", 8), y = var("_q", 8, UO_POST_INC), s = operator_record(OP_L_AND);
        if (k.is_and)
            target.gen_logical_and(x.get(), y.get(), s.get(), OP_L_AND, 8, 0);
        else
            target.gen_logical_or(x.get(), y.get(), s.get(), OP_L_OR, 8, 0);
        d.lines = record_lines(*s);
        // _q goes from 9 to 10 in all four situations. With x = 0 and &&, the jump reaches the end
        // label with 0 in W, and the increment placed behind that label still runs.
        d.captures = {{"W", k.is_and ? (k.a != 0 ? 1u : 0u) : 1u}, {"_q", 10}};
        batch.add(std::move(d));
    }
    batch.run();
}

}  // namespace
