/*
 * Recognises short conditions by looking at the tokens and turns conditions into output lines. The
 * matchers look ahead past echoed source lines without moving a cursor, and accept only two
 * operands, one operator and the terminator. try_condition_fast_path tries them in turn and
 * appends the target's lines for the first that fits. When it returns 0 it has appended nothing
 * and left the cursor alone, so compile_condition can still compile the same tokens as a full
 * expression.
 */
#include "compiler/frontend/parser/conditions.h"

#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/codegen/target/target.h"
#include "compiler/frontend/compiler/compiler.h"
#include "compiler/codegen/options/options.h"
#include "compiler/frontend/lexer/token.h"
#include "compiler/frontend/parser/cursor.h"
#include "compiler/frontend/parser/expression_lines.h"
#include "compiler/frontend/symbols/block.h"
#include "compiler/frontend/symbols/variable.h"
#include "compiler/support/str.h"
#include "compiler/support/diagnostics.h"

namespace {

// Null unless the token names a symbol that passes every test below, or when there is no block to
// search. The matchers rely on this to refuse arrays, const variables and the like, which then
// fall to the general path.
CVariable* plain_variable(CBlock* block, const CListNode* node) {
    const CToken* t = token_of(node);
    if (!t || t->m_kind != TK_IDENT || !block) return nullptr;
    CVariable* v = block->find_symbol(t->m_text.c_str(), 0);
    if (!v || v->is_array() || v->is_initialised() || v->is_const() || v->is_placeholder()) return nullptr;
    return v;
}

// The three tokens of `a op b` and the terminator after them; 0 when the
// list ends early or the terminator does not follow.
int three_tokens(CListNode* start, std::uint32_t terminator, std::uint32_t op, CListNode** a, CListNode** b) {
    // Kinds start at 1, so a terminator of 0 names no token and can match nothing.
    if (terminator == 0) return 0;
    CListNode* first = skip_source_lines(start);
    CListNode* second = peek_next_token(first);
    CListNode* third = peek_next_token(second);
    CListNode* after = peek_next_token(third);
    if (!first || !second || !third || !after) return 0;
    if (token_kind(second) != op || token_kind(after) != terminator) return 0;
    *a = first;
    *b = third;
    return 1;
}

// The operator of `a op b` when the terminator follows the three tokens;
// 0 when the list ends early or the terminator does not follow.
std::uint32_t middle_operator(CListNode* start, std::uint32_t terminator) {
    if (terminator == 0) return 0;
    CListNode* first = skip_source_lines(start);
    CListNode* second = peek_next_token(first);
    CListNode* third = peek_next_token(second);
    CListNode* after = peek_next_token(third);
    // For `a + b == c)` the fourth token is `==`, not the terminator, so the result is 0 and
    // longer expressions drop out here.
    if (!first || !second || !third || !after || token_kind(after) != terminator) return 0;
    return token_kind(second);
}

// Gives the operands in source order. The outputs are written only when both names qualify, so a
// failed match leaves the caller's pointers as they were.
int match_two_variables(CListNode* start, CBlock* block, std::uint32_t terminator, std::uint32_t op, CVariable** a,
                        CVariable** b) {
    CListNode *x = nullptr, *y = nullptr;
    if (!three_tokens(start, terminator, op, &x, &y)) return 0;
    CVariable* va = plain_variable(block, x);
    CVariable* vb = plain_variable(block, y);
    if (!va || !vb) return 0;
    *a = va;
    *b = vb;
    return 1;
}

// Takes the number on either side: `5 == x` and `x == 5` both give x and 5. The order is lost,
// which is harmless for `==`, `!=` and `&`; an operator such as `<` could not be matched this way.
int match_variable_and_number(CListNode* start, CBlock* block, std::uint32_t terminator, std::uint32_t op,
                              CVariable** v, std::uint16_t* value) {
    CListNode *x = nullptr, *y = nullptr;
    if (!three_tokens(start, terminator, op, &x, &y)) return 0;
    CListNode* number = nullptr;
    CListNode* name = nullptr;
    if (token_kind(x) == TK_NUMBER && token_kind(y) == TK_IDENT) {
        number = x;
        name = y;
    } else if (token_kind(x) == TK_IDENT && token_kind(y) == TK_NUMBER) {
        number = y;
        name = x;
    } else {
        return 0;
    }
    CVariable* found = plain_variable(block, name);
    if (!found) return 0;
    *v = found;
    *value = token_of(number)->m_value;
    return 1;
}

}  // namespace

int match_var_eq_var(CListNode* start, CBlock* block, std::uint32_t terminator, CVariable** a, CVariable** b) {
    return match_two_variables(start, block, terminator, TK_EQ, a, b);
}

int match_var_ne_var(CListNode* start, CBlock* block, std::uint32_t terminator, CVariable** a, CVariable** b) {
    return match_two_variables(start, block, terminator, TK_NE, a, b);
}

int match_var_eq_const(CListNode* start, CBlock* block, std::uint32_t terminator, CVariable** v, std::uint16_t* value) {
    return match_variable_and_number(start, block, terminator, TK_EQ, v, value);
}

int match_var_ne_const(CListNode* start, CBlock* block, std::uint32_t terminator, CVariable** v, std::uint16_t* value) {
    return match_variable_and_number(start, block, terminator, TK_NE, v, value);
}

int match_bit_test(CListNode* start, CBlock* block, std::uint32_t terminator, CVariable** v, std::uint16_t* mask) {
    CVariable* found = nullptr;
    std::uint16_t m = 0;
    if (!match_variable_and_number(start, block, terminator, TK_AMP, &found, &m)) return 0;
    if (found->bit_width() != 8) return 0;
    // Accepts a single bit within the low byte. With m = 8, 8 & 7 is 0 and it passes; with m = 6,
    // 6 & 5 is 4 and it fails. 256 is also one bit, but lies outside an 8-bit variable.
    if (m == 0 || m > 128 || (m & (m - 1)) != 0) return 0;
    *v = found;
    *mask = m;
    return 1;
}

// Expects the cursor on the keyword before '(' and, on success, leaves it on the matching ')'
// without stepping past it. The width pointer may be null; otherwise it is set as soon as the
// expression compiles, even if the ')' check then fails.
int compile_condition(CBlock* block, CListNode** cursor, const CCompileOptions* options, std::uint16_t* width) {
    std::uint16_t w = 0;
    const CToken* keyword = token_of(*cursor);
    if (!keyword) return 0;
    // Kept before the cursor moves, because at the end of the file there is no token left to take
    // a line from.
    const int line = keyword->m_line;
    if (!advance_token(block, cursor)) {
        report_error(line, "Unexpected end of file");
        return 0;
    }
    const CToken* open = token_of(*cursor);
    if (open->m_kind != TK_LPAREN) {
        report_error(open->m_line, message_ring().format_str("'%s' expected", "("));
        return 0;
    }
    if (!compile_expression_lines(block, cursor, options, 1, 0, 0, &w, TK_RPAREN)) return 0;
    if (width) *width = w;
    const CToken* close = token_of(*cursor);
    if (!close) {
        report_error(line, "Unexpected end of file");
        return 0;
    }
    if (close->m_kind != TK_RPAREN) {
        report_error(close->m_line, message_ring().format_str("'%s' expected", ")"));
        return 0;
    }
    return 1;
}

// `inside` must be the first token after the '('; the patterns are matched from there, while the
// cursor moves only once lines have been appended.
int try_condition_fast_path(CBlock* block, CListNode** cursor, CListNode* inside, const CCompileOptions* options,
                            const char* false_label) {
    // Every pattern below is `a op b` before the ')', with op one of '&',
    // '==' and '!=': a condition of another form has none of them.
    if (const std::uint32_t op = middle_operator(inside, TK_RPAREN); op != TK_AMP && op != TK_EQ && op != TK_NE)
        return 0;
    CTargetControlFlow* target = current_target();
    // Without options the level counts as 2, which allows every pattern; level 1 allows only the
    // bit test.
    const int level = options ? options->m_opt_level : 2;
    CLineArrayPtr lines;
    int saved = 0;
    CVariable *a = nullptr, *b = nullptr;
    std::uint16_t value = 0;
    if (level >= 1 && match_bit_test(inside, block, TK_RPAREN, &a, &value)) {
        lines = target->emit_goto_if_bit_n_clear(a, value, false_label);
        saved = 3;
    } else if (level >= 2 && match_var_eq_var(inside, block, TK_RPAREN, &a, &b)) {
        lines = target->emit_loop_compare_var(a, b, false_label);
        // Counts the 8-bit operands: two give 15, one 8-bit and one wider give 11, none gives 10.
        // The figure only feeds the count of instructions saved.
        const int narrow = (a->bit_width() == 8) + (b->bit_width() == 8);
        saved = narrow == 2 ? 15 : narrow == 1 ? 11 : 10;
    } else if (level >= 2 && match_var_ne_var(inside, block, TK_RPAREN, &a, &b)) {
        lines = target->emit_loop_compare_var2(a, b, false_label);
        const int narrow = (a->bit_width() == 8) + (b->bit_width() == 8);
        saved = narrow == 2 ? 15 : narrow == 1 ? 11 : 10;
    } else if (level >= 2 && match_var_eq_const(inside, block, TK_RPAREN, &a, &value)) {
        lines = target->emit_loop_compare_const(a, value, false_label);
        saved = target->saved_by_loop_compare_const(a->bit_width());
    } else if (level >= 2 && match_var_ne_const(inside, block, TK_RPAREN, &a, &value)) {
        // The constant here can be any value, not just 0, despite the name of the call.
        lines = target->emit_loop_test_zero(a, value, false_label);
        saved = target->saved_by_loop_test_zero(a->bit_width());
    } else {
        return 0;
    }
    // No lines: the general path compiles the condition.
    if (!lines || lines->count() == 0) return 0;
    // The block cannot be null here, since no pattern matches without one.
    append_lines(*block->ensure_lines(), std::move(lines), nullptr, 1);
    current_compiler().add_instructions_saved(saved);
    // Starting from the keyword of `if (a == b)`, the five steps go to '(', a, `==`, b and ')',
    // the same place where compile_condition stops.
    for (int i = 0; i < 5; ++i) advance_token(block, cursor);
    return 1;
}
