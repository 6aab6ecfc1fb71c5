/*
 * Turns the expression at the token cursor into assembly lines at the end of a block's list.
 * Leading stars are counted, the first token is checked as the start of an operand, and the width
 * is settled before code is made. A lone `x++` or `--x` can then become one step from the target's
 * emitters; anything else goes through a CExpression, whose lines are moved into the block. The
 * matchers look ahead without moving the cursor, so a failed match leaves the full path its
 * starting point.
 */
#include "compiler/frontend/parser/expression_lines.h"

#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/codegen/target/target.h"
#include "compiler/frontend/builtins/builtins.h"
#include "compiler/frontend/compiler/compiler.h"
#include "compiler/codegen/options/options.h"
#include "compiler/frontend/lexer/token.h"
#include "compiler/frontend/parser/cursor.h"
#include "compiler/frontend/parser/expression.h"
#include "compiler/frontend/parser/refusals.h"
#include "compiler/frontend/symbols/block.h"
#include "compiler/frontend/symbols/named_list.h"
#include "compiler/frontend/symbols/variable.h"
#include "compiler/support/str.h"
#include "compiler/support/diagnostics.h"

namespace {

// Null means "no match" for several reasons at once: not a name, an unknown name, or a variable
// the one-step form can not take. Callers fall back to the full expression, so nothing is reported
// here.
CVariable* plain_variable(CBlock* block, const CListNode* node) {
    const CToken* t = token_of(node);
    if (!t || t->m_kind != TK_IDENT || !block) return nullptr;
    CVariable* v = block->find_symbol(t->m_text.c_str(), 0);
    if (!v || v->is_array() || v->is_initialised() || v->is_const() || v->is_placeholder()) return nullptr;
    return v;
}

// Looks at exactly three tokens: `x ++ ;` or `++ x ;`. For `x++ + 1;` the third token is '+', not
// the terminator, so the step is not taken for the whole expression.
CVariable* match_step(CListNode* start, CBlock* block, std::uint32_t terminator, std::uint32_t op) {
    if (terminator == 0) return nullptr;
    CListNode* first = skip_source_lines(start);
    CListNode* second = peek_next_token(first);
    CListNode* third = peek_next_token(second);
    if (!first || !second || !third || token_kind(third) != terminator) return nullptr;
    if (token_kind(second) == op) return plain_variable(block, first);
    if (token_kind(first) == op) return plain_variable(block, second);
    return nullptr;
}

}  // namespace

CVariable* match_increment(CListNode* start, CBlock* block, std::uint32_t terminator) {
    return match_step(start, block, terminator, TK_INC);
}

CVariable* match_decrement(CListNode* start, CBlock* block, std::uint32_t terminator) {
    return match_step(start, block, terminator, TK_DEC);
}

// The stars found here are added to deref_count: with 1 passed in and `**p` at the cursor it
// becomes 3. Measuring and compiling both get that sum, so they work on the same operand.
int compile_expression_lines(CBlock* block, CListNode** cursor, const CCompileOptions* options, int skip_first,
                             int short_form, std::uint16_t deref_count, std::uint16_t* width, std::uint32_t terminator,
                             CMeasuredExpression* measured) {
    CTargetEmitters* target = current_target();
    if (!*cursor) return 0;
    if (skip_first) {
        const int line = token_line(*cursor, 0);
        if (!advance_token(block, cursor)) {
            report_error(line, "Unexpected end of file");
            return 0;
        }
    }
    // Leading '*' belong to the operand they stand before.
    while (token_kind(*cursor) == TK_STAR) {
        const int line = token_line(*cursor, 0);
        ++deref_count;
        if (!advance_token(block, cursor)) {
            report_error(line, "Unexpected end of file");
            return 0;
        }
    }
    const CToken* first = token_of(*cursor);
    const int first_line = first->m_line;
    switch (first->m_kind) {
    case TK_IDENT: {
        const char* name = first->m_text.c_str();
        // A name may be a variable, a function or a built-in. Testing it before measuring gives an
        // unknown name its own message.
        if (!block->find_symbol(name, 0) && !current_compiler().find_function(name) && !builtin_result_type(name)) {
            report_error(first_line, undefined_identifier_refusal(name));
            return 0;
        }
        break;
    }
    case TK_NUMBER:
    case TK_LPAREN:
    case TK_TILDE:
    case TK_INC:
    case TK_DEC:
    case TK_NOT: break;
    default: report_error(first_line, operand_refusal(*cursor)); return 0;
    }

    // A null pointer or a stored 0 asks for measuring, and the tree then comes from `kept`,
    // replacing the caller's. `kept` has to outlive expression.compile(), which reads through the
    // pointer.
    std::uint16_t w = width ? *width : 0;
    int parsed = 1;
    CMeasuredExpression kept;
    if (w == 0) {
        measured = &kept;
        w = measure_expression_width(block, *cursor, options, deref_count, &parsed, measured);
        if (width) *width = w;
    }
    // This also catches a width the caller chose: parsed is still 1 then, so a width of 12 is
    // reported.
    if (w != 8 && w != 16) {
        // An expression that did not parse has had its report.
        if (parsed) report_error(first_line, "General error");
        return 0;
    }

    // Null options count as level 2, so only an explicit level 0 turns the short form off.
    const int opt_level = options ? options->m_opt_level : 2;
    if (short_form && opt_level != 0) {
        CVariable* v = match_increment(*cursor, block, terminator);
        const bool increment = v != nullptr;
        if (!v) v = match_decrement(*cursor, block, terminator);
        if (v) {
            // Two moves pass the variable and its operator in either order and leave the cursor on
            // the terminator, which the matcher has already seen.
            advance_token(block, cursor);
            advance_token(block, cursor);
            CLineArrayPtr lines = increment ? target->emit_increment(v->table_name(), v->bit_width())
                                            : target->emit_decrement(v->table_name(), v->bit_width());
            if (!append_lines(*block->ensure_lines(), std::move(lines), "\r\n", 1)) {
                report_error(0, "Internal error #f6");
                return 0;
            }
            current_compiler().add_instructions_saved(v->bit_width() == 16 ? 3 : 1);
            return 1;
        }
    }

    CExpression expression(nullptr, block, w, first_line);
    expression.set_deref_count(deref_count);
    if (!expression.compile(cursor, options, measured)) {
        // The general message is a fallback for a failure the expression has not reported itself.
        if (!expression.reported_fault()) report_error(first_line, "General error");
        return 0;
    }
    if (expression.lines()) move_lines(*block->ensure_lines(), *expression.lines());
    return 1;
}
