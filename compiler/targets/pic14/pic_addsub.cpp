// CPICTarget: + and two-operand -.
//
// A sum is always 16 bits wide, so that the carry of an 8-bit sum lands in
// the high byte. A difference of two 8-bit operands is 8 bits wide, taken
// modulo 256; any other difference is 16 bits wide. No sequence jumps: the
// carry and the borrow are taken over with skip instructions.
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

const std::string STORE_NEW = std::string("\tmovwf ") + TMP_NEW;

// W = the low byte of a constant or variable operand.
void load_low(CGenLines& out, CExprOp* x) {
    if (x->opcode == OP_CONST)
        out.add(pic_gen::literal("movlw", lo(x)));
    else if (x->opcode == OP_VAR)
        out.add_format("\tmovf %s, W", var_name(x));
}

// W = the operand's low byte minus W, for a constant or variable operand.
void subtract_w_from_low(CGenLines& out, CExprOp* x) {
    if (x->opcode == OP_CONST)
        out.add(pic_gen::literal("sublw", lo(x)));
    else if (x->opcode == OP_VAR)
        out.add_format("\tsubwf %s, W", var_name(x));
}

// W = low byte of a plus W, with the carry out, for the second operand of a sum.
void add_low(CGenLines& out, CExprOp* b) {
    if (b->opcode == OP_CONST)
        out.add(pic_gen::literal("addlw", lo(b)));
    else if (b->opcode == OP_VAR)
        out.add_format("\taddwf %s, W", var_name(b));
}

}  // namespace

void pic_gen::sum_of_two_codes(CGenLines& out, CExprOp* a, CExprOp* b) {
    out.code(a);                                    // W = low a, t0 = high a
    out.add(ctl(1, true));                          // t0 used
    out.add(STORE_NEW);                             // t1 = low a
    out.code(b);                                    // W = low b, t2 = high b
    out.add_parts("\taddwf ", TMP_CURRENT, ", F");  // t1 = low sum
    out.add("\tbtfsc STATUS, C");
    out.add_parts("\tincf ", TMP_NEW, ", F");  // t2 = high b + carry
    out.add_parts("\tmovf ", TMP_CURRENT, ", W");
    out.add(ctl(-3, true));
    out.add_parts("\taddwf ", TMP_NEW, ", F");  // t0 = high sum
    out.add_parts("\tmovf ", TMP_NEW, ", W");   // W = low sum
    out.add(ctl(-2, true));
}

void CPICTarget::gen_add(CExprOp* left, CExprOp* right, CExprOp* result, std::uint16_t, std::int32_t line) {
    // The lines of the sum, by its form.
    const auto write = [&](CGenLines& out, CExprOp* a, CExprOp* b, gen_lines::SumForm form) {
        if (form == gen_lines::SumForm::TWO_CODES) {
            pic_gen::sum_of_two_codes(out, a, b);
        } else if (form == gen_lines::SumForm::ONE_CODE) {
            out.code(a);  // W = low a, t0 = high a
            if (b->opcode == OP_CODE) {
                out.add(ctl(1, true));
                out.add(STORE_NEW);  // t1 holds low a while b's code runs
                out.code(b);
                out.add_parts("\taddwf ", TMP_RELEASE, ", W");
                out.add(ctl(-1, true));
            } else {
                add_low(out, b);
            }
            out.add(ctl(1, true));
            out.add(STORE_NEW);  // t1 = low sum
            out.add(ctl(-2, true));
            out.add("\tbtfsc STATUS, C");
            out.add_parts("\tincf ", TMP_NEW, ", F");  // t0 = high a + carry
            if (wide(b)) {
                if (b->opcode == OP_CONST) {
                    out.add(pic_gen::literal("movlw", hi(b)));
                    out.add_parts("\taddwf ", TMP_CURRENT, ", F");
                } else if (b->opcode == OP_VAR) {
                    out.add_format("\tmovf %s+1, W", var_name(b));
                    out.add_parts("\taddwf ", TMP_CURRENT, ", F");
                }
            }
            out.add_parts("\tmovf ", TMP_NEW, ", W");
            out.add(ctl(-2, true));
        } else {
            // High byte first, in t0.
            if (!wide(a) && !wide(b)) {
                out.add_parts("\tclrf ", TMP_NEW);
            } else {
                if (a->opcode == OP_CODE) {
                    out.add_parts("\tclrf ", TMP_NEW);
                } else {
                    if (a->opcode == OP_CONST)
                        out.add(wide(a) ? pic_gen::literal("movlw", hi(a)) : "\tmovlw 0");
                    else if (a->opcode == OP_VAR)
                        out.add(wide(a) ? format("\tmovf %s+1, W", var_name(a)) : "\tmovlw 0");
                    out.add(STORE_NEW);
                }
                if (b->opcode == OP_CONST || b->opcode == OP_VAR) {
                    if (b->opcode == OP_CONST)
                        out.add(wide(b) ? pic_gen::literal("movlw", hi(b)) : "\tmovlw 0");
                    else
                        out.add(wide(b) ? format("\tmovf %s+1, W", var_name(b)) : "\tmovlw 0");
                    out.add_parts("\taddwf ", TMP_CURRENT, ", F");
                }
            }
            // Low byte, then the carry into t0.
            if (a->opcode == OP_CODE)
                out.code(a);
            else
                load_low(out, a);
            if (b->opcode == OP_CODE) {
                out.add(STORE_NEW);
                out.code(b);
                out.add_parts("\taddwf ", TMP_RELEASE, ", W");
            } else {
                add_low(out, b);
            }
            out.add("\tbtfsc STATUS, C");
            out.add_parts("\tincf ", TMP_RELEASE, ", F");
        }
    };
    gen_lines::gen_sum<CGenLines>(*this, left, right, result, line, write);
}

void CPICTarget::gen_subtract(CExprOp* left, CExprOp* right, CExprOp* result, std::uint16_t width, std::int32_t line) {
    const auto write = [&](CGenLines& out, CExprOp*& a, CExprOp*& b) -> std::uint16_t {
        std::uint16_t result_width = 16;

        if (!wide(a) && !wide(b)) {
            if (a->opcode != OP_CODE && b->opcode != OP_CODE) {
                load_low(out, b);
                subtract_w_from_low(out, a);
            } else if (a->opcode != OP_CODE) {
                out.code(b);
                subtract_w_from_low(out, a);
            } else if (b->opcode != OP_CODE) {
                out.code(a);
                subtract_w_from_low(out, b);  // W = b - a
                out.add(STORE_NEW);
                out.add_parts("\tcomf ", TMP_RELEASE, ", W");
                out.add("\taddlw 1");  // W = a - b
            } else {
                out.code(a);
                out.add(STORE_NEW);  // t0 holds a while b's code runs
                out.code(b);
                out.add_parts("\tsubwf ", TMP_RELEASE, ", W");
            }
            if (width == 16) {
                out.add_parts("\tclrf ", TMP_NEW);
                out.add(ctl(-1, true));
            }
            result_width = 8;
        } else if (a->opcode == OP_CODE || b->opcode == OP_CODE) {
            pic_gen::error(line, pic_gen::TOO_COMPLICATED);
        } else {
            load_low(out, b);
            subtract_w_from_low(out, a);  // W = low difference, C = no borrow
            out.add(ctl(1, true));
            out.add(STORE_NEW);  // t1 = low difference
            // W = high byte of b.
            if (b->opcode == OP_CONST)
                out.add(pic_gen::literal("movlw", hi(b)));
            else if (wide(b))
                out.add_format("\tmovf %s+1, W", var_name(b));
            else
                out.add(a->opcode == OP_CONST ? "\tmovlw 0 " : "\tmovlw 0");
            out.add("\tbtfss STATUS, C");
            out.add("\taddlw 1");  // plus the borrow
            // W = high byte of a minus W.
            if (a->opcode == OP_CONST)
                out.add(pic_gen::literal("sublw", hi(a)));
            else if (wide(a))
                out.add_format("\tsubwf %s+1, W", var_name(a));
            else
                out.add("\tsublw 0");
            out.add(ctl(-2, true));
            out.add(STORE_NEW);                        // t0 = high difference
            out.add_parts("\tmovf ", TMP_NEW, ", W");  // W = low difference
            out.add(ctl(-2, true));
        }
        return result_width;
    };
    gen_lines::two_operand_lines<CGenLines>(*this, left, right, result, line, write);
}
