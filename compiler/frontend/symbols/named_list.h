// The variable table of a scope: a list of variables that it owns, with the
// name that qualifies the assembly names of its variables.
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>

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

private:
    // add_variable_to_table once the variable of the same name (or null) is known.
    int add_variable_beside(CVariable* variable, CListNode* found);

    // The first node of each name, in the four ways find_variable compares:
    // name or table_name, as stored or without a leading '_'. The keys are
    // the variables' own texts. The index is built at the first look-up,
    // follows appends, and is rebuilt when the list changed in a way it does
    // not follow (a new head, or a change counted in CSymbolState).
    struct CNameIndex {
        std::unordered_map<std::string_view, CListNode*> names, plain_names, table_names, plain_table_names;
        const CListNode* head = nullptr;
        const CListNode* tail = nullptr;
        const CSymbolState* state = nullptr;
        std::uint64_t changes = 0;
        bool built = false;
    };
    bool index_is_current() const;
    const CNameIndex& index() const;
    void index_node(CListNode* node) const;
    // The first node whose variable has exactly this name, or null.
    CListNode* node_named(const char* name) const;

    mutable CNameIndex m_index;

    std::uint16_t m_counter = 1;
    char m_name[MAX_TABLE_NAME + 2] = {};
};
