#include "compiler/codegen/target/compile_services.h"

#include "compiler/codegen/target/target.h"
#include "compiler/support/programming_error.h"

void connect_compile(CCompileServices* compile) { codegen_state().compile = compile; }

CCompileServices& current_compile() {
    CCompileServices* compile = codegen_state().compile;
    if (!compile) programming_error("the code generator asked about the compile with none connected");
    return *compile;
}

bool compile_connected() { return codegen_state().compile != nullptr; }
