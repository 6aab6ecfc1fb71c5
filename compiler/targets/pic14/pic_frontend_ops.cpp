// CPICTarget: the answers to the front end's own questions (register names,
// calls, indirect access, the 12-bit result cell, the interrupt entry, the
// recognition of the body's last line, the savings of the loop tests).
#include <cstring>

#include "compiler/devices/catalogue.h"
#include "compiler/devices/pic_instructions.h"
#include "compiler/devices/rammap.h"
#include "compiler/targets/pic14/pic_lines.h"
#include "compiler/targets/pic14/pic_target.h"
#include "compiler/support/str.h"

using pic_lines::format;
using pic_lines::text;

namespace {

// The 12-bit chips share this target's instructions but return without W.
bool is_twelve_bit_device() { return has_twelve_bit_core(&current_chip()); }

// Builds a RAM map on each call and frees it again. When no map can be made the count is 0, so
// both bank tests below fail and no bank line is written.
int bank_count_of_chip() {
    CRamMap* map = create_ram_map(current_chip().id);
    const int banks = map ? map->bank_count() : 0;
    delete map;
    return banks;
}

// An 8-bit FSR reaches 256 addresses, two banks of 128; only beyond that does the IRP bit matter.
bool has_more_than_two_banks() { return bank_count_of_chip() > 2; }

}  // namespace

const char* CPICTarget::program_counter_name() { return "PCL"; }

void CPICTarget::element_operand(const char* name, std::int32_t index, std::string& buffer) {
    // Index 0 still prints "+D'0'", unlike at_offset in the emitters.
    buffer = format("%s+D'%d'", text(name), static_cast<int>(index));
}

void CPICTarget::line_load_address(const char* name, std::string& buffer) { buffer = format("\tmovlw %s", text(name)); }

void CPICTarget::line_indirect_bank_for_var(const char* name, CStr& out) {
    // The temporary string lives until assign returns, so its c_str() stays valid for the call.
    out.assign(has_more_than_two_banks() ? format("\tirp %s", text(name)).c_str() : "");
}

// The 12-bit chips select their bank with FSR's upper bits.
void CPICTarget::line_reselect_indirect_bank(const char* name, CStr& out) {
    out.assign(is_twelve_bit_device() && bank_count_of_chip() > 1 ? format("\tbank %s", text(name)).c_str() : "");
}

// Null means that no line is needed, so callers must accept it. This store and
// emit_load_call_result work as a pair around the return.
CLineArrayPtr CPICTarget::emit_store_call_result() {
    if (!is_twelve_bit_device()) return nullptr;
    return make_line_array({"\tmovwf _C5X_tmp"});
}

CLineArrayPtr CPICTarget::emit_load_call_result() {
    if (!is_twelve_bit_device()) return nullptr;
    return make_line_array({"\tmovf _C5X_tmp, W"});
}

CLineArrayPtr CPICTarget::emit_page_select_reset() {
    if (current_chip().pages <= 1) return nullptr;
    // Clears the page bits back to page 0; W is kept, but Z becomes 1.
    return make_line_array({"\tclrf PCLATH"});
}

std::vector<std::string> CPICTarget::context_save_cells() {
    // The context emitters write these names with one more leading underscore, so a renamed cell
    // must change there too.
    return {"_int_save_cont_W", "_int_save_cont_STATUS", "_int_save_cont_FSR", "_int_save_cont_PCLATH"};
}

std::uint16_t CPICTarget::const_dispatch_entry_size() { return 8; }

std::int32_t CPICTarget::is_interrupt_return_line(const char* line) {
    return pic_line_returns_from_interrupt(line) ? 1 : 0;
}

std::int32_t CPICTarget::is_return_line(const char* line) { return pic_line_flows(line, PicFlow::leave) ? 1 : 0; }

std::int32_t CPICTarget::is_jump_line(const char* line) { return pic_line_flows(line, PicFlow::jump) ? 1 : 0; }

std::int32_t CPICTarget::is_skip_mnemonic(const char* mnemonic) {
    // A null or unknown mnemonic finds no row and counts as not skipping.
    const PicInstruction* row = mnemonic ? pic_instruction(mnemonic) : nullptr;
    return row && row->skips ? 1 : 0;
}

// Any width other than 8 gets the 16-bit figure.
std::uint16_t CPICTarget::saved_by_loop_compare_const(std::uint16_t width) { return width == 8 ? 4 : 10; }

std::uint16_t CPICTarget::saved_by_loop_test_zero(std::uint16_t width) { return width == 8 ? 8 : 10; }

const char* CPICTarget::family_macro() { return "_PIC"; }

std::int32_t CPICTarget::ignores_turbo_mode() { return 1; }

// The following line runs only when the bit is 1. line_skip_if_carry_clear emits the opposite
// instruction, btfss.
void CPICTarget::line_skip_if_bit_clear(const char* name, std::uint16_t bit, std::string& buffer) {
    buffer = format("\tbtfsc %s, %u", text(name), static_cast<unsigned>(bit));
}
