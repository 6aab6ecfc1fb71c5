// CPICTarget: the logical NOT of a variable or of W, and the staging of two
// operands byte by byte in four new temporaries for the multiply and divide
// generators.
#include <string>

#include "compiler/targets/pic14/pic_gen.h"
#include "compiler/targets/pic14/pic_lines.h"
#include "compiler/targets/pic14/pic_target.h"
#include "compiler/codegen/target/temporaries.h"

using pic_gen::CGenLines;
using pic_gen::hi;
using pic_gen::lo;
using pic_gen::var_name;
using pic_gen::wide;
using pic_lines::format;
using pic_lines::text;

namespace {

const char* const CRLF = "\r\n";
const std::string STORE_NEW = std::string("\tmovwf ") + TMP_NEW;
const std::string CLEAR_NEW = std::string("\tclrf ") + TMP_NEW;

// The tail of both boolean operations: W = 1 when Z is set, else 0, and the
// operation's label (its line carries its own line end).
void bool_tail(CLineArray& lines, const std::string& label) {
    lines.add("\tmovlw 1");
    lines.add("\tbtfss STATUS, Z");
    lines.add("\tclrw");
    lines.add(label + CRLF);
}

}  // namespace

CLineArrayPtr CPICTarget::emit_bool_from_w(std::uint16_t width) {
    const std::string label = target_new_label();
    auto lines = std::make_unique<CLineArray>();
    if (width != 16) {
        lines->add("\tandlw D'255'");
        bool_tail(*lines, label);
        return lines;
    }
    // The high byte waits in the first free temporary: W or'ed with it is
    // zero exactly when both bytes are. The result's high byte is 0.
    lines->add(std::string("\tiorwf ") + TMP_NEW + ", W");
    lines->add(tmp_control_line(-1));
    bool_tail(*lines, label);
    lines->add(CLEAR_NEW);
    lines->add(tmp_control_line(-1));
    return lines;
}

CLineArrayPtr CPICTarget::emit_bool_from_var(const char* name, std::uint16_t width) {
    const std::string label = target_new_label();
    auto lines = std::make_unique<CLineArray>();
    lines->add(format("\tmovf %s, F", text(name)));
    if (width != 16) {
        // The label is placed although nothing jumps to it.
        bool_tail(*lines, label);
        return lines;
    }
    // A low byte that is not zero makes the result 0 at once.
    lines->add("\tmovlw 0");
    lines->add("\tbtfss STATUS, Z");
    lines->add(format("\tgoto %s%s", label.c_str(), CRLF));
    lines->add(format("\tmovf %s+1, F", text(name)));
    bool_tail(*lines, label);
    lines->add(CLEAR_NEW);
    lines->add(tmp_control_line(-1));
    return lines;
}

namespace {

// One operand's two temporaries, in the order that high_first selects.
void stage(CGenLines& out, CExprOp* x, bool high_first) {
    switch (x->opcode) {
    case OP_VAR: {
        const std::string name = var_name(x);
        const auto low = [&] {
            out.add("\tmovf " + name + ", W");
            out.add(STORE_NEW);
        };
        const auto high = [&] {
            if (!wide(x)) {
                out.add(CLEAR_NEW);
                return;
            }
            out.add("\tmovf " + name + "+1, W");
            out.add(STORE_NEW);
        };
        if (high_first) {
            high();
            low();
        } else {
            low();
            high();
        }
        break;
    }
    case OP_CONST: {
        const auto low = [&] {
            if (lo(x) == 0) {
                out.add(CLEAR_NEW);
                return;
            }
            out.add_format("\tmovlw D'%u'", lo(x));
            out.add(STORE_NEW);
        };
        const auto high = [&] {
            if (!wide(x)) {
                out.add(CLEAR_NEW);
                return;
            }
            out.add_format("\tmovlw D'%u'", hi(x));
            out.add(STORE_NEW);
        };
        if (high_first) {
            high();
            low();
        } else {
            low();
            high();
        }
        break;
    }
    case OP_CODE:
        out.code(x);
        if (!wide(x)) {
            if (high_first) {
                out.add(CLEAR_NEW);
                out.add(STORE_NEW);
            } else {
                out.add(STORE_NEW);
                out.add(CLEAR_NEW);
            }
        } else if (high_first) {
            // The high byte already waits in the first free temporary.
            out.add(tmp_control_line(1));
            out.add(STORE_NEW);
        } else {
            // Exchange W with the high byte's temporary, then store it.
            out.add_parts("\txorwf ", TMP_NEW, ", F");
            out.add_parts("\txorwf ", TMP_CURRENT, ", W");
            out.add_parts("\txorwf ", TMP_CURRENT, ", F");
            out.add(STORE_NEW);
        }
        break;
    default: break;
    }
}

}  // namespace

void CPICTarget::gen_move(CExprOp* left, CExprOp* right, CExprOp* result, std::uint16_t* position, std::int32_t line,
                          std::int32_t high_first) {
    CGenLines out(result, position ? *position : 0, line);
    CExprOp* const operands[2] = {left, right};
    const char* const errors[2] = {"Code error #pic57", "Code error #pic58"};
    for (int i = 0; i < 2; ++i) {
        CExprOp* x = operands[i];
        if (!x || (x->opcode != OP_VAR && x->opcode != OP_CONST && x->opcode != OP_CODE)) {
            pic_gen::error(line, errors[i]);
            continue;
        }
        stage(out, x, high_first != 0);
    }
    if (position) *position = out.position();
}
