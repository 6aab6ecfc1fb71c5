// The hidden constant tables "arr%03d" that hold the data of string literals.
#include <cstdio>
#include <string>

#include "compiler/codegen/target/target.h"
#include "compiler/codegen/target/target_control_flow.h"
#include "compiler/codegen/target/target_emitters.h"
#include "compiler/codegen/target/target_layout.h"
#include "compiler/frontend/compiler/compiler.h"
#include "compiler/codegen/options/options.h"
#include "compiler/frontend/symbols/named_list.h"
#include "compiler/frontend/symbols/native_table.h"
#include "compiler/frontend/symbols/variable.h"
#include "compiler/support/diagnostics.h"

namespace {

// The value texts of a table end with their line end.
std::string with_line_end(const std::string& line) { return line + "\r\n"; }

bool is_string_table_of(int number, const char* text) {
    const CInitVariable* table = find_hidden_table(number);
    return table && table->is_string_table() && table->string_text().equals(text);
}

// The number of the first hidden table that holds the string, or -1. Every
// string table is recorded in the compiler's index when it is made, so the
// index answers at once; only when its table is gone are the tables walked in
// order, as they would be without an index.
int earlier_string_table(const char* text) {
    const int indexed = current_compiler().indexed_string_table(text);
    if (indexed >= 0 && is_string_table_of(indexed, text)) return indexed;
    if (indexed < 0) return -1;
    const int existing = current_compiler().string_table_counter();
    for (int n = 0; n < existing; ++n) {
        if (is_string_table_of(n, text)) {
            current_compiler().index_string_table(text, n);
            return n;
        }
    }
    return -1;
}

}  // namespace

CInitVariable* find_hidden_table(int number) {
    if (number < 0) return nullptr;
    char name[16];
    hidden_table_name(number, name, sizeof name);
    CVariable* v = current_compiler().find_symbol(name, 0);
    if (!v) v = current_compiler().program_variables().find_variable(name, 0);
    if (!v || !v->is_initialised() || !v->is_array()) return nullptr;
    return static_cast<CInitVariable*>(v);
}

CLineArrayPtr native_table_lines(int number, const CCompileOptions* options) {
    if (!options || !options->m_native_const_sx) return nullptr;
    // A target that reads program memory directly needs no computed jump.
    CLineArrayPtr native = current_target()->emit_native_string_table(number);
    // The table's code keeps the index there while it adds the data's address.
    if (native && !current_compiler().find_symbol("_const_ptr__param00", 0)) {
        auto* pointer = new CVariable(8, "_const_ptr__param00", nullptr);
        if (!current_compiler().add_variable(pointer)) delete pointer;
    }
    return native;
}

void add_native_table_lines(CInitVariable* table, const CLineArray& lines) {
    // The index is kept in a register that may lie in a bank: the back end
    // drops the bank line where it does not.
    CStr bank;
    current_target()->line_bank_for_var("__const_ptr__param00", bank);
    if (bank.length() > 0) table->add_value_text(with_line_end(bank.c_str()).c_str());
    for (const std::string& l : lines.lines()) table->add_value_text(l.c_str());
}

CInitVariable* make_hidden_table(int line, int number, std::uint16_t bit_width) {
    char name[16];
    hidden_table_name(number, name, sizeof name);
    auto* table = new CInitVariable(bit_width, name);
    if (!current_compiler().add_variable(table)) {
        delete table;
        // The tables share the globals' names: a program's own global of the
        // same name leaves the table without one.
        if (current_compiler().find_symbol(name, 0))
            report_error(line, message_ring().format_str("The global variable '%s' has the name that the compiler "
                                                         "gives a table of constant data here; rename the variable",
                                                         name));
        else
            report_error(line, "Internal error #c1");
        return nullptr;
    }
    table->set_table_text(name);
    return table;
}

int CConstArray::build_string_table(int line, const char* text, const CCompileOptions* options) {
    if (!text) text = "";
    // An earlier table of the same string serves again: the first one made.
    // Only tables made for strings count: a numeric table has an empty string
    // text.
    if (const int earlier = earlier_string_table(text); earlier >= 0) {
        set_table_number(static_cast<std::int16_t>(earlier));
        return 1;
    }

    CTargetControlFlow& control_flow = *current_target();
    CTargetEmitters& emitters = *current_target();
    CTargetLayout& layout = *current_target();
    const int number = current_compiler().next_string_table_number();
    CLineArrayPtr native = native_table_lines(number, options);

    CInitVariable* table = make_hidden_table(line, number, bit_width());
    if (!table) return 0;
    table->set_string_text(text);
    table->set_is_string_table(1);
    current_compiler().index_string_table(text, number);

    if (native) {
        add_native_table_lines(table, *native);
    } else {
        if (CLineArrayPtr jump = emitters.emit_add_w_to_var(layout.program_counter_name()))
            for (const std::string& l : jump->lines()) table->add_value_text(with_line_end(l).c_str());
        std::string ret;
        for (const char* p = text; *p; ++p) {
            if (*p == '\\') {
                ++p;
                if (!*p) break;
            }
            control_flow.line_return_const(static_cast<unsigned char>(*p), ret);
            table->add_value_text(with_line_end(ret).c_str());
        }
        control_flow.line_return_const(0, ret);
        table->add_value_text(with_line_end(ret).c_str());
    }
    set_table_number(static_cast<std::int16_t>(number));
    return 1;
}

int CConstArray::table_entries() const {
    const CInitVariable* table = find_hidden_table(m_table_number);
    if (!table) return 0;
    if (table->value_count() > 0) return table->value_count();
    return table->string_text().length() + 1;
}

std::uint32_t CConstArray::table_value(int index) const {
    const CInitVariable* table = find_hidden_table(m_table_number);
    if (!table || index < 0) return NO_TABLE_VALUE;
    if (table->value_count() > 0) return index < table->value_count() ? table->value(index) : NO_TABLE_VALUE;
    const CStr& s = table->string_text();
    if (index > s.length()) return NO_TABLE_VALUE;
    return static_cast<unsigned char>(s.char_at(index));
}
