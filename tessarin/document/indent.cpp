/*
 * Puts tabs before generated C lines. IndentLines adds them only when a line's first character
 * arrives, so "a\n\nb" at level 1 becomes "\ta\n\n\tb".
 */
#include "tessarin/document/indent.h"

std::string Indent(int level) { return level > 0 ? std::string(static_cast<std::size_t>(level), '\t') : std::string(); }

std::string IndentLines(std::string_view text, int level) {
    const std::string prefix = Indent(level);
    std::string out;
    out.reserve(text.size() + prefix.size() * 4);
    bool line_start = true;
    for (char c : text) {
        if (c == '\n') {
            line_start = true;
        } else if (line_start) {
            out += prefix;
            line_start = false;
        }
        out += c;
    }
    return out;
}
