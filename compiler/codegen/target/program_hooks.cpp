/*
 * Forwards the generators' questions to the function pointers kept in codegen_state(), testing
 * each pointer on its own, so that a partly filled table still gives the neutral answer for
 * whatever it leaves null.
 */
#include "compiler/codegen/target/program_hooks.h"

#include "compiler/codegen/target/target.h"

void set_program_hooks(const CProgramHooks& hooks) { codegen_state().program = hooks; }

// Decided by find_variable alone; the other hooks are called whenever they are set, whatever this
// returns.
bool program_connected() { return codegen_state().program.find_variable != nullptr; }

CProgramVariable find_program_variable(const char* name, bool any_scope) {
    const CProgramHooks& hooks = codegen_state().program;
    return hooks.find_variable && name ? hooks.find_variable(name, any_scope) : CProgramVariable{};
}

std::vector<std::string> timing_critical_functions() {
    const CProgramHooks& hooks = codegen_state().program;
    return hooks.timing_critical_functions ? hooks.timing_critical_functions() : std::vector<std::string>{};
}

void ensure_global_byte(const char* name) {
    const CProgramHooks& hooks = codegen_state().program;
    if (hooks.ensure_global_byte && name) hooks.ensure_global_byte(name);
}

// A null name is refused too, without asking the hook.
CAddedFunction add_void_function(const char* name) {
    const CProgramHooks& hooks = codegen_state().program;
    if (!hooks.add_void_function || !name) return {nullptr, true};
    return hooks.add_void_function(name);
}
