// CSXTarget: &, |, ^, their compound assignments and ~.
//
// An 8-bit result in an expression evaluated at 16 bits leaves a zero high
// byte in the pending temporary.
#include <string>
#include <utility>

#include "compiler/codegen/target/temporaries.h"
#include "compiler/support/diagnostics.h"
#include "compiler/support/str.h"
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

// Turns the bitwise operators into SX assembly lines, one byte at a time through W. A computed
// value has its low byte in W and, at 16 bits, its high byte in the pending temporary, so the high
// byte is worked out first. In the temporary's name, ++++ uses the slot at the current position
// and then steps up, ---- steps down and uses that slot, and ctl moves the position alone; a
// sequence has to end at the position it began with. The two-operand forms pass a line writer to
// gen_lines::two_operand_lines, while ~ opens and closes its own lines.
const char* const STORE_NEW = "\tmov _code_tmp_T++++, w";

// The instruction word of &, | and ^ (and of their compound assignments);
// null for any other operation code.
const char* bitwise_word(std::int32_t op) {
    switch (op) {
    case OP_AND:
    case OP_AND_ASSIGN: return "and";
    case OP_OR:
    case OP_OR_ASSIGN: return "or";
    case OP_XOR:
    case OP_XOR_ASSIGN: return "xor";
    default: return nullptr;
    }
}

// The clear leaves W, and so the low byte, alone. Stepping back by one makes the cleared slot the
// pending one again; without it the reader would look for the high byte one slot too far.
void zero_high_byte(CGenLines& out) {
    out.add("\tclr _code_tmp_T++++");
    out.add(ctl(-1, true));
}

// The operand of one of the operations: the operand itself, or the second
// argument of a unary call; null when both are given.
CExprOp* unary_operand(CExprOp* first, CExprOp* second) {
    // Null also comes back when neither is given, so the caller needs only one test.
    if (first && second) return nullptr;
    return first ? first : second;
}

}  // namespace

void CSXTarget::gen_bitwise_op(CExprOp* left, CExprOp* right, CExprOp* result, std::int32_t op, std::uint16_t width,
                               std::int32_t line) {
    const char* word = bitwise_word(op);
    // bitwise_word accepts the compound assignments too, so the second test turns them away. It
    // relies on the plain codes not lying above OP_XOR and the compound ones lying above it.
    if (!word || op > OP_XOR) {
        report_error(0, "Code error #e2");
        return;
    }
    const auto write = [&](CGenLines& out, CExprOp*& a, CExprOp*& b) -> std::uint16_t {
        const std::string w = word;

        if (!wide(a) && !wide(b)) {
            // The operators commute, so a lone computed operand goes first: its value is then
            // already in W and needs no temporary.
            if (a->opcode != OP_CODE && b->opcode == OP_CODE) std::swap(a, b);
            switch (a->opcode) {
            case OP_VAR: out.banked(var_name(a), format("\tmov w, %s", var_name(a))); break;
            case OP_CONST: out.add(load_literal(lo(a))); break;
            case OP_CODE: out.code(a); break;
            default: report_error(0, "Code error #e3"); break;
            }
            switch (b->opcode) {
            case OP_VAR: out.banked(var_name(b), format("\t%s w, %s", word, var_name(b))); break;
            case OP_CONST: out.add_format("\t%s w, #%u", word, lo(b)); break;
            case OP_CODE:
                // Both operands are computed here. The first is parked because the code of the
                // second overwrites W; the ---- below reads it back and frees its slot.
                out.add(STORE_NEW);
                out.code(b);
                out.add_format("\t%s w, _code_tmp_T----", word);
                break;
            default: report_error(0, "Code error #e4"); break;
            }
            if (width == 16) zero_high_byte(out);
        } else if (a->opcode == OP_CODE && b->opcode == OP_CODE) {
            sx_gen::error(line, sx_gen::TOO_COMPLICATED);
        } else {
            // At most one operand is computed here, and after the swap it can only be a. That is
            // why the steps for b handle just constants and variables.
            if (b->opcode == OP_CODE) std::swap(a, b);
            // The high bytes.
            switch (a->opcode) {
            case OP_CONST: out.add(wide(a) ? load_literal(hi(a)) : std::string("\tmov w, #0")); break;
            case OP_VAR: out.load_high_byte(a); break;
            case OP_CODE:
                // The low byte is parked above the high byte's slot. An 8-bit
                // value's high byte is 0, whatever that slot holds.
                out.code(a);
                // With d as the pending slot, the low byte goes to d+1 and the position to d+2. A
                // 16-bit value steps back to d+1 and reads d with ----; an 8-bit one steps
                // straight back to d. Both ways end at d, where the high result is stored.
                out.add(ctl(1, false));
                out.add("\tmov _code_tmp_T++++, W");
                if (wide(a)) {
                    out.add(ctl(-1, false));
                    out.add("\tmov W, _code_tmp_T----");
                } else {
                    out.add(ctl(-2, false));
                    out.add("\tmov w, #0");
                }
                break;
            default: report_error(line, "General error"); break;
            }
            // An 8-bit b still takes part, with a high byte of 0: "and" clears the high result,
            // "or" and "xor" keep a's. For 0x1234 & 0x0F the high byte is 0x12 & 0 = 0 and the low
            // byte 0x34 & 0x0F = 4.
            if (b->opcode == OP_CONST)
                out.add_format("\t%s w, #%u", word, wide(b) ? hi(b) : 0u);
            else if (b->opcode == OP_VAR && wide(b))
                out.banked(var_name(b), format("\t%s w, %s+1", word, var_name(b)));
            else if (b->opcode == OP_VAR)
                out.add_format("\t%s w, #0", word);
            out.add(STORE_NEW);
            // Back to d, so that the high result just stored is the pending temporary while W
            // takes the low bytes.
            out.add(ctl(-1, false));
            // The low bytes.
            switch (a->opcode) {
            case OP_CONST: out.add(load_literal(lo(a))); break;
            case OP_VAR: out.banked(var_name(a), format("\tmov w, %s", var_name(a))); break;
            case OP_CODE:
                // Fetches the low byte parked at d+1, which moves the position to d+2, then
                // returns to d.
                out.add(ctl(1, false));
                out.add("\tmov W, _code_tmp_T++++");
                out.add(ctl(-2, false));
                break;
            default: report_error(line, "General error"); break;
            }
            if (b->opcode == OP_CONST)
                out.add_format("\t%s w, #%u", word, lo(b));
            else if (b->opcode == OP_VAR)
                out.banked(var_name(b), format("\t%s w, %s", word, var_name(b)));
        }
        // The width follows the operands, not the width asked for: two bytes give 8 even when a
        // zero high byte was added.
        return wide(a) || wide(b) ? 16 : 8;
    };
    gen_lines::two_operand_lines<CGenLines>(*this, left, right, result, line, write);
}

void CSXTarget::gen_bitwise_assign(CExprOp* left, CExprOp* right, CExprOp* result, std::int32_t op, std::uint16_t width,
                                   std::int32_t line) {
    const char* word = bitwise_word(op);
    // The mirror of the test in gen_bitwise_op: plain operators have a word as well and are turned
    // away by their lower codes.
    if (!word || op < OP_AND_ASSIGN) {
        report_error(line, "Code error #pic3");
        return;
    }
    if (left->opcode != OP_VAR) {
        const char* shown = op == OP_AND_ASSIGN ? "&=" : op == OP_OR_ASSIGN ? "|=" : "^=";
        report_error(line, message_ring().format_str(sx_gen::LEFT_NOT_VARIABLE, shown));
        return;
    }
    const auto write = [&](CGenLines& out, CExprOp*& a, CExprOp*& b) -> std::uint16_t {
        const char* name = var_name(a);
        // Only for variables and constants; a computed b has its low byte in W once its own code
        // has run.
        const auto load_low = [&] {
            switch (b->opcode) {
            case OP_VAR: out.banked(var_name(b), format("\tmov w, %s", var_name(b))); break;
            case OP_CONST: out.add(load_literal(lo(b))); break;
            default: report_error(line, "Code error #pic5"); break;
            }
        };

        // An 8-bit target uses just the low byte of b, whatever b's width: with 0x0180 on the
        // right, |= applies 0x80 and drops the 1.
        if (!wide(a)) {
            if (b->opcode == OP_CODE)
                out.code(b);
            else
                load_low();
            out.banked(name, format("\t%s %s, w", word, name));
            if (width == 16) zero_high_byte(out);
        } else if (b->opcode == OP_CODE) {
            sx_gen::error(line, sx_gen::TOO_COMPLICATED);
        } else {
            switch (b->opcode) {
            case OP_VAR: out.load_high_byte(b); break;
            case OP_CONST: out.add(load_literal(hi(b))); break;
            default: report_error(line, "Code error #pic5"); break;
            }
            // No carry passes between the bytes of a bitwise operation, so each half goes through
            // W separately. The operation works on the variable in place and needs no temporary.
            out.banked(name, format("\t%s %s+1, w", word, name));
            load_low();
            out.banked(name, format("\t%s %s, w", word, name));
        }
        return wide(a) ? 16 : 8;
    };
    gen_lines::two_operand_lines<CGenLines>(*this, left, right, result, line, write);
}

// Complements the operand at its own width and then widens: ~ of the byte 0x0F at 16 bits is
// 0x00F0, not 0xFFF0.
void CSXTarget::gen_negate(CExprOp* operand, CExprOp* none, CExprOp* result, std::int32_t, std::uint16_t width,
                           std::int32_t line) {
    CExprOp* x = unary_operand(operand, none);
    if (!x) {
        report_error(0, "Code error #target1");
        return;
    }
    std::uint16_t at = append_increment(x, result, 0);
    CGenLines out(result, at, line);
    const bool is16 = wide(x);
    switch (x->opcode) {
    case OP_CONST:
        if (is16) {
            // The mask cuts the complement, formed in a wider integer, back to a byte. For 0x1234
            // the high byte is 237 (0xED) and the low byte 203 (0xCB).
            out.add_format("\tmov w,#%u", ~hi(x) & 0xFFu);
            out.add(STORE_NEW);
            out.add(ctl(-1, true));
        }
        out.add(load_literal(~lo(x) & 0xFFu));
        break;
    case OP_VAR:
        if (is16) {
            out.banked(var_name(x), format("\tmov w, /%s+1", var_name(x)));
            out.add(STORE_NEW);
            out.add(ctl(-1, true));
            // Written without banked(): it relies on the bank chosen for the high byte's line
            // above still being selected.
            out.add_format("\tmov w, /%s", var_name(x));
        } else {
            out.banked(var_name(x), format("\tmov w, /%s", var_name(x)));
        }
        break;
    case OP_CODE:
        out.code(x);
        if (is16) {
            // Inverts the high byte in its slot, because W is holding the low byte; the step back
            // keeps that slot pending.
            out.add("\tnot _code_tmp_T++++");
            out.add(ctl(-1, true));
        }
        out.add("\txor w, #255");
        break;
    default: break;
    }
    // The complement of a byte is a byte: at 16 bits its high byte is 0.
    if (!is16 && width == 16) zero_high_byte(out);
    // Continues from the position the lines above reached. The operand is still needed here, so
    // consume comes last.
    at = append_decrement(x, result, out.position());
    sx_gen::end_lines(result, at);
    sx_gen::consume(x, nullptr, result, is16 ? 16 : 8);
}
