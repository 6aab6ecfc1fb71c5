// What the code generators ask of the compile they run in: the target it
// compiles for, new labels numbered across the whole compile, and the count
// of instructions that optimisations saved. The compile's compiler object
// lives in the front end, above this layer: it answers through this interface
// and connects itself to the compile's context while it is current
// (connect_compile); the generators ask through current_target,
// target_new_label and count_instructions_saved (target.h).
#pragma once

#include <string>

class CTarget;

class CCompileServices {
public:
    virtual ~CCompileServices() = default;

    // The target the program is compiled for; null while the compile has none.
    virtual CTarget* compile_target() = 0;
    // A new label: "label_" and the compile's next four-digit number.
    virtual std::string next_label() = 0;
    // Adds instructions that a generator's optimisation saved to the
    // compile's count.
    virtual void count_saved_instructions(int instructions) = 0;
};

// Connects the compile on this thread; null disconnects it.
void connect_compile(CCompileServices* compile);

// The compile connected on this thread. Asking while none is connected is a
// fault of the caller, not of the program compiled: it aborts with a message
// rather than make up a target, a label or a count that no compile holds.
CCompileServices& current_compile();

// Whether a compile is connected.
bool compile_connected();
