// The `return` statement.
#include <cstring>
#include <string>

#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/codegen/lines/target_calls.h"
#include "compiler/codegen/options/options.h"
#include "compiler/codegen/target/target.h"
#include "compiler/codegen/target/target_control_flow.h"
#include "compiler/codegen/target/target_emitters.h"
#include "compiler/codegen/target/temporaries.h"
#include "compiler/frontend/compiler/compiler.h"
#include "compiler/frontend/lexer/token.h"
#include "compiler/frontend/parser/cursor.h"
#include "compiler/frontend/parser/expression_lines.h"
#include "compiler/frontend/parser/function_body.h"
#include "compiler/frontend/parser/interrupt_context.h"
#include "compiler/frontend/parser/statements.h"
#include "compiler/frontend/symbols/function.h"
#include "compiler/support/diagnostics.h"

// Expects the cursor on the `return` token. The value is compiled first, then the ';' is checked,
// and only then is the code that leaves the function added, so both forms of return share the
// ending. The result is 1 on success and 0 after a fault. A null function is treated as returning
// no value.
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
        // The short form needs a lone number: return 5; qualifies, return 5 + 1; does not, because
        // '+' follows the 5. Level 0 and int functions take the general path.
        if (control_flow.has_short_return_const() && opt_level > 0 && is_char && t->m_kind == TK_NUMBER &&
            token_kind(peek_next_token(*cursor)) == TK_SEMICOLON) {
            std::string ret;
            control_flow.line_return_const(t->m_value, ret);
            body->add_code_line(ret.c_str());
            current_compiler().add_instructions_saved(1);
            // Moves from the number to the ';', where the general path also ends.
            advance_token(body, cursor);
            return 1;
        }
        std::uint16_t width = is_char ? 8 : 16;
        if (!compile_expression_lines(body, cursor, options, 0, 0, 0, &width, 0)) return 0;
        if (!is_char) {
            // The high byte goes into the return cell; the low byte stays in W.
            CAsmLineList& out = *body->ensure_lines();
            // Both bytes travel through W, so the low byte is stored in a temporary before W is
            // used to move the high byte, and W is loaded again last.
            out.add_line(tmp_control_line(1) + "\r\n");
            append_lines(out, emitters.emit_store_w(TMP_NEW, 0), "\r\n", 1);
            out.add_line(tmp_control_line(-2) + "\r\n");
            append_lines(out, emitters.emit_load_w(TMP_NEW, 0), "\r\n", 1);
            append_lines(out, emitters.emit_store_w("__ret__hibyte", 0), "\r\n", 1);
            append_lines(out, emitters.emit_load_w(TMP_NEW, 0), "\r\n", 1);
            out.add_line(tmp_control_line(-2) + "\r\n");
        }
        // The expression has moved the cursor, so the token is read again; it may be null, which
        // the checks below allow for.
        t = token_of(*cursor);
    }
    if (t && !returns_value && function && t->m_kind != TK_SEMICOLON) {
        report_error(t->m_line, message_ring().format_str(
                                    "The function '%s' is void and returns no value: write return; alone, or give "
                                    "the function a result type (char or int)",
                                    function->plain_name()));
        return 0;
    }
    if (!t || t->m_kind != TK_SEMICOLON) {
        report_error(t ? t->m_line : line, message_ring().format_str("'%s' expected", ";"));
        return 0;
    }
    // A function named interrupt ends through add_interrupt_return and must not reach the ordinary
    // return below.
    if (function && std::strcmp(function->plain_name(), "interrupt") == 0) {
        add_interrupt_return(body, options, *current_target());
        return 1;
    }
    // Has to precede the return line, since code placed after it would not run.
    if (returns_value) append_lines(*body->ensure_lines(), control_flow.emit_store_call_result(), "\r\n", 1);
    std::string ret;
    control_flow.line_return(ret, 0);
    body->add_code_line(ret.c_str());
    return 1;
}
