// CPICTarget: the instruction lines. Plain formatters: they check nothing and
// never fail.
#include "compiler/targets/pic14/pic_target.h"

#include "compiler/targets/pic14/pic_lines.h"
#include "compiler/codegen/target/temporaries.h"
#include "compiler/support/str.h"

using pic_lines::format;
using pic_lines::text;

namespace {

// Keeps two's complement bits, so -1 becomes 255 and 0x1FF becomes 255; negative constants
// therefore still print as valid 8-bit literals.
unsigned low_byte(std::int64_t value) { return static_cast<unsigned>(value & 0xFF); }

// "<name>" for offset 0, else "<name>+D'<offset>'".
std::string at_offset(const char* name, std::uint16_t offset) {
    if (offset == 0) return text(name);
    return format("%s+D'%u'", text(name), static_cast<unsigned>(offset));
}

// The high-byte step of a 16-bit addition or subtraction after the low bytes.
CLineArrayPtr carry_step(const char* skip, const char* source, const char* control_suffix, const char* operation,
                         const char* destination) {
    // W must already hold the source's high byte, because the operation uses W as it stands when
    // the skip line jumps over incfsz. Otherwise incfsz loads source + 1 into W. With a source of
    // 0xFF that sum wraps to 0, and incfsz skips the operation: adding or subtracting 256 leaves
    // the destination byte unchanged, and C already holds the right carry for a further byte.
    auto lines = make_line_array({skip, format("\tincfsz %s, W", text(source))});
    // This line stands between incfsz and the instruction it may skip, so it has to be a control
    // line that produces no instruction of its own; otherwise the skip would hit it instead of the
    // operation.
    if (control_suffix) lines->add(std::string(TMP_CONTROL) + control_suffix);
    lines->add(format("\t%s %s, F", operation, text(destination)));
    return lines;
}

// Lines that already end in "\r\n".
CLineArrayPtr with_line_ends(std::initializer_list<std::string> lines) {
    auto out = std::make_unique<CLineArray>();
    // The other emitters return their lines bare, so lines passed through here must not carry an
    // ending yet.
    for (const std::string& line : lines) out->add(line + "\r\n");
    return out;
}

}  // namespace

// ---------------------------------------------------------------- jumps and bit tests

void CPICTarget::line_goto_string(const char* label, CStr& out) {
    out.assign(format("\tgoto %s", text(label)).c_str());
}

// Same text as line_goto_string, for callers that hold a std::string; a change to one belongs in
// both.
void CPICTarget::line_goto(const char* label, std::string& buffer) { buffer = format("\tgoto %s", text(label)); }

// btfsc skips the goto when the bit is 0, so the jump is taken on 1. The goto has to stay a single
// instruction, since a skip passes over just one.
CLineArrayPtr CPICTarget::emit_goto_if_bit_set(const char* name, std::uint16_t bit, const char* label) {
    return make_line_array(
        {format("\tbtfsc %s, %u", text(name), static_cast<unsigned>(bit)), format("\tgoto %s", text(label))});
}

// The mirror of emit_goto_if_bit_set: btfss skips the goto when the bit is 1.
CLineArrayPtr CPICTarget::emit_goto_if_bit_clear(const char* name, std::uint16_t bit, const char* label) {
    return make_line_array(
        {format("\tbtfss %s, %u", text(name), static_cast<unsigned>(bit)), format("\tgoto %s", text(label))});
}

// ---------------------------------------------------------------- loads, stores and clears

void CPICTarget::line_clear_w(std::string& buffer) { buffer = "\tclrw"; }

// movwf changes no STATUS flag, so a carry or zero result from earlier lines survives the store.
CLineArrayPtr CPICTarget::emit_store_w(const char* name, std::uint16_t offset) {
    return make_line_array({"\tmovwf " + at_offset(name, offset)});
}

// movf also sets Z from the loaded byte and leaves C alone.
CLineArrayPtr CPICTarget::emit_load_w(const char* name, std::uint16_t offset) {
    return make_line_array({"\tmovf " + at_offset(name, offset) + ", W"});
}

// Moves the cell onto itself: the value and W stay as they are, and Z tells whether the byte is 0.
// Only one byte is tested, so a 16-bit variable needs a second call with the next offset.
CLineArrayPtr CPICTarget::emit_test_var(const char* name, std::uint16_t offset) {
    return make_line_array({"\tmovf " + at_offset(name, offset) + ", F"});
}

// clrf sets Z as a side effect, so a zero test made before this line must be used before it.
CLineArrayPtr CPICTarget::emit_clear_var(const char* name, std::uint16_t offset) {
    return make_line_array({"\tclrf " + at_offset(name, offset)});
}

// The text lands between D' and ', so it must be decimal digits. A symbol or expression does not
// fit here; emit_add_const_text shows the bare form.
void CPICTarget::line_load_const_text(const char* constant, std::string& buffer) {
    buffer = format("\tmovlw D'%s'", text(constant));
}

// The value is printed whole, without the low_byte cut that line_and_const makes: 300 gives
// D'300'. Callers loading one byte of a wider value pick that byte first.
void CPICTarget::line_load_const(std::uint16_t value, std::string& buffer) {
    buffer = format("\tmovlw D'%u'", static_cast<unsigned>(value));
}

// Exclusive-or with 255 flips all eight bits of W, as comf works on file registers and not on W.
void CPICTarget::line_complement_w(std::string& buffer) { buffer = "\txorlw D'255'"; }

// ---------------------------------------------------------------- arithmetic

void CPICTarget::line_and_const(std::uint16_t value, std::string& buffer) {
    // Only the low byte takes part: 0x1F0 prints as D'240'.
    buffer = format("\tandlw D'%u'", low_byte(value));
}

CLineArrayPtr CPICTarget::emit_add_w_to_var(const char* name) {
    return make_line_array({format("\taddwf %s, F", text(name))});
}

CLineArrayPtr CPICTarget::emit_add_var_to_w(const char* name) {
    return make_line_array({format("\taddwf %s, W", text(name))});
}

CLineArrayPtr CPICTarget::emit_add_const(std::int32_t value) {
    return make_line_array({format("\taddlw D'%u'", low_byte(value))});
}

CLineArrayPtr CPICTarget::emit_add_const_text(const char* constant) {
    return with_line_ends({format("\taddlw %s", text(constant))});
}

// Subtracts by adding the two's complement: for 5 the line is addlw D'251', and W = 7 becomes 258,
// which wraps to 2 with C set. C set thus means that no borrow occurred.
CLineArrayPtr CPICTarget::emit_add_const2(std::int32_t value) {
    return make_line_array({format("\taddlw D'%u'", 256 - low_byte(value))});
}

// Computes variable minus W, not the reverse, and stores it in the variable. C ends up 1 when
// there was no borrow, which is the sense emit_sub_with_borrow expects.
CLineArrayPtr CPICTarget::emit_sub_w_from_var(const char* name) {
    return make_line_array({format("\tsubwf %s, F", text(name))});
}

CLineArrayPtr CPICTarget::emit_increment(const char* name, std::uint16_t width) {
    if (width != 16) return make_line_array({format("\tincf %s, F", text(name))});
    // incf does not change C, so the wrap of the low byte is read from Z: 0x00FF becomes 0x0000
    // there, Z is set, and the high byte goes to 0x01. Any width other than 16 is treated as one
    // byte.
    return make_line_array(
        {format("\tincf %s, F", text(name)), "\tbtfsc STATUS, Z", format("\tincf %s+1, F", text(name))});
}

CLineArrayPtr CPICTarget::emit_decrement(const char* name, std::uint16_t width) {
    if (width != 16) return make_line_array({format("\tdecf %s, F", text(name))});
    // The borrow reaches the high byte exactly when the low byte is 0 before
    // the decrement. W is left alone: a postfix decrement runs after the lines
    // of the expression whose value W holds.
    return make_line_array({format("\tmovf %s, F", text(name)), "\tbtfsc STATUS, Z",
                            format("\tdecf %s+1, F", text(name)), format("\tdecf %s, F", text(name))});
}

CLineArrayPtr CPICTarget::emit_complement(const char* name, std::uint16_t width) {
    if (width != 16) return make_line_array({format("\tcomf %s, F", text(name))});
    // No carry passes between the bytes, so each is inverted by itself: 0x12F0 becomes 0xED0F.
    return make_line_array({format("\tcomf %s, F", text(name)), format("\tcomf %s+1, F", text(name))});
}

// The result goes to W and the variable keeps its value. In the 16-bit case the high byte is done
// first, because both bytes pass through W and the low one must be there at the end: 0x1234 leaves
// 0xED in the temporary and 0xCB in W.
CLineArrayPtr CPICTarget::emit_complement_to_temp(const char* name, std::uint16_t width) {
    if (width != 16) return make_line_array({format("\tcomf %s, W", text(name))});
    // The complemented high byte goes into a new temporary, which the control
    // line releases again so that it is the first free one: a 16-bit value in W.
    return make_line_array({format("\tcomf %s+1, W", text(name)), std::string("\tmovwf ") + TMP_NEW,
                            tmp_control_line(-1), format("\tcomf %s, W", text(name))});
}

// ---------------------------------------------------------------- rotates, carry, multi-byte steps

CLineArrayPtr CPICTarget::emit_rotate_right(const char* name) {
    // Rotates through C: the old C enters bit 7 and the old bit 0 leaves into C. For a plain shift
    // C must be prepared first, with line_clear_carry for a zero bit.
    return make_line_array({format("\trrf %s, F", text(name))});
}

CLineArrayPtr CPICTarget::emit_rotate_left(const char* name) {
    return make_line_array({format("\trlf %s, F", text(name))});
}

// The variable itself stays unchanged, but C still receives its bit 7.
CLineArrayPtr CPICTarget::emit_rotate_left_to_w(const char* name) {
    return make_line_array({format("\trlf %s, W", text(name))});
}

// btfss skips when C is 1, so the line placed after this one runs only when C is 0.
void CPICTarget::line_skip_if_carry_clear(CStr& out) { out.assign("\tbtfss STATUS, C"); }

// btfsc skips when C is 0, so the line placed after this one runs only when C is 1.
void CPICTarget::line_skip_if_carry_set(CStr& out) { out.assign("\tbtfsc STATUS, C"); }

void CPICTarget::line_set_carry(CStr& out) { out.assign("\tbsf STATUS, C"); }

void CPICTarget::line_clear_carry(CStr& out) { out.assign("\tbcf STATUS, C"); }

// Clears C when the bit is 1 and otherwise leaves C alone. With C set beforehand, C ends up as the
// inverse of the bit.
CLineArrayPtr CPICTarget::emit_carry_from_bit_clear(const char* name, std::uint16_t bit) {
    return make_line_array({format("\tbtfsc %s, %u", text(name), static_cast<unsigned>(bit)), "\tbcf STATUS, C"});
}

// Sets C when the bit is 1 and otherwise leaves C alone. With C cleared beforehand, C ends up as a
// copy of the bit.
CLineArrayPtr CPICTarget::emit_carry_from_bit_set(const char* name, std::uint16_t bit) {
    return make_line_array({format("\tbtfsc %s, %u", text(name), static_cast<unsigned>(bit)), "\tbsf STATUS, C"});
}

CLineArrayPtr CPICTarget::emit_sub_with_borrow(const char* source, const char* control_suffix,
                                               const char* destination) {
    // After a subtraction C = 0 means borrow, so btfss lets the increment of the source run just
    // in that case.
    return carry_step("\tbtfss STATUS, C", source, control_suffix, "subwf", destination);
}

CLineArrayPtr CPICTarget::emit_add_with_carry(const char* source, const char* control_suffix, const char* destination) {
    // Here C = 1 is the carry, hence the opposite skip from the subtraction.
    return carry_step("\tbtfsc STATUS, C", source, control_suffix, "addwf", destination);
}

CLineArrayPtr CPICTarget::emit_inc_if_carry(const char* name) {
    return make_line_array({"\tbtfsc STATUS, C", format("\tincf %s, F", text(name))});
}

// W must hold the addend before these lines; neither of them loads it.
CLineArrayPtr CPICTarget::emit_add_if_carry(const char* name) {
    return make_line_array({"\tbtfsc STATUS, C", format("\taddwf %s, F", text(name))});
}

// ---------------------------------------------------------------- zero flag, counting loops

void CPICTarget::line_skip_if_zero_clear(CStr& out) { out.assign("\tbtfss STATUS, Z"); }

// Like the carry pair: the following line runs only when Z is 1.
void CPICTarget::line_skip_if_zero_set(CStr& out) { out.assign("\tbtfsc STATUS, Z"); }

// The destination "1" means the register itself, the same as F in emit_dec_skip_zero_f. The next
// instruction is skipped when the count reaches 0, so a loop puts its backward goto there. A
// counter that starts at 0 wraps to 255 and gives 256 rounds.
CLineArrayPtr CPICTarget::emit_dec_skip_zero(const char* name) {
    return make_line_array({format("\tdecfsz %s, 1", text(name))});
}

// Counts up to the wrap: a cell that starts at 253 skips on the third increment.
CLineArrayPtr CPICTarget::emit_inc_skip_zero(const char* name) {
    return make_line_array({format("\tincfsz %s, 1", text(name))});
}

CLineArrayPtr CPICTarget::emit_dec_skip_zero_f(const char* name) {
    return make_line_array({format("\tdecfsz %s, F", text(name))});
}

// ---------------------------------------------------------------- single bits

CLineArrayPtr CPICTarget::emit_set_bit_named(const char* name, const char* bit_name) {
    return make_line_array({format("\tbsf %s, %s", text(name), text(bit_name))});
}

CLineArrayPtr CPICTarget::emit_set_bit(const char* name, std::uint16_t bit) {
    return make_line_array({format("\tbsf %s, %u", text(name), static_cast<unsigned>(bit))});
}

CLineArrayPtr CPICTarget::emit_clear_bit_named(const char* name, const char* bit_name) {
    return make_line_array({format("\tbcf %s, %s", text(name), text(bit_name))});
}

CLineArrayPtr CPICTarget::emit_clear_bit(const char* name, std::uint16_t bit) {
    return make_line_array({format("\tbcf %s, %u", text(name), static_cast<unsigned>(bit))});
}

// ---------------------------------------------------------------- returns

void CPICTarget::line_return_string(CStr& out, std::int32_t interrupt) {
    out.assign(interrupt ? "\tretfie" : "\treturn");
}

// Any non-zero interrupt selects retfie, which also enables interrupts again; a plain return there
// would leave them off. line_return_string makes the same choice and must stay in step.
void CPICTarget::line_return(std::string& buffer, std::int32_t interrupt) {
    buffer = interrupt ? "\tretfie" : "\treturn";
}

// retlw loads W while returning, so whatever W held before is lost.
void CPICTarget::line_return_const(std::uint16_t value, std::string& buffer) {
    buffer = format("\tretlw D'%u'", low_byte(value));
}

// ---------------------------------------------------------------- banks

std::int16_t CPICTarget::bank_select_line(std::uint16_t, std::string&) { return -1; }

// Stores an empty text instead of leaving out untouched, so a line from an earlier call cannot
// remain in it.
void CPICTarget::line_bank_for_var(const char*, CStr& out) { out.assign(""); }

// ---------------------------------------------------------------- interrupt context

CLineArrayPtr CPICTarget::emit_save_context() {
    // W first, nibble-swapped in its own cell; then STATUS, FSR and PCLATH,
    // each swapped into W and stored.
    return with_line_ends({"\tmovwf __int_save_cont_W", "\tswapf __int_save_cont_W, F", "\tswapf STATUS, W",
                           "\tmovwf __int_save_cont_STATUS", "\tswapf FSR, W", "\tmovwf __int_save_cont_FSR",
                           "\tswapf PCLATH, W", "\tmovwf __int_save_cont_PCLATH"});
}

// Each cell was saved with its nibbles swapped, so one more swap restores it: 0x3A is kept as
// 0xA3. swapf serves in place of movf because movf would change Z. STATUS comes after PCLATH and
// FSR, and W last, since W carries the other three. No line selects a bank, so the save cells must
// be reachable from whichever bank was current.
CLineArrayPtr CPICTarget::emit_restore_context() {
    // The last swap brings W back without touching the restored STATUS flags.
    return with_line_ends({"\tswapf __int_save_cont_PCLATH, W", "\tmovwf PCLATH", "\tswapf __int_save_cont_FSR, W",
                           "\tmovwf FSR", "\tswapf __int_save_cont_STATUS, W", "\tmovwf STATUS",
                           "\tswapf __int_save_cont_W, W"});
}

// ---------------------------------------------------------------- constant tables

CLineArrayPtr CPICTarget::emit_const_table_read(const char* table) {
    // Entry i lies at the table's label + 1 + i; the carry of the low part
    // goes into the high part that PCLATH receives.
    return with_line_ends({format("\taddlw LOW(%s+1)", text(table)), format("\tmovlw HIGH(%s+1)", text(table)),
                           "\tbtfsc STATUS, C", "\taddlw 1", "\tmovwf PCLATH"});
}

// On entry W holds the low byte of the index and h the high byte; on exit PCLATH is set and W
// holds the low index byte again, not the low address byte. With table + 1 at 0x01F0 and index
// 0x0020, the low sum 0x110 sets C, h goes from 0 to 1, and adding HIGH 0x01 gives PCLATH = 0x02,
// matching address 0x0210.
CLineArrayPtr CPICTarget::emit_wide_const_table_read(const char* table) {
    // The high byte waits in the first free temporary (h), the low byte is
    // parked in the one after it (l). movf leaves the carry of the low sum
    // alone while h is fetched.
    return with_line_ends({tmp_control_line(1),                // h kept
                           std::string("\tmovwf ") + TMP_NEW,  // l = low byte
                           format("\taddlw LOW(%s+1)", text(table)), tmp_control_line(-1),
                           std::string("\tmovf ") + TMP_CURRENT + ", W",  // W = h
                           "\tbtfsc STATUS, C", "\taddlw 1", format("\taddlw HIGH(%s+1)", text(table)),
                           "\tmovwf PCLATH", tmp_control_line(1),
                           std::string("\tmovf ") + TMP_RELEASE + ", W",  // W = l
                           tmp_control_line(-1)});                        // h released
}
