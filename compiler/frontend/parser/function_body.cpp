#include "compiler/frontend/parser/function_body.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "compiler/devices/catalogue.h"
#include "compiler/devices/rammap.h"
#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/codegen/lines/target_calls.h"
#include "compiler/codegen/target/target.h"
#include "compiler/codegen/target/target_control_flow.h"
#include "compiler/codegen/target/target_emitters.h"
#include "compiler/codegen/target/target_layout.h"
#include "compiler/codegen/target/temporaries.h"
#include "compiler/frontend/builtins/builtins.h"
#include "compiler/frontend/compiler/compiler.h"
#include "compiler/codegen/options/options.h"
#include "compiler/frontend/lexer/token.h"
#include "compiler/frontend/parser/control_statements.h"
#include "compiler/frontend/parser/cursor.h"
#include "compiler/frontend/parser/declarations.h"
#include "compiler/frontend/parser/expression.h"
#include "compiler/frontend/parser/expression_lines.h"
#include "compiler/frontend/symbols/function.h"
#include "compiler/frontend/symbols/named_list.h"
#include "compiler/frontend/symbols/variable.h"
#include "compiler/support/str.h"
#include "compiler/support/diagnostics.h"

namespace {

// asm lines are copied into 256-byte line buffers: 253 characters, the line
// end and the terminator.
constexpr std::size_t MAX_ASM_STATEMENT_LINE = 253;

// A label that the statement defines, or the target of its goto, for the
// checks of the program's labels.
void record_label(const CFunctionBody* block, const CToken* t, bool is_goto) {
    const CFunction* f = block->function();
    const char* function = f ? f->plain_name() : "";
    CSourceLabels& labels = current_compiler().source_labels();
    if (is_goto)
        labels.add_goto(t->m_text.c_str(), function, t->m_line);
    else
        labels.define(t->m_text.c_str(), function, t->m_line);
}

bool starts_with(const char* text, const char* prefix) {
    return text && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// 1 when the chip's RAM map has a region mapped into every bank, where the
// interrupt's context can be saved.
bool chip_has_shared_ram() {
    CRamMap* map = create_ram_map(current_chip().id);
    bool shared = map && map->shared_size() != 0;
    delete map;
    return shared;
}

// The number of RAM banks of the chip.
int chip_bank_count() {
    CRamMap* map = create_ram_map(current_chip().id);
    const int banks = map ? map->bank_count() : 0;
    delete map;
    return banks;
}

// Skips the rest of a statement whose fault has been reported, so that its
// tokens give no further reports. 1, or 0 when the tokens ran out: that is a
// fault of its own ("Unexpected end of file"), unless they had run out before.
int skip_failed_statement(CBlock* block, CListNode** cursor, int line) {
    if (!*cursor) return 0;
    if (skip_statement(block, cursor, &line)) return 1;
    report_error(line, "Unexpected end of file");
    return 0;
}

// After a statement's fault (reported): its remaining tokens are skipped so
// that they give no further reports. Only a statement that ends in ';' can be
// skipped that way; others are left to the caller.
int fail_statement(CBlock* block, CListNode** cursor, std::uint32_t terminator, int line) {
    if (terminator != TK_SEMICOLON) return 0;
    return skip_failed_statement(block, cursor, line);
}

// The terminator that must end a statement: consumed. 1, or 0 after a fault
// (reported).
int end_statement(CBlock* block, CListNode** cursor, std::uint32_t terminator, int line, const char* message) {
    const CToken* end = token_of(*cursor);
    if (!end) {
        report_error(line, "Unexpected end of file");
        return 0;
    }
    if (end->m_kind != terminator) {
        report_error(end->m_line, message);
        return fail_statement(block, cursor, terminator, line);
    }
    const int end_line = end->m_line;
    if (!advance_token(block, cursor)) {
        report_error(end_line, "Unexpected end of file");
        return 0;
    }
    return 1;
}

// How a token that cannot begin a statement is written in its report.
std::string written_token(const CToken& t) {
    switch (t.m_kind) {
    case TK_NUMBER: return std::to_string(t.m_value);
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
    if (t.m_text.length() > 0) return t.m_text.c_str();
    const char* name = token_kind_name(t.m_kind);
    return name ? name : "?";
}

bool is_keyword(std::uint32_t kind) {
    return kind == TK_ELSE || kind == TK_BREAK || kind == TK_CONTINUE || kind == TK_CASE || kind == TK_DEFAULT ||
           kind == TK_EXTERN;
}

// The increment or decrement of a whole variable.
void append_step(CBlock* block, const CVariable* v, std::uint32_t op) {
    CTargetEmitters* target = current_target();
    append_lines(*block->ensure_lines(),
                 op == TK_INC ? target->emit_increment(v->table_name(), v->bit_width())
                              : target->emit_decrement(v->table_name(), v->bit_width()),
                 "\r\n", 1);
}

void add_context_variable(const char* name) {
    if (current_compiler().find_symbol(name, 0)) return;
    auto* v = new CVariable(8, name, nullptr);
    if (!current_compiler().add_variable(v)) delete v;
}

// A statement that steers the flow (if, while, for, switch, a nested block)
// and failed after its report: the rest of it, from its first token, is
// passed over so that its tokens give no further reports. 1 when it was
// passed over, 0 at the end of the tokens.
int skip_failed_compound(CBlock* block, CListNode** cursor, CListNode* start) {
    if (!*cursor) return 0;
    *cursor = start;
    const std::uint32_t kind = token_kind(start);
    if (kind != TK_LBRACE) {
        // The head: up to the ')' that closes it, or up to a brace when it
        // is not closed (or has no '(').
        advance_token(block, cursor);
        int depth = 0;
        while (*cursor) {
            const std::uint32_t k = token_kind(*cursor);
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

// The variables of a nested block join the function's locals, which get RAM
// with the others. Sibling blocks that declare one name share its cell.
void hand_over_nested_locals(CNamedList* from, CNamedList* to) {
    if (!from || !to) return;
    for (CListNode* n = next_node(from); n; n = next_node(n)) {
        CVariable* v = CNamedList::variable_at(n);
        if (!v) continue;
        CVariable* there = to->find_variable(v->table_name(), 1);
        if (!there) continue;
        CVariable* dropped = CNamedList::replace_variable(n, nullptr);
        if (there->bit_width() < dropped->bit_width() && !there->is_array() && !dropped->is_array()) {
            // The wider one keeps the cell.
            for (CListNode* m = next_node(to); m; m = next_node(m)) {
                if (CNamedList::variable_at(m) != there) continue;
                delete CNamedList::replace_variable(m, dropped);
                dropped = nullptr;
                break;
            }
        }
        delete dropped;
    }
    to->merge_variables(from);
}

constexpr int MAX_STATEMENT_NESTING = 256;

class StatementNesting {
public:
    StatementNesting() { ++parser_state().statement_nesting; }
    ~StatementNesting() { --parser_state().statement_nesting; }
    StatementNesting(const StatementNesting&) = delete;
    StatementNesting& operator=(const StatementNesting&) = delete;
    bool too_deep() const { return parser_state().statement_nesting > MAX_STATEMENT_NESTING; }
};

// The body of the function that holds the block.
CFunctionBody* outermost_body(CFunctionBody* block) {
    while (block && !block->is_outermost()) block = static_cast<CFunctionBody*>(block->parent());
    return block;
}

// `{ ... }` as a statement: a body of its own for its locals, whose lines
// join the block's.
int compile_nested_block(CFunctionBody* block, CListNode** cursor, const CCompileOptions* options) {
    const int line = token_line(*cursor, 0);
    CFunctionBody nested(new CNamedList(block->scope_name()), block, block->function(), false);
    for (CValueStack* from : {&block->break_labels(), &block->continue_labels()}) {
        CValueStack& to = from == &block->break_labels() ? nested.break_labels() : nested.continue_labels();
        for (CListNode* n = from->head(); n; n = n->next()) {
            const auto* text = reinterpret_cast<const CStr*>(*static_cast<const std::intptr_t*>(n->data()));
            to.push_pointer(new CStr(text ? text->c_str() : ""));
        }
    }
    if (!advance_token(block, cursor)) {
        report_error(line, "Unexpected end of file");
        return 0;
    }
    if (!nested.compile(cursor, options)) return 0;
    if (nested.lines()) {
        CAsmLineList& out = *block->ensure_lines();
        for (CListNode* n = next_node(nested.lines()); n; n = next_node(n)) out.add_line(CAsmLineList::line_text(n));
    }
    if (CFunctionBody* outer = outermost_body(block)) outer->keep_nested_locals(nested.table());
    if (!*cursor) {
        report_error(line, "Unexpected end of file");
        return 0;
    }
    advance_token(block, cursor);  // the '}'
    return 1;
}

}  // namespace

// A `const char*` argument: a string literal or the name of a constant
// array. Its hidden table gets the next constant-table number at its first
// use as an argument; the parameter receives that number times the size of
// one entry of the reading dispatcher. The cursor starts on the '(' or ','
// before the argument and ends after it.
int pass_const_pointer(CBlock* block, CListNode** cursor, const CCompileOptions* options, const char* param_name,
                       int line) {
    CTargetLayout& layout = *current_target();
    CTargetEmitters& emitters = *current_target();
    if (!advance_token(block, cursor)) {
        report_error(line, "Unexpected end of file");
        return 0;
    }
    const CToken* argument = token_of(*cursor);
    std::int16_t table_number = -1;
    if (argument->m_kind == TK_STRING) {
        // The table of the string (an earlier table of the same text serves).
        CConstArray holder("", 1);
        if (!holder.build_string_table(argument->m_line, argument->m_text.c_str(), options)) return 0;
        table_number = holder.table_number();
    } else if (argument->m_kind == TK_IDENT) {
        const CVariable* v = block->find_symbol(argument->m_text.c_str(), 0);
        const auto* array = v && v->is_array() ? dynamic_cast<const CConstArray*>(v) : nullptr;
        if (array) table_number = array->table_number();
        if (!array) {
            report_error(argument->m_line, "'const char*' parameter expected");
            return 0;
        }
    } else {
        report_error(argument->m_line, "'const char*' parameter expected");
        return 0;
    }
    CInitVariable* table = table_number >= 0 ? find_hidden_table(table_number) : nullptr;
    if (!table) {
        report_error(argument->m_line, "Error in const array declaration");
        return 0;
    }
    if (table->pointer_number() == -1)
        table->set_pointer_number(static_cast<std::int16_t>(current_compiler().next_const_table_number()));
    const int entry = layout.const_dispatch_entry_size();
    std::string load;
    emitters.line_load_const(static_cast<std::uint16_t>(table->pointer_number() * entry), load);
    block->add_code_line(load.c_str());
    emit_store_w(param_name, *block->ensure_lines(), 0);
    advance_token(block, cursor);
    return 1;
}

namespace {

// The arguments of a call of the program's function, stored into its
// parameter variables "param%02d" + name, then the call. The cursor starts
// on '(' and ends on the ';' that follows the ')'. 1, or 0 after a fault
// (reported).
int compile_call(CBlock* block, CListNode** cursor, const CCompileOptions* options, CFunction* callee, int line) {
    CTargetControlFlow* target = current_target();
    const CParamRecord* first = callee->param(0);
    const bool no_parameters = callee->param_count() < 1 || !first || first->type == TYPE_VOID;
    if (no_parameters) {
        if (token_kind(peek_next_token(*cursor)) != TK_RPAREN) {
            report_error(line, "Error in function call");
            return 0;
        }
        advance_token(block, cursor);
    } else {
        for (int i = 0; i < callee->param_count(); ++i) {
            const CParamRecord* p = callee->param(i);
            char param_name[64];
            std::snprintf(param_name, sizeof param_name, "param%02d%s", i, callee->decorated_name());
            if (p->type == TYPE_CHAR && p->pointer_depth == 1 && p->const_flag) {
                if (!pass_const_pointer(block, cursor, options, param_name, line)) return 0;
                continue;
            }
            std::uint16_t width = p->type == TYPE_CHAR ? 8 : 16;
            // Each argument ends at a ',' or at the ')' of the call; a missing
            // one is reported once, as a fault of the call.
            const std::uint32_t after = token_kind(peek_next_token(*cursor));
            if (token_kind(*cursor) != (i == 0 ? TK_LPAREN : TK_COMMA) || after == TK_RPAREN || after == TK_COMMA ||
                !compile_expression_lines(block, cursor, options, 1, 0, 0, &width, 0)) {
                char declared[120];
                callee->signature_text(declared, sizeof declared);
                report_error(line, message_ring().format_str(
                                       "Error in function call. The function was declared as '%s'", declared));
                return 0;
            }
            CAsmLineList& out = *block->ensure_lines();
            emit_store_w(param_name, out, 0);
            if (width == 16) {
                emit_load_w(TMP_NEW, out, 0);
                out.add_line(tmp_control_line(-1) + "\r\n");
                emit_store_w(param_name, out, 1);
            }
        }
        if (token_kind(*cursor) != TK_RPAREN) {
            char declared[120];
            callee->signature_text(declared, sizeof declared);
            report_error(
                token_line(*cursor, line),
                message_ring().format_str("Error in function call. The function was declared as '%s'", declared));
            return 0;
        }
    }
    // On the ')'.
    if (!advance_token(block, cursor)) {
        report_error(line, "Error in function definition");
        return 0;
    }
    if (token_kind(*cursor) != TK_SEMICOLON) {
        report_error(token_line(*cursor, line), "Error in function call");
        return 0;
    }
    std::string call;
    target->line_call(callee->decorated_name(), call);
    block->add_code_line(call.c_str());
    return 1;
}
}  // namespace

int refuse_statement(CFunctionBody* block, CListNode** cursor, std::uint32_t terminator) {
    const CToken* t = token_of(*cursor);
    if (!t) return 0;
    const int line = t->m_line;
    report_error(line, message_ring().format_str(is_keyword(t->m_kind) ? "Unexpected keyword '%s'" : "Unexpected '%s'",
                                                 written_token(*t).c_str()));
    if (terminator == TK_SEMICOLON) return skip_failed_statement(block, cursor, line);
    // The step of a `for`, which its compiler passes over as a whole.
    advance_token(block, cursor);
    return 1;
}

CFunctionBody::CFunctionBody(CNamedList* table, CBlock* parent, CFunction* function, bool outermost)
    : CBlock(table, parent), m_function(function), m_outermost(outermost) {
    replace_lines(new CAsmLineList);
}

CFunctionBody::~CFunctionBody() {
    delete m_nested_locals;
    for (CValueStack* stack : {&m_break_labels, &m_continue_labels})
        while (stack->count() > 0) delete static_cast<CStr*>(stack->pop_pointer());
}

int CFunctionBody::parse(CListNode** cursor, const CCompileOptions* options) { return compile(cursor, options); }

int CFunctionBody::add_variable(CVariable* variable) {
    if (!variable) return 0;
    if (current_compiler().find_function(plain_variable_name(variable))) return 0;
    return CBlock::add_variable(variable);
}

int CFunctionBody::compile(CListNode** cursor, const CCompileOptions* options) {
    set_pending_source_line(nullptr);
    if (!*cursor) {
        report_error(0, "Unexpected end of file");
        return 0;
    }
    const int first_line = token_of(*cursor)->m_line;
    while (*cursor && token_kind(*cursor) != TK_RBRACE) {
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
        if (token_kind(*cursor) == TK_RBRACE) continue;
        const std::uint32_t kind = token_kind(*cursor);
        if (kind == TK_BREAK || kind == TK_CONTINUE) {
            // A jump out of the enclosing loop, or a report that there is
            // none; the ';' is read as the empty statement.
            if (compile_jump_in_if(this, cursor) && *cursor && token_kind(*cursor) != TK_SEMICOLON) {
                report_error(token_line(*cursor, line), message_ring().format_str("'%s' expected", ";"));
                if (!skip_failed_statement(this, cursor, line)) return 0;
            }
            continue;
        }
        if (kind == TK_CASE || kind == TK_DEFAULT) {
            // A label of a switch that does not hold this block.
            if (!refuse_statement(this, cursor, TK_SEMICOLON)) return 0;
            continue;
        }
        if (!advance_token(this, cursor)) {
            report_error(line, "Unexpected end of file");
            return 0;
        }
    }
    lay_out_lines(options, first_line);
    if (m_nested_locals) hand_over_nested_locals(m_nested_locals, table());
    return 1;
}

void CFunctionBody::keep_nested_locals(CNamedList* nested) {
    if (!nested) return;
    if (!m_nested_locals) m_nested_locals = new CNamedList(scope_name());
    hand_over_nested_locals(nested, m_nested_locals);
}

void CFunctionBody::lay_out_lines(const CCompileOptions* options, int line) {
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
        add_interrupt_entry(options, *out, line);
    add_variable_initialisation(*out);
    for (; node; node = next_node(node)) out->add_line(CAsmLineList::line_text(node));
    replace_lines(out);
}

void CFunctionBody::add_interrupt_entry(const CCompileOptions* options, CAsmLineList& out, int line) {
    CTargetEmitters& emitters = *current_target();
    CTargetLayout& layout = *current_target();
    if (options && options->m_save_context) {
        CLineArrayPtr save = emitters.emit_save_context();
        const bool saves = save && save->count() > 0;
        if (!chip_has_shared_ram()) {
            // Without saving code the interrupted code would get back a
            // changed W and STATUS. With banks, the save cannot be made
            // either: W's cell would need a bank selected first, which
            // changes STATUS before it is saved.
            if (saves && chip_bank_count() > 1)
                report_error(line, message_ring().format_str(
                                       "The interrupt's context can not be saved on %s: no RAM is shared by all "
                                       "its banks (with -nsc the interrupt function saves it itself)",
                                       device_state().current_device->name));
            else
                report_warning(-1, "Can't map context saving variables into mapped ram area");
        } else if (saves) {
            for (const std::string& cell : layout.context_save_cells()) add_context_variable(cell.c_str());
            append_lines(out, std::move(save), nullptr, 1);
        }
    }
    append_lines(out, emitters.emit_page_select_reset(), "\r\n", 1);
}

void CFunctionBody::add_variable_initialisation(CAsmLineList& out) {
    for (CListNode* n = next_node(table()); n; n = next_node(n)) {
        const CVariable* v = CNamedList::variable_at(n);
        if (!v || v->is_placeholder() || v->is_array() || v->is_extern()) continue;
        const CBlock* code = v->owned_object();
        if (code && code->lines()) {
            for (CListNode* l = next_node(code->lines()); l; l = next_node(l)) out.add_line(CAsmLineList::line_text(l));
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
                    add_each_line(out, second->c_str());
            }
        }
    }
}

int compile_statement(CFunctionBody* block, CListNode** cursor, const CCompileOptions* options, std::uint16_t* width,
                      std::uint32_t terminator) {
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
        case TK_IDENT: {
            if (terminator == TK_SEMICOLON) {
                CListNode* start = *cursor;
                int error = 0;
                if (compile_increment_statement(block, cursor, 0, &error)) {
                    advance_token(block, cursor);
                    return 1;
                }
                if (error) {
                    if (error == 1) report_error(line, "General error");
                    return fail_statement(block, cursor, terminator, line);
                }
                *cursor = start;
            }
            const std::string name = t->m_text.c_str();
            if (!compile_expression_statement(block, cursor, options, name.c_str(), width, terminator))
                return fail_statement(block, cursor, terminator, line);
            return end_statement(block, cursor, terminator, line, "Invalid last token");
        }
        case TK_TILDE:
        case TK_NOT: {
            // The operator is the name, which no variable has.
            const std::string name = t->m_text.length() ? t->m_text.c_str() : kind == TK_TILDE ? "~" : "!";
            if (!compile_expression_statement(block, cursor, options, name.c_str(), width, terminator))
                return fail_statement(block, cursor, terminator, line);
            return end_statement(block, cursor, terminator, line, "Invalid last token");
        }
        case TK_INC:
        case TK_DEC: {
            CListNode* start = *cursor;
            if (terminator == TK_SEMICOLON) {
                if (!advance_token(block, cursor)) {
                    report_error(line, "Unexpected end of file");
                    return 0;
                }
                int error = 0;
                if (compile_increment_statement(block, cursor, kind, &error)) {
                    advance_token(block, cursor);
                    return 1;
                }
                if (error) {
                    if (error == 1) report_error(line, "General error");
                    return fail_statement(block, cursor, terminator, line);
                }
                *cursor = start;
            }
            const CToken* name = token_of(peek_next_token(*cursor));
            if (!name) {
                report_error(line, "Unexpected end of file");
                return 0;
            }
            if (name->m_kind != TK_IDENT) {
                report_error(name->m_line, "Variable or function expected");
                return fail_statement(block, cursor, terminator, line);
            }
            const std::string text = name->m_text.c_str();
            if (!compile_expression_statement(block, cursor, options, text.c_str(), nullptr, terminator))
                return fail_statement(block, cursor, terminator, line);
            return end_statement(block, cursor, terminator, line, "Invalid last token.");
        }
        case TK_STAR: {
            CListNode* start = *cursor;
            CListNode* n = start;
            while (n && token_kind(n) == TK_STAR) n = peek_next_token(n);
            const CToken* name = token_of(n);
            if (!name) {
                report_error(line, "Unexpected end of file");
                return 0;
            }
            if (name->m_kind != TK_IDENT) {
                report_error(name->m_line, "Identifier expected");
                return fail_statement(block, cursor, terminator, line);
            }
            const std::string text = name->m_text.c_str();
            if (!compile_expression_statement(block, cursor, options, text.c_str(), nullptr, terminator))
                return fail_statement(block, cursor, terminator, line);
            return end_statement(block, cursor, terminator, line, "Invalid last token");
        }
        case TK_SEMICOLON: advance_token(block, cursor); return 1;
        case TK_RPAREN:
            // The empty step of a `for`; a ')' of its own ends nothing.
            if (terminator != TK_RPAREN) return refuse_statement(block, cursor, terminator);
            advance_token(block, cursor);
            return 1;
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
            report_error(line, message_ring().format_str("Unexpected type '%s'", "void"));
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
            if (token_kind(*cursor) == TK_LPAREN) {
                report_error(token_of(*cursor)->m_line, "General error");
                return skip_failed_statement(block, cursor, line);
            }
            if (!parse_declaration_list(block, type->m_kind, cursor, options, 1, 0))
                return skip_failed_statement(block, cursor, line);
            return 1;
        }
        case TK_RETURN: {
            if (!compile_return(block, cursor, options)) return fail_statement(block, cursor, terminator, line);
            const CToken* end = token_of(*cursor);
            if (!end || end->m_kind != terminator) {
                report_error(end ? end->m_line : line, "Invalid last token");
                return fail_statement(block, cursor, terminator, line);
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
        case TK_IF:
        case TK_WHILE:
        case TK_FOR:
        case TK_SWITCH:
        case TK_LBRACE: {
            CListNode* start = *cursor;
            StatementNesting nesting;
            if (nesting.too_deep()) {
                // Passed over as a whole, with one report.
                report_error(line, "Statement is nested too deeply");
                return skip_failed_compound(block, cursor, start);
            }
            int ok = 0;
            if (kind == TK_IF)
                ok = compile_if(block, cursor, options);
            else if (kind == TK_WHILE)
                ok = compile_while(block, cursor, options);
            else if (kind == TK_FOR)
                ok = compile_for(block, cursor, options);
            else if (kind == TK_SWITCH)
                ok = compile_switch(block, cursor, options);
            else
                ok = compile_nested_block(block, cursor, options);
            if (ok) return 1;
            return skip_failed_compound(block, cursor, start);
        }
        case TK_LABEL:
            record_label(block, t, false);
            block->add_code_line(t->m_text.c_str());
            if (!advance_token(block, cursor)) {
                report_error(line, "Unexpected end of file");
                return 0;
            }
            // The statement that follows the label.
            continue;
        case TK_GOTO: {
            CTargetControlFlow* target = current_target();
            record_label(block, t, true);
            std::string jump;
            target->line_goto(t->m_text.c_str(), jump);
            block->add_code_line(jump.c_str());
            if (!advance_token(block, cursor)) {
                report_error(line, "Unexpected end of file");
                return 0;
            }
            if (token_kind(*cursor) != TK_SEMICOLON) {
                report_error(token_line(*cursor, line), "Missing ';' after 'goto'");
                return fail_statement(block, cursor, terminator, line);
            }
            advance_token(block, cursor);
            return 1;
        }
        default:
            if (is_pragma_kind(kind)) {
                advance_token(block, cursor);
                return 1;
            }
            // `break`, `continue`, `case` and `default` are taken by the
            // loop or switch around the statement; where there is none,
            // its compiler reports them.
            if (kind == TK_BREAK || kind == TK_CONTINUE || kind == TK_CASE || kind == TK_DEFAULT) return 0;
            return refuse_statement(block, cursor, terminator);
        }
    }
}

int compile_return(CFunctionBody* body, CListNode** cursor, const CCompileOptions* options) {
    const CFunction* function = body->function();
    const int line = token_of(*cursor)->m_line;
    const bool returns_value = function && function->result_type() != TYPE_VOID;
    CTargetControlFlow& control_flow = *current_target();
    CTargetEmitters& emitters = *current_target();
    if (!advance_token(body, cursor)) {
        report_error(line, "Unexpected end of file");
        return 0;
    }
    const CToken* t = token_of(*cursor);
    const int opt_level = options ? options->m_opt_level : 2;
    if (returns_value) {
        if (t->m_kind == TK_SEMICOLON) {
            report_error(t->m_line,
                         message_ring().format_str("The function '%s' must return a value", function->plain_name()));
            return 0;
        }
        const bool is_char = function->result_type() == TYPE_CHAR;
        if (control_flow.has_short_return_const() && opt_level > 0 && is_char && t->m_kind == TK_NUMBER &&
            token_kind(peek_next_token(*cursor)) == TK_SEMICOLON) {
            std::string ret;
            control_flow.line_return_const(t->m_value, ret);
            body->add_code_line(ret.c_str());
            current_compiler().add_instructions_saved(1);
            advance_token(body, cursor);
            return 1;
        }
        std::uint16_t width = is_char ? 8 : 16;
        if (!compile_expression_lines(body, cursor, options, 0, 0, 0, &width, 0)) return 0;
        if (!is_char) {
            // The high byte goes into the return cell; the low byte stays in W.
            CAsmLineList& out = *body->ensure_lines();
            out.add_line(tmp_control_line(1) + "\r\n");
            append_lines(out, emitters.emit_store_w(TMP_NEW, 0), "\r\n", 1);
            out.add_line(tmp_control_line(-2) + "\r\n");
            append_lines(out, emitters.emit_load_w(TMP_NEW, 0), "\r\n", 1);
            append_lines(out, emitters.emit_store_w("__ret__hibyte", 0), "\r\n", 1);
            append_lines(out, emitters.emit_load_w(TMP_NEW, 0), "\r\n", 1);
            out.add_line(tmp_control_line(-2) + "\r\n");
        }
        t = token_of(*cursor);
    }
    if (!t || t->m_kind != TK_SEMICOLON) {
        report_error(t ? t->m_line : line, message_ring().format_str("'%s' expected", ";"));
        return 0;
    }
    std::string ret;
    if (function && std::strcmp(function->plain_name(), "interrupt") == 0) {
        if (options && options->m_save_context && chip_has_shared_ram())
            append_lines(*body->ensure_lines(), emitters.emit_restore_context(), nullptr, 1);
        control_flow.line_return(ret, 1);
    } else {
        if (returns_value) append_lines(*body->ensure_lines(), control_flow.emit_store_call_result(), "\r\n", 1);
        control_flow.line_return(ret, 0);
    }
    body->add_code_line(ret.c_str());
    return 1;
}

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
        if (step != TK_INC && step != TK_DEC) return 0;
        CListNode* end = peek_next_token(next);
        if (!end) {
            report_error(t->m_line, "Unexpected end of file");
            *error = 2;
            return 0;
        }
        if (token_kind(end) != TK_SEMICOLON) return 0;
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
    append_step(block, v, step);
    for (int i = 0; i < moves; ++i) advance_token(block, cursor);
    return 1;
}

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
    const std::uint32_t first_kind = token_kind(operand);
    if (!advance_token(block, cursor)) {
        report_error(line, "Unexpected end of file");
        return 0;
    }

    for (CListNode* n = *cursor;; n = peek_next_token(n)) {
        if (!n) {
            report_error(line, "Unexpected end of file");
            return 0;
        }
        const std::uint32_t k = token_kind(n);
        if (k == TK_ASSIGN) break;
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
                report_error(line, message_ring().format_str("Unexpected identifier '%s'", name));
            else
                report_error(line, message_ring().format_str("Unexpected variable '%s'", name));
            return 0;
        }
        if ((k == TK_SEMICOLON || k == TK_RPAREN) && k == terminator) {
            // An expression evaluated for its effect.
            *cursor = first;
            int parsed = 1;
            std::uint16_t w =
                width && *width ? *width : measure_expression_width(block, operand, options, deref, &parsed);
            if (width) *width = w;
            if (w != 8 && w != 16) {
                // An expression that did not parse has had its report.
                if (parsed) report_error(line, "General error");
                return 0;
            }
            return compile_expression_lines(block, cursor, options, 0, 1, 0, &w, terminator);
        }
    }

    // An assignment.
    CVariable* v = block->find_symbol(name, 0);
    if (!v) {
        report_error(line, message_ring().format_str("Undefined identifier '%s'", name));
        return 0;
    }
    const std::uint32_t prefix = first_kind == TK_INC || first_kind == TK_DEC ? first_kind : 0;
    if (prefix && !advance_token(block, cursor)) {
        report_error(line, "Unexpected end of file");
        return 0;
    }
    std::uint32_t postfix = 0;
    const std::uint32_t k = token_kind(*cursor);
    if (k == TK_INC || k == TK_DEC) {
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
    if ((prefix || postfix) && (v->is_initialised() || v->is_array())) {
        report_error(line, "Operation can not be used by const variable");
        return 0;
    }
    if (prefix) append_step(block, v, prefix);
    if (!assign_variable(block, cursor, v->bit_width(), name, options, 0, deref)) return 0;
    if (width) *width = v->bit_width();
    if (postfix) append_step(block, v, postfix);
    const CToken* end = token_of(*cursor);
    if (!end) {
        report_error(line, "Unexpected end of file");
        return 0;
    }
    if (end->m_kind != terminator) {
        report_error(end->m_line, "Invalid last token");
        return 0;
    }
    return 1;
}

int skip_statement(CBlock* block, CListNode** cursor, int* last_line) {
    int parens = 0;
    int braces = 0;
    while (*cursor) {
        const std::uint32_t kind = token_kind(*cursor);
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
                if (token_kind(*cursor) != TK_ELSE) return 1;
                advance_token(block, cursor);
            }
            break;
        case TK_SEMICOLON:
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
