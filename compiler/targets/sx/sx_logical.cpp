// CSXTarget: !, && and ||. The result is 1 or 0 in W; && and || jump past
// the second operand as soon as the first decides. In an expression
// evaluated at 16 bits the pending temporary receives a zero high byte.
#include <string>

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

// Leaves W alone, so it can run after the 1 or 0 is already there.
void zero_high_byte(CGenLines& out) {
    out.add("\tclr _code_tmp_T++++");
    out.add(ctl(-1, true));
}

std::string jump(const std::string& label) { return "\tjmp " + label; }

// W = the 8-bit operand; false for a kind without lines.
bool load8(CGenLines& out, CExprOp* x) {
    switch (x->opcode) {
    case OP_VAR: out.banked(var_name(x), format("\tmov w, %s", var_name(x))); return true;
    case OP_CONST: out.add(load_literal(lo(x))); return true;
    case OP_CODE: out.code(x); return true;
    default: return false;
    }
}

// Jumps to the label when the operand's low byte is not 0. False for a kind
// without lines.
bool low_nonzero_jump(CGenLines& out, CExprOp* x, const std::string& label) {
    // test and the and with 255 both set Z from the byte, and sb then skips the jump when Z is
    // set. When no jump is taken the low byte is known to be 0, which high_zero_jump relies on.
    switch (x->opcode) {
    case OP_VAR:
        out.banked(var_name(x), format("\ttest %s", var_name(x)));
        out.add("\tsb 3.2");
        out.add(jump(label));
        return true;
    case OP_CONST:
        // A constant is decided here and not at run time: a non-zero low byte gives an
        // unconditional jump, a zero one no lines at all.
        if (lo(x) != 0) out.add(jump(label));
        return true;
    case OP_CODE:
        out.code(x);
        out.add("\tand w, #255");
        out.add("\tsb 3.2");
        out.add(jump(label));
        return true;
    default: return false;
    }
}

// With the low byte 0: W = 0 and a jump to the label when the high byte is
// 0 too. False for a kind without lines.
bool high_zero_jump(CGenLines& out, CExprOp* x, const std::string& label) {
    // The low byte is not looked at again, so this has to follow low_nonzero_jump for the same
    // operand. An 8-bit operand that gets this far is 0 and jumps without a test. A non-zero high
    // byte falls through to the next line, which the callers must make the "true" path.
    const bool is16 = wide(x);
    switch (x->opcode) {
    case OP_VAR:
        if (is16) {
            out.banked(var_name(x), format("\tmov w, %s+1", var_name(x)));
            out.add("\tand w, #255");
            out.add("\tsnb 3.2");
        } else {
            out.add("\tmov w, #0");
        }
        out.add(jump(label));
        return true;
    case OP_CONST:
        // For 0x0100 neither helper writes a line, so control simply falls through as for any true
        // operand.
        if (hi(x) == 0) {
            out.add("\tmov w, #0");
            out.add(jump(label));
        }
        return true;
    case OP_CODE:
        if (is16) {
            // A 16-bit code value has its low byte in W and its high byte in a temporary; W can be
            // overwritten because its low byte has already been tested as 0.
            out.add("\tmov w, _code_tmp_T++++");
            out.add(ctl(-1, true));
            out.add("\tand w, #255");
            out.add("\tsnb 3.2");
        } else {
            out.add("\tmov w, #0");
        }
        out.add(jump(label));
        return true;
    default: return false;
    }
}

// The operand may arrive in either place. Both present or both missing gives null, which
// gen_logical_not reports as an error.
CExprOp* unary_operand(CExprOp* first, CExprOp* second) {
    if (first && second) return nullptr;
    return first ? first : second;
}

}  // namespace

void CSXTarget::gen_logical_not(CExprOp* operand, CExprOp* none, CExprOp* result, std::int32_t, std::uint16_t width,
                                std::int32_t line) {
    CExprOp* x = unary_operand(operand, none);
    if (!x) {
        report_error(0, "Code error #target1");
        return;
    }
    // Increment lines go in before the operand is read, and the writer starts at the position they
    // end at.
    std::uint16_t at = append_increment(x, result, 0);
    CGenLines out(result, at, line);
    switch (x->opcode) {
    case OP_CONST: out.add(load_literal(sx_gen::const_value(x) == 0 ? 1 : 0)); break;
    case OP_VAR:
        out.add_format("\tbank %s", var_name(x));
        // W starts as 1 and is cleared by each byte that is not 0. For 0x0100 the low byte leaves
        // the 1, then the high byte turns it into 0.
        out.add("\tmov w, #1");
        out.add_format("\ttest %s", var_name(x));
        out.add("\tsb 3.2");
        out.add("\tmov w, #0");
        if (wide(x)) {
            out.add_format("\ttest %s+1", var_name(x));
            out.add("\tsb 3.2");
            out.add("\tmov w, #0");
        }
        break;
    case OP_CODE:
        out.code(x);
        // The and must come first: it sets Z from the operand, and loading the literal 1
        // afterwards does not disturb Z, so sb still judges the operand.
        for (const char* l : {"\tand w, #255", "\tmov w, #1", "\tsb 3.2", "\tmov w, #0"}) out.add(l);
        if (wide(x)) {
            out.add("\ttest _code_tmp_T++++");
            out.add(ctl(-1, true));
            out.add("\tsb 3.2");
            out.add("\tmov w, #0");
        }
        break;
    default: break;
    }
    // Decrement lines follow the test, so the result is based on the value before the decrement.
    // The writer then has to move past them before it adds more.
    at = append_decrement(x, result, out.position());
    out.set_position(at);
    if (width == 16) zero_high_byte(out);
    sx_gen::end_lines(result, out.position());
    sx_gen::consume(x, nullptr, result, 8);
}

void CSXTarget::gen_logical_and(CExprOp* left, CExprOp* right, CExprOp* result, std::int32_t, std::uint16_t width,
                                std::int32_t line) {
    const auto write = [&](CGenLines& out, CExprOp*& a, CExprOp*& b) -> std::uint16_t {
        // The short form serves only two 8-bit operands; one wide operand is enough to send both
        // through the two-step tests below.
        if (!wide(a) && !wide(b)) {
            if (!load8(out, a)) report_error(0, "Code error #e7");
            out.add("\tand w,#255");
            out.add("\tsnb  3.2");
            const std::string done = target_new_label();
            // The jump is taken only when W is 0, which is already the result, so nothing needs
            // loading at the end label.
            out.add(jump(done));
            if (!load8(out, b)) report_error(0, "Code error #e8");
            for (const std::string& l :
                 {std::string("\tand w,#255"), std::string("\tsnb  3.2"), jump(done), std::string("\tmov w, #1"), done})
                out.add(l);
        } else {
            // Label one stands before the load of 1 and done right after it. A true first operand
            // goes on to second, and a true second operand reaches one by a jump or by falling
            // through.
            const std::string one = target_new_label();
            const std::string second = target_new_label();
            const std::string done = target_new_label();
            if (!low_nonzero_jump(out, a, second)) report_error(line, "Code error #pic9");
            // one+1 is the address just after the single instruction at one, the same place as
            // done, so W keeps its 0. Another instruction between the two labels would make this
            // jump land in the wrong place.
            if (!high_zero_jump(out, a, one + "+1")) report_error(line, "Code error #pic10");
            out.add(second);
            if (!low_nonzero_jump(out, b, one)) report_error(line, "Code error #pic11");
            if (!high_zero_jump(out, b, done)) report_error(line, "Code error #pic12");
            out.add(one);
            out.add("\tmov w, #1");
            out.add(done);
        }
        // Both outcomes meet at done before this point, so the high byte is cleared whether the
        // result is 1 or 0.
        if (width == 16) zero_high_byte(out);
        return 8;
    };
    gen_lines::two_operand_lines<CGenLines>(*this, left, right, result, line, write);
}

void CSXTarget::gen_logical_or(CExprOp* left, CExprOp* right, CExprOp* result, std::int32_t, std::uint16_t width,
                               std::int32_t line) {
    const auto write = [&](CGenLines& out, CExprOp*& a, CExprOp*& b) -> std::uint16_t {
        // With operands 0 and 4, the first test jumps to second, W takes 4, the jump to done is
        // skipped and W becomes 1. With 0 and 0, the last jump leaves with W already 0.
        if (!wide(a) && !wide(b)) {
            if (!load8(out, a)) report_error(0, "Code error #e7");
            out.add("\tand w,#255");
            out.add("\tsnb  3.2");
            const std::string second = target_new_label();
            out.add(jump(second));
            out.add("\tmov w,#1");
            const std::string done = target_new_label();
            out.add(jump(done));
            out.add(second);
            if (!load8(out, b)) report_error(0, "Code error #e8");
            for (const std::string& l :
                 {std::string("\tand w,#255"), std::string("\tsnb  3.2"), jump(done), std::string("\tmov w,#1"), done})
                out.add(l);
        } else {
            const std::string one = target_new_label();
            const std::string done = target_new_label();
            // A first operand of 0 must go on to the second operand and not leave with 0, so
            // high_zero_jump does not fit here and the high byte is tested separately for a
            // non-zero value.
            if (!low_nonzero_jump(out, a, one)) report_error(line, "Code error #pic16");
            // The first operand's high byte: any non-zero bit makes the result 1.
            switch (a->opcode) {
            case OP_VAR:
                // An 8-bit operand needs no lines here: its only byte was tested just before.
                if (wide(a)) {
                    out.banked(var_name(a), format("\ttest %s+1", var_name(a)));
                    out.add("\tsb 3.2");
                    out.add(jump(one));
                }
                break;
            case OP_CONST:
                if (hi(a) != 0) out.add(jump(one));
                break;
            case OP_CODE:
                if (wide(a)) {
                    out.add("\ttest _code_tmp_T++++");
                    out.add(ctl(-1, true));
                    out.add("\tsb 3.2");
                    out.add(jump(one));
                }
                break;
            default: report_error(line, "Code error #pic17"); break;
            }
            if (!low_nonzero_jump(out, b, one)) report_error(line, "Code error #pic18");
            // Both operands are 0 if this jump is taken. A non-zero high byte falls through into
            // one, so that label must come directly after these lines.
            if (!high_zero_jump(out, b, done)) report_error(line, "Code error #pic19");
            out.add(one);
            out.add("\tmov w, #1");
            out.add(done);
        }
        if (width == 16) zero_high_byte(out);
        return 8;
    };
    gen_lines::two_operand_lines<CGenLines>(*this, left, right, result, line, write);
}
