// CPICTarget: &, | and ^, and the compound assignments &=, |= and ^=.
//
// A 16-bit operation combines the high bytes first and parks them in the
// first free temporary, then combines the low bytes in W.
#include <optional>
#include <string>
#include <utility>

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

// "\t<op>lw D'n'" and "\t<op>wf <register>, W".
std::string with_literal(const char* word, unsigned value) { return format("\t%slw D'%u'", word, value); }
// The W destination leaves the register unchanged and puts the combined byte in W. With the word
// "and" and the register "x+1" the line reads "andwf x+1, W".
std::string with_register(const char* word, const std::string& reg) {
    return format("\t%swf %s, W", word, reg.c_str());
}

// The last two cases share the default safely: gen_bitwise_assign asks for this text only after it
// has refused any op outside the three assignments.
const char* assign_operator_text(std::int32_t op) {
    switch (op) {
    case OP_AND_ASSIGN: return "&=";
    case OP_OR_ASSIGN: return "|=";
    default: return "^=";
    }
}

}  // namespace

// Leaves the low byte of the result in W and, for a 16-bit result, the high byte in the first free
// temporary. The operands may change places freely, because all three operations are commutative.
void CPICTarget::gen_bitwise_op(CExprOp* left, CExprOp* right, CExprOp* result, std::int32_t op, std::uint16_t width,
                                std::int32_t line) {
    // A null word marks an op this method cannot translate. The check stays outside the lambda,
    // but the refusal has to wait until write runs.
    const char* word = (op == OP_AND || op == OP_OR || op == OP_XOR) ? pic_gen::bitwise_word(op) : nullptr;
    // Refused after the operands' increments, which stay in the result.
    const auto write = [&](CGenLines& out, CExprOp*& a, CExprOp*& b) -> std::optional<std::uint16_t> {
        if (!word) {
            pic_gen::error(line, "Code error #pic3");
            return std::nullopt;
        }
        std::uint16_t result_width = 16;

        if (!wide(a) && !wide(b)) {
            // Both 8 bits: a code operand comes first.
            if (a->opcode != OP_CODE && b->opcode == OP_CODE) std::swap(a, b);
            // After the swap, a is a code operand whenever either of the two is, so at most one
            // value has to be parked below.
            switch (a->opcode) {
            case OP_VAR: out.add_format("\tmovf %s, W", var_name(a)); break;
            case OP_CONST: out.add(pic_gen::literal("movlw", lo(a))); break;
            case OP_CODE: out.code(a); break;
            default: pic_gen::error(line, "Code error #pic4"); break;
            }
            switch (b->opcode) {
            case OP_VAR: out.add(with_register(word, var_name(b))); break;
            case OP_CONST: out.add(with_literal(word, lo(b))); break;
            case OP_CODE:
                // a waits in a temporary while b's code runs.
                out.add_parts("\tmovwf ", TMP_NEW);
                out.code(b);
                out.add(with_register(word, TMP_RELEASE));
                break;
            default: pic_gen::error(line, "Code error #pic5"); break;
            }
            // The caller wants 16 bits, so the missing high byte is written as 0. clrf leaves W
            // alone, and the count goes back by one so that this temporary is again the first free
            // one, where a high byte is expected.
            if (width == 16) {
                out.add_parts("\tclrf ", TMP_NEW);
                out.add(ctl(-1, true));
            }
            result_width = 8;
        } else if (a->opcode == OP_CODE && b->opcode == OP_CODE) {
            pic_gen::error(line, pic_gen::TOO_COMPLICATED);
        } else {
            // From here on only a can be a code operand, which is why the switches on b need no
            // case for it.
            if (b->opcode == OP_CODE) std::swap(a, b);
            // High bytes into the first free temporary.
            switch (a->opcode) {
            case OP_CONST: out.add(wide(a) ? pic_gen::literal("movlw", hi(a)) : "\tmovlw 0"); break;
            case OP_VAR: out.add(wide(a) ? format("\tmovf %s+1, W", var_name(a)) : "\tmovlw 0"); break;
            case OP_CODE:
                // The code leaves low a in W and, if it is wide, high a in t0. Stepping the count
                // over t0 makes the next store go to t1, so low a is parked without overwriting
                // high a.
                out.code(a);
                out.add(ctl(1, false));
                out.add_parts("\tmovwf ", TMP_NEW);
                if (wide(a)) {
                    // Stepping back by one makes t0 the current temporary again: W = high a, and
                    // the count is back where it started.
                    out.add(ctl(-1, false));
                    out.add_parts("\tmovf ", TMP_RELEASE, ", W");
                } else {
                    // An 8-bit value has no high byte in a temporary: it is 0.
                    out.add(ctl(-2, false));
                    out.add("\tmovlw 0");
                }
                break;
            default: pic_gen::error(line, "Internal error"); break;
            }
            switch (b->opcode) {
            // An 8-bit b has a high byte of 0. The operation is still written, since "and" with 0
            // must clear the high byte, while "or" and "xor" with 0 keep that of a.
            case OP_CONST: out.add(wide(b) ? with_literal(word, hi(b)) : format("\t%slw 0", word)); break;
            case OP_VAR:
                out.add(wide(b) ? with_register(word, std::string(var_name(b)) + "+1") : format("\t%slw 0", word));
                break;
            default: break;
            }
            // t0 may still hold high a, but that has been used by now, so the high result can take
            // its place. The count is then taken back, so t0 counts as free while the low bytes
            // are combined in W.
            out.add_parts("\tmovwf ", TMP_NEW);
            out.add(ctl(-1, false));
            // Low bytes in W.
            switch (a->opcode) {
            case OP_CONST: out.add(pic_gen::literal("movlw", lo(a))); break;
            case OP_VAR: out.add_format("\tmovf %s, W", var_name(a)); break;
            case OP_CODE:
                // Low a was parked in t1 whether a was wide or not, so the count steps over t0 to
                // read it and then returns to its start. For a code value of 0x1234 and the
                // constant 0x0F0F under &, t0 already holds 0x02, and W becomes 0x34 & 0x0F =
                // 0x04, giving 0x0204.
                out.add(ctl(1, false));
                out.add_parts("\tmovf ", TMP_NEW, ", W");
                out.add(ctl(-2, false));
                break;
            default: break;
            }
            switch (b->opcode) {
            case OP_CONST: out.add(with_literal(word, lo(b))); break;
            case OP_VAR: out.add(with_register(word, var_name(b))); break;
            default: break;
            }
        }
        return result_width;
    };
    gen_lines::two_operand_lines<CGenLines>(*this, left, right, result, line, write);
}

// Works on the variable in place, one byte at a time, with F as the destination, so no separate
// store is needed.
void CPICTarget::gen_bitwise_assign(CExprOp* left, CExprOp* right, CExprOp* result, std::int32_t op,
                                    std::uint16_t width, std::int32_t line) {
    const char* word =
        (op == OP_AND_ASSIGN || op == OP_OR_ASSIGN || op == OP_XOR_ASSIGN) ? pic_gen::bitwise_word(op) : nullptr;
    // Refused after the operands' increments, which stay in the result.
    const auto write = [&](CGenLines& out, CExprOp*& a, CExprOp*& b) -> std::optional<std::uint16_t> {
        if (!word) {
            pic_gen::error(line, "Code error #pic3");
            return std::nullopt;
        }
        // The instructions written below name the left operand as their destination register, so
        // anything but a variable is refused.
        if (a->opcode != OP_VAR) {
            report_error(line, message_ring().format_str(pic_gen::LEFT_NOT_VARIABLE, assign_operator_text(op)));
            return std::nullopt;
        }
        const std::string name = var_name(a);
        // Only the low byte of b matters for an 8-bit variable: with the constant 0x1234 the
        // operand is 0x34, or D'52'. If b is a wide code operand, its high byte is simply not
        // read.
        if (!wide(a)) {
            switch (b->opcode) {
            case OP_VAR: out.add_format("\tmovf %s, W", var_name(b)); break;
            case OP_CONST: out.add(pic_gen::literal("movlw", lo(b))); break;
            case OP_CODE: out.code(b); break;
            default: pic_gen::error(line, "Code error #pic5"); break;
            }
            out.add_format("\t%swf %s, F", word, name.c_str());
            if (width == 16) {
                out.add_parts("\tclrf ", TMP_NEW);
                out.add(ctl(-1, true));
            }
        } else if (b->opcode == OP_CODE) {
            pic_gen::error(line, pic_gen::TOO_COMPLICATED);
        } else {
            const bool known = b->opcode == OP_VAR || b->opcode == OP_CONST;
            if (!known) pic_gen::error(line, "Code error #pic5");
            // An 8-bit variable b supplies 0 for the high byte, so &= clears the high byte of a,
            // and |= and ^= keep it.
            if (b->opcode == OP_VAR)
                out.add(wide(b) ? format("\tmovf %s+1, W", var_name(b)) : "\tmovlw 0");
            else if (b->opcode == OP_CONST)
                out.add(pic_gen::literal("movlw", hi(b)));
            // Each byte is loaded right before it is combined and no carry passes between the two,
            // so a and b may be the same variable: x ^= x clears both bytes.
            out.add_format("\t%swf %s+1, F", word, name.c_str());
            if (b->opcode == OP_VAR)
                out.add_format("\tmovf %s, W", var_name(b));
            else if (b->opcode == OP_CONST)
                out.add(pic_gen::literal("movlw", lo(b)));
            out.add_format("\t%swf %s, F", word, name.c_str());
        }
        return a->width;
    };
    gen_lines::two_operand_lines<CGenLines>(*this, left, right, result, line, write);
}
