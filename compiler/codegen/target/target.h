// The code-generator target: the one object through which the front end, the
// multiply and divide generators and the back end obtain every assembly line
// they do not write themselves. Its operations fall into six jobs, each an
// interface of its own, which a caller that needs one job alone takes (a
// CTarget& is one of each):
//  - CTargetOutput (target_output.h): the file around the code, the final pass;
//  - CTargetOperations (target_operations.h): the expression generators;
//  - CTargetLayout (target_layout.h): variables, banks, indirect access;
//  - CTargetBuiltins (target_builtins.h): the built-in functions and the
//    compiler's own routines;
//  - CTargetControlFlow (target_control_flow.h): jumps, tests, calls, returns;
//  - CTargetEmitters (target_emitters.h): the lines that move and compute data.
// CTarget joins them and answers once what several targets answer alike; a
// target class overrides the rest and whatever its chips do differently.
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
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/codegen/target/compile_services.h"
#include "compiler/codegen/target/line_array.h"
#include "compiler/codegen/target/target_builtins.h"
#include "compiler/codegen/target/target_control_flow.h"
#include "compiler/codegen/target/target_emitters.h"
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
                public CTargetControlFlow,
                public CTargetEmitters {
public:
    CTarget(const CTarget&) = delete;
    CTarget& operator=(const CTarget&) = delete;

    // The chip family the target writes for: FAMILY_PIC or FAMILY_SX.
    std::uint32_t family() const { return m_family; }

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
    std::uint16_t append_increment(CExprOp* operand, CExprOp* result, std::uint16_t position) override;
    std::uint16_t append_decrement(CExprOp* operand, CExprOp* result, std::uint16_t position) override;
    void gen_multiply(CExprOp* left, CExprOp* right, CExprOp* result, const CCompileOptions& options,
                      std::uint16_t width, std::int32_t line) override;
    void gen_divide(CExprOp* left, CExprOp* right, CExprOp* result, const CCompileOptions& options, std::uint16_t width,
                    std::int32_t line, std::int32_t remainder) override;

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

    // The lines that move and compute data (target_emitters.h). The default:
    // no reset of the page bits at the interrupt entry.
    CLineArrayPtr emit_page_select_reset() override;

    // Targets are deleted through this class by the compiler object that owns
    // them.
    ~CTarget() override;

protected:
    CTarget() = default;

    std::uint32_t m_family = 0;

private:
    std::uint16_t store_increment_lines(CExprOp* operand, CExprOp* result, std::uint16_t position,
                                        std::int32_t increment_uo, std::int32_t decrement_uo, const char* operation);
};

// The target of the current compile (compile_services.h). A compile has its
// target from the start; one without it aborts, as every one of these three
// does when no compile is connected.
CTarget* current_target();

// A new label for a generator that needs one of its own: "label_" and the next
// four-digit number of the compile, so that the numbers run on across it.
std::string target_new_label();

// Counts instructions that a generator's optimisation saved into the compile.
void count_instructions_saved(int instructions);

// What the code generators reach of the compile running on this thread.
struct CCodegenState {
    CCompileServices* compile = nullptr;  // compile_services.h
};

// The code-generation state of the compile running on this thread.
CCodegenState& codegen_state();
