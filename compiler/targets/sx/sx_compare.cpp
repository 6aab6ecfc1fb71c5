// CSXTarget: the relational operators (<, >, <=, >= as the two subtraction
// forms) and == and !=. Every comparison is unsigned and leaves 1 or 0 in
// W; in an expression evaluated at 16 bits the pending temporary receives a
// zero high byte, so that the value reads the same at either width.
#include <string>
#include <utility>

#include "compiler/codegen/target/target.h"
#include "compiler/codegen/target/temporaries.h"
#include "compiler/support/diagnostics.h"
#include "compiler/targets/sx/sx_gen.h"
#include "compiler/targets/sx/sx_target.h"

using sx_gen::CGenLines;
using sx_gen::ctl;
using sx_gen::format;
using sx_gen::hi;
using sx_gen::lo;
using sx_gen::load_literal;
using sx_gen::var_name;
using sx_gen::wide;

namespace {

// Pushes W into a fresh temporary. Each push here is paired with one SUBTRACT_RELEASE, so the
// temporaries stay balanced across a comparison.
const char* const STORE_NEW = "\tmov _code_tmp_T++++, w";
// W = temporary - W, and the temporary is given up. The first operand must therefore be stored and
// the second loaded last. Carry (3.0) ends up clear when the stored byte was the smaller one, zero
// (3.2) set when both were equal.
const char* const SUBTRACT_RELEASE = "\tmov w, _code_tmp_T-----w";

// Leaves W alone but not the zero flag, since clr sets it, so this may only follow once the 1 or 0
// is already in W. In the 16-bit forms it comes after the end label, so that every path through
// the comparison passes it.
void zero_high_byte(CGenLines& out) {
    out.add("\tclr _code_tmp_T++++");
    out.add(ctl(-1, true));
}

std::string jump(const std::string& label) { return "\tjmp " + label; }

// "\tmov w, <name><suffix>-w": the variable's byte minus W.
void subtract_from(CGenLines& out, CExprOp* x, const char* suffix) {
    // The subtrahend has to be in W beforehand. With 3 in the variable and 5 in W the result is
    // 0FEh with carry clear, meaning the variable is less; 5 minus 5 sets both zero and carry.
    out.banked(var_name(x), format("\tmov w, %s%s-w", var_name(x), suffix));
}

// The 8-bit subtraction of both relational forms: W = a - b, carry clear
// exactly when a < b. False for a pair it has no lines for.
bool subtract8(CTargetEmitters& target, CGenLines& out, CExprOp* a, CExprOp* b) {
    const int ka = a->opcode;
    const int kb = b->opcode;
    // With a variable on the left no temporary is needed: b goes to W and the instruction
    // subtracts it from a in place.
    if (ka == OP_VAR && (kb == OP_CONST || kb == OP_VAR || kb == OP_CODE)) {
        if (kb == OP_CONST)
            out.add(load_literal(lo(b)));
        else if (kb == OP_VAR)
            out.lines(target.emit_load_w(var_name(b), 0));
        else
            out.code(b);
        subtract_from(out, a, "");
        return true;
    }
    // A constant or computed a has no address to subtract from, so it is parked in a temporary
    // while b is brought into W. The parked byte has to survive whatever code b runs.
    if ((ka == OP_CONST || ka == OP_CODE) && (kb == OP_CONST || kb == OP_VAR || kb == OP_CODE)) {
        if (ka == OP_CONST)
            out.add(load_literal(lo(a)));
        else
            out.code(a);
        out.add(STORE_NEW);
        if (kb == OP_CONST)
            out.add(load_literal(lo(b)));
        else if (kb == OP_VAR && ka == OP_CONST)
            out.banked(var_name(b), format("\tmov w, %s", var_name(b)));
        else if (kb == OP_VAR)
            out.lines(target.emit_load_w(var_name(b), 0));
        else
            out.code(b);
        out.add(SUBTRACT_RELEASE);
        return true;
    }
    return false;
}

// a < b on 16 bits: the high bytes, then on equal high bytes the low bytes.
void less16(CGenLines& out, CExprOp* a, CExprOp* b, const std::string& end, const std::string& low) {
    // On every path to the low label the high bytes have been found equal. The end label is
    // reached with the answer already in W.
    if (b->opcode == OP_CONST)
        out.add(load_literal(hi(b)));
    else
        out.load_high_byte(b);
    if (a->opcode == OP_CONST) {
        out.add(STORE_NEW);
        out.add(load_literal(hi(a)));
        out.add(SUBTRACT_RELEASE);  // W = b high - a high
        // The operands are reversed here, so carry set means b high >= a high. Equality has
        // already left for the low bytes, which makes that strictly greater and the answer 1.
        // Loading W with a literal keeps the flags, so the 1 can be put in before carry is tested.
        for (const std::string& l : {std::string("\tsnb 3.2"), jump(low), std::string("\tmov w, #1"),
                                     std::string("\tsb 3.0"), std::string("\tmov w, #0"), jump(end)})
            out.add(l);
    } else if (wide(a)) {
        subtract_from(out, a, "+1");  // W = a high - b high
        // One subtraction decides three ways. For a = 0105h and b = 0203h, 1 - 2 clears carry and
        // leaves with 1; a larger a high leaves with 0; equal bytes set zero and fall through into
        // the low part without a jump.
        for (const std::string& l : {std::string("\tmov w, #1"), std::string("\tsb 3.0"), jump(end),
                                     std::string("\tmov w, #0"), std::string("\tsb 3.2"), jump(end)})
            out.add(l);
    } else {
        // An 8-bit a has a high byte of zero, so any non-zero b high already proves a < b. The and
        // only sets the zero flag from W.
        for (const std::string& l :
             {std::string("\tand w, #255"), std::string("\tsnb 3.2"), jump(low), std::string("\tmov w, #1"), jump(end)})
            out.add(l);
    }
    out.add(low);
    if (b->opcode == OP_CONST)
        out.add(load_literal(lo(b)));
    else
        out.banked(var_name(b), format("\tmov w, %s", var_name(b)));
    if (a->opcode == OP_CONST) {
        out.add(STORE_NEW);
        out.add(load_literal(lo(a)));
        out.add(SUBTRACT_RELEASE);  // W = b low - a low
        // When the low bytes are equal, the difference in W is itself 0, which is the right answer
        // for a < b, so the jump needs no load before it.
        for (const std::string& l : {std::string("\tsnb 3.2"), jump(end), std::string("\tmov w, #1"),
                                     std::string("\tsb 3.0"), std::string("\tmov w, #0")})
            out.add(l);
    } else {
        subtract_from(out, a, "");
        // W = a low - b low: a clear carry means a is less, and skips the load of 0.
        for (const char* l : {"\tmov w, #1", "\tsnb 3.0", "\tmov w, #0"}) out.add(l);
    }
    out.add(end);
}

// a >= b on 16 bits, for a pair that is not two constants.
void not_less16(CGenLines& out, CExprOp* a, CExprOp* b, const std::string& end, const std::string& low) {
    // The high bytes: W = a high, then the test against b's.
    const auto against_b_high = [&](CExprOp* other, bool other_wide, const char* greater, const char* after) {
        // On entry W holds the high byte of the operand that is not passed as other. The skip
        // given as greater must pass over the jump that carries 0 exactly when a's high byte is
        // the larger, so its sense depends on which operand is subtracted from.
        if (other_wide) {
            subtract_from(out, other, "+1");
            out.add("\tsnb 3.2");
            out.add(jump(low));
            out.add("\tmov w, #0");
            out.add(greater);
            out.add(jump(end));
            out.add("\tmov w, #1");
            out.add(jump(end));
        } else {
            // The operand passed as other is 8 bits wide, so a non-zero W makes the opposite
            // operand the larger. The line given as after loads the answer for that: 1 when W came
            // from a, 0 when it came from b.
            out.add("\tand w, #255");
            out.add("\tsnb 3.2");
            out.add(jump(low));
            out.add(after);
            out.add(jump(end));
        }
    };
    if (a->opcode == OP_CONST) {
        out.add(load_literal(hi(a)));
        against_b_high(b, wide(b), "\tsnb 3.0", "\tmov w, #1");
    } else if (b->opcode == OP_CONST) {
        out.add(load_literal(hi(b)));
        // The operands trade places because the constant b is in W: now a high - b high is formed,
        // and carry set, not clear, means a is greater. For a = 0300h and b = 0100h carry is set,
        // the jump with 0 is skipped and W becomes 1.
        against_b_high(a, wide(a), "\tsb 3.0", "\tmov w, #0");
    } else {
        out.load_high_byte(a);
        against_b_high(b, wide(b), "\tsnb 3.0", "\tmov w, #1");
    }
    out.add(low);
    if (a->opcode == OP_CONST) {
        out.add(load_literal(lo(a)));
        subtract_from(out, b, "");
        // W = b low - a low, so a >= b holds when the result is zero or carry is clear. Two tests
        // are needed, because carry is also set for equal bytes.
        for (const std::string& l : {std::string("\tmov w, #1"), std::string("\tsnb 3.2"), jump(end),
                                     std::string("\tsb 3.0"), jump(end), std::string("\tmov w, #0"), jump(end)})
            out.add(l);
    } else {
        if (b->opcode == OP_CONST)
            out.add(load_literal(lo(b)));
        else
            out.banked(var_name(b), format("\tmov w, %s", var_name(b)));
        subtract_from(out, a, "");
        // With a as the minuend carry alone answers, since it is set for both greater and equal.
        for (const std::string& l :
             {std::string("\tmov w, #1"), std::string("\tsnb 3.0"), jump(end), std::string("\tmov w, #0"), jump(end)})
            out.add(l);
    }
    out.add(end);
}

// The shared frame of the two relational forms.
void compare(CTargetOperations& operations, CTargetEmitters& emitters, CExprOp* left, CExprOp* right, CExprOp* result,
             std::uint16_t width, std::int32_t line, bool borrow) {
    const auto write = [&](CGenLines& out, CExprOp*& a, CExprOp*& b) -> std::uint16_t {
        // Must come before the width tests: not_less16 has no form for two constants.
        if (a->opcode == OP_CONST && b->opcode == OP_CONST) {
            // A folded constant sub-expression meeting a constant: the answer
            // is known here.
            const bool less = sx_gen::const_value(a) < sx_gen::const_value(b);
            // For 3 and 5, less is true: the borrow form loads 1, the other form 0.
            out.add(load_literal(less == borrow ? 1 : 0));
            if (width == 16) zero_high_byte(out);
        } else if (!wide(a) && !wide(b)) {
            if (subtract8(emitters, out, a, b)) {
                out.add("\tmov w, #1");
                // The 1 is already in W and the flags are still those of the subtraction. The skip
                // passes over the clear when carry agrees with the form: clear for a < b, set for
                // a >= b.
                out.add(borrow ? "\tsnb 3.0" : "\tsb 3.0");
                out.add("\tclr w");
            }
            if (width == 16) zero_high_byte(out);
        } else if (borrow) {
            const std::string end = target_new_label();
            const std::string low = target_new_label();
            // Once either side is wider than 8 bits, a computed operand is refused with an error,
            // because less16 and not_less16 read the bytes of an operand separately, by name or as
            // literals.
            if (a->opcode == OP_CODE || b->opcode == OP_CODE) {
                sx_gen::error(line, sx_gen::TOO_COMPLICATED);
            } else {
                less16(out, a, b, end, low);
                if (width == 16) zero_high_byte(out);
            }
        } else if (a->opcode == OP_CODE || b->opcode == OP_CODE) {
            sx_gen::error(line, sx_gen::TOO_COMPLICATED);
        } else {
            const std::string end = target_new_label();
            const std::string low = target_new_label();
            not_less16(out, a, b, end, low);
            if (width == 16) zero_high_byte(out);
        }
        return 8;
    };
    gen_lines::two_operand_lines<CGenLines>(operations, left, right, result, line, write);
}

}  // namespace

void CSXTarget::gen_compare_borrow(CExprOp* left, CExprOp* right, CExprOp* result, std::uint16_t width,
                                   std::int32_t line) {
    // Answers left < right; with the operands exchanged the same lines answer >.
    compare(*this, *this, left, right, result, width, line, true);
}

void CSXTarget::gen_compare_no_borrow(CExprOp* left, CExprOp* right, CExprOp* result, std::uint16_t width,
                                      std::int32_t line) {
    // Answers left >= right; with the operands exchanged the same lines answer <=.
    compare(*this, *this, left, right, result, width, line, false);
}

void CSXTarget::gen_equality(CExprOp* left, CExprOp* right, CExprOp* result, std::int32_t op, std::int16_t opt_level,
                             std::uint16_t width, std::int32_t line) {
    if (op != OP_EQ && op != OP_NE) {
        report_error(line, "Code error #e17");
        return;
    }
    const bool equal = op == OP_EQ;
    // Chooses the skip over the final clear of W: zero set keeps the 1 for ==, zero clear keeps it
    // for !=.
    const char* const keep_one = equal ? "\tsb 3.2" : "\tsnb 3.2";
    const auto write = [&](CGenLines& out, CExprOp*& a, CExprOp*& b) -> std::uint16_t {
        std::string text;

        if (!wide(a) && !wide(b)) {
            // Equality is symmetric, so the operands may trade places. Computed code goes first,
            // while W holds nothing that has to be kept.
            if (a->opcode != OP_CODE && b->opcode == OP_CODE) std::swap(a, b);
            const auto is_zero = [](const CExprOp* x) { return x->opcode == OP_CONST && sx_gen::const_value(x) == 0; };
            // Moves a zero constant to the right, where the short form below looks for it: 0 != x
            // is handled as x != 0.
            if (is_zero(a) && opt_level >= 2) std::swap(a, b);
            switch (a->opcode) {
            case OP_CONST: out.add(load_literal(lo(a))); break;
            case OP_VAR: out.lines(emit_load_w(var_name(a), 0)); break;
            case OP_CODE: out.code(a); break;
            default: report_error(line, "Code error #e18"); break;
            }
            bool shortened = false;
            switch (b->opcode) {
            case OP_VAR: subtract_from(out, b, ""); break;
            case OP_CONST:
                // Six lines (store, load, subtract, load 1, skip, clear) shrink to one, hence the
                // count of 5. W keeps the value itself, so 7 != 0 yields 7 rather than 1, and the
                // and sets the zero flag to match.
                if (is_zero(b) && !equal && opt_level >= 2) {
                    // The value itself answers a condition: non-zero is true.
                    count_instructions_saved(5);
                    out.add("\tand w, #255");
                    shortened = true;
                } else {
                    out.add(STORE_NEW);
                    out.add(load_literal(lo(b)));
                    out.add(SUBTRACT_RELEASE);
                }
                break;
            case OP_CODE:
                out.add(STORE_NEW);
                out.code(b);
                out.add(SUBTRACT_RELEASE);
                break;
            default: report_error(line, "Code error #e19"); break;
            }
            if (!shortened) {
                // Whatever loads the 1 has to leave the zero flag of the subtraction untouched, as
                // the skip after it still reads it.
                line_load_const(1, text);
                out.add(text);
                out.add(keep_one);
                line_clear_w(text);
                out.add(text);
            }
            if (width == 16) zero_high_byte(out);
        } else if (a->opcode == OP_CODE && b->opcode == OP_CODE) {
            sx_gen::error(line, sx_gen::TOO_COMPLICATED);
        } else {
            if (a->opcode != OP_CODE && b->opcode == OP_CODE) std::swap(a, b);
            // A 16-bit computed value arrives with its low byte in W and its high byte waiting in
            // a temporary until the high bytes are compared.
            const bool code16 = a->opcode == OP_CODE && wide(a);
            switch (a->opcode) {
            case OP_VAR: out.banked(var_name(a), format("\tmov w, %s", var_name(a))); break;
            case OP_CONST: out.add(load_literal(lo(a))); break;
            case OP_CODE: out.code(a); break;
            default: report_error(line, "Code error #pic33"); break;
            }
            const std::string high = target_new_label();
            switch (b->opcode) {
            case OP_VAR: subtract_from(out, b, ""); break;
            case OP_CONST:
                // Steps past the waiting high byte so that the store does not overwrite it; the
                // matching step back follows the subtraction.
                if (code16) out.add(ctl(1, false));
                out.add(STORE_NEW);
                // Modulo 256, as W holds it: only the byte's difference counts.
                out.add(load_literal((lo(b) + 1) & 0xFFu));
                out.add(SUBTRACT_RELEASE);
                if (code16) out.add(ctl(-1, false));
                // Complementing a - (b + 1) gives b - a modulo 256, so zero is set exactly for
                // equal bytes. With 34h on both sides, 34h - 35h = 0FFh, and its complement is 0.
                // A b of 0FFh wraps to 0 and still works.
                out.add("\tnot w");
                break;
            default: report_error(line, "Code error #pic34"); break;
            }
            // Equal low bytes go on to the high ones. Different low bytes settle the answer at
            // once: 0 for ==, 1 for !=.
            out.add("\tsnb 3.2");
            out.add(jump(high));
            out.add(equal ? "\tmov w, #0" : "\tmov w, #1");
            const std::string end = target_new_label();
            out.add(jump(end));
            out.add(high);
            switch (a->opcode) {
            case OP_CONST: out.add(load_literal(hi(a))); break;
            case OP_VAR: out.load_high_byte(a); break;
            case OP_CODE:
                if (code16) {
                    out.add("\tmov w, _code_tmp_T++++");
                    out.add(ctl(-1, false));
                } else {
                    // An 8-bit computed value has no high byte in a temporary, so zero stands in
                    // for it.
                    out.add("\tclr w");
                }
                break;
            default: report_error(line, "Code error #pic35"); break;
            }
            switch (b->opcode) {
            case OP_CONST:
                // The same complement method as for the low byte, but without the steps around it:
                // the waiting high byte has already been taken into W.
                out.add(STORE_NEW);
                out.add(load_literal((hi(b) + 1) & 0xFFu));
                out.add(SUBTRACT_RELEASE);
                out.add("\tnot w");
                break;
            case OP_VAR:
                // Against an 8-bit b, a's high byte must be zero for equality, so setting the zero
                // flag from W is enough.
                if (wide(b))
                    subtract_from(out, b, "+1");
                else
                    out.add("\tand w, #255");
                break;
            default: report_error(line, "Code error #pic36"); break;
            }
            // Reached only with equal low bytes, so the zero flag of the high bytes decides alone.
            out.add("\tmov w, #1");
            out.add(keep_one);
            out.add("\tclr w");
            out.add(end);
            if (width == 16) zero_high_byte(out);
        }
        return 8;
    };
    gen_lines::two_operand_lines<CGenLines>(*this, left, right, result, line, write);
}
