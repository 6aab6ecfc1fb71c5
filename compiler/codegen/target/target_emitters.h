// The lines by which a target's code moves, computes and changes data: loads
// and stores of W, constants, additions and subtractions with their carries,
// rotations, single bits, increments and complements, and the saving of the
// context around an interrupt. Lines come as described in target.h.
#pragma once

#include <cstdint>
#include <string>

#include "compiler/codegen/target/line_array.h"

class CStr;

class CTargetEmitters {
public:
    virtual ~CTargetEmitters() = default;

    // Clears W (into the buffer).
    virtual void line_clear_w(std::string& buffer) = 0;
    // Moves, tests and clears of the byte at name + offset (0 for the first
    // byte): the byte takes W, W takes the byte, the zero flag tells whether
    // the byte is zero, the byte becomes zero.
    virtual CLineArrayPtr emit_store_w(const char* name, std::uint16_t offset) = 0;
    virtual CLineArrayPtr emit_load_w(const char* name, std::uint16_t offset) = 0;
    virtual CLineArrayPtr emit_test_var(const char* name, std::uint16_t offset) = 0;
    virtual CLineArrayPtr emit_clear_var(const char* name, std::uint16_t offset) = 0;
    // Loads a constant into W (into the buffer).
    virtual void line_load_const_text(const char* text, std::string& buffer) = 0;
    virtual void line_load_const(std::uint16_t value, std::string& buffer) = 0;
    // Rotations through the carry: the variable itself right or left, and
    // the variable rotated left into W.
    virtual CLineArrayPtr emit_rotate_right(const char* name) = 0;
    virtual CLineArrayPtr emit_rotate_left(const char* name) = 0;
    virtual CLineArrayPtr emit_rotate_left_to_w(const char* name) = 0;
    // Setting and clearing the carry (as strings).
    virtual void line_set_carry(CStr& out) = 0;
    virtual void line_clear_carry(CStr& out) = 0;
    // The carry arithmetic of multi-byte values.
    // The carry cleared / set when the bit of the register is set.
    virtual CLineArrayPtr emit_carry_from_bit_clear(const char* name, std::uint16_t bit) = 0;
    virtual CLineArrayPtr emit_carry_from_bit_set(const char* name, std::uint16_t bit) = 0;
    // The next byte of a multi-byte subtraction or addition: the source
    // byte (held in W), with the borrow or carry of the byte before,
    // subtracted from / added to the destination. control_suffix: null, or
    // the sign and digit of a control line placed before the last line.
    virtual CLineArrayPtr emit_sub_with_borrow(const char* source, const char* control_suffix,
                                               const char* destination) = 0;
    virtual CLineArrayPtr emit_add_with_carry(const char* source, const char* control_suffix,
                                              const char* destination) = 0;
    // The variable incremented / W added to it when the carry is set.
    virtual CLineArrayPtr emit_inc_if_carry(const char* name) = 0;
    virtual CLineArrayPtr emit_add_if_carry(const char* name) = 0;
    // Setting and clearing bits, by name or number.
    virtual CLineArrayPtr emit_set_bit_named(const char* name, const char* bit_name) = 0;
    virtual CLineArrayPtr emit_set_bit(const char* name, std::uint16_t bit) = 0;
    virtual CLineArrayPtr emit_clear_bit_named(const char* name, const char* bit_name) = 0;
    virtual CLineArrayPtr emit_clear_bit(const char* name, std::uint16_t bit) = 0;
    // Saving and restoring the context around an interrupt; lines end in "\r\n".
    virtual CLineArrayPtr emit_save_context() = 0;
    virtual CLineArrayPtr emit_restore_context() = 0;
    // The interrupt entry's reset of the page bits after the context save
    // (null when the chip needs none).
    virtual CLineArrayPtr emit_page_select_reset() = 0;
    // ANDs W with a constant (into the buffer).
    virtual void line_and_const(std::uint16_t value, std::string& buffer) = 0;
    // Additions and subtractions with W: the variable += W, W += the
    // variable, W += the value's low byte, W += the constant written as text
    // (its line ends in "\r\n"), W -= the value (the addition of 256 minus
    // its low byte), the variable -= W.
    virtual CLineArrayPtr emit_add_w_to_var(const char* name) = 0;
    virtual CLineArrayPtr emit_add_var_to_w(const char* name) = 0;
    virtual CLineArrayPtr emit_add_const(std::int32_t value) = 0;
    virtual CLineArrayPtr emit_add_const_text(const char* text) = 0;
    virtual CLineArrayPtr emit_add_const2(std::int32_t value) = 0;
    virtual CLineArrayPtr emit_sub_w_from_var(const char* name) = 0;
    // A truth value as 1 or 0 in W: of the value just computed (W, and at
    // 16 bits the first free temporary), and of the variable.
    virtual CLineArrayPtr emit_bool_from_w(std::uint16_t width) = 0;
    virtual CLineArrayPtr emit_bool_from_var(const char* name, std::uint16_t width) = 0;
    // Increments, decrements and complements of the variable in place; width
    // 8 or 16. emit_complement_to_temp leaves the variable and gives its
    // complement as a value just computed (W, and at 16 bits the first free
    // temporary).
    virtual CLineArrayPtr emit_increment(const char* name, std::uint16_t width) = 0;
    virtual CLineArrayPtr emit_decrement(const char* name, std::uint16_t width) = 0;
    virtual CLineArrayPtr emit_complement(const char* name, std::uint16_t width) = 0;
    virtual CLineArrayPtr emit_complement_to_temp(const char* name, std::uint16_t width) = 0;
    // Complements W (into the buffer).
    virtual void line_complement_w(std::string& buffer) = 0;
    // Loads the address that the symbol stands for into W (buffer).
    virtual void line_load_address(const char* name, std::string& buffer) = 0;
};
