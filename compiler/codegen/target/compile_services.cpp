#include "compiler/codegen/target/compile_services.h"

#include <utility>

#include "compiler/codegen/target/target.h"
#include "compiler/support/diagnostics.h"
#include "compiler/support/programming_error.h"
#include "compiler/support/str.h"

CCompileServices* connect_compile(CCompileServices* compile) { return std::exchange(codegen_state().compile, compile); }

CCompileServices& current_compile() {
    return required(codegen_state().compile, "the code generator asked about the compile with none connected");
}

int inline_source_line_of(const char* line) {
    // A pass run on its own, outside any compile (a benchmark of the page
    // fixer), has no inline code of a program.
    if (!CCurrentState<CCodegenState>::installed()) return -1;
    const CCompileServices* compile = codegen_state().compile;
    return compile && line ? compile->inline_source_line(line) : -1;
}

void report_line_fault(const char* line, const std::string& message) {
    const int source_line = inline_source_line_of(line);
    if (source_line >= 0)
        report_error(source_line, message.c_str());
    else
        report_assembler_error(message.c_str());
}
