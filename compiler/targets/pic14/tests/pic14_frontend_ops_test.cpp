// The 14-bit PIC target's answers to the front end's own questions, line for
// line, and the chip facts that some of them depend on.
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

// The target is reached as the front end reaches it: through CTarget.
struct Case {
    // Shown by SCOPED_TRACE when an expectation fails, since the loop has one EXPECT_EQ for the
    // whole table.
    const char* what;
    // Takes the base class, so a case can ask only what CTarget declares, and the override in
    // CPICTarget has to give the answer.
    std::function<Lines(CTarget&)> call;
    // Compared as a whole list. {""} means one line that is empty, {} means no line at all, and
    // the two do not compare equal.
    Lines expected;
};

TEST(Pic14FrontEndOperations, ChipIndependentAnswersAreThePicText) {
    // Three helpers bring the different ways of answering into one form: lines_of takes a returned
    // result, buffer_line lends a std::string to be filled and string_line lends a CStr. Line ends
    // count too: the constant table read is expected with its \r\n, the other lines without.
    const std::vector<Case> cases = {
        {"program_counter_name", [](CTarget& t) { return Lines{t.program_counter_name()}; }, {"PCL"}},
        {"fsr_name", [](CTarget& t) { return Lines{t.fsr_name()}; }, {"FSR"}},
        {"indf_name", [](CTarget& t) { return Lines{t.indf_name()}; }, {"INDF"}},
        {"the table jump on the program counter",
         [](CTarget& t) { return lines_of(t.emit_add_w_to_var(t.program_counter_name())); },
         {"\taddwf PCL, F"}},
        {"element_operand index 0 keeps its D'0'",
         [](CTarget& t) { return buffer_line([&](std::string& b) { t.element_operand("_a", 0, b); }); },
         {"_a+D'0'"}},
        {"element_operand index 7",
         [](CTarget& t) { return buffer_line([&](std::string& b) { t.element_operand("_a", 7, b); }); },
         {"_a+D'7'"}},
        {"line_load_address writes the symbol, not a D'' number",
         [](CTarget& t) { return buffer_line([&](std::string& b) { t.line_load_address("_p", b); }); },
         {"\tmovlw _p"}},
        {"line_call",
         [](CTarget& t) { return buffer_line([&](std::string& b) { t.line_call("_f", b); }); },
         {"\tcall _f"}},
        {"line_call of the dispatcher",
         [](CTarget& t) { return buffer_line([&](std::string& b) { t.line_call("const_param__code", b); }); },
         {"\tcall const_param__code"}},
        {"line_bank_for_fsr: none",
         [](CTarget& t) { return string_line([&](CStr& s) { t.line_bank_for_fsr("_a", s); }); },
         {""}},
        {"line_bank_for_var: none",
         [](CTarget& t) { return string_line([&](CStr& s) { t.line_bank_for_var("_a", s); }); },
         {""}},
        {"emit_const_table_read through CTarget",
         [](CTarget& t) { return lines_of(t.emit_const_table_read("arr003")); },
         {"\taddlw LOW(arr003+1)\r\n", "\tmovlw HIGH(arr003+1)\r\n", "\tbtfsc STATUS, C\r\n", "\taddlw 1\r\n",
          "\tmovwf PCLATH\r\n"}},
        {"emit_native_string_table: none", [](CTarget& t) { return lines_of(t.emit_native_string_table(0)); }, {}},
        {"context_save_cells",
         [](CTarget& t) { return t.context_save_cells(); },
         {"_int_save_cont_W", "_int_save_cont_STATUS", "_int_save_cont_FSR", "_int_save_cont_PCLATH"}},
        {"family_macro", [](CTarget& t) { return Lines{t.family_macro()}; }, {"_PIC"}},
        {"line_skip_if_bit_clear samples a port pin",
         [](CTarget& t) { return buffer_line([&](std::string& b) { t.line_skip_if_bit_clear("PORTB", 7, b); }); },
         {"\tbtfsc PORTB, 7"}},
    };
    CPICTarget pic;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(pic), c.expected);
    }
}

TEST(Pic14FrontEndOperations, SkipMnemonics) {
    CPICTarget pic;
    CTarget& t = pic;
    // In any case, as the instruction table answers.
    for (const char* skip : {"btfss", "btfsc", "decfsz", "incfsz", "BTFSS"})
        EXPECT_EQ(t.is_skip_mnemonic(skip), 1) << skip;
    // Near misses matter here: btfs is a skip mnemonic cut short and btfssx one with a letter too
    // many, so a comparison by prefix would fail in one direction or the other. The empty string
    // must give 0 as well.
    for (const char* other : {"goto", "bsf", "btfs", "btfssx", "incf", "snb", "sb", "decsz", ""})
        EXPECT_EQ(t.is_skip_mnemonic(other), 0) << other;
}

TEST(Pic14FrontEndOperations, NumbersAndTruthValues) {
    CPICTarget pic;
    CTarget& t = pic;
    EXPECT_EQ(t.const_dispatch_entry_size(), 8);
    EXPECT_EQ(t.has_short_return_const(), 0);
    EXPECT_EQ(t.ignores_turbo_mode(), 1);
    // The argument is a width in bits. The two savings differ at 8 bits, 4 against 8, but agree at
    // 16, so swapped functions show up only in the 8-bit rows.
    EXPECT_EQ(t.saved_by_loop_compare_const(8), 4);
    EXPECT_EQ(t.saved_by_loop_compare_const(16), 10);
    EXPECT_EQ(t.saved_by_loop_test_zero(8), 8);
    EXPECT_EQ(t.saved_by_loop_test_zero(16), 10);
}

TEST(Pic14FrontEndOperations, TheBodysLastLineIsRecognised) {
    struct LineCase {
        const char* line;
        // The flags are independent columns, but a retfie row sets the first two together: an
        // interrupt return is also a return, while return and retlw set only any_return.
        int interrupt_return, any_return, jump;
    };
    // A line counts when a tab is followed by the whole mnemonic, in upper or lower case. So
    // "\tgoto" without a label is a jump, "\tgotox" is not, and "goto label" in the first column
    // is not either. The same word in a comment or inside a symbol must not match.
    const std::vector<LineCase> cases = {
        {"\tretfie", 1, 1, 0},
        {"\tretfie\r\n", 1, 1, 0},
        {"\treturn", 0, 1, 0},
        {"\tretlw D'3'", 0, 1, 0},
        {"\tgoto label_0001", 0, 0, 1},
        {"\tgoto", 0, 0, 1},
        {"\tjmp label_0001", 0, 0, 0},
        {"\tRETLW 0", 0, 1, 0},
        {"\tGoto label", 0, 0, 1},
        {"\treti", 0, 0, 0},  // no PIC instruction
        {"\tgotox", 0, 0, 0},
        {"goto label", 0, 0, 0},
        {"\tmovwf _x", 0, 0, 0},
        {"\t;retfie in a comment", 0, 0, 0},
        {"\tnop ; then retfie", 0, 0, 0},
        {"\tmovwf _retfie_seen", 0, 0, 0},
        {"\tRETFIE", 1, 1, 0},
    };
    CPICTarget pic;
    CTarget& t = pic;
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(t.is_interrupt_return_line(c.line), c.interrupt_return);
        EXPECT_EQ(t.is_return_line(c.line), c.any_return);
        EXPECT_EQ(t.is_jump_line(c.line), c.jump);
    }
}

// The answers that depend on the chip: the IRP line on chips with more than
// two RAM banks, the PCLATH reset on chips with more than one code page, the
// result cell of the 12-bit chips, whose return carries no W.
TEST(Pic14FrontEndOperations, ChipDependentAnswers) {
    struct ChipCase {
        const char* chip;
        // The irp answer is one string, empty where no line is needed, so it is written {""}. The
        // other three are lists and use {} for nothing.
        Lines irp, page_reset, store_result, load_result;
    };
    const std::vector<ChipCase> cases = {
        {"PIC16F84", {""}, {}, {}, {}},
        {"PIC16F628", {"\tirp _a"}, {}, {}, {}},
        {"PIC16F877", {"\tirp _a"}, {"\tclrf PCLATH"}, {}, {}},
        {"PIC16C54", {""}, {}, {"\tmovwf _C5X_tmp"}, {"\tmovf _C5X_tmp, W"}},
        {"PIC12C508", {""}, {}, {"\tmovwf _C5X_tmp"}, {"\tmovf _C5X_tmp, W"}},
    };
    CPICTarget pic;
    CTarget& t = pic;
    for (const ChipCase& c : cases) {
        SCOPED_TRACE(c.chip);
        // The chip is chosen after the target was built and changes from case to case, so the
        // answers must follow the current device and not one remembered at construction.
        target_test::DeviceScope chip(c.chip);
        EXPECT_EQ(string_line([&](CStr& s) { t.line_indirect_bank_for_var("_a", s); }), c.irp);
        EXPECT_EQ(lines_of(t.emit_page_select_reset()), c.page_reset);
        // The store and the load belong together: W goes into _C5X_tmp before the return and comes
        // back from the same cell after the call. Both lists are empty on the chips whose return
        // keeps W.
        EXPECT_EQ(lines_of(t.emit_store_call_result()), c.store_result);
        EXPECT_EQ(lines_of(t.emit_load_call_result()), c.load_result);
    }
}

}  // namespace
