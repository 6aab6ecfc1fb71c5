// Multiplication, division and remainder of unsigned 8- and 16-bit values: the
// generators behind CTarget::gen_multiply and CTarget::gen_divide.
//
// Both write every line through operations of the target they are given, so
// they serve any target. They take two operand records and the operator's own
// record (CExprOp), write their lines into the operator's record from index 0
// (pending prefix ++/-- of the left, then the right operand; the operation;
// the pending postfix ones), give it the result width and the opcode OP_CODE,
// and set both operands to OP_NONE. An operand left as it was tells the
// expression code that the operation failed.
//
// The operation is 8-bit when both operands are 8 bits wide, else 16-bit (an
// 8-bit operand gets a high byte of 0). A product is always 16 bits wide; a
// quotient or remainder is 8 bits wide when the dividend is. Division by 0
// gives a quotient of all ones and the dividend as remainder.
//
// A 16-bit result is left with its low byte in W and its high byte in the
// first free temporary. Labels come from the current compiler: a
// multiplication takes one (8-bit) or two (16-bit), a division two, in every
// form.
#pragma once

#include <cstdint>

class CExprOp;
class CTarget;
class CTargetControlFlow;
class CTargetEmitters;
class CTargetLayout;
class CTargetOperations;
struct CCompileOptions;

// The shape of the code on the chip at hand.
struct CMulDivForm {
    // The loop among the expression's lines; otherwise a call of a helper
    // routine (helper_routines.h).
    bool inline_code = true;
    // The chip has the 12-bit core (PIC16C5X, PIC12C5XX), whose return leaves
    // a constant in W: the caller loads the result from its cell.
    bool twelve_bit_core = false;
};

// The form that the compile options (inline_mul_div) and the current chip ask for.
CMulDivForm muldiv_form(const CCompileOptions& options);

// Whether the generators serve the target on the current chip: every code
// generator, the PIC targets (14-bit and 12-bit: the form says which core)
// and the SX target, take every instruction from the target's operations.
bool muldiv_serves(const CTarget& target);

// CTarget::gen_multiply and CTarget::gen_divide (remainder: 0 for /, 1 for %).
void muldiv_gen_multiply(CTarget& target, CExprOp* left, CExprOp* right, CExprOp* result,
                         const CCompileOptions& options, std::int32_t line);
void muldiv_gen_divide(CTarget& target, CExprOp* left, CExprOp* right, CExprOp* result, const CCompileOptions& options,
                       std::int32_t line, std::int32_t remainder);

// The generators themselves, for a form given: the pending increments and the
// moves of operands through the target's operations, every other line through
// its emitters, control flow and layout.
void generate_multiply(CTargetOperations& operations, CTargetEmitters& emitters, CTargetControlFlow& control_flow,
                       CTargetLayout& layout, CExprOp* left, CExprOp* right, CExprOp* result, const CMulDivForm& form,
                       std::int32_t line);
void generate_divide(CTargetOperations& operations, CTargetEmitters& emitters, CTargetControlFlow& control_flow,
                     CTargetLayout& layout, CExprOp* left, CExprOp* right, CExprOp* result, const CMulDivForm& form,
                     std::int32_t line, bool remainder);
