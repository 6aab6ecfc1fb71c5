// CPICTarget: ~, ! and the short-circuit && and ||.
//
// The logical operations leave 1 or 0 in W, an 8-bit value. && and || jump
// over the rest of their test as soon as the result is known; a jump to a
// label followed by "+1" lands past the "movlw 1" that stands at the label.
#include <string>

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

const char* const AND_FF = "\tandlw 0xFF";
const char* const SKIP_IF_ZERO = "\tbtfsc STATUS, Z";
const char* const SKIP_UNLESS_ZERO = "\tbtfss STATUS, Z";

std::string jump(const std::string& label) { return "\tgoto " + label; }
std::string jump_past(const std::string& label) { return "\tgoto " + label + "+1"; }

// The one operand of a unary operation: exactly one of the two is given.
CExprOp* single_operand(CExprOp* operand, CExprOp* none) {
    if (operand && none) return nullptr;
    return operand ? operand : none;
}

// The 16-bit value of a computed operand: its high byte waits in the first
// free temporary. Loads it into W, setting Z, and keeps the temporary free.
void load_code_high(CGenLines& out) {
    out.add_parts("\tmovf ", TMP_NEW, ", W");
    out.add(ctl(-1, true));
    out.add(AND_FF);
}

// A non-zero low byte makes the operand true: jumps to the label.
void jump_if_low_nonzero(CGenLines& out, CExprOp* x, const std::string& label, std::int32_t line, const char* error) {
    switch (x->opcode) {
    case OP_VAR:
        out.add_format("\tmovf %s, F", var_name(x));
        out.add(SKIP_UNLESS_ZERO);
        out.add(jump(label));
        break;
    case OP_CONST:
        if (lo(x) != 0) out.add(jump(label));
        break;
    case OP_CODE:
        out.code(x);
        out.add(AND_FF);
        out.add(SKIP_UNLESS_ZERO);
        out.add(jump(label));
        break;
    default: pic_gen::error(line, error); break;
    }
}

// A zero byte of an 8-bit operand makes it false: W = 0 and the jump line
// (past "movlw 1", or to a label where W = 0 is the result).
void jump_if_zero(CGenLines& out, CExprOp* x, const std::string& jump_line, std::int32_t line, const char* error) {
    switch (x->opcode) {
    case OP_VAR:
        out.add_format("\tmovf %s, W", var_name(x));
        out.add(AND_FF);
        out.add(SKIP_IF_ZERO);
        out.add(jump_line);
        break;
    case OP_CONST:
        if (lo(x) == 0) {
            out.add("\tmovlw 0");
            out.add(jump_line);
        }
        break;
    case OP_CODE:
        out.code(x);
        out.add(AND_FF);
        out.add(SKIP_IF_ZERO);
        out.add(jump_line);
        break;
    default: pic_gen::error(line, error); break;
    }
}

// After its low byte is found zero, a zero high byte (or none) makes the
// operand false: W = 0 and a jump past the "movlw 1" at the label.
void jump_past_if_high_zero(CGenLines& out, CExprOp* x, const std::string& label, std::int32_t line,
                            const char* error) {
    switch (x->opcode) {
    case OP_VAR:
        if (wide(x)) {
            out.add_format("\tmovf %s+1, W", var_name(x));
            out.add(AND_FF);
            out.add(SKIP_IF_ZERO);
        } else {
            out.add("\tmovlw 0");
        }
        out.add(jump_past(label));
        break;
    case OP_CONST:
        if (hi(x) == 0) {
            out.add("\tmovlw 0");
            out.add(jump_past(label));
        }
        break;
    case OP_CODE:
        if (wide(x)) {
            load_code_high(out);
            out.add(SKIP_IF_ZERO);
        } else {
            out.add("\tmovlw 0");
        }
        out.add(jump_past(label));
        break;
    default: pic_gen::error(line, error); break;
    }
}

}  // namespace

void CPICTarget::gen_negate(CExprOp* operand, CExprOp* none, CExprOp* result, std::int32_t, std::uint16_t,
                            std::int32_t) {
    CExprOp* x = single_operand(operand, none);
    if (!x) {
        pic_gen::error(0, "Code error #target1");
        return;
    }
    CGenLines out(result, append_increment(x, result, 0), 0);
    switch (x->opcode) {
    case OP_CONST:
        if (wide(x)) {
            out.add(pic_gen::literal("movlw", 255 - hi(x)));
            out.add_parts("\tmovwf ", TMP_NEW);
            out.add(ctl(-1, true));
        }
        out.add(pic_gen::literal("movlw", 255 - lo(x)));
        break;
    case OP_VAR:
        if (wide(x)) {
            out.add_format("\tcomf %s+1, W", var_name(x));
            out.add_parts("\tmovwf ", TMP_NEW);
            out.add(ctl(-1, true));
        }
        out.add_format("\tcomf %s, W", var_name(x));
        break;
    case OP_CODE:
        out.code(x);
        if (wide(x)) {
            out.add_parts("\tcomf ", TMP_NEW, ", F");
            out.add(ctl(-1, true));
        }
        out.add("\txorlw 0xFF");
        break;
    default: break;
    }
    const std::uint16_t at = append_decrement(x, result, out.position());
    pic_gen::end_lines(result, at);
    pic_gen::consume(x, nullptr, result, x->width);
}

void CPICTarget::gen_logical_not(CExprOp* operand, CExprOp* none, CExprOp* result, std::int32_t, std::uint16_t width,
                                 std::int32_t) {
    CExprOp* x = single_operand(operand, none);
    if (!x) {
        pic_gen::error(0, "Code error #target1");
        return;
    }
    CGenLines out(result, append_increment(x, result, 0), 0);
    switch (x->opcode) {
    case OP_CONST: out.add_format("\tmovlw D'%d'", pic_gen::const_value(x) == 0 ? 1 : 0); break;
    case OP_VAR:
        out.add("\tmovlw 1");
        out.add_format("\tmovf %s, F", var_name(x));
        out.add(SKIP_UNLESS_ZERO);
        out.add("\tmovlw 0");
        if (wide(x)) {
            out.add_format("\tmovf %s+1, F", var_name(x));
            out.add(SKIP_UNLESS_ZERO);
            out.add("\tmovlw 0");
        }
        break;
    case OP_CODE:
        out.code(x);
        out.add(AND_FF);
        out.add("\tmovlw 1");
        out.add(SKIP_UNLESS_ZERO);
        out.add("\tmovlw 0");
        if (wide(x)) {
            out.add_parts("\tmovf ", TMP_NEW, ", F");
            out.add(ctl(-1, true));
            out.add(SKIP_UNLESS_ZERO);
            out.add("\tmovlw 0");
        }
        break;
    default: break;
    }
    std::uint16_t at = append_decrement(x, result, out.position());
    if (width == 16) {
        CGenLines high(result, at, 0);
        high.add(std::string("\tclrf ") + TMP_NEW);
        high.add(ctl(-1, true));
        at = high.position();
    }
    pic_gen::end_lines(result, at);
    pic_gen::consume(x, nullptr, result, 8);
}

void CPICTarget::gen_logical_and(CExprOp* left, CExprOp* right, CExprOp* result, std::int32_t, std::uint16_t width,
                                 std::int32_t line) {
    const std::string l1 = target_new_label();
    const auto write = [&](CGenLines& out, CExprOp*& a, CExprOp*& b) -> std::uint16_t {
        if (!wide(a) && !wide(b)) {
            // A zero operand jumps to L1 with W = 0, past "movlw 1".
            const char* const errors[2] = {"Code error #pic7", "Code error #pic8"};
            CExprOp* const operands[2] = {a, b};
            for (int i = 0; i < 2; ++i) {
                jump_if_zero(out, operands[i], jump(l1), line, errors[i]);
            }
            out.add("\tmovlw 1");
            out.add(l1);
            if (width == 16) {
                out.add_parts("\tclrf ", TMP_NEW);
                out.add(ctl(-1, true));
            }
        } else {
            const std::string l2 = target_new_label();
            // A non-zero low byte makes the operand true at once (a goes on to
            // test b, b goes to "movlw 1"); otherwise a zero high byte makes it
            // false: W = 0 past "movlw 1".
            const char* const errors[4] = {"Code error #pic9", "Code error #pic10", "Code error #pic11",
                                           "Code error #pic12"};
            CExprOp* const operands[2] = {a, b};
            for (int i = 0; i < 2; ++i) {
                CExprOp* x = operands[i];
                jump_if_low_nonzero(out, x, i == 0 ? l2 : l1, line, errors[2 * i]);
                jump_past_if_high_zero(out, x, l1, line, errors[2 * i + 1]);
                if (i == 0) out.add(l2);
            }
            out.add(l1);
            out.add("\tmovlw 1");
        }
        return 8;
    };
    gen_lines::two_operand_lines<CGenLines>(*this, left, right, result, line, write);
}

void CPICTarget::gen_logical_or(CExprOp* left, CExprOp* right, CExprOp* result, std::int32_t, std::uint16_t width,
                                std::int32_t line) {
    const std::string label = target_new_label();
    const auto write = [&](CGenLines& out, CExprOp*& a, CExprOp*& b) -> std::uint16_t {
        // a: any non-zero byte makes the result 1 at once.
        if (!wide(a) && !wide(b)) {
            jump_if_low_nonzero(out, a, label, line, "Code error #pic14");
            // b: zero makes the result 0 (W = 0 past "movlw 1"), else it is 1.
            jump_if_zero(out, b, jump_past(label), line, "Code error #pic15");
            out.add(label);
            out.add("\tmovlw 1");
            if (width == 16) {
                out.add_parts("\tclrf ", TMP_NEW);
                out.add(ctl(-1, true));
            }
        } else {
            jump_if_low_nonzero(out, a, label, line, "Code error #pic16");
            switch (a->opcode) {
            case OP_VAR:
                if (wide(a)) {
                    out.add_format("\tmovf %s+1, F", var_name(a));
                    out.add(SKIP_UNLESS_ZERO);
                    out.add(jump(label));
                }
                break;
            case OP_CONST:
                if (hi(a) != 0) out.add(jump(label));
                break;
            case OP_CODE:
                if (wide(a)) {
                    out.add_parts("\tmovf ", TMP_NEW, ", F");
                    out.add(ctl(-1, true));
                    out.add(SKIP_UNLESS_ZERO);
                    out.add(jump(label));
                }
                break;
            default: pic_gen::error(line, "Code error #pic17"); break;
            }
            jump_if_low_nonzero(out, b, label, line, "Code error #pic18");
            jump_past_if_high_zero(out, b, label, line, "Code error #pic19");
            out.add(label);
            out.add("\tmovlw 1");
        }
        return 8;
    };
    gen_lines::two_operand_lines<CGenLines>(*this, left, right, result, line, write);
}
