// The statements that steer the flow of a function: `if` with `else`, the
// loops `while` and `for` with `break` and `continue`, and `switch` with its
// `case` and `default` labels.
#pragma once

#include <cstdint>

#include "compiler/support/list.h"

class CFunctionBody;
class CStr;
struct CCompileOptions;

// `if (c) S` and `if (c) S1 else S2`; the cursor starts on `if` and ends on
// the first token after the statement. 1, or 0 after a fault (reported).
int compile_if(CFunctionBody* block, CListNode** cursor, const CCompileOptions* options);
// A branch of an `if`: advances past the token at the cursor (the ')' of the
// condition or `else`), then compiles one statement or a braced list.
int compile_controlled_body(CFunctionBody* block, CListNode** cursor, const CCompileOptions* options);
// `break` or `continue` at the cursor: a jump to the innermost enclosing
// loop's (or switch's) label, the cursor moved past the keyword. 1; 0 for any
// other token (the cursor moved to the next ';') or without an enclosing
// loop ("Invalid 'break'", "Invalid 'continue'").
int compile_jump_in_if(CFunctionBody* block, CListNode** cursor);

// `while (c) S`: top label, condition, body, jump back, exit label.
int compile_while(CFunctionBody* block, CListNode** cursor, const CCompileOptions* options);
// `for (init; c; step) S`: init, top label, condition, body, the continue
// label, step, jump back, exit label.
int compile_for(CFunctionBody* block, CListNode** cursor, const CCompileOptions* options);
// A loop's body: advances past the ')' of the loop head, then one statement
// or a braced list, with `break` and `continue` jumping to the labels given.
int compile_loop_body(CFunctionBody* block, CListNode** cursor, const CCompileOptions* options,
                      const char* continue_label, const char* break_label);

// `switch (v) { case n: ... default: ... }`: a chain of tests on a copy of
// the value in a temporary.
int compile_switch(CFunctionBody* block, CListNode** cursor, const CCompileOptions* options);
// One `case n:` or `default:` label with its body, up to the next label or
// the '}' (left for compile_switch). next_test and body_label are null for
// `default`. *ended_in_jump is set when the body ends in a `break`. 1, or 0
// after a fault.
int compile_case(CFunctionBody* block, CListNode** cursor, const CCompileOptions* options, const char* exit_label,
                 const char* next_test, CStr* body_label, std::uint16_t width, int is_default, int* ended_in_jump);
