/*
 * Builds the text of compiler-written routines one line at a time and supplies the cycle counts
 * that their timing is worked out from. CRoutineLines asks the current target for an instruction's
 * text and appends it to one body, so the order of calls is the order of the assembly. The free
 * functions cost jumps, bank selections and calls for the current chip; the emitted code and these
 * figures must change together, or timed routines drift. A routine's argument travels from W into
 * a global variable that is found or made by name.
 */
#include "compiler/frontend/builtins/routine_lines.h"

#include <memory>

#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/codegen/lines/target_calls.h"
#include "compiler/codegen/target/target.h"
#include "compiler/devices/catalogue.h"
#include "compiler/devices/rammap.h"
#include "compiler/frontend/builtins/delay.h"
#include "compiler/frontend/compiler/compiler.h"
#include "compiler/frontend/symbols/block.h"
#include "compiler/frontend/symbols/named_list.h"
#include "compiler/frontend/symbols/variable.h"
#include "compiler/support/str.h"

namespace {

// The current chip when it is a 14-bit PIC of several code pages, else null.
const CDeviceInfo* paged_fourteen_bit_chip() {
    // A 12-bit chip is left out even with several pages, because routine_call_extra_cycles counts
    // its page bits separately.
    const CDeviceInfo* device = &current_chip();
    if (device->family != FAMILY_PIC) return nullptr;
    if (device->pages < 2 || has_twelve_bit_core(device)) return nullptr;
    return device;
}

}  // namespace

// Two page lines of two instructions each make 4 cycles.
int timed_call_page_cycles() {
    // Two page lines, each a bit instruction for either page bit.
    return paged_fourteen_bit_chip() ? 2 * 2 : 0;
}

namespace {

// The PIC chip of the compile, or null on another family.
const CDeviceInfo* pic_chip() {
    const CDeviceInfo* device = &current_chip();
    if (device->family != FAMILY_PIC) return nullptr;
    return device;
}

// The bits that select one of count pages or banks.
int select_bits(std::uint32_t count) {
    // Rounds up to whole bits: a count of 4 gives 2, a count of 3 also gives 2, and a count of 1
    // or 0 gives 0, so a single bank costs nothing.
    int bits = 0;
    while ((1u << bits) < count) ++bits;
    return bits;
}

}  // namespace

// Decided by the target's turbo capability, not by the chip family that pic_chip tests.
bool is_sx_target() {
    CTargetBuiltins& builtins = *current_target();
    return builtins.has_turbo_cycles() != 0;
}

int jump_cycles() { return is_sx_target() && sx_turbo_mode() ? 3 : 2; }

int timed_bank_cycles() { return is_sx_target() ? 1 : 0; }

// An SX gives 3 + 1 = 4 in turbo mode and 2 + 1 = 3 out of it; a 14-bit PIC gives 4 with several
// pages, else 0; a 12-bit PIC gives 4 with several pages, else 2. The serial wait loops subtract
// this figure from their budget, so an error here lengthens or shortens every bit.
int routine_call_extra_cycles() {
    // Every SX routine is entered through a jump at the start of page 0, and
    // the page fixer selects the caller's page again after every call.
    if (is_sx_target()) return jump_cycles() + 1;
    const CDeviceInfo* device = pic_chip();
    if (!device) return 0;
    if (!has_twelve_bit_core(device)) return timed_call_page_cycles();
    // The final pass writes both page bits after a call on any chip of
    // several pages.
    return 2 + (device->pages > 1 ? 2 : 0);
}

int port_bank_select_cycles() {
    const CDeviceInfo* device = pic_chip();
    if (!device) return 0;
    // The map is made for this one question and released on return; a chip without a map counts as
    // needing no selection.
    const std::unique_ptr<CRamMap> map(create_ram_map(device->id));
    return map ? select_bits(static_cast<std::uint32_t>(map->bank_count())) : 0;
}

std::string routine_parameter_name(const char* decorated_name) { return std::string("param00") + decorated_name; }

CVariable* routine_parameter(const char* decorated_name, std::uint16_t bit_width) {
    CCompiler* compiler = &current_compiler();
    const std::string name = routine_parameter_name(decorated_name);
    // A unit's globals move to the program's variables at the end of the
    // unit, so one made in an earlier unit is found there.
    if (CVariable* v = compiler->find_symbol(name.c_str(), 0)) return v;
    if (CVariable* v = compiler->program_variables().find_variable(name.c_str(), 0)) return v;
    auto* v = new CVariable(bit_width, name.c_str(), nullptr);
    // A refused variable still belongs to this function and is deleted here; an accepted one must
    // not be.
    if (!compiler->add_variable(v)) {
        delete v;
        return nullptr;
    }
    // Callers address the parameter by the text of routine_parameter_name, without looking up the
    // variable, so its assembly name has to be exactly that text.
    v->set_table_name(name.c_str());
    return v;
}

// W must already hold the argument. The store comes before the call because the routine reads its
// argument from the parameter variable.
void append_routine_call(CBlock* block, const char* decorated_name, bool char_result) {
    CAsmLineList& lines = *block->ensure_lines();
    emit_store_w(routine_parameter_name(decorated_name).c_str(), lines, 0);
    CTargetControlFlow& control_flow = *current_target();
    CTargetBuiltins& builtins = *current_target();
    std::string call;
    control_flow.line_call(decorated_name, call);
    block->add_code_line(call.c_str());
    // Without a result cell the char is already in W after the return, so nothing is loaded.
    if (const char* cell = char_result ? builtins.routine_result_cell() : nullptr) emit_load_w(cell, lines, 0);
}

// The references are bound once to the target current at construction, so the body and that target
// must outlive this object.
CRoutineLines::CRoutineLines(CBlock& body)
    : m_body(body), m_layout(*current_target()), m_builtins(*current_target()), m_emitters(*current_target()),
      m_control_flow(*current_target()) {}

std::string CRoutineLines::new_label() { return m_body.new_label(); }

void CRoutineLines::text(const std::string& line) { m_body.add_code_line(line.c_str()); }

bool CRoutineLines::bank_line_if_any(const std::string& name) {
    CStr line;
    m_layout.line_bank_for_var(name.c_str(), line);
    // An empty text is the target's sign that the variable needs no bank line.
    if (line.c_str()[0] == '\0') return false;
    text(line.c_str());
    return true;
}

void CRoutineLines::bank_line(const std::string& name) {
    if (!bank_line_if_any(name)) text("");
}

void CRoutineLines::timed_bank_slot() {
    if (timed_bank_cycles()) instruction(CRoutineInstruction::BANK_SLOT, "");
}

// The bank line is fetched before the slot is written, so a variable that needs none costs no
// marker nop. The slot must directly precede the bank line it stands in for.
bool CRoutineLines::timed_bank_line(const std::string& name) {
    CStr line;
    m_layout.line_bank_for_var(name.c_str(), line);
    if (line.c_str()[0] == '\0') return false;
    timed_bank_slot();
    text(line.c_str());
    return true;
}

void CRoutineLines::instruction(CRoutineInstruction which, const std::string& operand) {
    std::string line;
    m_builtins.routine_instruction(which, operand.c_str(), line);
    text(line);
}

void CRoutineLines::nop() {
    std::string line;
    m_builtins.instruction_nop(line);
    // The tab is added here because the target gives the bare nop instruction.
    text("\t" + line);
}

void CRoutineLines::call(const std::string& label) {
    std::string line;
    m_control_flow.line_call(label.c_str(), line);
    text(line);
}

void CRoutineLines::keep_result() {
    if (const char* cell = m_builtins.routine_result_cell()) store_w(cell);
}

void CRoutineLines::load_const(std::uint16_t value) {
    std::string line;
    m_emitters.line_load_const(value, line);
    text(line);
}

void CRoutineLines::and_const(std::uint16_t value) {
    std::string line;
    m_emitters.line_and_const(value, line);
    text(line);
}

void CRoutineLines::go_to(const std::string& label) {
    std::string line;
    m_control_flow.line_goto(label.c_str(), line);
    text(line);
}

void CRoutineLines::return_line() {
    std::string line;
    m_control_flow.line_return(line, 0);
    text(line);
}

void CRoutineLines::store_w(const std::string& name) { emit_store_w(name.c_str(), *m_body.ensure_lines(), 0); }

void CRoutineLines::load_w(const std::string& name) { emit_load_w(name.c_str(), *m_body.ensure_lines(), 0); }

void CRoutineLines::add_var_to_w(const std::string& name) { emit_add_var_to_w(name.c_str(), *m_body.ensure_lines()); }

void CRoutineLines::clear_bit(const std::string& name, std::uint16_t bit) {
    emit_clear_bit(name.c_str(), bit, *m_body.ensure_lines());
}

void CRoutineLines::dec_skip_zero(const std::string& name) { emit_dec_skip_zero(name.c_str(), *m_body.ensure_lines()); }

// The slot is written whether or not a bank line follows, which keeps the cost fixed: on an SX one
// cycle for the selection and one for the store, on a PIC the store alone.
void CRoutineLines::store_w_timed(const std::string& name) {
    timed_bank_slot();
    store_w(name);
}

void CRoutineLines::dec_skip_zero_timed(const std::string& name) {
    timed_bank_slot();
    dec_skip_zero(name);
}

// The variable's bank must already be selected when this runs, since no line here selects it.
void CRoutineLines::store_w_no_bank(const std::string& name) {
    emit_store_w_no_bank(name.c_str(), *m_body.ensure_lines(), 0);
}

// Suits the inside of a counted loop: the serial delay selects the counter's bank once with
// store_w_timed, then decrements without a bank line, so a pass of n nops stays at n + 1 cycles
// plus the jump.
void CRoutineLines::dec_skip_zero_no_bank(const std::string& name) {
    emit_dec_skip_zero_no_bank(name.c_str(), *m_body.ensure_lines());
}
