#include "compiler/codegen/target/gen_lines.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "compiler/codegen/target/target_ops.h"
#include "compiler/codegen/target/temporaries.h"
#include "compiler/support/diagnostics.h"
#include "compiler/support/str.h"

namespace gen_lines {

namespace {

// A line is made in a buffer of this size on the stack and copied once into
// the string it becomes; a longer one is made in the string itself.
constexpr std::size_t LINE_BUFFER = 256;

// The decimal digits of a number, written backwards from the end of the
// buffer; where they begin.
char* decimal(char* end, unsigned value) {
    do {
        *--end = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value);
    return end;
}

// The conversions that code lines use (%s, %d, %u and %%), written without
// the C library's formatter, which cost the code generator a good part of
// its time, into the buffer. The length of the line, or -1 for anything else
// (a flag, a width, another conversion, a null string) or a line that does
// not fit: the caller then formats the line as before.
long format_plain(char (&buffer)[LINE_BUFFER], const char* format, va_list args) {
    std::size_t at = 0;
    const auto put = [&](const char* text, std::size_t n) {
        if (n > LINE_BUFFER - at) return false;
        std::memcpy(buffer + at, text, n);
        at += n;
        return true;
    };
    for (const char* p = format; *p; ++p) {
        const char* text = p;
        while (*p && *p != '%') ++p;
        if (!put(text, static_cast<std::size_t>(p - text))) return -1;
        if (!*p) break;
        char digits[16];
        char* const end = digits + sizeof digits;
        switch (*++p) {
        case 's': {
            const char* s = va_arg(args, const char*);
            if (!s || !put(s, std::strlen(s))) return -1;
            break;
        }
        case 'd': {
            const int value = va_arg(args, int);
            char* first = decimal(end, value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value));
            if (value < 0) *--first = '-';
            if (!put(first, static_cast<std::size_t>(end - first))) return -1;
            break;
        }
        case 'u': {
            char* first = decimal(end, va_arg(args, unsigned));
            if (!put(first, static_cast<std::size_t>(end - first))) return -1;
            break;
        }
        case '%':
            if (!put("%", 1)) return -1;
            break;
        default: return -1;
        }
    }
    return static_cast<long>(at);
}

// format with the arguments in a list: the line, made in the buffer, or in
// `out` when the buffer cannot hold it or the format is not a plain one.
std::string_view format_into(char (&buffer)[LINE_BUFFER], std::string& out, const char* format, va_list args) {
    va_list plain;
    va_copy(plain, args);
    const long done = format_plain(buffer, format, plain);
    va_end(plain);
    if (done >= 0) return {buffer, static_cast<std::size_t>(done)};
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    if (length > 0) {
        out.resize(static_cast<std::size_t>(length));
        std::vsnprintf(out.data(), out.size() + 1, format, again);
    }
    va_end(again);
    return out;
}

}  // namespace

std::string format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    char buffer[LINE_BUFFER];
    std::string out;
    const std::string line(format_into(buffer, out, format, args));
    va_end(args);
    return line;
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

void CGenLines::add(std::string_view line) {
    if (m_full) return;
    CStr* item = m_result->lines.at(m_position);
    if (!item || m_position == 0xFFFF) {
        full();
        return;
    }
    item->assign(line.data(), static_cast<std::int32_t>(line.size()));
    ++m_position;
}

void CGenLines::add_format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    char buffer[LINE_BUFFER];
    std::string out;
    add(format_into(buffer, out, format, args));
    va_end(args);
}

void CGenLines::add_parts(std::string_view first, std::string_view second, std::string_view third) {
    char buffer[LINE_BUFFER];
    if (first.size() + second.size() + third.size() > sizeof buffer) {
        add(std::string(first).append(second).append(third));
        return;
    }
    char* p = buffer;
    for (std::string_view part : {first, second, third}) {
        if (part.empty()) continue;
        std::memcpy(p, part.data(), part.size());
        p += part.size();
    }
    add(std::string_view(buffer, static_cast<std::size_t>(p - buffer)));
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
