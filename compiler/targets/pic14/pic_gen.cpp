#include "compiler/targets/pic14/pic_gen.h"

#include "compiler/targets/pic14/pic_lines.h"
#include "compiler/codegen/target/target_ops.h"
#include "compiler/codegen/target/temporaries.h"
#include "compiler/support/str.h"
#include "compiler/support/diagnostics.h"

namespace pic_gen {

const char* var_name(CExprOp* op) {
    if (!op || op->lines.count() == 0) return "";
    const CStr* name = op->lines.at(0);
    return name ? name->c_str() : "";
}

std::string ctl(int delta, bool line_end) {
    std::string line = tmp_control_line(delta);
    if (line_end) line += "\r\n";
    return line;
}

std::string literal(const char* mnemonic, unsigned value) {
    return pic_lines::format("\t%s D'%u'", mnemonic, value);
}

void error(std::int32_t line, const char* text) {
    report_error(line, message_ring().put_text(text));
}

void CGenLines::add(const std::string& line) {
    if (m_full) return;
    CStr* item = m_result->lines.at(m_position);
    if (!item || m_position == 0xFFFF) {
        full();
        return;
    }
    item->assign(line.c_str());
    ++m_position;
}

void CGenLines::code(CExprOp* operand) {
    if (!operand || m_full) return;
    // The operand is consumed by the operation: its lines are moved, not
    // copied, so that a long chain of operators does not copy its growing
    // code again at every operator.
    CStrArray& lines = operand->lines;
    const std::int32_t n = lines.leading_lines();
    if (!m_result->lines.take_lines(m_position, lines, n)) {
        full();
        return;
    }
    m_position = static_cast<std::uint16_t>(m_position + n);
}

void CGenLines::full() {
    m_full = true;
    report_expression_too_long(m_line);
}

void end_lines(CExprOp* result, std::uint16_t position) {
    if (position < result->lines.count()) result->lines.at(position)->assign("");
}

void consume(CExprOp* a, CExprOp* b, CExprOp* result, std::uint16_t width) {
    if (a) a->opcode = OP_NONE;
    if (b) b->opcode = OP_NONE;
    result->opcode = OP_CODE;
    result->width = width;
}

const char* bitwise_word(std::int32_t op) {
    switch (op) {
        case OP_AND:
        case OP_AND_ASSIGN: return "and";
        case OP_OR:
        case OP_OR_ASSIGN: return "ior";
        case OP_XOR:
        case OP_XOR_ASSIGN: return "xor";
        default: return nullptr;
    }
}

}  // namespace pic_gen
