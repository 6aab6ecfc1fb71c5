#include "compiler/frontend/preprocessor/define_table.h"

#include <cstring>
#include <string>

#include "compiler/frontend/lexer/token.h"
#include "compiler/ide/diagnostics.h"

CDefineTable* g_define_table = nullptr;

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

bool is_known_pragma_kind(std::uint32_t kind) {
    return kind >= TK_PRAGMA_RS232_TXPORT && kind <= TK_PRAGMA_TURBO_MODE;
}

CListNode* next_with(const CListNode* node, bool macro) {
    for (; node; node = node->next()) {
        const CDefineEntry* e = CDefineTable::entry_at(node);
        if (e && (e->m_kind == DEFINE_KIND_MACRO) == macro) return const_cast<CListNode*>(node);
    }
    return nullptr;
}

// The first live macro of that name.
CDefineEntry* find_live_macro(const CDefineTable* table, const char* name) {
    if (!table || !name || !*name) return nullptr;
    for (CListNode* node = table->first_macro(); node; node = table->next_macro(node)) {
        CDefineEntry* e = CDefineTable::entry_at(node);
        if (e->is_live() && e->m_name.equals(name)) return e;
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

void CDefineTable::define_macro(const char* name, const char* value) {
    add_define(this, new CDefineEntry(name, value, DEFINE_KIND_MACRO));
}

void CDefineTable::delete_entries() {
    CListNode* node = m_head;
    set_head(nullptr);
    while (node) {
        CListNode* next = node->next();
        delete entry_at(node);
        delete node;
        node = next;
    }
}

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
    if (!table) {
        delete entry;
        return;
    }
    if (entry) table->append_copy(&entry);
}

const char* find_macro(const CDefineTable* table, const char* name) {
    CDefineEntry* e = find_live_macro(table, name);
    return e ? e->m_value.c_str() : nullptr;
}

const char* find_pragma(const CDefineTable* table, std::uint32_t code) {
    if (!table || code == 0) return nullptr;
    for (CListNode* node = table->head(); node; node = node->next()) {
        const CDefineEntry* e = CDefineTable::entry_at(node);
        if (e && e->m_kind == code) return e->m_value.c_str();
    }
    return nullptr;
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
    if (!g_define_table) return;
    if (CDefineEntry* old = find_live_macro(g_define_table, name)) {
        report_warning(line < 0 ? -1 : line, g_message_ring.format_str("Redefinition of '%s'", name));
        g_define_table->define_macro(name, value);
        old->m_name.assign("");
        return;
    }
    g_define_table->define_macro(name, value);
}

void undefine_macro(const char* name) {
    if (CDefineEntry* e = find_live_macro(g_define_table, name)) e->m_name.assign("");
}

void record_pragma(std::uint32_t kind, const char* key, const char* value, std::int32_t line) {
    if (!g_define_table) return;
    if (is_known_pragma_kind(kind)) {
        for (CListNode* node = g_define_table->first_pragma_entry(); node;
             node = g_define_table->next_pragma_entry(node)) {
            CDefineEntry* found = CDefineTable::entry_at(node);
            if (!found->is_live() || found->m_kind != kind) continue;
            std::string text = std::string("#pragma ") + (key ? key : "") + " " + (value ? value : "");
            report_warning(line < 0 ? -1 : line, g_message_ring.format_str("Redefinition of '%s'", text.c_str()));
            // The first value stays in force, now from the end of the table.
            add_define(g_define_table, new CDefineEntry(*found));
            found->m_name.assign("");
            return;
        }
    }
    add_define(g_define_table, new CDefineEntry(key, value, kind));
}

std::uint32_t pragma_kind_for_key(const char* key) {
    for (const PragmaKey& p : PRAGMA_KEYS)
        if (key && std::strcmp(key, p.key) == 0) return p.kind;
    return TK_PRAGMA_UNKNOWN;
}
