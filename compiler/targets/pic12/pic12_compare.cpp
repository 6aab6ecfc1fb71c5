// The 12-bit PIC targets: the relational comparisons and the equality tests.
// Each leaves 1 or 0 in W, an 8-bit value (the one exception is x != 0 at
// optimisation level 2, which the expression code asks for only where the
// value feeds a condition and which leaves x itself).
//
// Every subtraction is subwf, a register minus W: a byte that is to be
// subtracted from and is no variable waits in a temporary. The 16-bit forms
// compare the high bytes first (relations) or the low bytes first (equality)
// and jump past the rest once the answer is known.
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
const std::string SUB_RELEASE = std::string("\tsubwf ") + TMP_RELEASE + ", W";

std::string movlw(unsigned value) { return pic_gen::literal("movlw", value); }
std::string jump(const std::string& label) { return "\tgoto " + label; }
std::string load(CExprOp* x, const char* suffix = "") { return format("\tmovf %s%s, W", var_name(x), suffix); }
std::string subtract_from(CExprOp* x, const char* suffix = "") {
    return format("\tsubwf %s%s, W", var_name(x), suffix);
}

// A comparison result used at 16 bits: a cleared high byte in the temporary
// that the next value's high byte would take.
void zero_high_byte(CGenLines& out, std::uint16_t width) {
    if (width != 16) return;
    out.add_parts("\tclrf ", TMP_NEW);
    out.add(ctl(-1, true));
}

// Both 8-bit: W = a - b, carry clear exactly when a < b.
void subtract8(CGenLines& out, CExprOp* a, CExprOp* b) {
    const auto load_b = [&]() {
        if (b->opcode == OP_CODE)
            out.code(b);
        else if (b->opcode == OP_CONST)
            out.add(movlw(lo(b)));
        else
            out.add(load(b));
    };
    if (a->opcode == OP_VAR) {
        load_b();
        out.add(subtract_from(a));
        return;
    }
    if (a->opcode == OP_CONST)
        out.add(movlw(lo(a)));
    else
        out.code(a);
    out.add(STORE_NEW);
    load_b();
    out.add(SUB_RELEASE);
}

// A constant byte k against the byte in W: equal bytes jump to the label
// (with W 0), else W becomes 1 when k is below the byte in W, 0 when above.
void constant_below_w(CGenLines& out, unsigned k, const std::string& equal) {
    out.add(STORE_NEW);
    out.add(movlw(k));
    out.add(SUB_RELEASE);  // W = the byte - k
    out.add("\tbtfsc STATUS, Z");
    out.add(jump(equal));
    out.add(movlw(1));
    out.add("\tbtfss STATUS, C");
    out.add(movlw(0));
}

// a < b at 16 bits, a and b constants or variables.
void less16(CGenLines& out, CExprOp* a, CExprOp* b, const std::string& end, const std::string& low) {
    // b's high byte into W, a's high byte against it.
    if (b->opcode == OP_CONST)
        out.add(movlw(hi(b)));
    else
        out.add(wide(b) ? load(b, "+1") : movlw(0));
    if (a->opcode == OP_CONST) {
        constant_below_w(out, hi(a), low);
        out.add(jump(end));
    } else if (wide(a)) {
        out.add(subtract_from(a, "+1"));  // W = high a - high b
        out.add(movlw(1));
        out.add("\tbtfss STATUS, C");
        out.add(jump(end));
        out.add(movlw(0));
        out.add("\tbtfss STATUS, Z");
        out.add(jump(end));
    } else {
        // a's high byte is 0: a is smaller unless b's high byte is 0 too.
        out.add("\tandlw D'255'");
        out.add("\tbtfsc STATUS, Z");
        out.add(jump(low));
        out.add(movlw(1));
        out.add(jump(end));
    }
    out.add(low);
    if (b->opcode == OP_CONST)
        out.add(movlw(lo(b)));
    else
        out.add(load(b));
    if (a->opcode == OP_CONST) {
        constant_below_w(out, lo(a), end);
    } else {
        out.add(subtract_from(a));  // W = low a - low b
        out.add(movlw(1));
        out.add("\tbtfsc STATUS, C");
        out.add(movlw(0));
    }
    out.add(end);
}

// a >= b at 16 bits, a and b constants or variables, not both constants.
void not_less16(CGenLines& out, CExprOp* a, CExprOp* b, const std::string& end, const std::string& low) {
    // High bytes.
    if (b->opcode == OP_VAR && wide(b)) {
        // W = a's high byte; then high b - high a.
        if (a->opcode == OP_CONST)
            out.add(movlw(hi(a)));
        else
            out.add(wide(a) ? load(a, "+1") : movlw(0));
        out.add(subtract_from(b, "+1"));
        out.add("\tbtfsc STATUS, Z");
        out.add(jump(low));
        out.add(movlw(0));
        out.add("\tbtfsc STATUS, C");
        out.add(jump(end));
        out.add(movlw(1));
        out.add(jump(end));
    } else if (b->opcode == OP_VAR) {
        // b's high byte is 0: a is not smaller unless its high byte is 0 too.
        if (a->opcode == OP_CONST)
            out.add(movlw(hi(a)));
        else
            out.add(load(a, "+1"));
        out.add("\tandlw D'255'");
        out.add("\tbtfsc STATUS, Z");
        out.add(jump(low));
        out.add(movlw(1));
        out.add(jump(end));
    } else if (wide(a)) {
        out.add(movlw(hi(b)));
        out.add(subtract_from(a, "+1"));  // W = high a - high b
        out.add("\tbtfsc STATUS, Z");
        out.add(jump(low));
        out.add(movlw(0));
        out.add("\tbtfss STATUS, C");
        out.add(jump(end));
        out.add(movlw(1));
        out.add(jump(end));
    } else {
        // a's high byte is 0, b is a constant.
        out.add(movlw(hi(b)));
        out.add("\tandlw D'255'");
        out.add("\tbtfsc STATUS, Z");
        out.add(jump(low));
        out.add(movlw(0));
        out.add(jump(end));
    }
    out.add(low);
    // Low bytes.
    if (a->opcode == OP_CONST) {
        out.add(movlw(lo(a)));
        out.add(subtract_from(b));  // W = low b - low a
        out.add(movlw(1));
        out.add("\tbtfsc STATUS, Z");
        out.add(jump(end));
        out.add("\tbtfss STATUS, C");
        out.add(jump(end));
    } else {
        out.add(b->opcode == OP_CONST ? movlw(lo(b)) : load(b));
        out.add(subtract_from(a));  // W = low a - low b
        out.add(movlw(1));
        out.add("\tbtfsc STATUS, C");
        out.add(jump(end));
    }
    out.add(movlw(0));
    out.add(jump(end));
    out.add(end);
}

// The shared frame of the two relations: borrow gives a < b, else a >= b.
void relation(CTargetOperations& target, CExprOp* left, CExprOp* right, CExprOp* result, std::uint16_t width,
              std::int32_t line, bool borrow) {
    const auto write = [&](CGenLines& out, CExprOp*& a, CExprOp*& b) -> std::uint16_t {
        const bool code = a->opcode == OP_CODE || b->opcode == OP_CODE;

        if (a->opcode == OP_CONST && b->opcode == OP_CONST) {
            // A constant from a folded sub-expression meets another: the answer
            // is known.
            const bool less = pic_gen::const_value(a) < pic_gen::const_value(b);
            out.add(movlw(less == borrow ? 1 : 0));
            zero_high_byte(out, width);
        } else if (!wide(a) && !wide(b)) {
            subtract8(out, a, b);
            out.add(movlw(1));
            out.add(borrow ? "\tbtfsc STATUS, C" : "\tbtfss STATUS, C");
            out.add("\tclrw");
            zero_high_byte(out, width);
        } else if (borrow) {
            const std::string end = target_new_label();
            const std::string low = target_new_label();
            if (code) {
                pic_gen::error(line, pic_gen::TOO_COMPLICATED);
            } else {
                less16(out, a, b, end, low);
                zero_high_byte(out, width);
            }
        } else if (code) {
            pic_gen::error(line, pic_gen::TOO_COMPLICATED);
        } else {
            const std::string end = target_new_label();
            const std::string low = target_new_label();
            not_less16(out, a, b, end, low);
            zero_high_byte(out, width);
        }
        return 8;
    };
    gen_lines::two_operand_lines<CGenLines>(target, left, right, result, line, write);
}

bool is_zero_constant(const CExprOp* x) { return x->opcode == OP_CONST && pic_gen::const_value(x) == 0; }

// The skip that keeps the 1 in W: on a set zero flag for ==, a clear one for !=.
const char* keep_one_skip(bool equal) { return equal ? "\tbtfss STATUS, Z" : "\tbtfsc STATUS, Z"; }

// W = k - W (modulo 256) for a constant byte k without sublw: W - (k + 1),
// complemented. k + 1 is written from 1 to 256; the assembler takes 256 as 0.
void constant_minus_w(CGenLines& out, unsigned k, bool keep_high_byte) {
    if (keep_high_byte) out.add(ctl(1, false));
    out.add(STORE_NEW);
    out.add(movlw(k + 1));
    out.add(SUB_RELEASE);
    if (keep_high_byte) out.add(ctl(-1, false));
    out.add("\txorlw D'255'");
}

// Both 8-bit. False when the != 0 shortcut left the tested value in W.
bool equal8(CGenLines& out, CExprOp*& a, CExprOp*& b, bool equal, std::int16_t opt_level, std::int32_t line) {
    if (a->opcode != OP_CODE && b->opcode == OP_CODE) std::swap(a, b);
    if (is_zero_constant(a) && opt_level >= 2) std::swap(a, b);
    switch (a->opcode) {
    case OP_CONST: out.add(movlw(lo(a))); break;
    case OP_VAR: out.add(load(a)); break;
    case OP_CODE: out.code(a); break;
    default: pic_gen::error(line, "Code error #e18"); break;
    }
    switch (b->opcode) {
    case OP_VAR: out.add(subtract_from(b)); break;
    case OP_CONST:
        if (!equal && is_zero_constant(b) && opt_level >= 2) {
            count_instructions_saved(5);
            out.add("\tandlw D'255'");
            return false;
        }
        out.add(STORE_NEW);
        out.add(movlw(lo(b)));
        out.add(SUB_RELEASE);
        break;
    case OP_CODE:
        out.add(STORE_NEW);
        out.code(b);
        out.add(SUB_RELEASE);
        break;
    default: pic_gen::error(line, "Code error #e19"); break;
    }
    return true;
}

// At least one 16-bit operand, at most one code operand (it is a).
void equal16(CGenLines& out, CExprOp* a, CExprOp* b, bool equal, std::int32_t line) {
    const bool code16 = a->opcode == OP_CODE && wide(a);
    switch (a->opcode) {
    case OP_VAR: out.add(load(a)); break;
    case OP_CONST: out.add(movlw(lo(a))); break;
    case OP_CODE: out.code(a); break;
    default: pic_gen::error(line, "Code error #pic33"); break;
    }
    const std::string high = target_new_label();
    switch (b->opcode) {
    case OP_VAR: out.add(subtract_from(b)); break;
    case OP_CONST: constant_minus_w(out, lo(b), code16); break;
    default: pic_gen::error(line, "Code error #pic34"); break;
    }
    out.add("\tbtfsc STATUS, Z");
    out.add(jump(high));
    out.add(movlw(equal ? 0 : 1));  // the low bytes differ
    const std::string end = target_new_label();
    out.add(jump(end));
    out.add(high);
    switch (a->opcode) {
    case OP_CONST: out.add(movlw(hi(a))); break;
    case OP_VAR: out.add(wide(a) ? load(a, "+1") : movlw(0)); break;
    case OP_CODE:
        if (code16) {
            out.add_parts("\tmovf ", TMP_NEW, ", W");
            out.add(ctl(-1, false));
        } else {
            out.add("\tclrw");
        }
        break;
    default: pic_gen::error(line, "Code error #pic35"); break;
    }
    switch (b->opcode) {
    case OP_CONST: constant_minus_w(out, hi(b), false); break;
    case OP_VAR: out.add(wide(b) ? subtract_from(b, "+1") : "\tandlw D'255'"); break;
    default: pic_gen::error(line, "Code error #pic36"); break;
    }
    out.add(movlw(1));
    out.add(keep_one_skip(equal));
    out.add("\tclrw");
    out.add(end);
}

}  // namespace

void CPIC5XTarget::gen_compare_borrow(CExprOp* left, CExprOp* right, CExprOp* result, std::uint16_t width,
                                      std::int32_t line) {
    relation(*this, left, right, result, width, line, true);
}

void CPIC5XTarget::gen_compare_no_borrow(CExprOp* left, CExprOp* right, CExprOp* result, std::uint16_t width,
                                         std::int32_t line) {
    relation(*this, left, right, result, width, line, false);
}

void CPIC5XTarget::gen_equality(CExprOp* left, CExprOp* right, CExprOp* result, std::int32_t op, std::int16_t opt_level,
                                std::uint16_t width, std::int32_t line) {
    if (op != OP_EQ && op != OP_NE) {
        pic_gen::error(line, "Code error #e17");
        return;
    }
    const bool equal = op == OP_EQ;
    const auto write = [&](CGenLines& out, CExprOp*& a, CExprOp*& b) -> std::uint16_t {
        if (!wide(a) && !wide(b)) {
            if (equal8(out, a, b, equal, opt_level, line)) {
                out.add(movlw(1));
                out.add(keep_one_skip(equal));
                out.add("\tclrw");
                zero_high_byte(out, width);
            }
        } else if (a->opcode == OP_CODE && b->opcode == OP_CODE) {
            pic_gen::error(line, pic_gen::TOO_COMPLICATED);
        } else {
            if (a->opcode != OP_CODE && b->opcode == OP_CODE) std::swap(a, b);
            equal16(out, a, b, equal, line);
            zero_high_byte(out, width);
        }
        return 8;
    };
    gen_lines::two_operand_lines<CGenLines>(*this, left, right, result, line, write);
}
