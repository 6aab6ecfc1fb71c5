// What the code generators and the final passes ask of the compile they run
// in: the program's variables and functions, the target it compiles for, new
// labels numbered across the whole compile, and the count of instructions that
// optimisations saved. The program and the compile's compiler object live in
// the front end, above this layer: the compiler object answers through this
// interface and connects itself to the compile's context while it is current
// (connect_compile); the generators ask current_compile(), or current_target,
// target_new_label and count_instructions_saved (target.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CAsmLineList;
class CTarget;
class CVariable;

// A variable of the program as a pass over the assembly text sees it.
struct CProgramVariable {
    bool found = false;
    bool placed = false;        // it has its RAM address
    std::uint16_t address = 0;  // the address it holds (also when not placed)
};

// A function that a generator adds to the program.
struct CAddedFunction {
    CAsmLineList* lines = nullptr;  // the empty body's lines of a function made now
    bool refused = false;           // the program did not take the function
};

class CCompileServices {
public:
    virtual ~CCompileServices() = default;

    // The program.
    //
    // The variable of the name (without its leading '_'): in the scope being
    // compiled and the scopes around it, or (any_scope) also among the
    // program's variables and in every function's scope.
    virtual CProgramVariable find_variable(const char* name, bool any_scope) const = 0;
    // The width in bits and the name in the assembly of a variable that the
    // front end handed to a target operation (0 and "" for null).
    virtual std::uint16_t variable_bit_width(const CVariable* variable) const = 0;
    virtual const char* variable_table_name(const CVariable* variable) const = 0;
    // The decorated names of the functions marked timing-critical, in the
    // order of the function list.
    virtual std::vector<std::string> timing_critical_functions() const = 0;
    // Makes sure that a global 8-bit variable of the name (as declared,
    // without the leading '_') exists; a name that a function already has is
    // reported as reserved.
    virtual void ensure_global_byte(const char* name) = 0;
    // Adds a function of the name (undecorated) with result type void and an
    // empty body: its lines when it was made now, none when a function of
    // that name exists already.
    virtual CAddedFunction add_void_function(const char* name) = 0;

    // The compile's own bookkeeping.
    //
    // The target the program is compiled for; null only in a compile set up
    // without one, which current_target() refuses.
    virtual CTarget* compile_target() = 0;
    // A new label: "label_" and the compile's next four-digit number.
    virtual std::string next_label() = 0;
    // Adds instructions that a generator's optimisation saved to the
    // compile's count.
    virtual void count_saved_instructions(int instructions) = 0;
    // The source line of a line of the program's own inline assembly, as it
    // stands in the assembly file (blanks around it left out); -1 for a line
    // the compiler wrote.
    virtual int inline_source_line(const char* /*text*/) const { return -1; }
};

// Connects the compile on this thread (null disconnects it) and returns the
// one it replaces.
CCompileServices* connect_compile(CCompileServices* compile);

// The compile connected on this thread. Asking while none is connected is a
// fault of the caller, not of the program compiled: it aborts with a message
// rather than answer "nothing", or make up a target, a label or a count that
// no compile holds, and let the compile go wrong quietly.
CCompileServices& current_compile();

// The source line of a line of the program's own inline assembly; -1 for a
// line the compiler wrote, or with no compile connected.
int inline_source_line_of(const char* line);

// Refuses an assembly line: at its source line when the program's own inline
// assembly wrote it, else as the assembler's error.
void report_line_fault(const char* line, const std::string& message);
