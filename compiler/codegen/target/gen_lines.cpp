#include "compiler/codegen/target/gen_lines.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "compiler/codegen/target/target_ops.h"
#include "compiler/codegen/target/temporaries.h"
#include "compiler/support/diagnostics.h"
#include "compiler/support/str.h"

namespace gen_lines {

namespace {

// The conversions that code lines use (%s, %d, %u and %%), written without
// the C library's formatter, which cost the code generator a good part of
// its time. False, with the output half written, for anything else (a flag,
// a width, another conversion, a null string): the caller then formats the
// line as before.
bool format_plain(std::string& out, const char* format, va_list args) {
    for (const char* p = format; *p; ++p) {
        const char* text = p;
        while (*p && *p != '%') ++p;
        out.append(text, static_cast<std::size_t>(p - text));
        if (!*p) break;
        switch (*++p) {
        case 's': {
            const char* s = va_arg(args, const char*);
            if (!s) return false;
            out += s;
            break;
        }
        case 'd': out += std::to_string(va_arg(args, int)); break;
        case 'u': out += std::to_string(va_arg(args, unsigned)); break;
        case '%': out.push_back('%'); break;
        default: return false;
        }
    }
    return true;
}

}  // namespace

std::string format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string out;
    va_list plain;
    va_copy(plain, args);
    const bool done = format_plain(out, format, plain);
    va_end(plain);
    if (done) {
        va_end(args);
        return out;
    }
    out.clear();
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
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
