// The PIC page fixer: its line tests, the place of a page line around skips,
// and whole page-fixing runs over line lists (lines in, lines out).
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/codegen/pagefix/label_table.h"
#include "compiler/codegen/pagefix/pic_page_fixer.h"
#include "compiler/codegen/tests/pagefix_test_support.h"
#include "compiler/codegen/tests/target_test_support.h"

namespace {

using pagefix_test::fill;
using pagefix_test::find_line;
using pagefix_test::Lines;
using pagefix_test::texts;
using target_test::DeviceScope;

TEST(PicPageFixer, RecognisesSkipsAndInstructions) {
    CPICPageFixer fixer(0x2000);
    struct Case {
        const char* line;
        int skip;
        int instruction;
    };
    // Instructions and the compiler's page lines in any case; "PAGE" without
    // an operand is the assembler's listing directive.
    const std::vector<Case> cases = {
        {"\tbtfss STATUS, Z", 1, 1},
        {"\tbtfsc _x, 3", 1, 1},
        {"\tdecfsz _n, 1", 1, 1},
        {"\tincfsz _n, F", 1, 1},
        {"\tBTFSC STATUS, C", 1, 1},
        {"\tbtfsc\t_x,1", 1, 1},
        {"\tbtfsc", 1, 1},
        {"\tbtfscx _x, 1", 0, 0},
        {" btfsc _x, 1", 0, 1},
        {"\tdecf _n, F", 0, 1},
        {"\tgoto label_0001", 0, 1},
        {"\tpage 2048", 0, 1},
        {"\tmovlw D'3'", 0, 1},
        {"\tnop;note", 0, 1},
        {"\tbank 1", 0, 0},
        {"\tirp _x", 0, 0},
        {"\tORG 0x800", 0, 0},
        {"label_0001", 0, 0},
        {"\t; comment", 0, 0},
        {"", 0, 0},
        {"\tGoto x", 0, 1},
        {"\tPAGE 1", 0, 1},
        {"\tPAGE", 0, 0},
        {"\tpage\t2048", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        CAsmLineList list;
        fill(list, {c.line});
        EXPECT_EQ(fixer.is_skip_instruction(next_node(&list)), c.skip);
        EXPECT_EQ(fixer.is_instruction(c.line), c.instruction);
    }
    EXPECT_EQ(fixer.is_skip_instruction(nullptr), 0);
}

TEST(PicPageFixer, PageLinesHaveAFourCharacterField) {
    CPICPageFixer fixer(0x2000);
    EXPECT_EQ(fixer.make_page_line(0), "\tpage 0   \r\n");
    EXPECT_EQ(fixer.make_page_line(2048), "\tpage 2048\r\n");
    EXPECT_EQ(fixer.make_page_line(512), "\tpage 512 \r\n");
    EXPECT_EQ(fixer.check_const_data(*std::make_unique<CAsmLineList>()), 1);
}

TEST(PicPageFixer, APageLineNeverSeparatesASkipFromItsInstruction) {
    CPICPageFixer fixer(0x2000);
    CAsmLineList list;
    fill(list, {"\tmovf _x, W", "\tpage 0", "\tbtfsc STATUS, Z", "\tbtfss STATUS, C"});
    CListNode* plain = find_line(list, "\tmovf _x, W");
    CListNode* page = find_line(list, "\tpage 0");
    CListNode* skip = find_line(list, "\tbtfsc STATUS, Z");
    CListNode* skip2 = find_line(list, "\tbtfss STATUS, C");
    struct Case {
        const char* name;
        CListNode *p1, *p2, *p3;
        int reuse;
        bool none;
        CListNode* expected;
    };
    const std::vector<Case> cases = {
        {"no instruction before", nullptr, nullptr, nullptr, 1, false, nullptr},
        {"page line, reused", page, plain, nullptr, 1, false, page},
        {"page line, not reused", page, plain, nullptr, 0, true, nullptr},
        {"plain instruction", plain, page, nullptr, 0, false, plain},
        {"skip after a page line, reused", skip, page, plain, 1, false, page},
        {"skip after a page line", skip, page, plain, 0, true, nullptr},
        {"skip after an instruction", skip, plain, page, 0, false, plain},
        {"skip at the start", skip, nullptr, nullptr, 0, false, nullptr},
        {"two skips after an instruction", skip2, skip, plain, 0, false, plain},
        {"two skips at the start", skip2, skip, nullptr, 0, false, nullptr},
        {"two skips after a page line, reused", skip2, skip, page, 1, false, page},
        {"two skips after a page line", skip2, skip, page, 0, true, nullptr},
        {"three skips", skip2, skip, skip, 0, false, skip},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CInsertPoint point = fixer.page_insert_point(c.p1, c.p2, c.p3, c.reuse);
        ASSERT_EQ(!point.has_value(), c.none);
        if (point) {
            EXPECT_EQ(*point, c.expected);
        }
    }
}

TEST(PicPageFixer, ReadsJumpOperands) {
    // The callee's name ends at a blank, a control character or ';'.
    EXPECT_EQ(jump_operand(" _far ; a comment"), "_far");
    EXPECT_EQ(jump_operand("\t_far;a comment"), "_far");
    EXPECT_EQ(jump_operand(" label_0003\r\n"), "label_0003");
    EXPECT_EQ(jump_operand(" table+12\r\n"), "table+12");
    EXPECT_EQ(jump_operand(""), "");
    EXPECT_EQ(relative_jump_distance("+3\r\n"), 3);
    EXPECT_EQ(relative_jump_distance(" -12"), -12);
    EXPECT_EQ(relative_jump_distance("\r\n"), 0);
    EXPECT_EQ(relative_jump_distance(""), 0);
}

class PageFixerReports : public target_test::ReportCollector {};

TEST_F(PageFixerReports, APageLineServesTheJumpBehindIt) {
    DeviceScope chip("PIC16F877");
    CPICPageFixer fixer(0x2000);
    CAsmLineList list;
    fill(list, {
                   "\tORG 0",
                   "\tpage 0",           // 0
                   "\tcall far",         // 2
                   "\tpage 0",           // 3
                   "\tbtfsc STATUS, Z",  // 5
                   "\tbtfss STATUS, C",  // 6
                   "\tgoto far+3",       // 7
                   "\tpage 0",           // 8
                   "\tgoto $-1",         // 10
                   "\tpage 0",           // 11
                   "\tgoto $+2100",      // 13
                   "\tpage 0",           // 14
                   "\tgoto nowhere",     // 16
                   "\tpage 0",           // 17
                   "\tcall nothing",     // 19
                   "\tpage 0",           // 20
                   "\tmovlw 1",          // 22
                   "\tORG 0x1000",      "far",
               });
    CLabelTable labels;
    fixer.compute_label_addresses(labels, list);
    struct Case {
        int page_line;  // which "\tpage 0" line
        int address;
        int expected;  // -1: none
    };
    const std::vector<Case> cases = {
        {0, 0, 0x1000}, {1, 3, 0x1000}, {2, 8, 0}, {3, 11, 0x800}, {4, 14, -1}, {5, 17, -1}, {6, 20, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page_line);
        const std::optional<std::int32_t> page =
            fixer.page_of_next_jump(find_line(list, "\tpage 0", c.page_line), c.address, labels);
        if (c.expected < 0)
            EXPECT_FALSE(page.has_value());
        else
            EXPECT_EQ(page.value_or(-1), c.expected);
    }
    EXPECT_EQ(reports(), (std::vector<std::string>{"assembler error: Can't find label 'nowhere'"}));
}

// ---------------------------------------------------------------- whole runs

struct FixCase {
    const char* name;
    const char* chip;
    int program_words;
    bool twelve_bit;  // the 12-bit fixer (512-word pages)
    Lines in;
    Lines out;
    std::vector<std::string> reports;
};

// Shown by a failing case instead of its bytes.
inline void PrintTo(const FixCase& c, std::ostream* os) { *os << c.name; }

class PageFixing : public target_test::ReportCollector, public ::testing::WithParamInterface<FixCase> {};

TEST_P(PageFixing, SettlesThePageLines) {
    const FixCase& c = GetParam();
    DeviceScope chip(c.chip);
    std::unique_ptr<CPICPageFixer> fixer;
    if (c.twelve_bit)
        fixer = std::make_unique<CPIC12PageFixer>(static_cast<std::uint16_t>(c.program_words));
    else
        fixer = std::make_unique<CPICPageFixer>(static_cast<std::uint16_t>(c.program_words));
    CAsmLineList list;
    fill(list, c.in);
    int passes = 0;
    int changed = fixer->fix_pages(list, passes);
    // The messages of the first pass (later passes repeat them).
    EXPECT_EQ(reports(), c.reports);
    while (changed != 0) {
        ASSERT_LT(++passes, 8) << "the pages do not settle";
        changed = fixer->fix_pages(list, passes);
    }
    EXPECT_EQ(texts(list), c.out);
    // A settled list stays as it is.
    clear_reports();
    EXPECT_EQ(fixer->fix_pages(list, 9), 0);
    EXPECT_EQ(texts(list), c.out);
}

const FixCase FIX_CASES[] = {
    {"CallIntoAnotherPage",
     "PIC16F877",
     0x2000,
     false,
     {"\tORG 0", "\tclrf PCLATH", "\tgoto start__code", "start__code", "\tcall _far", "\tgoto $", "\tORG 0x800", "_far",
      "\treturn"},
     // The call selects the callee's page and the caller's page afterwards;
     // code placed by an org line in a later page selects its page.
     {"\tORG 0", "\tclrf PCLATH", "\tgoto start__code", "start__code", "\tpage 2048", "\tcall _far", "\tpage 0   ",
      "\tgoto $", "\tORG 0x800", "_far", "\tpage 2048", "\treturn"},
     {}},
    {"CallsInOnePage",
     "PIC16F877",
     0x2000,
     false,
     {"\tORG 0", "\tgoto start__code", "start__code", "\tcall arr000", "\tcall _near", "\tgoto $", "arr000",
      "\tretlw 1", "_near", "\treturn"},
     // A constant table in page 0 is called without a page line after it;
     // every other call gets one even when the page does not change.
     {"\tORG 0", "\tgoto start__code", "start__code", "\tcall arr000", "\tcall _near", "\tpage 0   ", "\tgoto $",
      "arr000", "\tretlw 1", "_near", "\treturn"},
     {}},
    {"SkippedJumpIntoAnotherPage",
     "PIC16F877",
     0x2000,
     false,
     {"\tORG 0", "\tgoto start__code", "start__code", "\tmovf _x, W", "\tbtfsc STATUS, Z", "\tgoto far", "\tgoto $",
      "\tORG 0x800", "far", "\tgoto far"},
     // In front of the skip, and the page of the code after the jump behind it.
     {"\tORG 0", "\tgoto start__code", "start__code", "\tmovf _x, W", "\tpage 2048", "\tbtfsc STATUS, Z", "\tgoto far",
      "\tpage 0   ", "\tgoto $", "\tORG 0x800", "far", "\tgoto far"},
     {}},
    {"ThreeSkipsBeforeAJump",
     "PIC16F877",
     0x2000,
     false,
     {"\tORG 0", "\tgoto start__code", "start__code", "\tmovf _x, W", "\tbtfsc STATUS, Z", "\tbtfss STATUS, C",
      "\tbtfsc STATUS, DC", "\tgoto far", "\tgoto $", "\tORG 0x800", "far", "\tgoto far"},
     // In front of the whole chain: after the third skip the page line would
     // be what that skip skips.
     {"\tORG 0", "\tgoto start__code", "start__code", "\tmovf _x, W", "\tpage 2048", "\tbtfsc STATUS, Z",
      "\tbtfss STATUS, C", "\tbtfsc STATUS, DC", "\tgoto far", "\tpage 0   ", "\tgoto $", "\tORG 0x800", "far",
      "\tgoto far"},
     {}},
    {"LabelInFrontOfASkippedJump",
     "PIC16F877",
     0x2000,
     false,
     {"\tORG 0", "\tgoto start__code", "start__code", "\tmovf _x, W", "wait_here", "\tbtfsc STATUS, Z", "\tgoto far",
      "\tgoto wait_here", "\tORG 0x800", "far", "\tgoto far"},
     // Behind the label: a jump to the label selects the page as well.
     {"\tORG 0", "\tgoto start__code", "start__code", "\tmovf _x, W", "wait_here", "\tpage 2048", "\tbtfsc STATUS, Z",
      "\tgoto far", "\tpage 0   ", "\tgoto wait_here", "\tORG 0x800", "far", "\tgoto far"},
     {}},
    {"CodeRunsOnIntoTheNextPage",
     "PIC16F877",
     0x2000,
     false,
     {"\tORG 0", "\tgoto start__code", "start__code", "\tORG 0x7FE", "\tnop", "\tnop", "\tnop", "\tgoto $"},
     {"\tORG 0", "\tgoto start__code", "start__code", "\tORG 0x7FE", "\tnop", "\tnop", "\tpage 2048", "\tnop",
      "\tgoto $"},
     {}},
    {"ARunOnIntoAGuardedInstruction",
     "PIC16F877",
     0x2000,
     false,
     {"\tORG 0", "\tgoto start__code", "start__code", "\tORG 0x7FE", "\tnop", "\tbtfsc STATUS, Z", "\tincf _x, F",
      "\tgoto $"},
     {"\tORG 0", "\tgoto start__code", "start__code", "\tORG 0x7FE", "\tnop", "\tpage 2048", "\tbtfsc STATUS, Z",
      "\tincf _x, F", "\tgoto $"},
     {}},
    {"NoRunOnLinesBeforeTheStartLabel",
     "PIC16F877",
     0x2000,
     false,
     {"\tORG 0", "\tORG 0x7FE", "\tnop", "\tnop", "\tnop", "start__code", "\tnop", "\tgoto $"},
     // The run-on at 0x800 comes before the start label and is left alone;
     // the first instruction after the label selects its page.
     {"\tORG 0", "\tORG 0x7FE", "\tnop", "\tnop", "\tnop", "start__code", "\tpage 2048", "\tnop", "\tgoto $"},
     {}},
    {"CodeThatFillsAPageUpToAnOrgLine",
     "PIC16F877",
     0x2000,
     false,
     {"\tORG 0", "\tgoto start__code", "start__code", "\tORG 0x7FE", "\tnop", "\tnop", "\tORG 0x800", "far",
      "\tretlw 0"},
     // The org line is no code that runs on into page 1: no page line in
     // front of it, which would overlap what the org line places at 0x800.
     {"\tORG 0", "\tgoto start__code", "start__code", "\tORG 0x7FE", "\tnop", "\tnop", "\tORG 0x800", "far",
      "\tpage 2048", "\tretlw 0"},
     {}},
    {"JumpToALabelPlusAnOffset",
     "PIC16F877",
     0x2000,
     false,
     {"\tORG 0", "\tgoto start__code", "start__code", "\tgoto table+12", "\tgoto table+1", "\tORG 0x7F8", "table",
      "\tretlw 0"},
     // The second jump's target lies in its own page.
     {"\tORG 0", "\tgoto start__code", "start__code", "\tpage 2048", "\tgoto table+12", "\tgoto table+1", "\tORG 0x7F8",
      "table", "\tretlw 0"},
     {}},
    {"APageLineInFrontOfALabelMovesBehindIt",
     "PIC16F877",
     0x2000,
     false,
     {"\tORG 0", "\tgoto start__code", "start__code", "\tpage 0", "here", "\tgoto far", "\tORG 0x800", "far",
      "\tgoto here"},
     {"\tORG 0", "\tgoto start__code", "start__code", "here", "\tpage 2048", "\tgoto far", "\tORG 0x800", "far",
      "\tpage 0   ", "\tgoto here"},
     {}},
    {"UnknownLabels",
     "PIC16F877",
     0x2000,
     false,
     {"\tORG 0", "\tgoto start__code", "start__code", "\tgoto nowhere", "\tcall _ghost", "\tgoto $"},
     // No page line for the jump; the call to an unknown routine gets the one
     // after it, without a message.
     {"\tORG 0", "\tgoto start__code", "start__code", "\tgoto nowhere", "\tcall _ghost", "\tpage 0   ", "\tgoto $"},
     {"assembler error: Can't find label 'nowhere'"}},
    {"OrgBelowTheAddressReached",
     "PIC16F877",
     0x2000,
     false,
     {"\tORG 0", "\tgoto start__code", "\tORG 0x20", "start__code", "\tnop", "\tORG 2", "\tgoto $"},
     {"\tORG 0", "\tgoto start__code", "\tORG 0x20", "start__code", "\tnop", "\tORG 2", "\tgoto $"},
     {"assembler error: Location of '2' already occupied or not valid"}},
    {"ALastJumpOnTheFirstWordOfANewPage",
     "PIC16C57",
     2048,
     true,
     {"\tORG 0", "\tgoto start__code", "start__code", "\tORG 0x1FE", "\tnop", "\tnop", "spin", "\tgoto spin"},
     // Nothing follows the jump, and it stays in its page: the page bits
     // still select page 0 unless the run-on line selects page 1.
     {"\tORG 0", "\tgoto start__code", "start__code", "\tORG 0x1FE", "\tnop", "\tnop", "spin", "\tpage 512 ",
      "\tgoto spin"},
     {}},
    {"TwelveBitPages",
     "PIC16C57",
     2048,
     true,
     {"\tORG 0", "\tgoto start__code", "start__code", "\tcall _far", "\tgoto $", "\tORG 0x200", "_far", "\tretlw 0"},
     {"\tORG 0", "\tgoto start__code", "start__code", "\tpage 512 ", "\tcall _far", "\tpage 0   ", "\tgoto $",
      "\tORG 0x200", "_far", "\tpage 512 ", "\tretlw 0"},
     {}},
    {"OneWordPageLines",
     "PIC12C509",
     1024,
     true,
     {"\tORG 0", "\tgoto start__code", "start__code", "\tORG 0x1FD", "\tnop", "\tgoto far", "\tORG 0x200", "far",
      "\tretlw 0"},
     // The page line in front of the jump is one word, so the jump still
     // ends before 0x200 (two words would run into the org line).
     {"\tORG 0", "\tgoto start__code", "start__code", "\tORG 0x1FD", "\tnop", "\tpage 512 ", "\tgoto far",
      "\tORG 0x200", "far", "\tpage 512 ", "\tretlw 0"},
     {}},
    {"TwoWordPageLinesRunIntoTheOrg",
     "PIC16C57",
     2048,
     true,
     {"\tORG 0", "\tgoto start__code", "start__code", "\tORG 0x1FD", "\tnop", "\tgoto far", "\tORG 0x200", "far",
      "\tretlw 0"},
     {"\tORG 0", "\tgoto start__code", "start__code", "\tORG 0x1FD", "\tnop", "\tpage 512 ", "\tgoto far",
      "\tORG 0x200", "far", "\tpage 512 ", "\tretlw 0"},
     {"assembler error: Location of '512' already occupied or not valid"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, PageFixing, ::testing::ValuesIn(FIX_CASES),
                         [](const ::testing::TestParamInfo<FixCase>& param) { return param.param.name; });

TEST(PageFixingCount, CountsInsertedLinesAndWordsAtPageCrossings) {
    DeviceScope chip("PIC16F877");
    CPICPageFixer fixer(0x2000);
    CAsmLineList list;
    fill(list, {"\tORG 0", "\tgoto start__code", "start__code", "\tcall _far", "\tORG 0x7FF", "\tnop", "\tnop",
                "\tORG 0x1000", "_far", "\treturn"});
    // Before and after the call 1 each; the run-on at 0x800 the 2 words of
    // its page line; the org line into page 2 another 2.
    EXPECT_EQ(fixer.fix_pages(list, 0), 6);
    EXPECT_EQ(fixer.fix_pages(list, 1), 0);
}

}  // namespace
