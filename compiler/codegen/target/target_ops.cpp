#include "compiler/codegen/target/target_ops.h"

#include <string>

#include "compiler/support/diagnostics.h"

namespace {

const char* const g_op_names[PIC_TARGET_OP_COUNT] = {
    "post_proceed",
    "write_banner",
    "write_include",
    "write_variables_header",
    "write_interrupt_vector",
    "write_default_interrupt",
    "write_reset_vector",
    "write_start_label",
    "write_end",
    "gen_equality",
    "declare_variable",
    "append_increment",
    "append_decrement",
    "gen_negate",
    "gen_bitwise_op",
    "gen_bitwise_assign",
    "gen_logical_not",
    "gen_logical_and",
    "gen_logical_or",
    "gen_add",
    "gen_subtract",
    "gen_compare_borrow",
    "gen_compare_no_borrow",
    "gen_multiply",
    "gen_divide",
    "gen_shift_left",
    "gen_shift_right",
    "gen_shift_left_assign",
    "gen_shift_right_assign",
    "line_clear_w",
    "is_banked_address",
    "bank_select_line",
    "line_goto_string",
    "line_goto",
    "emit_goto_if_bit_set",
    "emit_goto_if_bit_clear",
    "emit_goto_if_zero",
    "emit_goto_if_not_const",
    "emit_test_zero",
    "emit_goto_compare16",
    "emit_goto_if_bit_n_clear",
    "emit_loop_compare_var",
    "emit_loop_compare_const",
    "emit_loop_compare_var2",
    "emit_loop_test_zero",
    "emit_store_w",
    "emit_load_w",
    "emit_test_var",
    "emit_clear_var",
    "line_load_const_text",
    "line_load_const",
    "emit_rotate_right",
    "emit_rotate_left",
    "emit_rotate_left_to_w",
    "line_skip_if_zero_clear",
    "line_skip_if_zero_set",
    "line_skip_if_carry_clear",
    "line_skip_if_carry_set",
    "line_set_carry",
    "line_clear_carry",
    "emit_dec_skip_zero",
    "emit_inc_skip_zero",
    "emit_carry_from_bit_clear",
    "emit_carry_from_bit_set",
    "emit_sub_with_borrow",
    "emit_add_with_carry",
    "emit_inc_if_carry",
    "emit_add_if_carry",
    "line_bank_for_var",
    "emit_set_bit_named",
    "emit_set_bit",
    "emit_clear_bit_named",
    "emit_clear_bit",
    "line_return_string",
    "line_return",
    "line_return_const",
    "emit_save_context",
    "emit_restore_context",
    "line_and_const",
    "emit_add_w_to_var",
    "emit_add_var_to_w",
    "emit_add_const",
    "emit_add_const_text",
    "emit_add_const2",
    "emit_sub_w_from_var",
    "emit_bool_from_w",
    "emit_bool_from_var",
    "emit_increment",
    "emit_decrement",
    "emit_dec_skip_zero_f",
    "emit_complement",
    "emit_complement_to_temp",
    "line_complement_w",
    "fsr_bank_bits_line",
    "gen_move",
    "emit_const_table_read",
};

}  // namespace

const char* target_op_name(int operation) {
    if (operation < 0 || operation >= PIC_TARGET_OP_COUNT) return "";
    return g_op_names[operation];
}

void report_expression_too_long(int line) {
    report_error(line,
                 "The expression is too long: its code needs more than 65534 lines; split it into several statements");
}

void report_missing_operation(const char* class_name, int operation, int line) {
    std::string text = "Internal error ";
    text += class_name ? class_name : "";
    text += "::";
    text += target_op_name(operation);
    report_internal_error(line, text.c_str());
}
