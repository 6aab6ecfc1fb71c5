/*
 * Words two failures of code generation as diagnostics: an overlong expression goes to
 * report_error, a missing operation to report_internal_error.
 */
#include "compiler/codegen/target/target_ops.h"

#include <string>

#include "compiler/support/diagnostics.h"

void report_expression_too_long(int line) {
    report_error(line,
                 "The expression is too long: its code needs more than 65534 lines; split it into several statements");
}

// A null class_name leaves the part before "::" empty; operation is appended unchecked and must
// not be null.
void report_missing_operation(const char* class_name, const char* operation, int line) {
    std::string text = "Internal error ";
    text += class_name ? class_name : "";
    text += "::";
    text += operation;
    report_internal_error(line, text.c_str());
}
