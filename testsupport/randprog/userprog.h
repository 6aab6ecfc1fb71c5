// Programs written by hand, run like the random ones: the values their
// globals must end with are comment lines of the program itself,
//
//   // expect r = 67            a char
//   // expect16 total = 26417   an int
//   // expect buf = 1 2 4 8     an array's bytes
//
// (decimal, or hexadecimal with 0x). Like a random program, the file marks
// its end with the line `asm: end_of_test` in main, followed by `while (1) ;`.
#pragma once

#include <string>

#include "randprog.h"

namespace zek_randprog {

// The program of the source text; false with the reason when an expect line
// is malformed or there is none.
bool program_from_source(const std::string& text, Program* program, std::string* error);

}  // namespace zek_randprog
