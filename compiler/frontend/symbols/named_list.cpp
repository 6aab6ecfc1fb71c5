#include "compiler/frontend/symbols/named_list.h"

#include <cstring>

#include "compiler/frontend/symbols/registers.h"
#include "compiler/frontend/symbols/variable.h"
#include "compiler/ide/diagnostics.h"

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
                report_assembler_error(g_message_ring.format_str("Redefinition of variable %s", v->name()));
                result = 0;
            }
            delete v;
            continue;
        }
        if (!add_variable_to_table(v)) delete v;
    }
    return result;
}
