/*
 * Owns the variables of a scope and answers name look-ups from hash indexes instead of walking the
 * list. A look-up picks one of four name forms, brings the table's index up to date, fills that
 * form from the list if needed and probes its slots for the first node of the name. Appends extend
 * the filled forms; a new head or a change counted in the shared symbol state makes the index
 * start again. CChain answers the same question for a run of tables from one combined index.
 * Adding looks for the same name first, so that a definition can replace an extern declaration.
 */
#include "compiler/frontend/symbols/named_list.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "compiler/frontend/symbols/registers.h"
#include "compiler/frontend/symbols/variable.h"
#include "compiler/support/diagnostics.h"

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
    // A CChain index may still hold pointers to the variables just deleted, so the change has to
    // be announced.
    note_table_change();
}

CVariable* CNamedList::variable_at(const CListNode* node) {
    void* data = node_data(node);
    if (!data) return nullptr;
    CVariable* v;
    std::memcpy(&v, data, sizeof v);
    return v;
}

// The node must not be null. The change counter is shared, so one replacement makes the index of
// every table using this symbol state stale, not just that of the table holding the node.
CVariable* CNamedList::replace_variable(CListNode* node, CVariable* replacement) {
    CVariable* old = variable_at(node);
    node->set_data_bytes(&replacement, sizeof replacement);
    // The node is found by the old variable's names in whatever index holds it.
    ++symbol_state().index_changes;
    return old;
}

// The state's address is compared too, because the counter of another symbol state could happen to
// have the same value.
bool CNamedList::index_is_current() const {
    const CSymbolState& state = symbol_state();
    return m_index.built && m_index.head == head() && m_index.tail == tail() && m_index.state == &state &&
           m_index.changes == state.index_changes;
}

CNamedList::CNameKey CNamedList::key_of(const char* text) {
    // FNV-1a: names are short, and the length comes out of the same loop.
    std::uint32_t hash = 2166136261u;
    const char* end = text;
    for (; *end; ++end) hash = (hash ^ static_cast<unsigned char>(*end)) * 16777619u;
    return {std::string_view(text, static_cast<std::size_t>(end - text)), hash};
}

// PlainName turns "_x" into "x" and "__x" into "_x", and leaves "x" alone. The result points into
// the variable's own text, so it lasts only as long as that text.
const char* CNamedList::text_in_form(const CVariable* variable, CNameForm form) {
    const bool table = form == CNameForm::TableName || form == CNameForm::PlainTableName;
    const char* text = table ? variable->table_name() : variable->name();
    const bool plain = form == CNameForm::PlainName || form == CNameForm::PlainTableName;
    return plain && text[0] == '_' ? text + 1 : text;
}

void CNamedList::CNameSlots::clear() {
    std::fill(m_slots.begin(), m_slots.end(), Slot{});
    m_used = 0;
    filled = false;
}

void CNamedList::CNameSlots::grow() {
    std::vector<Slot> old = std::move(m_slots);
    const std::size_t size = old.empty() ? 16 : old.size() * 2;
    m_slots.assign(size, Slot{});
    // The slot count is a power of two, so its trailing zeros are its bit count: 16 slots give a
    // shift of 28, and home keeps the top 4 bits of the product.
    m_shift = 32 - std::countr_zero(size);
    const std::size_t mask = size - 1;
    for (const Slot& s : old) {
        if (!s.node) continue;
        // Names in the old slots are already distinct, so each slot moves by its stored hash
        // without comparing texts.
        std::size_t at = home(s.hash);
        while (m_slots[at].node) at = (at + 1) & mask;
        m_slots[at] = s;
    }
}

// Hash and length are compared first, so the text is read only for a likely match. This relies on
// the variable's text being the one that was indexed.
bool CNamedList::CNameSlots::holds(const Slot& slot, const CNameKey& key) const {
    if (slot.hash != key.hash || slot.size != key.text.size()) return false;
    const CVariable* v = variable_at(slot.node);
    return v && std::memcmp(key.text.data(), text_in_form(v, form), slot.size) == 0;
}

// With 16 slots the 12th name still fits (48 is not above 48) and the 13th doubles them (52 is).
// The free slots left over also guarantee that the probes here and in find end.
void CNamedList::CNameSlots::add(const CNameKey& key, CListNode* node) {
    // At most three quarters full, so that a probe ends soon at a free slot.
    if ((m_used + 1) * 4 > m_slots.size() * 3) grow();
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t at = home(key.hash);; at = (at + 1) & mask) {
        Slot& s = m_slots[at];
        if (!s.node) {
            s = {node, key.hash, static_cast<std::uint32_t>(key.text.size())};
            ++m_used;
            return;
        }
        if (holds(s, key)) return;
    }
}

CListNode* CNamedList::CNameSlots::find(const CNameKey& key) const {
    // Without slots the mask would wrap round and home would shift a 32-bit value by 32, which is
    // undefined.
    if (m_slots.empty()) return nullptr;
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t at = home(key.hash);; at = (at + 1) & mask) {
        const Slot& s = m_slots[at];
        if (!s.node) return nullptr;
        if (holds(s, key)) return s.node;
    }
}

CNamedList::CNameIndex::CNameIndex() {
    for (int f = 0; f < NAME_FORMS; ++f) forms[f].form = static_cast<CNameForm>(f);
}

void CNamedList::index_node(CNameSlots& slots, CListNode* node) {
    const CVariable* v = variable_at(node);
    if (!v) return;
    v->mark_indexed();
    slots.add(key_of(text_in_form(v, slots.form)), node);
}

const CNamedList::CNameIndex& CNamedList::index() const {
    if (index_is_current()) return m_index;
    // Each form fills at its first look-up: most tables are only ever
    // searched in one or two of them.
    for (CNameSlots& slots : m_index.forms) slots.clear();
    const CSymbolState& state = symbol_state();
    m_index.head = head();
    m_index.tail = tail();
    m_index.state = &state;
    m_index.changes = state.index_changes;
    m_index.built = true;
    return m_index;
}

const CNamedList::CNameSlots& CNamedList::names_in_form(CNameForm form) const {
    // Called for its effect: a stale index is cleared here, which resets the filled flag tested
    // below.
    index();
    CNameSlots& slots = m_index.forms[static_cast<int>(form)];
    if (!slots.filled) {
        for (CListNode* n = next_node(this); n; n = next_node(n)) index_node(slots, n);
        slots.filled = true;
    }
    return slots;
}

CListNode* CNamedList::add_node(CListNode* node) {
    // Taken before the append, since the new tail alone would make the index look stale.
    const bool was_current = index_is_current();
    CListNode* added = CList::add_node(node);
    note_table_change();
    if (was_current && added) {
        // An unfilled form is left alone: its first look-up walks the whole list and meets this
        // node then.
        for (CNameSlots& slots : m_index.forms)
            if (slots.filled) index_node(slots, added);
        // Recording the new ends keeps the index current; a stale index keeps its old ones and is
        // rebuilt at the next look-up.
        m_index.head = head();
        m_index.tail = tail();
    }
    return added;
}

void CNamedList::set_head(CListNode* node) {
    CList::set_head(node);
    // Comparing addresses is not enough here, as a new node may reuse the address of a freed one.
    m_index.built = false;
    note_table_change();
}

CVariable* CNamedList::find_variable(const char* text, int flag) const {
    if (!text) return nullptr;
    return find_variable(text, flag, is_predefined_register(text) != 0);
}

CVariable* CNamedList::find_variable(const char* text, int flag, bool is_register) const {
    // An empty table (an expression's, a block's without locals) holds no
    // name: most look-ups pass several on their way out.
    if (!text || !head()) return nullptr;
    // Only the stored names lose their '_', not the text asked for: for a text that is no register
    // name, "x" finds a variable named "_x", but "_x" does not.
    const CNameForm form = flag ? (is_register ? CNameForm::TableName : CNameForm::PlainTableName)
                                : (is_register ? CNameForm::Name : CNameForm::PlainName);
    CVariable* found = variable_at(names_in_form(form).find(key_of(text)));
    // A parameter or local named like the mode register is a variable of its
    // own, under the program's form of the name.
    if (!found && is_register && is_mode_register_name(text))
        found = variable_at(names_in_form(flag ? CNameForm::PlainTableName : CNameForm::PlainName).find(key_of(text)));
    return found;
}

const CNamedList::CChain::CHit* CNamedList::CChain::hit(int form, std::string_view text) const {
    const auto found = m_forms[form].find(text);
    return found == m_forms[form].end() ? nullptr : &found->second;
}

CVariable* CNamedList::CChain::find(const char* text, int flag, bool is_register, const CTables& tables) const {
    if (!text) return nullptr;
    const CSymbolState& state = symbol_state();
    // The maps hold views and pointers into the variables, so they are emptied and refilled from
    // the run as soon as either counter moves.
    if (!m_built || m_state != &state || m_index_changes != state.index_changes ||
        m_table_changes != state.table_changes) {
        for (auto& names : m_forms) names.clear();
        std::vector<const CNamedList*> run;
        tables(run);
        for (std::size_t t = 0; t < run.size(); ++t) {
            // A null table is skipped but keeps its place in the run, so the table numbers still
            // give the search order.
            if (!run[t]) continue;
            for (CListNode* n = next_node(run[t]); n; n = next_node(n)) {
                CVariable* v = variable_at(n);
                if (!v) continue;
                // The first of a name, in the first table that has it, stays.
                for (int form = 0; form < NAME_FORMS; ++form)
                    m_forms[form].emplace(text_in_form(v, static_cast<CNameForm>(form)), CHit{t, v});
            }
        }
        m_state = &state;
        m_index_changes = state.index_changes;
        m_table_changes = state.table_changes;
        m_built = true;
    }
    // As find_variable asks each table: the name in the form of the flag,
    // and for the mode register also the program's form, in the same table
    // before the next.
    const CNameForm form = flag ? (is_register ? CNameForm::TableName : CNameForm::PlainTableName)
                                : (is_register ? CNameForm::Name : CNameForm::PlainName);
    const CHit* found = hit(static_cast<int>(form), text);
    if (is_register && is_mode_register_name(text)) {
        const CNameForm program = flag ? CNameForm::PlainTableName : CNameForm::PlainName;
        const CHit* other = hit(static_cast<int>(program), text);
        // The earlier table wins, and within one table the register form does: a program form in
        // table 0 beats a register form in table 2, but not one in table 0.
        if (other && (!found || other->table < found->table)) found = other;
    }
    return found ? found->variable : nullptr;
}

// Compares names as stored, so "_x" and "x" are different variables here, unlike in find_variable.
CListNode* CNamedList::node_named(const char* name) const { return names_in_form(CNameForm::Name).find(key_of(name)); }

int CNamedList::add_variable_to_table(CVariable* variable) {
    if (!variable) return 0;
    return add_variable_beside(variable, node_named(variable->name()));
}

int CNamedList::add_variable_beside(CVariable* variable, CListNode* found) {
    if (!found) {
        ++m_counter;
        // A table_name set beforehand is kept. Otherwise "_i" in table "main" becomes "_i_main",
        // while a register name, or a name in a table without one, is used unchanged.
        if (variable->table_name()[0] == '\0') {
            char table_name[TABLE_NAME_SIZE];
            std::strcpy(table_name, variable->name());
            if (m_name[0] != '\0' && !is_predefined_register(variable->name())) {
                std::strcat(table_name, "_");
                std::strcat(table_name, m_name);
            }
            variable->set_table_name(table_name);
        }
        // Comes after the table_name is settled, because an index filled by table_name takes the
        // text as it stands when the node is added.
        append_copy(&variable);
        return 1;
    }
    CVariable* earlier = variable_at(found);
    // The newcomer takes over the assembly name already in use, so both stand for the same symbol.
    if (variable->table_name()[0] == '\0') variable->set_table_name(earlier->table_name());
    // Only a definition after an extern declaration goes on; a second definition, a second
    // declaration or a declaration after the definition is refused and stays with the caller.
    if (!earlier->is_extern() || variable->is_extern()) return 0;
    // The definition takes the declaration's place.
    delete replace_variable(found, variable);
    return 1;
}

int CNamedList::merge_variables(CNamedList* list) {
    if (!list || list == this) return 1;
    int result = 1;
    CListNode* node = list->head();
    // Detaching the nodes first keeps the source list's destructor from deleting variables that
    // this table now owns.
    list->set_head(nullptr);
    while (node) {
        CListNode* next = node->next();
        CVariable* v = variable_at(node);
        delete node;
        node = next;
        if (!v) continue;
        // A match by table_name ends the variable's move: it is deleted here, and only one that is
        // not an entered register name is reported and turns the result to 0.
        if (find_variable(v->table_name(), 1)) {
            if (!is_entered_register_name(v->table_name())) {
                report_assembler_error(message_ring().format_str("Redefinition of variable %s", v->name()));
                result = 0;
            }
            delete v;
            continue;
        }
        // A table_name such as "_x" can pass the test above, which looks among names without their
        // '_'; the comparison by stored name then decides, and a refused variable is still ours to
        // delete.
        if (!add_variable_beside(v, node_named(v->name()))) delete v;
    }
    return result;
}
