// The 12-bit PIC targets: construction, the frame of the assembly file, the
// final pass, returns and the small line sequences that replace the 14-bit
// target's literal arithmetic.
#include <string>
#include <string_view>

#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/codegen/pagefix/pic_page_fixer.h"
#include "compiler/codegen/target/temporaries.h"
#include "compiler/devices/catalogue.h"
#include "compiler/support/diagnostics.h"
#include "compiler/support/str.h"
#include "compiler/targets/pic12/pic12_target.h"
#include "compiler/targets/pic12/reach_check.h"
#include "compiler/targets/pic14/pic_lines.h"
#include "compiler/targets/pic14/post_pass.h"

using pic_lines::format;
using pic_lines::text;

namespace {

const char* const CRLF = "\r\n";
const char* const BETA_COMMENT = "\t;------ BETA CODE FOR THIS TARGET ------\r\n";
const char* const RETURN_LINE = "\tretlw 0";
const char* const RETURN_IN_INTERRUPT = "Internal error #pic15X_3";

// Callers hand over bare lines and the CR LF pair is added here, to labels as well as
// instructions, so a line passed in with its own end would get two.
CLineArrayPtr lines_with_ends(std::initializer_list<std::string> lines) {
    auto out = std::make_unique<CLineArray>();
    for (const std::string& line : lines) out->add(line + CRLF);
    return out;
}

// W plus a literal: W waits in a temporary while the literal is loaded.
CLineArrayPtr add_through_temporary(const std::string& literal_operand, bool line_ends) {
    const std::string park = std::string("\tmovwf ") + TMP_NEW;
    const std::string load = "\tmovlw " + literal_operand;
    // The literal now stands in W and the old W in the temporary, so adding the two leaves the sum
    // in W: with 10 in W and a literal of 5, W ends as 15. The carry and zero flags are those of
    // the addition, as after a literal add.
    const std::string add = std::string("\taddwf ") + TMP_RELEASE + ", W";
    return line_ends ? lines_with_ends({park, load, add}) : make_line_array({park, load, add});
}

}  // namespace

CPIC5XTarget::CPIC5XTarget() { m_family = FAMILY_PIC; }

CPIC12C5XXTarget::CPIC12C5XXTarget() { m_family = FAMILY_PIC; }

// ---------------------------------------------------------------- final pass

std::uint16_t CPIC5XTarget::program_words() const { return 2048; }

// The last word of these chips holds the oscillator calibration value, but
// the fixer still has to count whole pages: with a program size short of
// the second page's end it would treat that page as no page at all, and a
// call from it back to the first page would keep the second page's bit.
std::uint16_t CPIC12C5XXTarget::program_words() const { return 1024; }

// The order matters. The reach check counts addresses, so it needs the file as the page fixer
// leaves it, with page lines already turned into instructions. It only reports, so the reset word
// is written whether or not it found a fault. Both program_words and write_top_reset_word are
// virtual, which is how the PIC12C5XX target changes this pass without overriding it.
void CPIC5XTarget::post_proceed(CAsmFileLines& file, const CCompileOptions& options) {
    CPIC12PageFixer fixer(program_words());
    ::post_proceed(file, options, fixer, laid_out_functions());
    check_call_reach(file);
    write_top_reset_word(file);
}

void CPIC5XTarget::write_top_reset_word(CAsmFileLines& file) {
    // The line before the first "\tEND" line, from the second line on.
    CListNode* before = next_node(&file);
    CListNode* node = before ? next_node(before) : nullptr;
    // Only the first four characters are compared, so the line end after the directive does not
    // matter. The walk keeps the preceding node because lines can only be inserted after a given
    // one.
    while (node && std::string_view(text(CAsmLineList::line_text(node))).substr(0, 4) != "\tEND") {
        before = node;
        node = next_node(node);
    }
    // Reached with a null node when the file has fewer than two lines or no END line from the
    // second line on; nothing is inserted then.
    if (!node) return;
    const CDeviceInfo& chip = current_chip();
    if (!is_pic16c5x_device(&chip)) {
        report_assembler_error("Internal error CPIC5XTarget::post_proceed");
        return;
    }
    // A chip that starts at 0 has no reset word to write.
    if (chip.reset == 0) return;
    // The ORG goes in after the line before END and the nop after the ORG, which gives the order
    // ORG, nop, END. For a reset address of 0x1FF the first line reads "ORG 0x1FF".
    CListNode* org =
        file.insert_line_after(format("\tORG 0x%lX%s", static_cast<unsigned long>(chip.reset), CRLF), before);
    file.insert_line_after(std::string("\tnop") + CRLF, org);
}

// Skipping the base version also skips its device check, so no error is reported here for a chip
// outside the PIC16C5X family.
void CPIC12C5XXTarget::write_top_reset_word(CAsmFileLines&) {}

// ---------------------------------------------------------------- frame

void CPIC5XTarget::write_interrupt_vector(CAsmFileLines&, const CAsmLineList*) {
    report_assembler_error("Interrupt doesn't exist for this target");
}

void CPIC5XTarget::write_default_interrupt(CAsmFileLines&) { report_error(0, "Internal error #pic15X_2"); }

void CPIC12C5XXTarget::write_default_interrupt(CAsmFileLines&) { report_error(0, "Internal error #pic12X_1"); }

void CPIC5XTarget::write_reset_vector(CAsmFileLines& file) {
    file.add_line(BETA_COMMENT);
    file.add_line("\tORG 0\r\n");
    // The 2K chips come out of reset with random RAM bank bits.
    if (current_chip().words == 0x800) file.add_line("\tclrf FSR\r\n");
    file.add_line("\tgoto start__code\r\n");
}

void CPIC12C5XXTarget::write_reset_vector(CAsmFileLines& file) {
    file.add_line(BETA_COMMENT);
    file.add_line("\tORG 0\r\n");
    // This has to be the first instruction: the calibration value arrives in W, and anything that
    // loads W before the store would lose it.
    file.add_line("\tmovwf OSCCAL\r\n");
    file.add_line("\tgoto start__code\r\n");
}

void CPIC5XTarget::write_end(CAsmFileLines& file) {
    // The comment is written on every chip of this target, ahead of END, so that the ORG and nop
    // inserted later land beneath it. On a chip whose reset address is 0 it stands alone.
    file.add_line("\t;reset vector\r\n");
    file.add_line("\tEND\r\n");
}

void CPIC12C5XXTarget::write_end(CAsmFileLines& file) { file.add_line("\tEND\r\n"); }

// ---------------------------------------------------------------- returns

void CPIC5XTarget::line_return_string(CStr& out, std::int32_t interrupt) {
    if (interrupt) {
        // The caller's string is always replaced, here with a line that is no instruction.
        // line_return differs: in interrupt code it leaves its buffer as it was.
        out.assign("\tERROR");
        report_error(0, RETURN_IN_INTERRUPT);
        return;
    }
    out.assign(RETURN_LINE);
}

void CPIC5XTarget::line_return(std::string& buffer, std::int32_t interrupt) {
    if (interrupt) {
        report_error(0, RETURN_IN_INTERRUPT);
        return;
    }
    // No line end is included. The instruction also loads W with 0, so a value left in W does not
    // survive this return.
    buffer = RETURN_LINE;
}

CLineArrayPtr CPIC5XTarget::emit_save_context() { return nullptr; }

CLineArrayPtr CPIC5XTarget::emit_restore_context() { return nullptr; }

CLineArrayPtr CPIC5XTarget::emit_const_table_read(const char*) { return nullptr; }

// 2048 words make four pages of 512, so choosing one takes two page bits and thus two instructions
// beside the index load and the jump. The 1024 words of the PIC12C5XX need one bit, hence 3 there.
std::uint16_t CPIC5XTarget::const_dispatch_entry_size() { return 4; }

std::uint16_t CPIC12C5XXTarget::const_dispatch_entry_size() { return 3; }

// ---------------------------------------------------------------- literal adds

CLineArrayPtr CPIC5XTarget::emit_add_const(std::int32_t value) {
    // Only the low byte counts: 300 is added as 44, and -1 as 255, which lowers W by one modulo
    // 256.
    return add_through_temporary(format("D'%d'", static_cast<int>(value & 0xFF)), false);
}

CLineArrayPtr CPIC5XTarget::emit_add_const_text(const char* operand) {
    return add_through_temporary(text(operand), true);
}

CLineArrayPtr CPIC5XTarget::emit_add_const2(std::int32_t value) {
    // Adding the complement subtracts the value: for 3 the literal is 253, so a W of 5 becomes
    // 258, that is 2 with carry set, while a W of 2 becomes 255 with carry clear. Carry set thus
    // means no borrow, as after a real subtraction.
    return add_through_temporary(format("D'%d'", 256 - static_cast<int>(value & 0xFF)), false);
}

// ---------------------------------------------------------------- branches

CLineArrayPtr CPIC5XTarget::emit_goto_if_zero(const char* label, std::int32_t is16) {
    const std::string target = std::string("\tgoto ") + text(label);
    // ANDing with 255 leaves W unchanged and only sets the zero flag; btfsc then skips the jump
    // when W is not zero.
    if (!is16) return lines_with_ends({"\tandlw D'255'", "\tbtfsc STATUS, Z", target});
    const std::string other = target_new_label();
    // A nonzero W leaves at once through the new label. Past that jump W is known to be 0, so
    // subtracting it from the temporary just brings the other byte into W and sets the zero flag
    // from it. An instruction that changed W in between would break the second test.
    return lines_with_ends({"\tandlw D'255'", "\tbtfss STATUS, Z", "\tgoto " + other,
                            std::string("\tsubwf ") + TMP_RELEASE + ", W", "\tbtfsc STATUS, Z", target, other});
}

CLineArrayPtr CPIC5XTarget::emit_goto_if_not_const(const char* label, std::int32_t is16, std::uint16_t value) {
    const std::string target = std::string("\tgoto ") + text(label);
    const unsigned lo = value & 0xFFu, hi = static_cast<unsigned>(value) >> 8;
    // W is compared with the low byte and the temporary with the high byte, and a difference in
    // either jumps. For 4660 (0x1234) the two literals are 52 and 18. XOR gives zero only for
    // equal bytes, and btfss then skips the jump.
    if (is16)
        return lines_with_ends({format("\txorlw D'%u'", lo), "\tbtfss STATUS, Z", target,
                                std::string("\tmovf ") + TMP_RELEASE + ", W", format("\txorlw D'%u'", hi),
                                "\tbtfss STATUS, Z", target});
    // An 8-bit value never equals a constant above 255.
    if (value > 255) return lines_with_ends({target});
    return lines_with_ends({format("\txorlw D'%u'", lo), "\tbtfss STATUS, Z", target});
}

// The sequence ends in a skip, so the caller must follow it with exactly one instruction to be
// made conditional: it runs when W is not zero and is skipped when W is zero.
CLineArrayPtr CPIC5XTarget::emit_test_zero() { return lines_with_ends({"\tandlw D'255'", "\tbtfss STATUS, Z"}); }

CLineArrayPtr CPIC5XTarget::emit_goto_compare16(const char* name, const char* label, std::int32_t is16) {
    const std::string v = text(name);
    const std::string target = std::string("\tgoto ") + text(label);
    const std::string other = target_new_label();
    // The bytes at name+1 are compared first. A borrow there leaves through the new label, a
    // nonzero difference without borrow jumps to the target, and only equal bytes go on to the
    // comparison at name itself.
    if (is16)
        return lines_with_ends({tmp_control_line(1), std::string("\tmovwf ") + TMP_NEW, "\tmovf " + v + "+1, W",
                                tmp_control_line(-2), std::string("\tsubwf ") + TMP_NEW + ", W", "\tbtfss STATUS, C",
                                "\tgoto " + other, "\tbtfss STATUS, Z", target, "\tmovf " + v + ", W",
                                std::string("\tsubwf ") + TMP_NEW + ", W", tmp_control_line(-2), "\tbtfsc STATUS, C",
                                target, other});
    // The variable is subtracted from the old W. Equality is sorted out first, because carry is
    // set for equal values too; the jump is therefore taken only when W was greater: 6 against 5
    // jumps, 5 against 5 does not.
    return lines_with_ends({std::string("\tmovwf ") + TMP_NEW, "\tmovf " + v + ", W",
                            std::string("\tsubwf ") + TMP_RELEASE + ", F", "\tbtfsc STATUS, Z", "\tgoto " + other,
                            "\tbtfsc STATUS, C", target, other});
}
