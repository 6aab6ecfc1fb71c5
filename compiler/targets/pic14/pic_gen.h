// Helpers shared by the 14-bit PIC target's expression generators: reading the
// operand records, writing lines into the operator record, control lines and
// the common messages.
#pragma once

#include <cstdint>
#include <string>

#include "compiler/codegen/target/expr_op.h"
#include "compiler/codegen/target/gen_lines.h"

namespace pic_gen {

inline constexpr const char* CLASS_NAME = "CPICTarget";
using gen_lines::const_value;
using gen_lines::ctl;
using gen_lines::error;
using gen_lines::hi;
using gen_lines::LEFT_NOT_VARIABLE;
using gen_lines::lo;
using gen_lines::TOO_COMPLICATED;
using gen_lines::var_name;
using gen_lines::wide;

// "\tmovlw D'<n>'" and the like: an instruction with a decimal literal.
std::string literal(const char* mnemonic, unsigned value);

using gen_lines::CGenLines;

using gen_lines::consume;
using gen_lines::end_lines;

// The sum of two computed 16-bit operands: the low byte in W, the high byte
// in the first free temporary.
void sum_of_two_codes(CGenLines& out, CExprOp* a, CExprOp* b);

// The instruction word of &, | and ^ (and of their compound assignments);
// null for any other operation code.
const char* bitwise_word(std::int32_t op);

}  // namespace pic_gen
