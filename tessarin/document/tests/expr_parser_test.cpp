#include "tessarin/document/expr_parser.h"
#include "tessarin/document/operands.h"
#include "tessarin/document/strings.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

VarManager variables_abc(std::uint8_t a, std::uint8_t b, std::uint8_t c = 0) {
    VarManager v;
    v.AddVariable("a");
    v.AddVariable("b");
    v.AddVariable("c");
    v.SetVariableValue("a", a);
    v.SetVariableValue("b", b);
    v.SetVariableValue("c", c);
    return v;
}

TEST(ExprParserCheck, ResultCodes) {
    const VarManager v = variables_abc(1, 2);
    const struct {
        const char* text;
        int code;
    } cases[] = {
        {"", EXPR_EMPTY},
        {"(a", EXPR_BRACKETS},
        {"a)", EXPR_BRACKETS},
        {"()", EXPR_SYNTAX},
        {"(a +)", EXPR_SYNTAX},  // an operator closed in without its right operand
        {"a + (b -) * 2", EXPR_SYNTAX},
        {"(a AND)", EXPR_SYNTAX},
        {"(a <=) - 1", EXPR_SYNTAX},
        {"(NOT)", EXPR_SYNTAX},
        {"a +", EXPR_SYNTAX},
        {"+ a", EXPR_SYNTAX},
        {"a -", EXPR_SYNTAX},
        {"a <= b", EXPR_OK},
        {"a == b", EXPR_SYNTAX},
        {"a != b", EXPR_SYNTAX},
        {"a < = b", EXPR_SYNTAX},
        {"a % b", EXPR_SYNTAX},
        {"a & b", EXPR_SYNTAX},
        {"~a", EXPR_SYNTAX},
        {"a AND b", EXPR_OK},
        {"aANDb", EXPR_UNDEFINED_VARIABLE},  // one operand, a name
        {"ANDY", EXPR_UNDEFINED_VARIABLE},
        {"and", EXPR_UNDEFINED_VARIABLE},
        {"q + 1", EXPR_UNDEFINED_VARIABLE},
        {"x - - y", EXPR_UNDEFINED_VARIABLE},
        {"a - - b", EXPR_OK},
        {"256", EXPR_SYNTAX},
        {"255", EXPR_OK},
        {"'A'", EXPR_OK},
        {"'\\'", EXPR_SYNTAX},  // C would not take these as written
        {"'''", EXPR_SYNTAX},
        {"'AB'", EXPR_SYNTAX},
        {"a b", EXPR_SYNTAX},  // two operands in a row
        {"a (b)", EXPR_SYNTAX},
        {"a NOT b", EXPR_SYNTAX},
        {"(a) b", EXPR_SYNTAX},
        {"NOT NOT a", EXPR_OK},
        {"-(-a)", EXPR_OK},
        {"((a))", EXPR_OK},
        {"a\t+\nb", EXPR_OK},
        {"a $ b", EXPR_SYNTAX},
        {"abcdefghijabcdefghijabcdefghij12", EXPR_UNDEFINED_VARIABLE},  // 32 characters: a name
        {"abcdefghijabcdefghijabcdefghij123", EXPR_SYNTAX},
    };
    for (const auto& c : cases) {
        KVExprParser parser;
        EXPECT_EQ(parser.Parse(c.text, &v), c.code) << c.text;
    }
    // Without a list every well-formed name is a variable.
    KVExprParser parser;
    EXPECT_EQ(parser.Parse("q + 1", nullptr), EXPR_OK);
}

TEST(ExprParserCheck, NinetyNineTokensAndNoMore) {
    std::string text = "a";
    for (int i = 0; i < 49; ++i) text += " + 1";  // 99 tokens
    KVExprParser parser;
    EXPECT_EQ(parser.Parse(text, nullptr), EXPR_OK);
    EXPECT_EQ(parser.Parse(text + " + 1", nullptr), EXPR_SYNTAX);
    std::string deep(200, '(');
    EXPECT_EQ(parser.Parse(deep + "a" + std::string(200, ')'), nullptr), EXPR_SYNTAX);
}

TEST(ExprParserCheck, ResultTextsComeFromTheStringTable) {
    EXPECT_EQ(expr_result_string_id(EXPR_OK), 0);
    EXPECT_STREQ(tessarin_string(expr_result_string_id(EXPR_SYNTAX)), "a syntax error.");
    EXPECT_STREQ(tessarin_string(expr_result_string_id(EXPR_EMPTY)), "an empty expression.");
    EXPECT_STREQ(tessarin_string(expr_result_string_id(EXPR_BRACKETS)), "a mismatch of parenthesis pairs.");
}

TEST(ExprParserEvaluate, ValuesAndCycles) {
    const struct {
        const char* text;
        std::uint8_t a, b, c;
        unsigned value;
        std::uint32_t cycles;
    } cases[] = {
        {"- 1", 0, 0, 0, 255, 2},
        {"3 - 5", 0, 0, 0, 254, 3},
        {"200 + 100", 0, 0, 0, 44, 5},
        {"7 / 2", 0, 0, 0, 3, 143},
        {"7 MOD 2", 0, 0, 0, 1, 152},
        {"1 << 8", 0, 0, 0, 0, 5},
        {"1 << 7", 0, 0, 0, 128, 5},
        {"255 >> 7", 0, 0, 0, 1, 5},
        {"1 << 33", 0, 0, 0, 2, 5},  // the count is taken modulo 32
        {"NOT 0", 0, 0, 0, 255, 2},
        {"'A'", 0, 0, 0, 65, 1},
        {"010 + 1", 0, 0, 0, 11, 5},  // decimal whatever zeros lead
        {"09", 0, 0, 0, 9, 1},
        {"0255", 0, 0, 0, 255, 1},
        {"a < b + 1", 1, 2, 0, 2, 11},  // one precedence for the low operators: (a < b) + 1
        {"a + b * 2", 1, 2, 0, 5, 92},
        {"a = 1 OR b = 2", 1, 2, 0, 0, 14},  // ((a = 1) OR b) = 2
        {"a - - b", 10, 3, 0, 13, 4},
        {"a <> b", 4, 4, 0, 0, 7},
        {"a >= b", 4, 4, 0, 1, 7},
        {"a XOR b AND c", 0xF0, 0xFF, 0x0F, 0x0F, 3},
        {"a / 0", 9, 0, 0, 255, 143},  // as the chip's routine answers
        {"a MOD 0", 9, 0, 0, 9, 152},
        {"(a + b) * c", 100, 100, 3, 88, 92},
        {"NOT (a AND 15)", 0x3C, 0, 0, 0xF3, 3},
        {"a * b - (c MOD 7)", 16, 17, 20, 10, 241},
    };
    for (const auto& c : cases) {
        const VarManager v = variables_abc(c.a, c.b, c.c);
        KVExprParser parser;
        ASSERT_EQ(parser.Parse(c.text, &v), EXPR_OK) << c.text;
        std::uint32_t cycles = 0;
        EXPECT_EQ(parser.Evaluate(c.text, &v, cycles), c.value) << c.text;
        EXPECT_EQ(cycles, c.cycles) << c.text;
    }
}

// The program read once from a text evaluates as the parser evaluates the
// text, value and cycles, on texts written at random from every kind of
// token (well formed or not, with names that are no variable and numbers
// out of range) and the variables' values at random, and on a text whose
// name stops being a variable.
TEST(ExprProgram, EvaluatesAsTheParserDoes) {
    const char* const pieces[] = {"a",  "b", "c",  "q",   "aANDb", "0",   "1",   "7",  "255", "256", "'A'",
                                  "09", "+", "-",  "*",   "/",     "MOD", "<<",  ">>", "<",   "<=",  ">",
                                  ">=", "=", "<>", "AND", "OR",    "XOR", "NOT", "(",  ")",   "(",   ")"};
    std::mt19937 random(20261218);
    for (int n = 0; n < 20000; ++n) {
        std::string text;
        const int count = 1 + static_cast<int>(random() % 14);
        for (int i = 0; i < count; ++i) {
            if (!text.empty() && random() % 3 != 0) text += random() % 5 == 0 ? "\t" : " ";
            text += pieces[random() % std::size(pieces)];
        }
        const VarManager v = variables_abc(static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                                           static_cast<std::uint8_t>(random()));
        KVExprParser parser;
        std::uint32_t parser_cycles = 12345;
        const unsigned expected = parser.Evaluate(text, &v, parser_cycles);
        const KVExprProgram program(text);
        std::uint32_t cycles = 12345;
        ASSERT_EQ(program.Evaluate(v, cycles), expected) << text;
        ASSERT_EQ(cycles, parser_cycles) << text;
        // The check before a compile or a simulation names a reason for
        // every text the parser refuses, and the C is written of every
        // text it takes.
        KVExprParser checker;
        const std::string problem = checker.compile_problem(text);
        if (checker.Parse(text, nullptr) != EXPR_OK) {
            ASSERT_NE(problem, "") << text;
        } else {
            ASSERT_NE(checker.GenerateC(text), "") << text;
        }
    }
    // Read while "c" was a variable, evaluated after it is gone.
    const KVExprProgram program("a + c");
    VarManager without_c;
    without_c.AddVariable("a");
    without_c.SetVariableValue("a", 3);
    std::uint32_t cycles = 1;
    EXPECT_EQ(program.Evaluate(without_c, cycles), 0);
    EXPECT_EQ(cycles, 0u);
    without_c.AddVariable("c");
    without_c.SetVariableValue("c", 4);
    EXPECT_EQ(program.Evaluate(without_c, cycles), 7);
    EXPECT_EQ(cycles, 5u);
}

TEST(ExprParserNames, UsesNameComparesEveryTokenExactly) {
    KVExprParser parser;
    EXPECT_TRUE(parser.UsesName("a + count_1", "count_1"));
    EXPECT_FALSE(parser.UsesName("a + count_1", "count"));
    EXPECT_FALSE(parser.UsesName("a + Count_1", "count_1"));
    EXPECT_TRUE(parser.UsesName("a AND b", "AND"));
    EXPECT_TRUE(parser.UsesName("x + (y", "y"));  // tokens before a failure count
}

TEST(ExprParserC, FullyBracketedAndKeptToEightBits) {
    const struct {
        const char* text;
        const char* c;
    } cases[] = {
        {"a+1", "(TSV_a + 1)"},
        {"x = -y", "(TSV_x == (0 - TSV_y))"},
        {"NOT (a AND 15)", "(~(TSV_a & 15))"},
        {"a", "TSV_a"},
        {"((a))", "TSV_a"},
        {"'A'", "'A'"},
        {"1a <> 7", "(TSV_1a != 7)"},
        {"a MOD b XOR c OR d", "(((TSV_a % TSV_b) ^ TSV_c) | TSV_d)"},
        {"a < b + 1", "((TSV_a < TSV_b) + 1)"},
        {"a + b < c", "(((TSV_a + TSV_b) & 255) < TSV_c)"},
        {"a * b / 3", "(((TSV_a * TSV_b) & 255) / 3)"},
        {"a << 2 >> 1", "((TSV_a << 2) >> 1)"},  // a char's shift keeps 8 bits
        {"(a + b) << 2 > c", "(((((TSV_a + TSV_b) & 255) << 2) & 255) > TSV_c)"},
        {"a - b - c", "((TSV_a - TSV_b) - TSV_c)"},
        {"NOT (a + b)", "(~(TSV_a + TSV_b))"},
        {"NOT (a + b) = 0", "(((~(TSV_a + TSV_b)) & 255) == 0)"},
        {"- a * 2", "((0 - TSV_a) * 2)"},
        // Numbers in decimal; what constants alone give, as its value.
        {"a + 010", "(TSV_a + 10)"},
        {"3 - 5 + a", "(254 + TSV_a)"},
        {"'z' - 0177 + a", "(201 + TSV_a)"},
        {"a - 'z'", "(TSV_a - 'z')"},
        {"'z' - 177 = a", "(201 == TSV_a)"},
        {"NOT 0", "255"},
        {"a + 5 / 0", "(TSV_a + 255)"},  // as the chip's routine answers, not the compiler's refusal
        {"a << 33", "(TSV_a << 1)"},     // the count modulo 32
        {"a >> (30 + 10)", "(TSV_a >> 8)"},
    };
    for (const auto& c : cases) {
        KVExprParser parser;
        EXPECT_EQ(parser.GenerateC(c.text), c.c) << c.text;
    }
}

TEST(ExprParserC, ConditionsAreKeptToEightBitsAtTheTop) {
    const struct {
        const char* text;
        const char* c;
    } cases[] = {
        {"a + b", "((TSV_a + TSV_b) & 255)"},
        {"a * 2", "((TSV_a * 2) & 255)"},
        {"NOT (a + b)", "((~(TSV_a + TSV_b)) & 255)"},
        {"a AND b", "(TSV_a & TSV_b)"},
        {"a << 1", "(TSV_a << 1)"},
        {"a", "TSV_a"},
    };
    for (const auto& c : cases) {
        KVExprParser parser;
        EXPECT_EQ(parser.generate_condition_c(c.text), c.c) << c.text;
    }
}

// The check names the lines with the reason and the advice the user
// can follow; what the compiler takes passes.
TEST(ExprParserC, CompileProblemNamesWhatTheCompilerRefuses) {
    const struct {
        const char* text;
        const char* reason;  // a part of the reason, or "" for none
    } cases[] = {
        {"x * 2 - 1", "subtract"},
        {"1 << x", "places to shift"},
        {"x + 100 < 50", "compare"},
        {"a + b > 10", "compare"},
        {"-(a + b)", "negate"},
        {"(a + b) AND (c * 2)", "combine"},
        {"(a + b) = (c + 1)", "combine"},
        {"a + b = c", ""},
        {"(a + b) AND c", ""},
        {"x * 2", ""},
        {"1 << 3 + x", ""},
        {"(100 + 100) - x", ""},  // constants alone are calculated first
        {"a << (1 + 2)", ""},
        // A stored line in C's words is named with the word to write.
        {"x % 2", "a syntax error: use MOD for the remainder"},
        {"x || y", "a syntax error: use OR"},
        // A stored line with an operator closed in without its operand
        // stops the compile and the simulation alike.
        {"(a +) * 2", "a syntax error"},
    };
    for (const auto& c : cases) {
        KVExprParser parser;
        const std::string problem = parser.compile_problem(c.text);
        if (*c.reason == 0) {
            EXPECT_EQ(problem, "") << c.text;
        } else {
            EXPECT_NE(problem.find(c.reason), std::string::npos) << c.text << ": " << problem;
        }
    }
}

}  // namespace
