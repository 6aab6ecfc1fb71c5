// The define and pragma table: the macros of the source in progress and the
// pragma settings of the whole compile, in one list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "compiler/support/list.h"
#include "compiler/support/programming_error.h"
#include "compiler/support/str.h"

// Kind of a macro entry; pragma entries carry the pragma token kinds (87 to 95).
inline constexpr std::uint32_t DEFINE_KIND_MACRO = 0;

// One macro or pragma. An entry whose name has been cleared is dead for every
// look-up by name; find_pragma still matches it by kind.
class CDefineEntry {
public:
    CDefineEntry(const char* name, const char* value, std::uint32_t kind);
    CDefineEntry(const CDefineEntry& other);
    CDefineEntry& operator=(const CDefineEntry&) = delete;

    bool is_live() const { return m_name.length() != 0; }

    CStr m_name;
    CStr m_value;
    std::uint32_t m_kind;
};

// A list of entry pointers in insertion order; it owns its entries.
//
// Beside the list the table keeps an index, so that a look-up does not walk
// every entry: for each name the entries that had it when they were added, in
// list order, and for each kind other than 0 its first entry. Every node comes
// in through add_node or set_head, which keep the index. An entry's name may
// be cleared (the entry is then dead for look-ups by name); it is never
// changed to another name.
class CDefineTable : public CList {
public:
    CDefineTable();
    ~CDefineTable() override;
    CDefineTable(const CDefineTable&) = delete;
    CDefineTable& operator=(const CDefineTable&) = delete;

    // Appends the node (as CList does) and enters its entry into the index.
    CListNode* add_node(CListNode* node) override;
    // Takes the nodes from `node` on (as CList does) and indexes them anew.
    void set_head(CListNode* node) override;

    // Appends a macro entry.
    virtual void define_macro(const char* name, const char* value);
    // Deletes every entry; the table is empty afterwards.
    virtual void delete_entries();

    // The entry of a node of a define table (null for null).
    static CDefineEntry* entry_at(const CListNode* node);

    // Macro nodes (kind 0) and pragma nodes (any other kind), in order.
    CListNode* first_macro() const;
    CListNode* next_macro(const CListNode* node) const;
    CListNode* first_pragma_entry() const;
    CListNode* next_pragma_entry(const CListNode* node) const;

    // The first live macro entry of that name (exact, case-sensitive), or
    // null; an empty name gives null. Inline: the lexer asks it of every word
    // of the program, and most words are no macro's name, which the first
    // character and the length tell without the index.
    CDefineEntry* find_live_macro(std::string_view name) const {
        if (name.empty()) return nullptr;
        const auto first = static_cast<unsigned char>(name.front());
        const std::size_t length = name.size() < 63 ? name.size() : 63;
        if (!(m_first_chars[first / 64] >> (first % 64) & 1) || !(m_lengths >> length & 1)) return nullptr;
        return find_indexed(name);
    }
    // The first entry of that kind, dead or alive, or null.
    CDefineEntry* first_of_kind(std::uint32_t kind) const;

private:
    // One name of the index: the entries that had it when they were added.
    struct NameSlot {
        std::uint64_t hash = 0;
        std::string name;                    // empty: the slot is free
        std::vector<CDefineEntry*> entries;  // in list order
    };
    void index_entry(CDefineEntry* entry);
    void clear_index();
    // find_live_macro for a name that may be a macro's.
    CDefineEntry* find_indexed(std::string_view name) const;
    // The index of the name's slot, or of the free slot where it would go.
    std::size_t slot_index(std::string_view name, std::uint64_t hash) const;

    // Open addressing over a power-of-two number of slots, at most half of
    // them used.
    std::vector<NameSlot> m_slots;
    std::size_t m_names = 0;
    // (kind, first entry of that kind) for every kind other than 0.
    std::vector<std::pair<std::uint32_t, CDefineEntry*>> m_first_of_kind;
    // The first characters (a bit for each of the 256) and the lengths (a bit
    // for each up to 62, the last for 63 and more) of the names indexed.
    std::uint64_t m_first_chars[4] = {};
    std::uint64_t m_lengths = 0;
};

// The macro state of one compile.
struct CDefineState {
    // The active table: installed before each source, deleted by whoever ends
    // the compile. Null when none is installed.
    CDefineTable* define_table = nullptr;
};

// The macro state of the compile running on this thread.
inline CDefineState& define_state() { return CCurrentState<CDefineState>::get(); }

// Appends the entry; the table takes it over. A null table deletes it.
void add_define(CDefineTable* table, CDefineEntry* entry);

// The value of the first live macro of that name (exact, case-sensitive), or
// null. An empty name, or a null table, gives null.
const char* find_macro(const CDefineTable* table, const char* name);
// The value of the first entry of that kind, dead or alive, or null. Code 0
// gives null.
const char* find_pragma(const CDefineTable* table, std::uint32_t code);

// Makes a new table of copies of the source's entries, each as a macro (an
// empty table for a null source). A null *slot then points to it; otherwise
// every pragma entry of the old table is copied to its end, the old table is
// deleted and *slot set to the new one. Gives the new table.
CDefineTable* replace_define_table(CDefineTable** slot, const CDefineTable* source);

// The define table of the unit being read, which the preprocessor (or the
// library reader) sets up before it reads a token: asking while there is none
// stops with the reason, rather than drop a directive or a macro's value
// without a word.
inline CDefineTable& unit_define_table() {
    return required(define_state().define_table, "a unit's macros were asked for with no define table");
}

// The following work on the active table (unit_define_table).
//
// Enters a macro; a live macro of the same name gives the warning
// "Redefinition of '%s'" at line (a negative line: without a line number) and
// is killed, so the last definition wins.
void record_define(const char* name, const char* value, std::int32_t line);
// Kills the first live macro of that name.
void undefine_macro(const char* name);
// Enters a pragma. For the known keys (TK_PRAGMA_RS232_TXPORT to
// TK_PRAGMA_TURBO_MODE) the first value stays in force: a second one gives
// the warning "Redefinition of '#pragma KEY VALUE'" and is dropped. Unknown pragmas (TK_PRAGMA_UNKNOWN) are all kept.
void record_pragma(std::uint32_t kind, const char* key, const char* value, std::int32_t line);

// The pragma kind of a key ("CLOCK_FREQ" gives TK_PRAGMA_CLOCK_FREQ);
// TK_PRAGMA_UNKNOWN for any other key.
std::uint32_t pragma_kind_for_key(const char* key);
