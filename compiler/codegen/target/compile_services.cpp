#include "compiler/codegen/target/compile_services.h"

#include <utility>

#include "compiler/codegen/target/target.h"
#include "compiler/support/programming_error.h"

CCompileServices* connect_compile(CCompileServices* compile) { return std::exchange(codegen_state().compile, compile); }

CCompileServices& current_compile() {
    return required(codegen_state().compile, "the code generator asked about the compile with none connected");
}
