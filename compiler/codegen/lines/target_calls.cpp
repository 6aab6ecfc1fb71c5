/*
 * Turns single target operations into lines at the tail of a caller's list. Each function asks the
 * current target anew, data and bit operations through its emitters and counting skips through its
 * control flow, and hands the array straight to append_lines, which frees it. Nothing is kept
 * between calls, so the lines stand in the list in the order of the calls. A target must be
 * current before the first one.
 */
#include "compiler/codegen/lines/target_calls.h"

#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/codegen/target/target.h"

namespace {

// Values for the keep_bank argument of append_lines, which tells only 0 from the rest.
const int KEEP_BANK = 1;
const int DROP_BANK = 0;

// The data lines come from the target's emitters, the counting skips from its
// control flow.
CTargetEmitters& emitters() { return *current_target(); }
CTargetControlFlow& control_flow() { return *current_target(); }

}  // namespace

void emit_store_w(const char* name, CAsmLineList& list, std::uint16_t offset) {
    append_lines(list, emitters().emit_store_w(name, offset), "\r\n", KEEP_BANK);
}

// Asks for the same lines as emit_store_w; the variable's bank must already be selected where they
// run.
void emit_store_w_no_bank(const char* name, CAsmLineList& list, std::uint16_t offset) {
    append_lines(list, emitters().emit_store_w(name, offset), "\r\n", DROP_BANK);
}

void emit_load_w(const char* name, CAsmLineList& list, std::uint16_t offset) {
    append_lines(list, emitters().emit_load_w(name, offset), "\r\n", KEEP_BANK);
}

void emit_add_var_to_w(const char* name, CAsmLineList& list) {
    append_lines(list, emitters().emit_add_var_to_w(name), "\r\n", KEEP_BANK);
}

void emit_clear_var(const char* name, CAsmLineList& list, std::uint16_t offset) {
    append_lines(list, emitters().emit_clear_var(name, offset), "\r\n", KEEP_BANK);
}

void emit_set_bit(const char* name, std::uint16_t bit, CAsmLineList& list) {
    append_lines(list, emitters().emit_set_bit(name, bit), "\r\n", KEEP_BANK);
}

void emit_set_bit_named(const char* name, const char* bit_name, CAsmLineList& list) {
    append_lines(list, emitters().emit_set_bit_named(name, bit_name), "\r\n", KEEP_BANK);
}

void emit_clear_bit(const char* name, std::uint16_t bit, CAsmLineList& list) {
    append_lines(list, emitters().emit_clear_bit(name, bit), "\r\n", KEEP_BANK);
}

void emit_clear_bit_named(const char* name, const char* bit_name, CAsmLineList& list) {
    append_lines(list, emitters().emit_clear_bit_named(name, bit_name), "\r\n", KEEP_BANK);
}

// The skip passes over one instruction when the count reaches zero, so the caller must append that
// instruction, such as a goto back to the loop, directly after this.
void emit_dec_skip_zero(const char* name, CAsmLineList& list) {
    append_lines(list, control_flow().emit_dec_skip_zero(name), "\r\n", KEEP_BANK);
}

void emit_dec_skip_zero_no_bank(const char* name, CAsmLineList& list) {
    append_lines(list, control_flow().emit_dec_skip_zero(name), "\r\n", DROP_BANK);
}

void emit_inc_skip_zero(const char* name, CAsmLineList& list) {
    append_lines(list, control_flow().emit_inc_skip_zero(name), "\r\n", KEEP_BANK);
}
