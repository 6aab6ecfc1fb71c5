// The variable table of a scope: a list of variables that it owns, with the
// name that qualifies the assembly names of its variables.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "compiler/support/list.h"

class CVariable;
struct CSymbolState;

// The longest table name; a table is named after its function.
inline constexpr int MAX_TABLE_NAME = 36;

class CNamedList : public CList {
public:
    // A name longer than MAX_TABLE_NAME is not stored: "Name too long" is
    // reported (line 0) and the table works without a name. Null is empty.
    explicit CNamedList(const char* name);
    // Deletes every variable.
    ~CNamedList() override;

    const char* name() const { return m_name; }
    // 1 at construction, one more for each variable added.
    std::uint16_t counter() const { return m_counter; }

    // The first variable that matches the text, or null. For a register name,
    // flag 1 compares table_name and flag 0 name with it; for any other text,
    // flag 1 compares table_name and flag 0 name, each without its leading '_'.
    // An index of the names answers, so a look-up does not walk the list.
    CVariable* find_variable(const char* text, int flag) const;
    // The same for a text already known to be a register name or not: a text
    // asked of many tables is classified once.
    CVariable* find_variable(const char* text, int flag, bool is_register) const;

    // Appending keeps the index; a new head makes it rebuild.
    CListNode* add_node(CListNode* node) override;
    void set_head(CListNode* node) override;

    // Takes the variable: non-zero when added. A variable of the same name
    // refuses it (0: the caller deletes it), unless that one is an extern
    // declaration and the newcomer is not: the definition then takes the
    // declaration's place in the list and the declaration is deleted.
    int add_variable_to_table(CVariable* variable);

    // Moves every variable of the list into this table, in order; the list is
    // left empty. A variable already here (by find_variable with its
    // table_name, flag 1) is deleted, and reported as "Redefinition of
    // variable %s" through the assembler-error reporter unless it is a
    // register: result 0. A second definition of a global name is dropped
    // without a message. 1 otherwise.
    int merge_variables(CNamedList* list);

    // The variable of a node of such a table.
    static CVariable* variable_at(const CListNode* node);
    // Puts the replacement into the node and gives back the variable it held,
    // which the caller now owns. The indexes rebuild at their next look-up.
    static CVariable* replace_variable(CListNode* node, CVariable* replacement);

    // The first variable that find_variable finds in a run of tables asked in
    // order (the scopes of every function of a program), without asking each
    // table: the names of all of them in one index, made again at the first
    // look-up after any table changed (CSymbolState).
    class CChain {
    public:
        // The tables are given at each look-up, and read only when the index
        // is made again.
        using CTables = std::function<void(std::vector<const CNamedList*>& tables)>;
        CVariable* find(const char* text, int flag, bool is_register, const CTables& tables) const;

    private:
        struct CHit {
            std::size_t table = 0;  // its place in the run
            CVariable* variable = nullptr;
        };
        const CHit* hit(int form, std::string_view text) const;

        mutable std::unordered_map<std::string_view, CHit> m_forms[4];
        mutable const CSymbolState* m_state = nullptr;
        mutable std::uint64_t m_index_changes = 0;
        mutable std::uint64_t m_table_changes = 0;
        mutable bool m_built = false;
    };

private:
    // add_variable_to_table once the variable of the same name (or null) is known.
    int add_variable_beside(CVariable* variable, CListNode* found);

    // A name and its hash, worked out together in one pass over the text.
    struct CNameKey {
        std::string_view text;
        std::uint32_t hash = 0;
    };
    static CNameKey key_of(const char* text);

    // The four ways find_variable compares a text: with the name or the
    // table_name, as stored or without a leading '_'.
    enum class CNameForm : std::uint8_t { Name, PlainName, TableName, PlainTableName };
    static constexpr int NAME_FORMS = 4;
    static const char* text_in_form(const CVariable* variable, CNameForm form);

    // Open addressing from the names of one form to the first node of that
    // name. A slot holds the node and its key's hash and length, not the
    // text, which the node's variable has: small slots, and growing never
    // hashes a name again.
    class CNameSlots {
    public:
        // Empty, and not filled.
        void clear();
        // Keeps the node already there for the name: the first is the one found.
        void add(const CNameKey& key, CListNode* node);
        CListNode* find(const CNameKey& key) const;

        CNameForm form = CNameForm::Name;
        // Filled from the list at its form's first look-up since the index
        // was last made current; only a filled form follows appends.
        bool filled = false;

    private:
        struct Slot {
            CListNode* node = nullptr;  // null: the slot is free
            std::uint32_t hash = 0;
            std::uint32_t size = 0;
        };
        // The slot where the probe for a hash starts.
        std::size_t home(std::uint32_t hash) const { return (hash * 0x9E3779B1u) >> m_shift; }
        bool holds(const Slot& slot, const CNameKey& key) const;
        void grow();
        std::vector<Slot> m_slots;  // a power of two of them, or none
        std::size_t m_used = 0;
        int m_shift = 32;  // 32 less the bits of the slot count
    };

    // The first node of each name, in each form. The index is made current
    // at each look-up, follows appends, and starts again when the list
    // changed in a way it does not follow (a new head, or a change counted
    // in CSymbolState).
    struct CNameIndex {
        CNameIndex();
        CNameSlots forms[NAME_FORMS];
        const CListNode* head = nullptr;
        const CListNode* tail = nullptr;
        const CSymbolState* state = nullptr;
        std::uint64_t changes = 0;
        bool built = false;
    };
    bool index_is_current() const;
    const CNameIndex& index() const;
    // The names of one form, filled when they were not.
    const CNameSlots& names_in_form(CNameForm form) const;
    static void index_node(CNameSlots& slots, CListNode* node);
    // The first node whose variable has exactly this name, or null.
    CListNode* node_named(const char* name) const;

    mutable CNameIndex m_index;

    std::uint16_t m_counter = 1;
    char m_name[MAX_TABLE_NAME + 2] = {};
};
