// The code of stores and operands as the front end writes it with the 14-bit
// PIC target: constants and variables alone, their width adjustment and
// warnings, array elements at constant and computed indexes, pointers,
// program-memory constants and tables, calls inside expressions, and the
// increment statements.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expr_test_support.h"

namespace {

using zek_test::StatementFixture;
using Lines = std::vector<std::string>;
using Reports = std::vector<std::string>;

const char DECLARATIONS[] =
    "char x, c, i, j;\nint w, v;\nchar buf[8];\nchar *p;\nconst char t[] = {10, 20, 30};\n"
    "const char k = 7;\nchar f(char a)\n{\n return a;\n}\nint g(int b)\n{\n return b;\n}\n";

// The lines that put the high byte of a 16-bit value into w.
const char* const STORE_W[] = {"\tmovwf _w", "\tmovf _code_tmp_T++++, W", "\tmovwf _w+D'1'", "$$$tmp_var_cntrl_str-1"};

struct Case {
    const char* statement;
    std::vector<const char*> lines;
    Reports reports;
};

class Operands : public StatementFixture {
protected:
    void check(const std::vector<Case>& cases, const char* chip = "PIC16F84") {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.statement);
            use_chip(chip);
            Lines lines = statement_lines(DECLARATIONS, std::string(" ") + c.statement);
            Lines expected;
            for (const char* l : c.lines) expected.push_back(std::string(l) + "\r\n");
            EXPECT_EQ(lines, expected);
            EXPECT_EQ(reports(), c.reports);
        }
    }
};

TEST_F(Operands, ConstantsAndVariablesAlone) {
    check({
        // Folded constants: one load in 8 bits.
        {"c = 3 + 4;", {"\tmovlw D'7'", "\tmovwf _c"}, {}},
        {"c = 250 + 10;", {"\tmovlw D'4'", "\tmovwf _c"}, {"Warning in line 18: Truncation from 16-bit to 8-bit"}},
        // 2 - 3 folds to 65535, a 16-bit constant.
        {"c = 2 - 3;", {"\tmovlw D'255'", "\tmovwf _c"}, {"Warning in line 18: Truncation from 16-bit to 8-bit"}},
        // 300 + 1 in 16 bits: the high byte waits in the first free temporary.
        {"w = 300 + 1;",
         {"\tmovlw D'1'", "\tmovwf _code_tmp_T++++", "$$$tmp_var_cntrl_str-1", "\tmovlw D'45'", STORE_W[0], STORE_W[1],
          STORE_W[2], STORE_W[3]},
         {}},
        // An 8-bit constant in 16 bits gets a cleared high byte.
        {"w = 5 + 0;",
         {"\tclrf _code_tmp_T++++", "$$$tmp_var_cntrl_str-1", "\tmovlw D'5'", STORE_W[0], STORE_W[1], STORE_W[2],
          STORE_W[3]},
         {}},
        {"c = x;", {"\tmovf _x, W", "\tmovwf _c"}, {}},
        {"w = c;",
         {"\tmovf _c, W", "\tclrf _code_tmp_T++++", "$$$tmp_var_cntrl_str-1", STORE_W[0], STORE_W[1], STORE_W[2],
          STORE_W[3]},
         {}},
        {"c = w;",
         {"\tmovf _w+D'1', W", "\tmovwf _code_tmp_T++++", "$$$tmp_var_cntrl_str-1", "\tmovf _w, W", "\tmovwf _c"},
         {"Warning in line 18: Possible truncation to 8-bit"}},
        {"w = v;",
         {"\tmovf _v+D'1', W", "\tmovwf _code_tmp_T++++", "$$$tmp_var_cntrl_str-1", "\tmovf _v, W", STORE_W[0],
          STORE_W[1], STORE_W[2], STORE_W[3]},
         {}},
        // x++ loads, then increments; ++x increments first.
        {"c = x++;", {"\tmovf _x, W", "\tincf _x, F", "\tmovwf _c"}, {}},
        {"c = ++x;", {"\tincf _x, F", "\tmovf _x, W", "\tmovwf _c"}, {}},
        {"c = x--;", {"\tmovf _x, W", "\tdecf _x, F", "\tmovwf _c"}, {}},
        {"c = --x;", {"\tdecf _x, F", "\tmovf _x, W", "\tmovwf _c"}, {}},
        {"c = ~x;", {"\tcomf _x, W", "\tmovwf _c"}, {}},
        {"w = ~v;",
         {"\tcomf _v+1, W", "\tmovwf _code_tmp_T++++", "$$$tmp_var_cntrl_str-1", "\tcomf _v, W", STORE_W[0], STORE_W[1],
          STORE_W[2], STORE_W[3]},
         {}},
        // ~5 is a 16-bit constant.
        {"w = ~5;",
         {"\tmovlw D'255'", "\tmovwf _code_tmp_T++++", "$$$tmp_var_cntrl_str-1", "\tmovlw D'250'", STORE_W[0],
          STORE_W[1], STORE_W[2], STORE_W[3]},
         {}},
        {"c = !(5);", {"\tmovlw D'0'", "\tmovwf _c"}, {}},
        {"c = !(0);", {"\tmovlw D'1'", "\tmovwf _c"}, {}},
        {"c = PORTB;", {"\tmovf PORTB, W", "\tmovwf _c"}, {}},
        {"PORTB = c;", {"\tmovf _c, W", "\tmovwf PORTB"}, {}},
    });
}

TEST_F(Operands, ConstantFastPathOfAssignments) {
    check({
        {"x = 0;", {"\tclrf _x"}, {}},
        {"w = 0;", {"\tclrf _w", "\tclrf _w+D'1'"}, {}},
        {"w = 300;", {"\tmovlw D'44'", "\tmovwf _w", "\tmovlw D'1'", "\tmovwf _w+D'1'"}, {}},
        {"w = 256;", {"\tclrf _w", "\tmovlw D'1'", "\tmovwf _w+D'1'"}, {}},
        {"w = 7;", {"\tmovlw D'7'", "\tmovwf _w", "\tclrf _w+D'1'"}, {}},
        // An 8-bit variable takes the expression's way for a non-zero number.
        {"x = 9;", {"\tmovlw D'9'", "\tmovwf _x"}, {}},
    });
}

TEST_F(Operands, TheFastPathCountsTheInstructionsItSaves) {
    struct Count {
        const char* statement;
        int saved;
    };
    for (const Count& c : std::vector<Count>{{"x = 0;", 1}, {"w = 0;", 3}, {"w = 300;", 2}, {"x = 9;", 0}}) {
        SCOPED_TRACE(c.statement);
        statement_lines(DECLARATIONS, c.statement);
        EXPECT_EQ(compiler().instructions_saved(), c.saved);
    }
    // Without optimisation there is no fast path.
    m_options.m_opt_level = 0;
    EXPECT_EQ(statement_lines(DECLARATIONS, "w = 0;"),
              with_ends({"\tclrf _code_tmp_T++++", "$$$tmp_var_cntrl_str-1", "\tmovlw D'0'", "\tmovwf _w",
                         "\tmovf _code_tmp_T++++, W", "\tmovwf _w+D'1'", "$$$tmp_var_cntrl_str-1"}));
    EXPECT_EQ(compiler().instructions_saved(), 0);
}

TEST_F(Operands, ArrayElements) {
    check({
        {"c = buf[3];", {"\tmovf _buf+D'3', W", "\tmovwf _c"}, {}},
        {"c = ~buf[3];", {"\tmovf _buf+D'3', W", "\txorlw D'255'", "\tmovwf _c"}, {}},
        {"c = buf[i];", {"\tmovf _i, W", "\taddlw _buf", "\tmovwf FSR", "\tmovf INDF, W", "\tmovwf _c"}, {}},
        // ++buf[3] takes the computed-index way and increments through INDF.
        {"c = ++buf[3];",
         {"\tmovlw D'3'", "\taddlw _buf", "\tmovwf FSR", "\tincf INDF, F", "\tmovf INDF, W", "\tmovwf _c"},
         {}},
        {"buf[2] = c;", {"\tmovf _c, W", "\tmovwf _buf+D'2'"}, {}},
        {"buf[i] = c;", {"\tmovf _i, W", "\taddlw _buf", "\tmovwf FSR", "\tmovf _c, W", "\tmovwf INDF"}, {}},
        {"buf[i] = 0;", {"\tmovf _i, W", "\taddlw _buf", "\tmovwf FSR", "\tmovlw D'0'", "\tmovwf INDF"}, {}},
        // The value uses FSR itself: it waits in a temporary while FSR is set.
        {"buf[i] = buf[j];",
         {"\tmovf _j, W", "\taddlw _buf", "\tmovwf FSR", "\tmovf INDF, W", "\tmovwf _code_tmp_T++++", "\tmovf _i, W",
          "\taddlw _buf", "\tmovwf FSR", "\tmovf _code_tmp_T----, W", "\tmovwf INDF"},
         {}},
        // A 16-bit index is cut to 8 bits.
        {"c = buf[w];",
         {"\tmovf _w+D'1', W", "\tmovwf _code_tmp_T++++", "$$$tmp_var_cntrl_str-1", "\tmovf _w, W", "\taddlw _buf",
          "\tmovwf FSR", "\tmovf INDF, W", "\tmovwf _c"},
         {"Warning in line 18: Possible truncation to 8-bit"}},
    });
}

TEST_F(Operands, IndirectAccessSetsIrpOnChipsWithFourBanks) {
    check(
        {
            {"c = buf[i];",
             {"\tmovf _i, W", "\taddlw _buf", "\tmovwf FSR", "\tirp _buf", "\tmovf INDF, W", "\tmovwf _c"},
             {}},
            {"buf[i] = c;",
             {"\tmovf _i, W", "\taddlw _buf", "\tmovwf FSR", "\tmovf _c, W", "\tirp _buf", "\tmovwf INDF"},
             {}},
            {"*p = c;", {"\tmovlw _p", "\tmovwf FSR", "\tmovf _c, W", "\tirp _p", "\tmovwf INDF"}, {}},
            // A constant index needs no indirection.
            {"buf[1] = c;", {"\tmovf _c, W", "\tmovwf _buf+D'1'"}, {}},
        },
        "PIC16F877");
}

TEST_F(Operands, PointersAndProgramMemory) {
    check({
        // The pointer's own symbol is the address FSR receives (a symbol, not
        // a D'' number, which the assembler would refuse).
        {"*p = c;", {"\tmovlw _p", "\tmovwf FSR", "\tmovf _c, W", "\tmovwf INDF"}, {}},
        {"*p = buf[i];",
         {"\tmovf _i, W", "\taddlw _buf", "\tmovwf FSR", "\tmovf INDF, W", "\tmovwf _code_tmp_T++++", "\tmovlw _p",
          "\tmovwf FSR", "\tmovf _code_tmp_T----, W", "\tmovwf INDF"},
         {}},
        // Without '*' a pointer is read like a scalar.
        {"c = p;", {"\tmovf _p, W", "\tmovwf _c"}, {}},
        {"c = k;", {"\tcall _k", "\tmovwf _c"}, {}},
        {"c = ~k;", {"\tcall _k", "\txorlw D'255'", "\tmovwf _c"}, {}},
        // A constant index whose element is known: the element itself.
        {"c = t[1];", {"\tmovlw D'20'", "\tmovwf _c"}, {}},
        {"c = t[i];",
         {"\tmovf _i, W", "\tmovwf _code_tmp_T++++", "\taddlw LOW(arr000+1)", "\tmovlw HIGH(arr000+1)",
          "\tbtfsc STATUS, C", "\taddlw 1", "\tmovwf PCLATH", "\tmovf _code_tmp_T----, W", "\tcall arr000",
          "\tmovwf _c"},
         {}},
        // Past the table's end the element is not known: the table is read.
        {"c = t[5];",
         {"\tmovlw D'5'", "\tmovwf _code_tmp_T++++", "\taddlw LOW(arr000+1)", "\tmovlw HIGH(arr000+1)",
          "\tbtfsc STATUS, C", "\taddlw 1", "\tmovwf PCLATH", "\tmovf _code_tmp_T----, W", "\tcall arr000",
          "\tmovwf _c"},
         {}},
    });
}

TEST_F(Operands, CallsInsideExpressions) {
    check({
        {"c = f(5);", {"\tmovlw D'5'", "\tmovwf param00_f", "\tcall _f", "\tmovwf _c"}, {}},
        {"w = g(300);",
         {"\tmovlw D'1'",
          "\tmovwf _code_tmp_T++++",
          "$$$tmp_var_cntrl_str-1",
          "\tmovlw D'44'",
          "\tmovwf param00_g",
          "\tmovf _code_tmp_T++++, W",
          "$$$tmp_var_cntrl_str-1",
          "\tmovwf param00_g+1",
          "\tcall _g",
          "$$$tmp_var_cntrl_str+1",
          "\tmovwf _code_tmp_T++++",
          "$$$tmp_var_cntrl_str-1",
          "\tmovf __ret__hibyte, W",
          "\tmovwf _code_tmp_T----",
          "$$$tmp_var_cntrl_str+2",
          "\tmovf _code_tmp_T----, W",
          "$$$tmp_var_cntrl_str-1",
          STORE_W[0],
          STORE_W[1],
          STORE_W[2],
          STORE_W[3]},
         {}},
    });
}

TEST_F(Operands, IncrementStatements) {
    check({
        {"x++;", {"\tincf _x, F"}, {}},
        {"++x;", {"\tincf _x, F"}, {}},
        {"x--;", {"\tdecf _x, F"}, {}},
        {"--x;", {"\tdecf _x, F"}, {}},
        {"w++;", {"\tincf _w, F", "\tbtfsc STATUS, Z", "\tincf _w+1, F"}, {}},
        {"w--;", {"\tmovf _w, F", "\tbtfsc STATUS, Z", "\tdecf _w+1, F", "\tdecf _w, F"}, {}},
        // a++ = b stores b, then increments a; ++a = b increments first.
        {"x++ = c;", {"\tmovf _c, W", "\tmovwf _x", "\tincf _x, F"}, {}},
        {"++x = c;", {"\tincf _x, F", "\tmovf _c, W", "\tmovwf _x"}, {}},
        // A value evaluated for nothing but its effect.
        {"x;", {"\tmovf _x, W"}, {}},
    });
}

TEST_F(Operands, LocalInitialisersRunAtTheBlocksEntry) {
    const Lines lines = statement_lines("char x;", " char a = 5;\n x = 1;\n int b = 0;\n char d = x;");
    EXPECT_EQ(lines, with_ends({"\tmovlw D'5'", "\tmovwf _a_s", "\tclrf _b_s", "\tclrf _b_s+D'1'", "\tmovf _x, W",
                                "\tmovwf _d_s", "\tmovlw D'1'", "\tmovwf _x"}));
    EXPECT_TRUE(reports().empty());
}

}  // namespace
