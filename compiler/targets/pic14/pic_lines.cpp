/*
 * Formats in two passes, measuring and then writing; a formatting error gives an empty string.
 */
#include "compiler/targets/pic14/pic_lines.h"

#include <cstdarg>
#include <cstdio>

namespace pic_lines {

std::string format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    // The measuring pass uses up args, so writing needs its own copy.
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

}  // namespace pic_lines
