// The code-generator target of the 14-bit PICmicro chips: every operation of
// CTarget answered with assembler source lines (instructions begin with a tab,
// labels stand in the first column, decimal constants are written D'n'), plus
// the constant-table read that only the PIC targets have.
//
// The generated assembly names no processor: the assembler's command line
// gives it.
#pragma once

#include "compiler/codegen/target/target.h"

class CPICTarget : public CTarget {
public:
    CPICTarget();

    // The file around the code and the final pass (CTargetOutput).
    void post_proceed(CAsmFileLines& file, const CCompileOptions& options) override;
    // "\tinclude \"<name>\""; nothing for an empty name.
    void write_include(CAsmFileLines& file, const char* include_file) override;
    // The reset vector, an empty line, "\tORG 4", the interrupt function's
    // lines with "_interrupt__code" after its entry label "_interrupt", and an
    // empty line. Without a code list: "Internal error #pic1" (line 0), and
    // the frame without interrupt code.
    void write_interrupt_vector(CAsmFileLines& file, const CAsmLineList* interrupt_code) override;
    // The reset vector, then a handler at 4 that clears T0IF and returns.
    void write_default_interrupt(CAsmFileLines& file) override;
    // "\tORG 0", "\tclrf PCLATH" when the current chip has more than one code
    // page, "\tgoto start__code".
    void write_reset_vector(CAsmFileLines& file) override;
    void write_end(CAsmFileLines& file) override;

    // The expression generators (CTargetOperations).
    void gen_equality(CExprOp* left, CExprOp* right, CExprOp* result, std::int32_t op, std::int16_t opt_level,
                      std::uint16_t width, std::int32_t line) override;
    void gen_negate(CExprOp* operand, CExprOp* none, CExprOp* result, std::int32_t op, std::uint16_t width,
                    std::int32_t line) override;
    void gen_bitwise_op(CExprOp* left, CExprOp* right, CExprOp* result, std::int32_t op, std::uint16_t width,
                        std::int32_t line) override;
    void gen_bitwise_assign(CExprOp* left, CExprOp* right, CExprOp* result, std::int32_t op, std::uint16_t width,
                            std::int32_t line) override;
    void gen_logical_not(CExprOp* operand, CExprOp* none, CExprOp* result, std::int32_t op, std::uint16_t width,
                         std::int32_t line) override;
    void gen_logical_and(CExprOp* left, CExprOp* right, CExprOp* result, std::int32_t op, std::uint16_t width,
                         std::int32_t line) override;
    void gen_logical_or(CExprOp* left, CExprOp* right, CExprOp* result, std::int32_t op, std::uint16_t width,
                        std::int32_t line) override;
    void gen_add(CExprOp* left, CExprOp* right, CExprOp* result, std::uint16_t width, std::int32_t line) override;
    void gen_subtract(CExprOp* left, CExprOp* right, CExprOp* result, std::uint16_t width, std::int32_t line) override;
    void gen_compare_borrow(CExprOp* left, CExprOp* right, CExprOp* result, std::uint16_t width,
                            std::int32_t line) override;
    void gen_compare_no_borrow(CExprOp* left, CExprOp* right, CExprOp* result, std::uint16_t width,
                               std::int32_t line) override;
    void gen_shift_left(CExprOp* left, CExprOp* count, CExprOp* result, std::uint16_t width,
                        std::int32_t line) override;
    void gen_shift_right(CExprOp* left, CExprOp* count, CExprOp* result, std::uint16_t width,
                         std::int32_t line) override;
    void gen_shift_left_assign(CExprOp* left, CExprOp* count, CExprOp* result, std::uint16_t width,
                               std::int32_t line) override;
    void gen_shift_right_assign(CExprOp* left, CExprOp* count, CExprOp* result, std::uint16_t width,
                                std::int32_t line) override;
    void gen_move(CExprOp* left, CExprOp* right, CExprOp* result, std::uint16_t* position, std::int32_t line,
                  std::int32_t high_first) override;

    // Where the data lives (CTargetLayout).
    // One line: the name padded with blanks to 31 characters (a longer name
    // followed by one blank), then "equ 0x%02x" with the address. The size is
    // not used. A line longer than 255 characters is refused with the error
    // "Name too long" (line 0) and a null result.
    CLineArrayPtr declare_variable(const char* name, std::uint16_t address, std::uint16_t size) override;
    // -1 for every address: the bank-select pass adds the PIC's bank lines.
    std::int16_t bank_select_line(std::uint16_t address, std::string& buffer) override;
    // Empty: no bank line.
    void line_bank_for_var(const char* name, CStr& out) override;
    // "PCL".
    const char* program_counter_name() override;
    // "<name>+D'<index>'", also for index 0.
    void element_operand(const char* name, std::int32_t index, std::string& buffer) override;
    // "\tirp <name>" on a chip with more than two RAM banks (the bank pass
    // turns it into the IRP bit), else empty.
    void line_indirect_bank_for_var(const char* name, CStr& out) override;
    void line_reselect_indirect_bank(const char* name, CStr& out) override;
    // _int_save_cont_W, _STATUS, _FSR and _PCLATH.
    std::vector<std::string> context_save_cells() override;
    // 8 words.
    std::uint16_t const_dispatch_entry_size() override;

    // The built-in functions and the compiler's own routines (CTargetBuiltins).
    // "_PIC".
    const char* family_macro() override;
    // 1: the PIC chips have no turbo mode.
    std::int32_t ignores_turbo_mode() override;

    // Jumps, tests, calls and returns (CTargetControlFlow).
    void line_goto_string(const char* label, CStr& out) override;
    void line_goto(const char* label, std::string& buffer) override;
    CLineArrayPtr emit_goto_if_bit_set(const char* name, std::uint16_t bit, const char* label) override;
    CLineArrayPtr emit_goto_if_bit_clear(const char* name, std::uint16_t bit, const char* label) override;
    CLineArrayPtr emit_goto_if_zero(const char* label, std::int32_t is16) override;
    CLineArrayPtr emit_goto_if_not_const(const char* label, std::int32_t is16, std::uint16_t value) override;
    CLineArrayPtr emit_test_zero() override;
    CLineArrayPtr emit_goto_compare16(const char* name, const char* label, std::int32_t is16) override;
    CLineArrayPtr emit_goto_if_bit_n_clear(CVariable* variable, std::uint16_t mask, const char* label) override;
    CLineArrayPtr emit_loop_compare_var(CVariable* a, CVariable* b, const char* label) override;
    CLineArrayPtr emit_loop_compare_const(CVariable* variable, std::uint16_t value, const char* label) override;
    CLineArrayPtr emit_loop_compare_var2(CVariable* a, CVariable* b, const char* label) override;
    CLineArrayPtr emit_loop_test_zero(CVariable* variable, std::uint16_t value, const char* label) override;
    void line_skip_if_zero_clear(CStr& out) override;
    void line_skip_if_zero_set(CStr& out) override;
    void line_skip_if_carry_clear(CStr& out) override;
    void line_skip_if_carry_set(CStr& out) override;
    CLineArrayPtr emit_dec_skip_zero(const char* name) override;
    CLineArrayPtr emit_inc_skip_zero(const char* name) override;
    void line_return_string(CStr& out, std::int32_t interrupt) override;
    void line_return(std::string& buffer, std::int32_t interrupt) override;
    // The value's low byte.
    void line_return_const(std::uint16_t value, std::string& buffer) override;
    CLineArrayPtr emit_dec_skip_zero_f(const char* name) override;
    // With the index of a constant-table entry in W, sets PCLATH for
    // the computed jump into the table at the label; W is changed. Lines end
    // in "\r\n".
    CLineArrayPtr emit_const_table_read(const char* table) override;
    // With a 16-bit index: PCLATH gets the table's high byte, the index's
    // high byte and the carry of the low bytes.
    CLineArrayPtr emit_wide_const_table_read(const char* table) override;
    // On the 12-bit chips the return instruction carries no W: the result
    // goes through the cell C5X_tmp ("\tmovwf _C5X_tmp", "\tmovf _C5X_tmp, W").
    CLineArrayPtr emit_store_call_result() override;
    CLineArrayPtr emit_load_call_result() override;
    // The line's instruction, in any case, as the instruction table's row
    // says: a return from the interrupt ("retfie"), any return, a jump.
    std::int32_t is_interrupt_return_line(const char* line) override;
    std::int32_t is_return_line(const char* line) override;
    std::int32_t is_jump_line(const char* line) override;
    // btfss, btfsc, decfsz, incfsz.
    std::int32_t is_skip_mnemonic(const char* mnemonic) override;
    // 8 bits: 4, 16 bits: 10.
    std::uint16_t saved_by_loop_compare_const(std::uint16_t width) override;
    // 8 bits: 8, 16 bits: 10.
    std::uint16_t saved_by_loop_test_zero(std::uint16_t width) override;
    // "\tbtfsc <name>, <bit>".
    void line_skip_if_bit_clear(const char* name, std::uint16_t bit, std::string& buffer) override;

    // The lines that move and compute data (CTargetEmitters).
    void line_clear_w(std::string& buffer) override;
    CLineArrayPtr emit_store_w(const char* name, std::uint16_t offset) override;
    CLineArrayPtr emit_load_w(const char* name, std::uint16_t offset) override;
    CLineArrayPtr emit_test_var(const char* name, std::uint16_t offset) override;
    CLineArrayPtr emit_clear_var(const char* name, std::uint16_t offset) override;
    void line_load_const_text(const char* text, std::string& buffer) override;
    // The whole 16-bit value: 300 gives "\tmovlw D'300'".
    void line_load_const(std::uint16_t value, std::string& buffer) override;
    CLineArrayPtr emit_rotate_right(const char* name) override;
    CLineArrayPtr emit_rotate_left(const char* name) override;
    CLineArrayPtr emit_rotate_left_to_w(const char* name) override;
    void line_set_carry(CStr& out) override;
    void line_clear_carry(CStr& out) override;
    CLineArrayPtr emit_carry_from_bit_clear(const char* name, std::uint16_t bit) override;
    CLineArrayPtr emit_carry_from_bit_set(const char* name, std::uint16_t bit) override;
    CLineArrayPtr emit_sub_with_borrow(const char* source, const char* control_suffix,
                                       const char* destination) override;
    CLineArrayPtr emit_add_with_carry(const char* source, const char* control_suffix, const char* destination) override;
    CLineArrayPtr emit_inc_if_carry(const char* name) override;
    CLineArrayPtr emit_add_if_carry(const char* name) override;
    CLineArrayPtr emit_set_bit_named(const char* name, const char* bit_name) override;
    CLineArrayPtr emit_set_bit(const char* name, std::uint16_t bit) override;
    CLineArrayPtr emit_clear_bit_named(const char* name, const char* bit_name) override;
    CLineArrayPtr emit_clear_bit(const char* name, std::uint16_t bit) override;
    CLineArrayPtr emit_save_context() override;
    CLineArrayPtr emit_restore_context() override;
    // The value's low byte.
    void line_and_const(std::uint16_t value, std::string& buffer) override;
    CLineArrayPtr emit_add_w_to_var(const char* name) override;
    CLineArrayPtr emit_add_var_to_w(const char* name) override;
    // The value's low byte.
    CLineArrayPtr emit_add_const(std::int32_t value) override;
    CLineArrayPtr emit_add_const_text(const char* text) override;
    // Adds 256 minus the value's low byte: W becomes W minus the value.
    CLineArrayPtr emit_add_const2(std::int32_t value) override;
    CLineArrayPtr emit_sub_w_from_var(const char* name) override;
    CLineArrayPtr emit_bool_from_w(std::uint16_t width) override;
    CLineArrayPtr emit_bool_from_var(const char* name, std::uint16_t width) override;
    CLineArrayPtr emit_increment(const char* name, std::uint16_t width) override;
    CLineArrayPtr emit_decrement(const char* name, std::uint16_t width) override;
    CLineArrayPtr emit_complement(const char* name, std::uint16_t width) override;
    CLineArrayPtr emit_complement_to_temp(const char* name, std::uint16_t width) override;
    void line_complement_w(std::string& buffer) override;
    // "\tmovlw <name>": the symbol itself, not a D'' number.
    void line_load_address(const char* name, std::string& buffer) override;
    // "\tclrf PCLATH" on a chip with more than one code page.
    CLineArrayPtr emit_page_select_reset() override;
};
