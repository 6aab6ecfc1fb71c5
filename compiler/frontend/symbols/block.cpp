#include "compiler/frontend/symbols/block.h"

#include <string>

#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/frontend/compiler/compiler.h"
#include "compiler/frontend/symbols/named_list.h"
#include "compiler/frontend/symbols/registers.h"
#include "compiler/frontend/symbols/variable.h"

CBlock::CBlock(CNamedList* table, CBlock* parent) : m_parent(parent), m_table(table) {}

CBlock::~CBlock() {
    delete m_table;
    delete m_lines;
}

const char* CBlock::new_label() {
    // Labels are numbered across the whole compile: a block outside one has
    // no number to give, and a made-up one would clash with the next.
    return current_compiler().new_label();
}

int CBlock::add_variable(CVariable* variable) {
    if (!variable || !m_table) return 0;
    if (find_symbol(variable->name(), 0)) return 0;
    if (!m_table->add_variable_to_table(variable)) return 0;
    ++m_variable_count;
    return 1;
}

CVariable* CBlock::find_symbol(const char* name, int flag) const {
    if (!name) return nullptr;
    // Whether the name is a register's is asked once, for every table.
    int is_register = -1;
    for (const CBlock* b = this; b; b = b->m_parent) {
        if (!b->m_table) continue;
        if (is_register < 0) is_register = is_predefined_register(name) != 0 ? 1 : 0;
        if (CVariable* v = b->m_table->find_variable(name, flag, is_register == 1)) return v;
    }
    return nullptr;
}

void CBlock::add_code_line(const char* text) {
    // The line end is written after the text into the node the list makes.
    ensure_lines()->add_line(text ? std::string_view(text) : std::string_view(), "\r\n");
}

void CBlock::add_line_copy(const char* line) { ensure_lines()->add_line(line ? line : ""); }

void CBlock::replace_lines(CAsmLineList* lines) {
    if (lines == m_lines) return;
    delete m_lines;
    m_lines = lines;
}

CAsmLineList* CBlock::ensure_lines() {
    if (!m_lines) m_lines = new CAsmLineList;
    return m_lines;
}

void CBlock::replace_table(CNamedList* table) {
    if (table == m_table) return;
    delete m_table;
    m_table = table;
}

const char* CBlock::scope_name() const { return m_table ? m_table->name() : nullptr; }
