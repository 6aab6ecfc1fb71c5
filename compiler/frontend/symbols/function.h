// Function symbols: every function of the program and every routine the
// compiler generates, with its decorated name, result type, parameter records,
// use count and optional code address.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "compiler/support/list.h"
#include "compiler/support/str.h"

class CBlock;

// Type codes of results and parameters.
inline constexpr std::uint32_t TYPE_CHAR = 12;
inline constexpr std::uint32_t TYPE_VOID = 13;
inline constexpr std::uint32_t TYPE_SHORT = 14;
inline constexpr std::uint32_t TYPE_INT = 15;
inline constexpr std::uint32_t TYPE_LONG = 16;

// The longest function name: the name field holds "_", these characters and
// the terminator.
inline constexpr int MAX_FUNCTION_NAME = 38;
inline constexpr int FUNCTION_NAME_SIZE = MAX_FUNCTION_NAME + 2;

// No fixed code address.
inline constexpr std::int16_t NO_FIXED_ADDRESS = -1;

struct CParamRecord {
    explicit CParamRecord(std::uint32_t type_ = TYPE_VOID) : type(type_) {}

    std::uint32_t type;
    std::uint16_t pointer_depth = 0;  // 1 for `const char*`
    std::uint32_t const_flag = 0;
    CStr name;
};

class CFunction {
public:
    // Stores "_" + name (cut to the field; callers refuse longer names), the
    // result type and the body (owned, may be null). A count below 1 makes one
    // record of type void. The use count starts at 1 for "main" and
    // "interrupt" in any case, else 0.
    CFunction(const char* name, std::int16_t param_count, std::uint32_t result_type, CBlock* body);
    // Deletes the body and the parameter records.
    virtual ~CFunction();
    CFunction(const CFunction&) = delete;
    CFunction& operator=(const CFunction&) = delete;

    const char* decorated_name() const { return m_name; }
    const char* plain_name() const { return m_name + 1; }
    std::uint32_t result_type() const { return m_result_type; }

    // Copies type, pointer depth and const flag (not the name) into record
    // index: 1, or 0 for an index outside the records.
    int set_param(int index, const CParamRecord& record);
    std::int16_t param_count() const { return m_param_count; }
    // The record, or null outside 0 .. count - 1.
    const CParamRecord* param(int index) const;

    // "f( void )", "g( char , short )", "h( const char *)": the plain name,
    // the parameter types and pointer levels. Cut to the buffer's size.
    void signature_text(char* buffer, std::size_t size) const;

    CBlock* body() const { return m_body; }
    // Deletes the body held before and takes the new one.
    void set_body(CBlock* body);

    std::uint32_t extern_flag() const { return m_extern; }
    void set_extern_flag(std::uint32_t v) { m_extern = v; }
    std::uint32_t walked() const { return m_walked; }
    void set_walked(std::uint32_t v) { m_walked = v; }
    std::uint32_t interrupt_reached() const { return m_interrupt_reached; }
    void set_interrupt_reached(std::uint32_t v) { m_interrupt_reached = v; }
    std::uint32_t is_timing_critical() const { return m_timing_critical; }
    void set_timing_critical(std::uint32_t v) { m_timing_critical = v; }
    // A routine that the compiler writes with its instructions counted to the
    // cycle (the delays and the software serial port). On a chip of several
    // code pages it goes into the first page without an entry jump, and its
    // variables take shared RAM first, so that no page or bank instruction
    // that it does not count comes into it.
    bool is_cycle_counted() const { return m_cycle_counted; }
    void set_cycle_counted() { m_cycle_counted = true; }

    // Named "main" or "interrupt" in any case: such a function is kept
    // without being called.
    bool has_entry_name() const;
    std::uint16_t use_count() const { return m_use_count; }
    void add_use() { ++m_use_count; }

    std::int16_t fixed_address() const { return m_fixed_address; }
    void set_fixed_address(std::int16_t address) { m_fixed_address = address; }

    // The source line (counted from 0) of the prototype or definition that
    // gave the function its parameter records; -1 for the routines the
    // compiler makes.
    int declared_line() const { return m_declared_line; }
    void set_declared_line(int line) { m_declared_line = line; }
    // True when the records hold the same parameters, type for type, as the
    // list of count records (the names do not count).
    bool has_params(const CParamRecord* records, int count) const;

    // The source line (counted from 0) of the first statement of the function
    // that calls the callee (its assembly name: "_f", "arr000"), in the
    // source unit numbered unit, for the reports that name a call; a later
    // call changes nothing. call_line: the line noted for the callee in that
    // unit, or -1.
    void note_call_line(const std::string& callee, int line, int unit);
    int call_line(const std::string& callee, int unit) const;

private:
    CBlock* m_body;
    std::uint32_t m_extern = 0;
    std::uint32_t m_walked = 0;
    std::uint32_t m_interrupt_reached = 0;
    char m_name[FUNCTION_NAME_SIZE] = {};
    std::uint32_t m_result_type;
    CParamRecord* m_params;
    std::int16_t m_param_count;
    std::uint16_t m_use_count = 0;
    std::int16_t m_fixed_address = NO_FIXED_ADDRESS;
    std::uint32_t m_timing_critical = 0;
    bool m_cycle_counted = false;
    int m_declared_line = -1;
    std::map<std::string, std::pair<int, int>> m_call_lines;  // callee: line, unit
};

// The program's functions, in the order they were added; owns them.
class CFunctionList : public CList {
public:
    CFunctionList();
    ~CFunctionList() override;

    // Appends the function; the list owns it from then on. False when no node
    // could be made (the caller still owns the function).
    bool add_function(CFunction* function);
    static CFunction* function_at(const CListNode* node);

    // The first function whose plain name equals the text exactly, or null.
    CFunction* find(const char* plain_name) const;

    // Appending keeps the index of plain names; a new head makes it rebuild.
    CListNode* add_node(CListNode* node) override;
    void set_head(CListNode* node) override;

private:
    void index_node(CListNode* node) const;

    // Plain name -> the first function of that name (names never change).
    // Built at the first look-up; m_indexed_tail is the last node in it.
    mutable std::unordered_map<std::string_view, CFunction*> m_index;
    // The first characters of the names in the index: most names looked up
    // (every variable of an expression is asked for) begin with none of them.
    mutable std::bitset<256> m_initials;
    mutable const CListNode* m_indexed_tail = nullptr;
    mutable bool m_index_built = false;
};

// The first function whose plain name equals the text exactly, or null.
CFunction* find_in_function_list(const CFunctionList* list, const char* plain_name);
