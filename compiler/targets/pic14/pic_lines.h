// Line formatting shared by the 14-bit PIC target's sources.
#pragma once

#include <string>

namespace pic_lines {

// printf into a string of whatever length the line needs.
std::string format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A null text counts as empty.
inline const char* text(const char* s) { return s ? s : ""; }

}  // namespace pic_lines
