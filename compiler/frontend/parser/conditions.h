// Conditions of `if`, `while` and `switch`: the parenthesised condition
// compiled into W, and the short compare-and-branch forms that the `if` and
// `while` statements take for simple conditions.
#pragma once

#include <cstdint>

#include "compiler/support/list.h"

class CBlock;
class CVariable;
struct CCompileOptions;

// Look-ahead patterns (the cursor does not move). Each skips echoed source
// lines first, fails for terminator 0, and needs the pattern to be followed
// directly by a token of the terminator kind. A variable is a plain RAM
// scalar (no constant, array, pointer or placeholder).
//   a == b / a != b with two variables;
int match_var_eq_var(CListNode* start, CBlock* block, std::uint32_t terminator, CVariable** a, CVariable** b);
int match_var_ne_var(CListNode* start, CBlock* block, std::uint32_t terminator, CVariable** a, CVariable** b);
//   v == c / v != c, a variable and a number in either order;
int match_var_eq_const(CListNode* start, CBlock* block, std::uint32_t terminator, CVariable** v, std::uint16_t* value);
int match_var_ne_const(CListNode* start, CBlock* block, std::uint32_t terminator, CVariable** v, std::uint16_t* value);
//   v & m / m & v, v 8 bits wide and m one of 1, 2, 4, ... 128.
int match_bit_test(CListNode* start, CBlock* block, std::uint32_t terminator, CVariable** v, std::uint16_t* mask);

// Reads the keyword at the cursor, '(', the expression and ')': the value is
// left in W (a 16-bit value with its high byte in the first free temporary)
// and the cursor on the ')'. *width receives the width (8 or 16). 1, or 0
// after a fault (reported).
int compile_condition(CBlock* block, CListNode** cursor, const CCompileOptions* options, std::uint16_t* width);

// The short forms of a condition `a op b` between the parentheses: inside
// points to the first token after '('. When one applies, its lines (a jump to
// false_label when the condition does not hold) are appended, the
// instructions it saves are counted, the cursor (on the keyword) is moved onto
// the ')', and the result is 1; otherwise nothing changes and the result is 0.
int try_condition_fast_path(CBlock* block, CListNode** cursor, CListNode* inside, const CCompileOptions* options,
                            const char* false_label);
