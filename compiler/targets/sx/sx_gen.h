// Helpers shared by the SX target's sources: line formatting, the SX's
// predefined registers, reading the operand records, writing lines into the
// operator record, control lines and the common messages.
#pragma once

#include <cstdint>
#include <string>

#include "compiler/codegen/target/expr_op.h"
#include "compiler/codegen/target/gen_lines.h"
#include "compiler/codegen/target/line_array.h"

namespace sx_gen {

using gen_lines::const_value;
using gen_lines::ctl;
using gen_lines::error;
using gen_lines::format;
using gen_lines::hi;
using gen_lines::LEFT_NOT_VARIABLE;
using gen_lines::lo;
using gen_lines::TOO_COMPLICATED;
using gen_lines::var_name;
using gen_lines::wide;

// A null text counts as empty.
inline const char* text(const char* s) { return s ? s : ""; }

// The registers that the SX chips address without a bank: RTCC, PC, STATUS,
// FSR and INDF as written; RA, RB, RC, !RA, !RB, !RC, M and !OPTION in any
// case. Such a name gets no bank line.
bool is_predefined_register(const char* name);

// "\tmov w, #<n>".
std::string load_literal(unsigned value);

// An error that belongs to no source line: reported as a plain line, and the
// compile fails all the same.
void error_without_line(const char* text);

// The shared line writer, with the SX's bank lines.
class CGenLines : public gen_lines::CGenLines {
public:
    using gen_lines::CGenLines::CGenLines;

    // The bank line and the instruction: every generator line that touches a
    // variable is preceded by its bank line.
    void banked(const char* name, const std::string& line);
    // W takes a variable's high byte (with its bank line); 0 for an 8-bit one.
    void load_high_byte(CExprOp* variable);
    // Every line of a target operation's array, in order; nothing for null.
    void lines(CLineArrayPtr array);
};

using gen_lines::consume;
using gen_lines::end_lines;

}  // namespace sx_gen
