// CSXTarget: <<, >>, <<= and >>= by a constant count.
//
// A shift is unrolled into one rotate through the carry per bit position;
// the bits that the carry brings in are removed afterwards with a mask that
// was shifted along. Shifts are logical. A count of the value's width or
// more gives 0 without any rotate, and a constant value is shifted here.
#include <string>

#include "compiler/codegen/target/temporaries.h"
#include "compiler/support/diagnostics.h"
#include "compiler/support/str.h"
#include "compiler/targets/sx/sx_gen.h"
#include "compiler/targets/sx/sx_target.h"

using sx_gen::CGenLines;
using sx_gen::ctl;
using sx_gen::format;
using sx_gen::load_literal;
using sx_gen::var_name;
using sx_gen::wide;

namespace {

const char* const NOT_A_NUMBER = "The second operand in shift expression must be a number";
// The suffixes work like a stack: "++++" names the slot at the current depth and then steps up
// one, "====" names the slot just below the depth, and "----" names that same slot and steps down.
// ctl(n, true) moves the depth by n without touching a register. A finished 16-bit value has its
// low byte in W and its high byte in the slot at the current depth, so each path has to bring the
// depth back to where it began.
const char* const STORE_NEW = "\tmov _code_tmp_T++++, w";

// The mask of the bits still valid after count rotates of a value of the
// width in the direction.
unsigned mask_after(unsigned count, bool is16, bool left) {
    // An 8-bit mask shifted left grows past its byte: 3 steps turn 0xFF into 0x7F8, and the caller
    // uses only the low byte, 0xF8. A 16-bit right shift by 10 gives 0x003F, so the high byte is
    // masked to 0 and the low byte to 63.
    unsigned mask = is16 ? 0xFFFFu : 0xFFu;
    for (unsigned i = 0; i < count; ++i) mask = left ? (mask << 1) & 0xFFFFu : mask >> 1;
    return mask;
}

// A value known here, left as a computed value of its width: the high byte
// of a 16-bit one (or the zero high byte of an 8-bit one in a 16-bit
// expression) in the pending temporary.
void known_value(CGenLines& out, unsigned value, bool is16, std::uint16_t width) {
    // The high byte goes first because it passes through W, which must hold the low byte at the
    // end.
    if (is16) {
        out.add(load_literal((value >> 8) & 0xFFu));
        out.add(STORE_NEW);
        out.add(ctl(-1, true));
    } else if (width == 16) {
        out.add("\tclr _code_tmp_T++++");
        out.add(ctl(-1, true));
    }
    out.add(load_literal(value & 0xFFu));
}

// The checks of all four: false (reported) for a refused pair.
bool shift_operands_ok(CExprOp* value, CExprOp* count, bool assign, bool left, std::int32_t line) {
    // shift_in_place works on the operand by its name, so anything but a variable is refused
    // before any code is made.
    if (assign && value->opcode != OP_VAR) {
        report_error(line, message_ring().format_str(sx_gen::LEFT_NOT_VARIABLE, left ? "<<=" : ">>="));
        return false;
    }
    // The count decides how many rotates are written out, so it must be known here.
    if (count->opcode != OP_CONST) {
        report_error(line, message_ring().put_text(NOT_A_NUMBER));
        return false;
    }
    return true;
}

// The operand's own width governs the shift, not that of the expression: an 8-bit 0x81 << 1 in a
// 16-bit expression gives 0x02, not 0x102. A variable operand is copied to temporaries and keeps
// its value.
void shift_value(CTargetEmitters& target, CGenLines& out, CExprOp* a, unsigned n, bool left, std::uint16_t width) {
    const bool is16 = wide(a);
    const unsigned mask = mask_after(n, is16, left);
    const unsigned mask_lo = mask & 0xFFu;
    const unsigned mask_hi = mask >> 8;
    const char* rotate = left ? "rl" : "rr";
    if (a->opcode == OP_CONST) {
        const unsigned v = sx_gen::const_value(a) & (is16 ? 0xFFFFu : 0xFFu);
        // The width test comes first, which also keeps the C++ shift below the size of unsigned.
        const unsigned shifted = n >= (is16 ? 16u : 8u) ? 0u : left ? v << n : v >> n;
        known_value(out, shifted & (is16 ? 0xFFFFu : 0xFFu), is16, width);
        return;
    }
    if (n >= (is16 ? 16u : 8u)) {
        // Every bit is shifted out; a computed value's code still runs.
        if (a->opcode == OP_CODE) out.code(a);
        known_value(out, 0, is16, width);
        return;
    }
    if (!is16) {
        if (a->opcode == OP_VAR)
            out.lines(target.emit_load_w(var_name(a), 0));
        else if (a->opcode == OP_CODE)
            out.code(a);
        out.add(STORE_NEW);
        for (unsigned i = 1; i <= n; ++i) {
            out.add_format("\t%s _code_tmp_T====", rotate);
            // W is loaded after the last rotate, ready for the mask. With a count of 0 no rotate
            // is written, and W still holds the value that was stored.
            if (i == n) out.add("\tmov w, _code_tmp_T====");
        }
        out.add_format("\tand w, #%u", mask_lo);
        // Both branches step back to the starting depth; the first also zeroes the slot there, as
        // the high byte of the wider result.
        if (width == 16)
            out.add("\tclr _code_tmp_T----");
        else
            out.add(ctl(-1, true));
        return;
    }
    // High byte in slot d, low byte in slot d + 1.
    if (a->opcode == OP_VAR) {
        // The low byte is stored first, one slot up, then the depth drops by two so that the high
        // byte lands in slot d. The left loop starts at d + 1, where the second store leaves the
        // depth; the right loop needs one step back.
        out.add(ctl(1, true));
        out.lines(target.emit_load_w(var_name(a), 0));
        out.add(STORE_NEW);
        out.add(ctl(-2, true));
        out.lines(target.emit_load_w(var_name(a), 1));
        out.add(STORE_NEW);
        if (!left) out.add(ctl(-1, true));
    } else if (a->opcode == OP_CODE) {
        // The operand's code leaves its high byte waiting in slot d and its low byte in W, so only
        // W has to be stored.
        out.code(a);
        out.add(ctl(1, true));
        out.add(STORE_NEW);
        out.add(ctl(left ? -1 : -2, true));
    }
    if (left) {
        // At depth d + 1.
        for (unsigned i = 1; i <= n; ++i) {
            out.add(ctl(1, true));
            // The low byte rotates first, so that its top bit reaches the high byte through the
            // carry.
            out.add("\trl _code_tmp_T----");
            out.add("\trl _code_tmp_T====");
            if (i == n && mask_hi != 0xFF) out.add("\tmov w, _code_tmp_T====");
        }
        if (mask_hi != 0xFF) {
            out.add_format("\tand w, #%u", mask_hi);
            out.add("\tmov _code_tmp_T====, w");
        }
        out.add(ctl(1, true));
        out.add("\tmov w, _code_tmp_T====");
    } else {
        // At depth d.
        for (unsigned i = 1; i <= n; ++i) {
            // To the right the high byte goes first, handing its lowest bit down. The load of W
            // between the two rotates leaves the carry alone.
            out.add("\trr _code_tmp_T++++");
            if (i == n && mask_hi != 0xFF) out.add("\tmov w, _code_tmp_T====");
            out.add("\trr _code_tmp_T++++");
            out.add(ctl(-2, true));
        }
        if (mask_hi != 0xFF) {
            out.add_format("\tand w, #%u", mask_hi);
            out.add(STORE_NEW);
        } else {
            // The high byte in slot d needs no mask; this step stands in for the one that
            // STORE_NEW makes in the other branch.
            out.add(ctl(1, true));
        }
        out.add("\tmov w, _code_tmp_T++++");
    }
    if (mask_lo != 0xFF) out.add_format("\tand w, #%u", mask_lo);
    // W already has the low byte, so its slot can be cleared; the depth returns to d with the high
    // byte waiting there.
    out.add("\tclr _code_tmp_T----");
    out.add(ctl(-1, true));
}

void shift_in_place(CGenLines& out, CExprOp* a, unsigned n, bool left) {
    const bool is16 = wide(a);
    const std::string name = var_name(a);
    const char* rotate = left ? "rl" : "rr";
    // This one bank line serves both bytes, so name and name+1 must lie in the same bank.
    out.add("\tbank " + name);
    if (n >= (is16 ? 16u : 8u)) {
        out.add("\tclr " + name);
        if (is16) out.add("\tclr " + name + "+1");
        out.add("\tclr w");
        return;
    }
    const unsigned mask = mask_after(n, is16, left);
    const unsigned mask_lo = mask & 0xFFu;
    const unsigned mask_hi = mask >> 8;
    if (!is16) {
        // For a single step it is shorter to clear the carry, bit 0 of STATUS, beforehand: the bit
        // that comes in is then 0 and no mask is needed.
        if (n == 1) {
            out.add("\tclrb 3.0");
            out.add_format("\t%s %s", rotate, name.c_str());
            return;
        }
        for (unsigned i = 1; i <= n; ++i) {
            out.add_format("\t%s %s", rotate, name.c_str());
            if (i == n) out.add("\tmov w, " + name);
        }
        if (n > 0 && mask_lo != 0xFF) {
            out.add_format("\tand w, #%u", mask_lo);
            out.add("\tmov " + name + ", w");
        }
        return;
    }
    for (unsigned i = 1; i <= n; ++i) {
        // The high byte is fetched into W during the last step only, and only if its mask clears
        // something. A left shift by 3 has the mask 0xFFF8, so just the low byte is masked
        // afterwards.
        const bool mask_now = i == n && mask_hi != 0xFF;
        if (left) {
            out.add("\trl " + name);
            out.add("\trl " + name + "+1");
            if (mask_now) out.add("\tmov w, " + name + "+1");
        } else {
            out.add("\trr " + name + "+1");
            if (mask_now) out.add("\tmov w, " + name + "+1");
            out.add("\trr " + name);
        }
    }
    if (mask_hi != 0xFF) {
        out.add_format("\tand w, #%u", mask_hi);
        out.add("\tmov " + name + "+1, w");
    }
    if (mask_lo != 0xFF) {
        out.add("\tmov w, " + name);
        out.add_format("\tand w, #%u", mask_lo);
        out.add("\tmov " + name + ", w");
    }
}

// Each append call takes the position where the last one stopped and returns the next free one, so
// `at` must be handed through in this order. The operands' increments come before the shift code
// and their decrements after it.
void shift(CTargetOperations& operations, CTargetEmitters& emitters, CExprOp* a, CExprOp* b, CExprOp* result,
           std::uint16_t width, std::int32_t line, bool left, bool assign) {
    std::uint16_t at = operations.append_increment(a, result, 0);
    at = operations.append_increment(b, result, at);
    if (!shift_operands_ok(a, b, assign, left, line)) {
        // A refused pair still gets its result closed, behind the increments already appended.
        sx_gen::end_lines(result, at);
        return;
    }
    CGenLines out(result, at, line);
    const unsigned n = sx_gen::const_value(b);
    if (assign)
        shift_in_place(out, a, n, left);
    else
        shift_value(emitters, out, a, n, left, width);
    at = operations.append_decrement(a, result, out.position());
    at = operations.append_decrement(b, result, at);
    sx_gen::end_lines(result, at);
    // The result takes the operand's width, not `width`.
    sx_gen::consume(a, b, result, wide(a) ? 16 : 8);
}

}  // namespace

void CSXTarget::gen_shift_left(CExprOp* left, CExprOp* count, CExprOp* result, std::uint16_t width, std::int32_t line) {
    shift(*this, *this, left, count, result, width, line, true, false);
}

void CSXTarget::gen_shift_right(CExprOp* left, CExprOp* count, CExprOp* result, std::uint16_t width,
                                std::int32_t line) {
    shift(*this, *this, left, count, result, width, line, false, false);
}

// `width` has no effect in the assigning forms, since shift_in_place goes by the variable's own
// size.
void CSXTarget::gen_shift_left_assign(CExprOp* left, CExprOp* count, CExprOp* result, std::uint16_t width,
                                      std::int32_t line) {
    shift(*this, *this, left, count, result, width, line, true, true);
}

void CSXTarget::gen_shift_right_assign(CExprOp* left, CExprOp* count, CExprOp* result, std::uint16_t width,
                                       std::int32_t line) {
    shift(*this, *this, left, count, result, width, line, false, true);
}
