#include "compiler/frontend/symbols/named_list.h"

#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>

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
    return old;
}

CVariable* CNamedList::find_variable(const char* text, int flag) const {
    if (!text) return nullptr;
    const bool is_register = is_predefined_register(text) != 0;
    for (CListNode* n = next_node(this); n; n = next_node(n)) {
        const CVariable* v = variable_at(n);
        if (!v) continue;
        const char* stored = flag ? v->table_name() : v->name();
        if (!is_register) stored = without_underscore(stored);
        if (compare_exact(stored, text) == 0) return const_cast<CVariable*>(v);
    }
    return nullptr;
}

int CNamedList::add_variable_to_table(CVariable* variable) {
    if (!variable) return 0;
    CListNode* found = nullptr;
    for (CListNode* n = next_node(this); n; n = next_node(n)) {
        const CVariable* v = variable_at(n);
        if (v && compare_exact(v->name(), variable->name()) == 0) {
            found = n;
            break;
        }
    }
    return add_variable_beside(variable, found);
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

namespace {

// The names of a table's variables, for the look-ups that merge_variables
// makes for every newcomer: with them a merge takes time in proportion to
// the number of variables, not to its square. Answers as find_variable with
// flag 1 and the search by name of add_variable_to_table do.
class CMergeIndex {
public:
    explicit CMergeIndex(const CNamedList& table) { rebuild(table); }

    void rebuild(const CNamedList& table) {
        m_table_names.clear();
        m_plain_table_names.clear();
        m_names.clear();
        for (CListNode* n = next_node(&table); n; n = next_node(n)) add(n);
    }
    void add(CListNode* node) {
        const CVariable* v = CNamedList::variable_at(node);
        if (!v) return;
        m_table_names.insert(v->table_name());
        m_plain_table_names.insert(without_underscore(v->table_name()));
        m_names.emplace(v->name(), node);  // the first of a name stays
    }

    bool has_table_name(const char* text) const {
        if (is_predefined_register(text)) return m_table_names.count(text) != 0;
        return m_plain_table_names.count(text) != 0;
    }
    CListNode* named(const char* name) const {
        auto it = m_names.find(name);
        return it == m_names.end() ? nullptr : it->second;
    }

private:
    std::unordered_set<std::string> m_table_names;
    std::unordered_set<std::string> m_plain_table_names;
    std::unordered_map<std::string, CListNode*> m_names;
};

}  // namespace

int CNamedList::merge_variables(CNamedList* list) {
    if (!list || list == this) return 1;
    int result = 1;
    CListNode* node = list->head();
    list->set_head(nullptr);
    CMergeIndex index(*this);
    while (node) {
        CListNode* next = node->next();
        CVariable* v = variable_at(node);
        delete node;
        node = next;
        if (!v) continue;
        if (index.has_table_name(v->table_name())) {
            if (!is_entered_register_name(v->table_name())) {
                report_assembler_error(message_ring().format_str("Redefinition of variable %s", v->name()));
                result = 0;
            }
            delete v;
            continue;
        }
        CListNode* earlier = index.named(v->name());
        if (!add_variable_beside(v, earlier)) {
            delete v;
            continue;
        }
        if (earlier)
            index.rebuild(*this);  // a definition took an extern declaration's place
        else
            index.add(tail());
    }
    return result;
}
