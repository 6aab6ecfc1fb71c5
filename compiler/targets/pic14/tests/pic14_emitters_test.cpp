// The 14-bit PIC target's instruction lines, line for line.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "compiler/targets/pic14/pic_target.h"
#include "compiler/codegen/tests/target_test_support.h"
#include "compiler/support/str.h"

namespace {

using Lines = std::vector<std::string>;
using target_test::buffer_line;
using target_test::lines_of;
using target_test::string_line;

// Drives one 14-bit PIC target object through a table of emitter calls and compares the text of
// each result with the lines written out beside it. Each row wraps its call in a lambda, because
// the emitters hand back text in different ways: some return it, some fill a std::string and some
// a CStr, and helpers turn all three into one list of strings. The table test walks the rows in
// order on a single shared target. Two further tests cover what rows can't show well: bank calls
// that must leave the caller's buffer alone, and names far longer than usual.
struct EmitterCase {
    // Printed through SCOPED_TRACE when the row fails. The rows share one loop and one EXPECT_EQ,
    // so this text is what tells them apart; keep it distinct for each row.
    const char* what;
    // Takes the target by non-const reference, so a row runs on the same object as the rows before
    // it, and state that an emitter leaves behind would reach the next row. The lambdas capture
    // nothing from the table, which lets them live in a static.
    std::function<Lines(CPICTarget&)> call;
    // Compared whole: count, order, leading tab and line end all matter. Most emitters leave the
    // line end off, but the context and table-read rows carry "\r\n" inside the string. An emitter
    // that writes an empty text is expected as {""}, one empty line, which differs from an empty
    // list.
    Lines expected;
};


// Built on the first call and then shared. The literal rows pin down how numbers are reduced: 300
// is 0x12C, so the forms that keep the low byte print 0x2C = 44, while line_load_const prints 300
// in full. emit_add_const2 adds the complement of the low byte: 5 gives 256 - 5 = 251, 300 gives
// 256 - 44 = 212, and 0 gives 256, which is not folded to 0. In the skip rows the instruction
// decides: line_skip_if_carry_clear expects btfss, so the instruction behind it runs when the
// carry is clear.
const std::vector<EmitterCase>& emitter_cases() {
    static const std::vector<EmitterCase> cases = {
        // Jumps and bit tests.
        {"line_goto_string",
         [](CPICTarget& t) { return string_line([&](CStr& s) { t.line_goto_string("label_0003", s); }); },
         {"\tgoto label_0003"}},
        {"line_goto",
         [](CPICTarget& t) { return buffer_line([&](std::string& b) { t.line_goto("start__code", b); }); },
         {"\tgoto start__code"}},
        {"emit_goto_if_bit_set",
         [](CPICTarget& t) { return lines_of(t.emit_goto_if_bit_set("PORTB", 3, "label_0001")); },
         {"\tbtfsc PORTB, 3", "\tgoto label_0001"}},
        {"emit_goto_if_bit_clear",
         [](CPICTarget& t) { return lines_of(t.emit_goto_if_bit_clear("_flags", 7, "label_0002")); },
         {"\tbtfss _flags, 7", "\tgoto label_0002"}},

        // Loads, stores and clears: offset 0 writes the plain name.
        {"line_clear_w",
         [](CPICTarget& t) { return buffer_line([&](std::string& b) { t.line_clear_w(b); }); },
         {"\tclrw"}},
        {"emit_store_w offset 0", [](CPICTarget& t) { return lines_of(t.emit_store_w("_x", 0)); }, {"\tmovwf _x"}},
        {"emit_store_w offset 1", [](CPICTarget& t) { return lines_of(t.emit_store_w("_x", 1)); }, {"\tmovwf _x+D'1'"}},
        {"emit_load_w offset 0", [](CPICTarget& t) { return lines_of(t.emit_load_w("_x", 0)); }, {"\tmovf _x, W"}},
        {"emit_load_w offset 1", [](CPICTarget& t) { return lines_of(t.emit_load_w("_x", 1)); }, {"\tmovf _x+D'1', W"}},
        {"emit_test_var offset 0", [](CPICTarget& t) { return lines_of(t.emit_test_var("_x", 0)); }, {"\tmovf _x, F"}},
        {"emit_test_var offset 1",
         [](CPICTarget& t) { return lines_of(t.emit_test_var("_x", 1)); },
         {"\tmovf _x+D'1', F"}},
        {"emit_clear_var offset 0",
         [](CPICTarget& t) { return lines_of(t.emit_clear_var("_code_tmp_T++++", 0)); },
         {"\tclrf _code_tmp_T++++"}},
        {"emit_clear_var offset 1",
         [](CPICTarget& t) { return lines_of(t.emit_clear_var("_x", 1)); },
         {"\tclrf _x+D'1'"}},
        {"line_load_const_text",
         [](CPICTarget& t) { return buffer_line([&](std::string& b) { t.line_load_const_text("13", b); }); },
         {"\tmovlw D'13'"}},
        {"line_load_const prints all 16 bits",
         [](CPICTarget& t) { return buffer_line([&](std::string& b) { t.line_load_const(300, b); }); },
         {"\tmovlw D'300'"}},
        {"line_load_const 65535",
         [](CPICTarget& t) { return buffer_line([&](std::string& b) { t.line_load_const(65535, b); }); },
         {"\tmovlw D'65535'"}},
        {"line_complement_w",
         [](CPICTarget& t) { return buffer_line([&](std::string& b) { t.line_complement_w(b); }); },
         {"\txorlw D'255'"}},

        // Arithmetic on W and variables: the literal forms print the low byte.
        {"line_and_const low byte",
         [](CPICTarget& t) { return buffer_line([&](std::string& b) { t.line_and_const(300, b); }); },
         {"\tandlw D'44'"}},
        {"emit_add_w_to_var (table head)",
         [](CPICTarget& t) { return lines_of(t.emit_add_w_to_var("PCL")); },
         {"\taddwf PCL, F"}},
        {"emit_add_var_to_w", [](CPICTarget& t) { return lines_of(t.emit_add_var_to_w("_y")); }, {"\taddwf _y, W"}},
        {"emit_add_const low byte", [](CPICTarget& t) { return lines_of(t.emit_add_const(300)); }, {"\taddlw D'44'"}},
        {"emit_add_const of -1", [](CPICTarget& t) { return lines_of(t.emit_add_const(-1)); }, {"\taddlw D'255'"}},
        {"emit_add_const_text ends its line",
         [](CPICTarget& t) { return lines_of(t.emit_add_const_text("LOW(arr000)")); },
         {"\taddlw LOW(arr000)\r\n"}},
        {"emit_add_const2 of 5", [](CPICTarget& t) { return lines_of(t.emit_add_const2(5)); }, {"\taddlw D'251'"}},
        {"emit_add_const2 of 300 (low byte 44)",
         [](CPICTarget& t) { return lines_of(t.emit_add_const2(300)); },
         {"\taddlw D'212'"}},
        {"emit_add_const2 of 0", [](CPICTarget& t) { return lines_of(t.emit_add_const2(0)); }, {"\taddlw D'256'"}},
        {"emit_sub_w_from_var", [](CPICTarget& t) { return lines_of(t.emit_sub_w_from_var("_z")); }, {"\tsubwf _z, F"}},
        {"emit_increment 8", [](CPICTarget& t) { return lines_of(t.emit_increment("_i", 8)); }, {"\tincf _i, F"}},
        {"emit_increment 16",
         [](CPICTarget& t) { return lines_of(t.emit_increment("_i", 16)); },
         {"\tincf _i, F", "\tbtfsc STATUS, Z", "\tincf _i+1, F"}},
        {"emit_decrement 8", [](CPICTarget& t) { return lines_of(t.emit_decrement("_i", 8)); }, {"\tdecf _i, F"}},
        {"emit_decrement 16",
         [](CPICTarget& t) { return lines_of(t.emit_decrement("_i", 16)); },
         {"\tmovf _i, F", "\tbtfsc STATUS, Z", "\tdecf _i+1, F", "\tdecf _i, F"}},
        {"emit_complement 8", [](CPICTarget& t) { return lines_of(t.emit_complement("_m", 8)); }, {"\tcomf _m, F"}},
        {"emit_complement 16",
         [](CPICTarget& t) { return lines_of(t.emit_complement("_m", 16)); },
         {"\tcomf _m, F", "\tcomf _m+1, F"}},
        {"emit_complement_to_temp 8",
         [](CPICTarget& t) { return lines_of(t.emit_complement_to_temp("_m", 8)); },
         {"\tcomf _m, W"}},
        {"emit_complement_to_temp 16",
         [](CPICTarget& t) { return lines_of(t.emit_complement_to_temp("_m", 16)); },
         {"\tcomf _m+1, W", "\tmovwf _code_tmp_T++++", "$$$tmp_var_cntrl_str-1", "\tcomf _m, W"}},

        // Rotates, carry and multi-byte steps.
        {"emit_rotate_right", [](CPICTarget& t) { return lines_of(t.emit_rotate_right("_r")); }, {"\trrf _r, F"}},
        {"emit_rotate_left", [](CPICTarget& t) { return lines_of(t.emit_rotate_left("_r")); }, {"\trlf _r, F"}},
        {"emit_rotate_left_to_w",
         [](CPICTarget& t) { return lines_of(t.emit_rotate_left_to_w("_r")); },
         {"\trlf _r, W"}},
        {"line_skip_if_carry_clear",
         [](CPICTarget& t) { return string_line([&](CStr& s) { t.line_skip_if_carry_clear(s); }); },
         {"\tbtfss STATUS, C"}},
        {"line_skip_if_carry_set",
         [](CPICTarget& t) { return string_line([&](CStr& s) { t.line_skip_if_carry_set(s); }); },
         {"\tbtfsc STATUS, C"}},
        {"line_set_carry",
         [](CPICTarget& t) { return string_line([&](CStr& s) { t.line_set_carry(s); }); },
         {"\tbsf STATUS, C"}},
        {"line_clear_carry",
         [](CPICTarget& t) { return string_line([&](CStr& s) { t.line_clear_carry(s); }); },
         {"\tbcf STATUS, C"}},
        {"emit_carry_from_bit_clear",
         [](CPICTarget& t) { return lines_of(t.emit_carry_from_bit_clear("_v", 0)); },
         {"\tbtfsc _v, 0", "\tbcf STATUS, C"}},
        {"emit_carry_from_bit_set",
         [](CPICTarget& t) { return lines_of(t.emit_carry_from_bit_set("_v", 5)); },
         {"\tbtfsc _v, 5", "\tbsf STATUS, C"}},
        {"emit_sub_with_borrow without control line",
         [](CPICTarget& t) { return lines_of(t.emit_sub_with_borrow("_b+1", nullptr, "_a+1")); },
         {"\tbtfss STATUS, C", "\tincfsz _b+1, W", "\tsubwf _a+1, F"}},
        {"emit_sub_with_borrow with control line",
         [](CPICTarget& t) { return lines_of(t.emit_sub_with_borrow("_b+1", "-1", "_a+1")); },
         {"\tbtfss STATUS, C", "\tincfsz _b+1, W", "$$$tmp_var_cntrl_str-1", "\tsubwf _a+1, F"}},
        {"emit_add_with_carry without control line",
         [](CPICTarget& t) { return lines_of(t.emit_add_with_carry("_b+1", nullptr, "_a+1")); },
         {"\tbtfsc STATUS, C", "\tincfsz _b+1, W", "\taddwf _a+1, F"}},
        {"emit_add_with_carry with control line",
         [](CPICTarget& t) { return lines_of(t.emit_add_with_carry("_code_tmp_T----", "+1", "_a+1")); },
         {"\tbtfsc STATUS, C", "\tincfsz _code_tmp_T----, W", "$$$tmp_var_cntrl_str+1", "\taddwf _a+1, F"}},
        {"emit_inc_if_carry",
         [](CPICTarget& t) { return lines_of(t.emit_inc_if_carry("_h")); },
         {"\tbtfsc STATUS, C", "\tincf _h, F"}},
        {"emit_add_if_carry",
         [](CPICTarget& t) { return lines_of(t.emit_add_if_carry("_h")); },
         {"\tbtfsc STATUS, C", "\taddwf _h, F"}},

        // Zero-flag skips and counting loops.
        {"line_skip_if_zero_clear",
         [](CPICTarget& t) { return string_line([&](CStr& s) { t.line_skip_if_zero_clear(s); }); },
         {"\tbtfss STATUS, Z"}},
        {"line_skip_if_zero_set",
         [](CPICTarget& t) { return string_line([&](CStr& s) { t.line_skip_if_zero_set(s); }); },
         {"\tbtfsc STATUS, Z"}},
        {"emit_dec_skip_zero", [](CPICTarget& t) { return lines_of(t.emit_dec_skip_zero("_n")); }, {"\tdecfsz _n, 1"}},
        {"emit_inc_skip_zero", [](CPICTarget& t) { return lines_of(t.emit_inc_skip_zero("_n")); }, {"\tincfsz _n, 1"}},
        {"emit_dec_skip_zero_f",
         [](CPICTarget& t) { return lines_of(t.emit_dec_skip_zero_f("_n")); },
         {"\tdecfsz _n, F"}},

        // Single bits.
        {"emit_set_bit_named",
         [](CPICTarget& t) { return lines_of(t.emit_set_bit_named("INTCON", "GIE")); },
         {"\tbsf INTCON, GIE"}},
        {"emit_set_bit", [](CPICTarget& t) { return lines_of(t.emit_set_bit("PORTA", 2)); }, {"\tbsf PORTA, 2"}},
        {"emit_clear_bit_named",
         [](CPICTarget& t) { return lines_of(t.emit_clear_bit_named("INTCON", "T0IF")); },
         {"\tbcf INTCON, T0IF"}},
        {"emit_clear_bit", [](CPICTarget& t) { return lines_of(t.emit_clear_bit("_x", 7)); }, {"\tbcf _x, 7"}},

        // Returns.
        {"line_return_string",
         [](CPICTarget& t) { return string_line([&](CStr& s) { t.line_return_string(s, 0); }); },
         {"\treturn"}},
        {"line_return_string interrupt",
         [](CPICTarget& t) { return string_line([&](CStr& s) { t.line_return_string(s, 1); }); },
         {"\tretfie"}},
        {"line_return",
         [](CPICTarget& t) { return buffer_line([&](std::string& b) { t.line_return(b, 0); }); },
         {"\treturn"}},
        {"line_return with any non-zero flag",
         [](CPICTarget& t) { return buffer_line([&](std::string& b) { t.line_return(b, 5); }); },
         {"\tretfie"}},
        {"line_return_const low byte",
         [](CPICTarget& t) { return buffer_line([&](std::string& b) { t.line_return_const(300, b); }); },
         {"\tretlw D'44'"}},

        // Banks: the 14-bit target makes no bank lines of its own.
        {"line_bank_for_var",
         [](CPICTarget& t) { return string_line([&](CStr& s) { t.line_bank_for_var("_x", s); }); },
         {""}},

        // Interrupt context and constant tables: lines that end in "\r\n".
        {"emit_save_context",
         [](CPICTarget& t) { return lines_of(t.emit_save_context()); },
         {"\tmovwf __int_save_cont_W\r\n", "\tswapf __int_save_cont_W, F\r\n", "\tswapf STATUS, W\r\n",
          "\tmovwf __int_save_cont_STATUS\r\n", "\tswapf FSR, W\r\n", "\tmovwf __int_save_cont_FSR\r\n",
          "\tswapf PCLATH, W\r\n", "\tmovwf __int_save_cont_PCLATH\r\n"}},
        {"emit_restore_context",
         [](CPICTarget& t) { return lines_of(t.emit_restore_context()); },
         {"\tswapf __int_save_cont_PCLATH, W\r\n", "\tmovwf PCLATH\r\n", "\tswapf __int_save_cont_FSR, W\r\n",
          "\tmovwf FSR\r\n", "\tswapf __int_save_cont_STATUS, W\r\n", "\tmovwf STATUS\r\n",
          "\tswapf __int_save_cont_W, W\r\n"}},
        {"emit_const_table_read",
         [](CPICTarget& t) { return lines_of(t.emit_const_table_read("arr003")); },
         {"\taddlw LOW(arr003+1)\r\n", "\tmovlw HIGH(arr003+1)\r\n", "\tbtfsc STATUS, C\r\n", "\taddlw 1\r\n",
          "\tmovwf PCLATH\r\n"}},
    };
    // A reference to the static table, so it stays valid for the caller's whole loop and no row or
    // its std::function is copied.
    return cases;
}

// Line order is part of what is checked, since many sequences depend on flags. The 16-bit
// decrement tests the low byte before changing it: from 0x0100 the low byte is 0, so Z is set, the
// high byte drops to 0 and the low byte then wraps to 0xFF, giving 0x00FF. Saving and restoring
// the interrupt context uses swapf because it leaves STATUS alone, where movf would change Z; each
// value is swapped twice and so comes back in its own nibble order.
TEST(Pic14Emitters, EveryEmitterGivesItsExactLines) {
    CPICTarget target;
    for (const EmitterCase& c : emitter_cases()) {
        // Lasts for one turn of the loop, so a failure names its own row only.
        SCOPED_TRACE(c.what);
        // EXPECT rather than ASSERT: a failing row doesn't stop the later ones, and one run lists
        // every emitter whose text changed.
        EXPECT_EQ(c.call(target), c.expected);
    }
}

// Bank selection is left to the final pass, where insert_bank_lines and bank_lines_to_bits work
// over the complete list. This target must therefore report that it has no line to give, whatever
// the address.
TEST(Pic14Emitters, BankOperationsGiveNoLineForAnyAddress) {
    CPICTarget target;
    // With banks of 0x80 bytes these reach all four: 0x0C and 0x7F lie in bank 0, 0x80 and 0xA0 in
    // bank 1, 0x120 in bank 2 (0x120 / 0x80 = 2), 0x1A0 and 0x1FF in bank 3. 0 and 0xFFFF are the
    // ends of the 16-bit parameter, so the casts below lose nothing.
    for (unsigned address : {0u, 0x0Cu, 0x7Fu, 0x80u, 0xA0u, 0x120u, 0x1A0u, 0x1FFu, 0xFFFFu}) {
        SCOPED_TRACE(address);
        // A non-empty start value shows up clearing and appending alike; an empty buffer would
        // hide a call that clears it.
        std::string buffer = "untouched";
        // -1 is the answer for "no line", and it must come with an unchanged buffer. This differs
        // from line_bank_for_var in the table, whose result is an empty text.
        EXPECT_EQ(target.bank_select_line(static_cast<std::uint16_t>(address), buffer), -1);
        EXPECT_EQ(buffer, "untouched");
        // Uses the same buffer again, so the text must have survived both calls by the second
        // check.
        EXPECT_EQ(target.fsr_bank_bits_line(static_cast<std::uint16_t>(address), buffer), -1);
        EXPECT_EQ(buffer, "untouched");
        // Stays 0 even for 0x80 and above, which lie outside bank 0.
        EXPECT_EQ(target.is_banked_address(static_cast<std::uint16_t>(address)), 0);
    }
}

TEST(Pic14Emitters, LongNamesAreWrittenWhole) {
    // The lines are as long as their names need: nothing is cut.
    CPICTarget target;
    // 301 characters, which is more than a 256-byte line buffer could hold.
    const std::string name = "_" + std::string(300, 'v');
    // Offset 1 puts a suffix behind the name, so a cut anywhere in the line would be seen: 7
    // characters of instruction, 301 of name and 5 of "+D'1'" make 313.
    EXPECT_EQ(lines_of(target.emit_store_w(name.c_str(), 1)), (Lines{"\tmovwf " + name + "+D'1'"}));
    std::string buffer;
    // The other way of handing back text, a buffer passed in by the caller, must grow just as
    // freely. It starts empty, so the expected text is the jump line and nothing else.
    target.line_goto(name.c_str(), buffer);
    EXPECT_EQ(buffer, "\tgoto " + name);
}

}  // namespace
