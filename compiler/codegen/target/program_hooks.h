// What the code generators and the final passes ask of the program being
// compiled. Its variables and functions belong to the front end, above this
// layer: the compiler object connects its answers here (set_program_hooks)
// while it is current, and the generators ask through the functions below.
// While none are connected, each question gets the neutral answer given.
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

struct CProgramHooks {
    CProgramVariable (*find_variable)(const char* name, bool any_scope) = nullptr;
    std::vector<std::string> (*timing_critical_functions)() = nullptr;
    void (*ensure_global_byte)(const char* name) = nullptr;
    CAddedFunction (*add_void_function)(const char* name) = nullptr;
};

// Connects the answers of the compiler object that becomes current; an empty
// CProgramHooks disconnects them.
void set_program_hooks(const CProgramHooks& hooks);

// Whether a program is connected: without one, no pass may add labels or
// symbols of its own.
bool program_connected();

// The variable of the name (without its leading '_'): in the scope being
// compiled and the scopes around it, or (any_scope) also among the program's
// variables and in every function's scope. Neutral: not found.
CProgramVariable find_program_variable(const char* name, bool any_scope);

// The decorated names of the functions marked timing-critical, in the order of
// the function list. Neutral: none.
std::vector<std::string> timing_critical_functions();

// Makes sure that a global 8-bit variable of the name (as declared, without
// the leading '_') exists; a name that a function already has is reported as
// reserved. Neutral: nothing.
void ensure_global_byte(const char* name);

// Adds a function of the name (undecorated) with result type void and an
// empty body: its lines when it was made now, none when a function of that
// name exists already. Neutral: refused.
CAddedFunction add_void_function(const char* name);
