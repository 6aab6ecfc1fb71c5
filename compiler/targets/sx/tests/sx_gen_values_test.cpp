// What the SX expression generators' lines compute, run line by line over
// every pair of operand kinds, widths and both evaluation widths, against the
// values computed here. A computed operand leaves junk in the temporaries
// above its own, and an 8-bit one no high byte, so that a generator that
// reads a byte it does not own shows.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "compiler/targets/sx/tests/sx_gen_test_support.h"
#include "compiler/targets/sx/tests/sx_line_runner.h"

namespace {

using namespace sx_test;
using gen_test::Kind;

// SX code that leaves the cell's value in W, with a 16-bit value's high byte
// in the first free temporary.
Lines load_code(const std::string& cell, std::uint16_t width) {
    // The junk value 165 goes into the first two free temporaries, which are then given back, so a
    // generator that takes an unwritten temporary for zero gets 165.
    Lines lines = {"\tmov w, #165", "\tmov _code_tmp_T++++, w", "\tmov _code_tmp_T++++, w", ctl(-2)};
    // The real high byte overwrites the junk in the first temporary, and the step back leaves it
    // just above the claimed ones. For an 8-bit cell the junk stays there.
    if (width == 16) {
        lines.push_back("\tmov w, " + cell + "+1");
        lines.push_back("\tmov _code_tmp_T++++, w");
        lines.push_back(ctl(-1));
    }
    // The low byte comes last because loading the high byte goes through W.
    lines.push_back("\tmov w, " + cell);
    return lines;
}

struct Operand {
    Record record;
    // The value after the cut to the operand's width; the rules compute from this and not from the
    // table's number.
    unsigned value;
    std::uint16_t width;
};

// Builds one operand and sets its memory in the runner that will later execute the lines. Slot 0
// lives in _p and slot 1 in _q, so two operands never share a cell. The value is cut to the kind's
// width first: 0x12A5 as an 8-bit variable is 0xA5.
Operand make(Kind k, unsigned value, int slot, CLineRunner& run) {
    const std::uint16_t width = gen_test::kind_width(k, value);
    const unsigned v = value & (width == 16 ? 0xFFFFu : 0xFFu);
    const std::string cell = slot == 0 ? "_p" : "_q";
    Operand out{nullptr, v, width};
    run.cell(cell) = v & 0xFF;
    // An 8-bit cell's neighbour holds a value of its own.
    run.cell(cell + "+1") = width == 16 ? v >> 8 : 0xC3;
    switch (k) {
    case Kind::V8:
    case Kind::V16: out.record = gen_test::var(cell.c_str(), width); break;
    case Kind::K: out.record = gen_test::constant(value & 0xFFFF); break;
    case Kind::C8:
    case Kind::C16: out.record = gen_test::code(load_code(cell, width), width); break;
    }
    return out;
}

// The right answer by plain arithmetic: the result's value and the width the generator must give
// its record.
struct Expected {
    unsigned value;
    std::uint16_t width;
};
using Rule = std::function<Expected(unsigned a, std::uint16_t wa, unsigned b, std::uint16_t wb)>;
// Whether the generator refuses the pair (reported, no lines to run).
using Refuses = std::function<bool(Kind a, std::uint16_t wa, Kind b, std::uint16_t wb)>;

// The width of a result that follows its operands: 16 as soon as one of them is 16.
std::uint16_t wider(std::uint16_t a, std::uint16_t b) { return a == 16 || b == 16 ? 16 : 8; }

class SxValues : public target_test::ReportCollector {
protected:
    // Generates, runs and compares one operator for the pairs of kinds and values, except two
    // constants and the pairs that refuses() names. The rule gets the operands' cut values and
    // widths but not the evaluation width, so a result must have the same value and width in both.
    void run_table(const char* name, const Gen& gen, const Rule& rule, const Refuses& refuses) {
        for (Kind ka : gen_test::all_kinds()) {
            for (Kind kb : gen_test::all_kinds()) {
                if (ka == Kind::K && kb == Kind::K) continue;
                for (const auto& [x, y] : gen_test::value_pairs()) {
                    for (std::uint16_t eval : {8, 16}) {
                        // A new runner for each combination, so no cell, temporary or W survives
                        // from the one before; make() fills the cells in it that the lines read.
                        CLineRunner run;
                        Operand a = make(ka, x, 0, run);
                        Operand b = make(kb, y, 1, run);
                        // Asked after make() because the operands' widths are known from there,
                        // and before generating, so a refused pair writes no lines.
                        if (refuses(ka, a.width, kb, b.width)) continue;
                        const std::string what = std::string(name) + " " + gen_test::kind_name(ka) + " " +
                                                 std::to_string(a.value) + ", " + gen_test::kind_name(kb) + " " +
                                                 std::to_string(b.value) + " at " + std::to_string(eval);
                        SCOPED_TRACE(what);
                        gen_test::LabelsFrom labels(1);
                        CSXTarget target;
                        Record r = gen_test::operator_record(OP_ADD);
                        gen(target, a.record.get(), b.record.get(), r.get(), eval);
                        const Expected e = rule(a.value, a.width, b.value, b.width);
                        // A failed assertion leaves the whole table, since the checks below depend
                        // on this width.
                        ASSERT_EQ(r->width, e.width);
                        const Lines lines = gen_test::record_lines(*r);
                        ASSERT_TRUE(run.run(lines)) << ::testing::PrintToString(lines);
                        // The lines must give back each temporary they claimed. The high byte is
                        // then read from temporary 0, the first free one, where a following
                        // operator would look for it.
                        EXPECT_EQ(run.live(), 0);
                        EXPECT_EQ(run.w(), e.value & 0xFF) << ::testing::PrintToString(lines);
                        // The high byte: the value's, or 0 for an 8-bit value in a
                        // 16-bit expression.
                        if (e.width == 16 || eval == 16) {
                            EXPECT_EQ(run.temporary(0), e.width == 16 ? (e.value >> 8) & 0xFF : 0u)
                                << ::testing::PrintToString(lines);
                        }
                    }
                }
            }
        }
        // Empties the collector so that the next table starts without this one's reports.
        clear_reports();
    }
};

bool never(Kind, std::uint16_t, Kind, std::uint16_t) { return false; }
// True when one side is 16 bits wide and at least one is code, not necessarily the same one: a
// 16-bit variable with 8-bit code is refused, two 8-bit code operands are not.
bool computed_16(Kind a, std::uint16_t wa, Kind b, std::uint16_t wb) {
    return (wa == 16 || wb == 16) && (gen_test::is_code(a) || gen_test::is_code(b));
}
// Narrower than computed_16: both sides must be code, so a 16-bit variable with 8-bit code is
// generated and run.
bool both_computed_16(Kind a, std::uint16_t wa, Kind b, std::uint16_t wb) {
    return (wa == 16 || wb == 16) && gen_test::is_code(a) && gen_test::is_code(b);
}

TEST_F(SxValues, AddAndSubtract) {
    run_table(
        "+", [](CSXTarget& t, CExprOp* a, CExprOp* b, CExprOp* r, std::uint16_t w) { t.gen_add(a, b, r, w, 1); },
        [](unsigned a, std::uint16_t, unsigned b, std::uint16_t) {
            // A sum is 16 bits wide even for two bytes, so the carry out is kept: 0xFF + 1 gives
            // 0x100, with 1 in the high byte.
            return Expected{(a + b) & 0xFFFF, 16};
        },
        never);
    run_table(
        "-", [](CSXTarget& t, CExprOp* a, CExprOp* b, CExprOp* r, std::uint16_t w) { t.gen_subtract(a, b, r, w, 1); },
        [](unsigned a, std::uint16_t wa, unsigned b, std::uint16_t wb) {
            // 8 bits wide when both operands are, else 16.
            const std::uint16_t w = wider(wa, wb);
            // Two bytes wrap within a byte: 1 - 2 is 0xFF, and at 16 bits its high byte must be 0,
            // not a borrow of 0xFF.
            return Expected{(a - b) & (w == 16 ? 0xFFFFu : 0xFFu), w};
        },
        computed_16);
}

TEST_F(SxValues, Comparisons) {
    run_table(
        "<",
        [](CSXTarget& t, CExprOp* a, CExprOp* b, CExprOp* r, std::uint16_t w) { t.gen_compare_borrow(a, b, r, w, 1); },
        [](unsigned a, std::uint16_t, unsigned b, std::uint16_t) {
            // The operands are compared as unsigned numbers: 0x80 is greater than 1, and the
            // answer is one byte whatever their widths.
            return Expected{a < b ? 1u : 0u, 8};
        },
        computed_16);
    run_table(
        ">=",
        [](CSXTarget& t, CExprOp* a, CExprOp* b, CExprOp* r, std::uint16_t w) {
            t.gen_compare_no_borrow(a, b, r, w, 1);
        },
        [](unsigned a, std::uint16_t, unsigned b, std::uint16_t) {
            return Expected{a >= b ? 1u : 0u, 8};
        },
        computed_16);
    for (std::int32_t op : {OP_EQ, OP_NE}) {
        run_table(
            op == OP_EQ ? "==" : "!=",
            [op](CSXTarget& t, CExprOp* a, CExprOp* b, CExprOp* r, std::uint16_t w) {
                t.gen_equality(a, b, r, op, 1, w, 1);
            },
            [op](unsigned a, std::uint16_t, unsigned b, std::uint16_t) {
                // One formula for both operators: for 3 and 3 the equality is true, which matches
                // OP_EQ and gives 1, but differs from OP_NE's false and gives 0.
                return Expected{(a == b) == (op == OP_EQ) ? 1u : 0u, 8};
            },
            both_computed_16);
    }
}

TEST_F(SxValues, BitwiseAndLogical) {
    const std::vector<std::pair<std::int32_t, std::function<unsigned(unsigned, unsigned)>>> ops = {
        {OP_AND, [](unsigned a, unsigned b) { return a & b; }},
        {OP_OR, [](unsigned a, unsigned b) { return a | b; }},
        {OP_XOR, [](unsigned a, unsigned b) { return a ^ b; }},
    };
    for (const auto& entry : ops) {
        const std::int32_t op = entry.first;
        // The rule below keeps a reference to this function, which holds because ops outlives each
        // run_table call.
        const auto& f = entry.second;
        run_table(
            "bitwise",
            [op](CSXTarget& t, CExprOp* a, CExprOp* b, CExprOp* r, std::uint16_t w) {
                t.gen_bitwise_op(a, b, r, op, w, 1);
            },
            [&f](unsigned a, std::uint16_t wa, unsigned b, std::uint16_t wb) {
                // No mask is needed, as both values are already cut to their widths: 0xFF | 0x100
                // is 0x1FF and fits the wider one.
                return Expected{f(a, b), wider(wa, wb)};
            },
            both_computed_16);
    }
    run_table(
        "&&",
        [](CSXTarget& t, CExprOp* a, CExprOp* b, CExprOp* r, std::uint16_t w) {
            t.gen_logical_and(a, b, r, OP_L_AND, w, 1);
        },
        [](unsigned a, std::uint16_t, unsigned b, std::uint16_t) {
            // Both bytes count towards the truth of an operand: 0x100 is true although its low
            // byte is 0.
            return Expected{a && b ? 1u : 0u, 8};
        },
        never);
    run_table(
        "||",
        [](CSXTarget& t, CExprOp* a, CExprOp* b, CExprOp* r, std::uint16_t w) {
            t.gen_logical_or(a, b, r, OP_L_OR, w, 1);
        },
        [](unsigned a, std::uint16_t, unsigned b, std::uint16_t) {
            return Expected{a || b ? 1u : 0u, 8};
        },
        never);
}

// Shifts by constant counts and the unary operators, over the kinds of the
// value, both widths and both evaluation widths.
TEST_F(SxValues, ShiftsAndUnaryOperators) {
    // One operator seen as taking a single value. A shift fits too, because its count is bound
    // inside gen and rule.
    struct Unary {
        const char* name;
        std::function<void(CSXTarget&, CExprOp*, CExprOp*, std::uint16_t)> gen;
        std::function<Expected(unsigned v, std::uint16_t width)> rule;
    };
    std::vector<Unary> ops = {
        {"~", [](CSXTarget& t, CExprOp* a, CExprOp* r, std::uint16_t w) { t.gen_negate(a, nullptr, r, OP_COMP, w, 1); },
         [](unsigned v, std::uint16_t width) {
             // The complement stays within the value's width: an 8-bit 0xA5 becomes 0x5A, with a
             // high byte of 0 at 16 bits.
             return Expected{~v & (width == 16 ? 0xFFFFu : 0xFFu), width};
         }},
        {"!",
         [](CSXTarget& t, CExprOp* a, CExprOp* r, std::uint16_t w) {
             t.gen_logical_not(a, nullptr, r, OP_L_NOT, w, 1);
         },
         [](unsigned v, std::uint16_t) {
             return Expected{v == 0 ? 1u : 0u, 8};
         }},
    };
    // The counts lie on both sides of the two widths: 7, 8 and 9 around a byte, 15 and 16 around a
    // word, and 20 past both.
    for (unsigned count : {0u, 1u, 3u, 7u, 8u, 9u, 15u, 16u, 20u}) {
        for (bool left : {true, false}) {
            ops.push_back({left ? "<<" : ">>",
                           [count, left](CSXTarget& t, CExprOp* a, CExprOp* r, std::uint16_t w) {
                               // The count's record is made on each call because a generator
                               // consumes its operands.
                               Record n = gen_test::constant(count);
                               if (left)
                                   t.gen_shift_left(a, n.get(), r, w, 1);
                               else
                                   t.gen_shift_right(a, n.get(), r, w, 1);
                           },
                           [count, left](unsigned v, std::uint16_t width) {
                               const unsigned bits = width == 16 ? 16u : 8u;
                               // The count is tested against the width first, so a byte shifted by
                               // 8 gives 0 instead of moving into a high byte. Below that the
                               // unsigned shift cannot overflow, and the mask on the next line
                               // cuts it: 0xA5 << 3 is 0x528, or 0x28 for a byte.
                               const unsigned r = count >= bits ? 0u : left ? v << count : v >> count;
                               return Expected{r & (width == 16 ? 0xFFFFu : 0xFFu), width};
                           }});
        }
    }
    for (const Unary& op : ops) {
        for (Kind k : gen_test::all_kinds()) {
            // An 8-bit kind sees these cut to a byte, so 0x100 becomes another 0 and 0x1234
            // becomes 0x34.
            for (unsigned x : {0u, 1u, 0x80u, 0xA5u, 0xFFu, 0x100u, 0x1234u, 0x8001u, 0xFFFFu}) {
                for (std::uint16_t eval : {8, 16}) {
                    CLineRunner run;
                    Operand a = make(k, x, 0, run);
                    SCOPED_TRACE(std::string(op.name) + " " + gen_test::kind_name(k) + " " + std::to_string(a.value) +
                                 " at " + std::to_string(eval));
                    gen_test::LabelsFrom labels(1);
                    CSXTarget target;
                    Record r = gen_test::operator_record(OP_COMP);
                    op.gen(target, a.record.get(), r.get(), eval);
                    const Expected e = op.rule(a.value, a.width);
                    const Lines lines = gen_test::record_lines(*r);
                    ASSERT_TRUE(run.run(lines)) << ::testing::PrintToString(lines);
                    EXPECT_EQ(run.live(), 0);
                    EXPECT_EQ(run.w(), e.value & 0xFF) << ::testing::PrintToString(lines);
                    if (e.width == 16 || eval == 16) {
                        EXPECT_EQ(run.temporary(0), e.width == 16 ? (e.value >> 8) & 0xFF : 0u)
                            << ::testing::PrintToString(lines);
                    }
                }
            }
        }
    }
    // Unlike the tables of run_table, no combination here is skipped as refused, so a single
    // report fails the test.
    EXPECT_EQ(reports(), Lines{});
}

// The in-place shifts leave the variable shifted, whatever the carry was.
TEST_F(SxValues, InPlaceShifts) {
    for (unsigned count : {0u, 1u, 2u, 7u, 8u, 9u, 15u, 16u, 30u}) {
        for (bool left : {true, false}) {
            for (std::uint16_t width : {8, 16}) {
                for (unsigned x : {0x0001u, 0x80A5u, 0xFFFFu}) {
                    // The rotates take in whatever the carry holds. With it set, 1 <<= 1 would
                    // give 3 instead of 2 if the lines neither cleared it first nor masked the
                    // result.
                    for (bool carry : {false, true}) {
                        const unsigned v = x & (width == 16 ? 0xFFFFu : 0xFFu);
                        SCOPED_TRACE(std::string(left ? "<<= " : ">>= ") + std::to_string(count) + " of " +
                                     std::to_string(v) + (carry ? " with the carry set" : ""));
                        CLineRunner run;
                        run.cell("_p") = v & 0xFF;
                        run.cell("_p+1") = width == 16 ? v >> 8 : 0xC3;
                        run.set_carry(carry);
                        CSXTarget target;
                        Record a = gen_test::var("_p", width);
                        Record n = gen_test::constant(count);
                        Record r = gen_test::operator_record(OP_SHL_ASSIGN);
                        // The evaluation width stays 8 even for a 16-bit variable, so the shift
                        // has to follow the variable's own width.
                        if (left)
                            target.gen_shift_left_assign(a.get(), n.get(), r.get(), 8, 1);
                        else
                            target.gen_shift_right_assign(a.get(), n.get(), r.get(), 8, 1);
                        const Lines lines = gen_test::record_lines(*r);
                        ASSERT_TRUE(run.run(lines));
                        const unsigned bits = width == 16 ? 16u : 8u;
                        // The same rule as for the plain shifts: 0x80A5 >> 9 is 0x40, so the high
                        // cell must end as 0, while an 8-bit 0xA5 is cleared by that count.
                        const unsigned expected = (count >= bits ? 0u
                                                   : left        ? v << count
                                                                 : v >> count) &
                                                  (width == 16 ? 0xFFFFu : 0xFFu);
                        EXPECT_EQ(run.cell("_p"), expected & 0xFF) << ::testing::PrintToString(lines);
                        if (width == 16) {
                            EXPECT_EQ(run.cell("_p+1"), expected >> 8) << ::testing::PrintToString(lines);
                        }
                    }
                }
            }
        }
    }
}

// The operands of a multiplication or division land in four temporaries in
// the order asked for, an 8-bit operand with a high byte of 0.
TEST_F(SxValues, MoveStagesBothOperands) {
    for (Kind ka : gen_test::all_kinds()) {
        for (Kind kb : gen_test::all_kinds()) {
            for (std::int32_t high_first : {0, 1}) {
                CLineRunner run;
                // The four bytes 0xA5, 0x12, 0x80 and 0x03 differ from each other, so a swapped
                // byte or operand shows. An 8-bit kind keeps 0xA5 or 0x80 and has 0 as its high
                // byte.
                Operand a = make(ka, 0x12A5, 0, run);
                Operand b = make(kb, 0x0380, 1, run);
                SCOPED_TRACE(std::string(gen_test::kind_name(ka)) + ", " + gen_test::kind_name(kb) +
                             (high_first ? ", high first" : ", low first"));
                CSXTarget target;
                Record r = gen_test::operator_record(OP_MUL);
                std::uint16_t position = 0;
                target.gen_move(a.record.get(), b.record.get(), r.get(), &position, 1, high_first);
                const Lines lines = gen_test::record_lines(*r);
                ASSERT_TRUE(run.run(lines)) << ::testing::PrintToString(lines);
                // Here the temporaries stay claimed, two for each operand, because they are the
                // result and W is not.
                EXPECT_EQ(run.live(), 4);
                const unsigned bytes[2][2] = {{a.value & 0xFF, a.value >> 8}, {b.value & 0xFF, b.value >> 8}};
                for (int operand = 0; operand < 2; ++operand) {
                    // Operand 0 takes temporaries 0 and 1, operand 1 takes 2 and 3. With the high
                    // byte first, the second operand's low byte is in 2 * 1 + 1 = 3 and its high
                    // byte in 2; low first swaps the two.
                    EXPECT_EQ(run.temporary(2 * operand + (high_first ? 1 : 0)), bytes[operand][0]);
                    EXPECT_EQ(run.temporary(2 * operand + (high_first ? 0 : 1)), bytes[operand][1]);
                }
            }
        }
    }
    EXPECT_EQ(reports(), Lines{});
}

}  // namespace
