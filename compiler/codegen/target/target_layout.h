// Where a target's data lives: the declaration of placed variables, the RAM
// banks and the lines that select them, the registers that the front end
// names for indirect access and computed jumps, and the cells an interrupt
// saves its context into. Lines come as described in target.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/codegen/target/line_array.h"

class CStr;

class CTargetLayout {
public:
    virtual ~CTargetLayout() = default;

    // The declaration line of one placed variable; size in bytes.
    virtual CLineArrayPtr declare_variable(const char* name, std::uint16_t address, std::uint16_t size) = 0;
    // Non-zero when a variable at the address needs a bank line.
    virtual std::int32_t is_banked_address(std::uint16_t address) = 0;
    // The bank number with its line in the buffer, or -1 for none.
    virtual std::int16_t bank_select_line(std::uint16_t address, std::string& buffer) = 0;
    // The FSR bank line in the buffer, or -1 for none.
    virtual std::int16_t fsr_bank_bits_line(std::uint16_t address, std::string& buffer) = 0;
    // The bank line for the variable; empty for none.
    virtual void line_bank_for_var(const char* name, CStr& out) = 0;

    // The registers the front end names: the program counter's low byte
    // (the computed jump of a table adds W to it), the indirect-address
    // register and the register it reaches.
    virtual const char* program_counter_name() = 0;
    virtual const char* fsr_name() = 0;
    virtual const char* indf_name() = 0;
    // The operand of an array element at a constant index (buffer).
    virtual void element_operand(const char* name, std::int32_t index, std::string& buffer) = 0;
    // The bank line for the RAM that FSR will point into, written before the
    // store to FSR (string; empty for none).
    virtual void line_bank_for_fsr(const char* name, CStr& out) = 0;
    // The bank line of an indirect access to the variable, written after FSR
    // is set (string; empty for none).
    virtual void line_indirect_bank_for_var(const char* name, CStr& out) = 0;
    // On chips that keep their bank bits in FSR: the line that selects the
    // variable's bank again right before an indirect access, when code run
    // after the store to FSR may have selected another bank and so changed
    // the address FSR holds (string; empty for none).
    virtual void line_reselect_indirect_bank(const char* name, CStr& out) = 0;

    // The 8-bit cells that emit_save_context stores into, by their names
    // before the assembler's leading '_'.
    virtual std::vector<std::string> context_save_cells() = 0;
    // The code words of one entry of the dispatcher of const char* tables.
    virtual std::uint16_t const_dispatch_entry_size() = 0;
};
