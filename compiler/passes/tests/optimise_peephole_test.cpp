// The built-in peephole rules on line lists: each rule of both families
// replaced with its saving counted, near misses left alone, the levels that
// leave the lines as they are, and replacements that complete a sequence
// which begins before them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/codegen/target/target.h"
#include "compiler/passes/optimise/peephole.h"

namespace {

using Lines = std::vector<std::string>;

std::string crlf(const std::string& line) { return line + "\r\n"; }

// The lines (each given a line end) through the peephole; the lines after
// and the saving.
struct Outcome {
    Lines lines;
    int saved;
};
Outcome run(const Lines& in, std::uint32_t family, int level = 2) {
    CAsmLineList list;
    for (const std::string& l : in) list.add_line(crlf(l));
    const int saved = builtin_peephole(list, family, level);
    Lines out;
    for (std::string text : list.texts()) {
        EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
        out.push_back(text.substr(0, text.size() - 2));
    }
    return {out, saved};
}

Lines rule_lines(const CPeepholeRule& rule) { return Lines(rule.lines, rule.lines + PEEPHOLE_RULE_LINES); }

// One sequence of a rule between an instruction that computes the flag and
// the jump that uses the test.
Lines in_context(const CPeepholeRule& rule, const char* before, const char* after) {
    Lines in = {before};
    for (const std::string& l : rule_lines(rule)) in.push_back(l);
    in.push_back(after);
    return in;
}

struct Family {
    const char* name;
    std::uint32_t family;
    const CPeepholeRule* rules;
    const char* before;  // an instruction that sets the flags
    const char* after;   // the jump the test guards
    // The expected replacements, written out: the test of the flag of line 2
    // as it is when line 5 skips on a clear zero flag, inverted otherwise.
    const char* replacements[PEEPHOLE_RULE_COUNT];
};

const Family kFamilies[] = {
    {"PIC",
     FAMILY_PIC,
     g_pic_peephole_rules,
     "\tsubwf _a, W",
     "\tgoto label_0001",
     {"\tbtfss STATUS, Z", "\tbtfsc STATUS, Z", "\tbtfsc STATUS, Z", "\tbtfss STATUS, Z", "\tbtfss STATUS, C",
      "\tbtfsc STATUS, C", "\tbtfsc STATUS, C", "\tbtfss STATUS, C"}},
    {"SX",
     FAMILY_SX,
     g_sx_peephole_rules,
     "\tsub w, _a",
     "\tjmp label_0001",
     {"\tsb 3.2", "\tsnb 3.2", "\tsnb 3.2", "\tsb 3.2", "\tsb 3.0", "\tsnb 3.0", "\tsnb 3.0", "\tsb 3.0"}},
};

TEST(BuiltinPeephole, EveryRuleOfBothFamiliesBecomesOneTest) {
    for (const Family& f : kFamilies) {
        for (int r = 0; r < PEEPHOLE_RULE_COUNT; ++r) {
            SCOPED_TRACE(std::string(f.name) + " rule " + std::to_string(r + 1));
            const Outcome o = run(in_context(f.rules[r], f.before, f.after), f.family);
            EXPECT_EQ(o.lines, (Lines{f.before, f.replacements[r], f.after}));
            EXPECT_EQ(o.saved, 4);
        }
    }
}

// Each rule, with one of its lines changed in a way that keeps the text the
// same up to the rule's length, or with a line in between: nothing changes.
TEST(BuiltinPeephole, NearMissesAreLeftAlone) {
    struct Miss {
        const char* what;
        int line;         // the rule line that is changed
        const char* pic;  // its text for the PIC rules
        const char* sx;   // for the SX rules
    };
    const Miss misses[] = {
        {"a longer literal", 0, "\tmovlw 10", "\tmov w, #10"},
        {"a literal with an offset", 0, "\tmovlw 1+1", "\tmov w, #1+1"},
        {"another instruction that begins the same", 2, "\tclrwdt", "\tclr wdt"},
        {"another literal that begins the same", 3, "\tsublw 0x10", "\tand w, #2550"},
        {"another bit", 4, "\tbtfsc STATUS, ZZ", "\tsnb 3.21"},
    };
    for (const Family& f : kFamilies) {
        for (int r = 0; r < PEEPHOLE_RULE_COUNT; ++r) {
            for (const Miss& m : misses) {
                SCOPED_TRACE(std::string(f.name) + " rule " + std::to_string(r + 1) + ": " + m.what);
                Lines in = in_context(f.rules[r], f.before, f.after);
                in[1 + m.line] = f.family == FAMILY_PIC ? m.pic : m.sx;
                const Outcome o = run(in, f.family);
                EXPECT_EQ(o.lines, in);
                EXPECT_EQ(o.saved, 0);
            }
            SCOPED_TRACE(std::string(f.name) + " rule " + std::to_string(r + 1) + ": a label in between");
            Lines in = in_context(f.rules[r], f.before, f.after);
            in.insert(in.begin() + 5, "label_0002");
            const Outcome o = run(in, f.family);
            EXPECT_EQ(o.lines, in);
            EXPECT_EQ(o.saved, 0);
        }
    }
}

TEST(BuiltinPeephole, TextAfterAWholeOperandStillMatches) {
    Lines in = in_context(g_pic_peephole_rules[0], "\tsubwf _a, W", "\tgoto label_0001");
    in[4] = "\tsublw 0 ; W is 0 or 1";
    in[5] = "\tbtfsc STATUS, Z\t";
    EXPECT_EQ(run(in, FAMILY_PIC).lines, (Lines{"\tsubwf _a, W", "\tbtfss STATUS, Z", "\tgoto label_0001"}));
}

TEST(BuiltinPeephole, LevelsBelowTwoLeaveTheLinesAlone) {
    const Lines in = in_context(g_pic_peephole_rules[0], "\tsubwf _a, W", "\tgoto label_0001");
    for (int level : {0, 1}) {
        SCOPED_TRACE(level);
        const Outcome o = run(in, FAMILY_PIC, level);
        EXPECT_EQ(o.lines, in);
        EXPECT_EQ(o.saved, 0);
    }
    EXPECT_EQ(run(in, FAMILY_PIC, 3).saved, 4);
}

TEST(BuiltinPeephole, EachFamilyUsesOnlyItsOwnRules) {
    const Lines sx = rule_lines(g_sx_peephole_rules[0]);
    EXPECT_EQ(run(sx, FAMILY_PIC).lines, sx);
    const Lines pic = rule_lines(g_pic_peephole_rules[0]);
    EXPECT_EQ(run(pic, FAMILY_SX).lines, pic);
}

TEST(BuiltinPeephole, SeveralSequencesAndOneAtTheHead) {
    Lines in = rule_lines(g_pic_peephole_rules[0]);
    in.push_back("\tgoto label_0001");
    for (const std::string& l : rule_lines(g_pic_peephole_rules[7])) in.push_back(l);
    in.push_back("\tgoto label_0002");
    const Outcome o = run(in, FAMILY_PIC);
    EXPECT_EQ(o.lines, (Lines{"\tbtfss STATUS, Z", "\tgoto label_0001", "\tbtfss STATUS, C", "\tgoto label_0002"}));
    EXPECT_EQ(o.saved, 8);
}

// A replacement can be the fifth line of a sequence that begins four lines
// before it; that one is replaced too, as a scan from the first line finds it.
TEST(BuiltinPeephole, AReplacementThatCompletesAnEarlierSequence) {
    Lines in = {"\tnop", "\tmovlw 1", "\tbtfsc STATUS, Z", "\tclrw", "\tsublw 0"};
    for (const std::string& l : rule_lines(g_pic_peephole_rules[0])) in.push_back(l);
    in.push_back("\tgoto label_0001");
    // The inner sequence gives "btfss STATUS, Z", which ends the outer one as
    // rule 4, whose replacement is "btfss STATUS, Z" again.
    const Outcome o = run(in, FAMILY_PIC);
    EXPECT_EQ(o.lines, (Lines{"\tnop", "\tbtfss STATUS, Z", "\tgoto label_0001"}));
    EXPECT_EQ(o.saved, 8);
}

}  // namespace
