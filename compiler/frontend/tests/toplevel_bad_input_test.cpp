// Malformed, truncated and oversized units: each fault gets its message,
// once, the compile is marked failed, and nothing crashes (run these under
// the sanitizers).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "compile_test_support.h"
#include "compiler/frontend/parser/function_body.h"

namespace {

using zek_test::CompilerFixture;
using Reports = std::vector<std::string>;

// The reports are the complete expected list in order, so an extra follow-up message fails the
// case just as a missing one does.
struct BadCase {
    std::string source;
    Reports reports;
};

// Builds a parameter list with names counted from 0: parameters(3) gives "char a0, char a1, char
// a2", and 0 gives an empty text.
std::string parameters(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += (i ? ", char a" : "char a") + std::to_string(i);
    return text;
}

class BadInput : public CompilerFixture {
protected:
    // Runs each source as a unit of its own. The compiler is made anew, and test.err and the error
    // flag are cleared, because the sources define the same names again and must show only their
    // own messages. Every case here has to fail; accepted input needs a separate check, since the
    // flag must end up as 1.
    void run(const std::vector<BadCase>& cases) {
        for (const BadCase& c : cases) {
            SCOPED_TRACE(c.source);
            make_compiler();
            std::remove("test.err");
            report_state().had_errors = 0;
            compile(c.source);
            EXPECT_EQ(reports(), c.reports);
            EXPECT_EQ(report_state().had_errors, 1);
        }
    }
};

TEST_F(BadInput, TruncatedUnits) {
    const Reports eof1 = {"line    1: Unexpected end of file"};
    // The sources stop after one more token each time, so the end of input is met at many points
    // of a declaration, a function header and a body. Faults found earlier are still reported
    // before the end, as with the undefined 'x'.
    run({
        {"char", eof1},
        {"char x", eof1},
        {"char x,", eof1},
        {"char x @", eof1},
        {"char x @ 5", eof1},
        {"const", eof1},
        {"const char", eof1},
        // A function name with nothing after it is an error, not a plain line.
        {"f", eof1},
        {"void", eof1},
        {"void f", eof1},
        {"void f(", eof1},
        {"void f(char", eof1},
        {"void f(char a,", eof1},
        {"void f(void", eof1},
        {"void f(const char *", eof1},
        {"void f(void)", eof1},
        {"void f(void) @", eof1},
        {"void f(void) @ 0x10", eof1},
        {"void f(void) {", eof1},
        {"void f(void)\n{\n asm nop\n", {"line    2: Unexpected end of file"}},
        {"void f(void)\n{\n return", {"line    3: Unexpected end of file"}},
        {"void f(void)\n{\n char", {"line    3: Unexpected end of file"}},
        {"void f(void)\n{\n char x", {"line    3: Unexpected end of file"}},
        {"void f(void)\n{\n const", {"line    3: Unexpected end of file"}},
        {"void f(void)\n{\n const char", {"line    3: Unexpected end of file"}},
        {"void f(void)\n{\n (", {"line    3: Unexpected end of file"}},
        {"void f(void)\n{\n x = 1", {"line    3: Undefined identifier 'x'", "line    3: Unexpected end of file"}},
        {"goto end;\ngoto x",
         {"line    1: Wrong place for 'goto'", "line    2: Wrong place for 'goto'",
          "line    2: Unexpected end of file"}},
    });
}

TEST_F(BadInput, MalformedHeadersAndUnknownTypes) {
    run({
        {"float x;\n",
         {"line    1: Undefined identifier 'float': 'float' is not part of the language; its numbers are "
          "char (8 bits) and int (16 bits), unsigned"}},
        {"unsigned x;\n", {"line    1: '(' expected"}},
        {"struct s { char a; };\n",
         {"line    1: Undefined identifier 'struct': 'struct' is not part of the language; write a variable for each "
          "member"}},
        {"typedef char byte;\n",
         {"line    1: Undefined identifier 'typedef': 'typedef' is not part of the language; write #define for a type "
          "name (#define u8 char)"}},
        {"const float x;\n", {"line    1: Type expected"}},
        {"const char (x);\n", {"line    1: General error"}},
        {"char 5;\nchar ok;\n", {"line    1: Variable or function expected"}},
        {"void 5;\nchar ok;\n", {"line    1: Function expected"}},
        {"void f(float a)\n{\n}\n", {"line    1: General error in function definition"}},
        {"void f(char a b)\n{\n}\n", {"line    1: General error in function definition"}},
        {"void f(void x)\n{\n}\n", {"line    1: ')' expected"}},
        {"void f(void) @ x\n{\n}\n", {"line    1: Number expected"}},
        {"void f(void) x\n", {"line    1: General error"}},
        {"void f[3];\n", {"line    1: '(' expected"}},
        {"char g;\nvoid g(void)\n{\n}\n", {"line    2: Redefinition of 'g'"}},
        {"char x;\nchar x;\n", {"line    2: Redefinition of variable x"}},
        {"void _mul8(void)\n{\n}\n",
         {"line    1: The name '_mul8' is reserved. It can not be used as a function name"}},
        {"char _divr16(void);\n", {"line    1: The name '_divr16' is reserved. It can not be used as a function name"}},
        {"void f(void)\n{\n float y;\n void z;\n const float w;\n char 5;\n char q; char q;\n}\n",
         {"line    3: Undefined identifier 'float': 'float' is not part of the language; its numbers are char (8 "
          "bits) and int (16 bits), unsigned",
          "line    4: Unexpected type 'void'", "line    5: Type expected", "line    6: Variable or function expected",
          "line    7: Redefinition of variable q"}},
        {"int f(void)\n{\n return;\n}\n", {"line    3: The function 'f' must return a value"}},
        {"void f(void)\n{\n return x;\n}\n",
         {"line    3: The function 'f' is void and returns no value: write return; alone, or give the function a result type (char or int)"}},
        // A parameter named like its function is refused.
        {"void f(char f)\n{\n}\n", {"line    2: General error"}},
    });
}

TEST_F(BadInput, ListsAndNamesBeyondTheirFields) {
    const std::string name36(36, 'n');
    const std::string name37(37, 'n');
    // The limits are tried from just above: 33 parameters against 32, and names of 37 characters
    // against 36. With 40 parameters there is still one message, not one for each parameter in
    // excess.
    run({
        {"void f(" + parameters(40) + ")\n{\n}\n", {"line    1: Function can have at most 32 parameters"}},
        {"void f(" + parameters(33) + ");\n", {"line    1: Function can have at most 32 parameters"}},
        {"void " + name37 + "(void)\n{\n}\n", {"line    1: Name too long"}},
        {"char " + name37 + ";\n", {"line    1: Name too long"}},
        {"void f(char " + name37 + ")\n{\n}\n", {"line    1: Name too long"}},
        {"void f(const char *" + name37 + ")\n{\n}\n", {"line    1: Name too long"}},
        {"void f(void)\n{\n char " + name37 + ";\n}\n", {"line    3: Name too long"}},
    });

    // At the limits everything is accepted.
    make_compiler();
    // These steps repeat the preparation in run(), which can't be used here because it expects a
    // failed compile. Without the reset the flag would still be 1 from the cases above.
    std::remove("test.err");
    report_state().had_errors = 0;
    const std::string local36(36, 'm');
    const std::string param36(36, 'p');
    compile("void f(" + parameters(32) + ")\n{\n}\nvoid " + name36 + "(char " + param36 + ")\n{\n char " + local36 +
            ";\n}\n");
    EXPECT_TRUE(reports().empty());
    EXPECT_EQ(report_state().had_errors, 0);
    // The parameters are a0 to a31, and their position also counts from 0, so the thirty-second
    // gets the assembly name "param31_f".
    CVariable* last = function("f")->body()->table()->find_variable("a31", 0);
    ASSERT_NE(last, nullptr);
    EXPECT_STREQ(last->table_name(), "param31_f");
    CNamedList* locals = function(name36.c_str())->body()->table();
    ASSERT_NE(locals->find_variable(param36.c_str(), 0), nullptr);
    ASSERT_NE(locals->find_variable(local36.c_str(), 0), nullptr);
    // A parameter's table name is made from its position and the function, not from its own name,
    // though look-up still finds it by the name in the source. A local keeps its name: with 36
    // characters each, "_" + local + "_" + function comes to 74.
    EXPECT_EQ(std::string(locals->find_variable(param36.c_str(), 0)->table_name()), "param00_" + name36);
    EXPECT_EQ(std::string(locals->find_variable(local36.c_str(), 0)->table_name()), "_" + local36 + "_" + name36);
}

TEST_F(BadInput, AnAsmLineIsCutToItsBuffer) {
    // Tokens made directly: the lexer itself never makes lines this long.
    CTokenList list;
    int line = 0;
    auto add = [&](std::uint32_t kind, const char* text = "") {
        auto* t = new CToken;
        t->m_kind = kind;
        t->m_text.assign(text);
        t->m_line = line;
        list.append_token(t);
    };
    // The tokens spell void f ( ) { asm } in order. The list has to outlive compile_unit, which is
    // handed only its first node.
    add(TK_VOID);
    add(TK_IDENT, "f");
    add(TK_LPAREN);
    add(TK_RPAREN);
    add(TK_LBRACE);
    auto* code = new CAsmToken;
    code->m_line = 1;
    code->add_line(("\t" + std::string(299, 'a') + "\r\n").c_str());
    code->add_line(("\t" + std::string(250, 'b') + "\r\n").c_str());
    list.append_token(code);
    add(TK_RBRACE);
    compiler().compile_unit(next_node(&list), &m_options, &m_counters);
    const std::vector<std::string> lines = body("f");
    // The two asm lines stand between the first and last lines of the body, hence indexes 1 and 2
    // below.
    ASSERT_EQ(lines.size(), 4u);
    // The first line is 1 + 299 + 2 = 302 characters and comes out as 1 + 252 + 2 = 255. The cut
    // takes characters from the text and keeps the "\r\n", since without it the next line would
    // run on. The second line has 253 characters and stays whole. Cutting gives no report.
    EXPECT_EQ(lines[1], "\t" + std::string(252, 'a') + "\r\n");
    EXPECT_EQ(lines[2], "\t" + std::string(250, 'b') + "\r\n");
    EXPECT_TRUE(reports().empty());
}

// All 600 functions use the same names a, b and x, which works because each function has its own
// table and puts its name into the assembly names: b, the second parameter, becomes "param01_f599"
// in the last one.
TEST_F(BadInput, ManyFunctionsInOneUnit) {
    std::string text;
    for (int i = 0; i < 600; ++i) text += "void f" + std::to_string(i) + "(char a, int b)\n{\n char x;\n}\n";
    compile(text);
    EXPECT_TRUE(reports().empty());
    EXPECT_NE(function("f599"), nullptr);
    EXPECT_STREQ(function("f599")->body()->table()->find_variable("b", 0)->table_name(), "param01_f599");
}

}  // namespace
