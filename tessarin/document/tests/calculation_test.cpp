/*
 * Checks a calculation line from its typed text through simulation, generated C and storage, and
 * then the bit and hexadecimal helpers. Parsing needs the known variables, since both sides of the
 * equals sign are checked against them. What a line reports afterwards must follow the expression
 * it currently holds, so one line is given several expressions in turn and compared with a new
 * parser each time.
 */
#include "tessarin/document/calculation.h"
#include "tessarin/document/archive.h"
#include "tessarin/document/expr_parser.h"

#include <gtest/gtest.h>

namespace {

VarManager variables_xy() {
    VarManager v;
    v.AddVariable("x");
    v.AddVariable("y");
    return v;
}

// The two sides are stored separately: a target that was read stays even when the line is refused,
// as 5 does in "5 = x", while the expression is kept only from a line that parses. "0" and "" are
// the values of a line never filled.
TEST(CalculationLine, ParseSplitsAtTheFirstEqualsSign) {
    const VarManager v = variables_xy();
    const struct {
        const char* line;
        int code;
        const char* target;      // the target's text afterwards
        const char* expression;  // the expression afterwards
    } cases[] = {
        {"x = y + 1", EXPR_OK, "x", "y + 1"}, {"  x   =   y  ", EXPR_OK, "x", "y"},
        {"x + 1", EXPR_NO_EQUALS, "0", ""},   {"5 = x", EXPR_BAD_TARGET, "5", ""},
        {"= x", EXPR_SYNTAX, "0", ""},        {"q = 1", EXPR_UNDEFINED_VARIABLE, "q", ""},
        {"x == 1", EXPR_SYNTAX, "x", ""},  // the right side "= 1" goes to the parser
        {"x = ", EXPR_EMPTY, "x", ""},        {"x = z", EXPR_UNDEFINED_VARIABLE, "x", ""},
    };
    for (const auto& c : cases) {
        // A new line for each case, as leftovers from the case before would hide what a failed
        // parse leaves untouched.
        Calculation line;
        EXPECT_EQ(line.Parse(c.line, v), c.code) << c.line;
        EXPECT_EQ(line.target().GetText(), c.target) << c.line;
        EXPECT_EQ(line.expression(), c.expression) << c.line;
    }
}

TEST(CalculationLine, SimulatesWritesCAndNamesItsVariables) {
    VarManager v = variables_xy();
    Calculation line;
    ASSERT_EQ(line.Parse("x = 3", v), EXPR_OK);
    EXPECT_EQ(line.Simulate(v), 2u);  // the constant (1) and the store (1)
    EXPECT_EQ(v.GetVariableValue("x"), 3);

    ASSERT_EQ(line.Parse("y = x * 100 + 1", v), EXPR_OK);
    // Uses the x = 3 stored by the simulation above, so the order of the two parts matters.
    EXPECT_EQ(line.Simulate(v), 3u + 86u + 3u + 1u);
    // Values are kept to 8 bits: 301 & 255 is 45. The C code below masks the product first and
    // reaches the same value, 300 & 255 = 44, plus 1.
    EXPECT_EQ(v.GetVariableValue("y"), (3 * 100 + 1) & 255);
    EXPECT_EQ(line.GetLineText(), "y = x * 100 + 1");
    EXPECT_EQ(line.GenerateCode(), "TSV_y = (((TSV_x * 100) & 255) + 1)");
    EXPECT_TRUE(line.UsesVariable("y"));
    EXPECT_TRUE(line.UsesVariable("x"));
    EXPECT_FALSE(line.UsesVariable("X"));
    EXPECT_EQ(Calculation::TranslateExpression("x <> 0"), "(TSV_x != 0)");
}

// The line's compile problem and variables are the parser's for the
// expression it holds now: after each new expression, typed or read, asked
// before or not.
TEST(CalculationLine, CompileProblemAndNamesFollowTheExpression) {
    const VarManager v = variables_xy();
    Calculation line;
    // A parser made for each question has no earlier answer to fall back on, so it shows what the
    // line should say now.
    const auto parser_says = [&line] { return KVExprParser().compile_problem(line.expression()); };
    const auto parser_names = [&line] {
        // The target comes first, then the names in the expression.
        std::vector<std::string> names = {line.target().GetText()};
        KVExprParser().CollectNames(line.expression(), names);
        return names;
    };
    const auto line_names = [&line] {
        std::vector<std::string> names;
        line.CollectVariableNames(names);
        return names;
    };
    // One expression comes twice in a row and the others change each time, so both a repeated and
    // a replaced expression are covered.
    for (const char* text : {"x = y * 2 - 1", "x = y * 2", "y = x + 100 < 50", "y = x + 100 < 50", "x = 1", "y = x"}) {
        ASSERT_EQ(line.Parse(text, v), EXPR_OK) << text;
        EXPECT_EQ(line.compile_problem(), parser_says()) << text;
        EXPECT_EQ(line_names(), parser_names()) << text;
        EXPECT_EQ(line_names(), parser_names()) << text << ", asked again";
    }
    ASSERT_EQ(line.Parse("x = y * 2 - 1", v), EXPR_OK);
    EXPECT_NE(line.compile_problem().find("subtract"), std::string::npos) << line.compile_problem();
    // A line that fails to parse keeps its expression and its problem.
    EXPECT_NE(line.Parse("x = q", v), EXPR_OK);
    EXPECT_NE(line.compile_problem().find("subtract"), std::string::npos);
    // Read from a file, the line has the problem of what was read.
    Calculation plain;
    ASSERT_EQ(plain.Parse("y = x", v), EXPR_OK);
    Archive out = Archive::for_writing();
    plain.Serialize(out);
    Archive in = Archive::for_reading(out.take_bytes());
    // Reads over a line that still holds the subtraction and its problem; both must give way to
    // the stored expression.
    line.Serialize(in);
    EXPECT_EQ(line.expression(), "x");
    EXPECT_EQ(line.compile_problem(), "");
    EXPECT_EQ(line_names(), (std::vector<std::string>{"y", "x"}));
}

TEST(NumberRoutines, BitsAndHexadecimalText) {
    // 12 is binary 1100, so its lowest set bit is 2 and its highest 3. With no bit to find the
    // answer is -1, which HighestSetBit also gives for a negative number.
    EXPECT_EQ(LowestSetBit(12), 2);
    EXPECT_EQ(HighestSetBit(12), 3);
    EXPECT_EQ(LowestSetBit(0), -1);
    EXPECT_EQ(HighestSetBit(-4), -1);
    EXPECT_EQ(HighestSetBit(0x40000000), 30);
    EXPECT_EQ(BitMask(3), 8u);
    EXPECT_EQ(BitMask(35), 8u);

    const struct {
        const char* text;
        bool ok;
        std::uint32_t value;
        bool parse_ok;  // ParseHex drops only a lower-case "0x"
    } cases[] = {
        {"0X1f", true, 31, false}, {"0x1f", true, 31, true}, {"1G", false, 0, false},
        {"", true, 0, true},       {"ff", true, 255, true},  {"100000000", true, 0, true},  // wraps at 2^32
        {"0x", true, 0, true},
    };
    for (const auto& c : cases) {
        // Starts at a value no case expects, so that the 0 for "1G" shows that a refused text also
        // sets the result.
        std::uint32_t value = 99;
        EXPECT_EQ(HexToNumber(c.text, value), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(ParseHex(c.text, value), c.parse_ok) << c.text;
    }
}

}  // namespace
