#include "compiler/frontend/preprocessor/define_table.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "compiler/frontend/lexer/token.h"
#include "compiler/support/diagnostics.h"
#include "compiler/support/programming_error.h"

namespace {

struct PragmaKey {
    const char* key;
    std::uint32_t kind;
};

const PragmaKey PRAGMA_KEYS[] = {
    {"RS232_TXPORT", TK_PRAGMA_RS232_TXPORT}, {"RS232_RXPORT", TK_PRAGMA_RS232_RXPORT},
    {"RS232_TXPIN", TK_PRAGMA_RS232_TXPIN},   {"RS232_RXPIN", TK_PRAGMA_RS232_RXPIN},
    {"TRUE_RS232", TK_PRAGMA_TRUE_RS232},     {"RS232_BAUD", TK_PRAGMA_RS232_BAUD},
    {"CLOCK_FREQ", TK_PRAGMA_CLOCK_FREQ},     {"TURBO_MODE", TK_PRAGMA_TURBO_MODE},
};

// A range test, so a kind numbered outside these two bounds gets no duplicate check in
// record_pragma.
bool is_known_pragma_kind(std::uint32_t kind) { return kind >= TK_PRAGMA_RS232_TXPORT && kind <= TK_PRAGMA_TURBO_MODE; }

// FNV-1a: names are short, and most look-ups find nothing.
std::uint64_t name_hash(std::string_view name) {
    std::uint64_t h = 14695981039346656037ull;
    for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return h;
}

// Starts at node itself and skips null entries, so callers may use the entry of a returned node
// unchecked. Dead entries are still returned.
CListNode* next_with(const CListNode* node, bool macro) {
    for (; node; node = node->next()) {
        const CDefineEntry* e = CDefineTable::entry_at(node);
        if (e && (e->m_kind == DEFINE_KIND_MACRO) == macro) return const_cast<CListNode*>(node);
    }
    return nullptr;
}

}  // namespace

// ---- CDefineEntry ----

CDefineEntry::CDefineEntry(const char* name, const char* value, std::uint32_t kind)
    : m_name(name), m_value(value), m_kind(kind) {}

CDefineEntry::CDefineEntry(const CDefineEntry& other)
    : m_name(other.m_name), m_value(other.m_value), m_kind(other.m_kind) {}

// ---- CDefineTable ----

CDefineTable::CDefineTable() : CList(kPointerPayload) {}

CDefineTable::~CDefineTable() { delete_entries(); }

CListNode* CDefineTable::add_node(CListNode* node) {
    CListNode* added = CList::add_node(node);
    if (added) index_entry(entry_at(added));
    return added;
}

void CDefineTable::set_head(CListNode* node) {
    CList::set_head(node);
    clear_index();
    for (CListNode* n = m_head; n; n = n->next()) index_entry(entry_at(n));
}

// Gives the slot holding the name, or the empty one where it belongs. The mask needs a
// power-of-two size, and the loop ends only because index_entry keeps at least half the slots
// empty. With 32 slots, a probe starting at a taken slot 31 continues at 0.
std::size_t CDefineTable::slot_index(std::string_view name, std::uint64_t hash) const {
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = static_cast<std::size_t>(hash) & mask;; i = (i + 1) & mask) {
        const NameSlot& slot = m_slots[i];
        if (slot.name.empty() || (slot.hash == hash && slot.name == name)) return i;
    }
}

void CDefineTable::index_entry(CDefineEntry* entry) {
    if (!entry) return;
    // Only the first entry of a kind is kept, and its name is not checked: record_pragma may clear
    // that name, but the value stays readable here.
    if (entry->m_kind != DEFINE_KIND_MACRO) {
        for (const auto& k : m_first_of_kind)
            if (k.first == entry->m_kind) return;
        m_first_of_kind.emplace_back(entry->m_kind, entry);
        return;
    }
    // A macro without a name is dead from the start.
    if (!entry->is_live()) return;
    // Grows before the table would be more than half full: 32 slots hold 16 names, and indexing
    // once more doubles them to 64. Every name is placed again because its position depends on the
    // mask.
    if ((m_names + 1) * 2 > m_slots.size()) {
        std::vector<NameSlot> old(m_slots.empty() ? 32 : m_slots.size() * 2);
        old.swap(m_slots);
        for (NameSlot& moved : old)
            if (!moved.name.empty()) m_slots[slot_index(moved.name, moved.hash)] = std::move(moved);
    }
    std::string_view name(entry->m_name.c_str(), static_cast<std::size_t>(entry->m_name.length()));
    const auto first = static_cast<unsigned char>(name.front());
    // One bit per possible first byte: 'A' (65) sets bit 1 of word 1. Lengths of 63 and above
    // share the last bit of m_lengths. Clearing an entry's name leaves these bits set, so a set
    // bit means only that such a name was indexed.
    m_first_chars[first / 64] |= std::uint64_t{1} << (first % 64);
    m_lengths |= std::uint64_t{1} << (name.size() < 63 ? name.size() : 63);
    const std::uint64_t hash = name_hash(name);
    NameSlot& slot = m_slots[slot_index(name, hash)];
    // A slot keeps its name even when all its entries are dead, which leaves probe chains
    // unbroken, and m_names counts it once however often it is defined.
    if (slot.name.empty()) {
        slot.hash = hash;
        slot.name = name;
        ++m_names;
    }
    // A name cleared once stays cleared: dead entries leave the index, so that
    // a name defined over and over is still found in one step.
    std::erase_if(slot.entries, [](const CDefineEntry* e) { return !e->is_live(); });
    slot.entries.push_back(entry);
}

void CDefineTable::clear_index() {
    m_slots.clear();
    m_names = 0;
    m_first_of_kind.clear();
    std::fill(std::begin(m_first_chars), std::end(m_first_chars), 0);
    m_lengths = 0;
}

CDefineEntry* CDefineTable::find_indexed(std::string_view name) const {
    // Before the first macro there may be no slots at all, and slot_index cannot work on an empty
    // vector.
    if (m_names == 0) return nullptr;
    const NameSlot& slot = m_slots[slot_index(name, name_hash(name))];
    // Dead entries (and any whose kind has changed) are passed over; the
    // first that still holds the name wins.
    for (CDefineEntry* e : slot.entries) {
        if (e->m_kind != DEFINE_KIND_MACRO || static_cast<std::size_t>(e->m_name.length()) != name.size()) continue;
        if (std::string_view(e->m_name.c_str(), name.size()) == name) return e;
    }
    return nullptr;
}

CDefineEntry* CDefineTable::first_of_kind(std::uint32_t kind) const {
    for (const auto& k : m_first_of_kind)
        if (k.first == kind) return k.second;
    return nullptr;
}

void CDefineTable::define_macro(const char* name, const char* value) {
    add_define(this, new CDefineEntry(name, value, DEFINE_KIND_MACRO));
}

void CDefineTable::delete_entries() {
    CListNode* node = m_head;
    // The index holds bare pointers to the entries, so it is emptied before they are deleted; the
    // walk goes on from the saved head.
    set_head(nullptr);  // empties the index too
    while (node) {
        CListNode* next = node->next();
        delete entry_at(node);
        delete node;
        node = next;
    }
}

// The node's payload is a pointer to the entry, copied out bytewise. A null node or a payload too
// short for a pointer gives null.
CDefineEntry* CDefineTable::entry_at(const CListNode* node) {
    CDefineEntry* entry = nullptr;
    if (node && node->size() >= sizeof entry) std::memcpy(&entry, node->data(), sizeof entry);
    return entry;
}

CListNode* CDefineTable::first_macro() const { return next_with(m_head, true); }
CListNode* CDefineTable::next_macro(const CListNode* node) const {
    return node ? next_with(node->next(), true) : nullptr;
}
CListNode* CDefineTable::first_pragma_entry() const { return next_with(m_head, false); }
CListNode* CDefineTable::next_pragma_entry(const CListNode* node) const {
    return node ? next_with(node->next(), false) : nullptr;
}

// ---- Table operations ----

void add_define(CDefineTable* table, CDefineEntry* entry) {
    // Ownership of the entry passes in either way: without a table it is deleted here.
    if (!table) {
        delete entry;
        return;
    }
    if (entry) table->append_copy(&entry);
}

// The returned text belongs to the entry, so it must not be used after the table is deleted or
// replaced.
const char* find_macro(const CDefineTable* table, const char* name) {
    if (!table || !name) return nullptr;
    CDefineEntry* e = table->find_live_macro(name);
    return e ? e->m_value.c_str() : nullptr;
}

const char* find_pragma(const CDefineTable* table, std::uint32_t code) {
    if (!table || code == 0) return nullptr;
    CDefineEntry* e = table->first_of_kind(code);
    return e ? e->m_value.c_str() : nullptr;
}

CDefineTable* replace_define_table(CDefineTable** slot, const CDefineTable* source) {
    auto* table = new CDefineTable;
    if (source) {
        for (CListNode* node = source->head(); node; node = node->next()) {
            const CDefineEntry* e = CDefineTable::entry_at(node);
            if (e) add_define(table, new CDefineEntry(e->m_name.c_str(), e->m_value.c_str(), DEFINE_KIND_MACRO));
        }
    }
    if (!slot) return table;
    CDefineTable* old = *slot;
    if (old) {
        for (CListNode* node = old->first_pragma_entry(); node; node = old->next_pragma_entry(node))
            add_define(table, new CDefineEntry(*CDefineTable::entry_at(node)));
        delete old;
    }
    *slot = table;
    return table;
}

void record_define(const char* name, const char* value, std::int32_t line) {
    CDefineTable& table = unit_define_table();
    // A repeated definition warns even if the value is the same, and the new value wins. After A
    // is defined as 1 and then 2, the list holds a nameless entry with 1 and A with 2. The old
    // name is cleared last, so a name pointing into that entry is still intact when the new one is
    // built.
    if (CDefineEntry* old = table.find_live_macro(name ? name : "")) {
        report_warning(line < 0 ? -1 : line, message_ring().format_str("Redefinition of '%s'", name));
        table.define_macro(name, value);
        old->m_name.assign("");
        return;
    }
    table.define_macro(name, value);
}

void undefine_macro(const char* name) {
    CDefineTable& table = unit_define_table();
    if (!name) return;
    if (CDefineEntry* e = table.find_live_macro(name)) e->m_name.assign("");
}

// For known kinds the first value wins, unlike macros: a baud rate of 9600 followed by 19200 warns
// with the text of the second and keeps 9600. Other kinds are appended without a check for
// duplicates.
void record_pragma(std::uint32_t kind, const char* key, const char* value, std::int32_t line) {
    CDefineTable& table = unit_define_table();
    if (is_known_pragma_kind(kind)) {
        for (CListNode* node = table.first_pragma_entry(); node; node = table.next_pragma_entry(node)) {
            CDefineEntry* found = CDefineTable::entry_at(node);
            if (!found->is_live() || found->m_kind != kind) continue;
            std::string text = std::string("#pragma ") + (key ? key : "") + " " + (value ? value : "");
            report_warning(line < 0 ? -1 : line, message_ring().format_str("Redefinition of '%s'", text.c_str()));
            // The first value stays in force, now from the end of the table.
            add_define(&table, new CDefineEntry(*found));
            found->m_name.assign("");
            return;
        }
    }
    add_define(&table, new CDefineEntry(key, value, kind));
}

// Keys must match exactly, including case; a null or unlisted key gives TK_PRAGMA_UNKNOWN.
std::uint32_t pragma_kind_for_key(const char* key) {
    for (const PragmaKey& p : PRAGMA_KEYS)
        if (key && std::strcmp(key, p.key) == 0) return p.kind;
    return TK_PRAGMA_UNKNOWN;
}
