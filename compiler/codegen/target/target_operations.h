// The expression generators of a target: the arithmetic, logical, comparison,
// shift and move operators applied to the operand records of an expression.
// Each writes its lines into the result record, gives it the result width
// and sets the opcode of every operand it consumed to OP_NONE; errors are
// reported at the source line given. width is the operation's width in bits
// (8 or 16); op is the operation code (expr_op.h) where one generator serves
// several operators.
#pragma once

#include <cstdint>

class CExprOp;
struct CCompileOptions;

class CTargetOperations {
public:
    virtual ~CTargetOperations() = default;

    // Carries out a pending prefix ++ or -- (UO_PRE_INC, UO_PRE_DEC)
    // of a variable operand: the lines of emit_increment or emit_decrement go
    // into the result's lines from position on. Returns the position after
    // them (unchanged when there is nothing to do).
    virtual std::uint16_t append_increment(CExprOp* operand, CExprOp* result, std::uint16_t position) = 0;
    // The same for the postfix forms (UO_POST_INC, UO_POST_DEC).
    virtual std::uint16_t append_decrement(CExprOp* operand, CExprOp* result, std::uint16_t position) = 0;

    // == and != (op OP_EQ or OP_NE), a result of 1 or 0. opt_level is the
    // optimisation level the lines may use: 2 only where the result serves as
    // a truth value alone, so that any non-zero value may stand for true.
    virtual void gen_equality(CExprOp* left, CExprOp* right, CExprOp* result, std::int32_t op, std::int16_t opt_level,
                              std::uint16_t width, std::int32_t line) = 0;
    // The complement ~ of the operand (op OP_COMP). none is the unused second
    // operand of a unary operator, here and in gen_logical_not.
    virtual void gen_negate(CExprOp* operand, CExprOp* none, CExprOp* result, std::int32_t op, std::uint16_t width,
                            std::int32_t line) = 0;
    // &, | and ^ (op OP_AND, OP_OR, OP_XOR).
    virtual void gen_bitwise_op(CExprOp* left, CExprOp* right, CExprOp* result, std::int32_t op, std::uint16_t width,
                                std::int32_t line) = 0;
    // &=, |= and ^= (op OP_AND_ASSIGN, OP_OR_ASSIGN, OP_XOR_ASSIGN): the left
    // operand, a variable, takes the result.
    virtual void gen_bitwise_assign(CExprOp* left, CExprOp* right, CExprOp* result, std::int32_t op,
                                    std::uint16_t width, std::int32_t line) = 0;
    // ! (op OP_L_NOT): 1 for a zero operand, else 0.
    virtual void gen_logical_not(CExprOp* operand, CExprOp* none, CExprOp* result, std::int32_t op, std::uint16_t width,
                                 std::int32_t line) = 0;
    // && and || (op OP_L_AND, OP_L_OR), 1 or 0; the right operand's code runs
    // only when the left one leaves the result open.
    virtual void gen_logical_and(CExprOp* left, CExprOp* right, CExprOp* result, std::int32_t op, std::uint16_t width,
                                 std::int32_t line) = 0;
    virtual void gen_logical_or(CExprOp* left, CExprOp* right, CExprOp* result, std::int32_t op, std::uint16_t width,
                                std::int32_t line) = 0;
    // + and -.
    virtual void gen_add(CExprOp* left, CExprOp* right, CExprOp* result, std::uint16_t width, std::int32_t line) = 0;
    virtual void gen_subtract(CExprOp* left, CExprOp* right, CExprOp* result, std::uint16_t width,
                              std::int32_t line) = 0;
    // left < right (gen_compare_borrow: the subtraction borrows) and
    // left >= right (gen_compare_no_borrow), 1 or 0; > and <= are these with
    // the operands exchanged.
    virtual void gen_compare_borrow(CExprOp* left, CExprOp* right, CExprOp* result, std::uint16_t width,
                                    std::int32_t line) = 0;
    virtual void gen_compare_no_borrow(CExprOp* left, CExprOp* right, CExprOp* result, std::uint16_t width,
                                       std::int32_t line) = 0;
    // Multiplication and division. remainder: 0 for /, 1 for %.
    virtual void gen_multiply(CExprOp* left, CExprOp* right, CExprOp* result, const CCompileOptions& options,
                              std::uint16_t width, std::int32_t line) = 0;
    virtual void gen_divide(CExprOp* left, CExprOp* right, CExprOp* result, const CCompileOptions& options,
                            std::uint16_t width, std::int32_t line, std::int32_t remainder) = 0;
    // <<, >>, <<= and >>= by a count that must be a constant record; the
    // assigning forms leave the result in the left operand, a variable.
    virtual void gen_shift_left(CExprOp* left, CExprOp* count, CExprOp* result, std::uint16_t width,
                                std::int32_t line) = 0;
    virtual void gen_shift_right(CExprOp* left, CExprOp* count, CExprOp* result, std::uint16_t width,
                                 std::int32_t line) = 0;
    virtual void gen_shift_left_assign(CExprOp* left, CExprOp* count, CExprOp* result, std::uint16_t width,
                                       std::int32_t line) = 0;
    virtual void gen_shift_right_assign(CExprOp* left, CExprOp* count, CExprOp* result, std::uint16_t width,
                                        std::int32_t line) = 0;
    // Stages both operands in four new temporaries; *position (in
    // and out) is where writing into result's lines starts and ends.
    // high_first: 0 for low byte first.
    virtual void gen_move(CExprOp* left, CExprOp* right, CExprOp* result, std::uint16_t* position, std::int32_t line,
                          std::int32_t high_first) = 0;
};
