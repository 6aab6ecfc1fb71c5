/*
 * Carries instruction lines from the target to their destination. Each wrapper asks the emitters,
 * control flow or layout for its text and passes it through text(), which hands it to the output;
 * a computed operand's lines go there as a block instead. In an operator's record the running
 * index picks the next slot, and the first line that does not fit stops all later writes through
 * that output.
 */
#include "compiler/codegen/muldiv/muldiv_lines.h"

#include <string>

#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/codegen/target/expr_op.h"
#include "compiler/codegen/target/target_control_flow.h"
#include "compiler/codegen/target/target_emitters.h"
#include "compiler/codegen/target/target_layout.h"
#include "compiler/codegen/target/temporaries.h"
#include "compiler/support/str.h"

void CLineOut::take(CStrArray& lines, std::int32_t n) {
    // Each slot is dereferenced unchecked, so n must not exceed the lines present; computed() gets
    // it from leading_lines().
    for (std::int32_t i = 0; i < n; ++i) put(lines.at(i)->c_str());
}

void CResultLineOut::put(std::string_view line) {
    // The flag stays set, so no later line can land behind a gap.
    if (m_overflowed) return;
    CStr* item = m_result->lines.at(m_index);
    if (!item) {
        m_overflowed = true;
        return;
    }
    item->assign(std::string(line).c_str());
    ++m_index;
}

void CResultLineOut::take(CStrArray& lines, std::int32_t n) {
    if (m_overflowed) return;
    if (!m_result->lines.take_lines(m_index, lines, n)) {
        m_overflowed = true;
        return;
    }
    // A block moves the index by its whole length: 3 lines taken at index 5 leave it at 8.
    m_index = static_cast<std::uint16_t>(m_index + n);
}

void CResultLineOut::finish() {
    if (CStr* item = m_result->lines.at(m_index)) item->assign("");
}

void CListLineOut::put(std::string_view line) {
    std::string copy(line);
    copy += "\r\n";
    m_list.add_line(copy);
}

void CMulDivLines::text(std::string_view line) {
    // An empty line would end the sequence early for a reader of the record, so empty text is
    // dropped here.
    if (!line.empty()) m_out.put(line);
}

void CMulDivLines::lines(CLineArrayPtr array) {
    if (!array) return;
    for (const std::string& line : array->lines()) text(line);
}

// Its position matters: it changes which temporaries the placeholders in the lines after it stand
// for.
void CMulDivLines::control(int delta) { text(tmp_control_line(delta)); }

void CMulDivLines::computed(CExprOp& operand) {
    // The operand is consumed: its lines go to the output, moved rather than
    // copied where the output allows it.
    CStrArray& lines = operand.lines;
    const std::int32_t n = lines.leading_lines();
    m_out.take(lines, n);
}

void CMulDivLines::bank(const char* cell) {
    CStr line;
    m_layout.line_bank_for_var(cell, line);
    text(line.c_str());
}

void CMulDivLines::load_const(std::uint16_t value) {
    std::string line;
    m_emitters.line_load_const(value, line);
    text(line);
}

void CMulDivLines::load_w(const char* name, std::uint16_t offset) { lines(m_emitters.emit_load_w(name, offset)); }

void CMulDivLines::store_w(const char* name, std::uint16_t offset) { lines(m_emitters.emit_store_w(name, offset)); }

void CMulDivLines::clear(const char* name) { lines(m_emitters.emit_clear_var(name, 0)); }

// Rotates pass through the carry, so two in a row shift a 16-bit pair: right starts with the high
// byte, left with the low one. With carry clear, 01 00 shifted right gives 00 with carry set, then
// 80.
void CMulDivLines::rotate_right(const char* name) { lines(m_emitters.emit_rotate_right(name)); }

void CMulDivLines::rotate_left(const char* name) { lines(m_emitters.emit_rotate_left(name)); }

void CMulDivLines::rotate_left_to_w(const char* name) { lines(m_emitters.emit_rotate_left_to_w(name)); }

void CMulDivLines::add_w_to(const char* name) { lines(m_emitters.emit_add_w_to_var(name)); }

void CMulDivLines::sub_w_from(const char* name) { lines(m_emitters.emit_sub_w_from_var(name)); }

void CMulDivLines::add_if_carry(const char* name) { lines(m_emitters.emit_add_if_carry(name)); }

void CMulDivLines::inc_if_carry(const char* name) { lines(m_emitters.emit_inc_if_carry(name)); }

// The skip passes over the loop's jump once the count reaches 0, so a counter of 9 gives 9 passes.
void CMulDivLines::dec_skip_zero(const char* name) { lines(m_control_flow.emit_dec_skip_zero_f(name)); }

void CMulDivLines::carry_from_bit_set(const char* name, std::uint16_t bit) {
    lines(m_emitters.emit_carry_from_bit_set(name, bit));
}

void CMulDivLines::sub_with_borrow(const char* source, const char* control_suffix, const char* destination) {
    lines(m_emitters.emit_sub_with_borrow(source, control_suffix, destination));
}

void CMulDivLines::add_with_carry(const char* source, const char* control_suffix, const char* destination) {
    lines(m_emitters.emit_add_with_carry(source, control_suffix, destination));
}

void CMulDivLines::clear_carry() {
    CStr line;
    m_emitters.line_clear_carry(line);
    text(line.c_str());
}

// A skip affects only the next instruction, so the line written after it must be a single
// instruction.
void CMulDivLines::skip_if_carry_clear() {
    CStr line;
    m_control_flow.line_skip_if_carry_clear(line);
    text(line.c_str());
}

void CMulDivLines::skip_if_carry_set() {
    CStr line;
    m_control_flow.line_skip_if_carry_set(line);
    text(line.c_str());
}

void CMulDivLines::goto_label(const std::string& label) {
    CStr line;
    m_control_flow.line_goto_string(label.c_str(), line);
    text(line.c_str());
}

void CMulDivLines::return_line() {
    CStr line;
    m_control_flow.line_return_string(line, 0);
    text(line.c_str());
}
