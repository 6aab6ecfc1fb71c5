// The call tree of the generated code. There is no data stack: every local,
// parameter and temporary lives at a fixed address, so the back end has to
// know which functions are called at all (count_calls) and, for each, how deep
// in the call tree it runs and how many temporaries its callers keep live
// while they call it (walk_call_tree). Both scans read the call instructions
// of the generated lines.
#pragma once

#include <map>
#include <string>
#include <tuple>
#include <utility>

class CAsmLineList;
class CCompiler;
class CFunction;
class CFunctionCode;
class CFunctionCodeList;

// The deepest scan of count_calls: a list is not scanned beyond this depth.
inline constexpr int MAX_COUNT_DEPTH = 10;
// The deepest call level the walk enters; a deeper call is "Too many nested
// calls".
inline constexpr int MAX_CALL_LEVEL = 9;

// The callee of a call instruction in the line: the first occurrence of the
// word "call" that stands after at least one character, with a blank or
// control character before it and after it and no ';' at or before it. The
// name follows after blanks and control characters and ends at the first
// blank, control character or ';'. False when the line holds no such call or
// the name is empty.
bool find_call_callee(const char* line, std::string* callee);

class CCallTree {
public:
    // records may be null for a tree that only counts calls. With memoise
    // off, every path is scanned again as often as it is met; with it on,
    // a scan that cannot change a result is left out: count_calls scans a
    // function's code again only from a shallower depth (use counts may then
    // be lower, but never 0 where they would not be), and a walk is left out
    // when the same walk (record, context, level) already ran, changed
    // nothing, and nothing has changed since. Bases, call levels, totals,
    // flags and the renamed lines come out the same either way.
    CCallTree(CCompiler& compiler, CFunctionCodeList* records, bool memoise = true);

    // Counts the uses of every function called from the list, and scans the
    // code of each one it finds in turn, down to MAX_COUNT_DEPTH. A called
    // '_' name that is neither a function nor an array is "Function code '%s'
    // not found". context: CALL_CONTEXT_MAIN or CALL_CONTEXT_INTERRUPT; the
    // driver starts with depth 2.
    void count_calls(const CAsmLineList* list, int context, int depth);

    // Enters the function named (its assembly name) one level below level and
    // walks its code with the base. 1, or 0 when the call is not followed (a
    // constant table, too deep, no record, no code).
    int walk_call_tree(int base, const char* name, int level, int context);
    // Walks one function's code (or the start-up code, with no record):
    // raises the record's call level to level - 1 and its base, counts the
    // live temporaries line by line, raises the list's totals, renames the
    // placeholders of code reached from interrupt code and follows every call.
    // 1.
    int walk_function_code(int base, CAsmLineList* code, CFunctionCode* record, int level, int context);

private:
    void raise_totals(CFunctionCode* record, int live, int context);
    // Counts a change of anything a walk reads or writes.
    void changed() { ++m_version; }

    CCompiler& m_compiler;
    CFunctionCodeList* m_records;
    bool m_memoise;
    // The shallowest depth at which a function's code was scanned, per context.
    std::map<std::pair<const CFunction*, int>, int> m_counted;
    // The number of changes the walks made so far.
    unsigned long long m_version = 0;
    // Walks that changed nothing: record, context and level, with the
    // version at which they ran.
    std::map<std::tuple<const CFunctionCode*, int, int>, unsigned long long> m_idle_walks;
};
