// The reports of a target operation that cannot give its answer.
#pragma once

// "Internal error <class>::<operation>", reported at the line through
// report_internal_error: the answer of an operation whose body this target
// does not have.
void report_missing_operation(const char* class_name, const char* operation, int line);

// The code of one expression outgrows the 65534 lines that its record holds
// (a chain of thousands of operators): the user's program is at fault, not
// the compiler, so the report says what to change.
void report_expression_too_long(int line);
