// The lines of a routine that the compiler writes itself (the delay and BCD
// routines): each instruction taken from the current target, appended with
// "\r\n" to the routine body's line list.
#pragma once

#include <cstdint>
#include <string>

#include "compiler/codegen/target/target_builtins.h"

class CBlock;
class CTargetControlFlow;
class CTargetEmitters;
class CTargetLayout;
class CVariable;

// What the final pass of a 14-bit PIC of several code pages adds, in
// instruction cycles, around every call of a timing-critical routine: the
// routine's page selected before the call (also from its own page) and the
// caller's page selected again after it, a page line of two instructions
// each (0 on any other chip, whose code keeps the one-page count).
int timed_call_page_cycles();

// Whether the compile's target counts its cycles as the SX chips do: one
// clock an instruction in turbo mode, four otherwise (a PIC: always four).
bool is_sx_target();
// Instruction cycles that a call of a routine the compiler writes takes
// beyond its call and return instructions: on a PIC the page lines around it
// on a 14-bit chip of several pages; on a 12-bit chip the jump from the entry
// in the first half of page 0 to the routine, and on one of several pages
// the two page bits selected again after the call. On an SX the jump from
// the entry and the page line after the call.
int routine_call_extra_cycles();
// The instruction cycles of a jump, a call or a return: two, or three on an
// SX in turbo mode, whose pipeline refills after one. (A skip that skips
// takes two on every chip.)
int jump_cycles();
// What a bank selection costs in the timed code of an SX routine: one cycle,
// whether the final pass keeps the bank line or drops it (a variable in
// general RAM, a bank already selected), for a marker nop in front of it
// takes its place when it goes. 0 on a PIC, whose routines keep their
// variables where no bank line reaches them.
int timed_bank_cycles();

// The instruction cycles of the bank selection that the final pass puts in
// front of a port access after a label or a call on a PIC: one instruction
// for each bank bit of the chip.
int port_bank_select_cycles();

// "param00" + decorated name: the assembly name of the global variable
// through which a generated routine takes its argument.
std::string routine_parameter_name(const char* decorated_name);
// That variable, bit_width wide: the program's variable of that name when
// there is one, else a new one added to the compiler object. Null when the
// compiler refuses it.
CVariable* routine_parameter(const char* decorated_name, std::uint16_t bit_width);
// Stores W into the routine's parameter and calls the routine, in the
// block's lines; a char result is read back from the target's result cell
// when it has one.
void append_routine_call(CBlock* block, const char* decorated_name, bool char_result = false);

class CRoutineLines {
public:
    // The body's list receives the lines; the current compiler's target
    // writes them (the caller makes sure there is one): its layout the bank
    // lines, its built-ins the routines' own instructions, its emitters the
    // constants and its control flow the jumps, calls and returns.
    explicit CRoutineLines(CBlock& body);

    // A fresh label from the compiler's counter.
    std::string new_label();

    // A line as it stands (a label, an instruction of the routine's own).
    void text(const std::string& line);
    // The target's bank line for the variable when it gives one; whether it did.
    bool bank_line_if_any(const std::string& name);
    // The target's bank line for the variable, an empty line when it gives none.
    void bank_line(const std::string& name);
    // Where a bank line comes next in code whose cycles are counted: on an
    // SX the marker nop that stays when the final pass drops the bank line
    // (timed_bank_cycles).
    void timed_bank_slot();
    // The bank line of bank_line_if_any behind such a slot.
    bool timed_bank_line(const std::string& name);

    // An instruction in the routine's own form (CRoutineInstruction).
    void instruction(CRoutineInstruction which, const std::string& operand);
    void nop();
    void call(const std::string& label);
    // W kept in the target's result cell, where it has one.
    void keep_result();

    void load_const(std::uint16_t value);
    void and_const(std::uint16_t value);
    void go_to(const std::string& label);
    void return_line();
    // The list forms of the target's operations: bank lines kept ...
    void store_w(const std::string& name);
    void load_w(const std::string& name);
    void add_var_to_w(const std::string& name);
    void clear_bit(const std::string& name, std::uint16_t bit);
    void dec_skip_zero(const std::string& name);
    // ... or kept behind a timed bank slot ...
    void store_w_timed(const std::string& name);
    void dec_skip_zero_timed(const std::string& name);
    // ... or dropped.
    void store_w_no_bank(const std::string& name);
    void dec_skip_zero_no_bank(const std::string& name);

private:
    CBlock& m_body;
    CTargetLayout& m_layout;
    CTargetBuiltins& m_builtins;
    CTargetEmitters& m_emitters;
    CTargetControlFlow& m_control_flow;
};
