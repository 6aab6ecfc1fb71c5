/*
 * Compiles the statements of a braced body into a line list of its own, then places entry code in
 * front of them. The statement loop goes on after most faults, so one pass can report several.
 * Once the '}' is reached, the interrupt entry and the variables' initialisation are inserted. A
 * nested body starts with copies of the enclosing jump labels; its end() moves its lines into the
 * enclosing body and its variables to the outermost one. Those variables wait in a separate list
 * until the outermost body has been laid out.
 */
#include "compiler/frontend/parser/function_body.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/codegen/lines/target_calls.h"
#include "compiler/codegen/options/options.h"
#include "compiler/codegen/target/target.h"
#include "compiler/codegen/target/target_emitters.h"
#include "compiler/codegen/target/target_layout.h"
#include "compiler/codegen/target/temporaries.h"
#include "compiler/devices/catalogue.h"
#include "compiler/frontend/compiler/compiler.h"
#include "compiler/frontend/lexer/token.h"
#include "compiler/frontend/parser/control_statements.h"
#include "compiler/frontend/parser/cursor.h"
#include "compiler/frontend/parser/interrupt_context.h"
#include "compiler/frontend/parser/statements.h"
#include "compiler/frontend/symbols/function.h"
#include "compiler/frontend/symbols/named_list.h"
#include "compiler/frontend/symbols/variable.h"
#include "compiler/support/diagnostics.h"
#include "compiler/support/str.h"

namespace {

bool starts_with(const char* text, const char* prefix) {
    return text && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// An existing symbol of that name is left as it is. The new variable belongs to the compiler once
// it is accepted, and is deleted here when it is refused.
void add_context_variable(const char* name) {
    if (current_compiler().find_symbol(name, 0)) return;
    auto* v = new CVariable(8, name, nullptr);
    if (!current_compiler().add_variable(v)) delete v;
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
        // Takes the variable out of its node, so this function owns it and the merge below does
        // not meet the same name twice.
        CVariable* dropped = CNamedList::replace_variable(n, nullptr);
        // For `char i` in one block and `int i` in a sibling, the 16-bit variable replaces the
        // 8-bit one, so the shared cell is wide enough for both. When either is an array, the
        // variable already in the list stays.
        if (there->bit_width() < dropped->bit_width() && !there->is_array() && !dropped->is_array()) {
            // The wider one keeps the cell.
            for (CListNode* m = next_node(to); m; m = next_node(m)) {
                if (CNamedList::variable_at(m) != there) continue;
                delete CNamedList::replace_variable(m, dropped);
                // The list owns it now; clearing the pointer keeps the delete below from freeing
                // it.
                dropped = nullptr;
                break;
            }
        }
        delete dropped;
    }
    to->merge_variables(from);
}

}  // namespace


CFunctionBody::CFunctionBody(CNamedList* table, CBlock* parent, CFunction* function, bool outermost)
    : CBlock(table, parent), m_function(function), m_outermost(outermost) {
    // A fresh list keeps the body's code apart from its parent's until it is moved over.
    replace_lines(new CAsmLineList);
}

CFunctionBody::~CFunctionBody() {
    delete m_nested_locals;
    // The stacks own their label texts as CStr objects, so each one is popped and freed.
    for (CValueStack* stack : {&m_break_labels, &m_continue_labels})
        while (stack->count() > 0) delete static_cast<CStr*>(stack->pop_pointer());
}

int CFunctionBody::parse(CListNode** cursor, const CCompileOptions* options) { return compile(cursor, options); }

// A local may not bear the name of a function of the program; such a name gives 0 and the table is
// left alone.
int CFunctionBody::add_variable(CVariable* variable) {
    if (!variable) return 0;
    if (current_compiler().find_function(plain_variable_name(variable))) return 0;
    return CBlock::add_variable(variable);
}

// Stops on the '}' without passing it. A 1 means the end of the body was reached, not that each
// statement compiled: failed ones are reported and passed over.
int CFunctionBody::compile(CListNode** cursor, const CCompileOptions* options) {
    set_pending_source_line(nullptr);
    if (!*cursor) {
        report_error(0, "Unexpected end of file");
        return 0;
    }
    // Kept for reports made during layout, when the cursor has long left the start of the body.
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
        // After any other failure one token is dropped and parsing tries again from the next, so
        // the loop can not stand still.
        if (!advance_token(this, cursor)) {
            report_error(line, "Unexpected end of file");
            return 0;
        }
    }
    // Layout has to come before the nested variables join the table. Each nested body has already
    // laid out its own initialisation, and with its variables in this table the same code would be
    // added again at the function's entry.
    lay_out_lines(options, first_line);
    if (m_nested_locals) hand_over_nested_locals(m_nested_locals, table());
    return 1;
}

void CFunctionBody::keep_nested_locals(CNamedList* nested) {
    if (!nested) return;
    // Made on first use and freed by the destructor.
    if (!m_nested_locals) m_nested_locals = new CNamedList(scope_name());
    hand_over_nested_locals(nested, m_nested_locals);
}

void CFunctionBody::lay_out_lines(const CCompileOptions* options, int line) {
    CAsmLineList* code = ensure_lines();
    // Echoed source lines, then the function's entry label: the entry's own
    // lines go after them, and the body's lines stay where they are.
    CListNode* at = nullptr;
    CListNode* node = next_node(code);
    while (node && starts_with(CAsmLineList::line_text(node), "\t;;;;")) {
        at = node;
        node = next_node(node);
    }
    // The first line after the echoed source is the entry label in an outermost body, so new lines
    // go below it. A nested body has no such label and its lines go right after the echo.
    if (m_outermost && node) at = node;
    CAsmLineList entry;
    // The interrupt entry is collected before the initialisation, because initialising changes W
    // and the context must be saved by then.
    if (m_outermost && m_function && std::strcmp(m_function->decorated_name(), "_interrupt") == 0)
        add_interrupt_entry(options, entry, line);
    add_variable_initialisation(entry);
    // Moving `at` to each inserted line keeps the entry's lines in order.
    for (CListNode* n = next_node(&entry); n; n = next_node(n))
        at = code->insert_line_after(CAsmLineList::line_text(n), at);
}

void CFunctionBody::add_interrupt_entry(const CCompileOptions* options, CAsmLineList& out, int line) {
    CTargetEmitters& emitters = *current_target();
    CTargetLayout& layout = *current_target();
    // Null options or a cleared flag skip the saving; the page select reset at the end is added in
    // either case.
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
            // The cells become program variables only when the saving code that names them is
            // really added.
            for (const std::string& cell : layout.context_save_cells()) add_context_variable(cell.c_str());
            append_lines(out, std::move(save), nullptr, 1);
        }
    }
    append_lines(out, emitters.emit_page_select_reset(), "\r\n", 1);
}

// Initial values come from two places: a block of compiled code owned by the variable, or the
// prepared texts of an initialised variable. The code block wins when it has lines.
void CFunctionBody::add_variable_initialisation(CAsmLineList& out) {
    for (CListNode* n = next_node(table()); n; n = next_node(n)) {
        const CVariable* v = CNamedList::variable_at(n);
        if (!v || v->is_placeholder() || v->is_array() || v->is_extern()) continue;
        const CBlock* code = v->owned_object();
        if (code && code->lines()) {
            for (CListNode* l = next_node(code->lines()); l; l = next_node(l)) out.add_line(CAsmLineList::line_text(l));
            // The code has left the value in W, and this flag asks for the store. For 16 bits W
            // goes to the low byte first, since fetching the high byte from the temporary
            // overwrites W.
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
            // The texts go in pairs, 0 with 1, then 2 with 3. An empty first text skips its pair;
            // the second may hold several lines and is split up.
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

// The nested body has its own table under the same scope name and shares the function, but is not
// outermost, so it gets no interrupt entry.
CNestedBody::CNestedBody(CFunctionBody* enclosing)
    : CFunctionBody(new CNamedList(enclosing->scope_name()), enclosing, enclosing->function(), false),
      m_enclosing(enclosing) {
    for (CValueStack* from : {&enclosing->break_labels(), &enclosing->continue_labels()}) {
        CValueStack& to = from == &enclosing->break_labels() ? break_labels() : continue_labels();
        for (CListNode* n = from->head(); n; n = n->next()) {
            const auto* text = reinterpret_cast<const CStr*>(*static_cast<const std::intptr_t*>(n->data()));
            // Each label is copied because every body frees the texts on its own stacks; a shared
            // pointer would be freed twice.
            to.push_pointer(new CStr(text ? text->c_str() : ""));
        }
    }
}

// Must be called once the nested body has compiled, as its lines reach the enclosing body only
// through here.
void CNestedBody::end() {
    if (lines()) move_lines(*m_enclosing->ensure_lines(), *lines());
    // Lines go up one level, variables straight to the outermost body. The cast relies on each
    // parent on the way being a function body too.
    CFunctionBody* outer = m_enclosing;
    while (outer && !outer->is_outermost()) outer = static_cast<CFunctionBody*>(outer->parent());
    if (outer) outer->keep_nested_locals(table());
}
