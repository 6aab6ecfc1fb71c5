// CSXTarget: the operands of a multiplication or division staged in four new
// temporaries, two bytes each, for the shared multiply and divide
// generators. An 8-bit operand gets a high byte of 0. The operands are
// neither consumed nor incremented here.
#include <string>

#include "compiler/codegen/target/temporaries.h"
#include "compiler/support/diagnostics.h"
#include "compiler/targets/sx/sx_gen.h"
#include "compiler/targets/sx/sx_target.h"

using sx_gen::CGenLines;
using sx_gen::format;
using sx_gen::hi;
using sx_gen::lo;
using sx_gen::load_literal;
using sx_gen::var_name;
using sx_gen::wide;

namespace {

const char* const STORE_NEW = "\tmov _code_tmp_T++++, w";
const char* const CLEAR_NEW = "\tclr _code_tmp_T++++";

// One operand's two bytes into two new temporaries; false for a kind that
// has none.
bool move_operand(CGenLines& out, CExprOp* x, bool high_first) {
    switch (x->opcode) {
    case OP_CONST: {
        const auto low = [&] {
            if (lo(x) != 0) {
                out.add(load_literal(lo(x)));
                out.add(STORE_NEW);
            } else {
                out.add(CLEAR_NEW);
            }
        };
        const auto high = [&] {
            if (wide(x) && hi(x) != 0) {
                out.add(load_literal(hi(x)));
                out.add(STORE_NEW);
            } else {
                out.add(CLEAR_NEW);
            }
        };
        if (high_first)
            high(), low();
        else
            low(), high();
        return true;
    }
    case OP_VAR: {
        const char* name = var_name(x);
        out.add_format("\tbank %s", name);
        const auto low = [&] {
            out.add_format("\tmov w, %s", name);
            out.add(STORE_NEW);
        };
        const auto high = [&] {
            if (wide(x)) {
                out.add_format("\tmov w, %s+1", name);
                out.add(STORE_NEW);
            } else {
                out.add(CLEAR_NEW);
            }
        };
        if (high_first)
            high(), low();
        else
            low(), high();
        return true;
    }
    case OP_CODE:
        out.code(x);
        if (!wide(x)) {
            if (high_first)
                out.add(CLEAR_NEW), out.add(STORE_NEW);
            else
                out.add(STORE_NEW), out.add(CLEAR_NEW);
        } else if (!high_first) {
            // W and the free slot are exchanged: the slot takes the low
            // byte, the high byte goes into the next one.
            out.add("\txor _code_tmp_T++++, w");
            out.add("\txor w, _code_tmp_T====");
            out.add("\txor _code_tmp_T====, w");
            out.add(STORE_NEW);
        } else {
            out.add(std::string(TMP_CONTROL) + "+1");
            out.add(STORE_NEW);
        }
        return true;
    default: return false;
    }
}

}  // namespace

void CSXTarget::gen_move(CExprOp* left, CExprOp* right, CExprOp* result, std::uint16_t* position, std::int32_t line,
                         std::int32_t high_first) {
    CGenLines out(result, *position, line);
    if (!move_operand(out, left, high_first != 0)) report_error(line, "Code error #pic57");
    if (!move_operand(out, right, high_first != 0)) report_error(line, "Code error #pic58");
    *position = out.position();
}
