// Variable symbols: RAM scalars, the chip's registers, parameters, RAM arrays
// and pointers, constants in program memory and the hidden constant tables.
#pragma once

#include <cstdint>
#include <vector>

#include "compiler/support/str.h"

class CBlock;
struct CCompileOptions;

// The longest name a declaration may give a variable; with the leading '_'
// and the terminator it fills the name field.
inline constexpr int MAX_DECLARED_NAME = 36;
inline constexpr int VARIABLE_NAME_SIZE = MAX_DECLARED_NAME + 2;
// The assembly name: the variable's name, '_' and the name of its table
// ("_" + 36 + "_" + 36 characters), or a parameter's "param%02d" + the
// function's decorated name, and the terminator.
inline constexpr int TABLE_NAME_SIZE = 2 * MAX_DECLARED_NAME + 3;

// An address that has not been given or placed yet.
inline constexpr std::uint16_t ADDRESS_NOT_SET = 0xFFFF;

// What table_value answers for an index that holds no value.
inline constexpr std::uint32_t NO_TABLE_VALUE = 0x10000;

// The name of the placeholder variable.
inline constexpr const char* PLACEHOLDER_NAME = "zombie";

// 1 when the name fits a variable's name field (at most MAX_DECLARED_NAME
// characters), else 0. Declarations check it before they make a variable.
int is_declarable_name(const char* name);

class CNamedList;
class CVariable;

// The last look-up of a name through the scopes (CBlock::find_symbol): from
// the first block on the way that has a table, with the counts of changes
// then. While both counts are unchanged, the same look-up finds the same
// variable (or none) again: a statement asks for the same name several
// times on its way (a condition's first operand, an assignment's variable
// read again on the right).
struct CSymbolLookup {
    static constexpr int NAME_ROOM = 2 * MAX_DECLARED_NAME + 4;
    const void* block = nullptr;  // none yet
    const CNamedList* table = nullptr;
    CVariable* variable = nullptr;
    std::uint64_t index_changes = 0;
    std::uint64_t table_changes = 0;
    int flag = 0;
    char name[NAME_ROOM] = {};
};

// The variable tables index their variables' names (see CNamedList). A change
// that an index cannot see by itself (a new table name for a variable that is
// indexed, a variable put into a node in place of another) counts here, and
// every index built before it is rebuilt at its next look-up.
struct CSymbolState {
    std::uint64_t index_changes = 0;
    // A table gained, lost or changed its variables, or a function its body:
    // what an index over several tables (CNamedList::CChain) follows.
    std::uint64_t table_changes = 0;
    CSymbolLookup last_lookup;
};
inline CSymbolState& symbol_state() { return CCurrentState<CSymbolState>::get(); }
// Counts a change of a table or of the tables of the functions, when a
// compile is under way (tables are also made and dropped outside one).
inline void note_table_change() {
    if (CCurrentState<CSymbolState>::installed()) ++symbol_state().table_changes;
}

class CVariable {
public:
    // The declared name is stored as "_" + name, or unchanged for one of the
    // current family's register names. The variable owns `owned` (may be null).
    // A name longer than the field is cut; callers refuse such names first.
    CVariable(std::uint16_t bit_width, const char* declared_name, CBlock* owned);
    // The placeholder: "zombie", width 0, every flag clear.
    CVariable();
    virtual ~CVariable();
    CVariable(const CVariable&) = delete;
    CVariable& operator=(const CVariable&) = delete;

    // Number of elements of a table or array; 0 for a scalar.
    virtual int element_count() const { return 0; }

    const char* name() const { return m_name; }
    // Gives a variable named like a chip register the program's own form of
    // its name ('_' first): it is a RAM variable, not the register. Before it
    // joins a table.
    void take_program_name();
    const char* table_name() const { return m_table_name; }
    // Copies the text up to its first character of code 32 or below, cut to
    // the field.
    void set_table_name(const char* text);
    // An index holds the variable's names from now on: set_table_name then
    // tells the indexes to look again.
    void mark_indexed() const { m_indexed = true; }

    std::uint16_t address() const { return m_address; }
    void set_address(std::uint16_t address) { m_address = address; }
    std::uint16_t bit_width() const { return m_bit_width; }

    int is_array() const { return m_is_array; }
    void set_is_array(int v) { m_is_array = v; }
    int is_initialised() const { return m_is_initialised; }
    void set_is_initialised(int v) { m_is_initialised = v; }
    int is_const() const { return m_is_const; }
    void set_is_const(int v) { m_is_const = v; }
    int is_extern() const { return m_is_extern; }
    void set_is_extern(int v) { m_is_extern = v; }
    // The parameter flag: 1 for a function's parameter.
    int array_extent() const { return m_array_extent; }
    void set_array_extent(int v) { m_array_extent = v; }
    int is_placeholder() const { return m_is_placeholder; }
    // A constant scalar's value once its initialiser is read; -1 until then
    // and for every other variable.
    std::int32_t const_value() const { return m_const_value; }
    void set_const_value(std::uint16_t v) { m_const_value = v; }

    // Whether a store of W has to follow the initialiser's lines.
    int store_flag() const { return m_store_flag; }
    void set_store_flag(int v) { m_store_flag = v; }

    // The compiled initialiser (or whatever object the creator handed over).
    CBlock* owned_object() const { return m_owned; }
    // Deletes the object held before and takes the new one.
    void set_owned_object(CBlock* owned);

private:
    CBlock* m_owned = nullptr;
    int m_store_flag = 1;
    char m_table_name[TABLE_NAME_SIZE] = {};
    char m_name[VARIABLE_NAME_SIZE] = {};
    int m_is_array = 0;
    int m_is_initialised = 0;
    int m_is_extern = 0;
    int m_is_const = 0;
    int m_array_extent = 0;
    int m_is_placeholder = 0;
    std::int32_t m_const_value = -1;
    std::uint16_t m_address = ADDRESS_NOT_SET;
    std::uint16_t m_bit_width = 0;
    mutable bool m_indexed = false;
};

// An object whose data lives in program memory; a constant scalar.
class CArrayVariable : public CVariable {
public:
    CArrayVariable(std::uint16_t bit_width, const char* name);

    // The assembly text of the object's table, starting with its label.
    const CStr& table_text() const { return m_table_text; }
    void set_table_text(const char* text) { m_table_text.assign(text); }

    // -1 until the object is first passed as a `const char*` argument.
    std::int16_t pointer_number() const { return m_pointer_number; }
    void set_pointer_number(std::int16_t n) { m_pointer_number = n; }

private:
    CStr m_table_text;
    std::int16_t m_pointer_number = -1;
};

// An object that carries a value list: the hidden constant tables "arr%03d",
// and the base of RAM arrays and pointers.
class CInitVariable : public CArrayVariable {
public:
    CInitVariable(std::uint16_t bit_width, const char* name);

    int element_count() const override { return static_cast<int>(m_value_texts.size()); }

    // The string a hidden table was made for.
    const CStr& string_text() const { return m_string_text; }
    void set_string_text(const char* text) { m_string_text.assign(text); }
    // 1 for a table made for a string literal (build_string_table).
    int is_string_table() const { return m_is_string_table; }
    void set_is_string_table(int v) { m_is_string_table = v; }

    void add_value_text(const char* text);
    // Replaces the text at index, or appends at index == count. 0 with
    // "Internal error #v1" for an index above the count.
    int set_value_text(const char* text, int index);
    // Appends the text to the one at index. 0 with "Internal error #v2" when
    // there is none.
    int append_value_text(const char* text, int index);
    int value_text_count() const { return static_cast<int>(m_value_texts.size()); }
    // The text at index; null outside the list.
    const CStr* value_text(int index) const;

    void add_value(std::uint16_t value) { m_values.push_back(value); }
    int value_count() const { return static_cast<int>(m_values.size()); }
    std::uint16_t value(int index) const { return m_values[static_cast<std::size_t>(index)]; }

protected:
    void add_empty_value_texts(int up_to_count);

private:
    CStr m_string_text;
    std::vector<std::uint16_t> m_values;
    std::vector<CStr> m_value_texts;
    int m_is_string_table = 0;
};

// A RAM array (char a[N]): two value texts per element, the load and the
// store of its initial value.
class CInitScalarVariable : public CInitVariable {
public:
    CInitScalarVariable(std::uint16_t bit_width, const char* name);

    int element_count() const override { return CInitVariable::element_count() / 2; }
    // Appends empty pairs up to n elements: 1, or 0 when there are n or more.
    int resize_elements(int n);
};

// A RAM pointer (char *p).
class CConstVariable : public CInitVariable {
public:
    CConstVariable(const char* name, std::uint16_t pointer_level);

    int element_count() const override { return 0; }
    std::uint16_t pointer_level() const { return m_pointer_level; }

private:
    std::uint16_t m_pointer_level;
};

// A constant array or constant pointer: its data is a hidden table.
class CConstArray : public CArrayVariable {
public:
    CConstArray(const char* name, std::uint16_t index_levels);

    std::uint16_t index_levels() const { return m_index_levels; }
    // The number of the hidden table "arr%03d" that holds the data; -1 until set.
    std::int16_t table_number() const { return m_table_number; }
    void set_table_number(std::int16_t n) { m_table_number = n; }

    // Gives the array the hidden table of the string: an existing table made
    // for an equal string, or a new one from the compiler's string-table
    // counter. 1, or 0 (reported at line) when the table cannot be made.
    int build_string_table(int line, const char* text, const CCompileOptions* options);
    // The value at index in the array's hidden table, or NO_TABLE_VALUE.
    std::uint32_t table_value(int index) const;
    // The number of entries of the hidden table (a string's with its
    // terminating zero); 0 when there is none.
    int table_entries() const;

private:
    std::uint16_t m_index_levels;
    std::int16_t m_table_number = -1;
};

// The name of hidden table n ("arr%03d"), written into buffer (at least 16 bytes).
const char* hidden_table_name(int number, char* buffer, std::size_t size);
// The hidden table with that number, in the current compiler's scope or among
// the program's variables; null when there is none.
CInitVariable* find_hidden_table(int number);
// Makes hidden table n with its name as its table text and adds it to the
// current compiler's variables. Null, reported at line, when the compiler
// refuses it: a global variable of the program already has its name.
CInitVariable* make_hidden_table(int line, int number, std::uint16_t bit_width);
