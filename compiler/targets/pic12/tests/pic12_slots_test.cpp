// The exact lines of the 12-bit targets' own operations: the frame, the
// branch sequences, the literal adds and the expression generators in the
// forms that the rest of the compiler relies on, and the messages; and the
// check that calls and constant tables stay within the core's reach.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/codegen/options/options.h"
#include "compiler/frontend/compiler/compiler.h"
#include "compiler/frontend/symbols/named_list.h"
#include "compiler/targets/pic12/pic12_target.h"
#include "compiler/targets/pic12/reach_check.h"
#include "compiler/targets/pic14/tests/pic14_gen_test_support.h"

namespace {

using gen_test::code;
using gen_test::constant;
using gen_test::LabelsFrom;
using gen_test::operator_record;
using gen_test::Record;
using gen_test::record_lines;
using gen_test::var;
using Lines = std::vector<std::string>;
using target_test::lines_of;

// The emitters of branch sequences and of the text add hand out lines that already end in CR LF,
// so their expected lines gain the ending here. The numeric literal adds and most generator lines
// come without it and are compared bare, which is why the generator tests take ctl_crlf where the
// branch test takes ctl.
Lines with_ends(const Lines& lines) {
    Lines out;
    for (const std::string& line : lines) out.push_back(line + "\r\n");
    return out;
}

// Holds one target of each class. gtest builds a new fixture for each test, so state left in a
// target cannot pass from one test to the next.
class Pic12Slots : public target_test::ReportCollector {
protected:
    CPIC5XTarget m_5x;
    CPIC12C5XXTarget m_12;
};

TEST_F(Pic12Slots, BothClassesArePicTargets) {
    EXPECT_EQ(m_5x.family(), FAMILY_PIC);
    EXPECT_EQ(m_12.family(), FAMILY_PIC);
}

TEST_F(Pic12Slots, InterruptsAreRefusedWithoutLines) {
    struct Case {
        CTarget* target;
        bool vector;
        const char* report;
    };
    // The vector refusal reads the same for both classes, while the default interrupt reports a
    // code of the class's own, so every pairing of target and call has its row.
    const Case cases[] = {
        {&m_5x, true, "assembler error: Interrupt doesn't exist for this target"},
        {&m_12, true, "assembler error: Interrupt doesn't exist for this target"},
        {&m_5x, false, "line    1: Internal error #pic15X_2"},
        {&m_12, false, "line    1: Internal error #pic12X_1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        // Each row expects exactly one message, so those of the row before have to go first.
        clear_reports();
        CAsmFileLines file;
        CAsmLineList code_lines;
        if (c.vector)
            c.target->write_interrupt_vector(file, &code_lines);
        else
            c.target->write_default_interrupt(file);
        // A refusal must leave the file empty: a half-written interrupt frame would otherwise
        // reach the assembler.
        EXPECT_EQ(file.texts(), Lines{});
        EXPECT_EQ(reports(), Lines{c.report});
        EXPECT_EQ(report_state().had_errors, 1);
    }
}

// The last argument selects the case: 0 is an ordinary return, 1 a return in interrupt code. The
// 12-bit core has no plain RETURN instruction, so leaving a function also loads W, here with 0.
TEST_F(Pic12Slots, ReturnsAreRetlwAndRefusedInInterruptCode) {
    EXPECT_EQ(target_test::buffer_line([&](std::string& b) { m_5x.line_return(b, 0); }), Lines{"\tretlw 0"});
    EXPECT_EQ(target_test::string_line([&](CStr& s) { m_12.line_return_string(s, 0); }), Lines{"\tretlw 0"});
    EXPECT_EQ(reports(), Lines{});
    // On refusal the two forms differ: the buffer form leaves the caller's text as it was, the
    // string form replaces it with an ERROR line.
    EXPECT_EQ(target_test::buffer_line([&](std::string& b) { m_5x.line_return(b, 1); }), Lines{"previous text"});
    EXPECT_EQ(target_test::string_line([&](CStr& s) { m_5x.line_return_string(s, 1); }), Lines{"\tERROR"});
    // Both refused calls report, hence the same message twice; the check before them shows that
    // the accepted returns report nothing.
    EXPECT_EQ(reports(), (Lines{"line    1: Internal error #pic15X_3", "line    1: Internal error #pic15X_3"}));
}

// Null stands for "no lines to emit" in these slots, so a caller has to expect it rather than an
// empty list.
TEST_F(Pic12Slots, NoContextAndNoPageLinesForTableReads) {
    EXPECT_EQ(m_5x.emit_save_context(), nullptr);
    EXPECT_EQ(m_5x.emit_restore_context(), nullptr);
    EXPECT_EQ(m_12.emit_const_table_read("table"), nullptr);
}

TEST_F(Pic12Slots, LiteralAddsGoThroughATemporary) {
    // The 12-bit core has no ADDLW: W is put into a temporary, the literal loaded and the
    // temporary added back. Only the low byte counts, so 300 = 0x12C gives 0x2C = 44.
    const Lines through_300 = {"\tmovwf _code_tmp_T++++", "\tmovlw D'44'", "\taddwf _code_tmp_T----, W"};
    EXPECT_EQ(lines_of(m_5x.emit_add_const(300)), through_300);
    // W minus the low byte: its two's complement is added, 256 for a low byte of 0.
    EXPECT_EQ(lines_of(m_5x.emit_add_const2(0x1200)),
              (Lines{"\tmovwf _code_tmp_T++++", "\tmovlw D'256'", "\taddwf _code_tmp_T----, W"}));
    // 256 - 3 = 253, and adding 253 modulo 256 takes 3 away.
    EXPECT_EQ(lines_of(m_5x.emit_add_const2(3)),
              (Lines{"\tmovwf _code_tmp_T++++", "\tmovlw D'253'", "\taddwf _code_tmp_T----, W"}));
    // The operand is a symbol whose value only the assembler knows, so it is passed through as
    // text and no low byte is taken here.
    EXPECT_EQ(lines_of(m_5x.emit_add_const_text("table")),
              with_ends({"\tmovwf _code_tmp_T++++", "\tmovlw table", "\taddwf _code_tmp_T----, W"}));
}

TEST_F(Pic12Slots, BranchSequences) {
    // Fixes the number of the first label drawn. The rows draw 7, 8 and 9 in the order they run,
    // so a row moved, or a new one that draws a label, changes the numbers expected after it.
    LabelsFrom labels(7);
    struct Case {
        const char* what;
        // Deferred so that the labels are drawn inside the loop, row by row, and not while the
        // table is being built.
        std::function<CLineArrayPtr()> emit;
        Lines expected;
    };
    // 0x1234 is tested a byte at a time, low 0x34 = 52 and then high 0x12 = 18, and either
    // mismatch jumps. An 8-bit value can never be 300, so that test shrinks to a bare goto. The
    // 16-bit compare looks at the high bytes first and reaches the low bytes only when those are
    // equal.
    const std::vector<Case> cases = {
        {"zero, 8 bits",
         [&] { return m_5x.emit_goto_if_zero("L", 0); },
         {"\tandlw D'255'", "\tbtfsc STATUS, Z", "\tgoto L"}},
        {"zero, 16 bits",
         [&] { return m_5x.emit_goto_if_zero("L", 1); },
         {"\tandlw D'255'", "\tbtfss STATUS, Z", "\tgoto label_0007", "\tsubwf _code_tmp_T----, W", "\tbtfsc STATUS, Z",
          "\tgoto L", "label_0007"}},
        {"not 0x1234, 16 bits",
         [&] { return m_5x.emit_goto_if_not_const("L", 1, 0x1234); },
         {"\txorlw D'52'", "\tbtfss STATUS, Z", "\tgoto L", "\tmovf _code_tmp_T----, W", "\txorlw D'18'",
          "\tbtfss STATUS, Z", "\tgoto L"}},
        {"not 200, 8 bits",
         [&] { return m_5x.emit_goto_if_not_const("L", 0, 200); },
         {"\txorlw D'200'", "\tbtfss STATUS, Z", "\tgoto L"}},
        {"not 300, 8 bits", [&] { return m_5x.emit_goto_if_not_const("L", 0, 300); }, {"\tgoto L"}},
        {"test zero", [&] { return m_5x.emit_test_zero(); }, {"\tandlw D'255'", "\tbtfss STATUS, Z"}},
        {"compare, 16 bits",
         [&] { return m_5x.emit_goto_compare16("_v", "L", 1); },
         {gen_test::ctl(1), "\tmovwf _code_tmp_T++++", "\tmovf _v+1, W", gen_test::ctl(-2),
          "\tsubwf _code_tmp_T++++, W", "\tbtfss STATUS, C", "\tgoto label_0008", "\tbtfss STATUS, Z", "\tgoto L",
          "\tmovf _v, W", "\tsubwf _code_tmp_T++++, W", gen_test::ctl(-2), "\tbtfsc STATUS, C", "\tgoto L",
          "label_0008"}},
        {"compare, 8 bits",
         [&] { return m_5x.emit_goto_compare16("_v", "L", 0); },
         {"\tmovwf _code_tmp_T++++", "\tmovf _v, W", "\tsubwf _code_tmp_T----, F", "\tbtfsc STATUS, Z",
          "\tgoto label_0009", "\tbtfsc STATUS, C", "\tgoto L", "label_0009"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(lines_of(c.emit()), with_ends(c.expected));
    }
}

// ---------------------------------------------------------------- generators

class Pic12Gen : public Pic12Slots {
protected:
    // Runs a two-operand generator and gives the result's lines.
    Lines generate(const std::function<void(CExprOp*, CExprOp*, CExprOp*)>& gen, Record a, Record b,
                   std::uint16_t expected_width = 0) {
        // The result starts as an operator node, and the generator must turn it into code. OP_ADD
        // is only a starting value, also used for the subtractions and comparisons.
        Record r = operator_record(OP_ADD);
        gen(a.get(), b.get(), r.get());
        // A generator uses up its operands: both records must end as OP_NONE, so that their code
        // cannot be emitted a second time.
        EXPECT_EQ(a->opcode, OP_NONE);
        EXPECT_EQ(b->opcode, OP_NONE);
        EXPECT_EQ(r->opcode, OP_CODE);
        // A width of 0 means that the caller does not check it.
        if (expected_width) {
            EXPECT_EQ(r->width, expected_width);
        }
        return record_lines(*r);
    }
};

TEST_F(Pic12Gen, SumOfTwoCharsAndSumWithA16BitConstant) {
    const auto add = [&](CExprOp* a, CExprOp* b, CExprOp* r) { m_5x.gen_add(a, b, r, 16, 1); };
    // The temporary is the high byte: cleared first, then raised by one if the low sum carries.
    // 200 + 100 leaves 44 in W and 1 in the temporary.
    EXPECT_EQ(generate(add, var("_a", 8), var("_b", 8), 16),
              (Lines{"\tclrf _code_tmp_T++++", "\tmovf _a, W", "\taddwf _b, W", "\tbtfsc STATUS, C",
                     "\tincf _code_tmp_T----"}));
    const Lines code16 = gen_test::load_code("_x", 16);
    // The operand's own code must come through unchanged, with the addition after it: 0x34 = 52 to
    // the low byte, the carry into the high byte, then 0x12 = 18.
    Lines expected = code16;
    for (const std::string& line :
         {gen_test::ctl_crlf(1), std::string("\tmovwf _code_tmp_T++++"), std::string("\tmovlw D'52'"),
          std::string("\taddwf _code_tmp_T====, F"), gen_test::ctl_crlf(-2), std::string("\tbtfsc STATUS, C"),
          std::string("\tincf _code_tmp_T++++, F"), std::string("\tmovlw D'18'"),
          std::string("\taddwf _code_tmp_T====, F"), std::string("\tmovf _code_tmp_T++++, W"), gen_test::ctl_crlf(-2)})
        expected.push_back(line);
    // The constant may stand on either side: the code comes first.
    EXPECT_EQ(generate(add, constant(0x1234), code(code16, 16), 16), expected);
}

TEST_F(Pic12Gen, ConstantMinusVariableCarriesTheLowByteOf255) {
    // 0x12FF - v = NOT(v - 0x1300): the low byte 0, the high byte 0x13 (plus 1).
    const auto sub = [&](CExprOp* a, CExprOp* b, CExprOp* r) { m_5x.gen_subtract(a, b, r, 16, 1); };
    // The high literal is 20, not 19, because the high byte of v has already been raised by one
    // when the low subtraction did not borrow. For v = 1 the low byte is NOT 1 = 0xFE and the high
    // byte NOT(0 + 1 - 20) = 18, giving 0x12FE. MOVF, MOVWF and XORLW leave the carry alone, so it
    // still holds the low byte's result when it is tested.
    EXPECT_EQ(
        generate(sub, constant(0x12FF), var("_v", 16), 16),
        (Lines{"\tmovlw D'0'", "\tsubwf _v, W", "\txorlw D'255'", gen_test::ctl_crlf(1), "\tmovwf _code_tmp_T++++",
               "\tmovf _v+1, W", "\tbtfsc STATUS, C", "\tincf _v+1, W", "\tmovwf _code_tmp_T++++", "\tmovlw D'20'",
               "\tsubwf _code_tmp_T----, W", "\txorlw D'255'", gen_test::ctl_crlf(-2), "\tmovwf _code_tmp_T++++",
               "\tmovf _code_tmp_T++++, W", gen_test::ctl_crlf(-2)}));
}

TEST_F(Pic12Gen, TwoConstantsLoadTheFoldedValue) {
    const auto sub = [&](CExprOp* a, CExprOp* b, CExprOp* r) { m_5x.gen_subtract(a, b, r, 8, 1); };
    // 3 - 5 is -2, kept as 254 in 8 bits.
    EXPECT_EQ(generate(sub, constant(3), constant(5), 8), (Lines{"\tmovlw D'254'"}));
    // 0x1234 - 0x0235 = 0x0FFF: the high byte 15 goes to a temporary and the low byte 255 stays in
    // W. The result is 16 bits wide although 8 were asked for, since the constants need them.
    EXPECT_EQ(generate(sub, constant(0x1234), constant(0x0235), 16),
              (Lines{"\tmovlw D'15'", "\tmovwf _code_tmp_T++++", gen_test::ctl_crlf(-1), "\tmovlw D'255'"}));
    const auto less = [&](CExprOp* a, CExprOp* b, CExprOp* r) { m_5x.gen_compare_borrow(a, b, r, 8, 1); };
    EXPECT_EQ(generate(less, constant(0x1234), constant(0x1235), 8), (Lines{"\tmovlw D'1'"}));
    const auto not_less = [&](CExprOp* a, CExprOp* b, CExprOp* r) { m_5x.gen_compare_no_borrow(a, b, r, 8, 1); };
    EXPECT_EQ(generate(not_less, constant(4), constant(5), 8), (Lines{"\tmovlw D'0'"}));
}

TEST_F(Pic12Gen, RelationsOfACharWithConstants) {
    LabelsFrom labels(20);
    const auto less = [&](CExprOp* a, CExprOp* b, CExprOp* r) { m_5x.gen_compare_borrow(a, b, r, 8, 1); };
    const auto not_less = [&](CExprOp* a, CExprOp* b, CExprOp* r) { m_5x.gen_compare_no_borrow(a, b, r, 8, 1); };
    // v < 512: END is drawn first, LOW second.
    EXPECT_EQ(generate(less, var("_v", 8), constant(512), 8),
              (Lines{"\tmovlw D'2'", "\tandlw D'255'", "\tbtfsc STATUS, Z", "\tgoto label_0021", "\tmovlw D'1'",
                     "\tgoto label_0020", "label_0021", "\tmovlw D'0'", "\tsubwf _v, W", "\tmovlw D'1'",
                     "\tbtfsc STATUS, C", "\tmovlw D'0'", "label_0020"}));
    // The mirrored case: with a high byte of 1 in the constant, "not less" is 0 for every char.
    EXPECT_EQ(generate(not_less, var("_v", 8), constant(256), 8),
              (Lines{"\tmovlw D'1'", "\tandlw D'255'", "\tbtfsc STATUS, Z", "\tgoto label_0023", "\tmovlw D'0'",
                     "\tgoto label_0022", "label_0023", "\tmovlw D'0'", "\tsubwf _v, W", "\tmovlw D'1'",
                     "\tbtfsc STATUS, C", "\tgoto label_0022", "\tmovlw D'0'", "\tgoto label_0022", "label_0022"}));
    // 1 is loaded before the carry is tested, which works because MOVLW changes no flags. With _x
    // = 6, 5 - 6 borrows, the CLRW is skipped and 1 remains; with _x = 5 the carry is set and W is
    // cleared.
    EXPECT_EQ(generate(less, constant(5), var("_x", 8), 8),
              (Lines{"\tmovlw D'5'", "\tmovwf _code_tmp_T++++", "\tmovf _x, W", "\tsubwf _code_tmp_T----, W",
                     "\tmovlw D'1'", "\tbtfsc STATUS, C", "\tclrw"}));
}

TEST_F(Pic12Gen, AComparisonUsedAt16BitsHasAZeroHighByte) {
    LabelsFrom labels(30);
    const Lines zero_high = {"\tclrf _code_tmp_T++++", gen_test::ctl_crlf(-1)};
    const auto ends_with_zero_high = [&](const Lines& lines) {
        // The size test comes first because the range below would start before the beginning of a
        // shorter list.
        return lines.size() >= 2 && Lines(lines.end() - 2, lines.end()) == zero_high;
    };
    EXPECT_TRUE(ends_with_zero_high(
        generate([&](CExprOp* a, CExprOp* b, CExprOp* r) { m_5x.gen_compare_borrow(a, b, r, 16, 1); }, var("_x", 16),
                 var("_y", 16))));
    EXPECT_TRUE(ends_with_zero_high(
        generate([&](CExprOp* a, CExprOp* b, CExprOp* r) { m_5x.gen_compare_no_borrow(a, b, r, 16, 1); }, var("_x", 16),
                 constant(300))));
    EXPECT_TRUE(ends_with_zero_high(
        generate([&](CExprOp* a, CExprOp* b, CExprOp* r) { m_5x.gen_equality(a, b, r, OP_NE, 1, 16, 1); },
                 var("_x", 16), var("_y", 16))));
    // The counter-check: the same equality asked for at 8 bits must not carry the extra high byte.
    EXPECT_FALSE(ends_with_zero_high(
        generate([&](CExprOp* a, CExprOp* b, CExprOp* r) { m_5x.gen_equality(a, b, r, OP_NE, 1, 8, 1); }, var("_x", 16),
                 var("_y", 16))));
}

TEST_F(Pic12Gen, EqualityWithZeroAndTheShortcutAtLevel2) {
    target_test::DeviceScope chip("PIC16C54");
    // The shortcut counts the instructions it saves in the compiler, so this test needs a target
    // that belongs to one and cannot use the fixture's own.
    CCompiler compiler(new CNamedList(""), new CPIC5XTarget);
    CTarget& target = *compiler.target();
    struct Case {
        std::int32_t op;
        bool zero_first;
        std::int16_t level;
        Lines expected;
        int saved;
    };
    const Lines full_eq = {"\tmovf _x, W", "\tmovwf _code_tmp_T++++", "\tmovlw D'0'", "\tsubwf _code_tmp_T----, W",
                           "\tmovlw D'1'", "\tbtfss STATUS, Z",       "\tclrw"};
    Lines full_ne = full_eq;
    // Only the skip differs: for == the CLRW is skipped when Z is set, for != when it is clear.
    // The index follows the order of the lines above.
    full_ne[5] = "\tbtfsc STATUS, Z";
    // The shortcut is taken for != at level 2, with the zero on either side. It leaves x itself in
    // W, with Z set to match, instead of 0 or 1, and its two lines replace seven, hence 5 saved.
    // == keeps the full form even at level 2.
    const std::vector<Case> cases = {
        {OP_EQ, false, 2, full_eq, 0},
        {OP_NE, false, 2, {"\tmovf _x, W", "\tandlw D'255'"}, 5},
        {OP_NE, true, 2, {"\tmovf _x, W", "\tandlw D'255'"}, 5},
        {OP_NE, false, 1, full_ne, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.op) + (c.zero_first ? " 0 first" : "") + " level " + std::to_string(c.level));
        // The count runs on through all rows of the one compiler, so each row compares the
        // difference.
        const int before = compiler.instructions_saved();
        Record x = var("_x", 8), zero = constant(0), r = operator_record(c.op);
        CExprOp* a = c.zero_first ? zero.get() : x.get();
        CExprOp* b = c.zero_first ? x.get() : zero.get();
        target.gen_equality(a, b, r.get(), c.op, c.level, 8, 1);
        EXPECT_EQ(record_lines(*r), c.expected);
        EXPECT_EQ(compiler.instructions_saved() - before, c.saved);
    }
}

TEST_F(Pic12Gen, SixteenBitFormsWithCodeOperandsAreRefused) {
    LabelsFrom labels(40);
    struct Case {
        const char* what;
        std::function<void(CExprOp*, CExprOp*, CExprOp*)> gen;
        bool both_code;
    };
    const std::vector<Case> cases = {
        {"-", [&](CExprOp* a, CExprOp* b, CExprOp* r) { m_5x.gen_subtract(a, b, r, 16, 4); }, false},
        {"<", [&](CExprOp* a, CExprOp* b, CExprOp* r) { m_5x.gen_compare_borrow(a, b, r, 8, 4); }, false},
        {">=", [&](CExprOp* a, CExprOp* b, CExprOp* r) { m_5x.gen_compare_no_borrow(a, b, r, 8, 4); }, false},
        {"==", [&](CExprOp* a, CExprOp* b, CExprOp* r) { m_5x.gen_equality(a, b, r, OP_EQ, 2, 8, 4); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clear_reports();
        Record a = code({"\tcall _f"}, 16);
        Record b = c.both_code ? code({"\tcall _g"}, 16) : var("_y", 16);
        // The width comes to 16 for "-" and 8 for the tests. A refused generator still uses up its
        // operands and yields a code record of the proper width, only without lines, so the
        // expression around it can go on.
        EXPECT_EQ(generate(c.gen, std::move(a), std::move(b), 8 + 8 * (c.what[0] == '-')), Lines{});
        EXPECT_EQ(reports(), Lines{"line    5: One of the 16-bit expressions is too complicated"});
    }
}

}  // namespace

// ---------------------------------------------------------------- reach of calls and tables

namespace {

class Pic12Reach : public target_test::ReportCollector {
protected:
    // The check works on finished assembler text, so each sample is written as a small file with
    // the line ends of real output.
    void check(const Lines& lines) {
        CAsmFileLines file;
        for (const std::string& line : lines) file.add_line(line + "\r\n");
        check_call_reach(file);
    }
};

TEST_F(Pic12Reach, CallsAndTablesBeyondTheFirstHalfOfAPageAreRefused) {
    struct Case {
        const char* what;
        Lines lines;
        Lines reports;
    };
    // The computed jump is the word at 0xFD, so the four entries fill 0xFE to 0x101 and the last
    // two fall beyond word 0xFF.
    Lines table_across = {"\tORG 0", "\tgoto start", "\tORG 0xFD", "table", "\taddwf PCL, F"};
    for (int i = 0; i < 4; ++i) table_across.push_back("\tretlw D'1'");
    table_across.push_back("start");
    table_across.push_back("\tnop");
    // A CALL of this core carries eight address bits and clears the ninth, so it reaches only the
    // first 256 words of each 512-word page. The rows stand at the edges: 0xFF is the last word
    // allowed, 0x100 the first refused, and 0x200 is allowed again as the start of the second
    // page. Only the start of a routine counts, not where it ends.
    const std::vector<Case> cases = {
        {"a call into the first half", {"\tORG 0", "\tcall f", "\tORG 0xFF", "f", "\tretlw 0"}, {}},
        {"a call into the second half",
         {"\tORG 0", "\tcall f", "\tORG 0x100", "f", "\tretlw 0"},
         {"assembler error: The routine 'f' starts at word 0x100, beyond the first 256 words of its code page, "
          "where a call of this chip cannot reach it"}},
        {"a call into the first half of the second page", {"\tORG 0", "\tcall f", "\tORG 0x200", "f", "\tretlw 0"}, {}},
        {"a table that runs into the second half",
         table_across,
         {"assembler error: The constant table at words 0xFE to 0x101 does not lie in the first 256 words of a "
          "code page, where a computed jump of this chip can reach it"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clear_reports();
        check(c.lines);
        EXPECT_EQ(reports(), c.reports);
    }
}

}  // namespace

namespace {

// The final pass adds the reset word at the top of memory by the chip, and
// refuses a chip outside the family rather than guess its top.
TEST_F(Pic12Slots, TopOfMemoryResetWordByChip) {
    struct Case {
        const char* chip;
        Lines tail;
        Lines reports;
    };
    // The word sits at the chip's last program address: 0x17F for 384 words, 0x7FF for 2048. The
    // PIC16C505 gets none and no message; the PIC16F84, a 14-bit chip, gets none either but is
    // reported.
    const std::vector<Case> cases = {
        {"PIC16C52", {"\t;reset vector\r\n", "\tORG 0x17F\r\n", "\tnop\r\n", "\tEND\r\n"}, {}},
        {"PIC16C58", {"\t;reset vector\r\n", "\tORG 0x7FF\r\n", "\tnop\r\n", "\tEND\r\n"}, {}},
        {"PIC16C505", {"start__code\r\n", "\t;reset vector\r\n", "\tEND\r\n"}, {}},
        {"PIC16F84",
         {"start__code\r\n", "\t;reset vector\r\n", "\tEND\r\n"},
         {"assembler error: Internal error CPIC5XTarget::post_proceed"}},
    };
    target_test::ConnectedCompile compile;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chip);
        clear_reports();
        // Selects the chip for this row only; the scope ends with the loop body, before the next
        // row picks its own.
        target_test::DeviceScope chip(c.chip);
        CCompileOptions options;
        init_compile_options(&options);
        CAsmFileLines file;
        m_5x.write_reset_vector(file);
        m_5x.write_start_label(file);
        m_5x.write_end(file);
        // Runs last, on a file that is already closed: the ORG and the nop have to be put in front
        // of END, which must stay the final line.
        m_5x.post_proceed(file, options);
        const Lines all = file.texts();
        // Without enough lines the iterator arithmetic below would step before the start of the
        // list, so the test stops here instead.
        ASSERT_GE(all.size(), c.tail.size());
        EXPECT_EQ(Lines(all.end() - static_cast<std::ptrdiff_t>(c.tail.size()), all.end()), c.tail);
        EXPECT_EQ(reports(), c.reports);
    }
}

}  // namespace
