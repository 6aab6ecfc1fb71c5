/*
 * Holds one program-wide pair of reader functions; while a reader is null, as both are at the
 * start, widths read as 0 and names as "".
 */
#include "compiler/codegen/target/variable_facts.h"

namespace {

CVariableFacts g_variable_facts = {nullptr, nullptr};

}  // namespace

void set_variable_facts(const CVariableFacts& facts) { g_variable_facts = facts; }

std::uint16_t variable_bit_width(const CVariable* variable) {
    return g_variable_facts.bit_width ? g_variable_facts.bit_width(variable) : 0;
}

const char* variable_table_name(const CVariable* variable) {
    return g_variable_facts.table_name ? g_variable_facts.table_name(variable) : "";
}
