// The code-generator target: the one object through whose virtual operations
// the front end, the multiply and divide generators and the back end obtain
// every assembly line they do not write themselves.
//
// Result forms of the operations:
//  - line array (CLineArrayPtr): lines without line ends; the caller moves
//    them into a list with append_lines and the suffix "\r\n". The operations
//    marked "lines end in \r\n" give lines that already carry their line end;
//    those are appended with a null suffix. A null result means no lines.
//  - buffer (std::string&): one line without line end, assigned to the
//    caller's string; the caller adds "\r\n".
//  - string (CStr&): one line without line end; empty when no line is needed.
//  - file lines (CAsmFileLines&): finished lines, each ending in "\r\n",
//    appended to the assembly file's list.
//  - operands (CExprOp*): the expression generators write their lines into
//    the result record, give it the result width and set the opcode of every
//    operand they consumed to OP_NONE; errors go to the source line given.
//
// The operations are declared in the order of the target's operation table
// (target_ops.h names each by its index there).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/codegen/target/line_array.h"
#include "compiler/codegen/target/program_queries.h"
#include "compiler/codegen/target/target_builtins.h"
#include "compiler/codegen/target/target_control_flow.h"
#include "compiler/codegen/target/target_layout.h"
#include "compiler/codegen/target/target_operations.h"
#include "compiler/codegen/target/target_output.h"
#include "compiler/devices/catalogue.h"

class CAsmFileLines;
class CAsmLineList;
class CExprOp;
class CStr;
class CVariable;
struct CCompileOptions;

class CTarget : public CTargetOutput,
                public CTargetOperations,
                public CTargetLayout,
                public CTargetBuiltins,
                public CTargetControlFlow {
public:
    CTarget(const CTarget&) = delete;
    CTarget& operator=(const CTarget&) = delete;

    // The chip family the target writes for: FAMILY_PIC or FAMILY_SX.
    std::uint32_t family() const { return m_family; }

    // Each job of the target through its own interface, for a caller that
    // needs that job alone.
    CTargetOutput& output() { return *this; }
    CTargetOperations& operations() { return *this; }
    CTargetLayout& layout() { return *this; }
    CTargetBuiltins& builtins() { return *this; }
    CTargetControlFlow& control_flow() { return *this; }

    // The file around the code and the final pass (target_output.h). The
    // defaults: no final pass, the banner, a plain variables header and the
    // program's start label.
    void post_proceed(CAsmFileLines& file, const CCompileOptions& options) override;
    void write_banner(CAsmFileLines& file) override;
    // "\t;Variables " and 41 asterisks; the first register is not used.
    void write_variables_header(CAsmFileLines& file, std::uint16_t first_register) override;
    // "start__code".
    void write_start_label(CAsmFileLines& file) override;

    // The expression generators (target_operations.h). The defaults: the
    // pending increments and decrements of variable operands, written with
    // the target's own emit_increment and emit_decrement, and the
    // multiplication and division that every target shares.
    std::uint16_t append_increment(CExprOp* operand, CExprOp* result,
                                   std::uint16_t position) override;
    std::uint16_t append_decrement(CExprOp* operand, CExprOp* result,
                                   std::uint16_t position) override;
    void gen_multiply(CExprOp* left, CExprOp* right, CExprOp* result,
                      const CCompileOptions& options, std::uint16_t width,
                      std::int32_t line) override;
    void gen_divide(CExprOp* left, CExprOp* right, CExprOp* result,
                    const CCompileOptions& options, std::uint16_t width, std::int32_t line,
                    std::int32_t remainder) override;

    // Where the data lives (target_layout.h). The defaults: no banked
    // addresses, no bank lines around indirect accesses, FSR and INDF as the
    // indirect-access registers.
    std::int32_t is_banked_address(std::uint16_t address) override;
    // -1: no FSR bank line.
    std::int16_t fsr_bank_bits_line(std::uint16_t address, std::string& buffer) override;
    const char* fsr_name() override;
    const char* indf_name() override;
    void line_bank_for_fsr(const char* name, CStr& out) override;
    void line_indirect_bank_for_var(const char* name, CStr& out) override;
    void line_reselect_indirect_bank(const char* name, CStr& out) override;

    // The built-in functions and the compiler's own routines
    // (target_builtins.h; builtin_forms.cpp, routine_forms.cpp). The defaults
    // write the form of the target's family: the SX form for the SX family,
    // and for the PIC family the 12-bit form on a 12-bit chip, else the
    // 14-bit form; a target overrides them only where its chips differ.
    const char* port_register_name(char port) override;
    CLineArrayPtr emit_store_tris(char port) override;
    void number_operand(std::uint16_t value, std::string& buffer) override;
    CLineArrayPtr emit_read_pin(char port, std::uint16_t pin) override;
    void instruction_read_port(char port, std::string& buffer) override;
    void instruction_sleep(std::string& buffer) override;
    void instruction_nop(std::string& buffer) override;
    void instruction_clear_watchdog(std::string& buffer) override;
    const char* interrupt_control_register() override;
    CLineArrayPtr emit_store_option() override;
    const char* mode_register_name() override;
    std::uint32_t default_clock_frequency() override;
    std::int32_t has_turbo_cycles() override;
    void routine_instruction(CRoutineInstruction which, const char* operand, std::string& buffer) override;
    const char* routine_result_cell() override;

    // The lines that go elsewhere (target_control_flow.h). The defaults:
    // "\tcall <name>", W carries a function's result, tables are read by the
    // call alone, no string table of the target's own, no short return of a
    // number.
    void line_call(const char* name, std::string& buffer) override;
    std::int32_t has_short_return_const() override;
    CLineArrayPtr emit_store_call_result() override;
    CLineArrayPtr emit_load_call_result() override;
    CLineArrayPtr emit_const_table_read(const char* table) override;
    CLineArrayPtr emit_wide_const_table_read(const char* table) override;
    CLineArrayPtr emit_native_string_table(std::int32_t number) override;

    // Clears W (into the buffer).
    virtual void line_clear_w(std::string& buffer) = 0;
    // Moves, tests and clears of the byte at name + offset (0 for the first byte).
    virtual CLineArrayPtr emit_store_w(const char* name, std::uint16_t offset) = 0;
    virtual CLineArrayPtr emit_load_w(const char* name, std::uint16_t offset) = 0;
    virtual CLineArrayPtr emit_test_var(const char* name, std::uint16_t offset) = 0;
    virtual CLineArrayPtr emit_clear_var(const char* name, std::uint16_t offset) = 0;
    // Loads a constant into W (into the buffer).
    virtual void line_load_const_text(const char* text, std::string& buffer) = 0;
    virtual void line_load_const(std::uint16_t value, std::string& buffer) = 0;
    // Rotations through the carry.
    virtual CLineArrayPtr emit_rotate_right(const char* name) = 0;
    virtual CLineArrayPtr emit_rotate_left(const char* name) = 0;
    virtual CLineArrayPtr emit_rotate_left_to_w(const char* name) = 0;
    // Setting and clearing the carry (as strings).
    virtual void line_set_carry(CStr& out) = 0;
    virtual void line_clear_carry(CStr& out) = 0;
    // The carry arithmetic of multi-byte values.
    virtual CLineArrayPtr emit_carry_from_bit_clear(const char* name, std::uint16_t bit) = 0;
    virtual CLineArrayPtr emit_carry_from_bit_set(const char* name, std::uint16_t bit) = 0;
    // control_suffix: null, or the sign and digit of a control line placed
    // before the last line.
    virtual CLineArrayPtr emit_sub_with_borrow(const char* source, const char* control_suffix,
                                               const char* destination) = 0;
    virtual CLineArrayPtr emit_add_with_carry(const char* source, const char* control_suffix,
                                              const char* destination) = 0;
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
    // ANDs W with a constant (into the buffer).
    virtual void line_and_const(std::uint16_t value, std::string& buffer) = 0;
    // Additions and subtractions with W; emit_add_const_text's line ends in "\r\n".
    virtual CLineArrayPtr emit_add_w_to_var(const char* name) = 0;
    virtual CLineArrayPtr emit_add_var_to_w(const char* name) = 0;
    virtual CLineArrayPtr emit_add_const(std::int32_t value) = 0;
    virtual CLineArrayPtr emit_add_const_text(const char* text) = 0;
    virtual CLineArrayPtr emit_add_const2(std::int32_t value) = 0;
    virtual CLineArrayPtr emit_sub_w_from_var(const char* name) = 0;
    // A truth value as 1 or 0 in W.
    virtual CLineArrayPtr emit_bool_from_w(std::uint16_t width) = 0;
    virtual CLineArrayPtr emit_bool_from_var(const char* name, std::uint16_t width) = 0;
    // Increments, decrements and complements; width 8 or 16.
    virtual CLineArrayPtr emit_increment(const char* name, std::uint16_t width) = 0;
    virtual CLineArrayPtr emit_decrement(const char* name, std::uint16_t width) = 0;
    virtual CLineArrayPtr emit_complement(const char* name, std::uint16_t width) = 0;
    virtual CLineArrayPtr emit_complement_to_temp(const char* name, std::uint16_t width) = 0;
    // Complements W (into the buffer).
    virtual void line_complement_w(std::string& buffer) = 0;

    // The front end's own questions. Where the front end writes a line or
    // picks a register itself, the text and the choice come from here, so
    // that each target answers in its own syntax.

    // Loads the address that the symbol stands for into W (buffer).
    virtual void line_load_address(const char* name, std::string& buffer) = 0;
    // The interrupt entry's reset of the page bits after the context save
    // (null when the chip needs none). Default: none.
    virtual CLineArrayPtr emit_page_select_reset();

    // Targets are deleted through this class by the compiler object that owns
    // them. (The destructor comes after the operations so that their order
    // in the table stays the order of declaration.)
    virtual ~CTarget();

protected:
    CTarget() = default;

    std::uint32_t m_family = 0;

private:
    std::uint16_t store_increment_lines(CExprOp* operand, CExprOp* result,
                                        std::uint16_t position, std::int32_t increment_uo,
                                        std::int32_t decrement_uo, int slot);
};

// The target of the current compile: the compiler object connects its own
// target here while it is current (set_current_target_source); null when none.
using CurrentTargetSource = CTarget* (*)();
void set_current_target_source(CurrentTargetSource source);
CTarget* current_target();

// A new label for a generator that needs one of its own: "label_" and the next
// four-digit number. The compiler object connects its new_label here
// (set_label_source) so that the numbers run on across the whole compile;
// until it does, and after set_label_source(nullptr), a counter of this module
// gives them.
using LabelSource = const char* (*)();
void set_label_source(LabelSource source);
std::string target_new_label();

// Instructions that a generator's optimisation saved: the compiler object
// connects its count here (set_saved_instructions_sink); while none is
// connected they are not counted.
using SavedInstructionsSink = void (*)(int);
void set_saved_instructions_sink(SavedInstructionsSink sink);
void count_instructions_saved(int instructions);

// The hooks and the module's own label counter, for one compile.
struct CCodegenState {
    CurrentTargetSource target_source = nullptr;
    LabelSource label_source = nullptr;
    SavedInstructionsSink saved_instructions_sink = nullptr;
    CProgramQueries* program = nullptr;  // program_queries.h
    unsigned local_label_number = 0;
};

// The code-generation state of the compile running on this thread.
CCodegenState& codegen_state();
