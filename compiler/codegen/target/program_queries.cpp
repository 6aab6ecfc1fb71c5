/*
 * Keeps one raw pointer to the program in codegen_state(): connect_program stores it without
 * taking ownership, and current_program stops on null before it would dereference it.
 */
#include "compiler/codegen/target/program_queries.h"

#include "compiler/codegen/target/target.h"
#include "compiler/support/programming_error.h"

void connect_program(CProgramQueries* program) { codegen_state().program = program; }

CProgramQueries& current_program() {
    CProgramQueries* program = codegen_state().program;
    if (!program) programming_error("the code generator asked about the program with none connected");
    return *program;
}

bool program_connected() { return codegen_state().program != nullptr; }
