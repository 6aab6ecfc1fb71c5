/*
 * Provides printf-style formatting into a std::string and rounding with ties to even.
 */
#include "components/common/text.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace tessarin {

std::string format_text(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The measuring pass uses up args, so the writing pass needs its own copy.
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string out;
    // A format error or an empty result gives an empty string.
    if (length > 0) {
        std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, again);
        out.assign(buffer.data(), static_cast<std::size_t>(length));
    }
    va_end(again);
    return out;
}

long round_half_even(double x) {
    const double down = std::floor(x);
    const double rest = x - down;
    if (rest < 0.5) return static_cast<long>(down);
    if (rest > 0.5) return static_cast<long>(down) + 1;
    // An exact half: 2.5 gives 2, 3.5 gives 4 and -2.5, with floor -3, gives -2.
    const long whole = static_cast<long>(down);
    return whole % 2 == 0 ? whole : whole + 1;
}

}  // namespace tessarin
