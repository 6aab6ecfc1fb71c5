// Calls of the program's own functions, with their arguments.
#include <cstdint>
#include <cstdio>
#include <string>

#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/codegen/lines/target_calls.h"
#include "compiler/codegen/options/options.h"
#include "compiler/codegen/target/target.h"
#include "compiler/codegen/target/target_control_flow.h"
#include "compiler/codegen/target/target_emitters.h"
#include "compiler/codegen/target/target_layout.h"
#include "compiler/codegen/target/temporaries.h"
#include "compiler/frontend/compiler/compiler.h"
#include "compiler/frontend/lexer/token.h"
#include "compiler/frontend/parser/cursor.h"
#include "compiler/frontend/parser/declarations.h"
#include "compiler/frontend/parser/expression_lines.h"
#include "compiler/frontend/parser/refusals.h"
#include "compiler/frontend/parser/statements.h"
#include "compiler/frontend/symbols/function.h"
#include "compiler/frontend/symbols/variable.h"
#include "compiler/support/diagnostics.h"

// A `const char*` argument: a string literal or the name of a constant
// array. Its hidden table gets the next constant-table number at its first
// use as an argument; the parameter receives that number times the size of
// one entry of the reading dispatcher. The cursor starts on the '(' or ','
// before the argument and ends after it.
int pass_const_pointer(CBlock* block, CListNode** cursor, const CCompileOptions* options, const char* param_name,
                       int line) {
    // The same target object is used through two of its base interfaces: the layout gives the
    // entry size, the emitters give the code.
    CTargetLayout& layout = *current_target();
    CTargetEmitters& emitters = *current_target();
    // This leaves the '(' or ',' so that the cursor stands on the argument itself.
    if (!advance_token(block, cursor)) {
        report_error(line, "Unexpected end of file");
        return 0;
    }
    const CToken* argument = token_of(*cursor);
    // -1 means that no table has been found; it is still -1 below when a constant array has no
    // hidden table of its own.
    std::int16_t table_number = -1;
    if (argument->m_kind == TK_STRING) {
        // The table of the string (an earlier table of the same text serves).
        CConstArray holder("", 1);
        if (!holder.build_string_table(argument->m_line, argument->m_text.c_str(), options)) return 0;
        // Only the number is kept from the holder, which is destroyed at the end of this branch.
        // The table is found again by that number below.
        table_number = holder.table_number();
    } else if (argument->m_kind == TK_IDENT) {
        const CVariable* v = block->find_symbol(argument->m_text.c_str(), 0);
        // The cast gives null for an array that is not a CConstArray, so a RAM array is refused
        // just like an unknown name or a scalar.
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
    // The number is given once and then kept, so later calls that pass the same table load the
    // same value.
    if (table->pointer_number() == -1)
        table->set_pointer_number(static_cast<std::int16_t>(current_compiler().next_const_table_number()));
    const int entry = layout.const_dispatch_entry_size();
    std::string load;
    // With pointer number 3 and entries of size 2, W is loaded with 6. The dispatcher called by
    // parse_program_constant gets this value in W.
    emitters.line_load_const(static_cast<std::uint16_t>(table->pointer_number() * entry), load);
    block->add_code_line(load.c_str());
    // One store at offset 0 is enough, because the parameter is a single byte. The width loop in
    // compile_call is skipped for it.
    emit_store_w(param_name, *block->ensure_lines(), 0);
    // The result is not tested here: compile_call checks whether the token it finds next is a ','
    // or the ')'.
    advance_token(block, cursor);
    return 1;
}

// Starts with the cursor on the '(' and, on success, leaves it on the ';' after the call. Each
// argument is compiled and stored in the callee's parameter cell, in order, before the call line
// is added. On a fault it returns 0, and lines already added for earlier arguments stay in the
// block.
int compile_call(CBlock* block, CListNode** cursor, const CCompileOptions* options, CFunction* callee, int line) {
    CTargetControlFlow* target = current_target();
    const CParamRecord* first = callee->param(0);
    // A list written as `(void)` has one record of type void, so the count alone does not tell
    // whether arguments are due.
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
            // The cell's name is built from the position and the callee's decorated name: position
            // 1 of `_foo` gives `param01_foo`.
            std::snprintf(param_name, sizeof param_name, "param%02d%s", i, callee->decorated_name());
            if (p->type == TYPE_CHAR && p->pointer_depth == 1 && p->const_flag) {
                if (!pass_const_pointer(block, cursor, options, param_name, line)) return 0;
                continue;
            }
            // The width goes to the expression by address and is read again after it, to decide
            // whether a high byte is stored.
            std::uint16_t width = p->type == TYPE_CHAR ? 8 : 16;
            // Each argument ends at a ',' or at the ')' of the call; a missing
            // one is reported once, as a fault of the call.
            const std::uint32_t after = token_kind(peek_next_token(*cursor));
            // The tests run from left to right, so no expression is compiled when the punctuation
            // is already wrong. `f()` and `f(,1)` stop at the token after the '(' or ','. With two
            // parameters, `f(1)` stops at the second, where a ',' is due but the cursor is on the
            // ')'.
            if (token_kind(*cursor) != (i == 0 ? TK_LPAREN : TK_COMMA) || after == TK_RPAREN || after == TK_COMMA ||
                !compile_expression_lines(block, cursor, options, 1, 0, 0, &width, 0)) {
                char declared[120];
                callee->signature_text(declared, sizeof declared);
                report_error(line, message_ring().format_str(
                                       "Error in function call. The function was declared as '%s'", declared));
                return 0;
            }
            CAsmLineList& out = *block->ensure_lines();
            // The low byte is in W and must be stored first, because loading the high byte from
            // its temporary overwrites W. The low byte goes to offset 0 and the high byte to
            // offset 1.
            emit_store_w(param_name, out, 0);
            if (width == 16) {
                emit_load_w(TMP_NEW, out, 0);
                out.add_line(tmp_control_line(-1) + "\r\n");
                emit_store_w(param_name, out, 1);
            }
        }
        // Catches too many arguments: with one parameter, `f(1, 2)` leaves the cursor on the ','
        // here.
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
    const CListNode* close = *cursor;
    if (!advance_token(block, cursor)) {
        report_error(line, "Error in function definition");
        return 0;
    }
    if (token_kind(*cursor) != TK_SEMICOLON) {
        // A result of 0 or more is the line to report as lacking its semicolon. A negative one
        // means that the plain fault is reported at the current token instead.
        if (const int at = line_of_missing_semicolon(close, *cursor); at >= 0)
            report_error(at, missing_semicolon_refusal("Error in function call"));
        else
            report_error(token_line(*cursor, line), "Error in function call");
        return 0;
    }
    std::string call;
    // The call line comes last, since the stores of all parameters have to run before the callee
    // does.
    target->line_call(callee->decorated_name(), call);
    block->add_code_line(call.c_str());
    return 1;
}
