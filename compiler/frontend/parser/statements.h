// The statements of a function body: the dispatcher that reads one statement
// and hands it to its compiler, and the statements compiled here: empty
// statements, local declarations, assignments (to scalars, array elements and
// through pointers), compound assignments, increments and decrements,
// expression statements, calls of the program's functions, `return`, nested
// blocks, labels and `goto`, `asm` statements and the preprocessor remnants.
// `if`, `while`, `for` and `switch` are in control_statements.h, the calls of
// the built-in functions in builtins/builtins.h.
#pragma once

#include <cstdint>

#include "compiler/support/list.h"

class CBlock;
class CFunction;
class CFunctionBody;
struct CCompileOptions;

// Compiles one statement at the cursor into the block. width: null, or the
// width of an expression statement (in and out). terminator: the token kind
// that ends the statement (TK_SEMICOLON, or TK_RPAREN for the step of a
// `for`). 1 when handled, also after a fault that was reported and passed
// over; 0 after a fault that could not be passed over (at the end of the
// tokens, in the step of a `for`), and, without a report, at `break`,
// `continue`, `case` and `default`, which the caller takes or refuses.
int compile_statement(CFunctionBody* block, CListNode** cursor, const CCompileOptions* options, std::uint16_t* width,
                      std::uint32_t terminator);

// A declaration inside a body, at its type word kind (`char`, `int`, `const`
// or `void`, which is refused): the cursor ends after the declaration list.
// line: the line of the type word. 1, also after a fault that was reported
// and passed over; 0 when the tokens ran out.
int compile_local_declaration(CFunctionBody* block, CListNode** cursor, const CCompileOptions* options,
                              std::uint32_t kind, int line);

// A `const char*` argument of a call: a string literal or the name of a
// constant array, passed as the number of its hidden table in the reading
// dispatcher and stored into the parameter cell. The cursor starts on the '('
// or ',' before the argument and ends after it. 1, or 0 after a fault
// (reported).
int pass_const_pointer(CBlock* block, CListNode** cursor, const CCompileOptions* options, const char* param_name,
                       int line);
// The arguments of a call of the program's function, stored into its
// parameter variables "param%02d" + name, then the call. The cursor starts
// on '(' and ends on the ';' that follows the ')'. 1, or 0 after a fault
// (reported).
int compile_call(CBlock* block, CListNode** cursor, const CCompileOptions* options, CFunction* callee, int line);

// The `return` statement: the cursor starts on `return` and ends on the ';'.
// A value is computed in the function's result width; the high byte of a
// 16-bit result goes into __ret__hibyte.
int compile_return(CFunctionBody* body, CListNode** cursor, const CCompileOptions* options);

// A statement whose first identifier (after any '*', or after a prefix
// operator) is name: an assignment (`x = e;`, `a[i] = e;`, `*p = e;`, with a
// `++`/`--` before or after the target), or an expression evaluated for its
// effect (`x <<= 2;`, `x &= m;`, `~x;`). A '(' before any '=' makes it a
// call. width: null, or the width of the value (in and out). The cursor ends
// on the terminator, which is left for the caller. 1, or 0 after a fault
// (reported).
int compile_expression_statement(CBlock* block, CListNode** cursor, const CCompileOptions* options, const char* name,
                                 std::uint16_t* width, std::uint32_t terminator);
// `x++;` `x--;` (op 0), or, with op TK_INC or TK_DEC, the `x;` after that
// operator: the one increment or decrement, the cursor left on the ';'. 1
// when handled; 0 with *error 0 when the statement has another shape (the
// cursor has not moved); 0 with *error 1 for an unknown name (not reported)
// or 2 for a fault already reported.
int compile_increment_statement(CBlock* block, CListNode** cursor, std::uint32_t op, int* error);

// The token at the cursor cannot begin a statement where it stands (a number,
// an operator, a stray `else`, or a `case` outside its switch): reported as
// unexpected, naming the token, and the statement it begins is passed over,
// so that its other tokens give no further reports. 1, or 0 when the tokens
// ran out.
int refuse_statement(CFunctionBody* block, CListNode** cursor, std::uint32_t terminator);

// Moves the cursor past the statement that starts there: up to and past its
// ';' (parentheses and braced blocks passed over), or past the '}' of a
// braced block that ends it, with an `else` branch that follows. A '}' that
// closes the enclosing block is not passed. 1, or 0 when the tokens ran out.
// last_line (may be null) receives the line of the last token passed.
int skip_statement(CBlock* block, CListNode** cursor, int* last_line = nullptr);
// Skips the rest of a statement whose fault has been reported, so that its
// tokens give no further reports. 1, or 0 when the tokens ran out: that is a
// fault of its own ("Unexpected end of file"), unless they had run out before.
int skip_failed_statement(CBlock* block, CListNode** cursor, int line);
// After a statement's fault (reported): its remaining tokens are skipped so
// that they give no further reports. Only a statement that ends in ';' can be
// skipped that way; others are left to the caller.
int fail_statement(CBlock* block, CListNode** cursor, std::uint32_t terminator, int line);
// A statement that steers the flow (if, while, for, switch, a nested block)
// and failed after its report: the rest of it, from its first token (start),
// is passed over so that its tokens give no further reports. 1 when it was
// passed over, 0 at the end of the tokens.
int skip_failed_compound(CBlock* block, CListNode** cursor, CListNode* start);
