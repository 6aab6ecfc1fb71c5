// Line formatting shared by the 14-bit PIC target's sources.
#pragma once

#include <string>

#include "compiler/codegen/target/gen_lines.h"

namespace pic_lines {

// printf into a string of whatever length the line needs.
using gen_lines::format;

// A null text counts as empty.
inline const char* text(const char* s) { return s ? s : ""; }

}  // namespace pic_lines
