#include "compiler/frontend/parser/declarations.h"

#include "compiler/frontend/lexer/token.h"
#include "compiler/frontend/parser/cursor.h"
#include "compiler/frontend/symbols/block.h"
#include "compiler/frontend/symbols/variable.h"
#include "compiler/frontend/util/str.h"
#include "compiler/ide/diagnostics.h"

namespace {

std::uint32_t kind_of(const CListNode* node) {
    const CToken* t = token_of(node);
    return t ? t->m_kind : 0;
}

int line_of(const CListNode* node, int fallback) {
    const CToken* t = token_of(node);
    return t ? t->m_line : fallback;
}

// Reports the construct as not available and moves the cursor onto the ';'
// that ends the declaration (braces of an initialiser are passed over). 1
// when the ';' was found, 0 at the end of the tokens.
int refuse_declaration(CBlock* block, CListNode** cursor, int line, const char* what) {
    report_not_available(line, what);
    int depth = 0;
    for (CListNode* n = *cursor; n; n = advance_token(block, cursor)) {
        std::uint32_t k = kind_of(n);
        if (k == TK_LBRACE)
            ++depth;
        else if (k == TK_RBRACE && depth > 0)
            --depth;
        else if (k == TK_SEMICOLON && depth == 0)
            return 1;
    }
    return 0;
}

}  // namespace

int parse_declaration_list(CBlock* block, std::uint32_t type_kind, CListNode** cursor,
                           const CCompileOptions* options, int const_flag, int extern_flag) {
    if (!*cursor) {
        report_error(-2, "Unexpected end of file");
        return 0;
    }
    if (const_flag) {
        if (type_kind == TK_INT) {
            report_error(line_of(*cursor, -2), "Currently only const char type is supported");
            return 0;
        }
        if (!refuse_declaration(block, cursor, line_of(*cursor, -2), "Constant declaration")) return 0;
    }
    for (;;) {
        if (kind_of(*cursor) != TK_SEMICOLON) {
            int line = line_of(*cursor, -2);
            if (!parse_declarator(block, type_kind, cursor, options, const_flag, extern_flag)) return 0;
            if (!*cursor) {
                report_error(line, "Unexpected end of file");
                return 0;
            }
        }
        const CToken* t = token_of(*cursor);
        if (t->m_kind == TK_COMMA) {
            int line = t->m_line;
            if (!advance_token(block, cursor)) {
                report_error(line, "Unexpected end of file");
                return 0;
            }
            continue;
        }
        if (t->m_kind == TK_SEMICOLON) {
            *cursor = (*cursor)->next();
            return 1;
        }
        report_error(t->m_line, "General error");
        return 0;
    }
}

int parse_declarator(CBlock* block, std::uint32_t type_kind, CListNode** cursor,
                     const CCompileOptions* /*options*/, int /*const_flag*/, int extern_flag) {
    const CToken* t = token_of(*cursor);
    if (!t) return 0;
    if (t->m_kind == TK_STAR) return refuse_declaration(block, cursor, t->m_line, "Pointer declaration");

    CVariable* variable = nullptr;
    if (t->m_kind == TK_IDENT) {
        const CToken* next = token_of(skip_source_lines((*cursor)->next()));
        if (next && next->m_kind == TK_LBRACKET)
            return refuse_declaration(block, cursor, t->m_line, "Array declaration");
        if (!is_declarable_name(t->m_text.c_str())) {
            report_error(t->m_line, "Name too long");
            return 0;
        }
        variable = new CVariable(type_kind == TK_CHAR ? 8 : 16, t->m_text.c_str(), nullptr);
        variable->set_is_extern(extern_flag);
        if (!block->add_variable(variable)) {
            delete variable;
            variable = nullptr;
            if (!extern_flag) {
                report_error(t->m_line,
                             g_message_ring.format_str("Redefinition of variable %s", t->m_text.c_str()));
                return 0;
            }
        }
        int line = t->m_line;
        if (!advance_token(block, cursor)) {
            report_error(line, "Unexpected end of file");
            return 0;
        }
        t = token_of(*cursor);
    }

    if (t->m_kind == TK_AT) {
        int line = t->m_line;
        if (!advance_token(block, cursor)) {
            report_error(line, "Unexpected end of file");
            return 0;
        }
        const CToken* value = token_of(*cursor);
        if (variable) {
            if (variable->address() != ADDRESS_NOT_SET)
                report_warning(value->m_line,
                               g_message_ring.format_str("Redefinition of variable '%s' address",
                                                         variable->table_name()));
            variable->set_address(value->m_value);
        }
        line = value->m_line;
        if (!advance_token(block, cursor)) {
            report_error(line, "Unexpected end of file");
            return 0;
        }
        t = token_of(*cursor);
    }

    switch (t->m_kind) {
        case TK_COMMA:
        case TK_SEMICOLON: return 1;
        case TK_ASSIGN:
            if (!variable && !extern_flag) {
                report_error(t->m_line, g_message_ring.format_str("Unexpected '%s'", "="));
                return 0;
            }
            if (extern_flag) {
                report_error(t->m_line, "Extern variable can not been initialised");
                return 0;
            }
            return refuse_declaration(block, cursor, t->m_line, "Variable initialisation");
        default: report_error(t->m_line, "General error"); return 0;
    }
}
