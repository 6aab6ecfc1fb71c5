// The expression parser of calculation lines and of decision and loop
// conditions: checks what a user typed, evaluates it on 8-bit values with the
// instruction cycles it costs on the chip, tells whether it names a variable,
// and writes it as C for the generated program.
//
// Grammar: an expression is a chain of terms joined by the low binary
// operators (+ - << >> < <= > >= = <> AND OR XOR, one precedence, left to
// right); a term is a chain of factors joined by * / MOD; a factor is an
// operand, a bracketed expression, or NOT or - followed by a factor.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class VarManager;

// Result codes of a check; 3 and 5 belong to the left side of a calculation line.
enum ExprResult {
    EXPR_OK = 0,
    EXPR_UNDEFINED_VARIABLE = 1,
    EXPR_BRACKETS = 2,
    EXPR_BAD_TARGET = 3,
    EXPR_SYNTAX = 4,
    EXPR_NO_EQUALS = 5,
    EXPR_EMPTY = 6,
};

// The string-table entry whose text completes a dialog's lead-in for a result
// code (code n: entry 179 + n); 0 for EXPR_OK.
int expr_result_string_id(int code);

// What to write instead of a C operator that the text holds outside its
// character constants ("use MOD for the remainder" for %, "use AND" for &&
// or &, ...), or "" when it holds none. A syntax error names it, as C's
// forms are what a user of C types first.
std::string c_form_hint(std::string_view text);

// The classes of the rule objects that an expression is made of.
enum class ExprRuleClass : std::uint8_t {
    operandconst,
    operandvar,
    unaryop,
    unaryminus,
    binophigh,
    binoplow,
    bracketopen,
    bracketclose,
    exprend,
};

// Kinds of the rule objects.
enum ExprRuleKind { KIND_OPERAND = 1, KIND_UNARY = 2, KIND_BINARY = 3, KIND_BRACKET = 5, KIND_END = 6 };

class KVExprParser {
public:
    // Room for 99 tokens and the end of the expression; a longer text is a syntax error.
    static constexpr int MAX_TOKENS = 100;

    KVExprParser() = default;
    KVExprParser(const KVExprParser&) = delete;
    KVExprParser& operator=(const KVExprParser&) = delete;

    // Checks a text: EXPR_OK, EXPR_UNDEFINED_VARIABLE, EXPR_BRACKETS, EXPR_SYNTAX
    // or EXPR_EMPTY. Without a variable list every well-formed name counts as a
    // variable.
    int Parse(std::string_view text, const VarManager* variables);
    // The 8-bit value of a text that Parse accepts with the same list, and the
    // instruction cycles its evaluation counts as.
    std::uint8_t Evaluate(std::string_view text, const VarManager* variables, std::uint32_t& cycles);
    // Whether a token of the text is written exactly as the name.
    bool UsesName(std::string_view text, std::string_view name);
    // Adds the names the text uses as variables, in their order.
    void CollectNames(std::string_view text, std::vector<std::string>& names);
    // The text as a fully bracketed C expression ("(l op r)", "(~x)", "(0 - x)"),
    // variables with the prefix "TSV_", numbers in decimal. What is calculated
    // from constants alone is written as its value, as the simulation
    // calculates it; a shift count is taken modulo 32; a value that the chip
    // would hold in more than 8 bits (a sum, a product, and what keeps their
    // width) is kept to 8 bits ("(x & 255)") where another operator uses it.
    // Only for text that Parse accepts.
    std::string GenerateC(std::string_view text);
    // The same for a decision's or loop's condition, which tests the whole
    // value: it is kept to 8 bits at the top as well.
    std::string generate_condition_c(std::string_view text);
    // Why the compiler would refuse the C of an accepted text, or "" when it
    // takes it: a shift by a variable or a calculated count; a 16-bit value
    // (a sum or a product, and what is calculated from one) compared with <,
    // <=, > or >=, in a subtraction or negated, or meeting another calculated
    // value in =, <>, AND, OR or XOR. A text that Parse refuses even without a
    // variable list is named by the dialogs' reason ("a syntax error", ...),
    // with the word to use for a C operator it holds.
    std::string compile_problem(std::string_view text);

    struct Operator;

private:
    friend class KVExprProgram;

    // Filled as the text is read; never read past the token count.
    struct Token {
        const Operator* op;     // operators and brackets; null for operands and the end
        std::string_view text;  // operands: their text, within the text being read
        ExprRuleClass rule;
        std::uint8_t value;  // operandvar: the variable's value when the token was made
    };

    int tokenise(std::string_view text, const VarManager* variables);
    int run(int state);
    int step(int state);
    void emit(int token) { m_output[static_cast<std::size_t>(m_output_count++)] = static_cast<std::uint8_t>(token); }
    int parse_tokens(std::string_view text, const VarManager* variables);
    struct CTranslation {
        std::string c;
        std::string problem;
    };
    CTranslation translate(std::string_view text, bool condition);

    // The working area of one job. The tokens point into the caller's text,
    // which outlives the job.
    std::array<Token, MAX_TOKENS> m_tokens;
    std::array<std::uint8_t, MAX_TOKENS> m_output;  // token indexes in postfix order
    std::array<std::uint8_t, MAX_TOKENS> m_stack;   // the value stack of an evaluation
    int m_token_count = 0;
    int m_output_count = 0;
    int m_next = 0;
    int m_depth = 0;
};

// A text read once into the order its evaluation runs, for a text that is
// evaluated again and again (the simulation evaluates the same calculations
// and conditions at every pass): the value and the cycles that
// KVExprParser::Evaluate gives the text with the same variables, the names
// looked up as it runs. A text that Parse refuses without a variable list,
// or that names what is no variable, evaluates to 0 in 0 cycles, as there.
class KVExprProgram {
public:
    explicit KVExprProgram(std::string_view text);
    std::uint8_t Evaluate(const VarManager& variables, std::uint32_t& cycles) const;

private:
    struct Step {
        ExprRuleClass rule;
        char symbol;            // the operator's, for apply
        std::uint8_t constant;  // operandconst: its value
        std::uint32_t cycles;   // an operator's
        std::uint32_t name_at;  // operandvar: where its name stands in m_text
        std::uint32_t name_size;
    };
    std::string m_text;
    std::vector<Step> m_steps;
    bool m_parsed = false;
};

// What each operator and bracket is: its text in a flowchart, its text in C,
// its rule class and the instruction cycles it costs.
struct KVExprParser::Operator {
    const char* text;
    const char* c_text;
    ExprRuleClass rule;
    std::uint32_t cycles;
    char symbol;  // a one-letter name the evaluation switches on
};
