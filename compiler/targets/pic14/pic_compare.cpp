// CPICTarget: the relational comparisons and the equality tests. Each leaves
// 1 or 0 in W, an 8-bit value.
//
// gen_compare_borrow gives 1 when the first operand minus the second borrows
// (first < second), gen_compare_no_borrow when it does not (first >= second);
// the expression code serves <, >, <= and >= with them by the order of the
// operands. gen_equality compares low bytes first and the high bytes only
// when the low bytes are equal.
#include <optional>
#include <string>
#include <utility>

#include "compiler/targets/pic14/pic_gen.h"
#include "compiler/targets/pic14/pic_lines.h"
#include "compiler/targets/pic14/pic_target.h"
#include "compiler/codegen/target/temporaries.h"

using pic_gen::CGenLines;
using pic_gen::ctl;
using pic_gen::hi;
using pic_gen::lo;
using pic_gen::var_name;
using pic_gen::wide;
using pic_lines::format;

namespace {

// Parks the first operand while the second is brought into W; a later TMP_RELEASE reads it back
// and frees the temporary.
const std::string STORE_NEW = std::string("\tmovwf ") + TMP_NEW;

// The shared body of the two relational comparisons.
void compare(CTargetOperations& target, CExprOp* left, CExprOp* right, CExprOp* result, std::uint16_t width,
             std::int32_t line, bool borrow) {
    // All paths subtract b from a and turn the flags into 1 or 0. The carry is inverted on this
    // chip: C is 0 after a borrow and 1 without one.
    const auto write = [&](CGenLines& out, CExprOp*& a, CExprOp*& b) -> std::uint16_t {
        // Skips the clrw that follows "movlw 1" when the answer is true. For 3 and 5 the
        // subtraction borrows and C is 0: btfsc skips the clrw and W stays 1, while btfss lets it
        // run and W becomes 0.
        const char* const carry_test = borrow ? "\tbtfsc STATUS, C" : "\tbtfss STATUS, C";

        // Writes nothing for a code operand; the callers below run such code themselves.
        const auto load_low = [&](CExprOp* x) {
            if (x->opcode == OP_CONST)
                out.add(pic_gen::literal("movlw", lo(x)));
            else if (x->opcode == OP_VAR)
                out.add_format("\tmovf %s, W", var_name(x));
        };
        // sublw and subwf both take W away from their operand, so b has to be in W before this is
        // called for a.
        const auto subtract_from_low = [&](CExprOp* x) {
            if (x->opcode == OP_CONST)
                out.add(pic_gen::literal("sublw", lo(x)));
            else if (x->opcode == OP_VAR)
                out.add_format("\tsubwf %s, W", var_name(x));
        };

        if (!wide(a) && !wide(b)) {
            // W = a - b, C = no borrow.
            if (a->opcode != OP_CODE) {
                if (b->opcode == OP_CODE)
                    out.code(b);
                else
                    load_low(b);
                subtract_from_low(a);
            } else {
                // a exists only in W once its code has run, and b needs W too, so a is parked
                // before b is loaded.
                out.code(a);
                out.add(STORE_NEW);
                if (b->opcode == OP_CODE)
                    out.code(b);
                else
                    load_low(b);
                out.add_parts("\tsubwf ", TMP_RELEASE, ", W");
            }
            // movlw leaves the flags alone, so C still belongs to the subtraction when it is
            // tested.
            out.add("\tmovlw 1");
            out.add(carry_test);
            out.add("\tclrw");
            // The answer stays in W, since clrf touches only the temporary that serves as the high
            // byte.
            if (width == 16) {
                out.add_parts("\tclrf ", TMP_NEW);
                out.add(ctl(-1, true));
            }
        } else if (a->opcode == OP_CODE || b->opcode == OP_CODE) {
            pic_gen::error(line, pic_gen::TOO_COMPLICATED);
        } else {
            // The high bytes decide unless they are equal; an 8-bit variable has
            // a high byte of 0.
            if (b->opcode == OP_CONST)
                out.add(pic_gen::literal("movlw", hi(b)));
            else if (b->opcode == OP_VAR)
                out.add(wide(b) ? format("\tmovf %s+1, W", var_name(b)) : "\tmovlw 0");
            if (a->opcode == OP_CONST)
                out.add(pic_gen::literal("sublw", hi(a)));
            else if (a->opcode == OP_VAR)
                out.add(wide(a) ? format("\tsubwf %s+1, W", var_name(a)) : "\tsublw 0");
            // The common exit: every jump to it is made with the answer already in W.
            const std::string label = target_new_label();
            // One subtraction of the high bytes serves both tests, because movlw, btfss and goto
            // change neither C nor Z. An 8-bit variable against 300 gives 0 - 1, which borrows, so
            // the first jump leaves with the answer for "less" whatever the low byte is.
            out.add(borrow ? "\tmovlw 1" : "\tmovlw 0");  // high a < high b
            out.add("\tbtfss STATUS, C");
            out.add("\tgoto " + label);
            out.add(borrow ? "\tmovlw 0" : "\tmovlw 1");  // high a > high b
            out.add("\tbtfss STATUS, Z");
            out.add("\tgoto " + label);
            // Reached only with equal high bytes. For 300 and 290 these are both 1, and the low
            // bytes give 44 - 34 without a borrow, so "less" yields 0 and "not less" yields 1.
            load_low(b);
            subtract_from_low(a);
            out.add("\tmovlw 1");
            out.add(carry_test);
            out.add("\tclrw");
            out.add(label);
        }
        return 8;
    };
    gen_lines::two_operand_lines<CGenLines>(target, left, right, result, line, write);
}

void count_saved(int instructions) { count_instructions_saved(instructions); }

}  // namespace

void CPICTarget::gen_compare_borrow(CExprOp* left, CExprOp* right, CExprOp* result, std::uint16_t width,
                                    std::int32_t line) {
    compare(*this, left, right, result, width, line, true);
}

void CPICTarget::gen_compare_no_borrow(CExprOp* left, CExprOp* right, CExprOp* result, std::uint16_t width,
                                       std::int32_t line) {
    compare(*this, left, right, result, width, line, false);
}

// Subtracts the operands and reads Z, so the direction of the subtraction does not matter. The
// result is 8 bits wide for operands of either width.
void CPICTarget::gen_equality(CExprOp* left, CExprOp* right, CExprOp* result, std::int32_t op, std::int16_t opt_level,
                              std::uint16_t, std::int32_t line) {
    // Also false for an op that is neither of the two, but write refuses that before the flag is
    // used.
    const bool equal = op == OP_EQ;
    // Refused after the operands' increments, which stay in the result.
    const auto write = [&](CGenLines& out, CExprOp*& a, CExprOp*& b) -> std::optional<std::uint16_t> {
        if (op != OP_EQ && op != OP_NE) {
            pic_gen::error(line, "Code error #pic30");
            return std::nullopt;
        }
        // Equality does not depend on the order: a code operand comes first.
        if (a->opcode != OP_CODE && b->opcode == OP_CODE) std::swap(a, b);

        if (!wide(a) && !wide(b)) {
            const auto is_zero = [](const CExprOp* x) { return x->opcode == OP_CONST && pic_gen::const_value(x) == 0; };
            // Moves a constant zero to the right, where the test for the shortened form looks for
            // it: 0 != x is handled as x != 0.
            if (opt_level >= 2 && is_zero(a)) std::swap(a, b);
            // x != 0 with a variable x: the load sets Z already, so the
            // subtraction from 0 is left out. W still becomes 1 or 0.
            const bool shortened = opt_level >= 2 && !equal && is_zero(b) && a->opcode == OP_VAR;

            switch (a->opcode) {
            case OP_VAR: out.add_format("\tmovf %s, W", var_name(a)); break;
            case OP_CONST: out.add(pic_gen::literal("movlw", lo(a))); break;
            case OP_CODE: out.code(a); break;
            default: pic_gen::error(line, "Code error #pic31"); break;
            }
            switch (b->opcode) {
            case OP_VAR: out.add_format("\tsubwf %s, W", var_name(b)); break;
            case OP_CONST:
                // Leaving out the subtraction relies on movf setting Z from the loaded byte. movlw
                // does not set Z, so a constant on the left keeps its subtraction.
                if (shortened)
                    count_saved(1);
                else
                    out.add(pic_gen::literal("sublw", lo(b)));
                break;
            // Reached only when a is a code operand as well, because the swap above would have
            // moved a lone one to a.
            case OP_CODE:
                out.add(STORE_NEW);
                out.code(b);
                out.add_parts("\tsubwf ", TMP_RELEASE, ", W");
                break;
            default: pic_gen::error(line, "Code error #pic32"); break;
            }
            out.add("\tmovlw 1");
            out.add(equal ? "\tbtfss STATUS, Z" : "\tbtfsc STATUS, Z");
            out.add("\tclrw");
        } else if (a->opcode == OP_CODE && b->opcode == OP_CODE) {
            pic_gen::error(line, pic_gen::TOO_COMPLICATED);
        } else {
            switch (a->opcode) {
            case OP_VAR: out.add_format("\tmovf %s, W", var_name(a)); break;
            case OP_CONST: out.add(pic_gen::literal("movlw", lo(a))); break;
            // A wide value also leaves its high byte in the first free temporary. It must survive
            // until the high bytes are compared, so nothing in between may write to a temporary.
            case OP_CODE: out.code(a); break;
            default: pic_gen::error(line, "Code error #pic33"); break;
            }
            switch (b->opcode) {
            case OP_VAR: out.add_format("\tsubwf %s, W", var_name(b)); break;
            case OP_CONST: out.add(pic_gen::literal("sublw", lo(b))); break;
            default: pic_gen::error(line, "Code error #pic34"); break;
            }
            // Equal low bytes settle nothing yet and jump on to the high bytes. Otherwise the skip
            // leads to the answer below, and the high bytes are never read.
            out.add("\tbtfsc STATUS, Z");
            const std::string high_bytes = target_new_label();
            out.add("\tgoto " + high_bytes);
            out.add(equal ? "\tmovlw 0" : "\tmovlw 1");  // the low bytes differ
            const std::string done = target_new_label();
            out.add("\tgoto " + done);
            out.add(high_bytes);
            switch (a->opcode) {
            case OP_VAR: out.add(wide(a) ? format("\tmovf %s+1, W", var_name(a)) : "\tmovlw 0"); break;
            case OP_CONST: out.add(pic_gen::literal("movlw", hi(a))); break;
            case OP_CODE:
                if (wide(a)) {
                    // Reads the high byte left by the code of a, then takes the count back so that
                    // the temporary is free again.
                    out.add_parts("\tmovf ", TMP_NEW, ", W");
                    out.add(ctl(-1, false));
                } else {
                    out.add("\tclrw");
                }
                break;
            default: pic_gen::error(line, "Code error #pic35"); break;
            }
            switch (b->opcode) {
            // For an 8-bit b, 0 - W sets Z exactly when high a is 0. Comparing 0x0105 with an
            // 8-bit 5, the low bytes match, but 0 - 1 is not zero, so the values count as
            // different.
            case OP_VAR: out.add(wide(b) ? format("\tsubwf %s+1, W", var_name(b)) : "\tsublw 0"); break;
            case OP_CONST: out.add(pic_gen::literal("sublw", hi(b))); break;
            default: pic_gen::error(line, "Code error #pic36"); break;
            }
            out.add("\tmovlw 1");
            out.add(equal ? "\tbtfss STATUS, Z" : "\tbtfsc STATUS, Z");
            out.add("\tclrw");
            // The path with differing low bytes joins here, past the final test, since W already
            // holds its answer.
            out.add(done);
        }
        return 8;
    };
    gen_lines::two_operand_lines<CGenLines>(*this, left, right, result, line, write);
}
