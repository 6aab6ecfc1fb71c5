// Function-code records: one per function that has generated code, with what
// the call-tree walk finds out about it (its deepest call level, the first
// temporary it may use in main and in interrupt code, and from where it is
// reached), and the list of them that a back-end run keeps.
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>

#include "compiler/support/list.h"
#include "compiler/support/str.h"

class CAsmLineList;
class CCompiler;
class CFunction;
class CFunctionList;
class CVariable;
struct CCompileOptions;

// The two contexts code can run in.
inline constexpr int CALL_CONTEXT_MAIN = 0;
inline constexpr int CALL_CONTEXT_INTERRUPT = 1;

class CFunctionCode {
public:
    // Copies the name (a function's assembly name, "_" + its name); bases,
    // flags and call level start at 0.
    explicit CFunctionCode(const char* name);
    virtual ~CFunctionCode() = default;
    CFunctionCode(const CFunctionCode&) = delete;
    CFunctionCode& operator=(const CFunctionCode&) = delete;

    const char* function_code_name() const { return m_name.c_str(); }

    // The first temporary number the function may use in the context: the
    // most temporaries live in any caller at a call of it.
    std::uint16_t main_base() const { return m_main_base; }
    std::uint16_t interrupt_base() const { return m_interrupt_base; }
    std::uint16_t base(int context) const { return context == CALL_CONTEXT_INTERRUPT ? m_interrupt_base : m_main_base; }
    // The base of the context := the larger of it and the value.
    void raise_base(int context, int value);

    std::uint32_t reached_from_main() const { return m_reached_from_main; }
    std::uint32_t reached_from_interrupt() const { return m_reached_from_interrupt; }
    std::uint32_t temporaries_in_main() const { return m_temporaries_in_main; }
    std::uint32_t temporaries_in_interrupt() const { return m_temporaries_in_interrupt; }
    void set_reached(int context);
    void set_takes_temporaries(int context);

    // Deepest call level: 0 for a root, 1 for what a root calls, and so on.
    std::int16_t call_level() const { return m_call_level; }
    // call level := the larger of the current value and the argument.
    void raise_call_level(int level);

private:
    std::uint16_t m_main_base = 0;
    std::uint16_t m_interrupt_base = 0;
    std::uint32_t m_reached_from_main = 0;
    std::uint32_t m_reached_from_interrupt = 0;
    std::uint32_t m_temporaries_in_main = 0;
    std::uint32_t m_temporaries_in_interrupt = 0;
    CStr m_name;
    std::int16_t m_call_level = 0;
};

// The records of one back-end run, in the order of the function list; owns
// them.
class CFunctionCodeList : public CList {
public:
    // One record for every function of the list that has a body with a code
    // list and that smart calls do not drop. Counters 0.
    CFunctionCodeList(const CFunctionList* functions, const CCompileOptions* options);
    // An empty list (records are added with add_record).
    CFunctionCodeList();
    ~CFunctionCodeList() override;

    // Appends the record; the list owns it from then on.
    void add_record(CFunctionCode* record);
    // The first record whose name equals the text exactly, or null.
    CFunctionCode* find_function_code(const char* name) const;
    static CFunctionCode* record_at(const CListNode* node);

    // Temporaries ("_code_tmp_" + four digits, from 0) that main code needs.
    std::uint16_t main_temporaries() const { return m_main_temporaries; }
    // Temporaries ("_intr_tmp_" + four digits, from 0) that interrupt code needs.
    std::uint16_t interrupt_temporaries() const { return m_interrupt_temporaries; }
    // The counter := the larger of it and the value.
    void raise_temporaries(int context, int value);

private:
    std::uint16_t m_main_temporaries = 0;
    std::uint16_t m_interrupt_temporaries = 0;
    // The first record of each name, for find_function_code: every function
    // of a program is looked up, so a walk of the list each time would grow
    // with the square of the number of functions.
    std::unordered_map<std::string_view, CFunctionCode*> m_by_name;
};

// Questions about the program that every back-end step asks.

// The function's body code list, or null when it has no body or no list.
CAsmLineList* function_code_lines(const CFunction* function);
// Frees the lines of a function's code once they are in the file, so that a
// large program is not held twice; an empty list stays, which still tells
// that the function has code (its locals and parameters get RAM).
void release_function_code(const CFunction* function);
// 1 when smart calls leave the function out: it is never called and the
// option is on.
int is_dropped_by_smart_calls(const CFunction* function, const CCompileOptions* options);
// A variable of the program's outermost scope: the compiler object's scope
// chain, then the program's variables not yet merged into it.
CVariable* find_global_symbol(const CCompiler& compiler, const char* name, int flag);
