// What the built-in functions and the routines that the compiler writes
// itself (the delays, BCD conversion) need of a target: the chip's ports,
// direction, option and mode registers, its sleep and watchdog instructions,
// its timing, and the macro and pragmas by which a source tells the targets
// apart. Lines come as described in target.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "compiler/codegen/target/line_array.h"

// The instructions that the generated routines write in their own forms,
// with their PIC | SX texts; the operand is a variable, or for LOAD_NUMBER a
// decimal number.
enum class CRoutineInstruction {
    SHIFT_COUNT_RIGHT,  // the variable shifted right by one through the carry: "\trrf %s, 1" | "\trr %s"
    LOAD_NUMBER,        // W = the number: "\tmovlw D'%s'" | "\tmov w, #%s"
    AND_W_INTO,         // variable &= W: "\tandwf %s, 1" | "\tand %s, w"
    SUBTRACT_W_FROM,    // variable -= W: "\tsubwf %s, 1" | "\tsub %s, w"
    ROTATE_RIGHT_TO_W,  // W = variable rotated right through the carry: "\trrf %s, W" | "\tmov w, >>%s"
    ROTATE_RIGHT,       // the variable rotated right through the carry: "\trrf %s, F" | "\trr %s"
    ROTATE_LEFT_TO_W,   // "\trlf %s, W" | "\tmov w, <<%s"
    ROTATE_LEFT,        // "\trlf %s, F" | "\trl %s"
    SWAP_TO_W,          // W = the variable's nibbles swapped: "\tswapf %s, W" | "\tmov w, <>%s"
    SUBTRACT_W_TO_W,    // W = variable - W: "\tsubwf %s, W" | "\tmov w, %s - w"
    ADD_W_INTO,         // variable += W: "\taddwf %s, F" | "\tadd %s, w"
    BANK_SLOT,          // a nop that the final pass drops when a bank line follows it, so that a bank
                        // selection counts one cycle kept or dropped (no operand): "\tnop ;_remove_if_next_bank_"
};

// The mark behind the nop of a bank slot.
inline constexpr char BANK_SLOT_MARK[] = ";_remove_if_next_bank_";

// The line without the bank slot's mark, which stands one blank behind its
// first word; empty for a line without it there.
std::string without_bank_slot_mark(std::string_view line);

class CTargetBuiltins {
public:
    virtual ~CTargetBuiltins() = default;

    // The macro that every source of this target starts with defined.
    virtual const char* family_macro() = 0;
    // Non-zero when this target ignores the TURBO_MODE pragma (and says so).
    virtual std::int32_t ignores_turbo_mode() = 0;

    // The instructions of the built-in functions. port is 'a', 'b' or 'c'.

    // The data register of the port; null for another letter.
    virtual const char* port_register_name(char port) = 0;
    // Stores W into the direction register of the port.
    virtual CLineArrayPtr emit_store_tris(char port) = 0;
    // A number written as an instruction operand (buffer).
    virtual void number_operand(std::uint16_t value, std::string& buffer) = 0;
    // W = 1 when the pin of the port reads high, else 0.
    virtual CLineArrayPtr emit_read_pin(char port, std::uint16_t pin) = 0;
    // One instruction without its leading tab (buffer): the port into W, the
    // sleep, no-operation and watchdog-clear instructions.
    virtual void instruction_read_port(char port, std::string& buffer) = 0;
    virtual void instruction_sleep(std::string& buffer) = 0;
    virtual void instruction_nop(std::string& buffer) = 0;
    virtual void instruction_clear_watchdog(std::string& buffer) = 0;
    // The register whose bits let interrupts run; null when the built-ins
    // cannot reach the chip's interrupts.
    virtual const char* interrupt_control_register() = 0;
    // Stores W into the option register.
    virtual CLineArrayPtr emit_store_option() = 0;
    // The mode register that W can be stored into; null when there is none.
    virtual const char* mode_register_name() = 0;

    // The compiler's own routines: the chips' timing and the instructions
    // that those routines write in forms of their own.

    // The clock frequency in Hz of a program that names none.
    virtual std::uint32_t default_clock_frequency() = 0;
    // Non-zero when the instruction cycle is one clock in turbo mode and four
    // otherwise (the SX chips); zero when it is always four clocks (PIC).
    virtual std::int32_t has_turbo_cycles() = 0;
    // One instruction of such a routine on the operand (buffer).
    virtual void routine_instruction(CRoutineInstruction which, const char* operand, std::string& buffer) = 0;
    // The cell in which a routine hands its char result back besides W, and
    // from which the caller reads it after the call (the 12-bit PICs); null
    // when W alone carries it.
    virtual const char* routine_result_cell() = 0;
};
