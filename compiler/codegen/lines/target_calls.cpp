#include "compiler/codegen/lines/target_calls.h"

#include <string>

#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/codegen/target/target.h"
#include "compiler/support/diagnostics.h"

namespace {

// The current target, or null after reporting that there is none: a line
// asked for outside a compile is a fault of the caller, never silently lost.
CTarget* target_for(const char* form) {
    CTarget* target = current_target();
    if (!target) {
        std::string text = "Internal error ";
        text += form;
        report_internal_error(0, text.c_str());
    }
    return target;
}

const int KEEP_BANK = 1;
const int DROP_BANK = 0;

}  // namespace

void emit_store_w(const char* name, CAsmLineList& list, std::uint16_t offset) {
    if (CTarget* target = target_for("emit_store_w"))
        append_lines(list, target->emit_store_w(name, offset), "\r\n", KEEP_BANK);
}

void emit_store_w_no_bank(const char* name, CAsmLineList& list, std::uint16_t offset) {
    if (CTarget* target = target_for("emit_store_w_no_bank"))
        append_lines(list, target->emit_store_w(name, offset), "\r\n", DROP_BANK);
}

void emit_load_w(const char* name, CAsmLineList& list, std::uint16_t offset) {
    if (CTarget* target = target_for("emit_load_w"))
        append_lines(list, target->emit_load_w(name, offset), "\r\n", KEEP_BANK);
}

void emit_add_var_to_w(const char* name, CAsmLineList& list) {
    if (CTarget* target = target_for("emit_add_var_to_w"))
        append_lines(list, target->emit_add_var_to_w(name), "\r\n", KEEP_BANK);
}

void emit_clear_var(const char* name, CAsmLineList& list, std::uint16_t offset) {
    if (CTarget* target = target_for("emit_clear_var"))
        append_lines(list, target->emit_clear_var(name, offset), "\r\n", KEEP_BANK);
}

void emit_set_bit(const char* name, std::uint16_t bit, CAsmLineList& list) {
    if (CTarget* target = target_for("emit_set_bit"))
        append_lines(list, target->emit_set_bit(name, bit), "\r\n", KEEP_BANK);
}

void emit_set_bit_named(const char* name, const char* bit_name, CAsmLineList& list) {
    if (CTarget* target = target_for("emit_set_bit_named"))
        append_lines(list, target->emit_set_bit_named(name, bit_name), "\r\n", KEEP_BANK);
}

void emit_clear_bit(const char* name, std::uint16_t bit, CAsmLineList& list) {
    if (CTarget* target = target_for("emit_clear_bit"))
        append_lines(list, target->emit_clear_bit(name, bit), "\r\n", KEEP_BANK);
}

void emit_clear_bit_named(const char* name, const char* bit_name, CAsmLineList& list) {
    if (CTarget* target = target_for("emit_clear_bit_named"))
        append_lines(list, target->emit_clear_bit_named(name, bit_name), "\r\n", KEEP_BANK);
}

void emit_dec_skip_zero(const char* name, CAsmLineList& list) {
    if (CTarget* target = target_for("emit_dec_skip_zero"))
        append_lines(list, target->emit_dec_skip_zero(name), "\r\n", KEEP_BANK);
}

void emit_dec_skip_zero_no_bank(const char* name, CAsmLineList& list) {
    if (CTarget* target = target_for("emit_dec_skip_zero_no_bank"))
        append_lines(list, target->emit_dec_skip_zero(name), "\r\n", DROP_BANK);
}

void emit_inc_skip_zero(const char* name, CAsmLineList& list) {
    if (CTarget* target = target_for("emit_inc_skip_zero"))
        append_lines(list, target->emit_inc_skip_zero(name), "\r\n", KEEP_BANK);
}
