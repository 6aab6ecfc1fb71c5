// The 12-bit PIC targets: + and two-operand -.
//
// A sum is always 16 bits wide, so that the carry of an 8-bit sum lands in
// the high byte; a difference is 8 bits wide when both operands are, else 16.
// The core has no addlw or sublw: a literal is added by parking W in a
// temporary, and a 16-bit constant minus a variable is formed as
// NOT(variable - (constant + 1)).
#include <string>
#include <utility>

#include "compiler/codegen/target/temporaries.h"
#include "compiler/targets/pic12/pic12_target.h"
#include "compiler/targets/pic14/pic_gen.h"
#include "compiler/targets/pic14/pic_lines.h"

using pic_gen::CGenLines;
using pic_gen::ctl;
using pic_gen::hi;
using pic_gen::lo;
using pic_gen::var_name;
using pic_gen::wide;
using pic_lines::format;

namespace {

const std::string STORE_NEW = std::string("\tmovwf ") + TMP_NEW;
const std::string ADD_TO_CURRENT = std::string("\taddwf ") + TMP_CURRENT + ", F";
const std::string ADD_RELEASE = std::string("\taddwf ") + TMP_RELEASE + ", W";
const std::string SUB_RELEASE = std::string("\tsubwf ") + TMP_RELEASE + ", W";
const std::string COMPLEMENT_W = "\txorlw D'255'";

std::string movlw(unsigned value) { return pic_gen::literal("movlw", value); }

// The low byte of a constant or variable into W.
void load_low(CGenLines& out, CExprOp* x) {
    if (x->opcode == OP_CONST)
        out.add(movlw(lo(x)));
    else if (x->opcode == OP_VAR)
        out.add_format("\tmovf %s, W", var_name(x));
}

// The high byte of a constant or variable into W (0 for an 8-bit one).
void load_high(CGenLines& out, CExprOp* x) {
    if (!wide(x))
        out.add(movlw(0));
    else if (x->opcode == OP_CONST)
        out.add(movlw(hi(x)));
    else
        out.add_format("\tmovf %s+1, W", var_name(x));
}

// The end of every 16-bit difference: the high byte in W goes into the first
// free temporary, the low byte parked above it comes back into W.
void finish_difference(CGenLines& out) {
    out.add(ctl(-2, true));
    out.add(STORE_NEW);
    out.add_parts("\tmovf ", TMP_NEW, ", W");
    out.add(ctl(-2, true));
}

// W = the operand's low byte plus W, with the carry out.
void add_low(CGenLines& out, CExprOp* y) {
    if (y->opcode == OP_VAR) {
        out.add_format("\taddwf %s, W", var_name(y));
    } else if (y->opcode == OP_CONST) {
        out.add(STORE_NEW);
        out.add(movlw(lo(y)));
        out.add(ADD_RELEASE);
    } else {
        out.add(STORE_NEW);
        out.code(y);
        out.add(ADD_RELEASE);
    }
}

// x is the 16-bit code operand, y the other.
void sum_with_one_code(CGenLines& out, CExprOp* x, CExprOp* y) {
    out.code(x);  // W = low x, t0 = high x
    if (y->opcode == OP_VAR) {
        out.add_format("\taddwf %s, W", var_name(y));
        out.add(ctl(1, true));
        out.add(STORE_NEW);  // t1 = low sum
    } else {
        out.add(ctl(1, true));
        out.add(STORE_NEW);  // t1 = low x
        if (y->opcode == OP_CONST)
            out.add(movlw(lo(y)));
        else
            out.code(y);
        out.add(ADD_TO_CURRENT);  // t1 = low sum
    }
    out.add(ctl(-2, true));
    out.add("\tbtfsc STATUS, C");
    out.add_parts("\tincf ", TMP_NEW, ", F");  // t0 = high x + carry
    if (wide(y) && y->opcode != OP_CODE) {
        load_high(out, y);
        out.add(ADD_TO_CURRENT);
    }
    out.add_parts("\tmovf ", TMP_NEW, ", W");
    out.add(ctl(-2, true));
}

// Neither operand is 16-bit code: the high byte first, in a new temporary,
// then the low byte in W and its carry into the high byte.
void sum_without_wide_code(CGenLines& out, CExprOp* a, CExprOp* b) {
    if (!wide(a) && !wide(b)) {
        out.add_parts("\tclrf ", TMP_NEW);
    } else {
        if (a->opcode == OP_CODE) {
            out.add_parts("\tclrf ", TMP_NEW);
        } else {
            load_high(out, a);
            out.add(STORE_NEW);
        }
        if (b->opcode != OP_CODE) {
            load_high(out, b);
            out.add(ADD_TO_CURRENT);
        }
    }
    if (a->opcode == OP_CODE)
        out.code(a);
    else
        load_low(out, a);
    add_low(out, b);
    out.add("\tbtfsc STATUS, C");
    out.add_parts("\tincf ", TMP_RELEASE);
}

// Both operands 8-bit: W = a - b.
void difference8(CTargetEmitters& target, CGenLines& out, CExprOp* a, CExprOp* b) {
    std::string buffer;
    if (a->opcode == OP_CONST && b->opcode == OP_CONST) {
        // A constant from a folded sub-expression meets another: the
        // difference is known.
        target.line_load_const(static_cast<std::uint16_t>((lo(a) - lo(b)) & 0xFFu), buffer);
        out.add(buffer);
    } else if (a->opcode == OP_VAR && b->opcode != OP_CODE) {
        load_low(out, b);
        out.add_format("\tsubwf %s, W", var_name(a));
    } else if (a->opcode == OP_VAR) {
        out.code(b);
        out.add_format("\tsubwf %s, W", var_name(a));
    } else {
        // The first operand waits in a temporary.
        if (a->opcode == OP_CONST) {
            target.line_load_const(static_cast<std::uint16_t>(lo(a)), buffer);
            out.add(buffer);
        } else {
            out.code(a);
        }
        out.add(STORE_NEW);
        if (b->opcode == OP_CODE)
            out.code(b);
        else
            load_low(out, b);
        out.add(SUB_RELEASE);
    }
}

// At least one operand 16-bit, none of them code.
void difference16(CGenLines& out, CExprOp* a, CExprOp* b) {
    if (a->opcode == OP_CONST && b->opcode == OP_CONST) {
        const unsigned value = (pic_gen::const_value(a) - pic_gen::const_value(b)) & 0xFFFFu;
        out.add(movlw(value >> 8));
        out.add(STORE_NEW);
        out.add(ctl(-1, true));
        out.add(movlw(value & 0xFFu));
        return;
    }
    if (b->opcode == OP_CONST) {
        // Variable minus constant: the high byte subtracts the constant's
        // high byte and the borrow.
        out.add(movlw(lo(b)));
        out.add_format("\tsubwf %s, W", var_name(a));
        out.add(ctl(1, true));
        out.add(STORE_NEW);
        if (wide(a)) {
            out.add(movlw(hi(b)));
            out.add("\tbtfss STATUS, C");
            out.add(movlw(hi(b) + 1));
            out.add_format("\tsubwf %s+1, W", var_name(a));
        } else {
            // 0 - n is NOT(n - 1); the constant is 256 or more here, so
            // its high byte minus 1 is no negative number.
            out.add(movlw(hi(b) - 1));
            out.add("\tbtfss STATUS, C");
            out.add(movlw(hi(b)));
            out.add(COMPLEMENT_W);
        }
        finish_difference(out);
        return;
    }
    if (a->opcode == OP_CONST) {
        // c - v = NOT(v - (c + 1)), with c + 1 formed at 16 bits so that a
        // low byte of 255 carries into the high byte.
        const unsigned next = (pic_gen::const_value(a) + 1u) & 0xFFFFu;
        out.add(movlw(next & 0xFFu));
        out.add_format("\tsubwf %s, W", var_name(b));
        out.add(COMPLEMENT_W);
        out.add(ctl(1, true));
        out.add(STORE_NEW);
        if (wide(b)) {
            out.add_format("\tmovf %s+1, W", var_name(b));
            out.add("\tbtfsc STATUS, C");
            out.add_format("\tincf %s+1, W", var_name(b));
        } else {
            out.add(movlw(0));
            out.add("\tbtfsc STATUS, C");
            out.add(movlw(1));
        }
        out.add(STORE_NEW);
        out.add(movlw((next >> 8) + 1));
        out.add(SUB_RELEASE);
        out.add(COMPLEMENT_W);
        finish_difference(out);
        return;
    }
    // Variable minus variable.
    out.add_format("\tmovf %s, W", var_name(b));
    out.add_format("\tsubwf %s, W", var_name(a));
    out.add(ctl(1, true));
    out.add(STORE_NEW);
    if (!wide(a)) {
        // An 8-bit first operand: 0 - n is NOT(n - 1), with n the second's
        // high byte plus the borrow.
        out.add_format("\tmovf %s+1, W", var_name(b));
        out.add("\tbtfsc STATUS, C");
        out.add_format("\tdecf %s+1, W", var_name(b));
        out.add(COMPLEMENT_W);
    } else {
        if (wide(b)) {
            out.add_format("\tmovf %s+1, W", var_name(b));
            out.add("\tbtfss STATUS, C");
            out.add_format("\tincf %s+1, W", var_name(b));
        } else {
            out.add(movlw(0));
            out.add("\tbtfss STATUS, C");
            out.add(movlw(1));
        }
        out.add_format("\tsubwf %s+1, W", var_name(a));
    }
    finish_difference(out);
}

}  // namespace

void CPIC5XTarget::gen_add(CExprOp* left, CExprOp* right, CExprOp* result, std::uint16_t, std::int32_t line) {
    // The lines of the sum, by its form.
    const auto write = [&](CGenLines& out, CExprOp* a, CExprOp* b, gen_lines::SumForm form) {
        if (form == gen_lines::SumForm::TWO_CODES) {
            pic_gen::sum_of_two_codes(out, a, b);
        } else if (form == gen_lines::SumForm::ONE_CODE) {
            sum_with_one_code(out, a, b);
        } else {
            sum_without_wide_code(out, a, b);
        }
    };
    gen_lines::gen_sum<CGenLines>(*this, left, right, result, line, write);
}

void CPIC5XTarget::gen_subtract(CExprOp* left, CExprOp* right, CExprOp* result, std::uint16_t width,
                                std::int32_t line) {
    const auto write = [&](CGenLines& out, CExprOp* a, CExprOp* b) -> std::uint16_t {
        if (!wide(a) && !wide(b)) {
            difference8(*this, out, a, b);
            if (width == 16) {
                out.add_parts("\tclrf ", TMP_NEW);
                out.add(ctl(-1, true));
            }
            return 8;
        }
        if (a->opcode == OP_CODE || b->opcode == OP_CODE)
            pic_gen::error(line, pic_gen::TOO_COMPLICATED);
        else
            difference16(out, a, b);
        return 16;
    };
    gen_lines::two_operand_lines<CGenLines>(*this, left, right, result, line, write);
}
