// Small text and number helpers of the components' generated code and counts.
#pragma once

#include <string>

namespace tessarin {

// Formats like the C library's printf ("%#.2x" gives 0x08, and 00 for 0).
std::string format_text(const char* format, ...) __attribute__((format(printf, 1, 2)));
// x rounded to the nearest whole number, halves to the even neighbour.
long round_half_even(double x);

}  // namespace tessarin
