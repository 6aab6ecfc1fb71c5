// The constant-data lines of the SX chips' native look-up code ("arr000_ dw
// 1 ,2 ,3"): the back end writes them and the SX post pass checks and
// rewrites them, within one length.
#pragma once

#include <cstddef>

// The longest constant-data line, its line end included, that the post pass
// takes: the back end writes a longer table on several lines; a longer line
// written by hand is refused.
inline constexpr std::size_t SX_DATA_LINE_MAX = 511;
