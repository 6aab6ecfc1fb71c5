#include "compiler/frontend/symbols/block.h"

#include <cstring>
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

namespace {

// Whether the look-up is the last one, asked again with nothing changed.
bool repeats(const CSymbolLookup& last, const CSymbolState& state, const CBlock* block, const CNamedList* table,
             const char* name, int flag) {
    return last.block == block && last.table == table && last.flag == flag &&
           last.index_changes == state.index_changes && last.table_changes == state.table_changes &&
           std::strcmp(last.name, name) == 0;
}

// Keeps the look-up as the last one, when its name fits.
void keep(CSymbolLookup& last, const CSymbolState& state, const CBlock* block, const CNamedList* table,
          const char* name, int flag, CVariable* variable) {
    const std::size_t length = std::strlen(name);
    if (length >= sizeof last.name) {
        last.block = nullptr;
        return;
    }
    std::memcpy(last.name, name, length + 1);
    last.block = block;
    last.table = table;
    last.flag = flag;
    last.variable = variable;
    last.index_changes = state.index_changes;
    last.table_changes = state.table_changes;
}

}  // namespace

CVariable* CBlock::find_symbol(const char* name, int flag) const {
    if (!name) return nullptr;
    // Blocks without a table (an expression's) hold no name.
    const CBlock* first = this;
    while (first && !first->m_table) first = first->m_parent;
    if (!first) return nullptr;
    CSymbolState* state = CCurrentState<CSymbolState>::installed() ? &symbol_state() : nullptr;
    if (state && repeats(state->last_lookup, *state, first, first->m_table, name, flag))
        return state->last_lookup.variable;
    // Whether the name is a register's is asked once, for every table.
    const bool is_register = is_predefined_register(name) != 0;
    CVariable* found = nullptr;
    for (const CBlock* b = first; b; b = b->m_parent) {
        if (!b->m_table) continue;
        if ((found = b->m_table->find_variable(name, flag, is_register))) break;
    }
    if (state) keep(state->last_lookup, *state, first, first->m_table, name, flag, found);
    return found;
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
