// Declarations inside a function body.
#include <cstdint>

#include "compiler/frontend/compiler/compiler.h"
#include "compiler/frontend/lexer/token.h"
#include "compiler/frontend/parser/cursor.h"
#include "compiler/frontend/parser/declarations.h"
#include "compiler/frontend/parser/function_body.h"
#include "compiler/frontend/parser/statements.h"
#include "compiler/support/diagnostics.h"

namespace {

// `char` or `int` with its list of names.
int compile_variable_declaration(CFunctionBody* block, CListNode** cursor, const CCompileOptions* options,
                                 std::uint32_t kind, int line) {
    // The cursor comes in on the type keyword and moves to the first name. With no token left
    // there is nothing to skip, so this fault returns 0 directly.
    if (!advance_token(block, cursor)) {
        report_error(line, "Unexpected end of file");
        return 0;
    }
    const CToken* name = token_of(*cursor);
    if (name->m_kind != TK_IDENT) {
        report_error(name->m_line, "Variable or function expected");
        // The rest of the bad statement is skipped, and the result of that skip decides what the
        // caller sees.
        return skip_failed_statement(block, cursor, line);
    }
    if (!parse_declaration_list(block, kind, cursor, options, 0, 0)) return skip_failed_statement(block, cursor, line);
    return 1;
}

// `const char` or `const int` with its list of names.
int compile_const_declaration(CFunctionBody* block, CListNode** cursor, const CCompileOptions* options, int line) {
    // At the end of the tokens the statement fails: the body then ends
    // without a second report.
    if (!advance_token(block, cursor)) {
        report_error(line, "Unexpected end of file");
        return 0;
    }
    // The type token is kept, because its kind and line are still needed after the cursor has
    // moved on to the name.
    const CToken* type = token_of(*cursor);
    if (type->m_kind != TK_CHAR && type->m_kind != TK_INT) {
        report_error(type->m_line, "Type expected");
        return skip_failed_statement(block, cursor, line);
    }
    if (!advance_token(block, cursor)) {
        report_error(type->m_line, "Unexpected end of file");
        return 0;
    }
    // `const int (` has no name to declare, so it is refused before the list parser sees it.
    if (token_kind(*cursor) == TK_LPAREN) {
        report_error(token_of(*cursor)->m_line, "General error");
        return skip_failed_statement(block, cursor, line);
    }
    // The 1 marks the names as constant; the plain declaration above passes 0 in the same place.
    if (!parse_declaration_list(block, type->m_kind, cursor, options, 1, 0))
        return skip_failed_statement(block, cursor, line);
    return 1;
}

}  // namespace

// Chooses by the first keyword of the declaration, on which the cursor must stand. Only `const`
// and `void` are tested: every other kind is handled as a variable type without a check, so the
// caller must pass nothing but `char` or `int` besides those two.
int compile_local_declaration(CFunctionBody* block, CListNode** cursor, const CCompileOptions* options,
                              std::uint32_t kind, int line) {
    if (kind == TK_CONST) return compile_const_declaration(block, cursor, options, line);
    // A local declaration cannot begin with `void`; it is reported and the statement skipped.
    if (kind == TK_VOID) {
        report_error(line, message_ring().format_str("Unexpected type '%s'", "void"));
        return skip_failed_statement(block, cursor, line);
    }
    return compile_variable_declaration(block, cursor, options, kind, line);
}
