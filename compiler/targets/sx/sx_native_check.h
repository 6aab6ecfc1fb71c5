// What the SX post pass checks around the page passes: that the code holds
// only native SX assembly (with the compiler's constant-data lines rewritten
// into a form the SX assemblers take), and that every return table lies where
// its computed jump reaches it. The checks themselves are operations of
// CSXPageFixer; these are what they are built from.
#pragma once

#include <cstddef>
#include <string>

#include "compiler/codegen/lines/sx_data_line.h"


// The line is the data line of a constant array: at least 8 characters,
// "arr" at its start and '_' as its seventh character ("arr%03d_").
bool is_sx_data_line(const char* text);

// The line of a constant array is longer than SX_DATA_LINE_MAX.
bool is_sx_data_line_too_long(const char* text);

// Converts the operand list of a "dw" line (the text after "dw", ended by a
// character below blank) into the SX assemblers' form: numbers (one to five
// digits, followed by a blank or the end) as they are; strings in single
// quotes as quoted runs of their printable characters, with a character
// after a backslash and every character below blank written as its decimal
// code; all joined by commas. False when the list does not convert (then
// `out` holds what was converted so far).
bool convert_sx_data_operands(const char* operands, std::string& out);

// The text is a native SX line: an org or equate line, or an instruction
// that one of the patterns covers in full. For an instruction line (leading
// characters below '!'); other lines are not judged here.
bool is_native_sx_instruction(const char* text);
