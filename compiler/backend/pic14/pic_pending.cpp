// CPICTarget: the operations whose 14-bit bodies are not written yet (the
// final pass, the expression generators, the compare-and-branch and loop
// tests, the boolean and move generators). Each reports an internal error
// that names it, so that a compile which reaches one fails instead of
// producing wrong code; the line-array operations give no lines.
#include "compiler/backend/pic14/pic_target.h"

#include "compiler/backend/target/target_ops.h"

namespace {

// Goes into each report, so that the error can tell which target lacks the operation.
const char* const CLASS_NAME = "CPICTarget";

// The slot alone tells the report which operation was reached, so each method has to pass the TOP_
// number of its own name. line is 0 where the method is given none.
void missing(int slot, std::int32_t line) { report_missing_operation(CLASS_NAME, slot, line); }

}  // namespace

// The operands stay unnamed because nothing reads them: no line is generated and no operand
// changes. Only line is used, to place the report.
void CPICTarget::gen_equality(CExprOp*, CExprOp*, CExprOp*, std::int32_t, std::int16_t,
                              std::uint16_t, std::int32_t line) {
    missing(TOP_GEN_EQUALITY, line);
}

void CPICTarget::gen_negate(CExprOp*, CExprOp*, CExprOp*, std::int32_t, std::uint16_t,
                            std::int32_t line) {
    missing(TOP_GEN_NEGATE, line);
}

void CPICTarget::gen_bitwise_op(CExprOp*, CExprOp*, CExprOp*, std::int32_t, std::uint16_t,
                                std::int32_t line) {
    missing(TOP_GEN_BITWISE_OP, line);
}

// Has the same parameter types as gen_bitwise_op but its own slot, so the report tells the two
// apart.
void CPICTarget::gen_bitwise_assign(CExprOp*, CExprOp*, CExprOp*, std::int32_t, std::uint16_t,
                                    std::int32_t line) {
    missing(TOP_GEN_BITWISE_ASSIGN, line);
}

void CPICTarget::gen_logical_not(CExprOp*, CExprOp*, CExprOp*, std::int32_t, std::uint16_t,
                                 std::int32_t line) {
    missing(TOP_GEN_LOGICAL_NOT, line);
}

void CPICTarget::gen_logical_and(CExprOp*, CExprOp*, CExprOp*, std::int32_t, std::uint16_t,
                                 std::int32_t line) {
    missing(TOP_GEN_LOGICAL_AND, line);
}

void CPICTarget::gen_logical_or(CExprOp*, CExprOp*, CExprOp*, std::int32_t, std::uint16_t,
                                std::int32_t line) {
    missing(TOP_GEN_LOGICAL_OR, line);
}

// From here to gen_shift_right_assign a single number stands before line, where the generators
// above take at least two.
void CPICTarget::gen_add(CExprOp*, CExprOp*, CExprOp*, std::uint16_t, std::int32_t line) {
    missing(TOP_GEN_ADD, line);
}

void CPICTarget::gen_subtract(CExprOp*, CExprOp*, CExprOp*, std::uint16_t, std::int32_t line) {
    missing(TOP_GEN_SUBTRACT, line);
}

// This and gen_compare_no_borrow report separately, so the error shows which sense of the borrow
// was asked for.
void CPICTarget::gen_compare_borrow(CExprOp*, CExprOp*, CExprOp*, std::uint16_t,
                                    std::int32_t line) {
    missing(TOP_GEN_COMPARE_BORROW, line);
}

void CPICTarget::gen_compare_no_borrow(CExprOp*, CExprOp*, CExprOp*, std::uint16_t,
                                       std::int32_t line) {
    missing(TOP_GEN_COMPARE_NO_BORROW, line);
}

void CPICTarget::gen_shift_left(CExprOp*, CExprOp*, CExprOp*, std::uint16_t,
                                std::int32_t line) {
    missing(TOP_GEN_SHIFT_LEFT, line);
}

void CPICTarget::gen_shift_right(CExprOp*, CExprOp*, CExprOp*, std::uint16_t,
                                 std::int32_t line) {
    missing(TOP_GEN_SHIFT_RIGHT, line);
}

// The assigning shifts don't fall back on the plain ones; each has a slot of its own.
void CPICTarget::gen_shift_left_assign(CExprOp*, CExprOp*, CExprOp*, std::uint16_t,
                                       std::int32_t line) {
    missing(TOP_GEN_SHIFT_LEFT_ASSIGN, line);
}

void CPICTarget::gen_shift_right_assign(CExprOp*, CExprOp*, CExprOp*, std::uint16_t,
                                        std::int32_t line) {
    missing(TOP_GEN_SHIFT_RIGHT_ASSIGN, line);
}

// Here line is the last parameter but one, and the number after it stays unnamed. Nothing is
// written through the std::uint16_t pointer, so the caller's value stays as it was.
void CPICTarget::gen_move(CExprOp*, CExprOp*, CExprOp*, std::uint16_t*, std::int32_t line,
                          std::int32_t) {
    missing(TOP_GEN_MOVE, line);
}

// The operations from here on return their lines instead of taking a line number, so the report
// carries 0. The null pointer stands for no lines, and a caller has to test it before reading any.
CLineArrayPtr CPICTarget::emit_goto_if_zero(const char*, std::int32_t) {
    missing(TOP_EMIT_GOTO_IF_ZERO, 0);
    return nullptr;
}

CLineArrayPtr CPICTarget::emit_goto_if_not_const(const char*, std::int32_t, std::uint16_t) {
    missing(TOP_EMIT_GOTO_IF_NOT_CONST, 0);
    return nullptr;
}

// With no operand and no line number, the slot is all that the report can pass on.
CLineArrayPtr CPICTarget::emit_test_zero() {
    missing(TOP_EMIT_TEST_ZERO, 0);
    return nullptr;
}

CLineArrayPtr CPICTarget::emit_goto_compare16(const char*, const char*, std::int32_t) {
    missing(TOP_EMIT_GOTO_COMPARE16, 0);
    return nullptr;
}

// Neither the variable nor the bit number is looked at, so the report is the same for every bit.
CLineArrayPtr CPICTarget::emit_goto_if_bit_n_clear(CVariable*, std::uint16_t, const char*) {
    missing(TOP_EMIT_GOTO_IF_BIT_N_CLEAR, 0);
    return nullptr;
}

CLineArrayPtr CPICTarget::emit_loop_compare_var(CVariable*, CVariable*, const char*) {
    missing(TOP_EMIT_LOOP_COMPARE_VAR, 0);
    return nullptr;
}

CLineArrayPtr CPICTarget::emit_loop_compare_const(CVariable*, std::uint16_t, const char*) {
    missing(TOP_EMIT_LOOP_COMPARE_CONST, 0);
    return nullptr;
}

// Takes the same arguments as emit_loop_compare_var; only the slot keeps the two apart in a
// report.
CLineArrayPtr CPICTarget::emit_loop_compare_var2(CVariable*, CVariable*, const char*) {
    missing(TOP_EMIT_LOOP_COMPARE_VAR2, 0);
    return nullptr;
}

// Shares its parameter types with emit_loop_compare_const, so the compiler would not notice if the
// two slots were exchanged.
CLineArrayPtr CPICTarget::emit_loop_test_zero(CVariable*, std::uint16_t, const char*) {
    missing(TOP_EMIT_LOOP_TEST_ZERO, 0);
    return nullptr;
}

// No line is produced, so nothing here changes W or turns it into a truth value.
CLineArrayPtr CPICTarget::emit_bool_from_w(std::uint16_t) {
    missing(TOP_EMIT_BOOL_FROM_W, 0);
    return nullptr;
}

// Reports apart from emit_bool_from_w, so the error shows whether the value was to come from W or
// from a named variable.
CLineArrayPtr CPICTarget::emit_bool_from_var(const char*, std::uint16_t) {
    missing(TOP_EMIT_BOOL_FROM_VAR, 0);
    return nullptr;
}
