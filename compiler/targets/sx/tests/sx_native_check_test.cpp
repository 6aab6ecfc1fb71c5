// The checks around the SX page passes: native SX lines only (with the
// rewrite of constant-data lines), and return tables within reach of their
// computed jump.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/codegen/tests/pagefix_test_support.h"
#include "compiler/codegen/tests/target_test_support.h"
#include "compiler/targets/sx/sx_native_check.h"
#include "compiler/targets/sx/sx_page_fixer.h"
#include "compiler/targets/sx/tests/sx_test_support.h"

namespace {

using pagefix_test::fill;
using pagefix_test::Lines;
using sx_test::fill_program;
using sx_test::join;
using sx_test::nops;

// Each line is judged alone, from its text, so one mnemonic can fall on either side depending on
// its operands.
TEST(SxNativeCheck, TellsNativeInstructionLines) {
    struct Case {
        const char* line;
        bool native;
    };
    // A literal goes straight into w but not into a register, and setb passes only with a bit
    // number, so "setb _x.3" is native and "setb _x" is not. Directives such as org, equ and page
    // count as native too. Letter case, tabs and trailing comments do not matter, but the mnemonic
    // must match as a whole: ret passes, retx does not.
    const std::vector<Case> cases = {
        {"\tmov _x, #5", false}, {"\tmov w, #5", true},     {"\tmov _x, w", true},      {"\tmov w, _x", true},
        {"\tmov w, _x-w", true}, {"\tMOV W, #5", true},     {"\tJmp label_0001", true}, {"\torg 0x200", true},
        {"\tORG\t512", true},    {"\tcount equ 5", true},   {"\tcount EQU\t5", true},   {"\tmovlw 5", false},
        {"\tand w,#255", true},  {"\tsnb  3.2", true},      {"\tsetb _x", false},       {"\tsetb _x.3", true},
        {"\tret", true},         {"\tretx", false},         {"\tmov !rb, w", true},     {"\tmov !option, w", true},
        {"\tclr !wdt", true},    {"\tnop ; wait", true},    {"\tbank 48", true},        {"\tpage 512 ", true},
        {"\tmov w, /_x", true},  {"\tmovsz w, ++_x", true}, {"\tmov m, #3", true},      {"\tadd _x, #1", false},
        {"\tsub w, _x", false},  {"\tnot w", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(is_native_sx_instruction(c.line), c.native);
    }
}

// Escaped and control characters leave the quoted text and become decimal codes between commas, so
// 'ab\'c' turns into 'ab',39,'c'. No empty quotes remain: a lone escaped backslash gives just 92.
TEST(SxNativeCheck, ConvertsConstantDataOperands) {
    struct Case {
        const char* operands;
        bool converts;
        const char* converted;
    };
    // A number needs a blank before its comma, hence " 1 ,2" converts and " 1,2" does not. Five
    // digits pass and six are refused, as are an open string, a trailing comma and a comment.
    const std::vector<Case> cases = {
        {" 'ab\\'c',0", true, "'ab',39,'c',0"},
        {" 'hello world',0", true, "'hello world',0"},
        {" 1,2", false, ""},
        {" 1 ,2", true, "1,2"},
        {" 'a','b'", true, "'a','b'"},
        {" 'a\tb',0", true, "'a',9,'b',0"},
        {" '\\\\'", true, "92"},
        {"\t'a' , 7  ", true, "'a',7"},
        {" 12345", true, "12345"},
        {" 123456", false, ""},
        {" 'abc", false, ""},
        {" 'abc\\", false, ""},
        {" x", false, ""},
        {" 7,", false, ""},
        {" 7 ; note", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operands);
        std::string out;
        EXPECT_EQ(convert_sx_data_operands(c.operands, out), c.converts);
        // After a refusal the content of out is left unchecked, so callers should not rely on it.
        if (c.converts) {
            EXPECT_EQ(out, c.converted);
        }
    }
}

class SxNativeLines : public target_test::ReportCollector {};

TEST_F(SxNativeLines, FindsTheFirstNonNativeLineAndRewritesTheDataBeforeIt) {
    CSXPageFixer fixer(8192);
    CAsmLineList list;
    // The movlw line is not native but stands before the start label, so it must not be the one
    // found. The last line is not native either, which shows that the search stops at the first
    // hit.
    fill(list,
         {"DEVICE SX28L", "\tmovlw 5", "\treset\tstart ;set reset jump address", "", "\torg 0", "start",
          "\twatch _x,8,udec", "arr000_ dw 'ab\\'c',0", "arr001_\tDW 7 ,8", "\tnop", "arr002_ dw 1,2", "\tmov _x, #5"});
    // The returned text still carries its line end, unlike the strings that texts() gives.
    const char* expected = "arr002_ dw 1,2\r\n";

    // Without the rewrite the list stays as it is.
    const Lines before = pagefix_test::texts(list);
    ASSERT_NE(fixer.first_unsupported_line(list), nullptr);
    EXPECT_STREQ(fixer.first_unsupported_line(list), expected);
    EXPECT_EQ(pagefix_test::texts(list), before);

    // The rewrite is done once: a number written directly before a comma, as
    // the rewrite writes them, is no longer taken.
    const char* found = fixer.find_non_native_line(list);
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found, expected);
    // Only the operands change: label, tab and the capitals of DW stay, while the blank in "7 ,8"
    // goes.
    EXPECT_EQ(pagefix_test::texts(list), (Lines{"DEVICE SX28L", "\tmovlw 5", "\treset\tstart ;set reset jump address",
                                                "", "\torg 0", "start", "\twatch _x,8,udec", "arr000_ dw 'ab',39,'c',0",
                                                "arr001_\tDW 7,8", "\tnop", "arr002_ dw 1,2", "\tmov _x, #5"}));
    EXPECT_TRUE(reports().empty());
}

TEST_F(SxNativeLines, RefusesDataLinesThatAreNoDwOrTooLong) {
    // The fixed parts take 12 and 3 characters, so the line has SX_DATA_LINE_MAX - 2 and reaches
    // the limit exactly with \r\n. One more digit exceeds it.
    const std::string long_string = "arr003_ dw '" + std::string(SX_DATA_LINE_MAX - 17, 'a') + "',0";
    struct Case {
        std::string line;
        bool native;
    };
    const std::vector<Case> cases = {
        {"arr000_ db 1", false},    {"arr000_", false},        {"arr000_ dwx 1", false},
        {"arr000_ dw 1", true},     {long_string, true},        // with its line end exactly as long as the copy takes
        {long_string + "0", false}, {"arrayX_ dw 1,2", false},  // any "arr" line with '_' seventh
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.substr(0, 40));
        // The search rewrites data lines in place, so each case gets its own list.
        CSXPageFixer fixer(8192);
        CAsmLineList list;
        fill_program(list, {c.line});
        const char* found = fixer.find_non_native_line(list);
        EXPECT_EQ(found == nullptr, c.native);
        EXPECT_EQ(is_sx_data_line_too_long((c.line + "\r\n").c_str()), c.line.size() + 2 > SX_DATA_LINE_MAX);
    }
}

TEST_F(SxNativeLines, AReturnTableMustEndBelowAddress256) {
    auto table_fits = [](const Lines& code) {
        CSXPageFixer fixer(8192);
        CAsmLineList list;
        fill_program(list, code);
        return fixer.check_const_data(list);
    };
    // The add changes the low byte of the program counter at address 2, so w picks the retw to
    // run. The table takes four words, one for the add and three for the entries.
    const Lines table = {"arr001", "\tadd 2, w", "\tretw 1", "\tretw 2", "\tretw 3"};
    struct Case {
        const char* name;
        Lines code;
        int fits;
    };
    // With 252 nops on 0 to 251, the add sits on 252 and the entries on 253 to 255, which fits.
    // One nop more, or org 0x0FD (253), puts the last entry on 256. In the case with "retw 4",
    // that line lies beyond 255 but follows a nop, so it no longer belongs to the table.
    const std::vector<Case> cases = {
        {"last entry on 255", join({{"start"}, nops(252), table}), 1},
        {"last entry on 256", join({{"start"}, nops(253), table}), 0},
        {"labels and comments count no word", join({{"start", "label_0001", "\t; note"}, nops(252), table}), 1},
        {"an org line moves the table", join({{"start", "\torg 0x0FD"}, table}), 0},
        {"org in decimal", join({{"start", "\tORG 252"}, table}), 1},
        {"the entries end at the first other line", join({{"start"}, nops(252), table, {"\tnop", "\tretw 4"}}), 1},
        {"a data label is no table", join({{"start"}, nops(300), {"arr002_ dw 1", "\tretw 1"}}), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(table_fits(c.code), c.fits);
    }
    // There is no start label here, so the table behind 300 nops is not measured and the check
    // passes.
    CAsmLineList no_code;
    fill(no_code, join({nops(300), {"arr001", "\tadd 2, w", "\tretw 1"}}));
    EXPECT_EQ(CSXPageFixer(8192).check_const_data(no_code), 1);
}

}  // namespace
