// The top level of a unit: global declarations, prototypes, function
// definitions, asm blocks and echoed source lines.
#include <cstdio>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/devices/catalogue.h"
#include "compiler/devices/rammap.h"
#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/codegen/target/target.h"
#include "compiler/codegen/target/target_control_flow.h"
#include "compiler/codegen/target/target_emitters.h"
#include "compiler/frontend/compiler/compiler.h"
#include "compiler/frontend/lexer/token.h"
#include "compiler/frontend/parser/cursor.h"
#include "compiler/frontend/parser/refusals.h"
#include "compiler/frontend/parser/declarations.h"
#include "compiler/frontend/parser/function_body.h"
#include "compiler/frontend/parser/interrupt_context.h"
#include "compiler/frontend/parser/statements.h"
#include "compiler/frontend/symbols/function.h"
#include "compiler/frontend/symbols/named_list.h"
#include "compiler/frontend/symbols/registers.h"
#include "compiler/frontend/symbols/variable.h"
#include "compiler/support/str.h"
#include "compiler/support/diagnostics.h"

// The parameters of one header.
inline constexpr int MAX_PARAMETERS = 32;
inline constexpr int MAX_PARAMETER_NAME = 36;

struct CParamList {
    CParamRecord records[MAX_PARAMETERS];
    int count = 0;
    std::int16_t fixed_address = NO_FIXED_ADDRESS;
};

namespace {

// A second prototype or the definition of a function must list the
// parameters of the first, type for type: a call is compiled by the records
// of the first, the body by those of its definition. A difference is reported
// at the later header, naming the line of the first.
// The parameter types as a C programmer writes them: "(int, char)".
std::string param_types(const CParamRecord* records, int count) {
    std::string text = "(";
    for (int i = 0; i < count; ++i) {
        const CParamRecord& r = records[i];
        if (i > 0) text += ", ";
        if (r.const_flag) text += "const ";
        text += r.type == TYPE_VOID ? "void" : r.type == TYPE_CHAR ? "char" : "int";
        text.append(r.pointer_depth, '*');
    }
    return text + ")";
}

void check_same_params(const CFunction& function, int line, const CParamList& params) {
    if (function.declared_line() < 0 || function.has_params(params.records, params.count)) return;
    std::vector<CParamRecord> before;
    for (int i = 0; i < function.param_count(); ++i) before.push_back(*function.param(i));
    const std::string text = "The parameters of '" + std::string(function.plain_name()) +
                             "' differ from its declaration in line " + std::to_string(function.declared_line() + 1) +
                             ": " + param_types(before.data(), static_cast<int>(before.size())) + " there, " +
                             param_types(params.records, params.count) + " here";
    report_error(line, message_ring().put_text(text.c_str()));
}

// Moves the top-level cursor to the next node; echoed source lines are left
// for the parse loop. Remembers the line of the token left behind.
CListNode* step(CCompiler* compiler, CListNode** cursor) {
    if (!*cursor) return nullptr;
    if (const CToken* t = token_of(*cursor); t && t->m_kind != TK_SOURCE_LINE) compiler->set_last_line(t->m_line);
    *cursor = (*cursor)->next();
    return *cursor;
}

// The echoed source lines met inside a header: they follow the function's
// label.
using EchoLines = std::vector<const CListNode*>;

// Moves past the current token inside a header; echoed source lines met on
// the way are collected. False, with "Unexpected end of file", at the end.
bool header_step(CCompiler* compiler, CListNode** cursor, EchoLines& echo) {
    step(compiler, cursor);
    while (*cursor && is_source_line(*cursor)) {
        echo.push_back(*cursor);
        *cursor = (*cursor)->next();
    }
    if (*cursor) return true;
    report_error(compiler->last_line(), "Unexpected end of file");
    return false;
}

void report_at(const CListNode* node, const char* text) {
    const CToken* t = token_of(node);
    report_error(t ? t->m_line : -2, text);
}

// The parameter's name, where one follows, into r, the cursor then past it.
// False when the name is refused (reported) or the header ends.
bool read_parameter_name(CCompiler* compiler, CListNode** cursor, CParamRecord& r, EchoLines& echo) {
    if (token_kind(*cursor) != TK_IDENT) return true;
    const CToken* name = token_of(*cursor);
    if (name->m_text.length() > MAX_PARAMETER_NAME) {
        report_at(*cursor, "Name too long");
        return false;
    }
    r.name.assign(name->m_text.c_str());
    return header_step(compiler, cursor, echo);
}

// Reads the parameter list from the token after '(' up to and including
// the ')' (the cursor then stands on it). 1 or 0 (reported).
int parse_parameters(CCompiler* compiler, CListNode** cursor, CParamList& params, EchoLines& echo) {
    std::uint32_t kind = token_kind(*cursor);
    if (kind == TK_RPAREN) {
        params.records[0] = CParamRecord(TYPE_VOID);
        params.count = 1;
        return 1;
    }
    if (kind == TK_VOID) {
        params.records[0] = CParamRecord(TYPE_VOID);
        params.count = 1;
        if (!header_step(compiler, cursor, echo)) return 0;
        if (token_kind(*cursor) != TK_RPAREN) {
            report_at(*cursor, message_ring().format_str("'%s' expected", ")"));
            return 0;
        }
        return 1;
    }
    for (;;) {
        if (params.count >= MAX_PARAMETERS) {
            report_at(*cursor, message_ring().format_int("Function can have at most %d parameters", MAX_PARAMETERS));
            return 0;
        }
        CParamRecord& r = params.records[params.count];
        kind = token_kind(*cursor);
        if (kind == TK_CONST) {
            r = CParamRecord(TYPE_CHAR);
            r.const_flag = 1;
            if (!header_step(compiler, cursor, echo)) return 0;
            if (token_kind(*cursor) != TK_CHAR) {
                report_at(*cursor, "Function can have only 'const char*' pointer parameter type");
                return 0;
            }
            if (!header_step(compiler, cursor, echo)) return 0;
            if (token_kind(*cursor) != TK_STAR) {
                report_at(*cursor, "'const char*' parameter expected");
                return 0;
            }
            r.pointer_depth = 1;
            if (!header_step(compiler, cursor, echo)) return 0;
            if (token_kind(*cursor) == TK_STAR) {
                report_at(*cursor, "Only one pointer level supported");
                return 0;
            }
            if (!read_parameter_name(compiler, cursor, r, echo)) return 0;
            ++params.count;
            if (token_kind(*cursor) != TK_RPAREN) {
                report_at(*cursor, "Function can have only one 'const char*' parameter");
                return 0;
            }
            return 1;
        }
        if (kind != TK_CHAR && kind != TK_INT) {
            report_at(*cursor, "General error in function definition");
            return 0;
        }
        r = CParamRecord(kind);
        if (!header_step(compiler, cursor, echo)) return 0;
        if (token_kind(*cursor) == TK_STAR) {
            report_at(*cursor, "Function can not have pointer as a parameter");
            return 0;
        }
        if (!read_parameter_name(compiler, cursor, r, echo)) return 0;
        ++params.count;
        if (token_kind(*cursor) == TK_RPAREN) return 1;
        if (token_kind(*cursor) != TK_COMMA) {
            report_at(*cursor, "General error in function definition");
            return 0;
        }
        if (!header_step(compiler, cursor, echo)) return 0;
    }
}

// Whether the text begins with the prefix.
bool starts_with_prefix(const char* text, const char* prefix) {
    for (; *prefix; ++text, ++prefix)
        if (*text != *prefix) return false;
    return true;
}

// An instruction line that a skip before the body's last line may be: a tab
// followed by a character other than ';' that does not end the line.
bool is_skip_candidate(const char* text) {
    return text && text[0] == '\t' && text[1] != ';' && text[1] != '\0' && text[1] != '\r';
}

// The end of a function's body block, found in one walk over its lines: the
// last line that does not begin with a prefix, and the last instruction line
// (is_skip_candidate) before that one.
struct CBodyEnd {
    const char* last = nullptr;
    const char* before_last = nullptr;
};

CBodyEnd body_end(const CAsmLineList* lines, const char* prefix) {
    CBodyEnd end;
    const char* instruction = nullptr;  // the last instruction line so far
    for (CListNode* node = next_node(lines); node; node = next_node(node)) {
        const char* text = CAsmLineList::line_text(node);
        if (!text) continue;
        if (!starts_with_prefix(text, prefix)) {
            end.last = text;
            end.before_last = instruction;
        }
        if (is_skip_candidate(text)) instruction = text;
    }
    return end;
}

// Whether the instruction line (null: none) is a conditional skip, which
// means the line after it does not always run.
bool is_skip_line(CTargetControlFlow& target, const char* before) {
    if (!before) return false;
    std::string word;
    for (const char* p = before + 1; *p && static_cast<unsigned char>(*p) > ' '; ++p)
        word += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    return target.is_skip_mnemonic(word.c_str()) != 0;
}

// Whether the instruction before the last line of the body may skip it: a
// conditional skip there means the last line does not always run.
bool last_line_may_be_skipped(CTargetControlFlow& target, const CAsmLineList* lines, const char* last) {
    const char* before = nullptr;
    for (CListNode* node = next_node(lines); node; node = next_node(node)) {
        const char* text = CAsmLineList::line_text(node);
        if (text == last) break;
        if (is_skip_candidate(text)) before = text;
    }
    return is_skip_line(target, before);
}

// The last instruction line: a tab followed by a character other than ';'.
const char* last_instruction_line(const CAsmLineList* lines) {
    const char* last = nullptr;
    for (CListNode* node = next_node(lines); node; node = next_node(node)) {
        const char* text = CAsmLineList::line_text(node);
        if (text && text[0] == '\t' && text[1] != ';' && text[1] != '\0') last = text;
    }
    return last;
}

// Skips a braced block from its '{' to past its '}' (or to the end).
void skip_braced_block(CCompiler* compiler, CListNode** cursor) {
    int depth = 0;
    while (*cursor) {
        std::uint32_t kind = token_kind(*cursor);
        step(compiler, cursor);
        if (kind == TK_LBRACE)
            ++depth;
        else if (kind == TK_RBRACE && --depth <= 0)
            return;
    }
}

}  // namespace

int CCompiler::parse(CListNode** cursor, const CCompileOptions* options) {
    set_pending_source_line(nullptr);
    int extern_flag = 0;
    while (*cursor) {
        const CToken* t = token_of(*cursor);
        if (!t) {
            step(this, cursor);
            continue;
        }
        const std::uint32_t kind = t->m_kind;
        const int was_extern = extern_flag;
        extern_flag = 0;
        switch (kind) {
        case TK_IDENT: {
            const char* name = t->m_text.c_str();
            if (const char* refusal = missing_word_refusal(name)) {
                // `struct s { ... };` and its kin: the rest is not read.
                report_error(t->m_line, refusal);
                return 0;
            }
            step(this, cursor);
            if (!define_function(cursor, name, options, TYPE_CHAR, was_extern)) return 0;
            break;
        }
        case TK_VOID: {
            if (!step(this, cursor)) {
                report_error(last_line(), "Unexpected end of file");
                break;
            }
            const CToken* name = token_of(*cursor);
            if (name->m_kind != TK_IDENT) {
                report_error(name->m_line, "Function expected");
                // The rest of the declaration would only give more reports.
                skip_statement(this, cursor);
                break;
            }
            step(this, cursor);
            if (!define_function(cursor, name->m_text.c_str(), options, TYPE_VOID, was_extern)) return 0;
            break;
        }
        case TK_CHAR:
        case TK_INT: {
            if (!step(this, cursor)) {
                report_error(last_line(), "Unexpected end of file");
                break;
            }
            const CToken* next = token_of(*cursor);
            if (next->m_kind == TK_IDENT) {
                CListNode* after = skip_source_lines((*cursor)->next());
                if (!after) {
                    report_error(next->m_line, "Unexpected end of file");
                    *cursor = nullptr;
                    break;
                }
                if (token_kind(after) == TK_LPAREN) {
                    set_last_line(next->m_line);
                    *cursor = after;
                    if (!define_function(cursor, next->m_text.c_str(), options, kind, was_extern)) return 0;
                    break;
                }
                flush_source_lines(this);
                if (!parse_declaration_list(this, kind, cursor, options, 0, was_extern)) return 0;
                break;
            }
            if (next->m_kind == TK_STAR) {
                flush_source_lines(this);
                if (!parse_declaration_list(this, kind, cursor, options, 0, was_extern)) return 0;
                break;
            }
            report_error(next->m_line, "Variable or function expected");
            // The rest of the declaration would only give more reports.
            skip_statement(this, cursor);
            break;
        }
        case TK_CONST: {
            if (!step(this, cursor)) {
                report_error(last_line(), "Unexpected end of file");
                break;
            }
            const CToken* type = token_of(*cursor);
            if (type->m_kind != TK_CHAR && type->m_kind != TK_INT) {
                report_error(type->m_line, "Type expected");
                return 0;
            }
            if (!step(this, cursor)) {
                report_error(last_line(), "Unexpected end of file");
                break;
            }
            if (token_kind(*cursor) == TK_LPAREN) {
                report_at(*cursor, "General error");
                return 0;
            }
            flush_source_lines(this);
            if (!parse_declaration_list(this, type->m_kind, cursor, options, 1, was_extern)) return 0;
            break;
        }
        case TK_ASM: {
            const auto* asm_token = static_cast<const CAsmToken*>(t);
            for (const CListNode* n = next_node(&asm_token->lines()); n; n = next_node(n))
                if (const char* line = CAsmToken::line_at(n)) add_line_copy(line);
            step(this, cursor);
            break;
        }
        case TK_EXTERN:
            if (was_extern) report_error(t->m_line, message_ring().format_str("Unexpected keyword '%s'", "extern"));
            extern_flag = 1;
            step(this, cursor);
            break;
        case TK_LABEL:
            report_error(t->m_line, "Wrong place for label");
            step(this, cursor);
            break;
        case TK_GOTO:
            report_error(t->m_line, "Wrong place for 'goto'");
            if (!step(this, cursor)) {
                report_error(last_line(), "Unexpected end of file");
                return 0;
            }
            if (token_kind(*cursor) != TK_SEMICOLON) {
                report_at(*cursor, "General error");
                return 0;
            }
            step(this, cursor);
            break;
        case TK_INCLUDE:
        case TK_DEFINE:
        case TK_UNDEF:
        case TK_IFDEF:
        case TK_IFNDEF:
        case TK_PP_ELSE:
        case TK_ENDIF: step(this, cursor); break;
        case TK_SOURCE_LINE:
            flush_source_lines(this);
            set_pending_source_line(*cursor);
            *cursor = skip_source_lines(*cursor);
            break;
        default:
            // A library keeps its #pragma lines as tokens, which reach
            // the parser unprocessed when the library is used.
            if (!is_pragma_kind(kind)) report_error(t->m_line, toplevel_token_refusal(*cursor));
            step(this, cursor);
            break;
        }
    }
    flush_source_lines(this);
    return 1;
}

namespace {

// The checks of a defined or declared function's name, in their order; the
// return cell of a 16-bit result joins the program on the way. True when the
// name may be used.
bool check_function_name(CCompiler* compiler, const char* name, std::uint32_t result_type, int name_line) {
    if (std::strlen(name) > static_cast<std::size_t>(MAX_TABLE_NAME)) {
        report_error(name_line, "Name too long");
        return false;
    }
    if (is_helper_routine_name(name)) {
        report_error(name_line, message_ring().format_str(
                                    "The name '%s' is reserved. It can not be used as a function name", name));
        return false;
    }
    if (std::strcmp(name, "interrupt") == 0 && is_twelve_bit_chip()) {
        report_error(name_line, "Unexpected identifier 'interrupt': the 12-bit PIC chips have no interrupts");
        return false;
    }
    if (result_type != TYPE_VOID && result_type != TYPE_CHAR && !compiler->find_symbol("_ret__hibyte", 0)) {
        auto* v = new CVariable(8, "_ret__hibyte", nullptr);
        if (!compiler->add_variable(v)) delete v;
    }
    if (compiler->find_symbol(name, 0)) {
        report_error(name_line, message_ring().format_str("Redefinition of '%s'", name));
        return false;
    }
    return true;
}

// The source lines echoed at the cursor join those that follow the label.
void pass_echo_lines(CListNode** cursor, EchoLines& echo_after) {
    while (*cursor && is_source_line(*cursor)) {
        echo_after.push_back(*cursor);
        *cursor = (*cursor)->next();
    }
}

// A prototype (the cursor on its ';'): the function is recorded with its
// parameters unless an earlier header did; the cursor ends after the ';'.
void declare_prototype(CCompiler* compiler, CListNode** cursor, const char* name, CFunction* function,
                       const CParamList& params, std::uint32_t result_type, int extern_flag, int header_line,
                       const EchoLines& echo_after) {
    const CToken* t = token_of(*cursor);
    flush_source_lines(compiler);
    for (const CListNode* n : echo_after) compiler->add_line_copy(token_of(n)->m_text.c_str());
    if (!function) {
        auto* made = new CFunction(name, static_cast<std::int16_t>(params.count), result_type, nullptr);
        for (int i = 0; i < params.count; ++i) made->set_param(i, params.records[i]);
        made->set_extern_flag(static_cast<std::uint32_t>(extern_flag));
        made->set_declared_line(header_line);
        if (compiler->add_function(made)) {
            function = made;
        } else {
            report_error(t->m_line, "Function redefinition");
            delete made;
        }
    }
    if (function && params.fixed_address != NO_FIXED_ADDRESS) function->set_fixed_address(params.fixed_address);
    step(compiler, cursor);
}

// What the header of a definition must hold before its body is read: no
// parameters and no result for the interrupt (else its body is passed over,
// 1), a name for every parameter of another function (else 0). -1 when the
// body is to be read.
int check_definition_header(CCompiler* compiler, CListNode** cursor, const CParamList& params,
                            std::uint32_t result_type, bool is_interrupt, int line) {
    if (is_interrupt) {
        const char* fault = nullptr;
        if (params.count != 1 || params.records[0].type != TYPE_VOID)
            fault = "Interrupt must have no parameters";
        else if (result_type != TYPE_VOID)
            fault = "Interrupt must have void return type";
        if (fault) {
            report_error(line, fault);
            // The body is passed over as a whole: its tokens are not read as
            // top-level declarations.
            skip_braced_block(compiler, cursor);
            return 1;
        }
        return -1;
    }
    for (int i = 0; i < params.count; ++i) {
        if (params.records[i].type != TYPE_VOID && params.records[i].name.length() == 0) {
            report_error(line, "Parameter name was not given");
            return 0;
        }
    }
    return -1;
}

// The parameters of a definition become variables of its body, named
// "param%02d" + the function's name.
void add_parameter_variables(CFunctionBody* body, const CFunction* function, const CParamList& params, int line) {
    for (int i = 0; i < params.count; ++i) {
        const CParamRecord& r = params.records[i];
        if (r.type == TYPE_VOID) {
            report_error(line, message_ring().format_str("Unexpected type '%s'", "void"));
            break;
        }
        CVariable* v = r.const_flag ? static_cast<CVariable*>(new CConstArray(r.name.c_str(), 1))
                                    : new CVariable(r.type == TYPE_CHAR ? 8 : 16, r.name.c_str(), nullptr);
        v->set_array_extent(1);
        if (is_mode_register_name(r.name.c_str())) v->take_program_name();
        // Named before it joins the table, which then keeps the name.
        char table_name[TABLE_NAME_SIZE];
        std::snprintf(table_name, sizeof table_name, "param%02d%s", i, function->decorated_name());
        v->set_table_name(table_name);
        if (!body->add_variable(v)) {
            delete v;
            report_error(line, "General error");
            break;
        }
    }
}

// The return at the end of a body that can run off its end: the interrupt's,
// with the context restored, or a plain one (main has none).
void add_closing_return(CTarget* target, CFunctionBody* body, const char* name, bool is_interrupt,
                        const CCompileOptions* options) {
    CTargetControlFlow* control_flow = target;
    if (is_interrupt) {
        // A return from the interrupt that a skip can step over still needs
        // the closing one behind it.
        const char* last = last_instruction_line(body->lines());
        if (control_flow && !(last && control_flow->is_interrupt_return_line(last) &&
                              !last_line_may_be_skipped(*control_flow, body->lines(), last)))
            add_interrupt_return(body, options, *target);
    } else if (std::strcmp(name, "main") != 0 && control_flow) {
        const CBodyEnd end = body_end(body->lines(), "\t;;;;");
        const char* last = end.last;
        const bool ends_in_jump = options && options->m_opt_level == 2 && last && control_flow->is_jump_line(last);
        // A last jump or return that a skip can step over still needs the
        // return behind it.
        const bool always_leaves = last && (control_flow->is_return_line(last) || ends_in_jump) &&
                                   !is_skip_line(*control_flow, end.before_last);
        if (!always_leaves) {
            std::string ret;
            control_flow->line_return(ret, 0);
            body->add_code_line(ret.c_str());
        }
    }
}

// Program-memory objects of the body belong to the program: they move to the
// global scope and the body keeps a placeholder in their place. 1, or 0 after
// a fault (reported).
int move_program_memory_objects(CCompiler* compiler, CFunctionBody* body) {
    for (CListNode* n = next_node(body->table()); n; n = next_node(n)) {
        CVariable* v = CNamedList::variable_at(n);
        if (!v || !v->is_array() || v->array_extent()) continue;
        if (!compiler->add_variable(v)) {
            report_error(0, "Internal error #g10");
            return 0;
        }
        CNamedList::replace_variable(n, new CVariable());
    }
    return 1;
}

}  // namespace

int CCompiler::define_function(CListNode** cursor, const char* name, const CCompileOptions* options,
                               std::uint32_t result_type, int extern_flag) {
    // The line of the name: where faults of the name are reported.
    const int name_line = last_line();
    if (!*cursor) {
        report_error(name_line, "Unexpected end of file");
        return 0;
    }
    if (!check_function_name(this, name, result_type, name_line)) return 0;
    const bool is_interrupt = std::strcmp(name, "interrupt") == 0;
    *cursor = skip_source_lines(*cursor);
    if (token_kind(*cursor) != TK_LPAREN) {
        if (*cursor)
            report_at(*cursor, message_ring().format_str("'%s' expected", "("));
        else
            report_error(name_line, "Unexpected end of file");
        return 0;
    }
    // The line of the parameter list: where a prototype and its definition
    // are told apart.
    const int header_line = token_of(*cursor)->m_line;
    // Echoed source lines before the header stay pending; those met inside
    // it and after it follow the function's label.
    CListNode* echo_before = pending_source_line();
    EchoLines echo_after;
    if (!header_step(this, cursor, echo_after)) return 0;

    CParamList params;
    if (!parse_parameters(this, cursor, params, echo_after)) return 0;

    // Past ')': an optional fixed address.
    step(this, cursor);
    pass_echo_lines(cursor, echo_after);
    if (token_kind(*cursor) == TK_AT) {
        if (!header_step(this, cursor, echo_after)) return 0;
        if (token_kind(*cursor) != TK_NUMBER) {
            report_at(*cursor, "Number expected");
            return 0;
        }
        params.fixed_address = static_cast<std::int16_t>(token_of(*cursor)->m_value);
        step(this, cursor);
        pass_echo_lines(cursor, echo_after);
    }
    if (!*cursor) {
        report_error(last_line(), "Unexpected end of file");
        return 0;
    }

    CFunction* function = find_function(name);
    const CToken* t = token_of(*cursor);
    if (function && !is_interrupt) check_same_params(*function, header_line, params);
    if (t->m_kind == TK_SEMICOLON) {
        declare_prototype(this, cursor, name, function, params, result_type, extern_flag, header_line, echo_after);
        return 1;
    }
    if (t->m_kind != TK_LBRACE) {
        report_error(t->m_line, "General error");
        return 0;
    }
    if (const int checked = check_definition_header(this, cursor, params, result_type, is_interrupt, t->m_line);
        checked >= 0)
        return checked;

    if (!function) {
        CFunction* made = is_interrupt
                              ? new CFunction(name, 1, TYPE_VOID, nullptr)
                              : new CFunction(name, static_cast<std::int16_t>(params.count), result_type, nullptr);
        if (!is_interrupt)
            for (int i = 0; i < params.count; ++i) made->set_param(i, params.records[i]);
        made->set_declared_line(header_line);
        if (!add_function(made)) {
            report_error(t->m_line, "Function redefinition");
            delete made;
            return 0;
        }
        function = made;
    }
    if (!is_interrupt && params.fixed_address != NO_FIXED_ADDRESS) function->set_fixed_address(params.fixed_address);
    // A definition is no longer an extern declaration.
    function->set_extern_flag(0);

    auto* body = new CFunctionBody(new CNamedList(function->plain_name()), this, function);
    copy_source_lines(body, echo_before);
    set_pending_source_line(nullptr);
    body->add_code_line(function->decorated_name());
    for (const CListNode* n : echo_after) body->add_line_copy(token_of(n)->m_text.c_str());
    if (function->body()) {
        if (is_interrupt)
            report_error(t->m_line, "Internal error #g9");
        else
            report_error(t->m_line, message_ring().format_str("The function '%s' is already defined", name));
    }
    function->set_body(body);
    if (!is_interrupt && params.records[0].type != TYPE_VOID)
        add_parameter_variables(body, function, params, t->m_line);

    step(this, cursor);
    if (!body->compile(cursor, options)) return 0;
    if (!*cursor) {
        report_error(last_line(), "Unexpected end of file");
        return 0;
    }
    step(this, cursor);
    source_labels().check_gotos(function->plain_name());
    add_closing_return(this->target(), body, name, is_interrupt, options);
    return move_program_memory_objects(this, body);
}
