// The last pass over SX assembly, one job at a time (lines in, lines out): label
// split, the jump to start__code, the mask before a zero test, repeated bank
// lines, the fold of "jmp $+2", the nop marker, the native check, the page
// passes and their limit, the return tables and the timing warning.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/codegen/tests/pagefix_test_support.h"
#include "compiler/targets/sx/sx_native_check.h"
#include "compiler/targets/sx/sx_page_fixer.h"
#include "compiler/targets/sx/sx_post_pass.h"
#include "compiler/targets/sx/tests/sx_test_support.h"

namespace {

using pagefix_test::fill;
using pagefix_test::Lines;
using pagefix_test::texts;
using sx_test::join;
using sx_test::nops;
using sx_test::vector_lines;

// A page fixer whose page passes always report a change.
class RestlessFixer : public CSXPageFixer {
public:
    // The page passes are replaced as a whole, so the size given to the base class plays no part
    // in what fix_pages returns.
    RestlessFixer() : CSXPageFixer(8192) {}
    // sx_post_proceed reaches this through the virtual call. The list is left alone; returning 1
    // claims a change each time, so only the limit of the caller can end the passes, and the
    // recorded numbers show where it lies.
    int fix_pages(CAsmLineList&, int pass) override {
        passes.push_back(pass);
        return 1;
    }
    std::vector<int> passes;
};

// Runs the whole last pass over a list of lines for a chosen chip. SetUp() picks the SX28AC, and a
// test that needs another chip calls chip() again before run(). Reports and the count of saved
// instructions go on over several runs, so tests clear the reports or compare the count with its
// value before the run.
class SxPostPass : public pagefix_test::CompilerTest {
protected:
    void SetUp() override {
        CompilerTest::SetUp();
        chip("SX28AC");
    }
    void chip(const char* name) {
        use_chip(name);
        // The variables are declared together with the chip, so they are there after each change
        // of it. The assembly lines name them _a, _b and _y_main.
        global("a", 0x10);
        global("b", 0x30);
        local("y", 0x11);
    }
    Lines run(const Lines& in, int level = 1) {
        // Each run gets a fresh list. The level is written to m_options each time, so a run at
        // level 0 or 2 does not carry over to the next call.
        CAsmFileLines file;
        fill(file, in);
        m_options.m_opt_level = static_cast<std::int16_t>(level);
        // This form takes no page fixer, so the page passes follow the chip that was chosen; the
        // test of the pass limit uses the form that takes one.
        sx_post_proceed(file, m_options, sx_remove_redundant_bank_lines);
        return texts(file);
    }
    std::uint16_t saved() { return compiler().instructions_saved(); }
};

TEST_F(SxPostPass, LabelsAreSplitFromInstructionsAfterTheResetLine) {
    const Lines reset = {"\treset\tstart ;set reset jump address", "", "\torg 0"};
    // A split label keeps the blanks behind it and the instruction gets a tab of its own: "_f  mov
    // w, #1 ; one" becomes "_f  " and "\tmov w, #1 ; one". Data lines, equ lines, comments and a
    // label with nothing but blanks behind it stay whole, and so does the line before the reset
    // line.
    EXPECT_EQ(run(join({{"label_0001\tjmp label_0001"},
                        reset,
                        {"loop\tjmp loop", "arr001_\tdw 1", "arr001", "label_0004  \t", "; note\tnop",
                         "_f  mov w, #1 ; one", "FLAG equ 3", "LIM\tequ\t5 ; five"}})),
              join({{"label_0001\tjmp label_0001"},
                    reset,
                    {"loop\t", "\tjmp loop", "arr001_\tdw 1", "arr001", "label_0004  \t", "; note\tnop", "_f  ",
                     "\tmov w, #1 ; one", "FLAG equ 3", "LIM\tequ\t5 ; five"}}));
    // Without a reset line no code begins, so the same text that is split above stays as it is.
    EXPECT_EQ(run({"loop\tjmp loop"}), (Lines{"loop\tjmp loop"}));
    EXPECT_TRUE(reports().empty());
}

// An instruction written in the first column is the instruction, never a
// label named like it: it gets its tab whole.
TEST_F(SxPostPass, AnInstructionInTheFirstColumnIsNoLabel) {
    const Lines reset = {"\treset\tstart ;set reset jump address", "", "\torg 0"};
    // The first word decides: mov, nop and jmp are mnemonics and move behind a tab, while start is
    // none and stays a label in the first column.
    EXPECT_EQ(run(join({reset, {"start", "mov w, #5", "nop", "jmp start ; again"}})),
              join({reset, {"start", "\tmov w, #5", "\tnop", "\tjmp start ; again"}}));
}

TEST_F(SxPostPass, AJumpToTheStartLabelRightBehindItGoesWithTheLabel) {
    struct Case {
        const char* name;
        Lines in;
        Lines out;
    };
    // When the label follows at once, the jump would only go to the next instruction, so jump and
    // label both go. The name must match in full, as start__code2 shows, and the search ends at
    // the first such jump: if a line stands between that one and the label, a later jump right
    // before the label stays too.
    const std::vector<Case> cases = {
        {"label right behind", {"\tnop", "\tjmp start__code", "start__code", "\tnop"}, {"\tnop", "\tnop"}},
        {"indented by blanks", {"  jmp start__code", "start__code"}, {}},
        {"capitals", {"\tJMP start__code", "start__code"}, {}},
        {"another label", {"\tjmp start__code2", "start__code2"}, {"\tjmp start__code2", "start__code2"}},
        {"a line between",
         {"\tjmp start__code", "\tnop", "start__code"},
         {"\tjmp start__code", "\tnop", "start__code"}},
        {"only the first jump counts",
         {"\tjmp start__code", "\tnop", "\tjmp start__code", "start__code"},
         {"\tjmp start__code", "\tnop", "\tjmp start__code", "start__code"}},
        {"the label must begin the line", {"\tjmp start__code", " start__code"}, {"\tjmp start__code", " start__code"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.in), c.out);
    }
}

TEST_F(SxPostPass, TheMaskBeforeAZeroTestOfAVariableGoes) {
    struct Case {
        const char* name;
        Lines in;
        bool removed;
    };
    // Moving a register to w already sets the zero flag, bit 2 of STATUS (register 3), and a mask
    // of 255 changes neither w nor that flag, so the test gives the same answer without it. Moving
    // a literal does not set the flag, so there the mask has to stay for the test to mean
    // anything.
    const std::vector<Case> cases = {
        {"global, snb", {"\tmov w, _a", "\tand w, #255", "\tsnb 3.2"}, true},
        {"local, sb", {"\tmov w, _y_main", "\tand w, #255", "\tsb 3.2"}, true},
        {"indented by blanks", {"  mov w, _b", " \tand w, #255", "  snb 3.2"}, true},
        {"a literal", {"\tmov w, #5", "\tand w, #255", "\tsnb 3.2"}, false},
        // The logical operators' own mask and test, laid out otherwise, stay.
        {"no blank after the comma", {"\tmov w, _a", "\tand w,#255", "\tsnb 3.2"}, false},
        {"two blanks in the test", {"\tmov w, _a", "\tand w, #255", "\tsnb  3.2"}, false},
        {"a blank before the comma", {"\tmov w , _a", "\tand w, #255", "\tsnb 3.2"}, false},
        // Read as the assembler reads them: the mnemonics in any case, the
        // numbers in any base, STATUS by its name.
        {"capitals", {"\tMOV W, _a", "\tAND W, #255", "\tSNB 3.2"}, true},
        {"mixed case, sb", {"\tMov w, _b", "\tAnd W, #255", "\tSB 3.2"}, true},
        {"the mask and the test in hexadecimal, status by name",
         {"\tmov w, _a", "\tand w, #0FFh", "\tsnb STATUS.2"},
         true},
        {"a comment behind", {"\tmov w, _a ; a", "\tand w, #255 ; mask", "\tsnb 3.2"}, true},
        {"a longer mask", {"\tmov w, _a", "\tand w, #2550", "\tsnb 3.2"}, false},
        {"or, not and", {"\tmov w, _a", "\tor w, #255", "\tsnb 3.2"}, false},
        {"add, not mov", {"\tadd w, _a", "\tand w, #255", "\tsnb 3.2"}, false},
        {"the complement moved", {"\tmov w, /_a", "\tand w, #255", "\tsnb 3.2"}, false},
        {"a bit set, no test", {"\tmov w, _a", "\tand w, #255", "\tsetb 3.2"}, false},
        {"no such variable", {"\tmov w, _q", "\tand w, #255", "\tsnb 3.2"}, false},
        {"a line between", {"\tmov w, _a", "\tnop", "\tand w, #255", "\tsnb 3.2"}, false},
        {"another bit", {"\tmov w, _a", "\tand w, #255", "\tsnb 3.0"}, false},
        {"another mask", {"\tmov w, _a", "\tand w, #15", "\tsnb 3.2"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The count is a running total over the cases, so each case compares it with its value
        // before its own run.
        const std::uint16_t before = saved();
        Lines expected = c.in;
        // In the cases marked as removed the mask is the second of three lines, which is the last
        // but one.
        if (c.removed) expected.erase(expected.end() - 2);
        EXPECT_EQ(run(c.in), expected);
        EXPECT_EQ(saved(), before + (c.removed ? 1 : 0));
    }
}

TEST_F(SxPostPass, RepeatedBankLinesAreRemoved) {
    struct Case {
        const char* name;
        Lines in;
        Lines out;
    };
    // A bank line may go only while the bank selected before it is still known. The cases show
    // what ends that knowledge: a label, which other code can jump to; an empty line; a call,
    // whose function may select another bank; and a write to FSR. After another bank line only a
    // repeat of the new bank is removed.
    const std::vector<Case> cases = {
        {"only instructions between",
         {"\tbank 16", "\tmov w, _a", "\tbank 16", "\tmov _b, w"},
         {"\tbank 16", "\tmov w, _a", "\tmov _b, w"}},
        {"a label between", {"\tbank 16", "label_0001", "\tbank 16"}, {"\tbank 16", "label_0001", "\tbank 16"}},
        {"an empty line between", {"\tbank 16", "", "\tbank 16"}, {"\tbank 16", "", "\tbank 16"}},
        {"a call between", {"\tbank 16", "\tcall _f", "\tbank 16"}, {"\tbank 16", "\tcall _f", "\tbank 16"}},
        {"a move to INDF", {"\tbank 16", "\tmov INDF, w", "\tbank 16"}, {"\tbank 16", "\tmov INDF, w", "\tbank 16"}},
        {"a move from indf",
         {"\tbank 16", "\tMOV w , indf", "\tbank 16"},
         {"\tbank 16", "\tMOV w , indf", "\tbank 16"}},
        {"a move from another register", {"\tbank 16", "\tmov w, INDFX", "\tbank 16"}, {"\tbank 16", "\tmov w, INDFX"}},
        {"after a skip and a jump",
         {"\tbank 16", "\tsnb 3.2", "\tbank 16", "\tjmp label_0001", "  bank 16"},
         {"\tbank 16", "\tsnb 3.2", "\tjmp label_0001"}},
        {"another bank between",
         {"\tbank 16", "\tbank 48", "\tbank 16", "\tbank 16"},
         {"\tbank 16", "\tbank 48", "\tbank 16"}},
        // FSR holds the bank bits: whatever writes it, or reaches through
        // INDF a register that may be FSR, leaves the bank unknown.
        {"a move to FSR", {"\tbank 16", "\tmov FSR, w", "\tbank 16"}, {"\tbank 16", "\tmov FSR, w", "\tbank 16"}},
        {"fsr in lower case", {"\tbank 16", "\tmov fsr,w", "\tbank 16"}, {"\tbank 16", "\tmov fsr,w", "\tbank 16"}},
        {"FSR as register 4", {"\tbank 16", "\tinc 4", "\tbank 16"}, {"\tbank 16", "\tinc 4", "\tbank 16"}},
        {"a bit of FSR", {"\tbank 16", "\tsetb FSR.5", "\tbank 16"}, {"\tbank 16", "\tsetb FSR.5", "\tbank 16"}},
        {"an add to FSR", {"\tbank 16", "\tadd FSR, w", "\tbank 16"}, {"\tbank 16", "\tadd FSR, w", "\tbank 16"}},
        {"a clear through INDF", {"\tbank 16", "\tclr INDF", "\tbank 16"}, {"\tbank 16", "\tclr INDF", "\tbank 16"}},
        {"INDF as register 0", {"\tbank 16", "\tdec 0", "\tbank 16"}, {"\tbank 16", "\tdec 0", "\tbank 16"}},
        {"a literal 4 and a bit 4 name no register",
         {"\tbank 16", "\tmov w, #4", "\tsnb 3.4", "\tjmp $+4", "\tbank 16"},
         {"\tbank 16", "\tmov w, #4", "\tsnb 3.4", "\tjmp $+4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.in), c.out);
    }
    EXPECT_TRUE(reports().empty());
}

TEST_F(SxPostPass, ABankOperandOfEightCharactersStopsTheRemoval) {
    struct Case {
        std::string operand;
        std::vector<std::string> reports;
        Lines out;
    };
    // Seven characters are the longest bank operand that is accepted. The seven-character case
    // counts as another bank, so the bank 16 behind it stays and only the direct repeats go.
    const std::string seven = "1234567";
    const std::string eight = "12345678";
    const std::string long_name(300, 'x');
    const std::vector<Case> cases = {
        {seven, {}, {"\tbank 16", "\tbank " + seven, "\tbank 16"}},
        {eight,
         {"assembler error: Undefined identifier '\tbank " + eight + "'"},
         {"\tbank 16", "\tbank " + eight, "\tbank 16", "\tbank 16"}},
        {long_name,
         {"assembler error: Undefined identifier '\tbank " + long_name.substr(0, 26) + "...'"},
         {"\tbank 16", "\tbank " + long_name, "\tbank 16", "\tbank 16"}},
    };
    for (const Case& c : cases) {
        // The trace takes only the first ten characters, which keeps the operand of 300 out of the
        // messages.
        SCOPED_TRACE(c.operand.substr(0, 10));
        clear_reports();
        EXPECT_EQ(run({"\tbank 16", "\tbank 16", "\tbank " + c.operand, "\tbank 16", "\tbank 16"}), c.out);
        EXPECT_EQ(reports(), c.reports);
    }
}

TEST_F(SxPostPass, ASkipOverAJumpAroundTheDivideAddFoldsAboveLevel0) {
    // The jump to $+2 goes to the add, and the second jump goes around it. The second is reached
    // only when a skip in front passes over the first. With both gone such a skip passes over the
    // add itself, so the add still runs in the same cases.
    const Lines fold = {"\tjmp $+2", "\tjmp label_0002", "\tadd __md__tmp5, w", "label_0002"};
    const Lines fold_sub = {"\tjmp $+2", "\tjmp label_0003", "\tsub __md__tmp5, w", "label_0003"};
    struct Case {
        const char* name;
        Lines in;
        int level;
        Lines out;
        // Each fold saves the two jumps; the label goes too but is no word. Two folds in one list
        // therefore count 4.
        int saved;
    };
    // The lines that stay show how exact the match is: the skip must be $+2 and not $+20, the
    // label behind must be the one jumped to, where label_00023 does not pass for label_0002, and
    // the register must be __md__tmp5. In the last case the list ends where the label is expected,
    // which must simply mean no match.
    const std::vector<Case> cases = {
        {"add at -O1", join({{"\tnop"}, fold, {"\tnop"}}), 1, {"\tnop", "\tadd __md__tmp5, w", "\tnop"}, 2},
        {"capitals",
         {"\tJMP $+2", "\tJmp label_0002", "\tSUB __md__tmp5,W", "label_0002"},
         1,
         {"\tSUB __md__tmp5,W"},
         2},
        {"the skip in another spelling",
         {"  jmp $ + 2", "\tjmp label_0002", "\tadd __md__tmp5, w", "label_0002"},
         1,
         {"\tadd __md__tmp5, w"},
         2},
        {"a longer skip",
         {"\tjmp $+20", "\tjmp label_0002", "\tadd __md__tmp5, w", "label_0002"},
         1,
         {"\tjmp $+20", "\tjmp label_0002", "\tadd __md__tmp5, w", "label_0002"},
         0},
        {"another label behind",
         {"\tjmp $+2", "\tjmp label_0002", "\tadd __md__tmp5, w", "label_00023"},
         1,
         {"\tjmp $+2", "\tjmp label_0002", "\tadd __md__tmp5, w", "label_00023"},
         0},
        {"xor, not add or sub",
         {"\tjmp $+2", "\tjmp label_0002", "\txor __md__tmp5, w", "label_0002"},
         1,
         {"\tjmp $+2", "\tjmp label_0002", "\txor __md__tmp5, w", "label_0002"},
         0},
        {"sub and add at -O2", join({fold_sub, fold}), 2, {"\tsub __md__tmp5, w", "\tadd __md__tmp5, w"}, 4},
        {"-O0 keeps it", fold, 0, fold, 0},
        {"the jump goes elsewhere",
         {"\tjmp $+2", "\tjmp label_0002", "\tadd __md__tmp5, w", "label_0009"},
         1,
         {"\tjmp $+2", "\tjmp label_0002", "\tadd __md__tmp5, w", "label_0009"},
         0},
        {"another register",
         {"\tjmp $+2", "\tjmp label_0002", "\tadd __md__tmp4, w", "label_0002"},
         1,
         {"\tjmp $+2", "\tjmp label_0002", "\tadd __md__tmp4, w", "label_0002"},
         0},
        {"the list ends early",
         {"\tjmp $+2", "\tjmp label_0002", "\tadd __md__tmp5, w"},
         1,
         {"\tjmp $+2", "\tjmp label_0002", "\tadd __md__tmp5, w"},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint16_t before = saved();
        EXPECT_EQ(run(c.in, c.level), c.out);
        // Compared as a difference, because the count goes on growing from case to case. The cases
        // that keep their lines must not add to it.
        EXPECT_EQ(saved(), before + c.saved);
    }
}

TEST_F(SxPostPass, NopMarkersGoBeforeABankLineAndLoseTheMarkElsewhere) {
    // The first marked nop goes because a bank line follows directly. The one before the mov stays
    // and loses the mark, and so does the last one, which has no line behind it. A nop with
    // another comment is left alone.
    EXPECT_EQ(run({"\tnop ;_remove_if_next_bank_", "\tbank 16", "\tnop ;_remove_if_next_bank_", "\tmov w, #1",
                   "\tnop ;_remove_if_next_bank_ keep", "\tnop ;other", "\tnop ;_remove_if_next_bank_"}),
              (Lines{"\tbank 16", "\tnop", "\tmov w, #1", "\tnop keep", "\tnop ;other", "\tnop"}));
}

TEST_F(SxPostPass, ANonNativeLineEndsThePass) {
    // The jump to far is there to show where the pass ends: it lies on page 0 and its target on
    // page 1024, so page passes would have put page lines into this code.
    const Lines code = {"start", "arr000_ dw 'a\\'b',0", "\tmov _a, #5", "\tjmp far", "\torg 1024", "far", "\tnop"};
    // The data line is rewritten before the check stops at the mov: the escaped quote inside the
    // string becomes its character code 39 between two strings. Behind the stop nothing more
    // happens, so the far jump has no page line.
    EXPECT_EQ(run(join({vector_lines(), code})),
              join({vector_lines(),
                    {"start", "arr000_ dw 'a',39,'b',0", "\tmov _a, #5", "\tjmp far", "\torg 1024", "far", "\tnop"}}));
    EXPECT_EQ(reports(),
              (std::vector<std::string>{"assembler error: Non-native Scenix assembler found: \tmov _a, #5"}));

    clear_reports();
    // The length in the report can be counted: 12 characters up to and including the opening
    // quote, 600 letters and 3 characters at the end make 615, above the limit of 509.
    const std::string long_data = "arr001_ dw '" + std::string(600, 'z') + "',0";
    run(join({vector_lines(), {"start", long_data}}));
    EXPECT_EQ(reports(), (std::vector<std::string>{"assembler error: Constant data line too long (615 characters, "
                                                   "at most 509): arr001_ dw 'zzzzzzzzzzzzzzzzzzzz..."}));
}

TEST_F(SxPostPass, PagesAreFixedForEveryPageOfTheChipsProgramMemory) {
    // Every chip whose program memory reaches word 2560 selects that page.
    const Lines in = join({vector_lines(), {"start", "\tjmp far", "\torg 2560", "far", "\tnop"}});
    // Word 2560 is 5 times 512, the start of page 5. The jump gets that page in front of it, and
    // the code at far selects its own page.
    const Lines out =
        join({vector_lines(), {"start", "\tpage 2560", "\tjmp far", "\torg 2560", "far", "\tpage 2560", "\tnop"}});
    for (const char* name : {"SX52BD", "SX48BD"}) {
        SCOPED_TRACE(name);
        chip(name);
        EXPECT_EQ(run(in), out);
    }
    EXPECT_TRUE(reports().empty());
    // The SX18 and SX28 parts hold 2048 words: such a program is too large
    // for them.
    for (const char* name : {"SX28(old)", "SX28AC", "SX18AC"}) {
        SCOPED_TRACE(name);
        clear_reports();
        chip(name);
        run(in);
        // The 2562 words include the page line that the passes put at far: it is word 2560 and the
        // nop behind it word 2561. The size is thus measured after the page lines are in, which
        // matters for a program that fits only without them.
        EXPECT_EQ(reports(), (std::vector<std::string>{"The program needs 2562 words of program memory; the " +
                                                       std::string(name) + " has 2048"}));
    }
}

TEST_F(SxPostPass, PagesThatDoNotSettleFailTheCompile) {
    RestlessFixer fixer;
    CAsmFileLines file;
    fill(file, join({vector_lines(), {"start", "\tnop"}}));
    // This form takes the fixer from the caller, which is how the restless one gets in.
    sx_post_proceed(file, m_options, sx_remove_redundant_bank_lines, fixer);
    // Eight passes are allowed, numbered from 0. Each of them reported a change, so there is no
    // ninth and the compile fails.
    EXPECT_EQ(fixer.passes, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    // An ASSERT, since reports()[0] is read next and needs at least one entry.
    ASSERT_FALSE(reports().empty());
    EXPECT_EQ(reports()[0], "Internal error #long1");
    EXPECT_EQ(report_state().had_errors, 1);
}

TEST_F(SxPostPass, AReturnTablePastAddress255IsTooMuchConstData) {
    function("delay", true);
    // Adding w to register 2, the low byte of the program counter, is the computed jump into the
    // retw lines. It can reach only the first 256 words, so the table must end at word 255 or
    // before. The table takes three words: the add and two retw lines.
    const Lines table = {"arr001", "\tadd 2, w", "\tretw 1", "\tretw 2"};
    struct Case {
        int before;
        std::vector<std::string> reports;
    };
    // The start label takes no word, so the table begins at the word equal to the number of nops.
    // With 253 it covers words 253 to 255 and just fits; with 254 it covers 254 to 256, which the
    // report writes as 0xFE to 0x100.
    const std::vector<Case> cases = {
        {253, {}},
        // The report names the table, the words it takes and the limit.
        {254,
         {"assembler error: Too much const data: the constant table arr001 at words 0xFE to 0x100 does not lie in "
          "the first 256 words, where its computed jump can reach it"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        // The cases share one collector, so without this the reports of the first would show up in
        // the second.
        clear_reports();
        // The timing check after it still runs.
        run(join({vector_lines(), {"start"}, nops(c.before), table, {"_delay__code", "\tpage 0", "_delay__end"}}));
        std::vector<std::string> expected = c.reports;
        // The page line inside _delay brings this warning in both cases. It comes last, which
        // shows that the error about the table does not end the pass.
        expected.push_back("Warning: Timing in '_delay' is wrong because of extra 'page' instructions");
        EXPECT_EQ(reports(), expected);
    }
}

TEST_F(SxPostPass, PageLinesInTimingCriticalFunctionsAreWarnedAbout) {
    function("delay", true);
    function("plain", false);
    // A timing-critical function whose labels do not appear in the lines brings no warning and no
    // other report.
    function("nocode", true);
    // The page line in any case, as the instruction table reads it.
    const Lines in = {"_delay__code", "\tpage 512",    "\tnop",    "  page 0 ",    "\tpaged",
                      "\tPAGE 0",     "_delay__end",   "\tpage 0", "_plain__code", "\tPage 0",
                      "_plain__end",  "_delay__codex", "\tpage 0"};
    // The check only reads: the lines come back unchanged. There is no reset line, so the page
    // passes find no code and the page lines stay as written.
    EXPECT_EQ(run(in), in);
    const std::string warning = "Warning: Timing in '_delay' is wrong because of extra 'page' instructions";
    // Each page line between _delay__code and _delay__end gives its own warning: page 512, page 0
    // and PAGE 0. "paged" is another word, _plain is not timing-critical, and the page lines
    // behind _delay__end and behind _delay__codex, a different label, are outside the function.
    EXPECT_EQ(reports(), (std::vector<std::string>{warning, warning, warning}));
}

}  // namespace
