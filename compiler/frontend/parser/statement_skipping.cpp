// Passing over a statement that failed or cannot begin where it stands.
#include <cstdint>
#include <string>

#include "compiler/frontend/lexer/token.h"
#include "compiler/frontend/parser/cursor.h"
#include "compiler/frontend/parser/function_body.h"
#include "compiler/frontend/parser/refusals.h"
#include "compiler/frontend/parser/statements.h"
#include "compiler/frontend/symbols/block.h"
#include "compiler/support/diagnostics.h"

namespace {

// How a token that cannot begin a statement is written in its report.
std::string written_token(const CToken& t) {
    // The listed kinds have a fixed spelling, so their report does not depend on the token's text;
    // other kinds leave the switch for the fallbacks below it.
    switch (t.m_kind) {
    // A number past 16 bits keeps its text as written.
    case TK_NUMBER: return t.m_text.length() != 0 ? std::string(t.m_text.c_str()) : std::to_string(t.m_value);
    case TK_STRING: return std::string("\"") + t.m_text.c_str() + "\"";
    case TK_COMMA: return ",";
    case TK_ASSIGN: return "=";
    case TK_RPAREN: return ")";
    case TK_RBRACE: return "}";
    case TK_LBRACKET: return "[";
    case TK_RBRACKET: return "]";
    case TK_ELSE: return "else";
    case TK_BREAK: return "break";
    case TK_CONTINUE: return "continue";
    case TK_CASE: return "case";
    case TK_DEFAULT: return "default";
    case TK_EXTERN: return "extern";
    case TK_PLUS: return "+";
    case TK_MINUS: return "-";
    case TK_SLASH: return "/";
    case TK_PERCENT: return "%";
    case TK_AMP: return "&";
    case TK_PIPE: return "|";
    case TK_CARET: return "^";
    case TK_AND_AND: return "&&";
    case TK_OR_OR: return "||";
    case TK_GE: return ">=";
    case TK_LE: return "<=";
    case TK_LT: return "<";
    case TK_GT: return ">";
    case TK_EQ: return "==";
    case TK_NE: return "!=";
    case TK_SHL: return "<<";
    case TK_SHR: return ">>";
    case TK_SHL_ASSIGN: return "<<=";
    case TK_SHR_ASSIGN: return ">>=";
    case TK_AND_ASSIGN: return "&=";
    case TK_OR_ASSIGN: return "|=";
    case TK_XOR_ASSIGN: return "^=";
    case TK_COLON: return ":";
    case TK_AT: return "@";
    default: break;
    }
    // A kind without a case is shown by its own text, then by the name of its kind, and by "?"
    // when that is null, so the report is never left without a token.
    if (t.m_text.length() > 0) return t.m_text.c_str();
    const char* name = token_kind_name(t.m_kind);
    return name ? name : "?";
}

// Picks only the wording of the report: "Unexpected keyword 'else'" against "Unexpected '+'".
bool is_keyword(std::uint32_t kind) {
    return kind == TK_ELSE || kind == TK_BREAK || kind == TK_CONTINUE || kind == TK_CASE || kind == TK_DEFAULT ||
           kind == TK_EXTERN;
}

}  // namespace

int skip_failed_statement(CBlock* block, CListNode** cursor, int line) {
    if (!*cursor) return 0;
    // line is this function's own copy and is overwritten with the line of each token passed, so
    // the report below names the last token, not the line handed in.
    if (skip_statement(block, cursor, &line)) return 1;
    report_error(line, "Unexpected end of file");
    return 0;
}

int fail_statement(CBlock* block, CListNode** cursor, std::uint32_t terminator, int line) {
    // For another terminator the cursor stays where the fault left it.
    if (terminator != TK_SEMICOLON) return 0;
    return skip_failed_statement(block, cursor, line);
}

int skip_failed_compound(CBlock* block, CListNode** cursor, CListNode* start) {
    // Tokens that ran out stay run out: going back to start here would have them read a second
    // time.
    if (!*cursor) return 0;
    *cursor = start;
    const std::uint32_t kind = token_kind(start);
    if (kind != TK_LBRACE) {
        // The head: up to the ')' that closes it, or up to a brace when it
        // is not closed (or has no '(').
        advance_token(block, cursor);
        // The failed compiler may have stopped at any depth, so parentheses are counted afresh
        // from start. In `if (a(b)) x;` the depth goes 1, 2, 1, 0 and the cursor rests on x.
        int depth = 0;
        while (*cursor) {
            const std::uint32_t k = token_kind(*cursor);
            // Tested before the cursor moves, so that the brace is left for the steps below.
            // Without this stop, the unclosed '(' of `if (a { x; }` would take the body into the
            // head.
            if (k == TK_LBRACE || k == TK_RBRACE) break;
            advance_token(block, cursor);
            if (k == TK_LPAREN) ++depth;
            if (k == TK_RPAREN && --depth <= 0) break;
        }
        if (!*cursor) return 0;
        // The enclosing block's end.
        if (token_kind(*cursor) == TK_RBRACE) return 1;
    }
    // The body (of `if`, with its `else`).
    return skip_statement(block, cursor);
}

int refuse_statement(CFunctionBody* block, CListNode** cursor, std::uint32_t terminator) {
    const CToken* t = token_of(*cursor);
    if (!t) return 0;
    const int line = t->m_line;
    const char* text = message_ring().format_str(is_keyword(t->m_kind) ? "Unexpected keyword '%s'" : "Unexpected '%s'",
                                                 written_token(*t).c_str());
    report_error(line, t->m_kind == TK_AT ? at_sign_refusal(text) : text);
    // The cursor still stands on the refused token, so `+ x;` is passed over from its '+' to past
    // the ';' with one report.
    if (terminator == TK_SEMICOLON) return skip_failed_statement(block, cursor, line);
    // The step of a `for`, which its compiler passes over as a whole.
    advance_token(block, cursor);
    return 1;
}

int skip_statement(CBlock* block, CListNode** cursor, int* last_line) {
    int parens = 0;
    int braces = 0;
    while (*cursor) {
        const std::uint32_t kind = token_kind(*cursor);
        // Stored before the cursor moves, since at the end of the tokens there is none left to
        // ask.
        if (last_line) last_line[0] = token_of(*cursor)->m_line;
        if (kind == TK_RBRACE && braces == 0) return 1;  // the enclosing block's end
        advance_token(block, cursor);
        switch (kind) {
        case TK_LPAREN: ++parens; break;
        case TK_RPAREN:
            // A stray ')' must not take the count below zero, or no later ';' would be seen at
            // depth 0.
            if (parens > 0) --parens;
            break;
        case TK_LBRACE: ++braces; break;
        case TK_RBRACE:
            // The check at the top of the loop returns on a '}' at depth 0, so braces is at least
            // 1 here and cannot turn negative.
            if (--braces == 0 && parens == 0) {
                // In `if (a) { x; } else { y; }` the first '}' is followed by `else`, so the loop
                // goes on and ends at the second.
                if (token_kind(*cursor) != TK_ELSE) return 1;
                advance_token(block, cursor);
            }
            break;
        case TK_SEMICOLON:
            // In `for (i = 0; i < 3; ++i) x;` the first two ';' lie inside the parentheses and are
            // passed; the third ends the statement.
            if (braces == 0 && parens == 0) {
                if (token_kind(*cursor) != TK_ELSE) return 1;
                advance_token(block, cursor);
            }
            break;
        default: break;
        }
    }
    return 0;
}
