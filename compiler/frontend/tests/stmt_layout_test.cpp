// The statement layouts, line for line: if and if/else, the one-instruction
// skip form, while with its constant conditions, for, switch; the short
// condition forms with the instructions they save.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "compile_test_support.h"
#include "compiler/driver/driver.h"

namespace {

using zek_test::CompilerFixture;
using Lines = std::vector<std::string>;
using Reports = std::vector<std::string>;

class StatementLayout : public CompilerFixture {
protected:
    // Compiles `void f(void)` with the statements after the declarations and
    // gives its lines without the entry label and the final return, and
    // without line ends.
    Lines statements(const std::string& text, int level = 2,
                     const std::string& declarations = "char x, y, i, a, b;\nint w, v;\n") {
        m_options.m_opt_level = static_cast<std::int16_t>(level);
        std::remove("test.err");
        compile(declarations + "void f(void)\n{\n" + text + "\n}\n");
        Lines lines = body("f");
        Lines out;
        for (std::size_t n = 0; n < lines.size(); ++n) {
            std::string line = lines[n];
            if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0) line.resize(line.size() - 2);
            if ((n == 0 && line == "_f") || (n + 1 == lines.size() && line == "\treturn")) continue;
            out.push_back(line);
        }
        return out;
    }
    // A fresh compiler object whose labels count from 0.
    void fresh() {
        make_compiler();
        m_counters = CUnitCounters{};
    }
    unsigned saved() { return compiler().instructions_saved(); }
};

struct LayoutCase {
    const char* statements;
    int level;
    Lines lines;
    unsigned saved;  // instructions saved by the statement's short forms
};

// The layouts: if, if/else, the skip form, while with a test, while(1),
// while(0), for, and the switch example (case 1: case 2: S1; break;
// case 3: S2; default: S3;).
TEST_F(StatementLayout, IfWhileForAndSwitchAreLaidOutLineForLine) {
    const std::vector<LayoutCase> cases = {
        // Condition, branch to F when zero, S, F.
        {"if (x) y = 1;",
         1,
         {"\tmovf _x, W", "\tsublw 0", "\tbtfsc STATUS, Z", "\tgoto label_0000", "\tmovlw D'1'", "\tmovwf _y",
          "label_0000"},
         0},
        // Condition, branch to F, S1, goto X, F, S2, X.
        {"if (x) y = 1; else y = 2;",
         1,
         {"\tmovf _x, W", "\tsublw 0", "\tbtfsc STATUS, Z", "\tgoto label_0000", "\tmovlw D'1'", "\tmovwf _y",
          "\tgoto label_0001", "label_0000", "\tmovlw D'2'", "\tmovwf _y", "label_0001"},
         0},
        // One instruction: the skip test, the instruction, F.
        {"if (x) y++;", 1, {"\tmovf _x, W", "\tsublw 0", "\tbtfss STATUS, Z", "\tincf _y, F", "label_0000"}, 1},
        {"if (x) y++;",
         0,
         {"\tmovf _x, W", "\tsublw 0", "\tbtfsc STATUS, Z", "\tgoto label_0000", "\tincf _y, F", "label_0000"},
         0},
        {"if (x) y++; else y--;",
         1,
         {"\tmovf _x, W", "\tsublw 0", "\tbtfsc STATUS, Z", "\tgoto label_0000", "\tincf _y, F", "\tgoto label_0001",
          "label_0000", "\tdecf _y, F", "label_0001"},
         0},
        // T, condition, body, goto T, E.
        {"while (x) y++;",
         1,
         {"label_0000", "\tmovf _x, W", "\tsublw 0", "\tbtfsc STATUS, Z", "\tgoto label_0001", "\tincf _y, F",
          "\tgoto label_0000", "label_0001"},
         0},
        {"while (1) y++;", 1, {"label_0000", "\tincf _y, F", "\tgoto label_0000", "label_0001"}, 4},
        {"while (0) y++;",
         1,
         {"label_0000", "\tgoto label_0001", "\tincf _y, F", "\tgoto label_0000", "label_0001"},
         3},
        {"while (1) y++;",
         0,
         {"label_0000", "\tmovlw D'1'", "\tsublw 0", "\tbtfsc STATUS, Z", "\tgoto label_0001", "\tincf _y, F",
          "\tgoto label_0000", "label_0001"},
         0},
        // Initial statement, T, condition, body, the step (where `continue`
        // goes), goto T, E.
        {"for (i = 0; i < 10; i++) y++;",
         2,
         {"\tclrf _i", "label_0000", "\tmovlw D'10'", "\tsubwf _i, W", "\tmovlw 1", "\tbtfsc STATUS, C", "\tclrw",
          "\tsublw 0", "\tbtfsc STATUS, Z", "\tgoto label_0002", "\tincf _y, F", "label_0001", "\tincf _i, F",
          "\tgoto label_0000", "label_0002"},
         1},  // the clrf of i = 0
        {"for (;;) { y++; if (y) continue; break; }",
         1,
         {"label_0000", "\tincf _y, F", "\tmovf _y, W", "\tsublw 0", "\tbtfss STATUS, Z", "\tgoto label_0001",
          "label_0003", "\tgoto label_0002", "label_0001", "\tgoto label_0000", "label_0002"},
         1},
        // A lone token that begins no statement is reported, and the
        // statement around it is completed: the labels jumped to are placed.
        {"if (a == b) 5;",
         2,
         {"\tmovf _a, W", "\tsubwf _b, W", "\tbtfss STATUS, Z", "\tgoto label_0000", "label_0000"},
         15},
        {"while (a == b) 7;",
         2,
         {"label_0000", "\tmovf _a, W", "\tsubwf _b, W", "\tbtfss STATUS, Z", "\tgoto label_0001", "\tgoto label_0000",
          "label_0001"},
         15},
        // A step with parentheses ends at the ')' of the loop head.
        {"for (i = 9; i; i = (i - 1)) y++;",
         1,
         {"\tmovlw D'9'", "\tmovwf _i", "label_0000", "\tmovf _i, W", "\tsublw 0", "\tbtfsc STATUS, Z",
          "\tgoto label_0002", "\tincf _y, F", "label_0001", "\tmovlw D'1'", "\tsubwf _i, W", "\tmovwf _i",
          "\tgoto label_0000", "label_0002"},
         0},
        {"switch (x) { case 1: case 2: y = 1; break; case 3: y = 2; default: y = 3; }",
         1,
         {"\tmovf _x, W", "\tmovwf _code_tmp_T++++",
          // case 1: reload, test 1 with a jump to A1, goto B1; A1.
          "\tmovf _code_tmp_T====, W", "\tsublw D'1'", "\tbtfss STATUS, Z", "\tgoto label_0001", "\tgoto label_0002",
          "label_0001",
          // case 2: reload, test 2 with a jump to A2; B1; S1; goto E; A2.
          "\tmovf _code_tmp_T====, W", "\tsublw D'2'", "\tbtfss STATUS, Z", "\tgoto label_0003", "label_0002",
          "\tmovlw D'1'", "\tmovwf _y", "\tgoto label_0000", "label_0003",
          // case 3: reload, test 3 with a jump to A3; B2; S2; A3.
          "\tmovf _code_tmp_T====, W", "\tsublw D'3'", "\tbtfss STATUS, Z", "\tgoto label_0004", "label_0005",
          "\tmovlw D'2'", "\tmovwf _y", "label_0004",
          // default: S3; E; the control line.
          "\tmovlw D'3'", "\tmovwf _y", "label_0000", "$$$tmp_var_cntrl_str-1"},
         0},
        // A body without break runs on into the next body, past its test.
        {"switch (x) { case 1: y = 1; case 2: y = 2; }",
         1,
         {"\tmovf _x, W",
          "\tmovwf _code_tmp_T++++",
          "\tmovf _code_tmp_T====, W",
          "\tsublw D'1'",
          "\tbtfss STATUS, Z",
          "\tgoto label_0001",
          "label_0002",
          "\tmovlw D'1'",
          "\tmovwf _y",
          "\tgoto label_0003",
          "label_0001",
          "\tmovf _code_tmp_T====, W",
          "\tsublw D'2'",
          "\tbtfss STATUS, Z",
          "\tgoto label_0004",
          "label_0003",
          "\tmovlw D'2'",
          "\tmovwf _y",
          "label_0004",
          "label_0000",
          "$$$tmp_var_cntrl_str-1"},
         0},
        // An unreachable case: a jump to the next test in place of the test.
        {"switch (x) { case 300: y = 1; break; }",
         1,
         {"\tmovf _x, W", "\tmovwf _code_tmp_T++++", "\tgoto label_0001", "label_0002", "\tmovlw D'1'", "\tmovwf _y",
          "\tgoto label_0000", "label_0001", "label_0000", "$$$tmp_var_cntrl_str-1"},
         0},
        // The value's high byte is in a temporary, kept (+1) while the low
        // byte is stored into the next one; each test releases both, the
        // next case takes them again (+2), the end releases them (-2).
        {"switch (w) { case 1000: y = 1; }",
         1,
         {"\tmovf _w+D'1', W",
          "\tmovwf _code_tmp_T++++",
          "$$$tmp_var_cntrl_str-1",
          "\tmovf _w, W",
          "$$$tmp_var_cntrl_str+1",
          "\tmovwf _code_tmp_T++++",
          "\tmovf _code_tmp_T----, W",
          "\tsublw D'232'",
          "\tbtfss STATUS, Z",
          "\tgoto label_0001",
          "\tmovlw D'3'",
          "\tsubwf _code_tmp_T----, W",
          "\tbtfss STATUS, Z",
          "\tgoto label_0001",
          "$$$tmp_var_cntrl_str+2",
          "label_0002",
          "\tmovlw D'1'",
          "\tmovwf _y",
          "label_0001",
          "label_0000",
          "$$$tmp_var_cntrl_str-2"},
         0},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(std::string(c.statements) + " at level " + std::to_string(c.level));
        fresh();
        const Lines lines = statements(c.statements, c.level);
        const std::string text = c.statements;
        EXPECT_EQ(reports(), text == "switch (x) { case 300: y = 1; break; }"
                                 ? Reports{"Warning in line 5: This 'case' is unreachable"}
                             : text == "if (a == b) 5;"    ? Reports{"line    5: Unexpected '5'"}
                             : text == "while (a == b) 7;" ? Reports{"line    5: Unexpected '7'"}
                                                           : Reports{});
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(saved(), c.saved);
    }
}

// Replaces "{F}" by the false label and "{L}" by the target's own label.
Lines with_labels(const Lines& lines, const std::string& f, const std::string& l) {
    Lines out;
    for (std::string line : lines) {
        for (const auto& [key, value] : {std::pair<std::string, std::string>{"{F}", f}, {"{L}", l}}) {
            const std::size_t at = line.find(key);
            if (at != std::string::npos) line.replace(at, key.size(), value);
        }
        out.push_back(line);
    }
    return out;
}

// The short condition forms of `while` and `if` (a op b between the
// parentheses), the level they need and the instructions they save.
TEST_F(StatementLayout, ShortConditionFormsAndTheirSavedInstructions) {
    struct FastCase {
        const char* condition;
        int level;  // the lowest level that takes the short form
        Lines lines;
        unsigned saved;
    };
    const std::vector<FastCase> cases = {
        {"x & 8", 1, {"\tbtfss _x, 3", "\tgoto {F}"}, 3},
        {"128 & x", 1, {"\tbtfss _x, 7", "\tgoto {F}"}, 3},
        {"a == b", 2, {"\tmovf _a, W", "\tsubwf _b, W", "\tbtfss STATUS, Z", "\tgoto {F}"}, 15},
        {"a == w",
         2,
         {"\tmovf _w+1, F", "\tbtfss STATUS, Z", "\tgoto {F}", "\tmovf _a, W", "\tsubwf _w, W", "\tbtfss STATUS, Z",
          "\tgoto {F}"},
         11},
        {"w == v",
         2,
         {"\tmovf _w+1, W", "\tsubwf _v+1, W", "\tbtfss STATUS, Z", "\tgoto {F}", "\tmovf _w, W", "\tsubwf _v, W",
          "\tbtfss STATUS, Z", "\tgoto {F}"},
         10},
        {"a != b", 2, {"\tmovf _a, W", "\tsubwf _b, W", "\tbtfsc STATUS, Z", "\tgoto {F}", "{L}"}, 15},
        {"a == 5", 2, {"\tmovlw D'5'", "\tsubwf _a, W", "\tbtfss STATUS, Z", "\tgoto {F}"}, 4},
        {"5 == a", 2, {"\tmovlw D'5'", "\tsubwf _a, W", "\tbtfss STATUS, Z", "\tgoto {F}"}, 4},
        {"a != 5", 2, {"\tmovlw D'5'", "\tsubwf _a, W", "\tbtfsc STATUS, Z", "\tgoto {F}", "{L}"}, 8},
        {"w == 5",
         2,
         {"\tmovlw D'0'", "\tsubwf _w+1, W", "\tbtfss STATUS, Z", "\tgoto {F}", "\tmovlw D'5'", "\tsubwf _w, W",
          "\tbtfss STATUS, Z", "\tgoto {F}"},
         10},
        {"w != 5",
         2,
         {"\tmovlw D'0'", "\tsubwf _w+1, W", "\tbtfss STATUS, Z", "\tgoto {L}", "\tmovlw D'5'", "\tsubwf _w, W",
          "\tbtfsc STATUS, Z", "\tgoto {F}", "{L}"},
         10},
    };
    for (const FastCase& c : cases) {
        const bool number_first = c.condition[0] >= '0' && c.condition[0] <= '9';
        for (int level = 0; level <= 2; ++level) {
            // while: T, the test, goto T, E. if with an empty branch: the
            // test, F.
            for (const bool loop : {true, false}) {
                const std::string statement = std::string(loop ? "while (" : "if (") + c.condition + ") { }";
                SCOPED_TRACE(statement + " at level " + std::to_string(level));
                fresh();
                const Lines lines = statements(statement, level);
                EXPECT_EQ(reports(), Reports{});
                ASSERT_GE(lines.size(), 3u);
                const Lines test =
                    loop ? Lines(lines.begin() + 1, lines.end() - 2) : Lines(lines.begin(), lines.end() - 1);
                const Lines expected = loop ? with_labels(c.lines, "label_0001", "label_0002")
                                            : with_labels(c.lines, "label_0000", "label_0001");
                // A `while` whose condition starts with a number takes the
                // general path.
                if (level >= c.level && !(loop && number_first)) {
                    EXPECT_EQ(test, expected);
                    EXPECT_EQ(saved(), c.saved);
                } else {
                    // The general path: the value in W, then the test of W.
                    EXPECT_EQ(test.end()[-2], "\tbtfsc STATUS, Z");
                    EXPECT_EQ(saved(), 0u);
                }
            }
        }
    }
    // No short forms: x & 3 (no single bit), a 16-bit bit test, more than
    // three tokens, a mask above 8 bits.
    for (const char* condition : {"x & 3", "w & 8", "a == b + 1", "x & 256"}) {
        SCOPED_TRACE(condition);
        fresh();
        const Lines lines = statements(std::string("while (") + condition + ") { }", 2);
        EXPECT_EQ(saved(), 0u);
        // The test of W (8 or 16 bits) jumps to E.
        EXPECT_NE(std::find(lines.begin(), lines.end(), "\tsublw 0"), lines.end());
        EXPECT_NE(std::find(lines.begin(), lines.end(), "\tgoto label_0001"), lines.end());
    }
}

// A 16-bit condition is never guarded by a skip: the 16-bit test of W and
// the temporary, then the branch.
TEST_F(StatementLayout, ASixteenBitConditionTakesTheJump) {
    const Lines lines = statements("if (w) y++;", 2);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(saved(), 0u);
    const auto control = std::find(lines.begin(), lines.end(), "$$$tmp_var_cntrl_str+1");
    ASSERT_NE(control, lines.end());
    // The seven lines of the 16-bit test, the branch, F.
    EXPECT_EQ(Lines(control + 1, lines.end()),
              (Lines{"\tsublw 0", "\tbtfss STATUS, Z", "\tgoto label_0001", "\tsubwf _code_tmp_T----, W",
                     "\tbtfsc STATUS, Z", "\tgoto label_0000", "label_0001", "\tincf _y, F", "label_0000"}));
}

// A target of the SX family counts its own savings for the compares with a
// constant.
TEST_F(StatementLayout, TheSXFamilyCountsItsOwnSavings) {
    struct Case {
        const char* condition;
        unsigned saved;
    };
    for (const Case& c : {Case{"a == 5", 6}, Case{"a != 5", 6}, Case{"w == 5", 16}, Case{"w != 5", 10},
                          Case{"a == b", 15}, Case{"x & 2", 3}}) {
        SCOPED_TRACE(c.condition);
        make_compiler(new zek_test::SXFamilyTarget);
        statements(std::string("while (") + c.condition + ") { }", 2);
        EXPECT_EQ(reports(), Reports{});
        EXPECT_EQ(saved(), c.saved);
    }
}

// The whole compile reports the instructions the short forms saved: the
// bit test from level 1 on, the compare of two 8-bit variables at level 2.
TEST_F(StatementLayout, TheCompileReportsTheSavedInstructions) {
    zek_test::write_file("prog.c", "char a, b;\nvoid main(void)\n{\n while (a == b) { }\n while (a & 4) { }\n}\n");
    for (const auto& [level, report] : {std::pair<const char*, const char*>{"-O0", "Optimized 0 instruction"},
                                        {"-O1", "Optimized 3 instruction"},
                                        {"-O2", "Optimized 18 instruction"}}) {
        SCOPED_TRACE(level);
        std::remove("prog.err");
        EXPECT_EQ(compile_command_line((std::string(level) + " -PPIC16F84 -oprog.asm prog.c").c_str()), 0);
        EXPECT_EQ(zek_test::read_file("prog.err"), std::string("\r\nprog.c\r\n") + report + "\r\n");
    }
}

}  // namespace
