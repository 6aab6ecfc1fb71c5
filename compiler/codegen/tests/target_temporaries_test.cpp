// Temporary placeholders and control lines, resolved by the live counter of
// one function's code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/targets/pic14/pic_target.h"
#include "compiler/codegen/target/temporaries.h"

namespace {

using Lines = std::vector<std::string>;

// Resolves the lines of one function; control lines disappear.
Lines resolve_all(const Lines& lines, int base = 0, int* live_after = nullptr, int* peak = nullptr) {
    // Each call gets its own counter, so its lines stand for one function and nothing live carries
    // over to the next call.
    CTempNumbering numbering(base);
    Lines out;
    for (std::string line : lines) {
        // Only control lines are dropped. A line answered with TMP_LINE_BAD is kept with its
        // placeholder unresolved, so it shows up as a difference in the caller's comparison.
        if (numbering.resolve(line) != CTempNumbering::TMP_LINE_CONTROL) out.push_back(line);
    }
    if (live_after) *live_after = numbering.live();
    if (peak) *peak = numbering.peak();
    return out;
}

TEST(TargetTemporaries, PlaceholderAndControlTexts) {
    EXPECT_STREQ(TMP_NEW, "_code_tmp_T++++");
    EXPECT_STREQ(TMP_CURRENT, "_code_tmp_T====");
    EXPECT_STREQ(TMP_RELEASE, "_code_tmp_T----");
    EXPECT_STREQ(TMP_CONTROL, "$$$tmp_var_cntrl_str");
    EXPECT_EQ(tmp_control_line(-1), "$$$tmp_var_cntrl_str-1");
    EXPECT_EQ(tmp_control_line(1), "$$$tmp_var_cntrl_str+1");
    EXPECT_EQ(tmp_control_line(9), "$$$tmp_var_cntrl_str+9");
    // A control line carries a single digit, so 9 is the largest change; ten either way is
    // answered with an empty string, not with a cut-off number.
    EXPECT_EQ(tmp_control_line(10), "");
    EXPECT_EQ(tmp_control_line(-10), "");
}

TEST(TargetTemporaries, ControlLinesAreRecognisedByTextSignAndDigit) {
    struct Case {
        const char* line;
        bool control;
        int delta;
    };
    // The accepted rows include a leading tab and a trailing line end. The refused ones lack the
    // sign or the digit, or are an instruction that merely holds a placeholder.
    const std::vector<Case> cases = {
        {"$$$tmp_var_cntrl_str+1", true, 1},  {"$$$tmp_var_cntrl_str-1\r\n", true, -1},
        {"$$$tmp_var_cntrl_str+3", true, 3},  {"\t$$$tmp_var_cntrl_str-2", true, -2},
        {"$$$tmp_var_cntrl_str", false, 0},   {"$$$tmp_var_cntrl_str*1", false, 0},
        {"$$$tmp_var_cntrl_str+x", false, 0}, {"\tmovwf _code_tmp_T++++", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // No row expects 99, so a recognised line whose delta was never written fails. For a
        // refused line delta is not checked, and the 0 in its row is only a filler.
        int delta = 99;
        EXPECT_EQ(parse_tmp_control_line(c.line, &delta), c.control);
        if (c.control) {
            EXPECT_EQ(delta, c.delta);
        }
    }
    EXPECT_FALSE(parse_tmp_control_line(nullptr, nullptr));
}

TEST(TargetTemporaries, LiveCounterRules) {
    struct Case {
        const char* what;
        Lines in;
        Lines out;
        int live_after;
        int peak;
    };
    // Each row can be traced by hand: a take names the current count and then adds one, ==== names
    // the count minus one, and a release names that same cell and then subtracts one. In the row
    // that starts with +3, the take gets 0003 and brings the count to its peak of 4; the -4 then
    // returns it to 0.
    const std::vector<Case> cases = {
        {"taken and released in turn, always the same cell",
         {"\tmovwf _code_tmp_T++++", "\tmovf _code_tmp_T----, W", "\tmovwf _code_tmp_T++++",
          "\tmovf _code_tmp_T----, W", "\tmovwf _code_tmp_T++++", "\tmovf _code_tmp_T----, W"},
         {"\tmovwf _code_tmp_0000", "\tmovf _code_tmp_0000, W", "\tmovwf _code_tmp_0000", "\tmovf _code_tmp_0000, W",
          "\tmovwf _code_tmp_0000", "\tmovf _code_tmp_0000, W"},
         0,
         1},
        {"nested takes, released in reverse order",
         {"\tmovwf _code_tmp_T++++", "\tmovwf _code_tmp_T++++", "\tmovwf _code_tmp_T++++", "\taddwf _code_tmp_T----, W",
          "\taddwf _code_tmp_T----, W", "\taddwf _code_tmp_T----, W"},
         {"\tmovwf _code_tmp_0000", "\tmovwf _code_tmp_0001", "\tmovwf _code_tmp_0002", "\taddwf _code_tmp_0002, W",
          "\taddwf _code_tmp_0001, W", "\taddwf _code_tmp_0000, W"},
         0,
         3},
        {"==== names the most recent without releasing it",
         {"\tmovwf _code_tmp_T++++", "\tincf _code_tmp_T====, F", "\tmovf _code_tmp_T----, W"},
         {"\tmovwf _code_tmp_0000", "\tincf _code_tmp_0000, F", "\tmovf _code_tmp_0000, W"},
         0,
         1},
        {"control lines move the counter and go: -1 leaves the byte in the first free "
         "temporary, +1 makes it the most recent again",
         {"\tmovwf _code_tmp_T++++", "$$$tmp_var_cntrl_str-1", "$$$tmp_var_cntrl_str+1", "\tmovf _code_tmp_T----, W"},
         {"\tmovwf _code_tmp_0000", "\tmovf _code_tmp_0000, W"},
         0,
         1},
        {"a control line of more than one",
         {"$$$tmp_var_cntrl_str+3", "\tmovwf _code_tmp_T++++", "$$$tmp_var_cntrl_str-4"},
         {"\tmovwf _code_tmp_0003"},
         0,
         4},
        {"one line with a take and a release: take first",
         {"\tmovwf _code_tmp_T++++", "\tmovf _code_tmp_T++++, W ; _code_tmp_T----"},
         {"\tmovwf _code_tmp_0000", "\tmovf _code_tmp_0001, W ; _code_tmp_0001"},
         1,
         2},
        {"interrupt temporaries count the same way",
         {"\tmovwf _intr_tmp_T++++", "\tmovf _intr_tmp_T----, W"},
         {"\tmovwf _intr_tmp_0000", "\tmovf _intr_tmp_0000, W"},
         0,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int live = -1, peak = -1;
        EXPECT_EQ(resolve_all(c.in, 0, &live, &peak), c.out);
        EXPECT_EQ(live, c.live_after);
        EXPECT_EQ(peak, c.peak);
    }
}

TEST(TargetTemporaries, TheBaseOffsetsTheNumbersAndEachFunctionStartsAtZero) {
    CTempNumbering numbering(2);
    std::string line = "\tmovwf _code_tmp_T++++";
    EXPECT_EQ(numbering.resolve(line), CTempNumbering::TMP_LINE_KEPT);
    EXPECT_EQ(line, "\tmovwf _code_tmp_0002");
    // The take above was not released, so the count stands at 1; without this call the next take
    // would be named 0003.
    numbering.start_function();
    line = "\tmovwf _code_tmp_T++++";
    numbering.resolve(line);
    EXPECT_EQ(line, "\tmovwf _code_tmp_0002");
}

TEST(TargetTemporaries, ARecentTemporaryThatWasNeverTakenIsRefused) {
    CTempNumbering numbering;
    for (const char* text : {"\tmovf _code_tmp_T----, W", "\tmovf _code_tmp_T====, W"}) {
        SCOPED_TRACE(text);
        std::string line = text;
        EXPECT_EQ(numbering.resolve(line), CTempNumbering::TMP_LINE_BAD);
        // A refused line must come back untouched and the count must stay at 0, or a later take
        // would get a wrong number.
        EXPECT_EQ(line, text);
        EXPECT_EQ(numbering.live(), 0);
    }
}

TEST(TargetTemporaries, ComplementToTempLeavesTheHighByteInTheFirstFreeTemporary) {
    // After the lines the counter is where it was, and the temporary that the
    // next "_code_tmp_T++++" names is the one that received the high byte.
    CPICTarget target;
    Lines lines = {"\tmovwf _code_tmp_T++++"};  // one temporary already live
    const CLineArrayPtr complement = target.emit_complement_to_temp("_w", 16);
    lines.insert(lines.end(), complement->lines().begin(), complement->lines().end());
    lines.push_back("\tmovwf _r");
    lines.push_back("\tmovf _code_tmp_T++++, W");
    int live = -1;
    const Lines out = resolve_all(lines, 0, &live);
    // The first take leaves the count at 1. The high byte goes to 0001, which makes it 2, and the
    // control line takes it back to 1. The last take therefore names 0001 again, which now holds
    // the complemented high byte, and leaves 2 live.
    EXPECT_EQ(out, (Lines{"\tmovwf _code_tmp_0000", "\tcomf _w+1, W", "\tmovwf _code_tmp_0001", "\tcomf _w, W",
                          "\tmovwf _r", "\tmovf _code_tmp_0001, W"}));
    EXPECT_EQ(live, 2);
}

TEST(TargetTemporaries, CarryStepControlLineFallsBetweenTheLastTwoLines) {
    CPICTarget target;
    Lines lines = {"\tmovwf _code_tmp_T++++", "\tmovf _code_tmp_T====, W"};
    const CLineArrayPtr step = target.emit_add_with_carry("_b+1", "-1", "_a+1");
    lines.insert(lines.end(), step->lines().begin(), step->lines().end());
    lines.push_back("\tmovwf _code_tmp_T++++");
    int live = -1;
    // The count is 1 after the first take, and ==== names 0000 without changing it. The control
    // line inside the step brings it to 0, so the final take gets 0000 again and leaves 1 live.
    const Lines out = resolve_all(lines, 0, &live);
    // The control line is gone, so the skip of incfsz still lands on addwf.
    EXPECT_EQ(out, (Lines{"\tmovwf _code_tmp_0000", "\tmovf _code_tmp_0000, W", "\tbtfsc STATUS, C", "\tincfsz _b+1, W",
                          "\taddwf _a+1, F", "\tmovwf _code_tmp_0000"}));
    EXPECT_EQ(live, 1);
}

}  // namespace
