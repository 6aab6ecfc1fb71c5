// The 14-bit PIC target's boolean generators and the staging of operands in
// temporaries: their lines, and what they leave in the simulator.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "compiler/targets/pic14/tests/pic14_gen_test_support.h"

namespace {

using namespace gen_test;

// Checks two kinds of generated assembly on two levels: exact expected lines, and the register and
// memory contents left when those lines run in the simulator. The boolean generators return text
// that is split into lines, while gen_move writes into a result record at a position the caller
// owns. Both rely on one layout for a 16-bit value that is not in a variable: low byte in W, high
// byte in the current temporary. The simulator test queues its cases in one SimBatch and runs them
// together at the end.
class Pic14Move : public target_test::ReportCollector {};

TEST(Pic14Bool, Lines) {
    CCompileContext context;
    CPICTarget target;
    // Fixes the first label at 7, so the order of the calls below is part of the expectation:
    // adding or moving one renumbers the labels after it.
    LabelsFrom labels(7);
    // The result is 1 for a zero value and 0 otherwise. movf onto itself sets Z, and movlw leaves
    // Z alone, so the 1 can be loaded between the test and btfss. For x = 5, Z is clear, nothing
    // is skipped and clrw turns the 1 into 0.
    EXPECT_EQ(target_test::lines_of(target.emit_bool_from_var("_x", 8)),
              (Lines{"\tmovf _x, F", "\tmovlw 1", "\tbtfss STATUS, Z", "\tclrw", "label_0007\r\n"}));
    // W is loaded with 0 before the first btfss, so a nonzero low byte jumps to the label with the
    // answer already in place. Only when the low byte is 0 does the high byte decide. The clrf
    // after the label is reached on both paths and zeroes the result's high byte.
    EXPECT_EQ(target_test::lines_of(target.emit_bool_from_var("_v", 16)),
              (Lines{"\tmovf _v, F", "\tmovlw 0", "\tbtfss STATUS, Z", "\tgoto label_0008\r\n", "\tmovf _v+1, F",
                     "\tmovlw 1", "\tbtfss STATUS, Z", "\tclrw", "label_0008\r\n", "\tclrf _code_tmp_T++++", ctl(-1)}));
    // A value already in W has no movf to set Z, so andlw with 255 does it without changing the
    // value.
    EXPECT_EQ(target_test::lines_of(target.emit_bool_from_w(8)),
              (Lines{"\tandlw D'255'", "\tmovlw 1", "\tbtfss STATUS, Z", "\tclrw", "label_0009\r\n"}));
    // Each call takes a label of its own, written even for 8 bits.
    EXPECT_EQ(target_test::lines_of(target.emit_bool_from_var("_x", 8)).back(), "label_0010\r\n");
    // A 16-bit value in W: both bytes tested, the result's high byte 0.
    EXPECT_EQ(target_test::lines_of(target.emit_bool_from_w(16)),
              (Lines{"\tiorwf _code_tmp_T++++, W", ctl(-1), "\tmovlw 1", "\tbtfss STATUS, Z", "\tclrw",
                     "label_0011\r\n", "\tclrf _code_tmp_T++++", ctl(-1)}));
}

// One staging of operand a, and of b if given. The operands are built by functions so that each
// run gets fresh records. A null b makes the loop use an 8-bit variable y and append its lines
// itself.
struct MoveCase {
    const char* what;
    std::function<Record()> a;
    std::function<Record()> b;
    bool high_first;
    Lines expected;
};

TEST_F(Pic14Move, StagingLines) {
    // Forces 16 bits on a value that would fit in 8, so that the width of the record and not the
    // size of the number picks the lines.
    const auto const16 = [](unsigned v) {
        Record r = constant(v);
        r->width = 16;
        return r;
    };
    // In these lines T++++ names the next free temporary and steps up, T==== names the one last
    // taken, and ctl(n) moves the level by n without an instruction. The three xorwf lines swap W
    // and the temporary without a spare cell: with W = 0x34 and T = 0x12, T becomes 0x26, W
    // becomes 0x12, T becomes 0x34, and the last movwf stores 0x12 above it.
    const std::vector<MoveCase> cases = {
        {"a 16-bit constant 256, low first: three lines",
         [] { return constant(256); },
         nullptr,
         false,
         {"\tclrf _code_tmp_T++++", "\tmovlw D'1'", "\tmovwf _code_tmp_T++++"}},
        {"a 16-bit constant 5, low first: the high byte loaded although it is 0",
         [&] { return const16(5); },
         nullptr,
         false,
         {"\tmovlw D'5'", "\tmovwf _code_tmp_T++++", "\tmovlw D'0'", "\tmovwf _code_tmp_T++++"}},
        {"a 16-bit constant 0x1234, high first",
         [] { return constant(0x1234); },
         nullptr,
         true,
         {"\tmovlw D'18'", "\tmovwf _code_tmp_T++++", "\tmovlw D'52'", "\tmovwf _code_tmp_T++++"}},
        {"an 8-bit constant, high first",
         [] { return constant(9); },
         nullptr,
         true,
         {"\tclrf _code_tmp_T++++", "\tmovlw D'9'", "\tmovwf _code_tmp_T++++"}},
        {"an 8-bit variable, high first",
         [] { return var("x", 8); },
         nullptr,
         true,
         {"\tclrf _code_tmp_T++++", "\tmovf x, W", "\tmovwf _code_tmp_T++++"}},
        {"a 16-bit variable, low first",
         [] { return var("v", 16); },
         nullptr,
         false,
         {"\tmovf v, W", "\tmovwf _code_tmp_T++++", "\tmovf v+1, W", "\tmovwf _code_tmp_T++++"}},
        {"8-bit code, low first",
         [] { return code({"\tcall _f"}, 8); },
         nullptr,
         false,
         {"\tcall _f", "\tmovwf _code_tmp_T++++", "\tclrf _code_tmp_T++++"}},
        {"8-bit code, high first",
         [] { return code({"\tcall _f"}, 8); },
         nullptr,
         true,
         {"\tcall _f", "\tclrf _code_tmp_T++++", "\tmovwf _code_tmp_T++++"}},
        {"16-bit code, low first: W exchanged with the high byte",
         [] { return code({"\tcall _f"}, 16); },
         nullptr,
         false,
         {"\tcall _f", "\txorwf _code_tmp_T++++, F", "\txorwf _code_tmp_T====, W", "\txorwf _code_tmp_T====, F",
          "\tmovwf _code_tmp_T++++"}},
        {"16-bit code, high first",
         [] { return code({"\tcall _f"}, 16); },
         nullptr,
         true,
         {"\tcall _f", ctl(1), "\tmovwf _code_tmp_T++++"}},
        {"both operands, low first",
         [] { return var("x", 8); },
         [] { return constant(3); },
         false,
         {"\tmovf x, W", "\tmovwf _code_tmp_T++++", "\tclrf _code_tmp_T++++", "\tmovlw D'3'", "\tmovwf _code_tmp_T++++",
          "\tclrf _code_tmp_T++++"}},
    };
    CPICTarget target;
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.what);
        Record a = c.a(), b = c.b ? c.b() : var("y", 8), r = operator_record(OP_MUL);
        std::uint16_t position = 0;
        // The position is passed by address: gen_move starts writing there and leaves it just past
        // its last line, which is why it must equal the line count for a record that began empty.
        target.gen_move(a.get(), b.get(), r.get(), &position, 4, c.high_first ? 1 : 0);
        Lines expected = c.expected;
        if (!c.b) {
            // The second operand, an 8-bit variable y, after the first.
            const Lines y = c.high_first ? Lines{"\tclrf _code_tmp_T++++", "\tmovf y, W", "\tmovwf _code_tmp_T++++"}
                                         : Lines{"\tmovf y, W", "\tmovwf _code_tmp_T++++", "\tclrf _code_tmp_T++++"};
            expected.insert(expected.end(), y.begin(), y.end());
        }
        EXPECT_EQ(record_lines(*r), expected);
        EXPECT_EQ(position, expected.size());
        // The operands are the caller's to consume.
        EXPECT_NE(a->opcode, OP_NONE);
        EXPECT_EQ(r->opcode, OP_MUL);
    }
    EXPECT_TRUE(reports().empty());
}

TEST_F(Pic14Move, WritingStartsAtTheGivenPosition) {
    CPICTarget target;
    Record a = var("x", 8), b = constant(0), r = operator_record(OP_MUL);
    // Seven lines stand in the record before the call. The five new ones are three for x and two
    // for the constant 0, so they fill indexes 7 to 11 and must leave index 6 as it was.
    for (int i = 0; i < 7; ++i) r->lines.at(i)->assign(("\tkept " + std::to_string(i)).c_str());
    std::uint16_t position = 7;
    target.gen_move(a.get(), b.get(), r.get(), &position, 4, 0);
    EXPECT_EQ(position, 7 + 5);
    const Lines lines = record_lines(*r);
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[6], "\tkept 6");
    EXPECT_EQ(lines[7], "\tmovf x, W");
    EXPECT_EQ(lines[11], "\tclrf _code_tmp_T++++");
}

// An operand of kind OP_NONE adds a report but no lines, and the work goes on: the valid operand
// takes the first temporaries whichever side it is on. The reported line is one more than the 4
// passed in, and the code differs for the first and second operand.
TEST_F(Pic14Move, OperandsOfNoKnownKindAreReportedAndTheOtherIsStaged) {
    CPICTarget target;
    for (bool bad_first : {true, false}) {
        SCOPED_TRACE(bad_first ? "first" : "second");
        clear_reports();
        Record bad = operator_record(OP_NONE), x = var("x", 8), r = operator_record(OP_MUL);
        std::uint16_t position = 0;
        target.gen_move(bad_first ? bad.get() : x.get(), bad_first ? x.get() : bad.get(), r.get(), &position, 4, 0);
        EXPECT_EQ(reports(), (Lines{bad_first ? "line    5: Code error #pic57" : "line    5: Code error #pic58"}));
        EXPECT_EQ(record_lines(*r), (Lines{"\tmovf x, W", "\tmovwf _code_tmp_T++++", "\tclrf _code_tmp_T++++"}));
        EXPECT_EQ(position, 3);
    }
}

// ---------------------------------------------------------------- in the simulator

TEST(Pic14MoveRun, BooleansAndStagedBytes) {
    CCompileContext context;
    target_test::ConnectedCompile compile;  // the labels of the generators
    ZEK_REQUIRE_GPUTILS();
    SimBatch batch;
    CPICTarget t;
    // 0x0100 is the telling value: as 8 bits it becomes 0 and must give 1, while as 16 bits only
    // its high byte is nonzero and it must give 0.
    for (unsigned v : {0u, 1u, 255u, 0x0100u, 0x0001u, 0x8000u, 0xFFFFu}) {
        for (std::uint16_t width : {8, 16}) {
            const unsigned x = v & mask_of(width);
            SimCase c;
            c.what = "!" + std::to_string(x) + " of a " + std::to_string(width) + "-bit variable";
            // For an 8-bit variable the neighbouring cell holds a nonzero 0xC3, so a generator
            // that also tested _p+1 would give 0 where 1 is expected.
            c.cells = {{"_p", x & 0xFF}, {"_p+1", width == 16 ? x >> 8 : 0xC3}};
            c.lines = target_test::lines_of(t.emit_bool_from_var("_p", width));
            c.captures = {{"W", x == 0 ? 1u : 0u}};
            if (width == 16) c.captures.push_back({"T", 0});
            batch.add(std::move(c));

            SimCase w;
            w.what = "!" + std::to_string(x) + " in W, " + std::to_string(width) + " bits";
            // Builds the layout of a 16-bit value by hand. The high byte goes first because it
            // passes through W, and ctl(-1) steps back so that the generated iorwf finds it in the
            // temporary.
            w.lines = {"\tmovlw D'" + std::to_string(x >> 8) + "'", "\tmovwf _code_tmp_T++++", ctl(-1),
                       "\tmovlw D'" + std::to_string(x & 0xFF) + "'"};
            if (width == 8) w.lines = {"\tmovlw D'" + std::to_string(x) + "'"};
            for (const std::string& line : target_test::lines_of(t.emit_bool_from_w(width))) w.lines.push_back(line);
            w.captures = {{"W", x == 0 ? 1u : 0u}};
            if (width == 16) w.captures.push_back({"T", 0});
            batch.add(std::move(w));
        }
    }
    // Four temporaries: op1 low, op1 high, op2 low, op2 high, or the reverse
    // pairs with high_first.
    for (Kind ka : all_kinds()) {
        for (Kind kb : all_kinds()) {
            for (bool high_first : {false, true}) {
                // The first pair has four different bytes, 0x34, 0x12, 0xAB and 0x00, so a swapped
                // or misplaced byte shows. The second has a zero low byte, which constants load
                // with clrf.
                for (const auto& [va, vb] :
                     {std::pair<unsigned, unsigned>{0x1234, 0x00AB}, std::pair<unsigned, unsigned>{0x0100, 0xFF01}}) {
                    SimCase c;
                    Operand x = make_operand(ka, va, 0, c);
                    Operand y = make_operand(kb, vb, 1, c);
                    c.what = std::string("staging ") + kind_name(ka) + " " + std::to_string(x.value) + ", " +
                             kind_name(kb) + " " + std::to_string(y.value) + (high_first ? ", high first" : "");
                    Record r = operator_record(OP_MUL);
                    std::uint16_t position = 0;
                    t.gen_move(x.record.get(), y.record.get(), r.get(), &position, 0, high_first ? 1 : 0);
                    c.lines = record_lines(*r);
                    // The four staged bytes are still in use after the lines end, so the case
                    // declares four live temporaries.
                    c.live_after = 4;
                    // Part 0 is the low byte and part 1 the high byte. The order turns round
                    // within an operand only; the first operand stays in T0 and T1 either way.
                    const unsigned order[2] = {high_first ? 1u : 0u, high_first ? 0u : 1u};
                    int n = 0;
                    for (const Operand* op : {&x, &y}) {
                        for (unsigned part : order) {
                            const unsigned byte = part == 0 ? op->value & 0xFF : op->value >> 8;
                            c.captures.push_back({"T" + std::to_string(n++), byte});
                        }
                    }
                    batch.add(std::move(c));
                }
            }
        }
    }
    batch.run();
}

}  // namespace
