// The code-generator target's operations by number, so that an internal-error
// report can name the operation whose answer went wrong ("Internal error
// CPICTarget::gen_add"). The numbers only index the table of names; they are
// no positions in any class.
#pragma once

enum : int {
    TOP_POST_PROCEED = 0,
    TOP_WRITE_BANNER = 1,
    TOP_WRITE_INCLUDE = 2,
    TOP_WRITE_VARIABLES_HEADER = 3,
    TOP_WRITE_INTERRUPT_VECTOR = 4,
    TOP_WRITE_DEFAULT_INTERRUPT = 5,
    TOP_WRITE_RESET_VECTOR = 6,
    TOP_WRITE_START_LABEL = 7,
    TOP_WRITE_END = 8,
    TOP_GEN_EQUALITY = 9,
    TOP_DECLARE_VARIABLE = 10,
    TOP_APPEND_INCREMENT = 11,
    TOP_APPEND_DECREMENT = 12,
    TOP_GEN_NEGATE = 13,
    TOP_GEN_BITWISE_OP = 14,
    TOP_GEN_BITWISE_ASSIGN = 15,
    TOP_GEN_LOGICAL_NOT = 16,
    TOP_GEN_LOGICAL_AND = 17,
    TOP_GEN_LOGICAL_OR = 18,
    TOP_GEN_ADD = 19,
    TOP_GEN_SUBTRACT = 20,
    TOP_GEN_COMPARE_BORROW = 21,
    TOP_GEN_COMPARE_NO_BORROW = 22,
    TOP_GEN_MULTIPLY = 23,
    TOP_GEN_DIVIDE = 24,
    TOP_GEN_SHIFT_LEFT = 25,
    TOP_GEN_SHIFT_RIGHT = 26,
    TOP_GEN_SHIFT_LEFT_ASSIGN = 27,
    TOP_GEN_SHIFT_RIGHT_ASSIGN = 28,
    TOP_LINE_CLEAR_W = 29,
    TOP_IS_BANKED_ADDRESS = 30,
    TOP_BANK_SELECT_LINE = 31,
    TOP_LINE_GOTO_STRING = 32,
    TOP_LINE_GOTO = 33,
    TOP_EMIT_GOTO_IF_BIT_SET = 34,
    TOP_EMIT_GOTO_IF_BIT_CLEAR = 35,
    TOP_EMIT_GOTO_IF_ZERO = 36,
    TOP_EMIT_GOTO_IF_NOT_CONST = 37,
    TOP_EMIT_TEST_ZERO = 38,
    TOP_EMIT_GOTO_COMPARE16 = 39,
    TOP_EMIT_GOTO_IF_BIT_N_CLEAR = 40,
    TOP_EMIT_LOOP_COMPARE_VAR = 41,
    TOP_EMIT_LOOP_COMPARE_CONST = 42,
    TOP_EMIT_LOOP_COMPARE_VAR2 = 43,
    TOP_EMIT_LOOP_TEST_ZERO = 44,
    TOP_EMIT_STORE_W = 45,
    TOP_EMIT_LOAD_W = 46,
    TOP_EMIT_TEST_VAR = 47,
    TOP_EMIT_CLEAR_VAR = 48,
    TOP_LINE_LOAD_CONST_TEXT = 49,
    TOP_LINE_LOAD_CONST = 50,
    TOP_EMIT_ROTATE_RIGHT = 51,
    TOP_EMIT_ROTATE_LEFT = 52,
    TOP_EMIT_ROTATE_LEFT_TO_W = 53,
    TOP_LINE_SKIP_IF_ZERO_CLEAR = 54,
    TOP_LINE_SKIP_IF_ZERO_SET = 55,
    TOP_LINE_SKIP_IF_CARRY_CLEAR = 56,
    TOP_LINE_SKIP_IF_CARRY_SET = 57,
    TOP_LINE_SET_CARRY = 58,
    TOP_LINE_CLEAR_CARRY = 59,
    TOP_EMIT_DEC_SKIP_ZERO = 60,
    TOP_EMIT_INC_SKIP_ZERO = 61,
    TOP_EMIT_CARRY_FROM_BIT_CLEAR = 62,
    TOP_EMIT_CARRY_FROM_BIT_SET = 63,
    TOP_EMIT_SUB_WITH_BORROW = 64,
    TOP_EMIT_ADD_WITH_CARRY = 65,
    TOP_EMIT_INC_IF_CARRY = 66,
    TOP_EMIT_ADD_IF_CARRY = 67,
    TOP_LINE_BANK_FOR_VAR = 68,
    TOP_EMIT_SET_BIT_NAMED = 69,
    TOP_EMIT_SET_BIT = 70,
    TOP_EMIT_CLEAR_BIT_NAMED = 71,
    TOP_EMIT_CLEAR_BIT = 72,
    TOP_LINE_RETURN_STRING = 73,
    TOP_LINE_RETURN = 74,
    TOP_LINE_RETURN_CONST = 75,
    TOP_EMIT_SAVE_CONTEXT = 76,
    TOP_EMIT_RESTORE_CONTEXT = 77,
    TOP_LINE_AND_CONST = 78,
    TOP_EMIT_ADD_W_TO_VAR = 79,
    TOP_EMIT_ADD_VAR_TO_W = 80,
    TOP_EMIT_ADD_CONST = 81,
    TOP_EMIT_ADD_CONST_TEXT = 82,
    TOP_EMIT_ADD_CONST2 = 83,
    TOP_EMIT_SUB_W_FROM_VAR = 84,
    TOP_EMIT_BOOL_FROM_W = 85,
    TOP_EMIT_BOOL_FROM_VAR = 86,
    TOP_EMIT_INCREMENT = 87,
    TOP_EMIT_DECREMENT = 88,
    TOP_EMIT_DEC_SKIP_ZERO_F = 89,
    TOP_EMIT_COMPLEMENT = 90,
    TOP_EMIT_COMPLEMENT_TO_TEMP = 91,
    TOP_LINE_COMPLEMENT_W = 92,
    TOP_FSR_BANK_BITS_LINE = 93,
    TOP_GEN_MOVE = 94,
    // Only the PIC targets read a constant table with lines of their own;
    // the others' answer is no lines, so it stays outside the shared count.
    TOP_EMIT_CONST_TABLE_READ = 95,
};

// The operations every target answers (numbers 0 to 94) and those of the PIC
// targets (0 to 95).
inline constexpr int TARGET_OP_COUNT = 95;
inline constexpr int PIC_TARGET_OP_COUNT = 96;

// The name of the operation of that number ("gen_add" for TOP_GEN_ADD); ""
// for a number outside 0 to 95.
const char* target_op_name(int operation);

// "Internal error <class>::<operation>", reported at the line through
// report_internal_error: the answer of an operation whose body this target
// does not have.
void report_missing_operation(const char* class_name, int operation, int line);

// The code of one expression outgrows the 65534 lines that its record holds
// (a chain of thousands of operators): the user's program is at fault, not
// the compiler, so the report says what to change.
void report_expression_too_long(int line);
