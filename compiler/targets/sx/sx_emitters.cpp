// CSXTarget: the instruction lines. Plain formatters: they check nothing and
// never fail.
#include "compiler/targets/sx/sx_target.h"

#include "compiler/codegen/target/temporaries.h"
#include "compiler/support/str.h"
#include "compiler/targets/sx/sx_gen.h"

using sx_gen::format;
using sx_gen::text;

namespace {

// Keeps the low eight bits, so a negative value becomes its two's complement byte: -1 gives 255,
// and 256 gives 0.
unsigned low_byte(std::int64_t value) { return static_cast<unsigned>(value & 0xFF); }

// "<name>" for offset 0, else "<name>+<offset>".
std::string at_offset(const char* name, std::uint16_t offset) {
    if (offset == 0) return text(name);
    // The offset is printed as a signed number: 1 gives "x+1", while 0xFFFF gives "x+-1".
    return format("%s+%d", text(name), static_cast<int>(static_cast<std::int16_t>(offset)));
}

// The bank line of the variable, unless it is a predefined register, and
// then the lines.
CLineArrayPtr banked(const char* name, std::initializer_list<std::string> lines) {
    auto out = std::make_unique<CLineArray>();
    // The bank line is written once, so it has to serve all the lines after it, including those
    // that reach name+1. Standing first, it also stays ahead of any skip: a skip passes over one
    // instruction, and a bank line placed after it would be skipped instead of the instruction
    // meant.
    if (!sx_gen::is_predefined_register(name)) out->add(format("\tbank %s", text(name)));
    for (const std::string& line : lines) out->add(line);
    return out;
}

// W plus a literal, through a temporary; lines end in "\r\n".
CLineArrayPtr add_literal(const std::string& literal) {
    // The SX has no instruction that adds a literal to W, so W is parked in a temporary, the
    // literal is loaded and the temporary is added to it. With W = 5 and the literal 3, the
    // temporary holds 5, W becomes 3 and then 8.
    return make_line_array(
        {"\tmov _code_tmp_T++++, w\r\n", "\tmov w, #" + literal + "\r\n", "\tadd w, _code_tmp_T----\r\n"});
}

}  // namespace

// ---------------------------------------------------------------- jumps

void CSXTarget::line_goto_string(const char* label, CStr& out) { out.assign(format("\tjmp %s", text(label)).c_str()); }

void CSXTarget::line_goto(const char* label, std::string& buffer) { buffer = format("\tjmp %s", text(label)); }

// ---------------------------------------------------------------- loads, stores and clears

void CSXTarget::line_clear_w(std::string& buffer) { buffer = "\tclr w"; }

CLineArrayPtr CSXTarget::emit_store_w(const char* name, std::uint16_t offset) {
    return banked(name, {"\tmov " + at_offset(name, offset) + ", w"});
}

CLineArrayPtr CSXTarget::emit_load_w(const char* name, std::uint16_t offset) {
    return banked(name, {"\tmov w, " + at_offset(name, offset)});
}

// Sets Z from the byte and leaves W unchanged, so a value pending in W survives the test.
CLineArrayPtr CSXTarget::emit_test_var(const char* name, std::uint16_t offset) {
    return banked(name, {"\ttest " + at_offset(name, offset)});
}

CLineArrayPtr CSXTarget::emit_clear_var(const char* name, std::uint16_t offset) {
    return banked(name, {"\tclr " + at_offset(name, offset)});
}

void CSXTarget::line_load_const_text(const char* value, std::string& buffer) {
    buffer = format("\tmov w, #%s", text(value));
}

// The value is written whole, without the cut to one byte that line_and_const and
// line_return_const make: 300 gives "#300".
void CSXTarget::line_load_const(std::uint16_t value, std::string& buffer) {
    buffer = format("\tmov w, #%u", static_cast<unsigned>(value));
}

// ---------------------------------------------------------------- rotates

CLineArrayPtr CSXTarget::emit_rotate_right(const char* name) { return banked(name, {format("\trr %s", text(name))}); }

// The rotate goes through the carry: the old carry enters bit 0 and bit 7 leaves into the carry. A
// plain shift therefore needs the carry cleared first.
CLineArrayPtr CSXTarget::emit_rotate_left(const char* name) { return banked(name, {format("\trl %s", text(name))}); }

// Only W receives the rotated value and the variable keeps its own; the carry is still shifted in
// and replaced by bit 7.
CLineArrayPtr CSXTarget::emit_rotate_left_to_w(const char* name) {
    return banked(name, {format("\tmov w, <<%s", text(name))});
}

// ---------------------------------------------------------------- status bits

void CSXTarget::line_skip_if_zero_clear(CStr& out) { out.assign("\tsb 3.2"); }
// snb passes over the next instruction when the bit is 0, so whatever follows this line runs only
// while Z is set. The sb form above is the reverse.
void CSXTarget::line_skip_if_zero_set(CStr& out) { out.assign("\tsnb 3.2"); }
void CSXTarget::line_skip_if_carry_clear(CStr& out) { out.assign("\tsb 3.0"); }
void CSXTarget::line_skip_if_carry_set(CStr& out) { out.assign("\tsnb 3.0"); }
void CSXTarget::line_set_carry(CStr& out) { out.assign("\tsetb 3.0"); }
void CSXTarget::line_clear_carry(CStr& out) { out.assign("\tclrb 3.0"); }

// ---------------------------------------------------------------- counting and carries

CLineArrayPtr CSXTarget::emit_dec_skip_zero(const char* name) {
    // The skip happens when the count reaches 0, so a variable holding 1 skips and one holding 0
    // wraps to 255 and does not. It covers just the next instruction.
    return banked(name, {format("\tdecsz %s", text(name))});
}

CLineArrayPtr CSXTarget::emit_inc_skip_zero(const char* name) {
    return banked(name, {format("\tincsz %s", text(name))});
}

// The carry is cleared when the bit is 1 and otherwise keeps its old value. It ends as the inverse
// of the bit only if it was set beforehand.
CLineArrayPtr CSXTarget::emit_carry_from_bit_clear(const char* name, std::uint16_t bit) {
    return banked(name,
                  {format("\tsnb %s.%d", text(name), static_cast<int>(static_cast<std::int16_t>(bit))), "\tclrb 3.0"});
}

// The carry is set when the bit is 1 and otherwise keeps its old value, so it ends as a copy of
// the bit only if it was clear beforehand.
CLineArrayPtr CSXTarget::emit_carry_from_bit_set(const char* name, std::uint16_t bit) {
    return banked(name,
                  {format("\tsnb %s.%d", text(name), static_cast<int>(static_cast<std::int16_t>(bit))), "\tsetb 3.0"});
}

// Passes a carry on to a higher byte: snb skips the increment while the carry is 0.
CLineArrayPtr CSXTarget::emit_inc_if_carry(const char* name) {
    return banked(name, {"\tsnb 3.0", format("\tinc %s", text(name))});
}

CLineArrayPtr CSXTarget::emit_add_if_carry(const char* name) {
    return banked(name, {"\tsnb 3.0", format("\tadd %s, w", text(name))});
}

// Unlike banked, this writes the bank line for every name, predefined registers included.
void CSXTarget::line_bank_for_var(const char* name, CStr& out) { out.assign(format("\tbank %s", text(name)).c_str()); }

// ---------------------------------------------------------------- bits

CLineArrayPtr CSXTarget::emit_set_bit_named(const char* name, const char* bit_name) {
    return banked(name, {format("\tsetb %s.%s", text(name), text(bit_name))});
}

CLineArrayPtr CSXTarget::emit_set_bit(const char* name, std::uint16_t bit) {
    return banked(name, {format("\tsetb %s.%d", text(name), static_cast<int>(static_cast<std::int16_t>(bit)))});
}

CLineArrayPtr CSXTarget::emit_clear_bit_named(const char* name, const char* bit_name) {
    return banked(name, {format("\tclrb %s.%s", text(name), text(bit_name))});
}

CLineArrayPtr CSXTarget::emit_clear_bit(const char* name, std::uint16_t bit) {
    return banked(name, {format("\tclrb %s.%d", text(name), static_cast<int>(static_cast<std::int16_t>(bit)))});
}

// ---------------------------------------------------------------- returns and context

void CSXTarget::line_return_string(CStr& out, std::int32_t interrupt) { out.assign(interrupt ? "\treti" : "\tretp"); }

// Any non-zero interrupt value selects reti, the return from an interrupt routine; 0 selects retp,
// which also restores the caller's page bits.
void CSXTarget::line_return(std::string& buffer, std::int32_t interrupt) { buffer = interrupt ? "\treti" : "\tretp"; }

// retw returns with its literal in W, which holds one byte, so the high byte is dropped: 0x1234
// gives "retw 52".
void CSXTarget::line_return_const(std::uint16_t value, std::string& buffer) {
    buffer = format("\tretw %u", low_byte(value));
}

// Null means no lines. On an interrupt the SX itself keeps W, STATUS and FSR in shadow registers,
// and reti brings them back.
CLineArrayPtr CSXTarget::emit_save_context() { return nullptr; }

CLineArrayPtr CSXTarget::emit_restore_context() { return nullptr; }

// ---------------------------------------------------------------- arithmetic

void CSXTarget::line_and_const(std::uint16_t value, std::string& buffer) {
    buffer = format("\tand w, #%u", low_byte(value));
}

CLineArrayPtr CSXTarget::emit_add_w_to_var(const char* name) {
    return banked(name, {format("\tadd %s, w", text(name))});
}

CLineArrayPtr CSXTarget::emit_add_var_to_w(const char* name) {
    return banked(name, {format("\tadd w, %s", text(name))});
}

CLineArrayPtr CSXTarget::emit_add_const(std::int32_t value) { return add_literal(std::to_string(low_byte(value))); }

CLineArrayPtr CSXTarget::emit_add_const_text(const char* value) { return add_literal(text(value)); }

// For 3 the literal is 253: with W = 10 the sum is 263, of which W keeps 7.
CLineArrayPtr CSXTarget::emit_add_const2(std::int32_t value) {
    // Adding 256 - value subtracts it; for 0 that is 256, which W holds as 0.
    return add_literal(std::to_string(low_byte(256 - low_byte(value))));
}

CLineArrayPtr CSXTarget::emit_sub_w_from_var(const char* name) {
    return banked(name, {format("\tsub %s, w", text(name))});
}

// The high byte goes up only when the low byte has wrapped to 0, which inc shows in Z. 0x01FF
// becomes 0x0100 after the first inc and 0x0200 after the second; W is not touched.
CLineArrayPtr CSXTarget::emit_increment(const char* name, std::uint16_t width) {
    auto lines = banked(name, {format("\tinc %s", text(name))});
    if (width == 16) {
        lines->add("\tsnb 3.2");
        lines->add(format("\tinc %s+1", text(name)));
    }
    return lines;
}

// At 16 bits, 0x0200 has a low byte of 0, so the high byte drops to 1 first and the low byte then
// wraps to 255, giving 0x01FF.
CLineArrayPtr CSXTarget::emit_decrement(const char* name, std::uint16_t width) {
    if (width != 16) return banked(name, {format("\tdec %s", text(name))});
    // The borrow reaches the high byte exactly when the low byte is 0 before
    // the decrement. W is left alone: a postfix decrement runs after the lines
    // of the expression whose value W holds.
    return banked(name, {format("\ttest %s", text(name)), "\tsnb 3.2", format("\tdec %s+1", text(name)),
                         format("\tdec %s", text(name))});
}

CLineArrayPtr CSXTarget::emit_dec_skip_zero_f(const char* name) { return emit_dec_skip_zero(name); }

CLineArrayPtr CSXTarget::emit_complement(const char* name, std::uint16_t width) {
    auto lines = banked(name, {format("\tnot %s", text(name))});
    if (width == 16) lines->add(format("\tnot %s+1", text(name)));
    return lines;
}

// The variable itself is unchanged. At 16 bits the high byte is complemented first and stored in a
// temporary, because the low byte must be the one left in W at the end.
CLineArrayPtr CSXTarget::emit_complement_to_temp(const char* name, std::uint16_t width) {
    if (width != 16) return banked(name, {format("\tmov w, /%s", text(name))});
    return banked(name, {format("\tmov w, /%s+1", text(name)), "\tmov _code_tmp_T++++, w", tmp_control_line(-1),
                         format("\tmov w, /%s", text(name))});
}

void CSXTarget::line_complement_w(std::string& buffer) { buffer = "\tnot w"; }
