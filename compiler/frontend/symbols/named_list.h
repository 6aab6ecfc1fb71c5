// The variable table of a scope: a list of variables that it owns, with the
// name that qualifies the assembly names of its variables.
#pragma once

#include <cstdint>

#include "compiler/support/list.h"

class CVariable;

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
    CVariable* find_variable(const char* text, int flag) const;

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
    // which the caller now owns.
    static CVariable* replace_variable(CListNode* node, CVariable* replacement);

private:
    // add_variable_to_table once the variable of the same name (or null) is known.
    int add_variable_beside(CVariable* variable, CListNode* found);

    std::uint16_t m_counter = 1;
    char m_name[MAX_TABLE_NAME + 2] = {};
};
