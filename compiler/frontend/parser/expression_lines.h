// An expression's value in W, compiled straight into a block's lines, and the
// look-ahead patterns that let a statement do without an expression object.
#pragma once

#include <cstdint>

#include "compiler/support/list.h"

class CBlock;
class CVariable;
struct CCompileOptions;
struct CMeasuredExpression;

// Compiles the expression at the cursor into the block's lines: the value
// ends in W (a 16-bit value with its high byte in the first free temporary)
// and the cursor on the token after the expression.
//   skip_first:  pass the current token first;
//   short_form:  a variable incremented or decremented as the whole
//                expression becomes one increment (W then holds nothing);
//   deref_count: '*' already read in front of the expression (leading '*'
//                at the cursor raise it);
//   width:       null or pointing to 0: measured (and stored when there is a
//                pointer); else the width to compile in (8 or 16);
//   terminator:  the token kind that must follow the expression for the
//                short form (0: never the short form);
//   measured:    null, or the tree the caller's width measurement kept.
// 1, or 0 after a fault (reported).
int compile_expression_lines(CBlock* block, CListNode** cursor, const CCompileOptions* options, int skip_first,
                             int short_form, std::uint16_t deref_count, std::uint16_t* width, std::uint32_t terminator,
                             CMeasuredExpression* measured = nullptr);

// A plain variable followed by the operator, or the operator followed by a
// plain variable, then a token of the terminator kind: the variable, or null.
// A plain variable is a RAM scalar: no constant, array, pointer or
// placeholder. The cursor does not move.
CVariable* match_increment(CListNode* start, CBlock* block, std::uint32_t terminator);
CVariable* match_decrement(CListNode* start, CBlock* block, std::uint32_t terminator);
