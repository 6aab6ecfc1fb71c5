/*
 * Decides which names need no bank line, and writes loads and banked instructions into an
 * operator's lines. The name test is left to its callers: CGenLines::banked writes a bank line for
 * whatever name it is given. load_high_byte builds on banked, and lines copies in the arrays that
 * target operations return.
 */
#include "compiler/targets/sx/sx_gen.h"

#include <strings.h>

#include <cstring>

#include "compiler/codegen/target/temporaries.h"
#include "compiler/support/diagnostics.h"
#include "compiler/support/str.h"

namespace sx_gen {

bool is_predefined_register(const char* name) {
    if (!name) return false;
    static const char* const EXACT[] = {"RTCC", "PC", "STATUS", "FSR", "INDF"};
    static const char* const ANY_CASE[] = {"RA", "RB", "RC", "!RA", "!RB", "!RC", "M", "!OPTION"};
    for (const char* r : EXACT)
        if (std::strcmp(name, r) == 0) return true;
    // Whole names are compared, so "ra" matches but "RA.3" does not.
    for (const char* r : ANY_CASE)
        if (strcasecmp(name, r) == 0) return true;
    return false;
}

std::string load_literal(unsigned value) { return format("\tmov w, #%u", value); }

void error_without_line(const char* text) {
    report_error(-1, text);
    report_state().had_errors = 1;
}

void CGenLines::banked(const char* name, const std::string& line) {
    add(std::string("\tbank ") + text(name));
    add(line);
}

void CGenLines::load_high_byte(CExprOp* variable) {
    if (wide(variable))
        banked(var_name(variable), format("\tmov w, %s+1", var_name(variable)));
    else
        add("\tmov w, #0");
}

void CGenLines::lines(CLineArrayPtr array) {
    if (!array) return;
    for (const std::string& line : array->lines()) add(line);
}

}  // namespace sx_gen
