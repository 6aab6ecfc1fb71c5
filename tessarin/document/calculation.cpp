/*
 * Turns "target = expression" lines into checked text, simulated 8-bit stores, C text and lists of
 * variable names. Parse and Serialize are where the expression text changes, and both drop the
 * results cached from the old text. Simulate goes through a per-thread cache of programs keyed by
 * the text, while validation, C text and name queries use KVExprParser. The free functions do
 * hexadecimal and bit arithmetic.
 */
#include "tessarin/document/calculation.h"

#include "tessarin/document/expr_parser.h"

#include <cctype>
#include <functional>
#include <string>
#include <unordered_map>

namespace {

std::string_view trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // 'A' has the code 65, so 65 - 55 gives 10, and 'F' gives 15.
    if (upper >= 'A' && upper <= 'F') return upper - 55;
    return -1;
}

bool read_hex(std::string_view text, std::uint32_t& number) {
    number = 0;
    for (char c : text) {
        const int digit = hex_digit(c);
        if (digit < 0) {
            number = 0;
            return false;
        }
        // "1F" goes from 1 to 1 * 16 + 15 = 31.
        number = number * 16u + static_cast<std::uint32_t>(digit);
    }
    return true;
}

// The programs of the texts evaluated so far on this thread: a simulation
// evaluates the same few texts over and over. The texts of one chart are far
// fewer than the most kept; past that, the programs are read again.
const KVExprProgram& expression_program(std::string_view text) {
    // The transparent hash and equal_to<> let find take the string_view as it is, so a hit builds
    // no std::string.
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
    };
    constexpr std::size_t MOST_KEPT = 4096;
    thread_local std::unordered_map<std::string, KVExprProgram, Hash, std::equal_to<>> programs;
    if (const auto found = programs.find(text); found != programs.end()) return found->second;
    // Clearing ends every reference handed out earlier on this thread, so a caller must finish
    // with its program before it asks for another text.
    if (programs.size() >= MOST_KEPT) programs.clear();
    return programs.try_emplace(std::string(text), text).first->second;
}

}  // namespace

int Calculation::Parse(std::string_view line, const VarManager& variables) {
    // The first "=" splits the line, so in "x = y == 1" the comparison stays whole on the right.
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return EXPR_NO_EQUALS;
    const std::string_view left = trim(line.substr(0, equals));
    const std::string_view right = trim(line.substr(equals + 1));
    if (!m_target.SetOperand(left)) return EXPR_SYNTAX;
    if (m_target.is_constant()) return EXPR_BAD_TARGET;
    if (!variables.HasVariable(m_target.GetText())) return EXPR_UNDEFINED_VARIABLE;
    const int code = ValidateExpression(right, &variables);
    if (code == EXPR_OK) {
        // The expression is replaced only after the new text passes, so a refused line keeps the
        // old one and its cached results.
        m_expression.assign(right);
        forget_worked_out();
    }
    return code;
}

void Calculation::forget_worked_out() {
    m_compile_problem.reset();
    m_expression_names.reset();
}

const std::string& Calculation::compile_problem() const {
    if (!m_compile_problem) {
        KVExprParser parser;
        m_compile_problem = parser.compile_problem(m_expression);
    }
    return *m_compile_problem;
}

int Calculation::ValidateExpression(std::string_view expression, const VarManager* variables) {
    KVExprParser parser;
    // A text that is no expression at all is named for that, before any name
    // in it is looked up: "(x<<1" lacks a bracket whether or not x exists.
    if (variables != nullptr) {
        if (const int form = parser.Parse(expression, nullptr); form != EXPR_OK) return form;
    }
    return parser.Parse(expression, variables);
}

std::uint32_t Calculation::EvaluateExpression(std::string_view expression, std::uint8_t& value,
                                              const VarManager& variables) {
    std::uint32_t cycles = 0;
    value = expression_program(expression).Evaluate(variables, cycles);
    return cycles;
}

std::string Calculation::TranslateExpression(std::string_view expression) {
    KVExprParser parser;
    return parser.GenerateC(expression);
}

std::uint32_t Calculation::Simulate(VarManager& variables) const {
    std::uint8_t value = 0;
    // The value is worked out before the store, so "x = x + 1" reads the old x.
    const std::uint32_t cycles = EvaluateExpression(m_expression, value, variables);
    variables.SetVariableValue(m_target.GetText(), value);
    return cycles + 1;
}

bool Calculation::UsesVariable(std::string_view name) const {
    if (m_target.GetText() == name) return true;
    KVExprParser parser;
    return parser.UsesName(m_expression, name);
}

void Calculation::CollectVariableNames(std::vector<std::string>& names) const {
    if (!m_target.is_constant()) names.push_back(m_target.GetText());
    // The cached list holds the expression's names alone; the target is read afresh each time,
    // since Parse can change it and still refuse the line.
    if (!m_expression_names) {
        m_expression_names.emplace();
        KVExprParser parser;
        parser.CollectNames(m_expression, *m_expression_names);
    }
    names.insert(names.end(), m_expression_names->begin(), m_expression_names->end());
}

std::string Calculation::GenerateCode() const {
    return "TSV_" + m_target.GetText() + " = " + TranslateExpression(m_expression);
}

std::string Calculation::GetLineText() const { return m_target.GetText() + " = " + m_expression; }

int LowestSetBit(std::int32_t number) {
    // Without this guard 0 would shift forever, as no set bit ends the loop. 12 is 1100 in binary:
    // two shifts, result 2.
    if (number < 1) return -1;
    int bit = 0;
    while (!(number & 1)) {
        number >>= 1;
        ++bit;
    }
    return bit;
}

int HighestSetBit(std::int32_t number) {
    // A negative number would keep its sign bit through the shifts and never reach 0. 12 takes
    // four shifts to reach 0, so bit goes from -1 to 3.
    if (number < 1) return -1;
    int bit = -1;
    while (number) {
        number >>= 1;
        ++bit;
    }
    return bit;
}

// The modulo keeps the shift below 32, from where on it is undefined: 33 gives 2, and -1 becomes
// 31 and gives 0x80000000.
std::uint32_t BitMask(int bit) { return 1u << (static_cast<unsigned>(bit) % 32u); }

bool HexToNumber(std::string_view text, std::uint32_t& number) {
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
    return read_hex(text, number);
}

bool ParseHex(std::string_view text, std::uint32_t& value) {
    // "0X1F" keeps its prefix here and fails at the "X", where HexToNumber gives 31.
    if (text.size() >= 2 && text[0] == '0' && text[1] == 'x') text.remove_prefix(2);
    return read_hex(text, value);
}

void Calculation::Serialize(Archive& ar) {
    ar.exchange(m_expression);
    forget_worked_out();
    m_target.Serialize(ar);
}
