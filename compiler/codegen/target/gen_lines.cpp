#include "compiler/codegen/target/gen_lines.h"

#include <cstdarg>
#include <cstdio>

#include "compiler/codegen/target/target_ops.h"
#include "compiler/codegen/target/temporaries.h"
#include "compiler/support/diagnostics.h"
#include "compiler/support/str.h"

namespace gen_lines {

std::string format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string out;
    if (length > 0) {
        out.resize(static_cast<std::size_t>(length));
        std::vsnprintf(out.data(), out.size() + 1, format, again);
    }
    va_end(again);
    return out;
}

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

void error(std::int32_t line, const char* text) { report_error(line, message_ring().put_text(text)); }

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

}  // namespace gen_lines
