// The statement dispatcher, with nested blocks, labels, `goto` and `asm`.
#include <cstdint>
#include <cstring>
#include <string>

#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/codegen/target/target.h"
#include "compiler/codegen/target/target_control_flow.h"
#include "compiler/devices/catalogue.h"
#include "compiler/devices/instruction_lines.h"
#include "compiler/devices/pic_instructions.h"
#include "compiler/devices/sx_instructions.h"
#include "compiler/frontend/compiler/compiler.h"
#include "compiler/frontend/lexer/token.h"
#include "compiler/frontend/parser/control_statements.h"
#include "compiler/frontend/parser/cursor.h"
#include "compiler/frontend/parser/expression.h"
#include "compiler/frontend/parser/function_body.h"
#include "compiler/frontend/parser/refusals.h"
#include "compiler/frontend/parser/statements.h"
#include "compiler/frontend/symbols/function.h"
#include "compiler/frontend/symbols/named_list.h"
#include "compiler/support/diagnostics.h"
#include "compiler/support/str.h"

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

// A token the statement must have at a place (null at the end of the
// tokens): true when it is of the kind; otherwise the fault is reported
// (message at the token) and the statement failed, with its result in
// *result.
bool expect_kind(CBlock* block, CListNode** cursor, const CToken* token, std::uint32_t kind, std::uint32_t terminator,
                 int line, const char* message, int* result) {
    if (!token) {
        report_error(line, "Unexpected end of file");
        *result = 0;
        return false;
    }
    if (token->m_kind != kind) {
        report_error(token->m_line, message);
        *result = fail_statement(block, cursor, terminator, line);
        return false;
    }
    return true;
}

// The terminator that must end a statement: consumed. 1, or 0 after a fault
// (reported).
int end_statement(CBlock* block, CListNode** cursor, std::uint32_t terminator, int line, const char* message,
                  const CListNode* start = nullptr) {
    const CToken* end = token_of(*cursor);
    int result = 0;
    if (end && end->m_kind != terminator) {
        // A token on a new line: the ';' at the end of the statement's line
        // is missing.
        if (const int at = terminator == TK_SEMICOLON ? line_of_missing_semicolon(start, *cursor) : -1; at >= 0) {
            report_error(at, missing_semicolon_refusal(message));
            return fail_statement(block, cursor, terminator, line);
        }
        message = expression_end_refusal(message, *cursor);
    }
    if (!expect_kind(block, cursor, end, terminator, terminator, line, message, &result)) return result;
    const int end_line = end->m_line;
    if (!advance_token(block, cursor)) {
        report_error(end_line, "Unexpected end of file");
        return 0;
    }
    return 1;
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

// `{ ... }` as a statement: a body of its own for its locals, whose lines
// join the block's.
int compile_nested_block(CFunctionBody* block, CListNode** cursor, const CCompileOptions* options) {
    const int line = token_line(*cursor, 0);
    CNestedBody nested(block);
    if (!advance_token(block, cursor)) {
        report_error(line, "Unexpected end of file");
        return 0;
    }
    if (!nested.compile(cursor, options)) return 0;
    nested.end();
    if (!*cursor) {
        report_error(line, "Unexpected end of file");
        return 0;
    }
    advance_token(block, cursor);  // the '}'
    return 1;
}

// `x++;` `x--;` (op 0) or the `x;` after `++` or `--` (op that operator),
// the cursor on the name: true when the statement is that step, compiled or
// failed, with the statement's result in *result; otherwise false, with the
// cursor put back on start.
bool compile_step_statement(CFunctionBody* block, CListNode** cursor, CListNode* start, std::uint32_t op, int line,
                            int* result) {
    int error = 0;
    if (compile_increment_statement(block, cursor, op, &error)) {
        advance_token(block, cursor);
        *result = 1;
        return true;
    }
    if (error) {
        // The name is no symbol: say how a register of the chip is reached.
        if (error == 1) report_error(line, register_refusal("General error", token_of(*cursor)->m_text.c_str()));
        *result = fail_statement(block, cursor, TK_SEMICOLON, line);
        return true;
    }
    *cursor = start;
    return false;
}

// An expression statement whose first identifier is name, with the
// terminator that must end it (else message).
int compile_named_expression_statement(CFunctionBody* block, CListNode** cursor, const CCompileOptions* options,
                                       const char* name, std::uint16_t* width, std::uint32_t terminator, int line,
                                       const char* message) {
    const CListNode* start = *cursor;
    if (!compile_expression_statement(block, cursor, options, name, width, terminator))
        return fail_statement(block, cursor, terminator, line);
    return end_statement(block, cursor, terminator, line, message, start);
}

// A statement whose target, after a prefix operator or '*', is the token
// name (null at the end of the tokens): refused with not_a_name when it is no
// identifier, and with end_message when the terminator does not follow.
int compile_target_statement(CFunctionBody* block, CListNode** cursor, const CCompileOptions* options,
                             const CToken* name, std::uint32_t terminator, int line, const char* not_a_name,
                             const char* end_message) {
    int result = 0;
    if (!expect_kind(block, cursor, name, TK_IDENT, terminator, line, not_a_name, &result)) return result;
    const std::string text = name->m_text.c_str();
    return compile_named_expression_statement(block, cursor, options, text.c_str(), nullptr, terminator, line,
                                              end_message);
}

// `x++;`, `x--;` or a statement that begins with the name (terminator a
// ';'), or the same in the step of a `for`.
int compile_name_statement(CFunctionBody* block, CListNode** cursor, const CCompileOptions* options,
                           std::uint16_t* width, std::uint32_t terminator, int line) {
    const CToken* t = token_of(*cursor);
    int result = 0;
    if (terminator == TK_SEMICOLON && compile_step_statement(block, cursor, *cursor, 0, line, &result)) return result;
    const std::string name = t->m_text.c_str();
    return compile_named_expression_statement(block, cursor, options, name.c_str(), width, terminator, line,
                                              "Invalid last token");
}

// `~x;` or `!x;`: the operator is the name, which no variable has.
int compile_operator_statement(CFunctionBody* block, CListNode** cursor, const CCompileOptions* options,
                               std::uint16_t* width, std::uint32_t terminator, int line) {
    const CToken* t = token_of(*cursor);
    const std::string name = t->m_text.length() ? t->m_text.c_str() : t->m_kind == TK_TILDE ? "~" : "!";
    return compile_named_expression_statement(block, cursor, options, name.c_str(), width, terminator, line,
                                              "Invalid last token");
}

// `++x;` or `--x;`, or an assignment with the prefix operator on its target.
int compile_prefix_step_statement(CFunctionBody* block, CListNode** cursor, const CCompileOptions* options,
                                  std::uint32_t terminator, std::uint32_t kind, int line) {
    CListNode* start = *cursor;
    if (terminator == TK_SEMICOLON) {
        if (!advance_token(block, cursor)) {
            report_error(line, "Unexpected end of file");
            return 0;
        }
        int result = 0;
        if (compile_step_statement(block, cursor, start, kind, line, &result)) return result;
    }
    return compile_target_statement(block, cursor, options, token_of(peek_next_token(*cursor)), terminator, line,
                                    "Variable or function expected", "Invalid last token.");
}

// `*p = e;`: a store through a pointer.
int compile_pointer_statement(CFunctionBody* block, CListNode** cursor, const CCompileOptions* options,
                              std::uint32_t terminator, int line) {
    CListNode* n = *cursor;
    while (n && token_kind(n) == TK_STAR) n = peek_next_token(n);
    return compile_target_statement(block, cursor, options, token_of(n), terminator, line, "Identifier expected",
                                    "Invalid last token");
}

// `return` with the terminator that must follow it.
int compile_return_statement(CFunctionBody* block, CListNode** cursor, const CCompileOptions* options,
                             std::uint32_t terminator, int line) {
    if (!compile_return(block, cursor, options)) return fail_statement(block, cursor, terminator, line);
    const CToken* end = token_of(*cursor);
    if (!end || end->m_kind != terminator) {
        report_error(end ? end->m_line : line, "Invalid last token");
        return fail_statement(block, cursor, terminator, line);
    }
    advance_token(block, cursor);
    return 1;
}

// An `asm` statement: its lines copied as written, each cut to the length of
// a line buffer.
int copy_asm_statement(CFunctionBody* block, CListNode** cursor) {
    const auto* asm_token = static_cast<const CAsmToken*>(token_of(*cursor));
    const CDeviceInfo& chip = current_chip();
    std::size_t index = 0;
    for (const CListNode* n = next_node(&asm_token->lines()); n; n = next_node(n), ++index) {
        const char* text = CAsmToken::line_at(n);
        if (!text) continue;
        // A line that cannot be assembled as written is refused where it is
        // written; the later refusals of the others name it too.
        const int line = asm_token->source_line(index);
        const std::string fault =
            chip.family == FAMILY_SX
                ? sx_written_line_fault(text, static_cast<long>(chip.words))
                : pic_written_line_fault(text, has_twelve_bit_core(&chip) ? PicCore::twelve_bit : PicCore::fourteen_bit,
                                         static_cast<long>(chip.words));
        if (!fault.empty()) report_error(line, fault.c_str());
        current_compiler().note_inline_line(text, line);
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

// `if`, `while`, `for`, `switch` or a nested block, kind at the cursor; one
// that fails is passed over as a whole.
int compile_flow_statement(CFunctionBody* block, CListNode** cursor, const CCompileOptions* options, std::uint32_t kind,
                           int line) {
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

// `goto label;`.
int compile_goto(CFunctionBody* block, CListNode** cursor, std::uint32_t terminator, int line) {
    const CToken* t = token_of(*cursor);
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

}  // namespace

namespace {

// Notes, for the reports that name a call (the call tree's), the calls among
// the block's lines after `before` (all of them when null) as made by the
// statement of the line. A call in a statement inside this one has been
// noted with its own line already.
void note_calls(CFunctionBody* block, const CAsmLineList* lines, const CListNode* before, int line) {
    CFunction* f = block->function();
    if (!f || line < 0 || !lines || block->lines() != lines || report_state().in_library) return;
    const int unit = current_compiler().source_unit();
    const std::uint32_t family = current_device_family();
    for (const CListNode* n = before ? before->next() : lines->head(); n; n = n->next()) {
        const std::string callee = line_callee(CAsmLineList::line_text(n), family);
        if (!callee.empty()) f->note_call_line(callee, line, unit);
    }
}

int dispatch_statement(CFunctionBody* block, CListNode** cursor, const CCompileOptions* options, std::uint16_t* width,
                       std::uint32_t terminator);

}  // namespace

int compile_statement(CFunctionBody* block, CListNode** cursor, const CCompileOptions* options, std::uint16_t* width,
                      std::uint32_t terminator) {
    const CAsmLineList* lines = block->ensure_lines();
    const CListNode* before = lines->tail();
    const int line = token_line(skip_source_lines(*cursor), -1);
    const int result = dispatch_statement(block, cursor, options, width, terminator);
    note_calls(block, lines, before, line);
    return result;
}

namespace {

int dispatch_statement(CFunctionBody* block, CListNode** cursor, const CCompileOptions* options, std::uint16_t* width,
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
        case TK_IDENT: return compile_name_statement(block, cursor, options, width, terminator, line);
        case TK_TILDE:
        case TK_NOT: return compile_operator_statement(block, cursor, options, width, terminator, line);
        case TK_INC:
        case TK_DEC: return compile_prefix_step_statement(block, cursor, options, terminator, kind, line);
        case TK_STAR: return compile_pointer_statement(block, cursor, options, terminator, line);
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
        case TK_INT:
        case TK_VOID:
        case TK_CONST: return compile_local_declaration(block, cursor, options, kind, line);
        case TK_RETURN: return compile_return_statement(block, cursor, options, terminator, line);
        case TK_ASM: return copy_asm_statement(block, cursor);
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
        case TK_LBRACE: return compile_flow_statement(block, cursor, options, kind, line);
        case TK_LABEL:
            record_label(block, t, false);
            block->add_code_line(t->m_text.c_str());
            if (!advance_token(block, cursor)) {
                report_error(line, "Unexpected end of file");
                return 0;
            }
            // The statement that follows the label.
            continue;
        case TK_GOTO: return compile_goto(block, cursor, terminator, line);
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

}  // namespace
