// The 14-bit PIC target's compare-and-branch sequences and loop tests: their
// lines, and in the simulator whether they jump.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "compiler/targets/pic14/tests/pic14_gen_test_support.h"
#include "compiler/frontend/symbols/variable.h"

namespace {

using namespace gen_test;

// Lines as the branch operations give them: each with its line end.
Lines crlf(const Lines& lines) {
    Lines out;
    for (const std::string& line : lines) out.push_back(line + "\r\n");
    return out;
}

// The first character of name is a prefix: "_x" makes a variable called "x" whose table name stays
// "_x", and the table name is what the expected lines and the simulator cells refer to. The name
// must therefore have at least that one character, since name + 1 steps over it unchecked.
std::unique_ptr<CVariable> variable(const char* name, std::uint16_t width) {
    auto v = std::make_unique<CVariable>(width, name + 1, nullptr);
    v->set_table_name(name);
    return v;
}

// One expected listing. The call is deferred so that the test loop can set the label counter
// before the generator runs. The closures in the loop tests hold raw pointers, so the variables
// must outlive the table.
struct LineCase {
    const char* what;
    std::function<CLineArrayPtr(CPICTarget&)> call;
    Lines expected;  // without line ends
};

// The width argument is 0 for an 8-bit value in W and 1 for a 16-bit one, whose low byte is in W
// and high byte in a temporary. An unequal low byte settles the 16-bit zero test, so it goes past
// the end to label_0007.
TEST(Pic14Branch, ConditionLines) {
    CCompileContext context;
    // sublw 0 leaves W at 0 when the low byte was 0, so the following subwf tests the high byte
    // without a new load. Constants are split by byte, low first: 0x1234 gives D'52' (0x34), then
    // D'18' (0x12). In the 16-bit compare, ctl(1) steps over the temporary that holds the high
    // byte so that movwf does not overwrite it; ctl(-2) then goes back, so the next two uses of
    // T++++ read the high byte and after it the saved low byte.
    const std::vector<LineCase> cases = {
        {"goto if zero, 8-bit",
         [](CPICTarget& t) { return t.emit_goto_if_zero("L", 0); },
         {"\tsublw 0", "\tbtfsc STATUS, Z", "\tgoto L"}},
        {"goto if zero, 16-bit",
         [](CPICTarget& t) { return t.emit_goto_if_zero("L", 1); },
         {"\tsublw 0", "\tbtfss STATUS, Z", "\tgoto label_0007", "\tsubwf _code_tmp_T----, W", "\tbtfsc STATUS, Z",
          "\tgoto L", "label_0007"}},
        {"case 5 of an 8-bit value",
         [](CPICTarget& t) { return t.emit_goto_if_not_const("L", 0, 5); },
         {"\tsublw D'5'", "\tbtfss STATUS, Z", "\tgoto L"}},
        {"case 300 of an 8-bit value: one jump",
         [](CPICTarget& t) { return t.emit_goto_if_not_const("L", 0, 300); },
         {"\tgoto L"}},
        {"case 0x1234 of a 16-bit value",
         [](CPICTarget& t) { return t.emit_goto_if_not_const("L", 1, 0x1234); },
         {"\tsublw D'52'", "\tbtfss STATUS, Z", "\tgoto L", "\tmovlw D'18'", "\tsubwf _code_tmp_T----, W",
          "\tbtfss STATUS, Z", "\tgoto L"}},
        {"test zero", [](CPICTarget& t) { return t.emit_test_zero(); }, {"\tsublw 0", "\tbtfss STATUS, Z"}},
        {"goto compare, 8-bit",
         [](CPICTarget& t) { return t.emit_goto_compare16("v", "L", 0); },
         {"\tsubwf v, W", "\tbtfss STATUS, C", "\tgoto L"}},
        {"goto compare, 16-bit",
         [](CPICTarget& t) { return t.emit_goto_compare16("v", "L", 1); },
         {ctl(1), "\tmovwf _code_tmp_T++++", "\tmovf v+1, W", ctl(-2), "\tsubwf _code_tmp_T++++, W",
          "\tbtfss STATUS, C", "\tgoto label_0007", "\tbtfss STATUS, Z", "\tgoto L", "\tmovf v, W",
          "\tsubwf _code_tmp_T++++, W", ctl(-2), "\tbtfsc STATUS, C", "\tgoto L", "label_0007"}},
    };
    CPICTarget target;
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each case, so that every listing can expect label_0007. Outside the loop,
        // a case that takes a label would shift the number for those after it.
        LabelsFrom labels(7);
        EXPECT_EQ(target_test::lines_of(c.call(target)), crlf(c.expected));
    }
}

// emit_loop_compare_var and emit_loop_compare_const go to L when the operands differ,
// emit_loop_compare_var2 and emit_loop_test_zero when they are equal. For 16 bits the high byte
// comes first: a difference there goes straight to L in the first pair, but to the new label at
// the end in the second, because the jump to L is then ruled out.
TEST(Pic14Branch, LoopTestLines) {
    CCompileContext context;
    // The unique_ptrs own the variables and the lambdas below capture plain pointers:
    // std::function needs a copyable closure, and several cases share one variable.
    const auto x8 = variable("_x", 8), y8 = variable("_y", 8), v16 = variable("_v", 16), w16 = variable("_w", 16);
    CVariable* x = x8.get();
    CVariable* y = y8.get();
    CVariable* v = v16.get();
    CVariable* w = w16.get();
    // The bit test takes a mask, not a bit number: 0x80 becomes bit 7 and 1 becomes bit 0. movf
    // with F as destination only sets Z from the cell, so comparing with 0 needs no load and
    // leaves W alone.
    const std::vector<LineCase> cases = {
        {"bit 7 of x",
         [x](CPICTarget& t) { return t.emit_goto_if_bit_n_clear(x, 0x80, "L"); },
         {"\tbtfss _x, 7", "\tgoto L"}},
        {"bit 0 of x",
         [x](CPICTarget& t) { return t.emit_goto_if_bit_n_clear(x, 1, "L"); },
         {"\tbtfss _x, 0", "\tgoto L"}},
        {"x == y",
         [x, y](CPICTarget& t) { return t.emit_loop_compare_var(x, y, "L"); },
         {"\tmovf _x, W", "\tsubwf _y, W", "\tbtfss STATUS, Z", "\tgoto L"}},
        {"x == v: v's high byte is tested for 0 first",
         [x, v](CPICTarget& t) { return t.emit_loop_compare_var(x, v, "L"); },
         {"\tmovf _v+1, F", "\tbtfss STATUS, Z", "\tgoto L", "\tmovf _x, W", "\tsubwf _v, W", "\tbtfss STATUS, Z",
          "\tgoto L"}},
        {"v == x: exchanged",
         [x, v](CPICTarget& t) { return t.emit_loop_compare_var(v, x, "L"); },
         {"\tmovf _v+1, F", "\tbtfss STATUS, Z", "\tgoto L", "\tmovf _x, W", "\tsubwf _v, W", "\tbtfss STATUS, Z",
          "\tgoto L"}},
        {"v == w",
         [v, w](CPICTarget& t) { return t.emit_loop_compare_var(v, w, "L"); },
         {"\tmovf _v+1, W", "\tsubwf _w+1, W", "\tbtfss STATUS, Z", "\tgoto L", "\tmovf _v, W", "\tsubwf _w, W",
          "\tbtfss STATUS, Z", "\tgoto L"}},
        {"x == 5",
         [x](CPICTarget& t) { return t.emit_loop_compare_const(x, 5, "L"); },
         {"\tmovlw D'5'", "\tsubwf _x, W", "\tbtfss STATUS, Z", "\tgoto L"}},
        {"v == 0x0200",
         [v](CPICTarget& t) { return t.emit_loop_compare_const(v, 0x0200, "L"); },
         {"\tmovlw D'2'", "\tsubwf _v+1, W", "\tbtfss STATUS, Z", "\tgoto L", "\tmovlw D'0'", "\tsubwf _v, W",
          "\tbtfss STATUS, Z", "\tgoto L"}},
        {"x == 0",
         [x](CPICTarget& t) { return t.emit_loop_compare_const(x, 0, "L"); },
         {"\tmovf _x, F", "\tbtfss STATUS, Z", "\tgoto L"}},
        {"v == 0",
         [v](CPICTarget& t) { return t.emit_loop_compare_const(v, 0, "L"); },
         {"\tmovf _v+1, F", "\tbtfss STATUS, Z", "\tgoto L", "\tmovf _v, F", "\tbtfss STATUS, Z", "\tgoto L"}},
        // An 8-bit variable never equals 256 or more: the loop always ends.
        {"x == 300", [x](CPICTarget& t) { return t.emit_loop_compare_const(x, 300, "L"); }, {"\tgoto L"}},
        {"x != y: the new label placed but not jumped to",
         [x, y](CPICTarget& t) { return t.emit_loop_compare_var2(x, y, "L"); },
         {"\tmovf _x, W", "\tsubwf _y, W", "\tbtfsc STATUS, Z", "\tgoto L", "label_0007"}},
        {"v != x",
         [x, v](CPICTarget& t) { return t.emit_loop_compare_var2(v, x, "L"); },
         {"\tmovf _v+1, F", "\tbtfss STATUS, Z", "\tgoto label_0007", "\tmovf _x, W", "\tsubwf _v, W",
          "\tbtfsc STATUS, Z", "\tgoto L", "label_0007"}},
        {"v != w",
         [v, w](CPICTarget& t) { return t.emit_loop_compare_var2(v, w, "L"); },
         {"\tmovf _v+1, W", "\tsubwf _w+1, W", "\tbtfss STATUS, Z", "\tgoto label_0007", "\tmovf _v, W",
          "\tsubwf _w, W", "\tbtfsc STATUS, Z", "\tgoto L", "label_0007"}},
        {"x != 0: no new label",
         [x](CPICTarget& t) { return t.emit_loop_test_zero(x, 0, "L"); },
         {"\tmovf _x, F", "\tbtfsc STATUS, Z", "\tgoto L"}},
        {"x != 9",
         [x](CPICTarget& t) { return t.emit_loop_test_zero(x, 9, "L"); },
         {"\tmovlw D'9'", "\tsubwf _x, W", "\tbtfsc STATUS, Z", "\tgoto L", "label_0007"}},
        {"v != 0: nine lines that load D'0' twice",
         [v](CPICTarget& t) { return t.emit_loop_test_zero(v, 0, "L"); },
         {"\tmovlw D'0'", "\tsubwf _v+1, W", "\tbtfss STATUS, Z", "\tgoto label_0007", "\tmovlw D'0'", "\tsubwf _v, W",
          "\tbtfsc STATUS, Z", "\tgoto L", "label_0007"}},
        {"v != 0x1234",
         [v](CPICTarget& t) { return t.emit_loop_test_zero(v, 0x1234, "L"); },
         {"\tmovlw D'18'", "\tsubwf _v+1, W", "\tbtfss STATUS, Z", "\tgoto label_0007", "\tmovlw D'52'",
          "\tsubwf _v, W", "\tbtfsc STATUS, Z", "\tgoto L", "label_0007"}},
        // An 8-bit variable never equals 256 or more: the loop never ends here.
        {"x != 300", [x](CPICTarget& t) { return t.emit_loop_test_zero(x, 300, "L"); }, {}},
    };
    CPICTarget target;
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.what);
        LabelsFrom labels(7);
        const CLineArrayPtr lines = c.call(target);
        // Stops the test before the dereference below. It also keeps null apart from an empty
        // array, which is the valid result for "x != 300".
        ASSERT_NE(lines, nullptr);
        EXPECT_EQ(lines->lines(), crlf(c.expected));
    }
}

// A refusal is a null pointer, not an empty array, so a caller can tell that it has to produce the
// test some other way.
TEST(Pic14Branch, UnsuitableBitTestsGiveNoLines) {
    CCompileContext context;
    target_test::ConnectedCompile compile;  // it answers for the variables
    target_test::DeviceScope chip("PIC16F877");
    const auto x = variable("_x", 8), v = variable("_v", 16);
    CPICTarget target;
    // Two bits are set, and one btfss can test only one.
    EXPECT_EQ(target.emit_goto_if_bit_n_clear(x.get(), 3, "L"), nullptr);
    // A mask of 0 has no bit to test, yet it passes the usual power-of-two check m & (m - 1), so
    // it needs a case of its own.
    EXPECT_EQ(target.emit_goto_if_bit_n_clear(x.get(), 0, "L"), nullptr);
    // A single bit, but bit 8 lies outside an 8-bit variable.
    EXPECT_EQ(target.emit_goto_if_bit_n_clear(x.get(), 0x100, "L"), nullptr);
    // The mask alone would be fine for an 8-bit variable; here the 16-bit width is the reason for
    // the refusal.
    EXPECT_EQ(target.emit_goto_if_bit_n_clear(v.get(), 4, "L"), nullptr);
    EXPECT_EQ(target.emit_goto_if_bit_n_clear(nullptr, 4, "L"), nullptr);
}

// ---------------------------------------------------------------- in the simulator

std::string load(unsigned value) { return "\tmovlw D'" + std::to_string(value & 0xFF) + "'"; }

// A 16-bit value in W with its high byte in the first free temporary; with
// taken, that temporary is the most recent one instead.
Lines value_16(unsigned value, bool taken) {
    // The high byte goes first because both bytes pass through W and the low byte must be the one
    // left there. For 0x012C this loads 1, stores it, then loads 44.
    Lines lines = {load(value >> 8), "\tmovwf _code_tmp_T++++"};
    if (!taken) lines.push_back(ctl(-1));
    lines.push_back(load(value));
    return lines;
}

// Queues one case: the prelude sets up W and the temporaries, then the generated lines run. The
// label must be the one the lines were generated with, taken from batch.branch_label(). The
// outcome is read back in W, 1 for a jump and 0 for none. cells gives the starting bytes of named
// memory cells.
void add_branch(SimBatch& batch, const std::string& what, Lines prelude, const std::string& label, CLineArrayPtr lines,
                bool jumps, std::vector<std::pair<std::string, unsigned>> cells = {}) {
    SimCase c;
    c.what = what;
    c.cells = std::move(cells);
    c.lines = std::move(prelude);
    for (const std::string& line : target_test::lines_of(lines)) c.lines.push_back(line);
    c.branch_label = label;
    c.captures = {{"W", jumps ? 1u : 0u}};
    batch.add(std::move(c));
}

TEST(Pic14BranchRun, ConditionsJumpExactlyWhenTheyShould) {
    CCompileContext context;
    target_test::ConnectedCompile compile;  // the labels of the generators
    ZEK_REQUIRE_GPUTILS();
    SimBatch batch;
    CPICTarget t;
    // 44 is the low byte of 300 and the high byte of 0x2C00, both used as constants below, so a
    // comparison that looked at one byte only would wrongly find a match.
    const std::vector<unsigned> values8 = {0, 1, 44, 255};
    // 0x0100 and 0xFF00 have a zero low byte and 1 has a zero high byte, so a zero test has to
    // look at both.
    const std::vector<unsigned> values16 = {0, 1, 0x0100, 0x012C, 0xFF00, 0xFFFF, 0x1234};
    for (unsigned v : values8) {
        std::string label = batch.branch_label();
        add_branch(batch, "8-bit " + std::to_string(v) + " is zero", {load(v)}, label,
                   t.emit_goto_if_zero(label.c_str(), 0), v == 0);
        for (unsigned k : {0u, 44u, 255u, 300u, 0x2C00u}) {
            label = batch.branch_label();
            add_branch(batch, "8-bit " + std::to_string(v) + " is not " + std::to_string(k), {load(v)}, label,
                       t.emit_goto_if_not_const(label.c_str(), 0, static_cast<std::uint16_t>(k)), v != k);
        }
        // The caller's next line runs only when W is not 0.
        label = batch.branch_label();
        // The generated pair ends in a skip, so the goto must come directly after it. The whole
        // sequence goes in as the prelude, which is why no lines are passed.
        Lines test = target_test::lines_of(t.emit_test_zero());
        test.insert(test.begin(), load(v));
        test.push_back("\tgoto " + label);
        add_branch(batch, "8-bit " + std::to_string(v) + " tested for zero", test, label, nullptr, v != 0);
        // The jump is taken only when W is strictly greater. With W = 44 and _p = 44, subwf gives
        // 0 without a borrow, C is set and the goto is skipped; with _p = 0 it borrows, C is clear
        // and the jump happens.
        for (unsigned x : {0u, 44u, 45u, 255u}) {
            label = batch.branch_label();
            add_branch(batch, "8-bit " + std::to_string(v) + " compared with " + std::to_string(x), {load(v)}, label,
                       t.emit_goto_compare16("_p", label.c_str(), 0), v > x, {{"_p", x}});
        }
    }
    // The zero and constant tests read the high byte from the most recent temporary, so they get
    // value_16 with taken set; the compare expects it in the first free one.
    for (unsigned v : values16) {
        std::string label = batch.branch_label();
        add_branch(batch, "16-bit " + std::to_string(v) + " is zero", value_16(v, true), label,
                   t.emit_goto_if_zero(label.c_str(), 1), v == 0);
        // 0x002C shares its low byte with 0x012C and 0x0100 shares its high byte, so a match in
        // one byte must still jump.
        for (unsigned k : {0u, 1u, 0x0100u, 0x012Cu, 0x002Cu, 0xFFFFu}) {
            label = batch.branch_label();
            add_branch(batch, "16-bit " + std::to_string(v) + " is not " + std::to_string(k), value_16(v, true), label,
                       t.emit_goto_if_not_const(label.c_str(), 1, static_cast<std::uint16_t>(k)), v != k);
        }
        // Unlike the 8-bit form, equal operands jump here. 0x012C against 0x012D: the high bytes
        // match, then 44 - 45 borrows and there is no jump; against 0x012C the low bytes give 0
        // without a borrow, and it jumps.
        for (unsigned x : {0u, 0x0100u, 0x012Cu, 0x012Du, 0x1234u, 0xFFFFu}) {
            label = batch.branch_label();
            add_branch(batch, "16-bit " + std::to_string(v) + " compared with " + std::to_string(x), value_16(v, false),
                       label, t.emit_goto_compare16("_p", label.c_str(), 1), v >= x,
                       {{"_p", x & 0xFF}, {"_p+1", x >> 8}});
        }
    }
    batch.run();
}

TEST(Pic14BranchRun, LoopTestsLeaveTheLoopExactlyWhenTheConditionIsFalse) {
    CCompileContext context;
    target_test::ConnectedCompile compile;  // the labels of the generators
    ZEK_REQUIRE_GPUTILS();
    SimBatch batch;
    CPICTarget t;
    // For an 8-bit variable the cell after it gets 0xC3 instead of 0, so code that wrongly read a
    // high byte there would see 5 as 0xC305 and fail.
    const auto cells_of = [](const std::string& name, unsigned value, std::uint16_t width) {
        return std::vector<std::pair<std::string, unsigned>>{{name, value & 0xFF},
                                                             {name + "+1", width == 16 ? value >> 8 : 0xC3}};
    };
    // Cut to 8 bits, 0x0205 becomes 5 and 0x012C becomes 44, so mixed widths meet pairs with equal
    // low bytes and different high bytes.
    const std::vector<unsigned> values = {0, 5, 44, 0x012C, 0x0205, 0x0005, 0xFFFF};
    for (std::uint16_t wa : {8, 16}) {
        for (std::uint16_t wb : {8, 16}) {
            const auto a = variable("_p", wa), b = variable("_q", wb);
            for (unsigned va : values) {
                for (unsigned vb : values) {
                    // The expected result is worked out from what each variable can hold, not from
                    // the uncut table value.
                    const unsigned x = va & mask_of(wa), y = vb & mask_of(wb);
                    auto cells = cells_of("_p", x, wa);
                    for (auto& cell : cells_of("_q", y, wb)) cells.push_back(cell);
                    const std::string pair = std::to_string(wa) + "-bit " + std::to_string(x) + " and " +
                                             std::to_string(wb) + "-bit " + std::to_string(y);
                    // The label is where the loop is left, so the jump is expected when the
                    // condition is false: x != y for while (a == b), and x == y for the other. The
                    // prelude is empty because the operands come from the cells.
                    std::string label = batch.branch_label();
                    add_branch(batch, "while (a == b), " + pair, {}, label,
                               t.emit_loop_compare_var(a.get(), b.get(), label.c_str()), x != y, cells);
                    label = batch.branch_label();
                    add_branch(batch, "while (a != b), " + pair, {}, label,
                               t.emit_loop_compare_var2(a.get(), b.get(), label.c_str()), x == y, cells);
                }
            }
        }
    }
    for (std::uint16_t width : {8, 16}) {
        const auto a = variable("_p", width);
        for (unsigned va : values) {
            const unsigned x = va & mask_of(width);
            // k is not cut to the width. An 8-bit 44 differs from 0x012C, so while (v == k) leaves
            // at once and while (v != k) does not leave.
            for (unsigned k : {0u, 5u, 44u, 0x012Cu, 0x0200u, 0xFFFFu}) {
                const std::string pair =
                    std::to_string(width) + "-bit " + std::to_string(x) + " and " + std::to_string(k);
                std::string label = batch.branch_label();
                add_branch(batch, "while (v == k), " + pair, {}, label,
                           t.emit_loop_compare_const(a.get(), static_cast<std::uint16_t>(k), label.c_str()), x != k,
                           cells_of("_p", x, width));
                label = batch.branch_label();
                // Despite its name, emit_loop_test_zero takes any constant, not just 0.
                add_branch(batch, "while (v != k), " + pair, {}, label,
                           t.emit_loop_test_zero(a.get(), static_cast<std::uint16_t>(k), label.c_str()), x == k,
                           cells_of("_p", x, width));
            }
        }
        // Only 8-bit variables have this form; a 16-bit one gets a null result, as
        // UnsuitableBitTestsGiveNoLines checks.
        if (width == 8) {
            for (unsigned bit = 0; bit < 8; ++bit) {
                // 0x5A has bits 1, 3, 4 and 6 set, so it jumps for bits 0, 2, 5 and 7. This
                // catches a wrong bit number, which 0x00 and 0xFF cannot show.
                for (unsigned x : {0x00u, 0xFFu, 0x5Au}) {
                    const std::string label = batch.branch_label();
                    add_branch(
                        batch, "while (v & " + std::to_string(1u << bit) + "), v = " + std::to_string(x), {}, label,
                        t.emit_goto_if_bit_n_clear(a.get(), static_cast<std::uint16_t>(1u << bit), label.c_str()),
                        (x & (1u << bit)) == 0, cells_of("_p", x, 8));
                }
            }
        }
    }
    batch.run();
}

}  // namespace
