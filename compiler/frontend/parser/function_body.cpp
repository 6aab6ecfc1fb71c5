#include "compiler/frontend/parser/function_body.h"

#include <cstring>
#include <string>

#include "compiler/backend/devices/catalogue.h"
#include "compiler/backend/devices/rammap.h"
#include "compiler/backend/lines/asm_line_list.h"
#include "compiler/backend/lines/target_calls.h"
#include "compiler/backend/target/target.h"
#include "compiler/backend/target/temporaries.h"
#include "compiler/frontend/driver/compiler.h"
#include "compiler/frontend/driver/options.h"
#include "compiler/frontend/lexer/token.h"
#include "compiler/frontend/parser/cursor.h"
#include "compiler/frontend/parser/declarations.h"
#include "compiler/frontend/symbols/function.h"
#include "compiler/frontend/symbols/named_list.h"
#include "compiler/frontend/symbols/variable.h"
#include "compiler/frontend/util/str.h"
#include "compiler/ide/diagnostics.h"

namespace {

// asm lines are copied into 256-byte line buffers: 253 characters, the line
// end and the terminator.
constexpr std::size_t MAX_ASM_STATEMENT_LINE = 253;

std::uint32_t kind_of(const CListNode* node) {
    const CToken* t = token_of(node);
    return t ? t->m_kind : 0;
}

bool starts_with(const char* text, const char* prefix) {
    return text && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// 1 when the chip's RAM map has a region mapped into every bank, where the
// interrupt's context can be saved.
bool chip_has_shared_ram() {
    if (!g_current_device) return false;
    CRamMap* map = create_ram_map(g_current_device->id);
    bool shared = map && map->shared_size() != 0;
    delete map;
    return shared;
}

// What a statement that this build cannot compile yet is called in its report.
const char* unavailable_statement(std::uint32_t kind) {
    switch (kind) {
        case TK_IDENT:
        case TK_TILDE:
        case TK_NOT:
        case TK_INC:
        case TK_DEC:
        case TK_STAR: return "Expression statement";
        case TK_LBRACE: return "Nested block";
        case TK_IF: return "Statement 'if'";
        case TK_WHILE: return "Statement 'while'";
        case TK_FOR: return "Statement 'for'";
        case TK_SWITCH: return "Statement 'switch'";
        case TK_LABEL: return "Label";
        case TK_GOTO: return "Statement 'goto'";
        default: return nullptr;
    }
}

// Reports a statement as not available and skips it. 1, or 0 when the tokens
// ran out while it was skipped (reported).
// Skips the rest of a statement whose fault has been reported, so that its
// tokens give no further reports. 1, or 0 when the tokens ran out: that is a
// fault of its own ("Unexpected end of file"), unless they had run out before.
int skip_failed_statement(CBlock* block, CListNode** cursor, int line) {
    if (!*cursor) return 0;
    if (skip_statement(block, cursor, &line)) return 1;
    report_error(line, "Unexpected end of file");
    return 0;
}

// Reports a statement as not available and skips it.
int refuse_statement(CFunctionBody* block, CListNode** cursor, const char* what, int line) {
    report_not_available(line, what);
    return skip_failed_statement(block, cursor, line);
}

void add_context_variable(const char* name) {
    if (g_current_compiler->find_symbol(name, 0)) return;
    auto* v = new CVariable(8, name, nullptr);
    if (!g_current_compiler->add_variable(v)) delete v;
}

}  // namespace

CFunctionBody::CFunctionBody(CNamedList* table, CBlock* parent, CFunction* function, bool outermost)
    : CBlock(table, parent), m_function(function), m_outermost(outermost) {
    replace_lines(new CAsmLineList);
}

CFunctionBody::~CFunctionBody() {
    for (CValueStack* stack : {&m_break_labels, &m_continue_labels})
        while (stack->count() > 0) delete static_cast<CStr*>(stack->pop_pointer());
}

int CFunctionBody::parse(CListNode** cursor, const CCompileOptions* options) {
    return compile(cursor, options);
}

int CFunctionBody::add_variable(CVariable* variable) {
    if (!variable) return 0;
    if (g_current_compiler && g_current_compiler->find_function(plain_variable_name(variable))) return 0;
    return CBlock::add_variable(variable);
}

int CFunctionBody::compile(CListNode** cursor, const CCompileOptions* options) {
    set_pending_source_line(nullptr);
    if (!*cursor) {
        report_error(0, "Unexpected end of file");
        return 0;
    }
    while (*cursor && kind_of(*cursor) != TK_RBRACE) {
        CListNode* before = *cursor;
        int line = token_of(before)->m_line;
        if (compile_statement(this, cursor, options, nullptr, TK_SEMICOLON)) {
            // A statement always consumes something; a cursor left in place
            // would never get past it.
            if (*cursor == before) advance_token(this, cursor);
            continue;
        }
        if (!*cursor) return 0;  // the statement reported the end of the tokens
        // The '}' that ends the body is never skipped.
        if (kind_of(*cursor) == TK_RBRACE) continue;
        if (!advance_token(this, cursor)) {
            report_error(line, "Unexpected end of file");
            return 0;
        }
    }
    lay_out_lines(options);
    return 1;
}

void CFunctionBody::lay_out_lines(const CCompileOptions* options) {
    auto* out = new CAsmLineList;
    CListNode* node = next_node(lines());
    // Echoed source lines, then the function's entry label.
    while (node && starts_with(CAsmLineList::line_text(node), "\t;;;;")) {
        out->add_line(CAsmLineList::line_text(node));
        node = next_node(node);
    }
    if (m_outermost && node) {
        out->add_line(CAsmLineList::line_text(node));
        node = next_node(node);
    }
    if (m_outermost && m_function && std::strcmp(m_function->decorated_name(), "_interrupt") == 0)
        add_interrupt_entry(options, *out);
    add_variable_initialisation(*out);
    for (; node; node = next_node(node)) out->add_line(CAsmLineList::line_text(node));
    replace_lines(out);
}

void CFunctionBody::add_interrupt_entry(const CCompileOptions* options, CAsmLineList& out) {
    CTarget* target = g_current_compiler ? g_current_compiler->target() : nullptr;
    if (!target) return;
    if (options && options->m_save_context) {
        if (!chip_has_shared_ram()) {
            report_warning(-1, "Can't map context saving variables into mapped ram area");
        } else {
            CLineArrayPtr save = target->emit_save_context();
            if (save && save->count() > 0) {
                add_context_variable("_int_save_cont_W");
                add_context_variable("_int_save_cont_STATUS");
                if (target->family() == TARGET_FAMILY_PIC) {
                    add_context_variable("_int_save_cont_FSR");
                    add_context_variable("_int_save_cont_PCLATH");
                }
                append_lines(out, std::move(save), nullptr, 1);
            }
        }
    }
    if (target->family() == TARGET_FAMILY_PIC && g_current_device && g_current_device->pages > 1)
        out.add_line("\tclrf PCLATH\r\n");
}

void CFunctionBody::add_variable_initialisation(CAsmLineList& out) {
    for (CListNode* n = next_node(table()); n; n = next_node(n)) {
        const CVariable* v = CNamedList::variable_at(n);
        if (!v || v->is_placeholder() || v->is_array() || v->is_extern()) continue;
        const CBlock* code = v->owned_object();
        if (code && code->lines()) {
            for (CListNode* l = next_node(code->lines()); l; l = next_node(l))
                out.add_line(CAsmLineList::line_text(l));
            if (v->store_flag()) {
                emit_store_w(v->table_name(), out, 0);
                if (v->bit_width() == 16) {
                    emit_load_w(TMP_NEW, out, 0);
                    emit_store_w(v->table_name(), out, 1);
                    out.add_line(tmp_control_line(-1) + "\r\n");
                }
            }
        } else if (v->is_initialised()) {
            const auto* init = static_cast<const CInitVariable*>(v);
            for (int i = 0; i + 1 <= init->value_text_count(); i += 2) {
                const CStr* first = init->value_text(i);
                if (!first || first->length() == 0) continue;
                out.add_line(first->c_str());
                const CStr* second = init->value_text(i + 1);
                if (!second || second->length() == 0)
                    report_error(0, "Internal error #g3");
                else
                    out.add_line(second->c_str());
            }
        }
    }
}

int compile_statement(CFunctionBody* block, CListNode** cursor, const CCompileOptions* options,
                      std::uint16_t* /*width*/, std::uint32_t terminator) {
    if (is_source_line(*cursor)) {
        block->set_pending_source_line(*cursor);
        *cursor = skip_source_lines(*cursor);
        flush_source_lines(block);
    }
    int line = 0;
    for (;;) {
        const CToken* t = token_of(*cursor);
        if (!t) {
            report_error(line, "Unexpected end of file");
            return 0;
        }
        line = t->m_line;
        const std::uint32_t kind = t->m_kind;
        switch (kind) {
            case TK_SEMICOLON:
            case TK_RPAREN: advance_token(block, cursor); return 1;
            case TK_LPAREN:
                // The parenthesis is dropped; what follows is the statement.
                advance_token(block, cursor);
                continue;
            case TK_RBRACE: return 1;
            case TK_CHAR:
            case TK_INT: {
                if (!advance_token(block, cursor)) {
                    report_error(line, "Unexpected end of file");
                    return 0;
                }
                const CToken* name = token_of(*cursor);
                if (name->m_kind != TK_IDENT) {
                    report_error(name->m_line, "Variable or function expected");
                    return skip_failed_statement(block, cursor, line);
                }
                if (!parse_declaration_list(block, kind, cursor, options, 0, 0))
                    return skip_failed_statement(block, cursor, line);
                return 1;
            }
            case TK_VOID:
                report_error(line, g_message_ring.format_str("Unexpected type '%s'", "void"));
                return skip_failed_statement(block, cursor, line);
            case TK_CONST: {
                // At the end of the tokens the statement fails: the body
                // then ends without a second report.
                if (!advance_token(block, cursor)) {
                    report_error(line, "Unexpected end of file");
                    return 0;
                }
                const CToken* type = token_of(*cursor);
                if (type->m_kind != TK_CHAR && type->m_kind != TK_INT) {
                    report_error(type->m_line, "Type expected");
                    return skip_failed_statement(block, cursor, line);
                }
                if (!advance_token(block, cursor)) {
                    report_error(type->m_line, "Unexpected end of file");
                    return 0;
                }
                if (kind_of(*cursor) == TK_LPAREN) {
                    report_error(token_of(*cursor)->m_line, "General error");
                    return skip_failed_statement(block, cursor, line);
                }
                if (!parse_declaration_list(block, type->m_kind, cursor, options, 1, 0))
                    return skip_failed_statement(block, cursor, line);
                return 1;
            }
            case TK_RETURN: {
                if (!compile_return(block, cursor, options)) return 0;
                const CToken* end = token_of(*cursor);
                if (!end || end->m_kind != terminator) {
                    report_error(end ? end->m_line : line, "Invalid last token");
                    return 0;
                }
                advance_token(block, cursor);
                return 1;
            }
            case TK_ASM: {
                const auto* asm_token = static_cast<const CAsmToken*>(t);
                for (const CListNode* n = next_node(&asm_token->lines()); n; n = next_node(n)) {
                    const char* text = CAsmToken::line_at(n);
                    if (!text) continue;
                    if (std::strlen(text) > MAX_ASM_STATEMENT_LINE) {
                        std::string cut(text, MAX_ASM_STATEMENT_LINE);
                        cut += "\r\n";
                        block->add_line_copy(cut.c_str());
                    } else {
                        block->add_line_copy(text);
                    }
                }
                advance_token(block, cursor);
                return 1;
            }
            case TK_INCLUDE:
            case TK_DEFINE:
            case TK_UNDEF:
            case TK_IFDEF:
            case TK_IFNDEF:
            case TK_PP_ELSE:
            case TK_ENDIF: advance_token(block, cursor); return 1;
            default:
                if (const char* what = unavailable_statement(kind))
                    return refuse_statement(block, cursor, what, line);
                // A token that cannot begin a statement.
                return 0;
        }
    }
}

int compile_return(CFunctionBody* body, CListNode** cursor, const CCompileOptions* options) {
    const CFunction* function = body->function();
    const int line = token_of(*cursor)->m_line;
    const bool returns_value = function && function->result_type() != TYPE_VOID;
    if (!advance_token(body, cursor)) {
        report_error(line, "Unexpected end of file");
        return 0;
    }
    const CToken* t = token_of(*cursor);
    if (returns_value) {
        if (t->m_kind == TK_SEMICOLON) {
            report_error(t->m_line, g_message_ring.format_str("The function '%s' must return a value",
                                                              function->plain_name()));
            return 0;
        }
        report_not_available(t->m_line, "Returning a value");
        // Leave the cursor on the statement's ';' (or at the end).
        for (CListNode* n = *cursor; n && kind_of(n) != TK_SEMICOLON && kind_of(n) != TK_RBRACE;
             n = advance_token(body, cursor)) {
        }
        return 0;
    }
    if (t->m_kind != TK_SEMICOLON) {
        report_error(t->m_line, g_message_ring.format_str("'%s' expected", ";"));
        return 0;
    }
    CTarget* target = g_current_compiler ? g_current_compiler->target() : nullptr;
    if (!target) return 0;
    std::string ret;
    if (function && std::strcmp(function->plain_name(), "interrupt") == 0) {
        if (options && options->m_save_context && chip_has_shared_ram())
            append_lines(*body->ensure_lines(), target->emit_restore_context(), nullptr, 1);
        target->line_return(ret, 1);
    } else {
        target->line_return(ret, 0);
    }
    body->add_code_line(ret.c_str());
    return 1;
}

int skip_statement(CBlock* block, CListNode** cursor, int* last_line) {
    int parens = 0;
    int braces = 0;
    while (*cursor) {
        const std::uint32_t kind = kind_of(*cursor);
        if (last_line) last_line[0] = token_of(*cursor)->m_line;
        if (kind == TK_RBRACE && braces == 0) return 1;  // the enclosing block's end
        advance_token(block, cursor);
        switch (kind) {
            case TK_LPAREN: ++parens; break;
            case TK_RPAREN:
                if (parens > 0) --parens;
                break;
            case TK_LBRACE: ++braces; break;
            case TK_RBRACE:
                if (--braces == 0 && parens == 0) {
                    if (kind_of(*cursor) != TK_ELSE) return 1;
                    advance_token(block, cursor);
                }
                break;
            case TK_SEMICOLON:
                if (braces == 0 && parens == 0) {
                    if (kind_of(*cursor) != TK_ELSE) return 1;
                    advance_token(block, cursor);
                }
                break;
            default: break;
        }
    }
    return 0;
}
