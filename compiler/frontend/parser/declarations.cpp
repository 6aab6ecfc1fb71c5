#include "compiler/frontend/parser/declarations.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/codegen/target/target.h"
#include "compiler/codegen/target/target_control_flow.h"
#include "compiler/codegen/target/target_emitters.h"
#include "compiler/codegen/target/target_layout.h"
#include "compiler/codegen/target/temporaries.h"
#include "compiler/devices/catalogue.h"
#include "compiler/frontend/compiler/compiler.h"
#include "compiler/codegen/options/options.h"
#include "compiler/frontend/lexer/token.h"
#include "compiler/frontend/parser/cursor.h"
#include "compiler/frontend/parser/expression.h"
#include "compiler/frontend/parser/fsr_use.h"
#include "compiler/frontend/parser/operand_access.h"
#include "compiler/frontend/parser/refusals.h"
#include "compiler/frontend/symbols/block.h"
#include "compiler/frontend/symbols/named_list.h"
#include "compiler/frontend/symbols/native_table.h"
#include "compiler/frontend/symbols/registers.h"
#include "compiler/frontend/symbols/variable.h"
#include "compiler/support/str.h"
#include "compiler/support/diagnostics.h"

namespace {

// On the SX chips the port registers RA, RB, RC and the mode register M are
// known in any case of their letters: a variable declared under such a name
// keeps it in the assembly and is that register, with no RAM of its own.
void warn_of_port_register_name(const CVariable& variable, int line) {
    if (current_device_family() != FAMILY_SX || variable.name()[0] == '_') return;
    std::string upper = variable.name();
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper != "RA" && upper != "RB" && upper != "RC" && upper != "M") return;
    const std::string text = "'" + std::string(variable.name()) + "' names the register " + upper +
                             " of the SX chips: it is not a RAM variable";
    report_warning(line, message_ring().put_text(text.c_str()));
}

// Moves past the current token; false with "Unexpected end of file" (at the
// line of the token left) when the tokens end there.
bool step(CBlock* block, CListNode** cursor) {
    const int line = token_line(*cursor, -2);
    if (advance_token(block, cursor)) return true;
    report_error(line, "Unexpected end of file");
    return false;
}

std::string with_line_end(const std::string& line) { return line + "\r\n"; }

// A bank line of the target, when it gives one.
void add_bank_line(CAsmLineList& lines, const CStr& bank) {
    if (bank.length() > 0) lines.add_line(with_line_end(bank.c_str()));
}

// The lines of a target operation, each with its line end, as one text.
std::string joined(const CLineArrayPtr& lines) {
    std::string out;
    if (lines)
        for (const std::string& l : lines->lines()) out += with_line_end(l);
    return out;
}

void add_instructions_saved(int n) { current_compiler().add_instructions_saved(n); }

// The element texts of a RAM array initialiser: the load of the value and
// its store into element index.
void set_array_element(CInitScalarVariable* array, int index, std::uint16_t value) {
    CTargetEmitters* target = current_target();
    std::string load;
    target->line_load_const(value, load);
    array->set_value_text(with_line_end(load).c_str(), 2 * index);
    array->set_value_text(joined(target->emit_store_w(array->table_name(), static_cast<std::uint16_t>(index))).c_str(),
                          2 * index + 1);
}

// An element of a char table or array holds 8 bits: a larger number keeps
// its low byte, with the warning an assignment of it gives.
std::uint16_t char_value(const CToken& number) {
    if (number.m_value > 0xFF) report_warning(number.m_line, "Truncation from 16-bit to 8-bit");
    return static_cast<std::uint16_t>(number.m_value & 0xFF);
}

// The numbers of an initialiser list after its '{', to after the '}', each
// as a char_value. Each of the first `dimension` numbers goes to store (all of them when the
// dimension is not given), the missing ones as 0; numbers past the dimension
// are reported once and never stored.
int parse_number_list(CBlock* block, CListNode** cursor, int dimension, const char* element_error,
                      const std::function<void(int, std::uint16_t)>& store) {
    if (!step(block, cursor)) return 0;
    int count = 0;
    bool surplus = false;
    for (;;) {
        const CToken* t = token_of(*cursor);
        if (t->m_kind != TK_NUMBER) {
            report_error(t->m_line, element_error);
            return 0;
        }
        if (dimension < 0 || count < dimension)
            store(count, char_value(*t));
        else
            surplus = true;
        ++count;
        if (!step(block, cursor)) return 0;
        t = token_of(*cursor);
        if (t->m_kind == TK_COMMA) {
            if (!step(block, cursor)) return 0;
            continue;
        }
        if (t->m_kind != TK_RBRACE) {
            report_error(t->m_line, "Error in const array definition");
            return 0;
        }
        if (surplus) report_error(t->m_line, "Too many variables for array initialisation");
        for (int i = count; i < dimension; ++i) store(i, 0);
        return step(block, cursor) ? 1 : 0;
    }
}

// `{ n, n, ... }` of a RAM array, from the '{'; the cursor ends after the '}'.
int parse_array_initialiser(CBlock* block, CListNode** cursor, CInitScalarVariable* array, int dimension) {
    if (token_kind(*cursor) != TK_LBRACE) {
        report_error(token_line(*cursor, -2), "Error in array definition");
        return 0;
    }
    return parse_number_list(block, cursor, dimension, "Error in array initialisation",
                             [array](int index, std::uint16_t value) {
                                 if (array) set_array_element(array, index, value);
                             });
}

// The hidden table of a constant array, from the '{'; the cursor ends after
// the '}'. With native look-up code the table's code reads its values from
// program memory, where the data tables at the end of the file hold them.
int parse_const_table(CBlock* block, CListNode** cursor, CConstArray* array, int dimension,
                      const CCompileOptions* options) {
    CTargetEmitters& emitters = *current_target();
    CTargetLayout& layout = *current_target();
    CTargetControlFlow& control_flow = *current_target();
    if (token_kind(*cursor) != TK_LBRACE) {
        report_error(token_line(*cursor, -2), "Error in const array definition");
        return 0;
    }
    const int line = token_line(*cursor, -2);
    const int number = current_compiler().next_string_table_number();
    CLineArrayPtr native = native_table_lines(number, options);
    CInitVariable* table = make_hidden_table(line, number, 8);
    if (!table) return 0;
    if (array) array->set_table_number(static_cast<std::int16_t>(number));
    if (native)
        add_native_table_lines(table, *native);
    else if (CLineArrayPtr jump = emitters.emit_add_w_to_var(layout.program_counter_name()))
        for (const std::string& l : jump->lines()) table->add_value_text(with_line_end(l).c_str());
    auto add_entry = [&](std::uint16_t value) {
        if (!native) {
            std::string ret;
            control_flow.line_return_const(value, ret);
            table->add_value_text(with_line_end(ret).c_str());
        }
        // The entry returns the low byte: that is the element's value.
        table->add_value(static_cast<std::uint16_t>(value & 0xFF));
    };

    return parse_number_list(block, cursor, dimension, "Error in const array initialisation",
                             [&add_entry](int, std::uint16_t value) { add_entry(value); });
}

// The '=' of a constant's initialiser. 1: the cursor is past it; 2: an
// extern declaration without initialiser (nothing more to read); 0: fault.
int expect_const_equals(CBlock* block, CListNode** cursor, const CVariable* variable) {
    const bool is_extern = variable && variable->is_extern();
    if (token_kind(*cursor) != TK_ASSIGN) {
        if (is_extern) return 2;
        report_error(token_line(*cursor, -2), "Const type must be initialised");
        return 0;
    }
    if (is_extern) {
        report_error(token_line(*cursor, -2), "Extern variable can not been initialised");
        return 0;
    }
    return step(block, cursor) ? 1 : 0;
}

// "General error" at a token that cannot follow a declarator: on a new line
// after it, the ';' that ends the declaration is missing.
void report_declaration_end(const CListNode* first, const CListNode* at) {
    if (const int line = line_of_missing_semicolon(first, at); line >= 0)
        report_error(line, missing_semicolon_refusal("General error"));
    else
        report_error(token_line(at, -2), declaration_end_refusal("General error", at));
}

void copy_lines(CAsmLineList& out, const CAsmLineList* lines) {
    for (CListNode* n = next_node(lines); n; n = next_node(n)) out.add_line(CAsmLineList::line_text(n));
}

}  // namespace

int parse_declaration_list(CBlock* block, std::uint32_t type_kind, CListNode** cursor, const CCompileOptions* options,
                           int const_flag, int extern_flag) {
    if (!*cursor) {
        report_error(-2, "Unexpected end of file");
        return 0;
    }
    if (const_flag && type_kind == TK_INT) {
        report_error(token_line(*cursor, -2), "Currently only const char type is supported");
        return 0;
    }
    for (;;) {
        const int line = token_line(*cursor, -2);
        const CListNode* first = *cursor;
        if (!parse_declarator(block, type_kind, cursor, options, const_flag, extern_flag)) return 0;
        const CToken* t = token_of(*cursor);
        if (!t) {
            report_error(line, "Unexpected end of file");
            return 0;
        }
        if (t->m_kind == TK_COMMA) {
            if (!step(block, cursor)) return 0;
            continue;
        }
        if (t->m_kind == TK_SEMICOLON) {
            *cursor = (*cursor)->next();
            return 1;
        }
        report_declaration_end(first, *cursor);
        return 0;
    }
}

int parse_declarator(CBlock* block, std::uint32_t type_kind, CListNode** cursor, const CCompileOptions* options,
                     int const_flag, int extern_flag) {
    const CListNode* first = *cursor;
    const CToken* t = token_of(*cursor);
    if (!t) return 0;
    int stars = 0;
    while (t->m_kind == TK_STAR) {
        ++stars;
        if (!step(block, cursor)) return 0;
        t = token_of(*cursor);
    }

    CVariable* variable = nullptr;
    bool bracket = false;
    if (t->m_kind == TK_IDENT) {
        const int line = t->m_line;
        const char* name = t->m_text.c_str();
        if (!is_declarable_name(name)) {
            report_error(line, "Name too long");
            return 0;
        }
        bracket = token_kind(peek_next_token(*cursor)) == TK_LBRACKET;
        if (stars > 1 || (stars == 1 && bracket)) {
            report_error(line, "Only one level of pointers is supported");
            return 0;
        }
        if (!const_flag && bracket && type_kind != TK_CHAR) {
            report_error(line, "Currently only char type array is supported");
            return 0;
        }
        const std::uint16_t width = type_kind == TK_CHAR ? 8 : 16;
        if (!const_flag)
            variable = stars     ? static_cast<CVariable*>(new CConstVariable(name, 1))
                       : bracket ? new CInitScalarVariable(8, name)
                                 : new CVariable(width, name, nullptr);
        else
            variable =
                (stars || bracket) ? static_cast<CVariable*>(new CConstArray(name, 1)) : new CArrayVariable(8, name);
        variable->set_is_extern(extern_flag);
        // Only a global RAM char named like the mode register is that
        // register, of one byte; a local, an int, an array, a pointer or a
        // constant is a variable of its own under the program's form of the
        // name.
        const bool global_scalar = block == &current_compiler() && !stars && !bracket && !const_flag && width == 8;
        if (!global_scalar && is_mode_register_name(name)) variable->take_program_name();
        if (!block->add_variable(variable)) {
            delete variable;
            variable = nullptr;
            if (!extern_flag) {
                report_error(line, message_ring().format_str("Redefinition of variable %s", name));
                return 0;
            }
            // A repeated extern declaration: the rest applies to the variable
            // declared before.
            variable = block->find_symbol(name, 0);
        } else {
            warn_of_port_register_name(*variable, line);
        }
        if (bracket && !step(block, cursor)) return 0;  // onto the '['
        if (!step(block, cursor)) return 0;             // past the name or the '['
        t = token_of(*cursor);

        if (!const_flag && bracket) {
            auto* array = dynamic_cast<CInitScalarVariable*>(variable);
            int dimension = -1;
            if (t->m_kind == TK_NUMBER) {
                dimension = t->m_value;
                if (!step(block, cursor)) return 0;
                t = token_of(*cursor);
            }
            if (t->m_kind != TK_RBRACKET) {
                report_error(t->m_line, "Error in array declaration");
                return 0;
            }
            if (!step(block, cursor)) return 0;
            t = token_of(*cursor);
            if (t->m_kind == TK_ASSIGN) {
                if (extern_flag) {
                    report_error(t->m_line, "Extern variable can not been initialised");
                    return 0;
                }
                if (!step(block, cursor)) return 0;
                if (!parse_array_initialiser(block, cursor, array, dimension)) return 0;
            } else if (dimension < 0) {
                report_error(t->m_line, "Auto array with zero dimension must be initialised");
                return 0;
            } else if (array) {
                array->resize_elements(dimension);
            }
        } else if (const_flag && !stars) {
            if (!parse_const_initialiser(block, cursor, variable, bracket ? 1 : 0, options)) return 0;
        } else if (const_flag) {
            if (!parse_const_pointer_initialiser(block, cursor, variable, options)) return 0;
        }
        t = token_of(*cursor);
        if (!t) {
            report_error(line, "Unexpected end of file");
            return 0;
        }
    }

    if (t->m_kind == TK_AT) {
        if (!step(block, cursor)) return 0;
        const CToken* value = token_of(*cursor);
        if (variable && variable->is_array()) {
            report_error(value->m_line, "Const variable can't have fixed address");
            return 0;
        }
        if (value->m_kind != TK_NUMBER) {
            report_error(value->m_line, "General error");
            return 0;
        }
        if (variable) {
            if (variable->address() != ADDRESS_NOT_SET)
                report_warning(value->m_line, message_ring().format_str("Redefinition of variable '%s' address",
                                                                        variable->table_name()));
            variable->set_address(value->m_value);
        }
        if (!step(block, cursor)) return 0;
        t = token_of(*cursor);
    }

    switch (t->m_kind) {
    case TK_COMMA:
    case TK_SEMICOLON: return 1;
    case TK_ASSIGN: {
        if (!variable) {
            report_error(t->m_line, message_ring().format_str("Unexpected '%s'", "="));
            return 0;
        }
        if (extern_flag || variable->is_extern()) {
            report_error(t->m_line, "Extern variable can not been initialised");
            return 0;
        }
        if (!step(block, cursor)) return 0;
        // The name as the table knows it (a register keeps its own).
        const char* name = variable->name()[0] == '_' ? variable->name() + 1 : variable->name();
        return assign_variable(block, cursor, variable->bit_width(), name, options, 1, 0);
    }
    default: report_declaration_end(first, *cursor); return 0;
    }
}

int parse_const_initialiser(CBlock* block, CListNode** cursor, CVariable* variable, int bracket,
                            const CCompileOptions* options) {
    CTargetControlFlow* target = current_target();
    if (!bracket) {
        const int equals = expect_const_equals(block, cursor, variable);
        if (equals != 1) return equals ? 1 : 0;
        const CToken* t = token_of(*cursor);
        if (t->m_kind != TK_NUMBER) {
            report_error(t->m_line, "Error in const var initialisation, a number expected");
            return 0;
        }
        const std::uint16_t value = char_value(*t);
        if (variable) variable->set_const_value(value);
        if (auto* constant = dynamic_cast<CArrayVariable*>(variable)) {
            std::string ret;
            target->line_return_const(value, ret);
            constant->set_table_text((std::string(variable->table_name()) + " " + ret + "\r\n").c_str());
        }
        return step(block, cursor) ? 1 : 0;
    }

    // A constant array: [dimension] = { ... }
    const CToken* t = token_of(*cursor);
    int dimension = -1;
    if (t->m_kind == TK_NUMBER) {
        dimension = t->m_value;
        if (!step(block, cursor)) return 0;
        t = token_of(*cursor);
    }
    if (t->m_kind != TK_RBRACKET) {
        report_error(t->m_line, "Error in const array definition");
        return 0;
    }
    if (!step(block, cursor)) return 0;
    const int equals = expect_const_equals(block, cursor, variable);
    if (equals != 1) return equals ? 1 : 0;
    return parse_const_table(block, cursor, dynamic_cast<CConstArray*>(variable), dimension, options);
}

int parse_const_pointer_initialiser(CBlock* block, CListNode** cursor, CVariable* variable,
                                    const CCompileOptions* options) {
    const int equals = expect_const_equals(block, cursor, variable);
    if (equals != 1) return equals ? 1 : 0;
    auto* pointer = dynamic_cast<CConstArray*>(variable);
    const CToken* t = token_of(*cursor);
    if (t->m_kind == TK_IDENT) {
        const char* name = t->m_text.c_str();
        CVariable* target = block->find_symbol(name, 0);
        if (!target) {
            report_error(t->m_line, message_ring().format_str("Unexpected identifier '%s'", name));
            return 0;
        }
        if (!target->is_array() || !target->is_const()) {
            report_error(t->m_line, message_ring().format_str("Can't convert '%s' to char*", name));
            return 0;
        }
        if (pointer) pointer->set_table_number(static_cast<const CConstArray*>(target)->table_number());
    } else if (t->m_kind == TK_STRING) {
        if (pointer && !pointer->build_string_table(t->m_line, t->m_text.c_str(), options)) return 0;
    } else {
        report_error(t->m_line, "Error in const pointer definition");
        return 0;
    }
    return step(block, cursor) ? 1 : 0;
}

namespace {

// Where an assigned value goes: the variable itself, an element at a constant
// index (direct), or the register FSR points at (INDF).
enum class Store { Scalar, Direct, Indirect };

// The target of an assignment to an element of a RAM array, the cursor on
// its '[': a constant index names the element (direct); another index is
// computed into FSR, its lines in address. The cursor ends past the '='. 1,
// or 0 after a fault (reported).
int address_array_element(CBlock* block, CListNode** cursor, const CCompileOptions* options, const char* table,
                          const CStr& bank_for_var, int line, Store& store, std::string& direct,
                          CAsmLineList& address) {
    CTargetLayout& layout = *current_target();
    CTargetEmitters& emitters = *current_target();
    if (token_kind(*cursor) != TK_LBRACKET) {
        report_error(line, message_ring().format_str("'%s' expected", "["));
        return 0;
    }
    if (!step(block, cursor)) return 0;
    const CToken* t = token_of(*cursor);
    if (t->m_kind == TK_NUMBER && token_kind(peek_next_token(*cursor)) == TK_RBRACKET) {
        store = Store::Direct;
        layout.element_operand(table, static_cast<int>(t->m_value), direct);
        if (!step(block, cursor)) return 0;
        add_bank_line(address, bank_for_var);
    } else {
        store = Store::Indirect;
        CExpression index(nullptr, block, 8, t->m_line);
        if (!index.compile(cursor, options)) return 0;
        copy_lines(address, index.lines());
        append_lines(address, emitters.emit_add_const_text(table), nullptr, 1);
        CStr bank;
        layout.line_bank_for_fsr(table, bank);
        add_bank_line(address, bank);
        append_lines(address, emitters.emit_store_w(layout.fsr_name(), 0), "\r\n", 1);
    }
    if (token_kind(*cursor) != TK_RBRACKET) {
        report_error(token_line(*cursor, line), message_ring().format_str("'%s' expected", "]"));
        return 0;
    }
    if (!step(block, cursor)) return 0;
    if (token_kind(*cursor) != TK_ASSIGN) {
        const char* text = message_ring().format_str("'%s' expected", "=");
        // A second index: the refusal says that an array has one.
        if (token_kind(*cursor) == TK_LBRACKET) text = expression_end_refusal(text, *cursor);
        report_error(token_line(*cursor, line), text);
        return 0;
    }
    return step(block, cursor) ? 1 : 0;
}

// A constant into a scalar: each byte cleared or loaded and stored.
void load_constant(CAsmLineList& fast, const char* table, std::uint16_t value, std::uint16_t bit_width) {
    CTargetEmitters& emitters = *current_target();
    if (value == 0) {
        append_lines(fast, emitters.emit_clear_var(table, 0), "\r\n", 1);
        add_instructions_saved(1);
        if (bit_width == 16) {
            append_lines(fast, emitters.emit_clear_var(table, 1), "\r\n", 1);
            add_instructions_saved(2);
        }
        return;
    }
    for (std::uint16_t offset = 0; offset < 2; ++offset) {
        const std::uint16_t byte = offset ? value >> 8 : value & 0xFF;
        if (byte == 0) {
            append_lines(fast, emitters.emit_clear_var(table, offset), "\r\n", 1);
        } else {
            std::string load;
            emitters.line_load_const(byte, load);
            fast.add_line(load + "\r\n");
            append_lines(fast, emitters.emit_store_w(table, offset), "\r\n", 1);
        }
    }
    add_instructions_saved(2);
}

// The value's code, the address set, and the store through INDF or into the
// element (direct).
void store_at_address(CBlock* block, CAsmLineList& out, const CAsmLineList* value, CAsmLineList& address, Store store,
                      const char* table, const std::string& direct) {
    CTargetLayout& layout = *current_target();
    CTargetEmitters& emitters = *current_target();
    // The value waits in a temporary while FSR is set for the store when its
    // own code uses FSR, or when FSR would be set before that code and the
    // code may change it (a call of a function that reaches through FSR).
    const bool address_first = next_node(&address) != nullptr;
    // The code that runs between the store to FSR and the store through it.
    CAsmLineList after_address;
    if (lines_mention_fsr(value) || (address_first && lines_may_change_fsr(value, block))) {
        copy_lines(out, value);
        append_lines(out, emitters.emit_store_w(TMP_NEW, 0), "\r\n", 1);
        copy_lines(out, &address);
        append_lines(after_address, emitters.emit_load_w(TMP_RELEASE, 0), "\r\n", 1);
    } else {
        copy_lines(out, &address);
        copy_lines(after_address, value);
    }
    const bool may_select_bank = lines_may_select_bank(&after_address);
    copy_lines(out, &after_address);
    if (store == Store::Indirect) {
        CStr bank;
        layout.line_indirect_bank_for_var(table, bank);
        add_bank_line(out, bank);
        // Where FSR holds the bank bits, a bank selected by the value's code
        // has moved FSR off the element.
        CStr again;
        if (may_select_bank) layout.line_reselect_indirect_bank(table, again);
        if (std::strcmp(again.c_str(), bank.c_str()) != 0) add_bank_line(out, again);
        append_lines(out, emitters.emit_store_w(layout.indf_name(), 0), "\r\n", 1);
    } else {
        append_lines(out, emitters.emit_store_w(direct.c_str(), 0), "\r\n", 1);
    }
}

}  // namespace

int assign_variable(CBlock* block, CListNode** cursor, std::uint16_t width, const char* name,
                    const CCompileOptions* options, int declaration, int pointer_level, CVariable* found) {
    CTargetLayout& layout = *current_target();
    CTargetEmitters& emitters = *current_target();
    if (!*cursor) return 0;
    if (token_kind(*cursor) == TK_ASSIGN && !step(block, cursor)) return 0;
    int line = token_line(*cursor, -2);
    CVariable* variable = found ? found : block->find_symbol(name, 0);
    if (!variable) {
        report_error(line, undefined_identifier_refusal(name));
        return 0;
    }
    if (variable->is_array()) {
        report_error(line,
                     message_ring().format_str("Variable '%s' was declared as const. It can not be assigned", name));
        return 0;
    }
    const char* table = variable->table_name();
    CStr bank_for_var;
    layout.line_bank_for_var(table, bank_for_var);
    const int opt_level = options ? options->m_opt_level : 2;

    Store store = Store::Scalar;
    std::string direct;
    CAsmLineList address;  // the lines that set FSR (or select the bank)
    CAsmLineList fast;     // the constant fast path's lines
    bool fast_path = false;

    if (pointer_level > 1) {
        report_error(line, "Only one level of pointers is supported");
        return 0;
    }
    if (pointer_level == 1) {
        store = Store::Indirect;
        std::string load;
        emitters.line_load_address(table, load);  // the pointer's symbol is the address
        address.add_line(load + "\r\n");
        append_lines(address, emitters.emit_store_w(layout.fsr_name(), 0), "\r\n", 1);
        add_bank_line(address, bank_for_var);
    } else if (variable->is_initialised()) {
        // An element of a RAM array.
        if (!address_array_element(block, cursor, options, table, bank_for_var, line, store, direct, address)) return 0;
    } else if (opt_level != 0 && token_kind(*cursor) == TK_NUMBER &&
               (token_kind(peek_next_token(*cursor)) == TK_COMMA ||
                token_kind(peek_next_token(*cursor)) == TK_SEMICOLON) &&
               (token_of(*cursor)->m_value == 0 || variable->bit_width() == 16)) {
        fast_path = true;
        load_constant(fast, table, token_of(*cursor)->m_value, variable->bit_width());
        if (!step(block, cursor)) return 0;
    }

    line = token_line(*cursor, line);
    auto* expression = new CExpression(nullptr, block, width, line);
    if (fast_path) {
        expression->replace_lines(new CAsmLineList);
        copy_lines(*expression->lines(), &fast);
    } else if (!expression->compile(cursor, options)) {
        delete expression;
        return 0;
    }

    if (declaration) {
        if (store != Store::Scalar) {
            delete expression;
            report_error(line, "General error");
            return 0;
        }
        variable->set_owned_object(expression);
        if (fast_path) variable->set_store_flag(0);
        return 1;
    }

    CAsmLineList& out = *block->ensure_lines();
    if (store == Store::Scalar) {
        if (expression->lines()) move_lines(out, *expression->lines());
        if (!fast_path) {
            append_lines(out, emitters.emit_store_w(table, 0), "\r\n", 1);
            if (variable->bit_width() == 16) {
                append_lines(out, emitters.emit_load_w(TMP_NEW, 0), "\r\n", 1);
                append_lines(out, emitters.emit_store_w(table, 1), "\r\n", 1);
                out.add_line(tmp_control_line(-1) + "\r\n");
            }
        }
        delete expression;
        return 1;
    }
    store_at_address(block, out, expression->lines(), address, store, table, direct);
    delete expression;
    return 1;
}
