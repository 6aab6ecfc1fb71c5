// One line of a calculation icon, "variable = expression", and the number
// routines that the icon dialogs and the device file reader share.
#pragma once

#include "tessarin/document/operands.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class Calculation : public KVObject {
public:
    const char* get_class_name() const override { return "Calculation"; }
    // The expression, then the target operand in place.
    void Serialize(Archive& ar) override;

    // Checks a line typed by the user and takes it over: EXPR_NO_EQUALS without
    // "=", EXPR_SYNTAX for a left side that is no operand, EXPR_BAD_TARGET for
    // a constant there, EXPR_UNDEFINED_VARIABLE for a target that is no
    // variable, otherwise the expression parser's result for the right side.
    // The target keeps its new text even when a later check fails.
    int Parse(std::string_view line, const VarManager& variables);

    static int ValidateExpression(std::string_view expression, const VarManager* variables);
    // The expression's 8-bit value with the variables' simulated values, and
    // the instruction cycles it counts as.
    static std::uint32_t EvaluateExpression(std::string_view expression, std::uint8_t& value,
                                            const VarManager& variables);
    static std::string TranslateExpression(std::string_view expression);

    // Evaluates the expression into the target variable; the cycles of the
    // evaluation plus one for the store.
    std::uint32_t Simulate(VarManager& variables) const;
    bool UsesVariable(std::string_view name) const;
    void CollectVariableNames(std::vector<std::string>& names) const;
    // "TSV_<target> = <C of the expression>"; the icon adds indentation and ";\n".
    std::string GenerateCode() const;
    // "<target> = <expression>", as the user sees the line.
    std::string GetLineText() const;

    const KVOperand& target() const { return m_target; }
    const std::string& expression() const { return m_expression; }
    // What the C compiler would refuse in the expression ("" for nothing),
    // worked out once for each expression the line takes: every run of the
    // simulation asks it of every line, as it asks the variables' names.
    const std::string& compile_problem() const;

private:
    // A new expression: what was worked out from the old one goes.
    void forget_worked_out();

    KVOperand m_target;
    std::string m_expression;
    mutable std::optional<std::string> m_compile_problem;
    mutable std::optional<std::vector<std::string>> m_expression_names;
};

// -1 for numbers below 1, otherwise the index of the lowest (highest) set bit.
int LowestSetBit(std::int32_t number);
int HighestSetBit(std::int32_t number);
// 1 shifted left by the bit number modulo 32.
std::uint32_t BitMask(int bit);
// A hexadecimal number with an optional "0x" (either case); false and 0 at the
// first character that is no hexadecimal digit. Wraps modulo 2^32; "" is 0.
bool HexToNumber(std::string_view text, std::uint32_t& number);
// As HexToNumber, but only a lower-case "0x" is dropped.
bool ParseHex(std::string_view text, std::uint32_t& value);
