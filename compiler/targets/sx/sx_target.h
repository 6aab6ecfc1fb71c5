// The code-generator target of the SX chips: every operation of CTarget
// answered with native SX assembly (destination first, literals marked '#',
// status bits as register 3 with a bit number: 3.0 carry, 3.2 zero), plus
// its own final pass over the bank lines.
//
// Every line-array operation that names a variable starts with "\tbank
// <name>" unless the name is one of the SX's predefined registers; the back
// end later makes each bank line numeric or removes it.
#pragma once

#include <vector>

#include "compiler/codegen/target/target.h"

class CSXTarget : public CTarget {
public:
    CSXTarget();

    // The current chip is an SX48/52: sixteen banks of 16 registers, selected
    // by FSR bits 7-4, of which a bank line sets bits 6-4.
    static bool has_sixteen_register_banks();
    // The SX target's own step of its final pass: the bank lines that select
    // the bank already selected are removed from the finished file.
    virtual void remove_redundant_bank_lines(CAsmFileLines& file);

    // The file around the code and the final pass (CTargetOutput).
    void post_proceed(CAsmFileLines& file, const CCompileOptions& options) override;
    // The whole named file followed by an empty line; without a name the
    // default configuration: a comment and the chip's DEVICE line (none on
    // the SX48BD and SX52BD). A file that cannot be read fails the compile.
    void write_include(CAsmFileLines& file, const char* include_file) override;
    // The title line and "org $<first register>".
    void write_variables_header(CAsmFileLines& file, std::uint16_t first_register) override;
    // The reset line, "\torg 0", the interrupt function's lines with
    // "_interrupt__code" after its entry label, and an empty line. Without
    // a code list: "Internal error #sx1".
    void write_interrupt_vector(CAsmFileLines& file, const CAsmLineList* interrupt_code) override;
    // The reset line, "\torg 0" and "\treti".
    void write_default_interrupt(CAsmFileLines& file) override;
    void write_reset_vector(CAsmFileLines& file) override;
    // ";end": the SX file has no END directive.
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
    // The name padded to 31 characters, " equ " and the register within its
    // 32-register window, then the window's comment. A line longer than 255
    // characters is refused with "Name too long" (line 0) and a null result.
    CLineArrayPtr declare_variable(const char* name, std::uint16_t address, std::uint16_t size) override;
    // From address 16 on.
    std::int32_t is_banked_address(std::uint16_t address) override;
    // The banked upper half of a window of banks 0 to 7: "\tbank 0X0h".
    std::int16_t bank_select_line(std::uint16_t address, std::string& buffer) override;
    // "\tbank <name>", also for a predefined register.
    void line_bank_for_var(const char* name, CStr& out) override;
    // "\tor w, #<bank * 32>" for banks 1 to 7.
    std::int16_t fsr_bank_bits_line(std::uint16_t address, std::string& buffer) override;
    // "PC".
    const char* program_counter_name() override;
    // "<name>+<index>".
    void element_operand(const char* name, std::int32_t index, std::string& buffer) override;
    // "\tbankfsr <name>": the back end turns it into the FSR's bank bits.
    void line_bank_for_fsr(const char* name, CStr& out) override;
    // SX48/52: "\tbank <name>" after the store to FSR. Their bank lines set
    // FSR bits 6-4 to the bank a direct access of the variable reaches; W
    // gave FSR the register within its bank (bits 3-0, bit 7 clear).
    // Elsewhere none: the bankfsr line gave W the bank bits.
    void line_indirect_bank_for_var(const char* name, CStr& out) override;
    // "\tbank <name>": the bank line sets FSR's bank bits and keeps the rest.
    void line_reselect_indirect_bank(const char* name, CStr& out) override;
    // The chip saves W, STATUS and FSR itself: no cells.
    std::vector<std::string> context_save_cells() override;
    // 3 words.
    std::uint16_t const_dispatch_entry_size() override;

    // The built-in functions and the compiler's own routines (CTargetBuiltins).
    // "_SX".
    const char* family_macro() override;
    // 0: the SX chips run in turbo mode or not.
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
    // Jumps when the two are equal, at 8 and 16 bits.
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
    // The table read by iread: the pointer cell, the table's address added,
    // the high bits into M, iread and the return.
    CLineArrayPtr emit_native_string_table(std::int32_t number) override;
    // 1: "retw" returns the number.
    std::int32_t has_short_return_const() override;
    // The line's instruction, in any case, as the instruction table's row
    // says: a return from the interrupt ("reti", "retiw"), any return, a jump.
    std::int32_t is_interrupt_return_line(const char* line) override;
    std::int32_t is_return_line(const char* line) override;
    std::int32_t is_jump_line(const char* line) override;
    // sb, snb, decsz, incsz, movsz.
    std::int32_t is_skip_mnemonic(const char* mnemonic) override;
    // 8 bits: 6, 16 bits: 16.
    std::uint16_t saved_by_loop_compare_const(std::uint16_t width) override;
    // 8 bits: 6, 16 bits: 10.
    std::uint16_t saved_by_loop_test_zero(std::uint16_t width) override;
    // "\tsnb <name>.<bit>".
    void line_skip_if_bit_clear(const char* name, std::uint16_t bit, std::string& buffer) override;

    // The lines that move and compute data (CTargetEmitters).
    void line_clear_w(std::string& buffer) override;
    CLineArrayPtr emit_store_w(const char* name, std::uint16_t offset) override;
    CLineArrayPtr emit_load_w(const char* name, std::uint16_t offset) override;
    CLineArrayPtr emit_test_var(const char* name, std::uint16_t offset) override;
    CLineArrayPtr emit_clear_var(const char* name, std::uint16_t offset) override;
    void line_load_const_text(const char* text, std::string& buffer) override;
    // The whole 16-bit value: 300 gives "\tmov w, #300".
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
    // None: the chip keeps its context itself.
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
    // "\tmov w, #<name>".
    void line_load_address(const char* name, std::string& buffer) override;
};
