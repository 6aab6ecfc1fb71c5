#include "compiler/frontend/symbols/named_list.h"

#include <cstring>
#include <unordered_map>

#include "compiler/frontend/symbols/registers.h"
#include "compiler/frontend/symbols/variable.h"
#include "compiler/support/diagnostics.h"

namespace {

// The text without its leading '_' when it has one.
const char* without_underscore(const char* text) { return text[0] == '_' ? text + 1 : text; }

}  // namespace

CNamedList::CNamedList(const char* name) : CList(kPointerPayload) {
    if (!name) return;
    if (std::strlen(name) > static_cast<std::size_t>(MAX_TABLE_NAME)) {
        report_error(0, "Name too long");
        return;
    }
    std::strcpy(m_name, name);
}

CNamedList::~CNamedList() {
    for (CListNode* n = next_node(this); n; n = next_node(n)) delete variable_at(n);
}

CVariable* CNamedList::variable_at(const CListNode* node) {
    void* data = node_data(node);
    if (!data) return nullptr;
    CVariable* v;
    std::memcpy(&v, data, sizeof v);
    return v;
}

CVariable* CNamedList::replace_variable(CListNode* node, CVariable* replacement) {
    CVariable* old = variable_at(node);
    node->set_data_bytes(&replacement, sizeof replacement);
    // The node is found by the old variable's names in whatever index holds it.
    ++symbol_state().index_changes;
    return old;
}

bool CNamedList::index_is_current() const {
    const CSymbolState& state = symbol_state();
    return m_index.built && m_index.head == head() && m_index.tail == tail() && m_index.state == &state &&
           m_index.changes == state.index_changes;
}

void CNamedList::index_node(CListNode* node) const {
    const CVariable* v = variable_at(node);
    if (!v) return;
    v->mark_indexed();
    // emplace keeps the node already there: the first of a name is the one found.
    m_index.names.emplace(v->name(), node);
    m_index.plain_names.emplace(without_underscore(v->name()), node);
    m_index.table_names.emplace(v->table_name(), node);
    m_index.plain_table_names.emplace(without_underscore(v->table_name()), node);
}

const CNamedList::CNameIndex& CNamedList::index() const {
    if (index_is_current()) return m_index;
    m_index.names.clear();
    m_index.plain_names.clear();
    m_index.table_names.clear();
    m_index.plain_table_names.clear();
    for (CListNode* n = next_node(this); n; n = next_node(n)) index_node(n);
    const CSymbolState& state = symbol_state();
    m_index.head = head();
    m_index.tail = tail();
    m_index.state = &state;
    m_index.changes = state.index_changes;
    m_index.built = true;
    return m_index;
}

CListNode* CNamedList::add_node(CListNode* node) {
    const bool was_current = index_is_current();
    CListNode* added = CList::add_node(node);
    if (was_current && added) {
        index_node(added);
        m_index.head = head();
        m_index.tail = tail();
    }
    return added;
}

void CNamedList::set_head(CListNode* node) {
    CList::set_head(node);
    m_index.built = false;
}

namespace {

CListNode* node_for(const std::unordered_map<std::string_view, CListNode*>& names, const char* text) {
    auto it = names.find(text);
    return it == names.end() ? nullptr : it->second;
}

}  // namespace

CVariable* CNamedList::find_variable(const char* text, int flag) const {
    if (!text) return nullptr;
    const bool is_register = is_predefined_register(text) != 0;
    const CNameIndex& ix = index();
    const auto& names = flag ? (is_register ? ix.table_names : ix.plain_table_names)
                             : (is_register ? ix.names : ix.plain_names);
    return variable_at(node_for(names, text));
}

CListNode* CNamedList::node_named(const char* name) const { return node_for(index().names, name); }

int CNamedList::add_variable_to_table(CVariable* variable) {
    if (!variable) return 0;
    return add_variable_beside(variable, node_named(variable->name()));
}

int CNamedList::add_variable_beside(CVariable* variable, CListNode* found) {
    if (!found) {
        ++m_counter;
        if (variable->table_name()[0] == '\0') {
            char table_name[TABLE_NAME_SIZE];
            std::strcpy(table_name, variable->name());
            if (m_name[0] != '\0' && !is_predefined_register(variable->name())) {
                std::strcat(table_name, "_");
                std::strcat(table_name, m_name);
            }
            variable->set_table_name(table_name);
        }
        append_copy(&variable);
        return 1;
    }
    CVariable* earlier = variable_at(found);
    if (variable->table_name()[0] == '\0') variable->set_table_name(earlier->table_name());
    if (!earlier->is_extern() || variable->is_extern()) return 0;
    // The definition takes the declaration's place.
    delete replace_variable(found, variable);
    return 1;
}

int CNamedList::merge_variables(CNamedList* list) {
    if (!list || list == this) return 1;
    int result = 1;
    CListNode* node = list->head();
    list->set_head(nullptr);
    while (node) {
        CListNode* next = node->next();
        CVariable* v = variable_at(node);
        delete node;
        node = next;
        if (!v) continue;
        if (find_variable(v->table_name(), 1)) {
            if (!is_entered_register_name(v->table_name())) {
                report_assembler_error(message_ring().format_str("Redefinition of variable %s", v->name()));
                result = 0;
            }
            delete v;
            continue;
        }
        if (!add_variable_beside(v, node_named(v->name()))) delete v;
    }
    return result;
}
