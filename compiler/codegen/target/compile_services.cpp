#include "compiler/codegen/target/compile_services.h"

#include <utility>

#include "compiler/codegen/target/target.h"
#include "compiler/support/programming_error.h"

CCompileServices* connect_compile(CCompileServices* compile) { return std::exchange(codegen_state().compile, compile); }

CCompileServices& current_compile() {
    CCompileServices* compile = codegen_state().compile;
    if (!compile) programming_error("the code generator asked about the compile with none connected");
    return *compile;
}
