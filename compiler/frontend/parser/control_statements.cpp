#include "compiler/frontend/parser/control_statements.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/codegen/lines/target_calls.h"
#include "compiler/codegen/target/target.h"
#include "compiler/codegen/target/temporaries.h"
#include "compiler/frontend/compiler/compiler.h"
#include "compiler/codegen/options/options.h"
#include "compiler/devices/sx_instructions.h"
#include "compiler/frontend/lexer/token.h"
#include "compiler/frontend/parser/conditions.h"
#include "compiler/frontend/parser/cursor.h"
#include "compiler/frontend/parser/function_body.h"
#include "compiler/frontend/parser/refusals.h"
#include "compiler/frontend/parser/statements.h"
#include "compiler/frontend/symbols/named_list.h"
#include "compiler/frontend/symbols/variable.h"
#include "compiler/support/str.h"
#include "compiler/support/diagnostics.h"

namespace {

int opt_level(const CCompileOptions* options) { return options ? options->m_opt_level : 2; }

std::string fresh_label(CBlock* block) { return std::string(block->new_label()); }

void add_label_line(CBlock* block, const std::string& label) { block->add_code_line(label.c_str()); }

void add_goto(CBlock* block, const char* label) {
    CTargetControlFlow* target = current_target();
    std::string line;
    target->line_goto(label, line);
    block->add_code_line(line.c_str());
}

const CStr* label_at(const CListNode* node) {
    return reinterpret_cast<const CStr*>(*static_cast<const std::intptr_t*>(node->data()));
}

// The innermost label of a stack, or null when it is empty.
const char* top_label(CValueStack& stack) {
    CListNode* tail = stack.tail();
    if (!tail) return nullptr;
    const CStr* text = label_at(tail);
    return text ? text->c_str() : nullptr;
}

void push_label(CValueStack& stack, const std::string& label) { stack.push_pointer(new CStr(label.c_str())); }

void pop_label(CValueStack& stack) { delete static_cast<CStr*>(stack.pop_pointer()); }

void clear_labels(CValueStack& stack) {
    while (stack.count() > 0) pop_label(stack);
}

void copy_labels(CValueStack& from, CValueStack& to) {
    for (CListNode* n = from.head(); n; n = n->next()) {
        const CStr* text = label_at(n);
        to.push_pointer(new CStr(text ? text->c_str() : ""));
    }
}

void add_goto_if_zero(CBlock* block, const char* label, std::uint16_t width) {
    CTargetControlFlow* target = current_target();
    if (width == 16) block->add_code_line(tmp_control_line(1).c_str());
    append_lines(*block->ensure_lines(), target->emit_goto_if_zero(label, width != 8), nullptr, 1);
}

// After a statement of a braced list failed at the cursor: `break` and
// `continue` become jumps; a `case` or `default` label here is refused and
// passed over, as a function body does, so that the rest of the list is
// still read. 0 only at the end of the tokens.
int recover_in_list(CFunctionBody* block, CListNode** cursor, int* failed) {
    if (!*cursor) return 0;
    const std::uint32_t kind = token_kind(*cursor);
    if (kind == TK_BREAK || kind == TK_CONTINUE) {
        if (!compile_jump_in_if(block, cursor)) *failed = 1;
        return *cursor != nullptr;
    }
    if (kind == TK_RBRACE) return 1;
    if (kind == TK_CASE || kind == TK_DEFAULT) return refuse_statement(block, cursor, TK_SEMICOLON);
    advance_token(block, cursor);
    return *cursor != nullptr;
}

// Moves every line of the block into the enclosing block.
void move_lines(CBlock* from, CBlock* to) {
    if (!from->lines()) return;
    move_lines(*to->ensure_lines(), *from->lines());
}

// Whether the line selects a bank or a page: the compiler's bank and page
// lines on every chip, and the user's own in any case, as the SX table reads
// them, in capitals as in lower case.
bool selects_bank_or_page(const char* text) {
    const SxInstruction* row = sx_line_instruction(text);
    return row && (row->bank == SxBankEffect::select || row->page == SxPageEffect::select);
}

// 1 when the lines hold exactly one instruction and nothing else but
// comments and echoed source lines: no label, no bank, page or temporary
// control line.
bool is_single_instruction(const CAsmLineList* lines) {
    int instructions = 0;
    for (CListNode* n = next_node(lines); n; n = next_node(n)) {
        const char* text = CAsmLineList::line_text(n);
        if (!text || text[0] == 0 || text[0] == '\r' || std::strncmp(text, "\t;", 2) == 0 || text[0] == ';') continue;
        if (text[0] != '\t') return false;  // a label or a control line
        if (selects_bank_or_page(text) || std::strncmp(text, "\tirp", 4) == 0) return false;
        ++instructions;
    }
    return instructions == 1;
}

// A scratch body for the then-branch of an `if`: lookups go through the
// enclosing block; declarations are handed to it afterwards.
class CScratchBody : public CNestedBody {
public:
    explicit CScratchBody(CFunctionBody* enclosing) : CNestedBody(enclosing) {}
    // The variables declared in the branch join the enclosing block's table,
    // which initialises them like its own.
    void hand_over_variables() {
        if (enclosing()->table() && table()) enclosing()->table()->merge_variables(table());
    }
};

// The statements of a braced list up to its '}', which is consumed; the
// cursor starts on the '{'. `break` and `continue` jump to the labels given,
// or, when they are null, to those on the block's stacks. 1, or 0 after a
// fault.
int compile_braced_list(CFunctionBody* enclosing, CListNode** cursor, const CCompileOptions* options,
                        const char* continue_label, const char* break_label) {
    const int open_line = token_line(*cursor, 0);
    if (!advance_token(enclosing, cursor)) {
        report_error(open_line, "Unexpected end of file");
        return 0;
    }
    // The list is a block of its own: the variables it declares are set at
    // its start, each time the loop or branch enters it.
    CNestedBody nested(enclosing);
    CFunctionBody* block = &nested;
    int failed = 0;
    bool end_reported = false;
    while (*cursor && token_kind(*cursor) != TK_RBRACE) {
        CListNode* before = *cursor;
        if (compile_statement(block, cursor, options, nullptr, TK_SEMICOLON)) {
            if (*cursor == before) advance_token(block, cursor);
            continue;
        }
        // A statement that failed at the end of the tokens has said so.
        end_reported = *cursor == nullptr;
        const std::uint32_t kind = token_kind(*cursor);
        if (break_label && (kind == TK_BREAK || kind == TK_CONTINUE)) {
            const int at = token_line(*cursor, open_line);
            add_goto(block, kind == TK_BREAK ? break_label : continue_label);
            if (!advance_token(block, cursor)) break;
            if (token_kind(*cursor) != TK_SEMICOLON) {
                report_error(token_line(*cursor, at), message_ring().format_str("'%s' expected", ";"));
                failed = 1;
                // The rest of the statement gives no further reports.
                if (!skip_statement(block, cursor)) break;
            }
            continue;
        }
        if (!recover_in_list(block, cursor, &failed)) break;
    }
    nested.lay_out(options, open_line);
    nested.end();
    if (!*cursor) {
        if (!end_reported) report_error(open_line, "Unexpected end of file");
        return 0;
    }
    advance_token(enclosing, cursor);  // the '}'
    return failed ? 0 : 1;
}

// The one statement of an unbraced branch or loop body did not compile at the
// cursor: `break` and `continue` become jumps; a `case` or `default` label
// here is refused and passed over, and the statement around it is completed
// so that the labels it has jumped to are placed. 0 only after a reported
// fault, or at the end of the tokens.
int compile_lone_statement_fault(CFunctionBody* block, CListNode** cursor) {
    if (!*cursor) return 0;
    const std::uint32_t kind = token_kind(*cursor);
    if (kind != TK_BREAK && kind != TK_CONTINUE) return refuse_statement(block, cursor, TK_SEMICOLON);
    const int line = token_line(*cursor, 0);
    if (!compile_jump_in_if(block, cursor)) return 0;
    if (token_kind(*cursor) != TK_SEMICOLON) {
        report_error(token_line(*cursor, line), message_ring().format_str("'%s' expected", ";"));
        return 0;
    }
    // The jump's ';' is passed when an `else` follows, which belongs to the
    // `if` around it; otherwise it is read as the empty statement.
    if (token_kind(peek_next_token(*cursor)) == TK_ELSE) advance_token(block, cursor);
    return 1;
}

// The one statement of an unbraced branch or loop body: a '}' there ends the
// enclosing block, which leaves the statement without its body.
bool refuse_missing_body(CListNode* at, int line) {
    if (token_kind(at) != TK_RBRACE) return false;
    report_error(token_line(at, line), message_ring().format_str("Unexpected '%s'", "}"));
    return true;
}

}  // namespace

int compile_jump_in_if(CFunctionBody* block, CListNode** cursor) {
    const std::uint32_t kind = token_kind(*cursor);
    const int line = token_line(*cursor, 0);
    if (kind == TK_BREAK || kind == TK_CONTINUE) {
        const bool is_break = kind == TK_BREAK;
        const char* label = top_label(is_break ? block->break_labels() : block->continue_labels());
        if (!label) {
            report_error(line, is_break ? "Invalid 'break'" : "Invalid 'continue'");
            // The ';' that follows is read as the empty statement.
            advance_token(block, cursor);
            return 0;
        }
        add_goto(block, label);
        advance_token(block, cursor);
        return 1;
    }
    while (*cursor && token_kind(*cursor) != TK_SEMICOLON) advance_token(block, cursor);
    return 0;
}

// The body of an `if` or `else` is read like a loop body that has no labels
// of its own: a `break` or `continue` in it belongs to the enclosing loop.
int compile_controlled_body(CFunctionBody* block, CListNode** cursor, const CCompileOptions* options) {
    return compile_loop_body(block, cursor, options, nullptr, nullptr);
}

int compile_if(CFunctionBody* block, CListNode** cursor, const CCompileOptions* options) {
    CTargetControlFlow* target = current_target();
    const int line = token_line(*cursor, 0);
    const std::string false_label = fresh_label(block);
    CListNode* open = peek_next_token(*cursor);
    bool fast = false;
    if (token_kind(open) == TK_LPAREN)
        fast = try_condition_fast_path(block, cursor, peek_next_token(open), options, false_label.c_str()) != 0;
    if (fast) {
        if (!compile_controlled_body(block, cursor, options)) return 0;
    } else {
        std::uint16_t width = 0;
        if (!compile_condition(block, cursor, options, &width)) return 0;
        CScratchBody scratch(block);
        const int ok = compile_controlled_body(&scratch, cursor, options);
        scratch.hand_over_variables();
        if (!ok) return 0;
        if (!*cursor) {
            report_error(line, "Unexpected end of file");
            return 0;
        }
        if (token_kind(*cursor) != TK_ELSE && opt_level(options) >= 1 && width == 8 &&
            is_single_instruction(scratch.lines())) {
            // One instruction: skipped when the condition is false.
            current_compiler().add_instructions_saved(1);
            append_lines(*block->ensure_lines(), target->emit_test_zero(), nullptr, 1);
        } else {
            add_goto_if_zero(block, false_label.c_str(), width);
        }
        move_lines(&scratch, block);
        clear_labels(block->break_labels());
        clear_labels(block->continue_labels());
        copy_labels(scratch.break_labels(), block->break_labels());
        copy_labels(scratch.continue_labels(), block->continue_labels());
    }
    if (!*cursor) {
        report_error(line, "Unexpected end of file");
        return 0;
    }
    if (token_kind(*cursor) == TK_ELSE) {
        const std::string end_label = fresh_label(block);
        add_goto(block, end_label.c_str());
        add_label_line(block, false_label);
        if (!compile_controlled_body(block, cursor, options)) return 0;
        add_label_line(block, end_label);
    } else {
        add_label_line(block, false_label);
    }
    return 1;
}

int compile_loop_body(CFunctionBody* block, CListNode** cursor, const CCompileOptions* options,
                      const char* continue_label, const char* break_label) {
    const int line = token_line(*cursor, 0);
    if (!advance_token(block, cursor)) {
        report_error(line, "Unexpected end of file");
        return 0;
    }
    if (token_kind(*cursor) == TK_LBRACE)
        return compile_braced_list(block, cursor, options, continue_label, break_label);
    if (refuse_missing_body(*cursor, line)) return 0;
    if (token_kind(*cursor) == TK_CHAR) {
        report_error(token_line(*cursor, line), message_ring().format_str("Unexpected keyword '%s'", "char"));
        return 0;
    }
    if (compile_statement(block, cursor, options, nullptr, TK_SEMICOLON)) return 1;
    // A lone `break` or `continue` as the whole body.
    return compile_lone_statement_fault(block, cursor);
}

int compile_while(CFunctionBody* block, CListNode** cursor, const CCompileOptions* options) {
    const std::string top = fresh_label(block);
    push_label(block->continue_labels(), top);
    add_label_line(block, top);
    const std::string exit = fresh_label(block);

    CListNode* open = peek_next_token(*cursor);
    CListNode* first = token_kind(open) == TK_LPAREN ? peek_next_token(open) : nullptr;
    bool done = false;
    if (first && opt_level(options) >= 1 && token_kind(first) == TK_NUMBER &&
        token_kind(peek_next_token(first)) == TK_RPAREN) {
        // A constant condition: no test.
        current_compiler().add_instructions_saved(4);
        if (token_of(first)->m_value == 0) {
            add_goto(block, exit.c_str());
            current_compiler().add_instructions_saved(-1);
        }
        for (int i = 0; i < 3; ++i) advance_token(block, cursor);
        done = true;
    } else if (first && token_kind(first) != TK_NUMBER) {
        done = try_condition_fast_path(block, cursor, first, options, exit.c_str()) != 0;
    }
    if (!done) {
        std::uint16_t width = 0;
        if (!compile_condition(block, cursor, options, &width)) return 0;
        add_goto_if_zero(block, exit.c_str(), width);
    }
    push_label(block->break_labels(), exit);
    if (!compile_loop_body(block, cursor, options, top.c_str(), exit.c_str())) return 0;
    add_goto(block, top.c_str());
    add_label_line(block, exit);
    pop_label(block->break_labels());
    pop_label(block->continue_labels());
    return 1;
}

int compile_for(CFunctionBody* block, CListNode** cursor, const CCompileOptions* options) {
    const int line = token_line(*cursor, 0);
    if (!advance_token(block, cursor)) {
        report_error(line, "Unexpected end of file");
        return 0;
    }
    if (token_kind(*cursor) != TK_LPAREN) {
        report_error(token_line(*cursor, line), message_ring().format_str("'%s' expected", "("));
        return 0;
    }
    if (!advance_token(block, cursor)) {
        report_error(line, "Unexpected end of file");
        return 0;
    }
    const std::uint32_t first_kind = token_kind(*cursor);
    if (first_kind == TK_CHAR || first_kind == TK_INT || first_kind == TK_VOID || first_kind == TK_CONST) {
        report_error(token_line(*cursor, line), "Variable can not be declared here.");
        return 0;
    }
    // The initial statement (its ';' consumed).
    if (!compile_statement(block, cursor, options, nullptr, TK_SEMICOLON)) {
        if (*cursor) report_error(token_line(*cursor, line), "General error");
        return 0;
    }
    if (!*cursor) {
        report_error(line, "Unexpected end of file");
        return 0;
    }
    const std::string top = fresh_label(block);
    // `continue` runs the step, then the test: it jumps to the step's label.
    const std::string step_label = fresh_label(block);
    push_label(block->continue_labels(), step_label);
    add_label_line(block, top);
    const std::string exit = fresh_label(block);
    if (token_kind(*cursor) == TK_SEMICOLON) {
        advance_token(block, cursor);
    } else {
        // The condition is compiled as a statement, which no parenthesis
        // (nor a call) may begin or stand in.
        // A '{' or '}' before the ';': the head misses its ';' and ')'.
        for (CListNode* t = *cursor; t && token_kind(t) != TK_SEMICOLON; t = peek_next_token(t)) {
            if (token_kind(t) == TK_LBRACE || token_kind(t) == TK_RBRACE) {
                report_error(token_line(t, line), expression_end_refusal("Unexpected token", t));
                return 0;
            }
            if (token_kind(t) == TK_LPAREN) {
                report_error(token_line(t, line), for_condition_refusal());
                return 0;
            }
        }
        // Only an expression statement leaves a value to test.
        const std::uint32_t k = token_kind(*cursor);
        if (k != TK_IDENT && k != TK_TILDE && k != TK_NOT && k != TK_INC && k != TK_DEC && k != TK_STAR &&
            k != TK_LPAREN) {
            report_error(token_line(*cursor, line), "General error");
            return 0;
        }
        std::uint16_t width = 0;
        if (!compile_statement(block, cursor, options, &width, TK_SEMICOLON)) {
            if (*cursor) report_error(token_line(*cursor, line), "General error");
            return 0;
        }
        if (width != 8 && width != 16) {
            // A statement that leaves no value, such as a call.
            report_error(line, "General error");
            return 0;
        }
        add_goto_if_zero(block, exit.c_str(), width);
    }
    push_label(block->break_labels(), exit);
    if (!*cursor) {
        report_error(line, "Unexpected end of file");
        return 0;
    }

    // The step: up to the ')' that closes the loop head.
    CListNode* step = *cursor;
    int depth = 0;
    while (true) {
        const CToken* t = token_of(*cursor);
        if (!t) {
            report_error(line, "Unexpected end of file");
            return 0;
        }
        if (t->m_kind == TK_LPAREN) {
            ++depth;
        } else if (t->m_kind == TK_RPAREN) {
            if (depth == 0) break;
            --depth;
        } else if (t->m_kind == TK_COMMA || t->m_kind == TK_SEMICOLON || t->m_kind == TK_LBRACE ||
                   t->m_kind == TK_RBRACE) {
            report_error(t->m_line, expression_end_refusal("Unexpected token", *cursor));
            return 0;
        }
        // Echoed source lines of the step are copied when it is compiled.
        *cursor = peek_next_token(*cursor);
    }

    if (!compile_loop_body(block, cursor, options, step_label.c_str(), exit.c_str())) return 0;
    CListNode* after_body = *cursor;

    add_label_line(block, step_label);
    *cursor = step;
    const std::uint32_t k0 = token_kind(step);
    CListNode* second = peek_next_token(step);
    CListNode* third = peek_next_token(second);
    const std::uint32_t k1 = token_kind(second);
    const CToken* name = nullptr;
    std::uint32_t op = 0;
    if ((k0 == TK_INC || k0 == TK_DEC) && k1 == TK_IDENT && token_kind(third) == TK_RPAREN) {
        op = k0;
        name = token_of(second);
    } else if (k0 == TK_IDENT && (k1 == TK_INC || k1 == TK_DEC) && token_kind(third) == TK_RPAREN) {
        op = k1;
        name = token_of(step);
    }
    if (k0 == TK_RPAREN) {
        // No step.
    } else if (name) {
        const CVariable* v = block->find_symbol(name->m_text.c_str(), 0);
        if (!v) {
            report_error(name->m_line, "Variable expected");
            return 0;
        }
        if (v->is_array() || v->is_initialised()) {
            report_error(name->m_line, "Operation can not be used by const variable");
            return 0;
        }
        CTargetEmitters* target = current_target();
        append_lines(*block->ensure_lines(),
                     op == TK_INC ? target->emit_increment(v->table_name(), v->bit_width())
                                  : target->emit_decrement(v->table_name(), v->bit_width()),
                     "\r\n", 1);
    } else if (!compile_statement(block, cursor, options, nullptr, TK_RPAREN)) {
        report_error(token_line(step, line), "General error");
        return 0;
    }
    *cursor = after_body;
    add_goto(block, top.c_str());
    add_label_line(block, exit);
    pop_label(block->break_labels());
    pop_label(block->continue_labels());
    return 1;
}

int compile_case(CFunctionBody* block, CListNode** cursor, const CCompileOptions* options, const char* exit_label,
                 const char* next_test, CStr* body_label, std::uint16_t width, int is_default, int* ended_in_jump) {
    *ended_in_jump = 0;
    CTargetControlFlow* target = current_target();
    if (!*cursor) {
        report_error(0, "Unexpected end of file");
        return 0;
    }
    const int line = token_line(*cursor, 0);
    if (!is_default) {
        if (!advance_token(block, cursor)) {
            report_error(line, "Unexpected end of file");
            return 0;
        }
        const CToken* number = token_of(*cursor);
        if (number->m_kind != TK_NUMBER) {
            report_error(number->m_line, "Number expected");
            return 0;
        }
        // The token after the number and the ':' tells whether the case has
        // a body of its own.
        const std::uint32_t after = token_kind(peek_next_token(peek_next_token(*cursor)));
        const bool empty = after == TK_CASE || after == TK_DEFAULT;
        if (width == 8 && number->m_value > 255) {
            report_warning(number->m_line, "This 'case' is unreachable");
            add_goto(block, next_test);
        } else {
            CAsmLineList& out = *block->ensure_lines();
            emit_load_w(width == 8 ? TMP_CURRENT : TMP_RELEASE, out, 0);
            append_lines(out, target->emit_goto_if_not_const(next_test, width != 8, number->m_value), nullptr, 1);
            if (width == 16) block->add_code_line(tmp_control_line(2).c_str());
            if (empty) add_goto(block, body_label->c_str());
        }
    }
    if (!advance_token(block, cursor)) {
        report_error(line, "Unexpected end of file");
        return 0;
    }
    if (token_kind(*cursor) != TK_COLON) {
        report_error(token_line(*cursor, line), message_ring().format_str("'%s' expected", ":"));
        return 0;
    }
    if (!advance_token(block, cursor) || !peek_next_token(*cursor)) {
        report_error(line, "Unexpected end of file");
        return 0;
    }
    const std::uint32_t kind = token_kind(*cursor);
    if (kind != TK_CASE && kind != TK_DEFAULT && body_label && body_label->length() > 0) {
        add_label_line(block, body_label->c_str());
        body_label->assign("");
    }
    while (true) {
        if (!*cursor) {
            report_error(line, "Unexpected end of file");
            return 0;
        }
        if (token_kind(*cursor) == TK_RBRACE) return 1;
        CListNode* before = *cursor;
        if (compile_statement(block, cursor, options, nullptr, TK_SEMICOLON)) {
            if (*cursor == before) advance_token(block, cursor);
            // An empty statement keeps what the body ended in.
            if (token_kind(before) != TK_SEMICOLON) *ended_in_jump = 0;
            continue;
        }
        // A statement that failed at the end of the tokens has said so.
        if (!*cursor) return 0;
        const std::uint32_t failed = token_kind(*cursor);
        if (failed == TK_CASE || failed == TK_DEFAULT) return 1;
        if (failed == TK_BREAK) {
            const int at = token_line(*cursor, line);
            add_goto(block, exit_label);
            *ended_in_jump = 1;
            if (!advance_token(block, cursor)) {
                report_error(at, "Unexpected end of file");
                return 0;
            }
            if (token_kind(*cursor) != TK_SEMICOLON) {
                report_error(token_line(*cursor, at), message_ring().format_str("'%s' expected", ";"));
                return 0;
            }
            continue;
        }
        if (failed == TK_CONTINUE) {
            report_error(token_line(*cursor, line), message_ring().format_str("Unexpected keyword '%s'", "continue"));
            return 0;
        }
        // A token that cannot begin a statement is passed over.
        advance_token(block, cursor);
    }
}

int compile_switch(CFunctionBody* block, CListNode** cursor, const CCompileOptions* options) {
    const int line = token_line(*cursor, 0);
    std::uint16_t width = 0;
    if (!compile_condition(block, cursor, options, &width)) return 0;
    if (width == 16) block->add_code_line(tmp_control_line(1).c_str());
    emit_store_w(TMP_NEW, *block->ensure_lines(), 0);
    if (!*cursor) {
        report_error(0, "Unexpected end of file");
        return 0;
    }
    const std::string exit = fresh_label(block);
    CStr body_label("");
    push_label(block->break_labels(), exit);
    if (!advance_token(block, cursor)) {
        report_error(line, "Unexpected end of file");
        return 0;
    }
    if (token_kind(*cursor) != TK_LBRACE) {
        report_error(token_line(*cursor, line), message_ring().format_str("'%s' expected", "{"));
        return 0;
    }
    advance_token(block, cursor);
    std::vector<std::uint16_t> seen;  // the values of the labels so far
    while (true) {
        if (!*cursor) {
            report_error(0, "Unexpected end of file");
            return 0;
        }
        const std::uint32_t kind = token_kind(*cursor);
        if (kind == TK_CASE) {
            const CToken* value = token_of(peek_next_token(*cursor));
            if (value && value->m_kind == TK_NUMBER) {
                // Only the first of two equal labels could ever be reached.
                if (std::find(seen.begin(), seen.end(), value->m_value) != seen.end())
                    report_error(value->m_line, message_ring().format_int("Duplicate 'case' value %d in the 'switch'",
                                                                          value->m_value));
                else
                    seen.push_back(value->m_value);
            }
            const std::string next_test = fresh_label(block);
            if (body_label.length() == 0) body_label.assign(block->new_label());
            int ended_in_jump = 0;
            if (!compile_case(block, cursor, options, exit.c_str(), next_test.c_str(), &body_label, width, 0,
                              &ended_in_jump))
                return 0;
            // A body that ran to the next `case` goes on into that case's
            // body, past its test.
            if (body_label.length() == 0 && !ended_in_jump && token_kind(*cursor) == TK_CASE) {
                body_label.assign(block->new_label());
                add_goto(block, body_label.c_str());
            }
            add_label_line(block, next_test);
        } else if (kind == TK_DEFAULT) {
            int ended_in_jump = 0;
            // An empty `case` just before it jumps to the body label, which
            // the default's body takes.
            if (!compile_case(block, cursor, options, exit.c_str(), nullptr, &body_label, width, 1, &ended_in_jump))
                return 0;
            if (!*cursor) {
                report_error(0, "Unexpected end of file");
                return 0;
            }
            if (token_kind(*cursor) != TK_RBRACE) {
                report_error(token_line(*cursor, line),
                             "Error in 'switch' construction, probably 'default' is is not last");
                return 0;
            }
        } else if (kind == TK_RBRACE) {
            advance_token(block, cursor);
            add_label_line(block, exit);
            pop_label(block->break_labels());
            block->add_code_line(tmp_control_line(width == 8 ? -1 : -2).c_str());
            return 1;
        } else {
            report_error(token_line(*cursor, line), "Error in 'switch' construction, probably '}' is missing");
            return 0;
        }
    }
}
