// CSXTarget: + and two-operand -.
//
// A sum is always 16 bits wide, so that the carry of an 8-bit sum lands in
// the high byte. A difference is 8 bits wide when both operands are, else 16.
// A constant minuend of a 16-bit difference goes through the complement:
// X - Y is the complement of Y - (X + 1).
#include <string>
#include <utility>

#include "compiler/codegen/target/temporaries.h"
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

const char* const STORE_NEW = "\tmov _code_tmp_T++++, w";
const char* const ADD_CURRENT = "\tadd _code_tmp_T====, w";

// "\tmov w, <name>+1": the high byte of a variable.
std::string load_high(CExprOp* x) { return format("\tmov w, %s+1", var_name(x)); }

// The operands of a pair of constants folded into the value in W, with a
// 16-bit value's high byte in the pending temporary.
void load_folded(CGenLines& out, unsigned value, bool wide_result) {
    if (wide_result) {
        out.add(load_literal((value >> 8) & 0xFFu));
        out.add(STORE_NEW);
        out.add(ctl(-1, true));
    }
    out.add(load_literal(value & 0xFFu));
}

}  // namespace

void CSXTarget::gen_add(CExprOp* left, CExprOp* right, CExprOp* result, std::uint16_t, std::int32_t line) {
    // The lines of the sum, by its form.
    const auto write = [&](CGenLines& out, CExprOp* a, CExprOp* b, gen_lines::SumForm form) {
        if (form == gen_lines::SumForm::TWO_CODES) {
            out.code(a);  // W = low a, d = high a
            out.add(ctl(1, true));
            out.add(STORE_NEW);    // d+1 = low a
            out.code(b);           // W = low b, d+2 = high b
            out.add(ADD_CURRENT);  // d+1 = low sum
            out.add("\tsnb 3.0");
            out.add("\tinc _code_tmp_T++++");  // d+2 = high b + carry
            out.add("\tmov w, _code_tmp_T====");
            out.add(ctl(-3, true));
            out.add("\tadd _code_tmp_T++++, w");  // d = high sum
            out.add("\tmov w, _code_tmp_T++++");  // W = low sum
            out.add(ctl(-2, true));
        } else if (form == gen_lines::SumForm::ONE_CODE) {
            out.code(a);  // W = low a, d = high a
            if (b->opcode == OP_CONST) {
                out.add(ctl(1, true));
                out.add(STORE_NEW);
                out.add(load_literal(lo(b)));
                out.add(ADD_CURRENT);
            } else if (b->opcode == OP_VAR) {
                out.banked(var_name(b), format("\tadd w, %s", var_name(b)));
                out.add(ctl(1, true));
                out.add(STORE_NEW);
            } else if (b->opcode == OP_CODE) {
                out.add(ctl(1, true));
                out.add(STORE_NEW);
                out.code(b);
                out.add(ADD_CURRENT);
            }
            // d+1 = low sum, carry out.
            out.add(ctl(-2, true));
            out.add("\tsnb 3.0");
            out.add("\tinc _code_tmp_T++++");  // d = high a + carry
            if (wide(b) && b->opcode == OP_CONST) {
                out.add(load_literal(hi(b)));
                out.add(ADD_CURRENT);
            } else if (wide(b) && b->opcode == OP_VAR) {
                out.banked(var_name(b), load_high(b));
                out.add(ADD_CURRENT);
            }
            out.add("\tmov w, _code_tmp_T++++");
            out.add(ctl(-2, true));
        } else {
            // The high byte first, in d.
            if (!wide(a) && !wide(b)) {
                out.add("\tclr _code_tmp_T++++");
            } else {
                if (a->opcode == OP_CONST) {
                    out.add(wide(a) ? format("\tmov w,  #%u", hi(a)) : std::string("\tmov w, #0"));
                    out.add(STORE_NEW);
                } else if (a->opcode == OP_VAR) {
                    if (wide(a))
                        out.banked(var_name(a), load_high(a));
                    else
                        out.add("\tmov w, #0");
                    out.add(STORE_NEW);
                } else if (a->opcode == OP_CODE) {
                    out.add("\tclr _code_tmp_T++++");
                }
                if (b->opcode == OP_CONST) {
                    out.add(wide(b) ? load_literal(hi(b)) : std::string("\tmov w, #0"));
                    out.add(ADD_CURRENT);
                } else if (b->opcode == OP_VAR) {
                    if (wide(b))
                        out.banked(var_name(b), load_high(b));
                    else
                        out.add("\tmov w, #0");
                    out.add(ADD_CURRENT);
                }
            }
            // The low bytes, then the carry into d.
            if (a->opcode == OP_CONST)
                out.add(load_literal(lo(a)));
            else if (a->opcode == OP_VAR)
                out.banked(var_name(a), format("\tmov w, %s", var_name(a)));
            else if (a->opcode == OP_CODE)
                out.code(a);
            if (b->opcode == OP_CONST) {
                out.add(STORE_NEW);
                out.add(load_literal(lo(b)));
                out.add("\tadd w, _code_tmp_T----");
            } else if (b->opcode == OP_VAR) {
                out.banked(var_name(b), format("\tadd w, %s", var_name(b)));
            } else if (b->opcode == OP_CODE) {
                out.add(STORE_NEW);
                out.code(b);
                out.add("\tadd w, _code_tmp_T----");
            }
            out.add("\tsnb 3.0");
            out.add("\tinc _code_tmp_T----");
        }
    };
    gen_lines::gen_sum<CGenLines>(*this, left, right, result, line, write);
}

void CSXTarget::gen_subtract(CExprOp* left, CExprOp* right, CExprOp* result, std::uint16_t width, std::int32_t line) {
    const auto write = [&](CGenLines& out, CExprOp*& a, CExprOp*& b) -> std::uint16_t {
        // An 8-bit minuend with a 16-bit subtrahend makes a 16-bit difference,
        // as on the PICs: 0 - 1 is 65535 in every family.
        const std::uint16_t result_width = wide(a) || wide(b) ? 16 : 8;
        bool closing = false;      // a 16-bit difference whose high byte is in W
        bool negate_high = false;  // W holds the high byte of the subtrahend plus the borrow
        const auto subtract_from = [&](CExprOp* x, const char* suffix) {
            out.banked(var_name(x), format("\tmov w, %s%s-w", var_name(x), suffix));
        };

        if (a->opcode == OP_CONST && b->opcode == OP_CONST) {
            // A folded constant sub-expression meeting a constant.
            load_folded(out, (sx_gen::const_value(a) - sx_gen::const_value(b)) & 0xFFFFu, result_width == 16);
            if (result_width == 8 && width == 16) {
                out.add("\tclr _code_tmp_T++++");
                out.add(ctl(-1, true));
            }
        } else if (!wide(a) && !wide(b)) {
            if (a->opcode == OP_CONST && b->opcode == OP_VAR) {
                // The first load of the variable is overwritten: kept as written.
                out.banked(var_name(b), format("\tmov w, %s", var_name(b)));
                out.add(load_literal(lo(a)));
                out.add(STORE_NEW);
                out.banked(var_name(b), format("\tmov w, %s", var_name(b)));
                out.add("\tmov w, _code_tmp_T-----w");
            } else if (a->opcode == OP_VAR && b->opcode == OP_CONST) {
                out.add(load_literal(lo(b)));
                subtract_from(a, "");
            } else if (a->opcode == OP_VAR && b->opcode == OP_VAR) {
                out.banked(var_name(b), format("\tmov w, %s", var_name(b)));
                subtract_from(a, "");
            } else if (a->opcode == OP_VAR && b->opcode == OP_CODE) {
                out.code(b);
                subtract_from(a, "");
            } else if (a->opcode == OP_CONST || a->opcode == OP_CODE) {
                // The minuend into a temporary, then the subtrahend into W.
                if (a->opcode == OP_CONST)
                    out.add(load_literal(lo(a)));
                else
                    out.code(a);
                out.add(STORE_NEW);
                if (b->opcode == OP_CONST)
                    out.add(load_literal(lo(b)));
                else if (b->opcode == OP_VAR)
                    out.lines(emit_load_w(var_name(b), 0));
                else
                    out.code(b);
                out.add("\tmov w, _code_tmp_T-----w");
            }
            if (width == 16) {
                out.add("\tclr _code_tmp_T++++");
                out.add(ctl(-1, true));
            }
        } else if (a->opcode == OP_CODE || b->opcode == OP_CODE) {
            sx_gen::error(line, sx_gen::TOO_COMPLICATED);
        } else if (a->opcode == OP_VAR && b->opcode == OP_CONST) {
            out.add(load_literal(lo(b)));
            subtract_from(a, "");
            out.add(ctl(1, true));
            out.add(STORE_NEW);
            out.add(load_literal(hi(b)));
            out.add("\tsb 3.0");
            // The borrow taken with the high byte, modulo 256 as W holds it.
            out.add(load_literal((hi(b) + 1) & 0xFFu));
            if (wide(a))
                subtract_from(a, "+1");
            else
                negate_high = true;
            closing = true;
        } else if (a->opcode == OP_CONST && b->opcode == OP_VAR) {
            // The complement of Y - (X + 1), with X + 1 formed in 16 bits so
            // that a low byte of 255 carries into the high byte.
            const unsigned next = (sx_gen::const_value(a) + 1u) & 0xFFFFu;
            out.add(load_literal(next & 0xFFu));
            subtract_from(b, "");
            out.add("\tnot w");
            out.add(ctl(1, true));
            out.add(STORE_NEW);
            if (wide(b)) {
                out.banked(var_name(b), load_high(b));
                out.add("\tsnb 3.0");
                out.add_format("\tmov w, ++%s+1", var_name(b));
            } else {
                out.add("\tmov w, #0");
                out.add("\tsnb 3.0");
                out.add("\tmov w, #1");
            }
            out.add(STORE_NEW);
            out.add(load_literal(((next >> 8) + 1) & 0xFFu));
            out.add("\tmov w, _code_tmp_T-----w");
            out.add("\tnot w");
            closing = true;
        } else if (a->opcode == OP_VAR && b->opcode == OP_VAR) {
            out.banked(var_name(b), format("\tmov w, %s", var_name(b)));
            subtract_from(a, "");
            out.add(ctl(1, true));
            out.add(STORE_NEW);
            if (wide(b)) {
                out.banked(var_name(b), load_high(b));
                out.add("\tsb 3.0");
                out.add_format("\tmov w, ++%s+1", var_name(b));
            } else {
                out.add("\tmov w, #0");
                out.add("\tsb 3.0");
                out.add("\tmov w, #1");
            }
            if (wide(a))
                subtract_from(a, "+1");
            else
                negate_high = true;
            closing = true;
        }
        if (closing) {
            // 0 minus W for an 8-bit minuend: the complement plus one.
            if (negate_high) out.add("\tnot w");
            out.add(ctl(-2, true));
            out.add(STORE_NEW);
            if (negate_high) out.add("\tinc _code_tmp_T====");
            out.add("\tmov w, _code_tmp_T++++");
            out.add(ctl(-2, true));
        }
        return result_width;
    };
    gen_lines::two_operand_lines<CGenLines>(*this, left, right, result, line, write);
}
