// What the code generators and the final passes ask of the program being
// compiled. Its variables and functions belong to the front end, above this
// layer: the front end's compiler object answers through this interface and
// connects itself to the compile's context while it is current
// (connect_program); the generators ask current_program().
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CAsmLineList;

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

class CProgramQueries {
public:
    virtual ~CProgramQueries() = default;

    // The variable of the name (without its leading '_'): in the scope being
    // compiled and the scopes around it, or (any_scope) also among the
    // program's variables and in every function's scope.
    virtual CProgramVariable find_variable(const char* name, bool any_scope) const = 0;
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
};

// Connects the program of the compile on this thread; null disconnects it.
void connect_program(CProgramQueries* program);

// The program connected to the compile on this thread. Asking while none is
// connected is a fault of the caller, not of the program compiled: it aborts
// with a message rather than answer "nothing" and let the compile go wrong
// quietly.
CProgramQueries& current_program();

// Whether a program is connected: without one, no pass may add labels or
// symbols of its own.
bool program_connected();
