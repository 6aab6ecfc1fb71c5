// The label table and the line analyser that the page fixers share: label
// look-up, line navigation, label addresses and the page arithmetic.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/codegen/pagefix/computed_jumps.h"
#include "compiler/codegen/pagefix/label_table.h"
#include "compiler/codegen/pagefix/pic_page_fixer.h"
#include "compiler/codegen/tests/pagefix_test_support.h"
#include "compiler/codegen/tests/target_test_support.h"

namespace {

using pagefix_test::fill;
using pagefix_test::find_line;
using pagefix_test::Lines;
using target_test::DeviceScope;

// Shows how add_label files a label: one that starts with "label_" goes to the numbered list with
// just its digits as the name, and another name goes to the named list whole. The stored name ends
// before a line end or a tab, so "label_0013\tmovlw 1" can be handed over with its instruction.
TEST(LabelTable, CompilerLabelsAreKeptByTheirNumber) {
    CLabelTable table;
    table.add_label("label_0012\r\n", 0x34);
    table.add_label("_main__code\r\n", 7);
    table.add_label("label_0013\tmovlw 1", 9);

    // These two stop the test on a wrong count, because the lines after them use the first node of
    // both lists.
    ASSERT_EQ(table.numbered().count(), 2);
    ASSERT_EQ(table.named().count(), 1);
    // next_node() on the list itself gives its first entry, so this also shows that labels stay in
    // the order in which they were added: "0012" comes before "0013".
    EXPECT_STREQ(CLabelTable::label_at(next_node(&table.numbered()))->name().c_str(), "0012");
    EXPECT_STREQ(CLabelTable::label_at(next_node(&table.named()))->name().c_str(), "_main__code");

    struct Case {
        const char* text;
        int address;  // -1: not found
    };
    // Look-up takes the same raw text as add_label and compares whole names: "label_001" is a
    // beginning of "label_0012" and "label_00123" goes beyond it, and neither matches. The stored
    // name "0012" alone finds nothing, since without the prefix the text counts as a named label.
    const std::vector<Case> cases = {
        {"label_0012", 0x34},
        {"label_0012 ; and more", 0x34},
        {"label_0012\r\n", 0x34},
        {"label_00123", -1},
        {"label_001", -1},
        {"label_0013", 9},
        {"_main__code", 7},
        {"_main__codeX", -1},
        {"_main", -1},
        // A name that looks like a number is no compiler label.
        {"0012", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const CLabel* label = table.find_label(c.text);
        if (c.address < 0) {
            EXPECT_EQ(label, nullptr);
        } else {
            // Has to stop here on null, because the next line reads through the pointer.
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->address(), c.address);
        }
    }
}

// A repeated name is added as a second entry and does not replace the first: the count is 2 while
// look-up still gives address 1. Code that wants to move a label must change the entry it finds
// instead of adding the name again.
TEST(LabelTable, TheFirstLabelOfANameWins) {
    CLabelTable table;
    table.add_label("_f", 1);
    table.add_label("_f", 2);
    EXPECT_EQ(table.named().count(), 2);
    EXPECT_EQ(table.find_label("_f")->address(), 1);
}

// ---------------------------------------------------------------- navigation

class AnalyserLines : public ::testing::Test {
protected:
    // The numbers behind the lines are the indexes that at() takes. The expected values in the
    // tests of this fixture are such indexes, so a new line belongs at the end, or the numbers
    // after it have to be changed.
    void SetUp() override {
        fill(list, {
                       "\tinclude \"p16f877.inc\"",  // 0
                       "\tORG 0",                    // 1
                       "",                           // 2
                       "\tclrf PCLATH",              // 3
                       "label_0001",                 // 4
                       "; a comment",                // 5
                       "\t; an indented comment",    // 6
                       "\tbank 1",                   // 7
                       "\tmovwf _x",                 // 8
                       " movf _x, W",                // 9: blank-led instruction
                       "\tORG 0x800",                // 10
                       "start__code",                // 11
                       "\tgoto $",                   // 12
                   });
    }
    // Index 0 is the first line, one step from the list head. The index must lie within the list,
    // as the loop does not look for the end.
    CListNode* at(int i) const {
        CListNode* node = next_node(&list);
        while (i-- > 0) node = next_node(node);
        return node;
    }

    // Members are built in the order of declaration, so the chip is in place before the fixer is
    // built and stays until the fixer is gone.
    DeviceScope chip{"PIC16F877"};
    CAsmLineList list;
    CPICPageFixer fixer{0x2000};
};

TEST_F(AnalyserLines, EveryWalkStepsToTheLineItLooksFor) {
    struct Case {
        const char* walk;
        int from;
        int expected;  // -1: null
    };
    const std::vector<Case> cases = {
        {"instruction", 2, 3},   {"instruction", 3, 8},   {"instruction", 8, 9}, {"instruction", 9, 10},
        {"instruction", 10, 12}, {"instruction", 12, -1}, {"label", 0, 4},       {"label", 4, 11},
        {"label", 11, -1},       {"significant", 2, 3},   {"significant", 3, 4}, {"significant", 4, 7},
        {"significant", 8, 10},  {"significant", 12, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.walk) + " from " + std::to_string(c.from));
        CListNode* found = nullptr;
        if (std::string(c.walk) == "instruction") found = fixer.next_instruction(at(c.from));
        if (std::string(c.walk) == "label") found = fixer.next_label_line(at(c.from));
        if (std::string(c.walk) == "significant") found = fixer.next_significant_line(at(c.from));
        EXPECT_EQ(found, c.expected < 0 ? nullptr : at(c.expected));
    }
    // Null in gives null out, so the result of one walk can be passed to the next without a check
    // at the end of the list.
    EXPECT_EQ(fixer.next_instruction(nullptr), nullptr);
    EXPECT_EQ(fixer.next_label_line(nullptr), nullptr);
    EXPECT_EQ(fixer.next_significant_line(nullptr), nullptr);
}

TEST_F(AnalyserLines, PreviousInstructionsAreFoundNearestFirst) {
    CListNode *p1, *p2, *p3;
    // The search begins in front of the given line. From 12 it passes the label at 11 and counts
    // the ORG line at 10 as an instruction.
    fixer.previous_instructions(list, p1, p2, p3, at(12));
    EXPECT_EQ(p1, at(10));
    EXPECT_EQ(p2, at(9));
    EXPECT_EQ(p3, at(8));
    // Just one instruction is left here, as the "ORG 0" line at 1 is not reported. The pointers
    // still hold the results of the call before, so the nulls show that places without a find are
    // cleared.
    fixer.previous_instructions(list, p1, p2, p3, at(8));
    EXPECT_EQ(p1, at(3));
    EXPECT_EQ(p2, nullptr);
    EXPECT_EQ(p3, nullptr);
    CListNode* one = nullptr;
    fixer.previous_instruction(list, one, at(9));
    EXPECT_EQ(one, at(8));
    fixer.previous_instruction(list, one, at(3));
    EXPECT_EQ(one, nullptr);
}

TEST_F(AnalyserLines, NodesBeforeAndTheStartLabel) {
    EXPECT_EQ(fixer.previous_node(list, at(5)), at(4));
    // The first line has the list head in front of it, which is reported as null and not as a
    // node.
    EXPECT_EQ(fixer.previous_node(list, at(0)), nullptr);
    EXPECT_EQ(fixer.previous_node(list, nullptr), nullptr);
    CAsmLineList other;
    fill(other, {"x"});
    EXPECT_EQ(fixer.previous_node(list, next_node(&other)), nullptr);

    // The start label has to come strictly before the line: at the label itself (11) the answer is
    // 0, one line later it is 1.
    EXPECT_EQ(fixer.has_start_label_before(list, at(11)), 0);
    EXPECT_EQ(fixer.has_start_label_before(list, at(12)), 1);
    EXPECT_EQ(fixer.has_start_label_before(list, nullptr), 0);

    CAsmLineList starts;
    fill(starts, {"startup", "start", "x"});
    EXPECT_EQ(fixer.has_start_label_before(starts, find_line(starts, "start")), 0);  // "startup" is none
    EXPECT_EQ(fixer.has_start_label_before(starts, find_line(starts, "x")), 1);
}

TEST_F(AnalyserLines, TheFirstCodeLineFollowsTheResetVector) {
    // The result is the line that follows the "ORG 0" line, not that line itself. The address may
    // also be written 0x0, and null comes back when nothing stands behind the ORG line, even if
    // code stands before it.
    EXPECT_EQ(fixer.first_code_line(list), at(3));  // the empty line is passed
    CAsmLineList hex_org;
    fill(hex_org, {"\tORG 0x0", "\tnop"});
    EXPECT_EQ(fixer.first_code_line(hex_org), find_line(hex_org, "\tnop"));
    CAsmLineList lower;
    fill(lower, {"\torg 0", "\tnop"});
    EXPECT_EQ(fixer.first_code_line(lower), nullptr);  // compared case-sensitively
    CAsmLineList last;
    fill(last, {"\tnop", "\tORG 0"});
    EXPECT_EQ(fixer.first_code_line(last), nullptr);
}

// ---------------------------------------------------------------- label addresses

TEST(LabelAddresses, WordsAreCountedFromTheOrgLines) {
    DeviceScope chip("PIC16F877");
    CPICPageFixer fixer(0x2000);
    CAsmLineList list;
    fill(list, {
                   "\tORG 0",
                   "\tclrf PCLATH",  // 0
                   "start__code",    // 1
                   "\tgoto $",       // 1
                   "\tORG 0x800",
                   "\tmovlw 1",   // 0x800
                   "\tmovwf _x",  // 0x801
                   "label_0007",  // 0x802
                   "\tpage 0",    // 0x802, two words
                   "after_page",  // 0x804
                   "\tORG 4100",  // decimal
                   "decimal",     // 4100
               });
    CLabelTable labels;
    // A label gets the number of words counted so far and takes none itself, so start__code and
    // the goto behind it share address 1. An ORG line sets the count anew.
    fixer.compute_label_addresses(labels, list);
    EXPECT_EQ(labels.find_label("start__code")->address(), 1);
    EXPECT_EQ(labels.find_label("label_0007")->address(), 0x802);
    EXPECT_EQ(labels.find_label("after_page")->address(), 0x804);
    EXPECT_EQ(labels.find_label("decimal")->address(), 4100);

    // A second pass updates the labels it finds.
    list.insert_line_after("\tnop\r\n", find_line(list, "\tmovwf _x"));
    // The nop takes 0x802 and pushes label_0007 to 0x803.
    fixer.compute_label_addresses(labels, list);
    EXPECT_EQ(labels.find_label("label_0007")->address(), 0x803);
    // Still 4 and not 8: the second pass changes the entries in place. Added duplicates would
    // leave look-up with the old addresses, as it returns the first entry of a name.
    EXPECT_EQ(labels.named().count() + labels.numbered().count(), 4);
}

TEST(LabelAddresses, APageLineIsOneWordOnThePic12c5xxChips) {
    DeviceScope chip("PIC12C509");
    CPIC12PageFixer fixer(1023);
    CAsmLineList list;
    fill(list, {"\tORG 0", "\tpage 512", "after"});
    CLabelTable labels;
    fixer.compute_label_addresses(labels, list);
    EXPECT_EQ(labels.find_label("after")->address(), 1);
    EXPECT_EQ(fixer.page_size(), 512);
    // The count is not worked out from the 1023 words given to the constructor, which would not
    // fill even two pages of 512.
    EXPECT_EQ(fixer.page_count(), 4);
}

// A page line counts its words in every count of the addresses exactly when
// the fixer takes it for a page line, which the final pass turns into page
// bits: the compiler's "page" with its operand, in any case. "PAGE" without
// an operand is the assembler's listing directive and occupies no word (the
// assembler refuses the directive with an operand).
TEST(LabelAddresses, EveryCountTakesThePageLinesTheFixerTakes) {
    struct Case {
        const char* line;
        bool page_line;
    };
    const Case cases[] = {{"\tpage 512", true},
                          {"\tpage 0   ", true},
                          {"\tPAGE 512", true},
                          {"\tPage\t512", true},
                          {"\tPAGE ; a new listing page", false},
                          {"\tPAGE", false}};
    for (const char* name : {"PIC16F877", "PIC12C509"}) {
        DeviceScope chip(name);
        CPICPageFixer wide(0x2000);
        CPIC12PageFixer narrow(1023);
        // Both operands are lvalues and the 12-bit fixer derives from the other, so the reference
        // names the chosen object itself and no copy is made.
        CPICPageFixer& fixer = std::string(name) == "PIC12C509" ? narrow : wide;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(name) + " " + c.line);
            CAsmLineList list;
            fill(list, {"\tORG 0", c.line, "after", "\tnop"});
            EXPECT_EQ(CPICPageFixer::is_page_line(find_line(list, c.line)) != 0, c.page_line);
            // Asking the fixer for the size lets the same cases serve both chips: a page line is
            // two words on the PIC16F877 and one on the PIC12C509.
            const std::int32_t words = c.page_line ? fixer.page_line_words() : 0;
            CLabelTable labels;
            fixer.compute_label_addresses(labels, list);
            EXPECT_EQ(labels.find_label("after")->address(), words);
            // code_end gives the address behind the last word, here the nop. For "\tpage 512" on
            // the PIC16F877 the label is at 2 and the end at 3; for a bare "\tPAGE" they are 0 and
            // 1.
            EXPECT_EQ(fixer.code_end(list), words + 1);
        }
    }
}

class UnknownOpcodes : public target_test::ReportCollector {};

TEST_F(UnknownOpcodes, AreReportedInTheFirstPassOnly) {
    DeviceScope chip("PIC16F877");
    CPICPageFixer fixer(0x2000);
    CAsmLineList list;
    fill(list, {
                   "\tORG 0",
                   "\tfrob _x, 3",   // warned, counts no word
                   "\tfrob",         // one word alone: no warning
                   "\tEND",          // END: no warning
                   "\tENDM x",       // begins with END: no warning
                   "\tCONST equ 5",  // equ: no warning
                   "\tMOVWF _x",     // a mnemonic in any case: one word
                   "here",
               });
    CLabelTable labels;
    EXPECT_EQ(fixer.warns_unknown_opcodes(), 1u);
    fixer.compute_label_addresses(labels, list);
    EXPECT_EQ(reports(), (std::vector<std::string>{"Warning: Not known opcode 'frob _x, 3'"}));
    // Of the lines above the label just MOVWF takes a word. The END line does not stop the count,
    // or "here" would get no address.
    EXPECT_EQ(labels.find_label("here")->address(), 1);
    // The count itself switches the warning off in the fixer, which keeps the repeated passes over
    // the same lines silent.
    EXPECT_EQ(fixer.warns_unknown_opcodes(), 0u);
    clear_reports();
    fixer.compute_label_addresses(labels, list);
    EXPECT_TRUE(reports().empty());
}

TEST_F(UnknownOpcodes, AreReportedOnceWhenThePageFixerCountsAfterTheComputedJumps) {
    DeviceScope chip("PIC16F877");
    CPICPageFixer fixer(0x2000);
    CAsmLineList list;
    fill(list, {"	ORG 0", "start", "	frob _x, 3", "	movwf _x", "	goto start"});
    // Nothing to settle, and the page fixer counts next: the warning is its.
    EXPECT_EQ(settle_computed_jumps(fixer, list, true), 0);
    EXPECT_TRUE(reports().empty());
    EXPECT_EQ(fixer.warns_unknown_opcodes(), 1u);
    fixer.fix_pages(list, 0);
    EXPECT_EQ(reports(), std::vector<std::string>{"Warning: Not known opcode 'frob _x, 3'"});
    // Without a count after it, the round counts (and warns) itself.
    CPICPageFixer alone(0x2000);
    // A fresh fixer is needed because the first has used up its warning, and the collected reports
    // must be emptied so that the comparison below sees just the new one.
    clear_reports();
    EXPECT_EQ(settle_computed_jumps(alone, list), 0);
    EXPECT_EQ(reports(), std::vector<std::string>{"Warning: Not known opcode 'frob _x, 3'"});
    EXPECT_EQ(alone.warns_unknown_opcodes(), 0u);
}

// ---------------------------------------------------------------- page arithmetic

TEST(TargetPage, IsTheTargetsPageWhenItDiffers) {
    CPICPageFixer fixer(0x2000);
    struct Case {
        int from, to, expected;
    };
    // The result is the first address of the target's page of 0x800 words: 0x1900 lies in 0x1800
    // to 0x1FFF and gives 0x1800. A target below 0 gives page 0, neither the page of the jump
    // (0x810 would give 0x800) nor one wrapped round to the top of the memory.
    const std::vector<Case> cases = {
        {0x010, 0x900, 0x800},   {0x810, 0x900, 0x800}, {0x900, 0x010, 0x000}, {0x010, 0x020, 0x000},
        {0x010, 0x1900, 0x1800}, {0x1FFF, 0x0, 0x0},    {0x010, -3, 0x000},  // a backward relative jump past 0
        {0x810, -3, 0x000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        EXPECT_EQ(fixer.target_page_start(c.from, c.to), c.expected);
    }
}

TEST(TargetPage, OnlyPagesThatEndWithinTheProgramCount) {
    // 1024 words: pages 0 and 1 of 512 words; from page 1 nothing is looked at.
    CPIC12PageFixer fixer(1024);
    // 0x210 is 528, which lies in the second page of 512 words, so the page starts at 0x200.
    EXPECT_EQ(fixer.target_page_start(0x010, 0x210), 0x200);
    EXPECT_EQ(fixer.target_page_start(0x210, 0x010), 0x000);
    // 1023 words: page 0 still ends within the program memory.
    CPIC12PageFixer smaller(1023);
    // Page 1 would need words 512 to 1023 and so 1024 in all, yet a target in it is still found:
    // it is enough that page 0, where the jump stands, fits.
    EXPECT_EQ(smaller.target_page_start(0x010, 0x210), 0x200);
}

}  // namespace
