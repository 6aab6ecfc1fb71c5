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
#include <vector>

class CAsmLineList;
class CCompiler;
class CFunction;
class CFunctionCode;
class CFunctionCodeList;

// Guards against runaway scans of a pathological program: count_calls scans
// no list beyond this depth, and the walk enters no call level beyond it.
// Both lie far past any chip's hardware stack, so a chain that reaches them
// is refused for its depth anyway; no function a program really calls is
// ever left unscanned.
inline constexpr int MAX_COUNT_DEPTH = 256;
inline constexpr int MAX_CALL_LEVEL = 256;

class CCallTree {
public:
    // records may be null for a tree that only counts calls. With memoise
    // off, every path is scanned again as often as it is met; with it on,
    // a scan that cannot change a result is left out: count_calls scans a
    // function's code again only from a shallower depth (use counts may then
    // be lower, but never 0 where they would not be), and a walk is left out
    // when the same walk (record, context, level, stack depth) already ran,
    // changed nothing, and nothing has changed since. Bases, call levels,
    // totals, flags, the renamed lines, the deepest stack use and the first
    // recursion found come out the same either way.
    CCallTree(CCompiler& compiler, CFunctionCodeList* records, bool memoise = true);

    // Counts the uses of every function called from the list, and scans the
    // code of each one it finds in turn, down to MAX_COUNT_DEPTH; a function
    // whose code is being scanned further up is counted but not scanned
    // again (a recursive call, which the walk refuses). A called
    // '_' name that is neither a function nor an array is "Function code '%s'
    // not found". context: CALL_CONTEXT_MAIN or CALL_CONTEXT_INTERRUPT; the
    // driver starts with depth 2.
    void count_calls(const CAsmLineList* list, int context, int depth);

    // Enters the function named (its assembly name) one level below level and
    // walks its code with the base. 1, or 0 when the call is not followed (a
    // constant table, too deep, no record, no code, a recursive call, or a
    // recursion found before).
    //
    // Every local lives at a fixed address, so a function that is still
    // running when it is called again would have its values overwritten: a
    // call of a function that is on the current call path is the error
    // "Recursive call: a -> b -> a. ..." naming the cycle, and ends all
    // walks of this tree (the compile has failed; one report is enough).
    int walk_call_tree(int base, const char* name, int level, int context);
    // Walks one function's code (or the start-up code, with no record):
    // raises the record's call level to level - 1 and its base, counts the
    // live temporaries line by line, raises the list's totals, renames the
    // placeholders of code reached from interrupt code and follows every call.
    // Always 1: a call it does not follow is no failure of the caller's walk.
    int walk_function_code(int base, CAsmLineList* code, CFunctionCode* record, int level, int context);

    // True once a walk found a recursive call.
    bool found_recursion() const { return m_recursion; }

    // The most return addresses that calls walked in the context put on the
    // hardware stack at once, and the chain of calls that does it: the root
    // ("main", "interrupt" or "start-up code") and every callee, as the
    // program names them. Every call line counts, also those of constant
    // tables, the constant-pointer dispatcher and the helper routines, which
    // return at once.
    struct StackUse {
        int levels = 0;
        std::vector<std::string> chain;
        // Each call of the chain in order: the caller as the program names
        // it, the callee by its assembly name.
        std::vector<std::pair<std::string, std::string>> calls;
    };
    // context: CALL_CONTEXT_MAIN or CALL_CONTEXT_INTERRUPT.
    const StackUse& deepest(int context) const;

    // Reports the error that the hardware stack of stack_levels levels (the
    // chip's, named chip) is too small for the walks from main and from the
    // interrupt function, when it is: the interrupt can come while main's
    // deepest chain runs, and takes one level for its entry on top of its
    // own calls. with_interrupt: the program has an interrupt function.
    // False when it reported.
    bool check_stack_depth(int stack_levels, const char* chip, bool with_interrupt) const;

private:
    // A function on the call path of the running walk: its record (null for
    // a root without one) and its name as the program writes it.
    struct PathEntry {
        const CFunctionCode* record;
        std::string name;
    };
    // walk_function_code on the path as it stands.
    int walk_lines(int base, CAsmLineList* code, CFunctionCode* record, int level, int context);
    // The name of a callee for a report.
    std::string callee_label(const std::string& callee) const;
    // Raises the context's deepest stack use with a call of the callee from
    // the end of the current path.
    void note_call(const std::string& callee, int context);
    // The source line of call number k (from 1) of the chain, or of the
    // nearest call before it whose line is known (a routine the compiler
    // writes has none); -1 when none is.
    int line_of_call(const StackUse& use, int k) const;

    void raise_totals(CFunctionCode* record, int live, int context);
    // Counts a change of anything a walk reads or writes.
    void changed() { ++m_version; }

    CCompiler& m_compiler;
    CFunctionCodeList* m_records;
    bool m_memoise;
    // The shallowest depth at which a function's code was scanned, per context.
    std::map<std::pair<const CFunction*, int>, int> m_counted;
    // The functions whose code count_calls is scanning: a call of one of them
    // is counted but not scanned again.
    std::vector<const CFunction*> m_count_path;
    // The call path of the running walk, root first.
    std::vector<PathEntry> m_path;
    bool m_recursion = false;
    StackUse m_deepest[2];
    // The number of changes the walks made so far.
    unsigned long long m_version = 0;
    // Walks that changed nothing: record, context, level and the number of
    // return addresses on the stack, with the version at which they ran.
    std::map<std::tuple<const CFunctionCode*, int, int, std::size_t>, unsigned long long> m_idle_walks;
};
