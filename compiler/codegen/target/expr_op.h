// The operation record of expression code generation: one operand (a
// variable, a constant or code already generated) or one operator of an
// expression's reverse-Polish operation list. The expression code hands these
// records to the target's expression generators, which leave their lines in
// the operator's record and consume the operands.
//
// The record is declared here, beside the target, because the target's
// interface is made of it; the expression code builds and reduces the lists.
#pragma once

#include <cstdint>

#include "compiler/support/str.h"

// Operation codes. The numbers are passed to the target operations, which
// compare them, so they are fixed; 9 and 10 are not used.
enum : std::int32_t {
    OP_NONE = 0,   // consumed
    OP_VAR = 1,    // a variable operand: lines item 0 is its assembly name
    OP_CONST = 2,  // a constant operand: value
    OP_CODE = 3,   // code whose result is in W (and, for 16 bits, the first free temporary)
    OP_ADD = 4,
    OP_SUB = 5,
    OP_MUL = 6,
    OP_DIV = 7,
    OP_MOD = 8,
    OP_AND = 11,
    OP_OR = 12,
    OP_XOR = 13,
    OP_L_AND = 14,
    OP_L_OR = 15,
    OP_L_NOT = 16,
    OP_COMP = 17,
    OP_GE = 18,
    OP_LE = 19,
    OP_LT = 20,
    OP_GT = 21,
    OP_EQ = 22,
    OP_NE = 23,
    OP_SHL = 24,
    OP_SHR = 25,
    OP_SHL_ASSIGN = 26,
    OP_SHR_ASSIGN = 27,
    OP_AND_ASSIGN = 28,
    OP_OR_ASSIGN = 29,
    OP_XOR_ASSIGN = 30,
};

// The unary operator applied to a variable operand (the expression tree's
// values). 1 to 4 are pending increments and decrements that the generators
// carry out around their own lines.
enum : std::int32_t {
    UO_NONE = 0,
    UO_PRE_INC = 1,
    UO_POST_INC = 2,
    UO_PRE_DEC = 3,
    UO_POST_DEC = 4,
    UO_COMP = 5,
    UO_L_NOT = 6,
};

class CExprOp {
public:
    // width: 8 for OP_CODE; for OP_CONST 8 when the value's low 16 bits are
    // below 256, else 16; 0 for every other opcode (an operator's target
    // operation sets its result width).
    CExprOp(std::int32_t opcode_, std::int32_t value_, std::int32_t uo_);
    CExprOp(const CExprOp&) = delete;
    CExprOp& operator=(const CExprOp&) = delete;

    std::int32_t opcode;  // OP_ value
    std::int32_t value;   // the constant of OP_CONST; only its low 16 bits count
    CStrArray lines;      // a list of lines ends at its first empty item
    std::int32_t uo;      // UO_ value of a variable operand
    std::uint16_t width;  // 8 or 16 for operands and code
};
