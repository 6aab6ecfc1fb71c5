// The SX page fixer: its line tests, where a page line goes around skips, and
// whole page-fixing runs over small programs (lines in, lines out), up to
// programs over four and eight pages that must settle with every far jump
// and call served by a page line.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/codegen/pagefix/asm_text.h"
#include "compiler/codegen/pagefix/label_table.h"
#include "compiler/codegen/pagefix/pic_page_fixer.h"
#include "compiler/codegen/tests/pagefix_test_support.h"
#include "compiler/codegen/tests/target_test_support.h"
#include "compiler/targets/sx/sx_page_fixer.h"
#include "compiler/targets/sx/tests/sx_test_support.h"

namespace {

using pagefix_test::fill;
using pagefix_test::find_line;
using pagefix_test::Lines;
using sx_test::code_of;
using sx_test::fill_program;
using sx_test::join;
using sx_test::nops;

// Handed unchanged to each fixer in these tests; what the runs vary is the second constructor
// argument, the number of pages.
constexpr std::uint16_t SX_WORDS = 8192;

TEST(SxPageFixer, TellsSkipsMnemonicsAndInstructionLines) {
    CSXPageFixer fixer(SX_WORDS);
    struct Case {
        const char* line;
        int skip;
        int mnemonic;      // sx_find_pattern: the first word, in any case
        bool instruction;  // next_instruction stops at it
    };
    // The three answers do not follow from each other. "\tmovlw 5" has no mnemonic that
    // sx_find_pattern knows, yet next_instruction stops at it; "\tsnbx 3.2" shows that a mnemonic
    // must match as a whole word; and a watch line, a label, a comment and an empty line are
    // passed over.
    const std::vector<Case> cases = {
        {"\tsnb 3.2", 1, 1, true},
        {"\tsb 3.0", 1, 1, true},
        {"\tdecsz _n", 1, 1, true},
        {"\tINCSZ _n", 1, 1, true},
        {"\tJmp far", 0, 1, true},
        {"\tincsz\t_n", 1, 1, true},
        {"\tmovsz w, ++_x", 1, 1, true},
        {"\tmovsz w,++_x", 1, 1, true},
        {"\tsnbx 3.2", 0, 0, true},
        {"\tsetb 3.0", 0, 1, true},
        {"\tjmp label_0001", 0, 1, true},
        {"\tpage 512 ", 0, 1, true},
        {"\tbank 48", 0, 1, true},
        {"\tmov w, #5", 0, 1, true},
        {"\tnop;note", 0, 1, true},
        {"\tretiw", 0, 1, true},
        {"\tmovlw 5", 0, 0, true},
        {" nop", 0, 1, true},
        {"\twatch _x,8,udec", 0, 0, false},
        {"\tWATCH _x,8,udec", 0, 0, false},
        {"label_0001", 0, 0, false},
        {"\t; comment", 0, 0, false},
        {"", 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        CAsmLineList list;
        // The list object is itself the head, so next_node(&list) is its first line. The nop in
        // front gives next_instruction a node to start from: it looks only at the lines behind the
        // one it is given.
        fill(list, {"\tnop", c.line});
        CListNode* node = next_node(next_node(&list));
        EXPECT_EQ(fixer.is_skip_instruction(node), c.skip);
        EXPECT_EQ(sx_find_pattern(c.line), c.mnemonic);
        // The tested line is the last one, so if it is no instruction the search runs off the end
        // of the list and has to return null.
        EXPECT_EQ(fixer.next_instruction(next_node(&list)), c.instruction ? node : nullptr);
    }
    // A null node is accepted and is no skip. expect_pages_served relies on this at the first
    // instruction, when its previous entries are still null.
    EXPECT_EQ(fixer.is_skip_instruction(nullptr), 0);
}

TEST(SxPageFixer, WritesAndReadsPageLines) {
    CSXPageFixer fixer(SX_WORDS);
    // The operand is padded with blanks to four characters, which keeps page lines equally long:
    // three blanks behind 0, one behind 512, none behind 1536. The expected programs further down
    // carry these blanks but not the "\r\n".
    EXPECT_EQ(fixer.make_page_line(0), "\tpage 0   \r\n");
    EXPECT_EQ(fixer.make_page_line(512), "\tpage 512 \r\n");
    EXPECT_EQ(fixer.make_page_line(1536), "\tpage 1536\r\n");
    struct Case {
        const char* line;
        int page_line;
        std::int32_t operand;
    };
    // A page line needs the leading tab, the whole word and a number; more than one blank before
    // the number is accepted.
    for (const Case& c : std::vector<Case>{{"\tpage 512 ", 1, 512},
                                           {"\tpage   1024", 1, 1024},
                                           {"\tpage x", 0, 0},
                                           {" page 512", 0, 0},
                                           {"\tpages 512", 0, 0}}) {
        SCOPED_TRACE(c.line);
        CAsmLineList list;
        fill(list, {c.line});
        EXPECT_EQ(CSXPageFixer::is_page_line(next_node(&list)), c.page_line);
        // The operand is read only from a line that is_page_line accepted; the 0 in the refused
        // cases is never compared.
        if (c.page_line) {
            EXPECT_EQ(CSXPageFixer::page_line_operand(next_node(&list)), c.operand);
        }
    }
}

// The assembler takes "page" in any case for the instruction of one word:
// every count of the addresses counts it so, and the fixer takes it for a
// page line when its operand is a number.
TEST(SxPageFixer, CountsAPageLineInAnyCaseAsOneWord) {
    CSXPageFixer fixer(SX_WORDS);
    for (const char* line : {"\tpage 512", "\tPAGE 512", "\tPage 1024", "\tPAGE far"}) {
        SCOPED_TRACE(line);
        CAsmLineList list;
        // Addresses count from the code behind the reset line. The first nop is word 0 and the
        // page line word 1, so "after" is 2; the second nop takes word 2 and the code ends at 3. A
        // spelling that went uncounted would lower both results by one.
        fill(list, {"\treset start", "\tnop", line, "after", "\tnop"});
        CListNode* page = next_node(next_node(next_node(&list)));
        // Only "\tPAGE far" lacks a number, so it is no page line, but the addresses expected
        // below are the same for it: the word is counted either way.
        EXPECT_EQ(CSXPageFixer::is_page_line(page), std::string(line).find("far") == std::string::npos ? 1 : 0);
        CLabelTable labels;
        fixer.compute_label_addresses(labels, list);
        EXPECT_EQ(labels.find_label("after")->address(), 2);
        EXPECT_EQ(fixer.code_end(list), 3);
    }
}

TEST(SxPageFixer, CodeBeginsAfterTheResetLine) {
    CSXPageFixer fixer(SX_WORDS);
    CAsmLineList list;
    // The empty line and the one holding only a carriage return are stepped over, so the org line
    // is the first code line. The nop before the reset line does not belong to the code.
    fill(list, {"DEVICE SX28", "\tnop", "\treset\tstart", "", "\r", "\torg 0"});
    EXPECT_EQ(fixer.first_code_line(list), find_line(list, "\torg 0"));

    CAsmLineList none;
    // The reset line is not recognised in capitals. The list then has no code: first_code_line
    // returns null, and fix_pages returns 0 although a far jump follows.
    fill(none, {"\tRESET start", "start", "\tjmp far"});
    EXPECT_EQ(fixer.first_code_line(none), nullptr);
    EXPECT_EQ(fixer.fix_pages(none, 0), 0);
}

TEST(SxPageFixer, APageLineNeverSeparatesASkipFromItsInstruction) {
    CSXPageFixer fixer(SX_WORDS);
    CAsmLineList list;
    // The cases hand these nodes over in orders the list does not have. p1 is the instruction
    // nearest to the place, p2 the one before it and p3 the one before that.
    fill(list, {"\tmov w, _x", "\tpage 0", "\tsnb 3.2", "\tsb 3.0"});
    CListNode* plain = find_line(list, "\tmov w, _x");
    CListNode* page = find_line(list, "\tpage 0");
    CListNode* skip = find_line(list, "\tsnb 3.2");
    CListNode* skip2 = find_line(list, "\tsb 3.0");
    struct Case {
        const char* name;
        CListNode *p1, *p2, *p3;
        // With 1, a page line already at the place is returned so that it can be rewritten. With
        // 0, the same page line means that nothing is to be inserted.
        int reuse;
        bool none;  // already selected: no place
        CListNode* expected;
    };
    // The place moves back over one or two skips, because a skip passes over exactly one
    // instruction: a page line right behind it would be skipped in place of the jump, and the jump
    // would then run when it should not. For snb and sb behind a mov the answer is therefore the
    // mov.
    const std::vector<Case> cases = {
        {"no instruction before", nullptr, nullptr, nullptr, 1, false, nullptr},
        {"page line, reused", page, plain, nullptr, 1, false, page},
        {"page line, not reused", page, plain, nullptr, 0, true, nullptr},
        {"plain instruction", plain, page, nullptr, 0, false, plain},
        {"skip after a page line, reused", skip, page, plain, 1, false, page},
        {"skip after a page line", skip, page, plain, 0, true, nullptr},
        {"skip after an instruction", skip, plain, page, 0, false, plain},
        {"two skips after a page line, reused", skip2, skip, page, 1, false, page},
        {"two skips after a page line", skip2, skip, page, 0, true, nullptr},
        {"two skips after an instruction", skip2, skip, plain, 0, false, plain},
        {"two skips at the start", skip2, skip, nullptr, 1, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CInsertPoint point = fixer.page_insert_point(c.p1, c.p2, c.p3, c.reuse);
        // No value and a null node are different answers. No value means that a page line stands
        // there already; null means that there is no instruction to put the line behind, as with
        // two skips at the very start.
        ASSERT_EQ(!point.has_value(), c.none);
        if (point) {
            EXPECT_EQ(*point, c.expected);
        }
    }
}

// Runs the page passes over a program and collects what they report. Each settle() builds its own
// fixer and list, so one case cannot influence the next, while the reports pile up over a test
// until clear_reports().
class SxPageRun : public target_test::ReportCollector {
protected:
    // Page passes until one changes nothing; the code after the vector lines.
    Lines settle(const Lines& code, std::uint16_t pages = 4) {
        CSXPageFixer fixer(SX_WORDS, pages);
        CAsmLineList list;
        // The fixer works only on code behind the reset line, so the vector lines have to be put
        // in front before the first pass and are taken off again at the end.
        fill_program(list, code);
        int pass = 0;
        // The passes repeat on the same list because an inserted page line moves the words behind
        // it and can push a label or a jump over a page boundary. Passes 0 to 7 may each change
        // something; after the eighth change in a row the run gives up.
        while (fixer.fix_pages(list, pass) != 0)
            if (++pass == 8) {
                // ADD_FAILURE only records the failure, so the break is what ends the loop. The
                // unsettled code is still returned and compared.
                ADD_FAILURE() << "the pages did not settle";
                break;
            }
        return code_of(list);
    }
};

TEST_F(SxPageRun, SmallProgramsSettleAsExpected) {
    struct Case {
        const char* name;
        Lines in;
        Lines out;
        std::uint16_t pages = 4;
    };
    // A selected page stays selected until the next page line. A far jump behind a skip therefore
    // needs two: one before the skip for the jump, and one behind the jump that selects the own
    // page again for the way on which the jump is skipped. A call needs the line behind it for the
    // code that goes on after the return.
    const std::vector<Case> cases = {
        {"a jump within its page gets no page line",
         {"start", "\tjmp near", "near", "\tnop"},
         {"start", "\tjmp near", "near", "\tnop"}},
        {"a jump to another page gets the target's page after its labels",
         {"start", "\tnop", "loop", "\tjmp far", "\torg 1024", "far", "\tnop"},
         {"start", "\tnop", "loop", "\tpage 1024", "\tjmp far", "\torg 1024", "far", "\tpage 1024", "\tnop"}},
        {"a far jump behind a bit test: page line before the test and the own page after the jump",
         {"start", "\tnop", "\tsnb 3.2", "\tjmp far", "\tnop", "\torg 1024", "far", "\tnop"},
         {"start", "\tnop", "\tpage 1024", "\tsnb 3.2", "\tjmp far", "\tpage 0   ", "\tnop", "\torg 1024", "far",
          "\tpage 1024", "\tnop"}},
        {"a near jump behind a bit test gets neither",
         {"start", "\tsnb 3.2", "\tjmp near", "near", "\tnop"},
         {"start", "\tsnb 3.2", "\tjmp near", "near", "\tnop"}},
        {"every call is followed by its own page unless a page line follows",
         {"start", "\tcall _f", "\tcall _f", "\tpage 0", "\tret", "_f", "\tret"},
         {"start", "\tcall _f", "\tpage 0   ", "\tcall _f", "\tpage 0", "\tret", "_f", "\tret"}},
        {"a call to another page: the page line after a call serves the next call",
         {"start", "\tcall _f", "\tcall _g", "\tret", "_f", "\tret", "\torg 512", "_g", "\tret"},
         {"start", "\tcall _f", "\tpage 512 ", "\tcall _g", "\tpage 0   ", "\tret", "_f", "\tret", "\torg 512", "_g",
          "\tpage 512 ", "\tret"}},
        {"a page line after a call to another page that selects a third page is set to the caller's",
         {"start", "\tcall _g", "\tpage 1536", "\tnop", "\torg 512", "_g", "\tret"},
         {"start", "\tpage 512 ", "\tcall _g", "\tpage 0   ", "\tnop", "\torg 512", "_g", "\tpage 512 ", "\tret"}},
        {"code after the start label that runs past word 511 selects page 512; code before it does not",
         join({nops(600), {"start", "\tnop"}}), join({nops(600), {"start", "\tpage 512 ", "\tnop"}})},
        {"code running over the page boundary", join({{"start"}, nops(513)}),
         join({{"start"}, nops(512), {"\tpage 512 ", "\tnop"}})},
        {"a jump that is the first word of the new page still selects it, though a page line follows it",
         join({{"start"}, nops(512), {"loop", "\tjmp loop", "_f", "\tpage 0", "\tret"}}),
         join({{"start"}, nops(512), {"loop", "\tpage 512 ", "\tjmp loop", "_f", "\tpage 0", "\tret"}})},
        {"an org line that starts a later page",
         {"start", "\tnop", "\torg 1536", "there", "\tnop"},
         {"start", "\tnop", "\torg 1536", "there", "\tpage 1536", "\tnop"}},
        {"a jump to a label plus a two-digit offset",
         {"start", "\tjmp far+12", "\tjmp far+2", "\torg 505", "far", "\tnop"},
         {"start", "\tpage 512 ", "\tjmp far+12", "\tjmp far+2", "\torg 505", "far", "\tnop"}},
        {"a watch line is no word", join({{"start"}, nops(511), {"\twatch _x,8,udec", "\tnop"}}),
         join({{"start"}, nops(511), {"\twatch _x,8,udec", "\tnop"}})},
        // The chip skips whatever the spacing: no page line may come between
        // the skip and the jump it guards.
        {"movsz with a blank after the comma is a skip",
         {"start", "\tnop", "\tmovsz w, ++_x", "\tjmp far", "\tnop", "\torg 1024", "far", "\tnop"},
         {"start", "\tnop", "\tpage 1024", "\tmovsz w, ++_x", "\tjmp far", "\tpage 0   ", "\tnop", "\torg 1024", "far",
          "\tpage 1024", "\tnop"}},
        {"and so is movsz without it",
         {"start", "\tnop", "\tmovsz w,++_x", "\tjmp far", "\tnop", "\torg 1024", "far", "\tnop"},
         {"start", "\tnop", "\tpage 1024", "\tmovsz w,++_x", "\tjmp far", "\tpage 0   ", "\tnop", "\torg 1024", "far",
          "\tpage 1024", "\tnop"}},
        {"on a chip of eight pages a jump into page 5 is served",
         {"start", "\tjmp far", "\torg 2560", "far", "\tnop"},
         {"start", "\tpage 2560", "\tjmp far", "\torg 2560", "far", "\tpage 2560", "\tnop"},
         8},
        {"on a chip of four pages page 5 is out of reach",
         {"start", "\tjmp far", "\torg 2560", "far", "\tnop"},
         {"start", "\tjmp far", "\torg 2560", "far", "\tpage 2560", "\tnop"},
         4},
    };
    // Some of the numbers: with far at 505, far+12 is 517 and needs page 512, while far+2 is 507
    // and stays on page 0. 511 nops fill words 0 to 510, so the nop behind the watch line is word
    // 511; if the watch line counted, it would be word 512 and get a page line.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(settle(c.in, c.pages), c.out);
    }
    // This covers the jump to page 5 on a chip of four pages too: it stays without a page line,
    // and the passes say nothing about it.
    EXPECT_TRUE(reports().empty());
}

// A loop whose exit is a far jump behind a skip, with the jump back behind
// it, placed so that the page boundary falls between the two jumps: the page
// line after the skipped jump serves the jump back, and the passes settle
// wherever the boundary falls.
TEST_F(SxPageRun, AJumpBackBehindASkippedFarJumpSettlesAtEveryPlace) {
    // With the page lines in place, 507 nops put "jmp out" at word 510, the page line behind it at
    // 511 and "jmp loop" at 512. With 508 nops the boundary falls one step earlier, between "jmp
    // out" at 511 and the page line.
    for (int before = 500; before < 512; ++before) {
        SCOPED_TRACE(before);
        // The org leaves room for the longest layout: behind 511 nops the four instructions and
        // two page lines take words 511 to 516, below 520.
        const Lines out = settle(join({{"start"},
                                       nops(before),
                                       {"loop", "\tnop", "\tsnb 3.2", "\tjmp out", "\tjmp loop"},
                                       {"\torg 520", "out", "\tnop"}}));
        // Every way through the loop selects the page of the jump taken.
        int selected = 0;
        // Reading the lines in order is enough, as a skipped "jmp out" goes on to the very next
        // line. "\tpage " is six characters long, and stoi stops at the padding blanks behind the
        // number.
        for (const std::string& line : out) {
            if (line.rfind("\tpage ", 0) == 0) selected = std::stoi(line.substr(6));
            if (line == "\tjmp loop") {
                EXPECT_EQ(selected, 0);
            }
            if (line == "\tjmp out") {
                EXPECT_EQ(selected, 512);
            }
        }
    }
}

TEST_F(SxPageRun, APresentPageLineCountsAChangeOnlyWhenItIsRewritten) {
    struct Case {
        const char* page_line;
        int changes;
    };
    // The jump to far needs page 1024. A line that already says so counts nothing, and one with
    // 512 is rewritten in place, so both end as the same text with no second page line. The code
    // at far has its page line from the start, which keeps it out of the count.
    for (const Case& c : std::vector<Case>{{"\tpage 1024", 0}, {"\tpage 512", 1}}) {
        SCOPED_TRACE(c.page_line);
        CSXPageFixer fixer(SX_WORDS);
        CAsmLineList list;
        fill_program(list, {"start", "\tnop", c.page_line, "\tjmp far", "\torg 1024", "far", "\tpage 1024", "\tnop"});
        EXPECT_EQ(fixer.fix_pages(list, 0), c.changes);
        EXPECT_EQ(code_of(list),
                  (Lines{"start", "\tnop", "\tpage 1024", "\tjmp far", "\torg 1024", "far", "\tpage 1024", "\tnop"}));
        // The rewritten line must satisfy the next pass, or the passes would never come to rest.
        EXPECT_EQ(fixer.fix_pages(list, 1), 0);
    }
}

TEST_F(SxPageRun, ReportsUnknownJumpTargetsAndOverlappingOrgLines) {
    // A target no label names gets no page line and no report of the
    // passes: the assembler refuses it once, with its line.
    CSXPageFixer fixer(SX_WORDS);
    CAsmLineList list;
    fill_program(list, {"start", "\tjmp nowhere", "\tcall unknown", "\tnop"});
    // The one change is the page line behind the call. A call gets its own page selected again
    // even when its target is unknown, since that line depends only on where the call stands.
    EXPECT_EQ(fixer.fix_pages(list, 0), 1);
    EXPECT_EQ(code_of(list), (Lines{"start", "\tjmp nowhere", "\tcall unknown", "\tpage 0   ", "\tnop"}));
    EXPECT_EQ(reports(), std::vector<std::string>{});
    clear_reports();
    // Three nops fill words 0 to 2, so going back to word 1 lands on a word already taken.
    settle(join({{"start"}, nops(3), {"\torg 1", "\tnop"}}));
    EXPECT_EQ(reports(), (std::vector<std::string>{"assembler error: Location of '1' already occupied or not valid"}));
}

// A program of functions spread over the given number of pages: each calls
// the next, jumps over a guarded jump to another function's loop and runs on
// into straight-line code.
Lines spread_program(int functions, int body) {
    Lines code = {"start"};
    // One jump to each function stands at the start, so most of these targets lie on other pages.
    // They also take one word per function before the first body begins.
    for (int i = 0; i < functions; ++i) code.push_back("\tjmp _f" + std::to_string(i) + "__code");
    auto name = [](int i) { return "_f" + std::to_string(i); };
    for (int i = 0; i < functions; ++i) {
        code.push_back(name(i) + "__code");
        code.push_back("loop_" + std::to_string(i));
        Lines filler = nops(body);
        code.insert(code.end(), filler.begin(), filler.end());
        // The modulo lets the last function call the first, a call back across the whole program.
        code.push_back("\tcall " + name((i + 1) % functions) + "__code");
        code.push_back("\tsnb 3.2");
        // The target is half the functions away: with 24 of them, function 0 jumps to loop_12 and
        // function 12 to loop_0, which gives guarded far jumps in both directions.
        code.push_back("\tjmp loop_" + std::to_string((i + functions / 2) % functions));
        code.push_back("\tdecsz _n");
        code.push_back("\tjmp loop_" + std::to_string(i));
        code.push_back("\tret");
    }
    return code;
}

// The settled program keeps the rules: every call is followed by a page
// line; a jump or call whose target lies on another page than its own word
// has a page line of the target's page in front of it (in front of the skips
// that guard it); no page line stands between a skip and what it guards.
void expect_pages_served(const Lines& settled, std::uint16_t pages) {
    CSXPageFixer fixer(SX_WORDS, pages);
    CAsmLineList list;
    fill_program(list, settled);
    CLabelTable labels;
    fixer.compute_label_addresses(labels, list);
    std::int32_t address = 0;
    // Three entries are enough: a far jump may have up to two skips in front of it, and the page
    // line stands before those.
    CListNode* previous[3] = {nullptr, nullptr, nullptr};
    int far = 0;
    std::int32_t highest = 0;
    // The word address is counted here line by line, and the label addresses come from the fixer.
    // next_instruction passes over the labels, and whatever it stops at takes one word, except an
    // org line.
    for (CListNode* node = fixer.first_code_line(list); node; node = fixer.next_instruction(node)) {
        const char* text = CAsmLineList::line_text(node);
        // An org line sets the address and takes no word. It is not entered in previous either, so
        // it never counts as the instruction in front of a jump.
        if (asm_text::begins_with(text, "\torg")) {
            address = asm_text::read_address(asm_text::skip_blanks(text + 4));
            continue;
        }
        SCOPED_TRACE(std::string(text) + " at " + std::to_string(address));
        if (CSXPageFixer::is_page_line(node)) {
            EXPECT_FALSE(fixer.is_skip_instruction(previous[0]));
        }
        std::string operand;
        // The offsets 6 and 5 are the lengths of "\tcall " and "\tjmp " with the tab. For other
        // instructions the operand stays empty and the target check is left out.
        if (asm_text::begins_with(text, "\tcall ")) operand = jump_operand(text + 6);
        if (asm_text::begins_with(text, "\tjmp ")) operand = jump_operand(text + 5);
        if (!operand.empty()) {
            const CLabel* label = labels.find_label(operand.c_str());
            ASSERT_NE(label, nullptr);
            const std::int32_t target_page = fixer.page_base(label->address());
            if (target_page != fixer.page_base(address)) {
                ++far;
                // Steps back over at most two skips. If the line in front is no skip, before stays
                // previous[0] and neither step is taken.
                CListNode* before = previous[0];
                if (fixer.is_skip_instruction(before)) before = previous[1];
                if (fixer.is_skip_instruction(before)) before = previous[2];
                // This has to be an ASSERT, because the operand on the next line can be read only
                // from a page line. It leaves this function alone; the calling test goes on.
                ASSERT_TRUE(CSXPageFixer::is_page_line(before));
                EXPECT_EQ(CSXPageFixer::page_line_operand(before), target_page);
            }
            if (asm_text::begins_with(text, "\tcall ")) {
                EXPECT_TRUE(CSXPageFixer::is_page_line(fixer.next_instruction(node)));
            }
        }
        previous[2] = previous[1];
        previous[1] = previous[0];
        previous[0] = node;
        highest = std::max(highest, address);
        ++address;
    }
    // These two guard against a check that passes because it had nothing to look at: there must be
    // more than ten far jumps or calls, and the code must reach the last page, word 1536 of four
    // pages or 3584 of eight.
    EXPECT_GT(far, 10);
    EXPECT_GE(highest, (pages - 1) * 512);
}

TEST_F(SxPageRun, ProgramsOverFourAndEightPagesSettle) {
    for (std::uint16_t pages : {4, 8}) {
        SCOPED_TRACE(pages);
        // A function is body plus 6 words long. Four pages give 1648 / 24 = 68 words, so a body of
        // 62, and with the 24 jumps at the start 1656 words. Eight pages give 154, a body of 148
        // and 3720 words. Both reach the last page and leave over 370 words for page lines.
        const int functions = 24;
        // Enough words for all the pages, with the page lines on top.
        const int body = (pages * 512 - 400) / functions - 6;
        const Lines settled = settle(spread_program(functions, body), pages);
        expect_pages_served(settled, pages);
    }
    // The message is evaluated only when the check fails, so front() is never called on an empty
    // list.
    EXPECT_TRUE(reports().empty()) << reports().front();
}

}  // namespace
