// CPICTarget: the shift operators <<, >>, <<= and >>=.
//
// The count must be a constant, and the shift is unrolled: one rotation
// through the carry per bit for an 8-bit value, two for a 16-bit value. The
// carry is never set or cleared; the bits that came in from it are removed
// with an "andlw" mask afterwards, so right shifts fill with zeros. A count
// at or above the operand's width leaves 0: no rotation is written then, the
// mask, which is 0, clears the value.
#include <string>

#include "compiler/targets/pic14/pic_gen.h"
#include "compiler/targets/pic14/pic_lines.h"
#include "compiler/targets/pic14/pic_target.h"
#include "compiler/codegen/target/temporaries.h"
#include "compiler/support/str.h"
#include "compiler/support/diagnostics.h"

using pic_gen::CGenLines;
using pic_gen::ctl;
using pic_gen::hi;
using pic_gen::lo;
using pic_gen::var_name;
using pic_gen::wide;
using pic_lines::format;

namespace {

const char* const COUNT_NOT_NUMBER = "The second operand in shift expression must be a number";

// The shift's count, its rotations and the mask of the bits that came from
// the operand.
struct ShiftPlan {
    unsigned rotations;  // count, or 0 for a count at or above the width
    unsigned mask;       // 8 or 16 bits
    unsigned mask_hi() const { return mask >> 8; }
    unsigned mask_lo() const { return mask & 0xFFu; }
};

ShiftPlan plan(unsigned count, bool sixteen, bool left) {
    const unsigned bits = sixteen ? 16 : 8;
    const unsigned all = sixteen ? 0xFFFFu : 0xFFu;
    if (count >= bits) return {0, 0};
    return {count, left ? (all << count) & all : all >> count};
}

// The common checks; false (reported) when the shift cannot be made.
bool operands_fit(CExprOp* op1, CExprOp* op2, const char* assign_text, std::int32_t line) {
    if (assign_text && op1->opcode != OP_VAR) {
        report_error(line, message_ring().format_str(pic_gen::LEFT_NOT_VARIABLE, assign_text));
        return false;
    }
    if (op2->opcode != OP_CONST) {
        pic_gen::error(line, COUNT_NOT_NUMBER);
        return false;
    }
    return true;
}

// The 8-bit operand into W.
void load_8(CGenLines& out, CExprOp* x) {
    switch (x->opcode) {
    case OP_VAR: out.add_format("\tmovf %s, W", var_name(x)); break;
    case OP_CONST: out.add(pic_gen::literal("movlw", lo(x))); break;
    case OP_CODE: out.code(x); break;
    default: break;
    }
}

// A 16-bit variable or constant laid into two temporaries: the low byte in
// the second free one, the high byte in the first free one, which ends
// counted as taken.
void lay_out_16(CGenLines& out, CExprOp* x) {
    const bool is_const = x->opcode == OP_CONST;
    const std::string name = var_name(x);
    out.add(ctl(1, true));
    out.add(is_const ? pic_gen::literal("movlw", lo(x)) : "\tmovf " + name + ", W");
    out.add_parts("\tmovwf ", TMP_NEW);
    out.add(ctl(-2, true));
    out.add(is_const ? pic_gen::literal("movlw", hi(x)) : "\tmovf " + name + "+1, W");
    out.add_parts("\tmovwf ", TMP_NEW);
}

// The plain shifts: the value ends in W (16 bits: high byte in the first
// free temporary).
void plain_shift(CGenLines& out, CExprOp* x, unsigned count, bool left, std::uint16_t width) {
    const char* const rotate = left ? "rlf" : "rrf";
    if (!wide(x)) {
        const ShiftPlan p = plan(count, false, left);
        load_8(out, x);
        out.add_parts("\tmovwf ", TMP_NEW);
        for (unsigned i = 0; i < p.rotations; ++i)
            out.add_format("\t%s %s, %s", rotate, TMP_CURRENT, i + 1 < p.rotations ? "F" : "W");
        out.add_format("\tandlw D'%u'", p.mask);
        if (width == 16)
            out.add_parts("\tclrf ", TMP_RELEASE);
        else
            out.add(ctl(-1, true));
        return;
    }

    const ShiftPlan p = plan(count, true, left);
    if (left) {
        // High byte in t (taken), low byte in t+1.
        if (x->opcode == OP_CODE) {
            out.code(x);
            out.add(ctl(1, true));
            out.add_parts("\tmovwf ", TMP_NEW);
            out.add(ctl(-1, true));
        } else {
            lay_out_16(out, x);
        }
        for (unsigned i = 0; i < p.rotations; ++i) {
            const bool last = i + 1 == p.rotations;
            out.add(ctl(1, true));
            out.add_parts("\trlf ", TMP_RELEASE, ", F");
            out.add(std::string("\trlf ") + TMP_CURRENT + (last && p.mask_hi() != 255 ? ", W" : ", F"));
        }
        if (p.mask_hi() != 255) {
            out.add_format("\tandlw D'%u'", p.mask_hi());
            out.add_parts("\tmovwf ", TMP_CURRENT);
        }
        out.add(ctl(1, true));
        out.add_parts("\tmovf ", TMP_CURRENT, ", W");
    } else {
        // The same layout with neither temporary counted as taken.
        if (x->opcode == OP_CODE) {
            out.code(x);
            out.add(ctl(1, true));
            out.add_parts("\tmovwf ", TMP_NEW);
            out.add(ctl(-2, true));
        } else {
            lay_out_16(out, x);
            out.add(ctl(-1, true));
        }
        for (unsigned i = 0; i < p.rotations; ++i) {
            const bool last = i + 1 == p.rotations;
            out.add(std::string("\trrf ") + TMP_NEW + (last ? ", W" : ", F"));
            out.add_parts("\trrf ", TMP_NEW, ", F");
            out.add(ctl(-2, true));
        }
        if (p.mask_hi() != 255) {
            out.add_format("\tandlw D'%u'", p.mask_hi());
            out.add_parts("\tmovwf ", TMP_NEW);
        } else {
            out.add(ctl(1, true));
        }
        out.add_parts("\tmovf ", TMP_NEW, ", W");
    }
    if (p.mask_lo() != 255) out.add_format("\tandlw D'%u'", p.mask_lo());
    out.add_parts("\tclrf ", TMP_RELEASE);
    out.add(ctl(-1, true));
}

// The assigning shifts: the variable changes in place.
void assign_shift(CGenLines& out, CExprOp* x, unsigned count, bool left) {
    if (count == 0) return;
    const char* const rotate = left ? "rlf" : "rrf";
    const std::string v = var_name(x);
    if (!wide(x)) {
        const ShiftPlan p = plan(count, false, left);
        for (unsigned i = 0; i < p.rotations; ++i)
            out.add_format("\t%s %s, %s", rotate, v.c_str(), i + 1 < p.rotations ? "F" : "W");
        out.add_format("\tandlw D'%u'", p.mask);
        out.add("\tmovwf " + v);
        return;
    }
    const ShiftPlan p = plan(count, true, left);
    for (unsigned i = 0; i < p.rotations; ++i) {
        const bool last = i + 1 == p.rotations;
        if (left) {
            out.add("\trlf " + v + ", F");
            out.add("\trlf " + v + "+1, " + (last && p.mask_hi() != 255 ? "W" : "F"));
        } else {
            out.add("\trrf " + v + "+1, " + (last ? "W" : "F"));
            out.add("\trrf " + v + ", F");
        }
    }
    if (p.mask_hi() != 255) {
        out.add_format("\tandlw D'%u'", p.mask_hi());
        out.add("\tmovwf " + v + "+1");
    }
    if (p.mask_lo() != 255) {
        out.add("\tmovf " + v + ", W");
        out.add_format("\tandlw D'%u'", p.mask_lo());
        out.add("\tmovwf " + v);
    }
}

enum class ShiftKind { LEFT, RIGHT, LEFT_ASSIGN, RIGHT_ASSIGN };

void shift(CTargetOperations& target, CExprOp* op1, CExprOp* op2, CExprOp* result, std::uint16_t width,
           std::int32_t line, ShiftKind kind) {
    std::uint16_t at = target.append_increment(op1, result, 0);
    at = target.append_increment(op2, result, at);
    const bool assign = kind == ShiftKind::LEFT_ASSIGN || kind == ShiftKind::RIGHT_ASSIGN;
    const bool left = kind == ShiftKind::LEFT || kind == ShiftKind::LEFT_ASSIGN;
    if (!operands_fit(op1, op2, assign ? (left ? "<<=" : ">>=") : nullptr, line)) return;

    const unsigned count = pic_gen::const_value(op2);
    CGenLines out(result, at, line);
    if (assign)
        assign_shift(out, op1, count, left);
    else
        plain_shift(out, op1, count, left, width);

    at = target.append_decrement(op1, result, out.position());
    at = target.append_decrement(op2, result, at);
    pic_gen::end_lines(result, at);
    pic_gen::consume(op1, op2, result, wide(op1) ? 16 : 8);
}

}  // namespace

void CPICTarget::gen_shift_left(CExprOp* left, CExprOp* count, CExprOp* result, std::uint16_t width,
                                std::int32_t line) {
    shift(*this, left, count, result, width, line, ShiftKind::LEFT);
}

void CPICTarget::gen_shift_right(CExprOp* left, CExprOp* count, CExprOp* result, std::uint16_t width,
                                 std::int32_t line) {
    shift(*this, left, count, result, width, line, ShiftKind::RIGHT);
}

void CPICTarget::gen_shift_left_assign(CExprOp* left, CExprOp* count, CExprOp* result, std::uint16_t width,
                                       std::int32_t line) {
    shift(*this, left, count, result, width, line, ShiftKind::LEFT_ASSIGN);
}

void CPICTarget::gen_shift_right_assign(CExprOp* left, CExprOp* count, CExprOp* result, std::uint16_t width,
                                        std::int32_t line) {
    shift(*this, left, count, result, width, line, ShiftKind::RIGHT_ASSIGN);
}
