// Each refusal of a construct the language does not have keeps its message
// and names, after a colon, the construct and the way the language writes
// it; a statement whose ';' is missing is reported on its own line when the
// next one starts a new line. The whole error file of each program after
// the source's name, so that nothing else changes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/devices/catalogue.h"
#include "compiler/driver/driver.h"
#include "compiler/support/diagnostics.h"
#include "test_support.h"

namespace {

// The statements stand in main from line 7 on.
std::string in_main(const std::string& statements) {
    return "char a, b, r;\nint w;\nchar *p;\nchar buf[4];\nvoid main(void)\n{\n" + statements + "\nwhile (1);\n}\n";
}

// A program that must be refused and the chip it is compiled for. The whole list of reports is
// compared, so an additional report, a lost one or a different order fails the case just as a
// changed word does.
struct Refusal {
    // The name is written as it follows -P on the command line. It also matters for the text of
    // some reports: PORTD on the PIC16F877 gets a hint with its address, while PORTC on the
    // PIC16F84 gets none.
    const char* chip;
    std::string source;
    std::vector<std::string> reports;  // the error file's entries after the source's name
};

// The compiler is called as a function inside the test process, so its global state lasts from one
// case to the next and is put back after the test. The work files have fixed names in the current
// folder, so the cases share them and must run one after another.
class RefusalMessages : public zek_test::ReporterFixture {
protected:
    void TearDown() override {
        // The current device is global and would outlast this fixture. It is set to one fixed
        // chip, whatever chips the cases asked for, so that later tests in the same process do not
        // depend on which case ran last. This comes before the base class takes down its own part.
        device_state().current_device = find_device_by_name("SX52BD");
        ReporterFixture::TearDown();
    }
    // Writes the source, compiles it and returns the entries of the error file. The status goes
    // out through the pointer, which is written without a check and so must not be null. The
    // return value and the status belong to the same run, so a caller reads the status only after
    // the call.
    static std::vector<std::string> compile(const Refusal& r, int* status) {
        zek_test::write_file("prog.c", r.source);
        // An error file left by the previous case would otherwise be read as the result of this
        // one if the compile wrote none. Removing a file that does not exist merely fails, and
        // that result is ignored.
        std::remove("prog.err");
        *status = compile_command_line(("-P" + std::string(r.chip) + " -oprog.out prog.c").c_str());
        // The source's name is passed along because the error file begins with it; only the
        // entries after it are returned, in the order they were written.
        return zek_test::error_file_entries("prog.err", "prog.c");
    }
};

const std::string L7 = "line    7: ";

// Three cases share this text: the minus at the start of an expression, after another operator and
// inside a condition. All three must be refused in the same words.
const std::string kUnaryMinus = "General error: unary minus is not part of the language; write 0 - x";
// This has no heading of its own, because the heading depends on where the comma stands: "General
// error" inside parentheses, and "Invalid last token" after a whole expression, as in r = a, b; or
// in the first part of a for loop.
const std::string kComma = "the comma operator is not part of the language; write one statement for each expression";
// Expected both for a chain such as a = b = 3; and for a condition such as if (a = 3). The first
// '=' of a statement is the assignment itself; only one met inside an expression gets this text.
const std::string kAssignment =
    "Unexpected type: an assignment inside an expression is not part of the language; write it as a statement of "
    "its own (b = 3; a = b;)";
// Expected where *p is read on the right side of an assignment or after another operand, as in 3
// == *p. The message itself names the one place where the language accepts the star.
const std::string kPointer =
    "General error: a pointer is read with '*' only at the start of a condition or statement, as in if (*p == 3); "
    "*p is the cell p itself: write p";
// This begins with the colon because it is added to whatever refusal the construct already had:
// "Unexpected type" becomes "Unexpected type: ';' is missing at the end of the line".
const std::string kMissing = ": ';' is missing at the end of the line";

// The cases check two things together: the old refusal is still there, and the hint after it fits
// exactly what was written. For example, 09 is read as 0 and then 9, so the hint speaks of two
// numbers side by side, while 19b is taken as a binary number with a wrong digit. Where no hint
// applies, as for buf[1 = 2; the bare refusal must remain, which guards against a hint given too
// freely.
TEST_F(RefusalMessages, NameTheConstructAndHowTheLanguageWritesIt) {
    const std::vector<Refusal> cases = {
        // Operators.
        {"PIC16F84", in_main("r = -5;"), {L7 + kUnaryMinus}},
        {"PIC16F84", in_main("r = a + -b;"), {L7 + kUnaryMinus}},
        {"PIC16F84", in_main("if (-a) r = 1;"), {L7 + kUnaryMinus}},
        {"PIC16F84",
         in_main("r = +a;"),
         {L7 + "General error: unary plus is not part of the language; write the operand alone"}},
        {"PIC16F84", in_main("a += 1;"), {L7 + "General error: '+=' is not an operator; write x = x + ..."}},
        {"PIC16F84", in_main("a -= 1;"), {L7 + "General error: '-=' is not an operator; write x = x - ..."}},
        {"PIC16F84", in_main("a *= 2;"), {L7 + "General error: '*=' is not an operator; write x = x * ..."}},
        {"PIC16F84", in_main("a /= 2;"), {L7 + "General error: '/=' is not an operator; write x = x / ..."}},
        {"PIC16F84", in_main("a %= 2;"), {L7 + "General error: '%=' is not an operator; write x = x % ..."}},
        {"PIC16F84", in_main("r = a += 1;"), {L7 + "General error: '+=' is not an operator; write x = x + ..."}},
        {"PIC16F84",
         in_main("r = (char)w;"),
         {L7 + "General error: a cast is not part of the language; store the value into a variable of that type"}},
        {"PIC16F84",
         in_main("r = &a;"),
         {L7 + "General error: '&' (the address of a variable) is not part of the language; give the variable a "
               "fixed address with @ (char x @ 0x20;)"}},
        {"PIC16F84", in_main("r = (a, b);"), {L7 + "General error: " + kComma}},
        {"PIC16F84", in_main("r = a, b;"), {L7 + "Invalid last token: " + kComma}},
        {"PIC16F84", in_main("for (a = 0, b = 0; a < 3; a++) { }"), {L7 + "Invalid last token: " + kComma}},
        {"PIC16F84",
         in_main("r = a ? b : 1;"),
         {L7 + "Unknown symbol '?': the conditional operator ?: is not part of the language; write if (c) x = a; "
               "else x = b;",
          L7 + "Unexpected end of file"}},
        {"PIC16F84", in_main("a = b = 3;"), {L7 + kAssignment}},
        {"PIC16F84", in_main("if (a = 3) r = 1;"), {L7 + kAssignment}},
        // A '=' after no name is no assignment.
        {"PIC16F84", in_main("buf[1 = 2;"), {L7 + "Unexpected type"}},
        {"PIC16F84",
         in_main("r = a << b;"),
         {L7 + "The second operand in shift expression must be a number",
          L7 + "General error: a shift by a variable is not part of the language; shift by 1 in a loop (x = x << "
               "1;)"}},
        {"PIC16F84", in_main("r = *p;"), {L7 + kPointer}},
        {"PIC16F84", in_main("if (3 == *p) r = 1;"), {L7 + kPointer}},
        {"PIC16F84",
         in_main("r = buf[a]++;"),
         {L7 + "Unexpected type: a postfix '++' or '--' stands only after a variable; for an array element write "
               "++a[i];"}},
        {"PIC16F84", in_main("r = a +;"), {L7 + "General error: an operand is missing before ';'"}},
        {"PIC16F84", in_main("r = (a + b;"), {L7 + "General error: ')' is missing before ';'"}},
        {"PIC16F84",
         in_main("r = ~~a;"),
         {L7 + "General error: an operand takes one prefix operator at most; put the inner one in parentheses: "
               "~(~a)"}},
        {"PIC16F84",
         in_main("r = !5;"),
         {L7 + "Unexpected unar operation: '!' before a number needs a parenthesis: write !(5)"}},
        {"PIC16F84",
         in_main("r = !input_port_a();"),
         {L7 + "Unexpected unar operation: a call inside an expression takes no prefix operator; write "
               "!(input_port_a(...))"}},
        {"PIC16F84",
         in_main("r = p->x;"),
         {L7 + "General error: '->' (a member of a struct) is not part of the language; write a variable for each "
               "member"}},
        {"PIC16F84",
         in_main("r = 10u;"),
         {L7 + "Unexpected type: a number takes no suffix ('u' after the number 10 is a name of its own); write the "
               "number alone"}},
        {"PIC16F84",
         in_main("r = 0X1F;"),
         {L7 + "Unexpected type: 0X1F is the number 0 and then the name X1F: a hexadecimal number begins with 0x, "
               "the x in lower case (0x1F)"}},
        {"PIC16F84",
         in_main("r = 09;"),
         {L7 + "Unexpected type: two numbers stand side by side (a number that begins with 0 is octal, with the "
               "digits 0 to 7: 09 is 0 and then 9); write one number, without a leading 0"}},
        // The same in the value of a macro, of which only the first token
        // would be used: reported where the macro stands.
        {"PIC16F84",
         "#define V 0X1F\n" + in_main("r = V;"),
         {"line    8: Unexpected type: 0X1F is the number 0 and then the name X1F: a hexadecimal number begins with "
          "0x, the x in lower case (0x1F) (in the value of the macro V)"}},
        {"PIC16F84",
         "#define V 10u\n" + in_main("r = V;"),
         {"line    8: Unexpected type: a number takes no suffix ('u' after the number 10 is a name of its own); write "
          "the number alone (in the value of the macro V)"}},
        {"PIC16F84",
         "#define V 09\n" + in_main("r = V;"),
         {"line    8: Unexpected type: two numbers stand side by side (a number that begins with 0 is octal, with "
          "the digits 0 to 7: 09 is 0 and then 9); write one number, without a leading 0 (in the value of the "
          "macro V)"}},
        {"PIC16F84",
         "#define V 5abc\n" + in_main("r = V;"),
         {"line    8: Unexpected type: 5abc is not a number: a number is decimal (200), hexadecimal (0x1F), octal "
          "(017) or binary (101b), and a name begins with a letter or '_'; write the number alone (in the value of "
          "the macro V)"}},
        {"PIC16F84",
         "#define V 19b\n" + in_main("r = V;"),
         {"line    8: Unexpected type: 19b is not a number: a binary number, ended by b, has the digits 0 and 1 only "
          "(101b) (in the value of the macro V)"}},
        // A number written wrongly, named as written.
        {"PIC16F84",
         in_main("r = 19b;"),
         {L7 + "Unexpected type: 19b is not a number: a binary number, ended by b, has the digits 0 and 1 only "
               "(101b)"}},
        {"PIC16F84",
         in_main("r = 08;"),
         {L7 + "Unexpected type: two numbers stand side by side (a number that begins with 0 is octal, with the "
               "digits 0 to 7: 08 is 0 and then 8); write one number, without a leading 0"}},
        {"PIC16F84",
         in_main("w = 100000UL;"),
         {L7 + "Unexpected type: a number takes no suffix ('UL' after the number 100000 is a name of its own; and "
               "100000 is out of range: the numbers go from 0 to 65535); write the number alone"}},
        {"PIC16F84",
         in_main("r = 0xG1;"),
         {L7 + "Unexpected type: 0xG1 is not a number: a hexadecimal number has the digits 0 to 9 and a to f (or A "
               "to F) after the 0x (0x1F)"}},
        // Bare refusals no more: each says what stands wrongly.
        {"PIC16F84",
         "char r;\nvoid main(void)\n{\n    while (1);\n}\n}\n",
         {"line    6: General error: this '}' closes no block (one '}' too many, or a '{' missing before it)"}},
        {"PIC16F84",
         "struct s {\n    char a;\n};\nvoid main(void)\n{\n    while (1);\n}\n",
         {"line    1: Undefined identifier 'struct': 'struct' is not part of the language; write a variable for each "
          "member"}},
        {"PIC16F84",
         "char g(char x)\n{\n    return x;\n}\n" + in_main("r = g(1, 2);"),
         {"line   11: Error in function call, ')' expected. (g( char ))"}},
        {"PIC16F84", in_main("for (a = 0; a < 3; a++ { }"), {L7 + "Unexpected token: ')' is missing before '{'"}},
        {"PIC16F84", in_main("while (a < 3 { a++; }"), {L7 + "Unexpected type: ')' is missing before '{'"}},
        {"PIC16F84", in_main("for (a = 0; a < 3 { }"), {L7 + "Unexpected token: ')' is missing before '{'"}},
        // A number past 16 bits is named as written.
        {"PIC16F84", in_main("99999;"), {L7 + "Unexpected '99999'"}},
        {"PIC16F84",
         in_main("@ a = 1;"),
         {L7 + "Unexpected '@': '@' stands only in a declaration, where it places a variable or a function at an "
               "address (char x @ 0x20;)"}},
        {"PIC16F84",
         in_main("buf[1][2] = 3;"),
         {L7 + "'=' expected: an array has one index; write one array of all its elements and index it once (char "
               "m[4]; m[2 * i + j])"}},
        {"PIC16F84",
         in_main("r = buf[1][2];"),
         {L7 + "Unexpected type: an array has one index; write one array of all its elements and index it once "
               "(char m[4]; m[2 * i + j])"}},
        {"PIC16F84",
         "void f(void)\n{\n    return 3;\n}\n" + in_main("f();"),
         {"line    3: The function 'f' is void and returns no value: write return; alone, or give the function a "
          "result type (char or int)"}},
        {"PIC16F84",
         "#pragma CLOCK_FREQ fast\n" + in_main("r = 1;"),
         {"line    1: Invalid #pragma CLOCK_FREQ value 'fast': the clock is a whole number of Hz, in decimal "
          "(#pragma CLOCK_FREQ 20000000)"}},
        {"PIC16F84", in_main("r = 7 / 0;"), {L7 + "Divide by Zero"}},
        {"PIC16F84",
         in_main("char m2[2][2];"),
         {L7 + "General error: an array has one index; write one array of all its elements (char m[4];)"}},
        {"PIC16F84",
         in_main("for (a = 0; input_port_a() < 3; a++) { }"),
         {L7 + "General error: a parenthesis or a call in the condition of a for loop is not part of the language; "
               "write the loop with while (init; while (c) { ...; step; })"}},
        {"PIC16F84",
         "#if 1\n" + in_main("r = 1;"),
         {"line    1: Unknown preprocessor directive '#if': #if and #elif are not part of the language; write "
          "#ifdef NAME or #ifndef NAME"}},
        // Words of C that the language does not have.
        {"PIC16F84",
         in_main("r = sizeof(a);"),
         {L7 + "Undefined identifier 'sizeof': sizeof is not part of the language; write the size as a number"}},
        {"PIC16F84",
         in_main("do { a++; } while (a);"),
         {L7 + "Undefined identifier 'do': do ... while is not part of the language; write while (1) { ...; if "
               "(!(c)) break; }"}},
        {"PIC16F84",
         in_main("struct s x;"),
         {L7 + "Undefined identifier 'struct': 'struct' is not part of the language; write a variable for each "
               "member"}},
        {"PIC16F84",
         in_main("typedef char u8;"),
         {L7 + "Undefined identifier 'typedef': 'typedef' is not part of the language; write #define for a type "
               "name (#define u8 char)"}},
        {"PIC16F84",
         in_main("volatile char v;"),
         {L7 + "Undefined identifier 'volatile': 'volatile' is not part of the language; leave it out"}},
        {"PIC16F84",
         "#define TWICE(x) ((x)+(x))\n" + in_main("r = 1;"),
         {"line    1: General error: macros take no parameters; write a function, or a macro of one value "
          "(#define N 8)"}},
        // Registers and ports the chip has but the language does not predefine.
        {"PIC16F877",
         in_main("PORTD = 1;"),
         {L7 + "Undefined identifier 'PORTD': PORTD is not predefined; declare it at the PIC16F877's address: char "
               "PORTD @ 0x08;"}},
        {"PIC16F877",
         in_main("r = TRISD;"),
         {L7 + "Undefined identifier 'TRISD': TRISD is not predefined; declare it at the PIC16F877's address: char "
               "TRISD @ 0x88;"}},
        {"PIC16F877",
         in_main("set_bit(PIR1, 2);"),
         {L7 + "Variable expected: PIR1 is not predefined; declare it at the PIC16F877's address: char PIR1 @ "
               "0x0C;"}},
        {"PIC12C671",
         in_main("TRISIO = 0;"),
         {L7 + "Undefined identifier 'TRISIO': TRISIO is not predefined; declare it at the PIC12C671's address: "
               "char TRISIO @ 0x85;"}},
        {"PIC12CE674",
         in_main("GPIO++;"),
         {L7 + "General error: GPIO is not predefined; declare it at the PIC12CE674's address: char GPIO @ 0x05;"}},
        // A name the chip's file does not have stays as it was.
        {"PIC16F84", in_main("PORTC = 1;"), {L7 + "Undefined identifier 'PORTC'"}},
        {"PIC16F877",
         in_main("output_port_d(1);"),
         {L7 + "Unexpected identifier 'output_port_d': the built-ins reach ports A, B and C only; declare the "
               "register (char PORTD @ 0x08;) and write PORTD = e;"}},
        {"PIC16F877",
         in_main("set_tris_e(0);"),
         {L7 + "Unexpected identifier 'set_tris_e': the built-ins reach ports A, B and C only; declare the "
               "register (char TRISE @ 0x89;) and write TRISE = e;"}},
        {"PIC16F877",
         in_main("r = input_pin_port_d(2);"),
         {L7 + "Undefined identifier 'input_pin_port_d': the built-ins reach ports A, B and C only; declare the "
               "register (char PORTD @ 0x08;) and write x = (PORTD >> n) & 1;"}},
        {"PIC16F84",
         in_main("output_high_port_d(1);"),
         {L7 + "Unexpected identifier 'output_high_port_d': the built-ins reach ports A, B and C only, and the "
               "PIC16F84 has no port D"}},
        {"SX28AC",
         in_main("output_low_port_e(1);"),
         {L7 + "Unexpected identifier 'output_low_port_e': the built-ins reach ports A, B and C only"}},
        {"PIC12C508",
         "void interrupt(void)\n{\n}\n" + in_main(""),
         {"line    1: Unexpected identifier 'interrupt': the 12-bit PIC chips have no interrupts"}},
    };
    // Nonfatal checks are used, so one changed message does not hide the others: each case is
    // compiled and compared in the same run.
    for (const Refusal& r : cases) {
        // The chip is part of the trace because the outcome depends on it as well as on the
        // source.
        SCOPED_TRACE(std::string(r.chip) + "\n" + r.source);
        // This starts at the value of a successful compile, the opposite of what is expected
        // below.
        int status = 0;
        EXPECT_EQ(compile(r, &status), r.reports);
        // The status is checked apart from the reports: a compile that wrote the right message but
        // still ended as a success would be wrong for the caller.
        EXPECT_EQ(status, 1);
    }
}

TEST_F(RefusalMessages, AMissingSemicolonIsReportedOnTheLineItEnds) {
    const std::vector<Refusal> cases = {
        {"PIC16F84", in_main("r = 3\nr = 4;"), {L7 + "Unexpected type" + kMissing}},
        {"PIC16F84", in_main("r = a + b\nif (r) r = 0;"), {L7 + "Unexpected type" + kMissing}},
        {"PIC16F84", in_main("r++\nr = 4;"), {L7 + "Invalid last token" + kMissing}},
        {"PIC16F84", in_main("output_port_b(1)\nr = 4;"), {L7 + "Invalid last token" + kMissing}},
        {"PIC16F84",
         "char r;\nvoid f(void)\n{\n}\nvoid main(void)\n{\nf()\nr = 4;\nwhile (1);\n}\n",
         {"line    7: Error in function call" + kMissing}},
        {"PIC16F84", in_main("char q\nr = 4;"), {L7 + "General error" + kMissing}},
        {"PIC16F84", "char r\nvoid main(void)\n{\nwhile (1);\n}\n", {"line    1: General error" + kMissing}},
        {"PIC16F84", "int x = 5\nvoid main(void)\n{\nwhile (1);\n}\n", {"line    1: Unexpected type" + kMissing}},
        {"PIC16F84",
         "char r;\nchar g(void)\n{\nreturn r\n}\nvoid main(void)\n{\nr = g();\nwhile (1);\n}\n",
         {"line    4: Unexpected type" + kMissing}},
        // A statement that goes on over the line end is one statement.
        {"PIC16F84", in_main("r = (3\n4);"), {"line    8: Unexpected type"}},
        // On one line the token itself is at fault.
        {"PIC16F84", in_main("r = 3 r = 4;"), {L7 + "Unexpected type"}},
    };
    for (const Refusal& r : cases) {
        // The source alone identifies a case here, since all of them are compiled for the same
        // chip.
        SCOPED_TRACE(r.source);
        int status = 0;
        // The full comparison also shows that one missing ';' gives one report and no further ones
        // from the statements after it.
        EXPECT_EQ(compile(r, &status), r.reports);
        EXPECT_EQ(status, 1);
    }
    // A statement over several lines still compiles.
    int status = 0;
    // The counterpart to the table: a line that begins with + or * continues the expression before
    // it, so the line end alone must not count as a missing ';'. The list of reports is left empty
    // and the returned entries are not compared; only the status decides.
    compile({"PIC16F84", in_main("r = a\n+ b;\nw = w\n* 3;"), {}}, &status);
    // A successful compile gives 0, which also shows that the earlier refusals left nothing behind
    // that would make a correct program fail.
    EXPECT_EQ(status, 0);
}

}  // namespace
