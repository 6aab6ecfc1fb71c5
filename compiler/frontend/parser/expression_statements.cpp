// Assignments, increments, decrements and expressions as statements.
#include <cstdint>
#include <string>

#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/codegen/target/target.h"
#include "compiler/codegen/target/target_emitters.h"
#include "compiler/frontend/builtins/builtins.h"
#include "compiler/frontend/compiler/compiler.h"
#include "compiler/frontend/lexer/token.h"
#include "compiler/frontend/parser/cursor.h"
#include "compiler/frontend/parser/declarations.h"
#include "compiler/frontend/parser/expression.h"
#include "compiler/frontend/parser/expression_lines.h"
#include "compiler/frontend/parser/refusals.h"
#include "compiler/frontend/parser/statements.h"
#include "compiler/frontend/symbols/function.h"
#include "compiler/frontend/symbols/variable.h"
#include "compiler/support/diagnostics.h"

namespace {

// The increment or decrement of a whole variable.
void append_step(CBlock* block, const CVariable* v, std::uint32_t op) {
    CTargetEmitters* target = current_target();
    append_lines(*block->ensure_lines(),
                 op == TK_INC ? target->emit_increment(v->table_name(), v->bit_width())
                              : target->emit_decrement(v->table_name(), v->bit_width()),
                 "\r\n", 1);
}

// A token that begins a statement and can continue none.
bool starts_statement(std::uint32_t kind) {
    // Serves the choice of message after `x++`: when one of these follows instead of ';', the
    // likely fault is a missing semicolon.
    switch (kind) {
    case TK_IDENT:
    case TK_RBRACE:
    case TK_IF:
    case TK_WHILE:
    case TK_FOR:
    case TK_SWITCH:
    case TK_RETURN:
    case TK_BREAK:
    case TK_CONTINUE:
    case TK_GOTO:
    case TK_LABEL:
    case TK_ASM:
    case TK_CHAR:
    case TK_INT: return true;
    default: return false;
    }
}

}  // namespace

// With op set, the cursor is on the name after an operator already read, and ';' must follow; with
// op 0 it is on the name of a possible `x++;`. A result of 1 leaves the cursor on the ';'. On 0,
// *error tells why: 0 for another kind of statement, 1 for an unknown name not reported here, 2
// for a fault already reported. The cursor stays in place on each 0.
int compile_increment_statement(CBlock* block, CListNode** cursor, std::uint32_t op, int* error) {
    *error = 0;
    const CToken* t = token_of(*cursor);
    if (!t || t->m_kind != TK_IDENT) return 0;
    CListNode* next = peek_next_token(*cursor);
    if (!next) {
        report_error(t->m_line, "Unexpected end of file");
        *error = 2;
        return 0;
    }
    std::uint32_t step = op;
    int moves = 1;
    if (op == 0) {
        step = token_kind(next);
        // Not a step at all, such as `x = 1;`: *error stays 0, so the caller can try other forms.
        if (step != TK_INC && step != TK_DEC) return 0;
        CListNode* end = peek_next_token(next);
        if (!end) {
            report_error(t->m_line, "Unexpected end of file");
            *error = 2;
            return 0;
        }
        if (token_kind(end) != TK_SEMICOLON) {
            // `x++` with a statement on the next line: the ';' is missing
            // (the look-ahead for an assignment would run into the next
            // statement).
            if (starts_statement(token_kind(end)) && line_of_missing_semicolon(next, end) >= 0) {
                report_error(token_line(next, t->m_line), missing_semicolon_refusal("Invalid last token"));
                *error = 2;
            }
            return 0;
        }
        // `x++;` has two tokens to pass, the name and the operator; for `++x;` only the name is
        // left.
        moves = 2;
    } else if (token_kind(next) != TK_SEMICOLON) {
        return 0;
    }
    const CVariable* v = block->find_symbol(t->m_text.c_str(), 0);
    if (!v) {
        *error = 1;
        return 0;
    }
    if (v->is_array() || v->is_initialised()) {
        // A constant or a whole array has no value to step.
        report_error(t->m_line, "Operation can not be used by const variable");
        *error = 2;
        return 0;
    }
    // Lines are added and the cursor is moved only once every check has passed.
    append_step(block, v, step);
    for (int i = 0; i < moves; ++i) advance_token(block, cursor);
    return 1;
}

// Scans ahead from the token after the operand's first one, and the first telling token decides
// the form: '=' an assignment, '(' a call, the terminator an expression evaluated for its effect.
// In `x = f(1);` the '=' comes before the '(', so it is an assignment. `name` is supplied by the
// caller and is what the lookups use, not the token under the cursor.
int compile_expression_statement(CBlock* block, CListNode** cursor, const CCompileOptions* options, const char* name,
                                 std::uint16_t* width, std::uint32_t terminator) {
    CListNode* first = *cursor;
    const int line = token_line(first, 0);
    std::uint16_t deref = 0;
    while (token_kind(*cursor) == TK_STAR) {
        ++deref;
        if (!advance_token(block, cursor)) {
            report_error(line, "Unexpected end of file");
            return 0;
        }
    }
    CListNode* operand = *cursor;
    // Kept for the assignment path: in `++x = 1;` this token is the operator, and the cursor has
    // moved past it by the time the '=' is found.
    const std::uint32_t first_kind = token_kind(operand);
    if (!advance_token(block, cursor)) {
        report_error(line, "Unexpected end of file");
        return 0;
    }

    // Only n moves in this loop. The cursor stays just after the operand's first token, where the
    // call and assignment paths expect it.
    for (CListNode* n = *cursor;; n = peek_next_token(n)) {
        if (!n) {
            report_error(line, "Unexpected end of file");
            return 0;
        }
        const std::uint32_t k = token_kind(n);
        if (k == TK_ASSIGN) break;
        // The test concerns `name`, whatever stands before the parenthesis. In `x + (1);` with a
        // variable x, no function or built-in is found, and the report is "Unexpected variable
        // 'x'".
        if (k == TK_LPAREN) {
            if (CFunction* callee = current_compiler().find_function(name)) {
                // A delay routine that an earlier call made takes each later
                // call as the built-in, which knows the routine's smallest
                // argument.
                if (callee->is_cycle_counted() && builtin_result_type(name))
                    return compile_builtin_call(block, cursor, options, name);
                // The cursor stands on the name's successor: the '('.
                return compile_call(block, cursor, options, callee, line);
            }
            // A built-in, unless the program has a function of that name.
            if (builtin_result_type(name)) return compile_builtin_call(block, cursor, options, name);
            if (!block->find_symbol(name, 0))
                report_error(line, unexpected_identifier_refusal(name));
            else
                report_error(line, message_ring().format_str("Unexpected variable '%s'", name));
            return 0;
        }
        // A ')' or ';' that is not the terminator is passed over and the scan goes on.
        if ((k == TK_SEMICOLON || k == TK_RPAREN) && k == terminator) {
            // An expression evaluated for its effect.
            *cursor = first;
            int parsed = 1;
            CMeasuredExpression measured;
            // Measuring starts at the operand, behind the stars, so it needs their count. A
            // nonzero width from the caller skips the measuring.
            std::uint16_t w =
                width && *width ? *width : measure_expression_width(block, operand, options, deref, &parsed, &measured);
            if (width) *width = w;
            if (w != 8 && w != 16) {
                // An expression that did not parse has had its report.
                if (parsed) report_error(line, "General error");
                return 0;
            }
            // The cursor is back on the first star, so the stars are counted again there and 0 is
            // passed: for `**p;` measuring got 2, and this call reaches 2 by itself. Since w is 8
            // or 16 by now, nothing is measured twice.
            return compile_expression_lines(block, cursor, options, 0, 1, 0, &w, terminator, &measured);
        }
    }

    // An assignment.
    CVariable* v = block->find_symbol(name, 0);
    if (!v) {
        report_error(line, undefined_identifier_refusal(name));
        return 0;
    }
    const std::uint32_t prefix = first_kind == TK_INC || first_kind == TK_DEC ? first_kind : 0;
    // With a prefix the cursor is still on the name; this move brings it to the '=' or to a second
    // operator.
    if (prefix && !advance_token(block, cursor)) {
        report_error(line, "Unexpected end of file");
        return 0;
    }
    std::uint32_t postfix = 0;
    const std::uint32_t k = token_kind(*cursor);
    if (k == TK_INC || k == TK_DEC) {
        // `++x++ = 1` is refused: one step, before or after, is the limit.
        if (prefix) {
            report_error(token_line(*cursor, line), "General error");
            return 0;
        }
        postfix = k;
        if (!advance_token(block, cursor)) {
            report_error(line, "Unexpected end of file");
            return 0;
        }
    }
    // Tested before the first step is emitted, so a refused statement adds no lines here.
    if ((prefix || postfix) && (v->is_initialised() || v->is_array())) {
        report_error(line, "Operation can not be used by const variable");
        return 0;
    }
    // The prefix step goes in front of the assignment's code and the postfix step behind it. So
    // `*++p = 1` stores through the raised pointer, while `*p++ = 1` stores through the old one
    // and raises it afterwards.
    if (prefix) append_step(block, v, prefix);
    if (!assign_variable(block, cursor, v->bit_width(), name, options, 0, deref, v)) return 0;
    if (width) *width = v->bit_width();
    if (postfix) append_step(block, v, postfix);
    const CToken* end = token_of(*cursor);
    if (!end) {
        report_error(line, "Unexpected end of file");
        return 0;
    }
    if (end->m_kind != terminator) {
        // A missing ';' is looked for only when ';' is the terminator, and is reported on the line
        // where it belongs; -1 selects the message about the token found instead.
        if (const int at = terminator == TK_SEMICOLON ? line_of_missing_semicolon(first, *cursor) : -1; at >= 0)
            report_error(at, missing_semicolon_refusal("Invalid last token"));
        else
            report_error(end->m_line, expression_end_refusal("Invalid last token", *cursor));
        return 0;
    }
    return 1;
}
