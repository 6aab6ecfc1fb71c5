// The lines by which a target's code goes elsewhere: jumps, tests and skips,
// the special loop tests, calls and returns, the reads of constant and string
// tables, and the recognising of such lines in a finished body. Lines come
// as described in target.h.
#pragma once

#include <cstdint>
#include <string>

#include "compiler/codegen/target/line_array.h"

class CStr;
class CVariable;

class CTargetControlFlow {
public:
    virtual ~CTargetControlFlow() = default;

    // A jump to the label (string, buffer).
    virtual void line_goto_string(const char* label, CStr& out) = 0;
    virtual void line_goto(const char* label, std::string& buffer) = 0;
    // Jump when the bit of the register is set / clear.
    virtual CLineArrayPtr emit_goto_if_bit_set(const char* name, std::uint16_t bit, const char* label) = 0;
    virtual CLineArrayPtr emit_goto_if_bit_clear(const char* name, std::uint16_t bit, const char* label) = 0;
    // Tests and conditional jumps of the value just computed: W, and for a
    // 16-bit value (is16) its high byte in the first free temporary. Lines
    // end in "\r\n".
    // A jump to the label when the value is zero.
    virtual CLineArrayPtr emit_goto_if_zero(const char* label, std::int32_t is16) = 0;
    // A jump to the label when the value differs from the constant (the
    // test of one case of a switch).
    virtual CLineArrayPtr emit_goto_if_not_const(const char* label, std::int32_t is16, std::uint16_t value) = 0;
    // The 8-bit value tested: the caller's next line runs only when it is
    // not zero.
    virtual CLineArrayPtr emit_test_zero() = 0;
    // The value compared with the variable: a jump to the label by their
    // order.
    virtual CLineArrayPtr emit_goto_compare16(const char* name, const char* label, std::int32_t is16) = 0;

    // The short forms of a condition of variables and constants, each a
    // jump to the label (the condition's false label) when the condition
    // does not hold; lines end in "\r\n". A null result: no special form,
    // the caller generates the general code.
    // (variable & mask) with a mask of one bit: a jump when the bit is clear.
    virtual CLineArrayPtr emit_goto_if_bit_n_clear(CVariable* variable, std::uint16_t mask, const char* label) = 0;
    // a == b: a jump when they differ.
    virtual CLineArrayPtr emit_loop_compare_var(CVariable* a, CVariable* b, const char* label) = 0;
    // variable == value: a jump when they differ.
    virtual CLineArrayPtr emit_loop_compare_const(CVariable* variable, std::uint16_t value, const char* label) = 0;
    // a != b: a jump when they are equal.
    virtual CLineArrayPtr emit_loop_compare_var2(CVariable* a, CVariable* b, const char* label) = 0;
    // variable != value: a jump when they are equal.
    virtual CLineArrayPtr emit_loop_test_zero(CVariable* variable, std::uint16_t value, const char* label) = 0;
    // The instructions that the special loop tests of a variable against a
    // constant save over the general code (width 8 or 16).
    virtual std::uint16_t saved_by_loop_compare_const(std::uint16_t width) = 0;
    virtual std::uint16_t saved_by_loop_test_zero(std::uint16_t width) = 0;

    // Skips on the zero and carry flags (as strings).
    virtual void line_skip_if_zero_clear(CStr& out) = 0;
    virtual void line_skip_if_zero_set(CStr& out) = 0;
    virtual void line_skip_if_carry_clear(CStr& out) = 0;
    virtual void line_skip_if_carry_set(CStr& out) = 0;
    // Skips the next instruction when bit `bit` of the register `name` is
    // clear (buffer): the sampling of an input pin.
    virtual void line_skip_if_bit_clear(const char* name, std::uint16_t bit, std::string& buffer) = 0;
    // Counting loops: the variable decremented or incremented, the next
    // instruction skipped when it reaches zero (emit_dec_skip_zero_f: the
    // decrement written with the destination F where the syntax names one).
    virtual CLineArrayPtr emit_dec_skip_zero(const char* name) = 0;
    virtual CLineArrayPtr emit_inc_skip_zero(const char* name) = 0;
    virtual CLineArrayPtr emit_dec_skip_zero_f(const char* name) = 0;

    // The call of a routine (buffer).
    virtual void line_call(const char* name, std::string& buffer) = 0;
    // Returns. interrupt: non-zero for the return from an interrupt.
    virtual void line_return_string(CStr& out, std::int32_t interrupt) = 0;
    virtual void line_return(std::string& buffer, std::int32_t interrupt) = 0;
    virtual void line_return_const(std::uint16_t value, std::string& buffer) = 0;
    // Non-zero when "return <number>;" in a char function is best the one
    // line_return_const line.
    virtual std::int32_t has_short_return_const() = 0;
    // A value-returning function's result on the way out (before the return)
    // and on the way back (after the call), where the return instruction
    // cannot carry it in W; null when W carries it.
    virtual CLineArrayPtr emit_store_call_result() = 0;
    virtual CLineArrayPtr emit_load_call_result() = 0;

    // With the index of a constant-table entry in W, the lines that
    // prepare the computed jump into the table at the label (lines end in
    // "\r\n"); W is changed. Null: the call alone reaches the entry.
    virtual CLineArrayPtr emit_const_table_read(const char* table) = 0;
    // The same for a table of more than 256 entries, whose index is 16 bits:
    // its low byte in W, its high byte in the first free temporary. The lines
    // leave the low byte in W for the call and release nothing (lines end in
    // "\r\n"). Null: the target cannot read such a table.
    virtual CLineArrayPtr emit_wide_const_table_read(const char* table) = 0;
    // Lines of a string table that reads program memory without a computed
    // jump, lines end in "\r\n"; number is the table's number. Null when the
    // target has no such form.
    virtual CLineArrayPtr emit_native_string_table(std::int32_t number) = 0;

    // Recognising the body's last instruction line: a return from the
    // interrupt, any return, a jump.
    virtual std::int32_t is_interrupt_return_line(const char* line) = 0;
    virtual std::int32_t is_return_line(const char* line) = 0;
    virtual std::int32_t is_jump_line(const char* line) = 0;
    // Non-zero for the mnemonic (in lower case) of a conditional skip, an
    // instruction that may step over the next one.
    virtual std::int32_t is_skip_mnemonic(const char* mnemonic) = 0;
};
