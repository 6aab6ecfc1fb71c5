// The 14-bit PIC target's <<, >>, <<= and >>=: their lines and masks, their
// refusals, and the shifted values in the simulator for counts 0 to 17.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "compiler/targets/pic14/tests/pic14_gen_test_support.h"

namespace {

using namespace gen_test;

// Checks the four shift generators by comparing their exact lines and by running them in the
// simulator. Each test builds a left operand, a constant count and a result record, and passes
// them through call(). A successful shift rotates one bit at a time through the carry, then masks
// off the bits that did not come from the operand, and consumes both operands. A refused shift
// reports an error and leaves both operands in place. The simulator tests compare against
// shifted(), which works out the same value in C++.
class Pic14Shift : public target_test::ReportCollector {};

enum class Op { SHL, SHR, SHL_ASSIGN, SHR_ASSIGN };

void call(CPICTarget& t, Op op, CExprOp* a, CExprOp* n, CExprOp* r, std::uint16_t width, std::int32_t line = 4) {
    switch (op) {
    case Op::SHL: t.gen_shift_left(a, n, r, width, line); break;
    case Op::SHR: t.gen_shift_right(a, n, r, width, line); break;
    case Op::SHL_ASSIGN: t.gen_shift_left_assign(a, n, r, width, line); break;
    case Op::SHR_ASSIGN: t.gen_shift_right_assign(a, n, r, width, line); break;
    }
}

// The count is kept as a plain number and made into a constant record by the loop. The width is
// that of the whole expression and may differ from the left operand's own, as in the two x << 3
// cases.
struct LineCase {
    const char* what;
    Op op;
    std::function<Record()> a;
    unsigned count;
    std::uint16_t width;
    Lines expected;
};

Lines repeat(const Lines& lines, int times) {
    Lines out;
    for (int i = 0; i < times; ++i) out.insert(out.end(), lines.begin(), lines.end());
    return out;
}

Lines join(std::initializer_list<Lines> parts) {
    Lines out;
    for (const Lines& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Puts the low byte in the second temporary and the high byte in the first. From level 0,
// ctl_crlf(1) skips a cell, the low byte takes cell 1, ctl_crlf(-2) returns to 0 and the high byte
// takes cell 0, leaving the level at 1. The high byte thus already lies where a 16-bit result
// needs it.
const Lines LEFT_LAYOUT = {ctl_crlf(1),  "\tmovf v, W",   "\tmovwf _code_tmp_T++++",
                           ctl_crlf(-2), "\tmovf v+1, W", "\tmovwf _code_tmp_T++++"};
// Rotates low before high, because bit 7 of the low byte travels through the carry into bit 0 of
// the high byte. The step raises the level to 2, T---- names cell 1 and steps down, and T==== then
// names cell 0. It ends at level 1, where it began, so it can be repeated.
const Lines LEFT_STEP = {ctl_crlf(1), "\trlf _code_tmp_T----, F", "\trlf _code_tmp_T====, F"};
// Leaves the last rotated high byte in W instead of the cell, ready for andlw. It is used only
// when the high byte needs a mask, as for v << 9; for v << 8 that mask would be 255 and the plain
// step serves.
const Lines LEFT_LAST_STEP = {ctl_crlf(1), "\trlf _code_tmp_T----, F", "\trlf _code_tmp_T====, W"};
// Has the same cells as the left layout, but ends at level 0, since a right shift starts from the
// high byte in cell 0.
const Lines RIGHT_LAYOUT = {ctl_crlf(1),  "\tmovf v, W",   "\tmovwf _code_tmp_T++++",
                            ctl_crlf(-2), "\tmovf v+1, W", "\tmovwf _code_tmp_T++++",
                            ctl_crlf(-1)};
// Rotates high before low, so that bit 0 of the high byte passes through the carry into bit 7 of
// the low byte. The two T++++ climb from 0 to 2 and ctl_crlf(-2) brings the level back for the
// next step.
const Lines RIGHT_STEP = {"\trrf _code_tmp_T++++, F", "\trrf _code_tmp_T++++, F", ctl_crlf(-2)};
// The high byte goes to W for masking, and its bit 0 still reaches the carry for the low byte.
// Nothing that changes the carry may come between the two rotations.
const Lines RIGHT_LAST_STEP = {"\trrf _code_tmp_T++++, W", "\trrf _code_tmp_T++++, F", ctl_crlf(-2)};
// Clears the cell that held the low byte and brings the level from 2 back to 0. clrf does not
// touch W, so the low byte of the result survives there while the high byte stays in cell 0.
const Lines TAIL = {"\tclrf _code_tmp_T----", ctl_crlf(-1)};

TEST_F(Pic14Shift, Lines) {
    // The masks are the bytes of an all-ones value shifted by the count. For x << 3 that is 255 <<
    // 3, cut to 8 bits, or 248; for v >> 9 it is 0x007F, so 0 for the high byte and 127 for the
    // low. In 16-bit shifts a byte whose mask would be 255 gets no andlw, whereas the 8-bit << and
    // >> write it even then. With a 16-bit expression, an 8-bit operand ends in clrf T----, which
    // supplies the high byte 0 and steps the level down at once.
    const std::vector<LineCase> cases = {
        {"x << 3, 8-bit expression",
         Op::SHL,
         [] { return var("x", 8); },
         3,
         8,
         {"\tmovf x, W", "\tmovwf _code_tmp_T++++", "\trlf _code_tmp_T====, F", "\trlf _code_tmp_T====, F",
          "\trlf _code_tmp_T====, W", "\tandlw D'248'", ctl_crlf(-1)}},
        {"x << 3, 16-bit expression",
         Op::SHL,
         [] { return var("x", 8); },
         3,
         16,
         {"\tmovf x, W", "\tmovwf _code_tmp_T++++", "\trlf _code_tmp_T====, F", "\trlf _code_tmp_T====, F",
          "\trlf _code_tmp_T====, W", "\tandlw D'248'", "\tclrf _code_tmp_T----"}},
        {"x >> 3",
         Op::SHR,
         [] { return var("x", 8); },
         3,
         8,
         {"\tmovf x, W", "\tmovwf _code_tmp_T++++", "\trrf _code_tmp_T====, F", "\trrf _code_tmp_T====, F",
          "\trrf _code_tmp_T====, W", "\tandlw D'31'", ctl_crlf(-1)}},
        {"x << 0: the mask 255 is written",
         Op::SHL,
         [] { return var("x", 8); },
         0,
         8,
         {"\tmovf x, W", "\tmovwf _code_tmp_T++++", "\tandlw D'255'", ctl_crlf(-1)}},
        {"code >> 1",
         Op::SHR,
         [] { return code({"\tcall _f"}, 8); },
         1,
         8,
         {"\tcall _f", "\tmovwf _code_tmp_T++++", "\trrf _code_tmp_T====, W", "\tandlw D'127'", ctl_crlf(-1)}},
        // A count of 8 or more leaves 0 without any rotation.
        {"x << 8",
         Op::SHL,
         [] { return var("x", 8); },
         8,
         8,
         {"\tmovf x, W", "\tmovwf _code_tmp_T++++", "\tandlw D'0'", ctl_crlf(-1)}},
        {"x >> 100",
         Op::SHR,
         [] { return var("x", 8); },
         100,
         16,
         {"\tmovf x, W", "\tmovwf _code_tmp_T++++", "\tandlw D'0'", "\tclrf _code_tmp_T----"}},
        {"v << 0", Op::SHL, [] { return var("v", 16); }, 0, 16,
         join({LEFT_LAYOUT, {ctl_crlf(1), "\tmovf _code_tmp_T====, W"}, TAIL})},
        {"v << 1", Op::SHL, [] { return var("v", 16); }, 1, 16,
         join({LEFT_LAYOUT, LEFT_STEP, {ctl_crlf(1), "\tmovf _code_tmp_T====, W", "\tandlw D'254'"}, TAIL})},
        {"v << 8: the low byte into the high byte", Op::SHL, [] { return var("v", 16); }, 8, 16,
         join({LEFT_LAYOUT, repeat(LEFT_STEP, 8), {ctl_crlf(1), "\tmovf _code_tmp_T====, W", "\tandlw D'0'"}, TAIL})},
        {"v << 9: high byte 254, low byte 0", Op::SHL, [] { return var("v", 16); }, 9, 16,
         join({LEFT_LAYOUT,
               repeat(LEFT_STEP, 8),
               LEFT_LAST_STEP,
               {"\tandlw D'254'", "\tmovwf _code_tmp_T====", ctl_crlf(1), "\tmovf _code_tmp_T====, W", "\tandlw D'0'"},
               TAIL})},
        {"v << 16: 0 in both bytes, no rotation", Op::SHL, [] { return var("v", 16); }, 16, 16,
         join({LEFT_LAYOUT,
               {"\tandlw D'0'", "\tmovwf _code_tmp_T====", ctl_crlf(1), "\tmovf _code_tmp_T====, W", "\tandlw D'0'"},
               TAIL})},
        {"16-bit code << 2", Op::SHL, [] { return code({"\tcall _f"}, 16); }, 2, 16,
         join({{"\tcall _f", ctl_crlf(1), "\tmovwf _code_tmp_T++++", ctl_crlf(-1)},
               repeat(LEFT_STEP, 2),
               {ctl_crlf(1), "\tmovf _code_tmp_T====, W", "\tandlw D'252'"},
               TAIL})},
        {"v >> 0", Op::SHR, [] { return var("v", 16); }, 0, 16,
         join({RIGHT_LAYOUT, {ctl_crlf(1), "\tmovf _code_tmp_T++++, W"}, TAIL})},
        {"v >> 1: high byte 127, low byte 255", Op::SHR, [] { return var("v", 16); }, 1, 16,
         join({RIGHT_LAYOUT,
               RIGHT_LAST_STEP,
               {"\tandlw D'127'", "\tmovwf _code_tmp_T++++", "\tmovf _code_tmp_T++++, W"},
               TAIL})},
        {"v >> 9: high byte 0, low byte 127", Op::SHR, [] { return var("v", 16); }, 9, 16,
         join({RIGHT_LAYOUT,
               repeat(RIGHT_STEP, 8),
               RIGHT_LAST_STEP,
               {"\tandlw D'0'", "\tmovwf _code_tmp_T++++", "\tmovf _code_tmp_T++++, W", "\tandlw D'127'"},
               TAIL})},
        {"v >> 40000: 0 in both bytes, no rotation", Op::SHR, [] { return var("v", 16); }, 40000, 16,
         join({RIGHT_LAYOUT,
               {"\tandlw D'0'", "\tmovwf _code_tmp_T++++", "\tmovf _code_tmp_T++++, W", "\tandlw D'0'"},
               TAIL})},
        {"16-bit code >> 1", Op::SHR, [] { return code({"\tcall _f"}, 16); }, 1, 16,
         join({{"\tcall _f", ctl_crlf(1), "\tmovwf _code_tmp_T++++", ctl_crlf(-2)},
               RIGHT_LAST_STEP,
               {"\tandlw D'127'", "\tmovwf _code_tmp_T++++", "\tmovf _code_tmp_T++++, W"},
               TAIL})},
        {"x <<= 2",
         Op::SHL_ASSIGN,
         [] { return var("x", 8); },
         2,
         8,
         {"\trlf x, F", "\trlf x, W", "\tandlw D'252'", "\tmovwf x"}},
        {"x >>= 1", Op::SHR_ASSIGN, [] { return var("x", 8); }, 1, 8, {"\trrf x, W", "\tandlw D'127'", "\tmovwf x"}},
        {"x <<= 0: no lines", Op::SHL_ASSIGN, [] { return var("x", 8); }, 0, 8, {}},
        {"v >>= 0: no lines", Op::SHR_ASSIGN, [] { return var("v", 16); }, 0, 16, {}},
        {"x <<= 9: cleared without rotations",
         Op::SHL_ASSIGN,
         [] { return var("x", 8); },
         9,
         8,
         {"\tandlw D'0'", "\tmovwf x"}},
        {"v <<= 1",
         Op::SHL_ASSIGN,
         [] { return var("v", 16); },
         1,
         16,
         {"\trlf v, F", "\trlf v+1, F", "\tmovf v, W", "\tandlw D'254'", "\tmovwf v"}},
        {"v <<= 9", Op::SHL_ASSIGN, [] { return var("v", 16); }, 9, 16,
         join({repeat({"\trlf v, F", "\trlf v+1, F"}, 8),
               {"\trlf v, F", "\trlf v+1, W", "\tandlw D'254'", "\tmovwf v+1", "\tmovf v, W", "\tandlw D'0'",
                "\tmovwf v"}})},
        {"v >>= 2",
         Op::SHR_ASSIGN,
         [] { return var("v", 16); },
         2,
         16,
         {"\trrf v+1, F", "\trrf v, F", "\trrf v+1, W", "\trrf v, F", "\tandlw D'63'", "\tmovwf v+1"}},
        {"v >>= 16: cleared without rotations",
         Op::SHR_ASSIGN,
         [] { return var("v", 16); },
         16,
         16,
         {"\tandlw D'0'", "\tmovwf v+1", "\tmovf v, W", "\tandlw D'0'", "\tmovwf v"}},
        {"++x << 1",
         Op::SHL,
         [] { return var("x", 8, UO_PRE_INC); },
         1,
         8,
         {"\tincf x, F", "\tmovf x, W", "\tmovwf _code_tmp_T++++", "\trlf _code_tmp_T====, W", "\tandlw D'254'",
          ctl_crlf(-1)}},
        {"x++ << 1",
         Op::SHL,
         [] { return var("x", 8, UO_POST_INC); },
         1,
         8,
         {"\tmovf x, W", "\tmovwf _code_tmp_T++++", "\trlf _code_tmp_T====, W", "\tandlw D'254'", ctl_crlf(-1),
          "\tincf x, F"}},
        // A constant is loaded like a variable.
        {"3 << 1",
         Op::SHL,
         [] { return constant(3); },
         1,
         8,
         {"\tmovlw D'3'", "\tmovwf _code_tmp_T++++", "\trlf _code_tmp_T====, W", "\tandlw D'254'", ctl_crlf(-1)}},
        {"300 >> 2", Op::SHR, [] { return constant(300); }, 2, 16,
         join({{ctl_crlf(1), "\tmovlw D'44'", "\tmovwf _code_tmp_T++++", ctl_crlf(-2), "\tmovlw D'1'",
                "\tmovwf _code_tmp_T++++", ctl_crlf(-1)},
               RIGHT_STEP,
               RIGHT_LAST_STEP,
               {"\tandlw D'63'", "\tmovwf _code_tmp_T++++", "\tmovf _code_tmp_T++++, W"},
               TAIL})},
    };
    CPICTarget target;
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.what);
        Record a = c.a(), n = constant(c.count), r = operator_record(OP_SHL);
        // Read before the call, because a successful shift consumes the left record.
        const std::uint16_t left_width = a->width;
        call(target, c.op, a.get(), n.get(), r.get(), c.width);
        EXPECT_EQ(record_lines(*r), c.expected);
        // The result turns into code even when a count of 0 in an assignment writes no lines at
        // all.
        EXPECT_EQ(r->opcode, OP_CODE);
        // The left operand's width, whatever the expression's.
        EXPECT_EQ(r->width, left_width);
        EXPECT_EQ(a->opcode, OP_NONE);
        EXPECT_EQ(n->opcode, OP_NONE);
    }
    EXPECT_TRUE(reports().empty());
}

// Guards the size of the output: without a cut at the operand's width, a count of 65535 would
// write a rotation or two for each bit. The longest run expected here is v << 8, at 35 lines.
TEST_F(Pic14Shift, LargeCountsWriteNoRunsOfRotations) {
    CPICTarget target;
    for (Op op : {Op::SHL, Op::SHR, Op::SHL_ASSIGN, Op::SHR_ASSIGN}) {
        for (std::uint16_t width : {8, 16}) {
            for (unsigned count : {8u, 16u, 100u, 65535u}) {
                Record a = var("v", width), n = constant(count), r = operator_record(OP_SHL);
                // The expression is 16 bits wide for both variables, so the cut must follow the
                // operand's width: a count of 8 gives no rotations for the 8-bit variable and 16
                // for the 16-bit one.
                call(target, op, a.get(), n.get(), r.get(), 16);
                const Lines lines = record_lines(*r);
                EXPECT_LE(lines.size(), 60u) << count;
                int rotations = 0;
                for (const std::string& line : lines)
                    if (line.rfind("\trlf", 0) == 0 || line.rfind("\trrf", 0) == 0) ++rotations;
                // Counts below the width rotate as many times as the count says.
                const unsigned expected = count < width ? count * (width / 8) : 0;
                // A 16-bit step needs two rotations, one for each byte, hence the factor width /
                // 8. A count equal to the width already gives 0.
                EXPECT_EQ(rotations, static_cast<int>(expected)) << count << " at " << width << " bits";
            }
        }
    }
}

// A refusal must report one error and leave the operands' kinds, the result's operator and its
// empty line list as they were.
TEST_F(Pic14Shift, Refusals) {
    struct Case {
        const char* what;
        Op op;
        std::function<Record()> a;
        std::function<Record()> n;
        const char* message;
    };
    // The case of code <<= n breaks both rules and expects a single message, which fixes the order
    // of the tests. Plain << and >> accept a constant or code on the left, so they are refused
    // here only for their count.
    const std::vector<Case> cases = {
        {"5 <<= 1", Op::SHL_ASSIGN, [] { return constant(5); }, [] { return constant(1); },
         "line    5: The left operand in the '<<=' expression must be a variable"},
        {"code >>= 1", Op::SHR_ASSIGN, [] { return code({"\tcall _f"}, 8); }, [] { return constant(1); },
         "line    5: The left operand in the '>>=' expression must be a variable"},
        {"code <<= n: the left operand is tested first", Op::SHL_ASSIGN, [] { return code({"\tcall _f"}, 8); },
         [] { return var("n", 8); }, "line    5: The left operand in the '<<=' expression must be a variable"},
        {"x << n", Op::SHL, [] { return var("x", 8); }, [] { return var("n", 8); },
         "line    5: The second operand in shift expression must be a number"},
        {"x >> code", Op::SHR, [] { return var("x", 8); }, [] { return code({"\tcall _f"}, 8); },
         "line    5: The second operand in shift expression must be a number"},
        {"x <<= n", Op::SHL_ASSIGN, [] { return var("x", 8); }, [] { return var("n", 8); },
         "line    5: The second operand in shift expression must be a number"},
        {"x >>= n", Op::SHR_ASSIGN, [] { return var("x", 16); }, [] { return var("n", 8); },
         "line    5: The second operand in shift expression must be a number"},
    };
    CPICTarget target;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clear_reports();
        Record a = c.a(), n = c.n(), r = operator_record(OP_SHL);
        // The kinds are saved because a consumed record would read OP_NONE; comparing them
        // afterwards shows that nothing was consumed.
        const std::int32_t a_kind = a->opcode, n_kind = n->opcode;
        call(target, c.op, a.get(), n.get(), r.get(), 8);
        EXPECT_EQ(reports(), (Lines{c.message}));
        EXPECT_EQ(report_state().had_errors, 1);
        EXPECT_EQ(a->opcode, a_kind);
        EXPECT_EQ(n->opcode, n_kind);
        EXPECT_EQ(r->opcode, OP_SHL);
        EXPECT_EQ(record_lines(*r), Lines{});
    }
    // The prefix change of the left operand may already stand in the record.
    clear_reports();
    Record a = var("x", 8, UO_PRE_INC), n = var("n", 8), r = operator_record(OP_SHL);
    target.gen_shift_left(a.get(), n.get(), r.get(), 8, 4);
    // The count is refused only after the increment has been written, so a refused shift does not
    // promise an empty record when the left operand carries a prefix change.
    EXPECT_EQ(record_lines(*r), (Lines{"\tincf x, F"}));
    EXPECT_EQ(a->opcode, OP_VAR);
}

// ---------------------------------------------------------------- in the simulator

unsigned shifted(unsigned value, unsigned count, bool left, std::uint16_t width) {
    // Counts from the width upwards give 0 before C++ shifts at all, since a shift by the full
    // width of unsigned or more is undefined. Below that, the mask drops what a left shift pushes
    // out: 0xB5 << 3 is 0x5A8, which leaves 0xA8 in 8 bits.
    if (count >= width) return 0;
    return (left ? value << count : value >> count) & mask_of(width);
}

TEST(Pic14ShiftRun, CountsZeroToSeventeenFillWithZeros) {
    ZEK_REQUIRE_GPUTILS();
    SimBatch batch;
    CPICTarget t;
    for (Kind k : all_kinds()) {
        for (unsigned value : {0xB5u, 0xA5C3u}) {
            for (bool left : {true, false}) {
                // The range runs past both widths, so it covers the last real shift, the count
                // equal to the width and the first one beyond, for 8 bits (7, 8, 9) and for 16
                // bits (15, 16, 17).
                for (unsigned count = 0; count <= 17; ++count) {
                    // The first rotation pulls in whatever the carry held before. Running each
                    // shift with the carry set and clear, against the same expected value, shows
                    // that the mask removes that bit.
                    for (bool carry : {true, false}) {
                        SimCase c;
                        // Made before the case is named, because the name and the expected result
                        // use the value and width the operand ends up with and not the loop's
                        // value.
                        Operand x = make_operand(k, value, 0, c);
                        c.what = std::string(kind_name(k)) + " " + std::to_string(x.value) + (left ? " << " : " >> ") +
                                 std::to_string(count) + (carry ? ", carry set" : ", carry clear");
                        c.carry = carry;
                        Record n = constant(count), r = operator_record(OP_SHL);
                        call(t, left ? Op::SHL : Op::SHR, x.record.get(), n.get(), r.get(), 16, 0);
                        c.lines = record_lines(*r);
                        const unsigned v = shifted(x.value, count, left, x.width);
                        // Low byte in W and high byte in the temporary is the layout that the line
                        // tests end in.
                        c.captures = {{"W", v & 0xFF}, {"T", v >> 8}};  // an 8-bit value gets a high byte of 0
                        batch.add(std::move(c));
                    }
                }
            }
        }
    }
    batch.run();
}

// Here the result is read from the variable itself, not from W and a temporary. A count of 0
// writes no lines, so the variable must keep its starting value.
TEST(Pic14ShiftRun, AssignmentsChangeTheVariable) {
    ZEK_REQUIRE_GPUTILS();
    SimBatch batch;
    CPICTarget t;
    for (std::uint16_t width : {8, 16}) {
        for (unsigned value : {0xB5u, 0xA5C3u, 0xFFFFu}) {
            for (bool left : {true, false}) {
                for (unsigned count = 0; count <= 17; ++count) {
                    SimCase c;
                    const unsigned x = value & mask_of(width);
                    c.what = std::to_string(width) + "-bit " + std::to_string(x) + (left ? " <<= " : " >>= ") +
                             std::to_string(count);
                    // For an 8-bit variable the cell after it is filled with 0xC3 and expected
                    // unchanged, so a shift that spilled into the next byte would be caught.
                    c.cells = {{"_p", x & 0xFF}, {"_p+1", width == 16 ? x >> 8 : 0xC3}};
                    Record a = var("_p", width), n = constant(count), r = operator_record(OP_SHL);
                    call(t, left ? Op::SHL_ASSIGN : Op::SHR_ASSIGN, a.get(), n.get(), r.get(), width, 0);
                    c.lines = record_lines(*r);
                    const unsigned v = shifted(x, count, left, width);
                    c.captures = {{"_p", v & 0xFF}, {"_p+1", width == 16 ? v >> 8 : 0xC3}};
                    batch.add(std::move(c));
                }
            }
        }
    }
    // Pending changes: ++x << 1 shifts the new value, x++ << 1 the old one.
    for (std::int32_t uo : {UO_PRE_INC, UO_POST_INC}) {
        SimCase c;
        c.what = uo == UO_PRE_INC ? "++x << 1" : "x++ << 1";
        c.cells = {{"_p", 0x41}};
        Record a = var("_p", 8, uo), n = constant(1), r = operator_record(OP_SHL);
        t.gen_shift_left(a.get(), n.get(), r.get(), 8, 0);
        c.lines = record_lines(*r);
        // From 0x41, the prefix form shifts 0x42 and gives 0x84, while the postfix form shifts
        // 0x41 and gives 0x82. The variable ends as 0x42 in both, and the late incf of the postfix
        // form must leave the result in W alone.
        c.captures = {{"W", uo == UO_PRE_INC ? 0x84u : 0x82u}, {"_p", 0x42}};
        batch.add(std::move(c));
    }
    batch.run();
}

}  // namespace
