// The pattern-script optimiser on line lists: the script format, matching
// with wildcards, the four actions, the debug lines, broken scripts, the
// rewrite limit, and scans that never touch a line a rewrite deleted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/codegen/target/target.h"
#include "testsupport/test_support.h"
#include "compiler/passes/optimise/pattern_script.h"
#include "compiler/support/diagnostics.h"
#include "pattern_script_examples.h"

namespace {

using Lines = std::vector<std::string>;

using pattern_script_examples::kStoreLoad;

class PatternScripts : public zek_test::ReporterFixture {
protected:
    void SetUp() override {
        ReporterFixture::SetUp();
        report_state().error_file = "test.err";
    }

    // Every script of the text over the lines (each given a line end); the
    // lines after, without their line ends.
    Lines run(const std::string& text, const Lines& in, std::uint32_t family = FAMILY_PIC) {
        CAsmLineList list;
        for (const std::string& l : in) list.add_line(l + "\r\n");
        apply_pattern_script_text(list, text, family, "PICtest.pat");
        return without_line_ends(list);
    }
    static Lines without_line_ends(const CAsmLineList& list) {
        Lines out;
        for (std::string text : list.texts()) {
            EXPECT_GE(text.size(), 2u);
            EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << text;
            out.push_back(text.substr(0, text.size() - 2));
        }
        return out;
    }
    // The error file's entries.
    Lines reports() const {
        const std::string text = zek_test::read_file("test.err");
        Lines out;
        std::size_t pos = 0;
        while ((pos = text.find("\r\n", pos)) != std::string::npos) {
            pos += 2;
            const std::size_t end = text.find("\r\n", pos);
            out.push_back(text.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
        }
        return out;
    }
};

TEST_F(PatternScripts, TheWorkedExampleDeletesTheLoadAndReportsItsName) {
    EXPECT_EQ(run(kStoreLoad, {"\tmovwf x", "\tmovf x, W", "\treturn"}), (Lines{"\tmovwf x", "\treturn"}));
    EXPECT_EQ(reports(), (Lines{"Script 'w'", " (1 matche(s) found)"}));
    EXPECT_EQ(report_state().had_errors, 0) << "both lines are plain messages";
}

TEST_F(PatternScripts, AWildcardBindsOneOperandForTheWholeWindow) {
    EXPECT_EQ(run(kStoreLoad, {"\tmovwf x", "\tmovf y, W"}), (Lines{"\tmovwf x", "\tmovf y, W"}));
    EXPECT_EQ(reports(), (Lines{"Script 'w'"})) << "no match, no count";
    // Blanks inside a line do not matter; the operand does, as a whole.
    EXPECT_EQ(run(kStoreLoad, {"\tmovwf   x", "\tmovf x,W"}), (Lines{"\tmovwf   x"}));
    EXPECT_EQ(run(kStoreLoad, {"\tmovwf x", "\tmovf x1, W"}), (Lines{"\tmovwf x", "\tmovf x1, W"}));
    EXPECT_EQ(run(kStoreLoad, {"\tmovwf x", "\tmovf X, W"}), (Lines{"\tmovwf x", "\tmovf X, W"}))
        << "compared case-sensitively";
}

TEST_F(PatternScripts, PatternOperandsMatchExactly) {
    const char script[] = "Pattern:\n1. movlw 1\nAction:\nchange 0 \"\\tmovlw 2\"\n";
    EXPECT_EQ(run(script, {"\tmovlw 10", "\tmovlw 1", "\tmovlw 1+1"}),
              (Lines{"\tmovlw 10", "\tmovlw 2", "\tmovlw 1+1"}));
}

TEST_F(PatternScripts, MatchPatternLineBindsAndCompares) {
    CPatternScript s(FAMILY_PIC);
    EXPECT_EQ(s.match_pattern_line("\tmovwf _x_main\r\n", " movwf %v3%"), 1);
    EXPECT_EQ(s.wildcard(3), "_x_main");
    EXPECT_EQ(s.match_pattern_line("\taddwf _x_main, F\r\n", " addwf %v3%, F"), 1);
    EXPECT_EQ(s.match_pattern_line("\taddwf _y, F\r\n", " addwf %v3%, F"), 0);
    s.clear_wildcards();
    EXPECT_EQ(s.match_pattern_line("\taddwf _y, F\r\n", " addwf %v3%, F"), 1);
    // Label lines and instruction lines are told apart by the first column.
    EXPECT_EQ(s.match_pattern_line("label_0001\r\n", " label_0001"), 0);
    EXPECT_EQ(s.match_pattern_line("label_0001\r\n", "label_%v0%"), 1);
    EXPECT_EQ(s.wildcard(0), "0001");
    EXPECT_EQ(s.match_pattern_line("\tnop\r\n", "nop"), 0);
    EXPECT_EQ(s.match_pattern_line("", " nop"), 0);
    EXPECT_EQ(s.match_pattern_line("\tnop\r\n", ""), 0);
    EXPECT_EQ(s.match_pattern_line("\tmovlw D'10'\r\n", " movlw D'%v1%'"), 1);
    EXPECT_EQ(s.wildcard(1), "10");
}

TEST_F(PatternScripts, APatternWrittenWithATabAfterThePointIsALabelPattern) {
    const std::string tab = "Pattern:\n1.\tmovwf %v0%\n2.\tmovf %v0%, W\nAction:\ndelete 1\n";
    EXPECT_EQ(run(tab, {"\tmovwf x", "\tmovf x, W"}), (Lines{"\tmovwf x", "\tmovf x, W"}));
    EXPECT_EQ(run(tab, {"movwf x", "movf x, W"}), (Lines{"movwf x"}));
}

TEST_F(PatternScripts, CommentLinesInsideTheWindowArePassedOver) {
    EXPECT_EQ(run(kStoreLoad, {"\tmovwf x", "; keep me", "\t; and me", "\tmovf x, W", "\tnop"}),
              (Lines{"\tmovwf x", "; keep me", "\t; and me", "\tnop"}));
}

TEST_F(PatternScripts, NoMatchBeginsRightAfterASkip) {
    for (const char* skip : {"\tbtfss STATUS, Z", "\tbtfsc STATUS, C", "\tdecfsz _n, F", "\tincfsz _n, F"}) {
        SCOPED_TRACE(skip);
        const Lines in = {skip, "\tmovwf x", "\tmovf x, W"};
        EXPECT_EQ(run(kStoreLoad, in), in);
    }
    // A comment between the skip and the window does not change that; a
    // line that is no skip does.
    EXPECT_EQ(run(kStoreLoad, {"\tbtfss STATUS, Z", "; c", "\tmovwf x", "\tmovf x, W"}),
              (Lines{"\tbtfss STATUS, Z", "; c", "\tmovwf x", "\tmovf x, W"}));
    EXPECT_EQ(run(kStoreLoad, {"\tbtfss STATUS, Z", "\tnop", "\tmovwf x", "\tmovf x, W"}),
              (Lines{"\tbtfss STATUS, Z", "\tnop", "\tmovwf x"}));
    // The SX's skips.
    const char sx[] = "Pattern:\n1. mov %v0%, w\n2. mov w, %v0%\nAction:\ndelete 1\n";
    for (const char* skip : {"\tsb 3.2", "\tsnb 3.0", "\tdecsz _n", "\tincsz _n", "\tmovsz w, ++_n"}) {
        SCOPED_TRACE(skip);
        const Lines in = {skip, "\tmov x, w", "\tmov w, x"};
        EXPECT_EQ(run(sx, in, FAMILY_SX), in);
    }
    EXPECT_EQ(run(sx, {"\tsub w, x", "\tmov x, w", "\tmov w, x"}, FAMILY_SX), (Lines{"\tsub w, x", "\tmov x, w"}));
}

TEST_F(PatternScripts, TheActions) {
    struct Case {
        const char* what;
        const char* actions;
        Lines out;
    };
    // Pattern: three lines a, b, c (wildcard 0 binds the operand of a).
    const Lines in = {"\tnop", "\tmovlw 5", "\tmovwf t", "\tmovf t, W", "\treturn"};
    const Case cases[] = {
        {"delete without a number deletes line 0", "delete\n", {"\tnop", "\tmovwf t", "\tmovf t, W", "\treturn"}},
        {"delete 0 twice deletes the first two lines", "delete 0\ndelete 0\n", {"\tnop", "\tmovf t, W", "\treturn"}},
        {"delete 3 deletes the line after the window",
         "delete 3\n",
         {"\tnop", "\tmovlw 5", "\tmovwf t", "\tmovf t, W"}},
        {"delete 4 is out of range", "delete 4\n", in},
        {"insert 0 goes after the first line",
         "insert 0 \"\\tclrf %v1%\"\n",
         {"\tnop", "\tmovlw 5", "\tclrf t", "\tmovwf t", "\tmovf t, W", "\treturn"}},
        {"insert 3 is out of range", "insert 3 \"\\tx\"\n", in},
        {"change 3 changes the line after the window",
         "change 3 \"\\tretlw %v0%\"\n",
         {"\tnop", "\tmovlw 5", "\tmovwf t", "\tmovf t, W", "\tretlw 5"}},
        {"change and escapes",
         "change 1 \"\\tmovwf \\\"%v1%\\\"\\tx\"\n",
         {"\tnop", "\tmovlw 5", "\tmovwf \"t\"\tx", "\tmovf t, W", "\treturn"}},
        {"add goes after the window",
         "add \"\\tmovlw %v0%\"\n",
         {"\tnop", "\tmovlw 5", "\tmovwf t", "\tmovf t, W", "\tmovlw 5", "\treturn"}},
        {"indexes count the window as the earlier actions left it",
         "delete 0\nchange 0 \"\\tclrf %v1%\"\n",
         {"\tnop", "\tclrf t", "\tmovf t, W", "\treturn"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string script =
            std::string("Pattern:\n1. movlw %v0%\n2. movwf %v1%\n3. movf %v1%, W\nAction:\n") + c.actions;
        EXPECT_EQ(run(script, in), c.out);
        EXPECT_EQ(reports(), Lines{}) << "no debug line without Debug: on";
    }
}

TEST_F(PatternScripts, AScriptWhoseOnlyActionIsAnAddRewritesEachPlaceOnce) {
    const char script[] = "Name: \"mark\"\nDebug: on\nPattern:\n1. call %v0%\nAction:\nadd \"\\t; after %v0%\"\n";
    EXPECT_EQ(run(script, {"\tcall _f", "\tnop", "\tcall _g"}),
              (Lines{"\tcall _f", "\t; after _f", "\tnop", "\tcall _g", "\t; after _g"}));
    EXPECT_EQ(reports(), (Lines{"Script 'mark'", " (2 matche(s) found)"}));
}

TEST_F(PatternScripts, AScriptThatAlwaysMatchesStopsAtTheRewriteLimit) {
    CAsmLineList list;
    list.add_line("\tnop\r\n");
    list.add_line("\treturn\r\n");
    CPatternScript s(FAMILY_PIC);
    const std::string text = "Name: \"same\"\nDebug: on\nPattern:\n1. nop\nAction:\nchange 0 \"\\tnop\"\n";
    ASSERT_NE(s.parse_pattern_script(text.c_str()), nullptr) << s.parse_error();
    EXPECT_EQ(s.apply_pattern_script(list), 0);
    EXPECT_EQ(s.rewrites(), PATTERN_REWRITE_LIMIT);
    EXPECT_EQ(list.texts(), (Lines{"\tnop\r\n", "\treturn\r\n"}));
    EXPECT_EQ(reports(), (Lines{"Script 'same'"})) << "no count after the stop";
}

TEST_F(PatternScripts, SeveralScriptsOfAFileRunInOrderWithCommentsBetween) {
    const char text[] =
        "// first: the load after a store goes\n"
        "Pattern:\n1. movwf %v0%\n2. movf %v0%, W\nAction:\ndelete 1\n"
        "// then every store becomes a clear\n"
        "\n"
        "Pattern:\n"
        "1. movwf %v0%\n"
        "Action:\n"
        "change 0 \"\\tclrf %v0%\"\n"
        "// the end\n";
    EXPECT_EQ(run(text, {"\tmovwf x", "\tmovf x, W", "\tmovwf y"}), (Lines{"\tclrf x", "\tclrf y"}));
    EXPECT_EQ(reports(), Lines{});
}

// A broken script is reported with the file and the line, and neither it nor
// the rest of its file changes a line; a script before it in the file has run.
TEST_F(PatternScripts, ABrokenScriptIsReportedAndChangesNothing) {
    struct Case {
        const char* what;
        const char* script;
        const char* message;
    };
    const Case cases[] = {
        {"no Pattern: line", "Name: \"x\"\nPatern:\n1. nop\nAction:\ndelete 0\n", "line 2: 'Pattern:' expected"},
        {"a name without quotes", "Name: x\nPattern:\n1. nop\nAction:\ndelete 0\n",
         "line 1: a quoted name expected after 'Name:'"},
        {"a number without its point", "Pattern:\n1 nop\nAction:\ndelete 0\n",
         "line 2: '.' expected after the pattern line number"},
        {"no pattern line", "Pattern:\nAction:\ndelete 0\n", "line 1: no numbered pattern line after 'Pattern:'"},
        {"no Action: line", "Pattern:\n1. nop\ndelete 0\n", "line 3: 'Action:' expected"},
        {"no action before the next script", "Pattern:\n1. nop\nAction:\n",
         "line 4: an action (delete, insert, change or add) expected"},
        {"a line that is no action", "Pattern:\n1. nop\nAction:\nremove 0\n",
         "line 4: an action (delete, insert, change or add) expected"},
        {"a wildcard index of 16 in a pattern", "Pattern:\n1. movwf %v16%\nAction:\ndelete 0\n",
         "line 2: a '%' that is not a wildcard %v0% to %v15%"},
        {"a '%' that is no wildcard in a pattern", "Pattern:\n1. movwf %x\nAction:\ndelete 0\n",
         "line 2: a '%' that is not a wildcard %v0% to %v15%"},
        {"a wildcard index of 16 in an action", "Pattern:\n1. nop\nAction:\nchange 0 \"\\tmovwf %v16%\"\n",
         "line 4: malformed action"},
        {"a text that ends in a single backslash", "Pattern:\n1. nop\nAction:\nadd \"\\\n", "line 4: malformed action"},
        {"no quote", "Pattern:\n1. nop\nAction:\ninsert 0 nop\n", "line 4: malformed action"},
        {"a word after the number", "Pattern:\n1. nop\nAction:\ndelete 0x\n", "line 4: malformed action"},
        {"no blank after add", "Pattern:\n1. nop\nAction:\nadd\"x\"\n", "line 4: malformed action"},
    };
    const Lines in = {"\tmovwf y", "\tnop", "\tmovf y, W"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove("test.err");
        // A good script first, then the broken one, then a good one that
        // would change every line.
        const std::string text = std::string("Pattern:\n1. movf %v0%, W\nAction:\nchange 0 \"\\tmovf %v0%, F\"\n") +
                                 c.script + "Pattern:\n1. %v0% %v1%\nAction:\nchange 0 \"\\tsleep\"\n";
        EXPECT_EQ(run(text, in), (Lines{"\tmovwf y", "\tnop", "\tmovf y, F"}));
        const Lines r = reports();
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].rfind("Warning: Pattern script 'PICtest.pat' ", 0), 0u) << r[0];
        // The script's lines are counted in the file: the good one has 4.
        const std::string where = std::string(c.message);
        const int line = std::stoi(where.substr(5)) + 4;
        const std::string expected = "line " + std::to_string(line) + where.substr(where.find(':'));
        EXPECT_NE(r[0].find(expected), std::string::npos) << r[0] << "\nexpected: " << expected;
        EXPECT_NE(r[0].find("the rest of the file are not used"), std::string::npos) << r[0];
        EXPECT_EQ(report_state().had_errors, 0);
    }
}

TEST_F(PatternScripts, AScriptWithoutActionsAtTheEndOfItsFile) {
    const Lines in = {"\tnop"};
    EXPECT_EQ(run("Pattern:\n1. nop\nAction:\n", in), in);
    EXPECT_EQ(reports(), (Lines{"Warning: Pattern script 'PICtest.pat' line 3: no action after 'Action:'; the script "
                                "and the rest of the file are not used"}));
}

// A window whose actions delete its first line and then fail (the add is
// refused where the window now begins): the scan goes on where the deleted
// line stood and never reads it again. The address sanitizer's build catches
// a read of the freed line.
TEST_F(PatternScripts, TheScanNeverReadsALineThatARewriteDeleted) {
    const char script[] =
        "Name: \"drop\"\nDebug: on\n"
        "Pattern:\n1. clrw\n2. nop\nAction:\ndelete 0\nadd \"\\treturn\"\n";
    // First the window at the second clrw: it goes, the add is recorded at
    // the nop. Then the first clrw and the nop are a window: the clrw goes,
    // and the add is refused at the nop.
    EXPECT_EQ(run(script, {"\tclrw", "\tclrw", "\tnop", "\tsleep"}), (Lines{"\tnop", "\tsleep", "\treturn"}));
    EXPECT_EQ(reports(), (Lines{"Script 'drop'", " (1 matche(s) found)"}));
}

// Deleted lines are forgotten as places of an add: a new line that gets the
// same address is a new place.
TEST_F(PatternScripts, AnAddAtANewLineIsNotRefusedForADeletedOne) {
    const char script[] = "Pattern:\n1. clrw\nAction:\nadd \"\\tclrw\"\ndelete 0\n";
    // Each round replaces the clrw by a new clrw after it; the limit ends it.
    CAsmLineList list;
    list.add_line("\tclrw\r\n");
    CPatternScript s(FAMILY_PIC);
    ASSERT_NE(s.parse_pattern_script(script), nullptr) << s.parse_error();
    EXPECT_EQ(s.apply_pattern_script(list), 0);
    EXPECT_EQ(s.rewrites(), PATTERN_REWRITE_LIMIT);
    EXPECT_EQ(list.texts(), (Lines{"\tclrw\r\n"}));
}

TEST_F(PatternScripts, ScriptNamesAreMatchedWithoutRegardToCase) {
    for (const char* name : {"PIC.pat", "pic16.PAT", "Pic_peep.Pat", "PICx.pat"})
        EXPECT_TRUE(is_pattern_script_name(name, FAMILY_PIC)) << name;
    for (const char* name : {"SX.pat", "PIC.pa", "xPIC.pat", "PIC.pat.bak", "PI.pat", "pic"})
        EXPECT_FALSE(is_pattern_script_name(name, FAMILY_PIC)) << name;
    EXPECT_TRUE(is_pattern_script_name("sx52.pat", FAMILY_SX));
    EXPECT_FALSE(is_pattern_script_name("PIC.pat", FAMILY_SX));
}

}  // namespace
