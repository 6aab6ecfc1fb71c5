// The list forms of the most common single target operations: each asks the
// current target for its lines and appends them to the list with the suffix
// "\r\n". Bank lines ("\tbank ...") that the target gives are kept, except by
// the _no_bank forms, which drop them.
#pragma once

#include <cstdint>

class CAsmLineList;

void emit_store_w(const char* name, CAsmLineList& list, std::uint16_t offset);
void emit_store_w_no_bank(const char* name, CAsmLineList& list, std::uint16_t offset);
void emit_load_w(const char* name, CAsmLineList& list, std::uint16_t offset);
void emit_add_var_to_w(const char* name, CAsmLineList& list);
void emit_clear_var(const char* name, CAsmLineList& list, std::uint16_t offset);
void emit_set_bit(const char* name, std::uint16_t bit, CAsmLineList& list);
void emit_set_bit_named(const char* name, const char* bit_name, CAsmLineList& list);
void emit_clear_bit(const char* name, std::uint16_t bit, CAsmLineList& list);
void emit_clear_bit_named(const char* name, const char* bit_name, CAsmLineList& list);
void emit_dec_skip_zero(const char* name, CAsmLineList& list);
void emit_dec_skip_zero_no_bank(const char* name, CAsmLineList& list);
void emit_inc_skip_zero(const char* name, CAsmLineList& list);
