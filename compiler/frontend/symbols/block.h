// Scopes: every block (the compiler object, a function body, a nested block)
// owns a variable table and a list of generated assembly lines and points to
// its enclosing block.
#pragma once

#include <cstdint>

#include "compiler/support/list.h"

class CAsmLineList;
class CNamedList;
class CVariable;
struct CCompileOptions;

class CBlock {
public:
    // Takes the table (may be null); the parent is not owned.
    CBlock(CNamedList* table, CBlock* parent);
    // Deletes the table with its variables, then frees every line and the list.
    virtual ~CBlock();
    CBlock(const CBlock&) = delete;
    CBlock& operator=(const CBlock&) = delete;

    // Reads the block's tokens from the cursor: 1 when they were read to
    // their end, 0 when the block stopped on a fault (reported).
    virtual int parse(CListNode** cursor, const CCompileOptions* options) = 0;
    // A fresh label name from the current compiler ("label_%04d"), valid
    // until the next request.
    virtual const char* new_label();
    // Takes the variable: 1 when added (the block's count grows), 0 when
    // refused (the caller keeps and deletes it). A visible variable found by
    // find_symbol with the newcomer's name and flag 0 refuses it; otherwise
    // the table decides.
    virtual int add_variable(CVariable* variable);

    // The table's find_variable in this block, then in each enclosing block.
    CVariable* find_symbol(const char* name, int flag) const;

    // Appends a copy of the text followed by "\r\n".
    void add_code_line(const char* text);
    // Appends a copy of a line that already carries its line end.
    void add_line_copy(const char* line);

    // The block's lines (null until the block makes its list).
    CAsmLineList* lines() const { return m_lines; }
    // Frees the block's lines and list and takes the new list (may be null).
    void replace_lines(CAsmLineList* lines);
    // The block's list, made when it has none.
    CAsmLineList* ensure_lines();

    CBlock* parent() const { return m_parent; }
    CNamedList* table() const { return m_table; }
    // Deletes the table held before and takes the new one.
    void replace_table(CNamedList* table);
    // The name of the block's table, or null without a table.
    const char* scope_name() const;

    std::uint16_t variable_count() const { return m_variable_count; }

    // The first echoed source line not yet copied into the lines, or null.
    CListNode* pending_source_line() const { return m_pending_source_line; }
    void set_pending_source_line(CListNode* node) { m_pending_source_line = node; }

private:
    CAsmLineList* m_lines = nullptr;
    CBlock* m_parent;
    std::uint16_t m_variable_count = 0;
    CNamedList* m_table;
    CListNode* m_pending_source_line = nullptr;
};
