// Statements: calls, labels and goto, nested blocks; the messages of bad
// statements, one report for each fault, and recovery that goes on to the
// next fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "compile_test_support.h"

namespace {

using zek_test::CompilerFixture;
using Lines = std::vector<std::string>;
using Reports = std::vector<std::string>;

const char* const kDeclarations =
    "char x, y, i;\nint w;\nvoid g(void) { }\nvoid f(char a) { y = a; }\nvoid h(int b) { w = b; }\n"
    "int k(char a, int b) { return b + a; }\n";

class StatementMessages : public CompilerFixture {
protected:
    // Compiles the declarations and `void m(void)` holding the text, which
    // starts on line 9.
    void compile_body(const std::string& text, int level = 2, const std::string& more = "") {
        m_options.m_opt_level = static_cast<std::int16_t>(level);
        std::remove("test.err");
        compile(std::string(kDeclarations) + more + "void m(void)\n{\n" + text + "\n}\n");
    }
    // The lines of m without the entry label, the final return and the line ends.
    Lines lines_of_m() {
        Lines out;
        for (std::string line : body("m")) {
            if (line.size() >= 2) line.resize(line.size() - 2);
            if (line == "_m" || line == "\treturn") continue;
            out.push_back(line);
        }
        return out;
    }
};

TEST_F(StatementMessages, CallsLabelsAndGotoGiveTheirLines) {
    struct Case {
        const char* text;
        Lines lines;
    };
    const std::vector<Case> cases = {
        {"g();", {"\tcall _g"}},
        {"f(5);", {"\tmovlw D'5'", "\tmovwf param00_f", "\tcall _f"}},
        {"f(x);", {"\tmovf _x, W", "\tmovwf param00_f", "\tcall _f"}},
        // A 16-bit argument: the high byte from the temporary into the
        // parameter's second byte.
        {"h(1000);",
         {"\tmovlw D'3'", "\tmovwf _code_tmp_T++++", "$$$tmp_var_cntrl_str-1", "\tmovlw D'232'", "\tmovwf param00_h",
          "\tmovf _code_tmp_T++++, W", "$$$tmp_var_cntrl_str-1", "\tmovwf param00_h+D'1'", "\tcall _h"}},
        {"k(x, w);",
         {"\tmovf _x, W", "\tmovwf param00_k", "\tmovf _w+D'1', W", "\tmovwf _code_tmp_T++++", "$$$tmp_var_cntrl_str-1",
          "\tmovf _w, W", "\tmovwf param01_k", "\tmovf _code_tmp_T++++, W", "$$$tmp_var_cntrl_str-1",
          "\tmovwf param01_k+D'1'", "\tcall _k"}},
        // `const char*` arguments: the table's number, given at its first
        // use as an argument, times 8 (one entry of the reading code).
        {"s(\"ab\"); s(\"cd\"); s(\"ab\"); s(p); t(2, \"cd\");",
         {"\tmovlw D'0'", "\tmovwf param00_s", "\tcall _s", "\tmovlw D'8'", "\tmovwf param00_s", "\tcall _s",
          "\tmovlw D'0'", "\tmovwf param00_s", "\tcall _s", "\tmovlw D'16'", "\tmovwf param00_s", "\tcall _s",
          "\tmovlw D'2'", "\tmovwf param00_t", "\tmovlw D'8'", "\tmovwf param01_t", "\tcall _t"}},
        {"goto end;\nend: x++;", {"\tgoto _end", "_end", "\tincf _x, F"}},
        {"again: ;", {"_again"}},
    };
    const std::string strings =
        "const char *p = \"xyz\";\nvoid s(const char *q) { y = q[0]; }\nvoid t(char n, const char *q) { y = q[n]; }\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        make_compiler();
        compile_body(c.text, 2, strings);
        EXPECT_EQ(reports(), Reports{});
        EXPECT_EQ(lines_of_m(), c.lines);
    }
}

// A variable of a nested block gets RAM like the function's own locals: it
// joins the function's table (sibling blocks share a name's cell) and its
// initialisation stays at the block's start.
TEST_F(StatementMessages, NestedBlockVariablesJoinTheFunctionsLocals) {
    compile_body("{ char t; t = x; y = t; }\n{ char t; int u = 7; t = 1; w = u; }\nx = 2;");
    EXPECT_EQ(reports(), Reports{});
    CNamedList* locals = function("m")->body()->table();
    ASSERT_NE(locals->find_variable("t", 0), nullptr);
    EXPECT_STREQ(locals->find_variable("t", 0)->table_name(), "_t_m");
    ASSERT_NE(locals->find_variable("u", 0), nullptr);
    EXPECT_EQ(locals->find_variable("u", 0)->bit_width(), 16);
    const Lines lines = lines_of_m();
    // u = 7 is set where the second block starts, after the first block.
    const auto first_use = std::find(lines.begin(), lines.end(), "\tmovwf _t_m");
    const auto init = std::find(lines.begin(), lines.end(), "\tmovwf _u_m");
    ASSERT_NE(first_use, lines.end());
    ASSERT_NE(init, lines.end());
    EXPECT_LT(first_use - lines.begin(), init - lines.begin());
    EXPECT_EQ(lines.end()[-1], "\tmovwf _x");
}

// Under -SRC the branch of `if (x)` holds the echoed source line and one
// instruction: it still takes the skip form, which counts instructions only.
TEST_F(StatementMessages, TheSkipFormCountsInstructionsNotEchoedLines) {
    options_state().insert_c_sources = 1;
    compile_body("if (x)\n y++;", 1);
    EXPECT_EQ(reports(), Reports{});
    const Lines lines = lines_of_m();
    const auto skip = std::find(lines.begin(), lines.end(), "\tbtfss STATUS, Z");
    ASSERT_NE(skip, lines.end());
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "\tbtfsc STATUS, Z"), lines.end());
    ASSERT_LT(skip + 2, lines.end());
    EXPECT_EQ(skip[1].rfind("\t;", 0), 0u) << skip[1];  // the echoed line
    EXPECT_EQ(skip[2], "\tincf _y, F");
    EXPECT_EQ(compiler().instructions_saved(), 1u);
}

TEST_F(StatementMessages, BadStatementsAreReportedOnceEach) {
    struct Case {
        const char* text;
        Reports reports;
    };
    const std::string L = "line    9: ";
    const std::vector<Case> cases = {
        {"x = y) ;", {L + "Invalid last token"}},
        {"goto end x;\nend: x = 1;", {L + "Missing ';' after 'goto'"}},
        {"* 5 = 1;", {L + "Identifier expected"}},
        {"switch (x) { default: y = 1; case 2: y = 2; }",
         {L + "Error in 'switch' construction, probably 'default' is is not last"}},
        {"switch (x) { case 300: y = 1; case 2: y = 2; }", {"Warning in line 9: This 'case' is unreachable"}},
        {"switch (x) case 1: y = 1;\ny = 2;", {L + "'{' expected"}},
        {"switch (x) { case y: y = 1; }", {L + "Number expected"}},
        {"switch (x) { case 1 y = 1; }", {L + "':' expected"}},
        {"switch (x) { y = 1; }", {L + "Error in 'switch' construction, probably '}' is missing"}},
        {"while (x) { switch (x) { case 1: continue; } }", {L + "Unexpected keyword 'continue'"}},
        {"break;\ncontinue;\ny = 1;", {L + "Invalid 'break'", "line   10: Invalid 'continue'"}},
        {"while (x) char c;", {L + "Unexpected keyword 'char'"}},
        {"if (x) char c;", {L + "Unexpected keyword 'char'"}},
        {"for (char c = 0; c < 3; c++) { }", {L + "Variable can not be declared here."}},
        {"for (x = 0; x < 3; x++, y++) { }",
         {L + "Unexpected token: the comma operator is not part of the language; write one statement for each "
              "expression"}},
        {"for x = 0; x < 3; x++) { }", {L + "'(' expected"}},
        {"if x) y = 1;", {L + "'(' expected"}},
        {"while (x { }\ny = 1;", {L + "Unexpected type: ')' is missing before '{'"}},
        {"f(1, 2);\nf();\nf(3;",
         {L + "Error in function call. The function was declared as 'f( char )'",
          "line   10: Error in function call. The function was declared as 'f( char )'",
          "line   11: Error in function call. The function was declared as 'f( char )'"}},
        {"g(1);", {L + "Error in function call"}},
        {"f(1) y = 1;", {L + "Error in function call"}},
        {"q(1);", {L + "Unexpected identifier 'q'"}},
        {"x(1);", {L + "Unexpected variable 'x'"}},
        {"for (x = 0; g(); x++) { }",
         {L + "General error: a parenthesis or a call in the condition of a for loop is not part of the language; "
              "write the loop with while (init; while (c) { ...; step; })"}},
        {"s(5);", {L + "'const char*' parameter expected"}},
        {"s(x);", {L + "'const char*' parameter expected"}},
        // Every fault of a body once, also inside loops and branches, and
        // the statements between them still compiled.
        {"while (x) { x = ;\n y = z;\n if (y) { q = 1; }\n }\nfor (x = 0; x < 3; x++) { y = (; }\n"
         "switch (x) { case 1: y = r; }",
         {L + "General error: an operand is missing before ';'", "line   10: Undefined identifier 'z'",
          "line   11: Undefined identifier 'q'", "line   13: General error: an operand is missing before ';'",
          "line   14: Undefined identifier 'r'"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        make_compiler();
        compile_body(c.text, 2, "void s(const char *q) { y = q[0]; } ");
        EXPECT_EQ(reports(), c.reports);
    }
}

// Unterminated blocks end in one report, however deep; deep nesting that is
// closed compiles; nesting too deep to compile gets one report, not a crash.
TEST_F(StatementMessages, UnterminatedAndDeeplyNestedBlocks) {
    struct Case {
        std::string text;
        Reports reports;
    };
    std::string closed;
    for (int n = 0; n < 100; ++n) closed += "if (x) {\n";
    closed += "y = 1; while (y) { y--; if (y) break; }\n";
    for (int n = 0; n < 100; ++n) closed += "}\n";
    std::string open;
    for (int n = 0; n < 100; ++n) open += "while (x) {\nif (y) {\n";
    // Deeper than 256 levels: one report, the statement passed over.
    std::string too_deep;
    for (int n = 0; n < 300; ++n) too_deep += "if (x) {\n";
    too_deep += "y = 1;\n";
    for (int n = 0; n < 300; ++n) too_deep += "}\n";
    std::string too_deep_open;
    for (int n = 0; n < 20000; ++n) too_deep_open += "while (x) {\n";
    const std::vector<Case> cases = {
        {"char x;\nvoid m(void)\n{\n while (x) { x--;\n", {"line    4: Unexpected end of file"}},
        {"char x;\nvoid m(void)\n{\n if (x) { x--;\n", {"line    4: Unexpected end of file"}},
        {"char x;\nvoid m(void)\n{\n switch (x) { case 1: x--;\n", {"line    4: Unexpected end of file"}},
        {"char x;\nvoid m(void)\n{\n for (x = 0; x < 3; x++", {"line    4: Unexpected end of file"}},
        {"char x;\nvoid m(void)\n{\n if (x) x = 1; else", {"line    4: Unexpected end of file"}},
        {"char x;\nvoid m(void)\n{\n { { x = 1;\n", {"line    4: Unexpected end of file"}},
        {"char x, y;\nvoid m(void)\n{\n" + open, {"line  203: Unexpected end of file"}},
        {"char x, y;\nvoid m(void)\n{\n" + closed + "}\n", {}},
        {"char x, y;\nvoid m(void)\n{\n" + too_deep + "y = 2;\n}\n", {"line  260: Statement is nested too deeply"}},
        {"char x, y;\nvoid m(void)\n{\n" + too_deep_open, {"line  260: Statement is nested too deeply"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 60));
        make_compiler();
        std::remove("test.err");
        compile(c.text);
        EXPECT_EQ(reports(), c.reports);
    }
}

}  // namespace
