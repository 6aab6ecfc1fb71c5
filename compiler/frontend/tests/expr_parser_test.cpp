// The expression parser and the generation step: precedence and
// associativity as the order of the generators' calls, constant folding, the
// operands the generators receive, and the messages of bad expressions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/frontend/parser/expression.h"
#include "expr_test_support.h"

namespace {

using zek_test::RecordingTarget;
using zek_test::StatementFixture;
using Lines = std::vector<std::string>;
using Reports = std::vector<std::string>;

const char DECLARATIONS[] =
    "char a, b, c, x;\nint w, v;\nchar buf[4];\nchar *p;\nconst char k = 1;\nconst char t[] = {1, 2};\n"
    "char f(char p)\n{\n return p;\n}\nvoid h(void)\n{\n}\nchar none(void)\n{\n return 1;\n}\n";
// The line of the statement in the reports.
const char LINE[] = "line   21: ";

// Looks at the parser from two sides. calls() swaps in a recording target and shows which
// generators ran, in which order and with which operands; folded() keeps the normal target and
// works a constant back out of the written instructions. Both compile a whole statement through
// statement_lines, so reports() afterwards speaks of that statement.
class Expressions : public StatementFixture {
protected:
    // Compiles `c = <expression>;` with the recording target: its calls.
    std::vector<std::string> calls(const std::string& expression, const char* target_name = "w") {
        // The target is handed to statement_lines and not deleted here; the read of its calls
        // afterwards needs it to be still alive.
        auto* target = new RecordingTarget;
        // The default target w has 16 bits, so a 16-bit result is stored without a truncation
        // warning and the tests can expect an empty report list.
        statement_lines(DECLARATIONS, std::string(" ") + target_name + " = " + expression + ";", target);
        return target->calls;
    }
    // The value a constant expression folds to, read from the two loads of a
    // 16-bit store.
    unsigned folded(const std::string& expression) {
        const Lines plain = statement_lines(DECLARATIONS, " w = " + expression + ";");
        // Reads the decimal number after D', where stoul stops at the closing quote. A line
        // without such a number counts as 0.
        auto number = [](const std::string& line) {
            const std::size_t at = line.find("D'");
            return at == std::string::npos ? 0u : static_cast<unsigned>(std::stoul(line.substr(at + 2)));
        };
        // Too few lines mean that no 16-bit store was written. The value returned lies above
        // 65535, so it cannot equal an expected result.
        if (plain.size() < 4) return 0xFFFFFFFFu;
        // A leading clrf means that the high byte is 0. The bookkeeping line for the temporary
        // follows it, and the load of the low byte is the third line.
        if (plain[0].rfind("\tclrf", 0) == 0) return number(plain[2]);
        // Otherwise the high byte is loaded first and stored in a temporary, and the low byte
        // comes fourth. For ~5 the loads are 255 and 250, and 255 * 256 + 250 = 65530.
        return number(plain[0]) * 256 + number(plain[3]);
    }
};

TEST_F(Expressions, PrecedenceAndAssociativity) {
    // The expected calls stand in the order in which they are made. An operand that is itself a
    // result appears as the text of its own call, so the nesting shows what was bound to what.
    struct Case {
        const char* expression;
        std::vector<std::string> calls;
    };
    // Operators of one level run from left to right, and the levels are wider than in C. && and ||
    // share one, so a || b && x means (a || b) && x; == and < share one, and so do & and |. As in
    // C, shifts bind looser than + and *. An empty list means that everything folded and no
    // generator was called.
    const std::vector<Case> cases = {
        {"a - b - x", {"SUB(_a,_b)", "SUB(SUB(_a,_b),_x)"}},
        {"a && b || x", {"LAND(_a,_b)", "LOR(LAND(_a,_b),_x)"}},
        {"a || b && x", {"LOR(_a,_b)", "LAND(LOR(_a,_b),_x)"}},
        {"a == b < x", {"EQ(_a,_b)", "BORROW(EQ(_a,_b),_x)"}},
        // The bitwise level binds tighter than the comparisons.
        {"a & b == x", {"AND(_a,_b)", "EQ(AND(_a,_b),_x)"}},
        {"a | b & x", {"OR(_a,_b)", "AND(OR(_a,_b),_x)"}},
        {"a + b * x", {"MUL(_b,_x)", "ADD(_a,MUL(_b,_x))"}},
        {"(a * b) + (x * c)", {"MUL(_a,_b)", "MUL(_x,_c)", "ADD(MUL(_a,_b),MUL(_x,_c))"}},
        {"a + b << 1", {"ADD(_a,_b)", "SHL(ADD(_a,_b),1)"}},
        {"a << 1 + b", {"ADD(1,_b)", "SHL(_a,ADD(1,_b))"}},
        // A compound assignment is a comparison-level operator.
        {"a + b <<= 1", {"ADD(_a,_b)", "SHL=(ADD(_a,_b),1)"}},
        {"a & b ^= x", {"AND(_a,_b)", "XOR=(AND(_a,_b),_x)"}},
        // Relational operators: < and > borrow, >= and <= do not; > and <=
        // swap their operands.
        {"a < b", {"BORROW(_a,_b)"}},
        {"a > b", {"BORROW(_b,_a)"}},
        {"a >= b", {"NOBORROW(_a,_b)"}},
        {"a <= b", {"NOBORROW(_b,_a)"}},
        {"a != b", {"NE(_a,_b)"}},
        {"a / b % x", {"DIV(_a,_b)", "MOD(DIV(_a,_b),_x)"}},
        {"a >> 2", {"SHR(_a,2)"}},
        {"a |= 4", {"OR=(_a,4)"}},
        {"a &= b", {"AND=(_a,_b)"}},
        {"a >>= 1", {"SHR=(_a,1)"}},
        // Pending increments travel with their variable to the generator.
        {"x++ + b", {"ADD(_x++,_b)"}},
        {"++x - b", {"SUB(++_x,_b)"}},
        {"a + x--", {"ADD(_a,_x--)"}},
        // Parentheses and the unary operators around them.
        {"!(a)", {"NOT(_a)"}},
        {"~(a + b)", {"ADD(_a,_b)", "COMP(ADD(_a,_b))"}},
        {"!(a == b) && x", {"EQ(_a,_b)", "NOT(EQ(_a,_b))", "LAND(NOT(EQ(_a,_b)),_x)"}},
        // Operands that are code: their lines reach the generator.
        {"!a + 1", {"ADD(BOOLVAR(_a,8),1)"}},
        {"buf[2] + a", {"ADD(\tmovf _buf+D'2', W,_a)"}},
        {"k + a", {"ADD(\tcall _k,_a)"}},
        {"f(1) + a", {"ADD(\tmovlw D'1'|\tmovwf param00_f|\tcall _f,_a)"}},
        // An operator whose operands are numbers folds, at any depth.
        {"a + (3 + 4)", {"ADD(_a,7)"}},
        {"(1 + 2) + 3", {}},
        {"a - (2 * (3 - 1))", {"SUB(_a,4)"}},
        {"(a + 1) - (5 - 3)", {"ADD(_a,1)", "SUB(ADD(_a,1),2)"}},
        {"a + ~5", {"ADD(_a,65530)"}},
        {"a + ~(5 - 3)", {"ADD(_a,65533)"}},
        // A variable divided by 0 is left to the code, as by a variable.
        {"a / 0", {"DIV(_a,0)"}},
        {"a % (3 - 3)", {"MOD(_a,0)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        EXPECT_EQ(calls(c.expression), c.calls);
        // Operators grouped differently from C are accepted silently, so the calls are the sole
        // evidence of the grouping.
        EXPECT_EQ(reports(), Reports{});
    }
}

TEST_F(Expressions, TheResultIsBroughtToTheTargetsWidth) {
    // The generator's result (16 bits for a sum) stored into 8 bits warns;
    // an 8-bit result stored into 16 bits gets a cleared high byte.
    EXPECT_EQ(statement_lines(DECLARATIONS, " c = a + b;", new RecordingTarget),
              with_ends({"ADD(_a,_b)", "\tmovwf _c"}));
    // The recording target gives a sum of two 8-bit variables as 16 bits, and c has 8.
    EXPECT_EQ(reports(), (Reports{"Warning in line 21: Possible truncation to 8-bit"}));
    // The low byte is still in W while the high byte is prepared; clrf works on the temporary
    // alone and leaves W as it is. The temporary is then read back for the upper half of w.
    EXPECT_EQ(statement_lines(DECLARATIONS, " w = a - b;", new RecordingTarget),
              with_ends({"SUB(_a,_b)", "\tclrf _code_tmp_T++++", "$$$tmp_var_cntrl_str-1", "\tmovwf _w",
                         "\tmovf _code_tmp_T++++, W", "\tmovwf _w+D'1'", "$$$tmp_var_cntrl_str-1"}));
    EXPECT_EQ(reports(), Reports{});
}

TEST_F(Expressions, StoredComparisonsAreOneOrZeroAtEveryLevel) {
    // The target may shorten `!= 0` so that it leaves the tested value; a
    // stored result must be 1 or 0, so the shortening is never asked for.
    for (std::int16_t level : {0, 1, 2}) {
        SCOPED_TRACE(level);
        m_options.m_opt_level = level;
        auto* target = new RecordingTarget;
        statement_lines(DECLARATIONS, " c = (a != 0);\n w = (a == b) + (a != 0);", target);
        // One entry for each of the three comparisons, in source order. The level passed on is the
        // optimisation level capped at 1, so the levels 0, 1 and 2 give 0, 1 and 1.
        EXPECT_EQ(target->equality_levels,
                  (std::vector<int>{level > 1 ? 1 : level, level > 1 ? 1 : level, level > 1 ? 1 : level}));
    }
    // A value only tested for zero may be shortened at the whole expression,
    // never inside it.
    m_options.m_opt_level = 2;
    // The expression is now compiled directly rather than as a statement, because the truth-value
    // flag has to be set on the CExpression itself. The variable a therefore has to be declared by
    // hand in a scope that becomes the parent of each expression.
    auto* target = new RecordingTarget;
    make_compiler(target);
    CExpression scope(new CNamedList("s"), &compiler(), 0, 0);
    auto* a = new CVariable(8, "a", nullptr);
    ASSERT_EQ(scope.add_variable(a), 1);
    for (const char* text : {"a != 0", "(a != 0) & (a != 1)"}) {
        SCOPED_TRACE(text);
        // Both texts use the same target, so the levels of the first must not remain for the
        // second.
        target->equality_levels.clear();
        CTokenList list;
        std::int32_t line = 0;
        CConditionStack stack;
        // The added semicolon gives the expression the end that a statement would have.
        ASSERT_EQ(preprocess(&list, (std::string(text) + ";").c_str(), &line, 0, 1, 0, &stack), 1);
        CExpression e(new CNamedList(nullptr), &scope, 8, 0);
        // This has to come before compile, which chooses the level while it generates the
        // comparison.
        e.set_truth_value_only(true);
        CListNode* cursor = next_node(&list);
        ASSERT_EQ(e.compile(&cursor, &m_options), 1);
        // Inside & the operands must be real ones and zeros. With a = 2 a shortened a != 0 would
        // leave 2, a != 1 gives 1, and 2 & 1 is 0 although both are true. Alone, the 2 serves as
        // well as a 1, so level 2 is allowed.
        if (std::string(text) == "a != 0")
            EXPECT_EQ(target->equality_levels, std::vector<int>{2});
        else
            EXPECT_EQ(target->equality_levels, (std::vector<int>{1, 1}));
    }
}

TEST_F(Expressions, ConstantFolding) {
    struct Case {
        const char* expression;
        unsigned value;
    };
    // Results are unsigned and cut to 16 bits: 300 * 300 is 90000, less 65536 gives 24464, and 2 -
    // 3 wraps to 65535. Comparisons are unsigned too, so 32768 < 1 is 0. The last case is 17 - 20,
    // which wraps to 65533. A shifted value may outgrow 8 bits, as 255 << 1 gives 510, as long as
    // the count stays below the width of the constant.
    const std::vector<Case> cases = {
        {"1 + 2", 3},
        {"2 - 3", 65535},
        {"300 * 300", 24464},
        {"7 / 2", 3},
        {"7 % 4", 3},
        {"~5", 65530},
        {"!(5)", 0},
        {"!(0)", 1},
        {"6 & 3", 2},
        {"6 | 3", 7},
        {"6 ^ 3", 5},
        {"1 && 0", 0},
        {"2 && 3", 1},
        {"0 || 0", 0},
        {"0 || 7", 1},
        {"3 >= 3", 1},
        {"3 <= 2", 0},
        {"2 < 3", 1},
        {"3 > 2", 1},
        {"3 == 3", 1},
        {"3 != 3", 0},
        {"65535 > 1", 1},
        {"32768 < 1", 0},
        {"1 << 4", 16},
        {"256 >> 4", 16},
        {"255 << 1", 510},
        {"256 << 7", 32768},
        {"32768 >> 15", 1},
        // A count that reaches the constant's width shifts everything out
        // (8 bits below 256, else 16), also past 31.
        {"1 << 8", 0},
        {"128 >> 8", 0},
        {"256 << 8", 0},
        {"32768 >> 16", 0},
        {"1 << 33", 0},
        {"32768 >> 33", 0},
        {"4096 << 40", 0},
        // Numbers fold in 16 bits at any depth, as at the first level.
        {"0 - (5 - 3)", 65534},
        {"(5 - 3) - 3", 65535},
        {"~(5 - 3)", 65533},
        {"~(300 - 100)", 65335},
        {"(1 + 2) * (300 - 1)", 897},
        {"!((2 - 2))", 1},
        {"((1 << 4) | 1) - (40 / (3 - 1))", 65533},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        // An expression that fails to compile is caught here as well, since folded() then returns
        // a number that no case expects.
        EXPECT_EQ(folded(c.expression), c.value);
    }
}

TEST_F(Expressions, DivisionByZeroIsReportedAndCompilingGoesOn) {
    // The second report shows that the first error did not end the compilation, and the plain
    // assignment at the end must add none.
    statement_lines(DECLARATIONS, " c = 8 / 0;\n x = 9 % 0;\n a = 1;");
    // At the lines of the statements.
    EXPECT_EQ(reports(), (Reports{"line   21: Divide by Zero", "line   22: Divide by Zero"}));
}

// A division of numbers by a 0 worked out from numbers is refused wherever
// it stands, under another operator too.
TEST_F(Expressions, ADivisionOfNumbersByZeroIsRefusedAtAnyDepth) {
    // The zeros come from folding, except in the third statement. The divisions stand as the right
    // operand of a sum, alone, and two levels deep, and % gets the same message as /. A variable
    // divided by zero is not refused; the precedence cases expect it to reach the generator.
    statement_lines(DECLARATIONS,
                    " w = a + 100 / (3 - 3);\n c = x + 7 % (1 - 1);\n c = (5 - 1) / 0;\n"
                    " w = (2 * (4 / (2 - 2))) + 1;");
    EXPECT_EQ(reports(), (Reports{"line   21: Divide by Zero", "line   22: Divide by Zero", "line   23: Divide by Zero",
                                  "line   24: Divide by Zero"}));
}

TEST_F(Expressions, BadExpressionsGetOneReportEach) {
    struct Case {
        const char* statement;
        std::string report;
    };
    // As a std::string the prefix can be joined to the literals below with +, which two character
    // arrays do not allow.
    const std::string L = LINE;
    // An empty report marks a statement that has to compile without any message, such as f(1);
    // beside the refused x(1); and q(1);. The texts are compared whole, so a changed wording in
    // the parser has to be changed here too.
    const std::vector<Case> cases = {
        {"c = -5;", L + "General error: unary minus is not part of the language; write 0 - x"},
        {"c = -x;", L + "General error: unary minus is not part of the language; write 0 - x"},
        {"x += 1;", L + "General error: '+=' is not an operator; write x = x + ..."},
        {"c = !5;", L + "Unexpected unar operation: '!' before a number needs a parenthesis: write !(5)"},
        {"c = ++5;", L + "Unexpected unar operation: '++' stands only before a variable (++v)"},
        {"c = --(x);", L + "Unexpected unar operation: '--' stands only before a variable (++v)"},
        {"c = ++x++;", L + "Unexpected unar operation: a variable takes one operator, before or after it; write its "
                           "'++' or '--' as a statement of its own (v++;)"},
        {"c = ~x++;", L + "Unexpected unar operation: a variable takes one operator, before or after it; write its "
                          "'++' or '--' as a statement of its own (v++;)"},
        {"c = !f(1);", L + "Unexpected unar operation: a call inside an expression takes no prefix operator; write "
                           "!(f(...))"},
        {"c = ~getchar();", L + "Unexpected unar operation: a call inside an expression takes no prefix operator; "
                                "write ~(getchar(...))"},
        {"c = ~~x;", L + "General error: an operand takes one prefix operator at most; put the inner one in "
                         "parentheses: ~(~a)"},
        {"c = 10u;", L + "Unexpected type: a number takes no suffix ('u' after the number 10 is a name of its own); "
                         "write the number alone"},
        {"c = 0X1F;", L + "Unexpected type: 0X1F is the number 0 and then the name X1F: a hexadecimal number begins "
                          "with 0x, the x in lower case (0x1F)"},
        {"c = 09;", L + "Unexpected type: two numbers stand side by side (a number that begins with 0 is octal, "
                        "with the digits 0 to 7: 09 is 0 and then 9); write one number, without a leading 0"},
        {"c = x->y;", L + "General error: '->' (a member of a struct) is not part of the language; write a variable "
                          "for each member"},
        {"c = (a + b;", L + "General error: ')' is missing before ';'"},
        {"c = (a + b];", L + "Unbalanced parenthesis"},
        {"c = a);", L + "Invalid last token"},
        {"c = a b;", L + "Unexpected type"},
        {"c = a +;", L + "General error: an operand is missing before ';'"},
        {"c = q;", L + "Undefined identifier 'q'"},
        {"q = 1;", L + "Undefined identifier 'q'"},
        {"~x = 1;", L + "Undefined identifier '~'"},
        {"k = 1;", L + "Variable 'k' was declared as const. It can not be assigned"},
        {"t[1] = 1;", L + "Variable 't' was declared as const. It can not be assigned"},
        {"c = ++k;", L + "Operation can not be used by const variable"},
        {"k++;", L + "Operation can not be used by const variable"},
        {"buf++;", L + "Operation can not be used by const variable"},
        {"++buf[1] = 2;", L + "Operation can not be used by const variable"},
        {"buf[1]++ = 2;", L + "'=' expected"},
        {"c = buf[a]++;", L + "Unexpected type: a postfix '++' or '--' stands only after a variable; for an array "
                              "element write ++a[i];"},
        {"c = buf;", L + "'[' expected"},
        {"c = buf[a;", L + "']' expected"},
        {"buf[1 = 2;", L + "Unexpected type"},
        {"buf[1;", L + "']' expected"},
        {"buf[1] 2;", L + "Unexpected type"},
        {"c = t[1][0];", L + "Unexpected type: an array has one index; write one array of all its elements and "
                             "index it once (char m[4]; m[2 * i + j])"},
        {"c = x @ 4;", L + "Unexpected type: '@' stands only in a declaration, where it places a variable or a "
                           "function at an address (char x @ 0x20;)"},
        {"c = x();", L + "Unexpected type"},
        {"c = f(1, 2);", L + "Error in function call, ')' expected. (f( char ))"},
        {"c = f();", L + "General error: an operand is missing before ')'"},
        {"c = h();", L + "Return type of function h is void"},
        {"c = none(1);", L + "Error in function call, ')' expected. (none( void ))"},
        {"c = getchar();", ""},
        {"f(1);", ""},
        {"x(1);", L + "Unexpected variable 'x'"},
        {"q(1);", L + "Unexpected identifier 'q'"},
        {"x;;", ""},
        {"++5;", L + "Variable or function expected"},
        {"* 5 = 1;", L + "Identifier expected"},
        {"**p = 1;", L + "Only one level of pointers is supported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        statement_lines(DECLARATIONS, std::string(" ") + c.statement);
        // The complete list is compared, so a follow-up message after the first error fails the
        // case just as a missing one does.
        EXPECT_EQ(reports(), c.report.empty() ? Reports{} : Reports{c.report});
    }
}

TEST_F(Expressions, AnExpressionAtTheEndOfTheFile) {
    make_compiler();
    // The source is given whole because statement_lines would add text after the statement. It
    // breaks off in its fourth line, where an operand is due, and the parser must stop there with
    // a single report.
    compile("char c;\nvoid s(void)\n{\n c = 1 +");
    EXPECT_EQ(reports(), (Reports{"line    4: Unexpected end of file"}));
}

TEST_F(Expressions, LongAndDeepExpressionsAreSafe) {
    // 2000 operands in one sum: one generator call each, no report.
    std::string sum = "a";
    // A chain of operators on one level is not nesting, so its length must not run into the
    // nesting limit. 2000 operands have 1999 plus signs between them, hence the number of calls.
    for (int i = 1; i < 2000; ++i) sum += " + a";
    EXPECT_EQ(calls(sum).size(), 1999u);
    EXPECT_EQ(reports(), Reports{});

    // Nesting past the limit is refused once, however deep it goes.
    for (int depth : {MAX_EXPRESSION_NESTING + 10, 5000}) {
        SCOPED_TRACE(depth);
        const std::string parens = std::string(depth, '(') + "a" + std::string(depth, ')');
        // The recorded calls are of no interest here, only the reports. One depth lies just past
        // the limit and the other is fixed at 5000, to show that the refusal is not repeated for
        // each open level.
        calls(parens);
        EXPECT_EQ(reports(), (Reports{std::string(LINE) + "Expression is nested too deeply"}));
        std::string index = "a";
        // Builds the index from the inside out: depth 2 gives buf[buf[a]]. Indexes nest through
        // brackets instead of parentheses and need the same limit.
        for (int i = 0; i < depth; ++i) index = "buf[" + index + "]";
        calls(index);
        EXPECT_EQ(reports(), (Reports{std::string(LINE) + "Expression is nested too deeply"}));
    }
    // Within the limit the same forms compile.
    const std::string parens = std::string(100, '(') + "a" + std::string(100, ')');
    // A depth of 100 has to stay within MAX_EXPRESSION_NESTING; lowering the limit beneath it
    // makes this check fail.
    calls(parens);
    EXPECT_EQ(reports(), Reports{});
}

}  // namespace
