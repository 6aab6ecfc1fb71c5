#include "tessarin/document/expr_parser.h"

#include "tessarin/document/operands.h"
#include "tessarin/document/strings.h"

#include <array>
#include <cctype>
#include <utility>
#include <vector>

namespace {

using Operator = KVExprParser::Operator;

// Searched from the head: the two-character operators stand before the
// one-character operators that begin them.
constexpr Operator OPERATORS[] = {
    {"<>", "!=", ExprRuleClass::binoplow, 5, 'n'},  {"=", "==", ExprRuleClass::binoplow, 5, 'e'},
    {"<<", "<<", ExprRuleClass::binoplow, 3, 'l'},  {">>", ">>", ExprRuleClass::binoplow, 3, 'r'},
    {">=", ">=", ExprRuleClass::binoplow, 5, 'G'},  {"<=", "<=", ExprRuleClass::binoplow, 5, 'L'},
    {"OR", "|", ExprRuleClass::binoplow, 0, '|'},   {"XOR", "^", ExprRuleClass::binoplow, 0, '^'},
    {"AND", "&", ExprRuleClass::binoplow, 0, '&'},  {">", ">", ExprRuleClass::binoplow, 5, '>'},
    {"<", "<", ExprRuleClass::binoplow, 5, '<'},    {"-", "-", ExprRuleClass::binoplow, 1, '-'},
    {"+", "+", ExprRuleClass::binoplow, 3, '+'},    {"MOD", "%", ExprRuleClass::binophigh, 150, '%'},
    {"/", "/", ExprRuleClass::binophigh, 141, '/'}, {"*", "*", ExprRuleClass::binophigh, 86, '*'},
    {"NOT", "~", ExprRuleClass::unaryop, 1, '~'},   {")", ")", ExprRuleClass::bracketclose, 0, ')'},
    {"(", "(", ExprRuleClass::bracketopen, 0, '('},
};
// The negate operator is never recognised by its text: a "-" where an operand is due is one.
constexpr Operator NEGATE = {"-", "0 -", ExprRuleClass::unaryminus, 1, 'm'};
constexpr std::uint32_t OPERAND_CYCLES = 1;

// Parse states.
enum { ST_START = 0, ST_AFTER_TERM = 1, ST_END = 2, ST_CLOSED = 4, ST_RIGHT = 5, ST_ERROR = 7 };

bool is_name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

bool is_operand_char(char c) { return is_name_char(c) || c == '\''; }

bool all_letters(const char* text) {
    for (; *text; ++text)
        if (!std::isalpha(static_cast<unsigned char>(*text))) return false;
    return true;
}

// The operator at the start of s, or null when s goes on with an operand. A
// word operator must not run on into a name ("ANDY" is a name).
const Operator* recognise(std::string_view s) {
    for (const Operator& op : OPERATORS) {
        if (op.text[0] != s[0]) continue;
        const std::string_view text(op.text);
        if (s.substr(0, text.size()) != text) continue;
        if (all_letters(op.text) && s.size() > text.size() && is_name_char(s[text.size()])) continue;
        return &op;
    }
    return nullptr;
}

std::uint8_t operand_value(std::string_view text) {
    if (classify_operand(text) == OperandForm::Character) return static_cast<std::uint8_t>(text[1]);
    return static_cast<std::uint8_t>(constant_number_value(text));
}

std::uint8_t apply(char symbol, std::uint8_t a, std::uint8_t b) {
    const unsigned count = b % 32u;
    switch (symbol) {
    case '*': return static_cast<std::uint8_t>(a * b);
    case '/': return b == 0 ? 0xFF : static_cast<std::uint8_t>(a / b);
    case '%': return b == 0 ? a : static_cast<std::uint8_t>(a % b);
    case '+': return static_cast<std::uint8_t>(a + b);
    case '-': return static_cast<std::uint8_t>(a - b);
    case 'l': return count >= 8 ? 0 : static_cast<std::uint8_t>(a << count);
    case 'r': return count >= 8 ? 0 : static_cast<std::uint8_t>(a >> count);
    case '<': return a < b;
    case 'L': return a <= b;
    case '>': return a > b;
    case 'G': return a >= b;
    case 'e': return a == b;
    case 'n': return a != b;
    case '&': return a & b;
    case '^': return a ^ b;
    case '|': return a | b;
    default: return 0;
    }
}

}  // namespace

int expr_result_string_id(int code) { return code <= EXPR_OK || code > EXPR_EMPTY ? 0 : 179 + code; }

int KVExprParser::tokenise(std::string_view text, const VarManager* variables) {
    m_token_count = m_output_count = m_next = m_depth = 0;
    // Whether the last token completed an operand (an operand or ")").
    bool after_operand = false;
    std::string_view rest(text);
    auto add = [&](Token token) {
        if (m_token_count >= MAX_TOKENS - 1) return false;
        m_tokens[static_cast<std::size_t>(m_token_count++)] = token;
        return true;
    };
    if (rest.empty()) return EXPR_EMPTY;
    while (true) {
        while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.front()))) rest.remove_prefix(1);
        if (rest.empty()) break;
        const Operator* op = recognise(rest);
        Token token{nullptr, {}, ExprRuleClass::exprend, 0};
        if (!op) {
            std::size_t length = 0;
            while (length < rest.size() && is_operand_char(rest[length])) ++length;
            token.text = rest.substr(0, length);
            const OperandForm form = classify_operand(token.text);
            // Two operands in a row would give C with two operands in a row.
            if (form == OperandForm::Invalid || after_operand) return EXPR_SYNTAX;
            if (form == OperandForm::Name) {
                token.rule = ExprRuleClass::operandvar;
                if (variables) {
                    const Variable* variable = variables->find(token.text);
                    if (!variable) return EXPR_UNDEFINED_VARIABLE;
                    token.value = variable->GetValue();
                }
            } else {
                token.rule = ExprRuleClass::operandconst;
            }
            if (!add(token)) return EXPR_SYNTAX;
            after_operand = true;
            rest.remove_prefix(length);
            continue;
        }
        token.op = op;
        token.rule = op->rule;
        switch (op->rule) {
        case ExprRuleClass::bracketopen:
            if (after_operand) return EXPR_SYNTAX;
            ++m_depth;
            after_operand = false;
            break;
        case ExprRuleClass::bracketclose:
            if (--m_depth < 0) return EXPR_BRACKETS;
            // A bracket closes an operand: "(a +)" has an operator without one.
            if (!after_operand) return EXPR_SYNTAX;
            after_operand = true;
            break;
        case ExprRuleClass::unaryop:
            if (after_operand) return EXPR_SYNTAX;
            break;
        default:
            if (op->symbol == '-' && !after_operand) {
                token.op = &NEGATE;
                token.rule = NEGATE.rule;
            } else if (!after_operand) {
                return EXPR_SYNTAX;
            }
            after_operand = false;
            break;
        }
        if (!add(token)) return EXPR_SYNTAX;
        rest.remove_prefix(std::string_view(op->text).size());
    }
    m_tokens[static_cast<std::size_t>(m_token_count++)] = Token{nullptr, {}, ExprRuleClass::exprend, 0};
    if (m_depth != 0) return EXPR_BRACKETS;
    if (!after_operand) return EXPR_SYNTAX;
    return EXPR_OK;
}

int KVExprParser::run(int state) {
    do {
        state = step(state);
    } while (state != ST_END && state != ST_CLOSED && state != ST_ERROR);
    return state;
}

// One token's step of the parse: it consumes the tokens that belong to it and
// appends operands and operators in postfix order.
int KVExprParser::step(int state) {
    if (m_next >= m_token_count) return ST_ERROR;
    const int index = m_next++;
    const Token& token = m_tokens[static_cast<std::size_t>(index)];
    switch (token.rule) {
    case ExprRuleClass::operandconst:
    case ExprRuleClass::operandvar: emit(index); return state == ST_RIGHT ? ST_RIGHT : ST_AFTER_TERM;
    case ExprRuleClass::bracketopen: {
        ++m_depth;
        if (run(ST_START) == ST_ERROR) return ST_ERROR;
        return state == ST_RIGHT ? ST_RIGHT : ST_AFTER_TERM;
    }
    case ExprRuleClass::bracketclose:
        --m_depth;
        return state == ST_AFTER_TERM || state == ST_RIGHT ? ST_CLOSED : ST_ERROR;
    case ExprRuleClass::exprend: return ST_END;
    case ExprRuleClass::unaryop:
    case ExprRuleClass::unaryminus: {
        const int r = step(state);
        emit(index);
        return r;
    }
    case ExprRuleClass::binophigh: {
        const int r = step(state);
        emit(index);
        if (state != ST_RIGHT) return r;
        return r == ST_ERROR ? ST_ERROR : ST_RIGHT;
    }
    case ExprRuleClass::binoplow: {
        if (state == ST_AFTER_TERM) {
            int r;
            do {
                r = step(ST_RIGHT);
            } while (r == ST_RIGHT);
            emit(index);
            return r;
        }
        if (state == ST_RIGHT) {
            --m_next;  // the caller reads this operator again
            return ST_AFTER_TERM;
        }
        return ST_ERROR;
    }
    }
    return ST_ERROR;
}

int KVExprParser::parse_tokens(std::string_view text, const VarManager* variables) {
    const int code = tokenise(text, variables);
    if (code != EXPR_OK) return code;
    m_depth = 0;
    return run(ST_START) == ST_ERROR ? EXPR_SYNTAX : EXPR_OK;
}

int KVExprParser::Parse(std::string_view text, const VarManager* variables) { return parse_tokens(text, variables); }

KVExprProgram::KVExprProgram(std::string_view text) : m_text(text) {
    KVExprParser parser;
    if (parser.parse_tokens(m_text, nullptr) != EXPR_OK) return;
    m_steps.reserve(static_cast<std::size_t>(parser.m_output_count));
    // Every operator finds its operands, and one value is left: a text the
    // parser takes gives no other order, and a program that would read
    // past its values evaluates to nothing instead.
    int depth = 0;
    for (int i = 0; i < parser.m_output_count; ++i) {
        const ExprRuleClass rule = parser.m_tokens[parser.m_output[static_cast<std::size_t>(i)]].rule;
        if (rule == ExprRuleClass::operandconst || rule == ExprRuleClass::operandvar)
            ++depth;
        else if (rule == ExprRuleClass::unaryop || rule == ExprRuleClass::unaryminus ? depth < 1 : --depth < 1)
            return;
    }
    if (depth != 1) return;
    for (int i = 0; i < parser.m_output_count; ++i) {
        const KVExprParser::Token& token = parser.m_tokens[parser.m_output[static_cast<std::size_t>(i)]];
        Step step{token.rule, 0, 0, 0, 0, 0};
        switch (token.rule) {
        case ExprRuleClass::operandconst: step.constant = operand_value(token.text); break;
        case ExprRuleClass::operandvar:
            step.name_at = static_cast<std::uint32_t>(token.text.data() - m_text.data());
            step.name_size = static_cast<std::uint32_t>(token.text.size());
            break;
        default:
            step.symbol = token.op->symbol;
            step.cycles = token.op->cycles;
            break;
        }
        m_steps.push_back(step);
    }
    m_parsed = true;
}

std::uint8_t KVExprProgram::Evaluate(const VarManager& variables, std::uint32_t& cycles) const {
    cycles = 0;
    if (!m_parsed) return 0;
    std::array<std::uint8_t, KVExprParser::MAX_TOKENS> stack;
    std::size_t top = 0;
    std::uint32_t counted = 0;
    for (const Step& step : m_steps) {
        switch (step.rule) {
        case ExprRuleClass::operandconst:
            stack[top++] = step.constant;
            counted += OPERAND_CYCLES;
            break;
        case ExprRuleClass::operandvar: {
            const Variable* variable = variables.find(std::string_view(m_text).substr(step.name_at, step.name_size));
            if (!variable) return 0;
            stack[top++] = variable->GetValue();
            counted += OPERAND_CYCLES;
            break;
        }
        case ExprRuleClass::unaryop:
            stack[top - 1] = static_cast<std::uint8_t>(~stack[top - 1]);
            counted += step.cycles;
            break;
        case ExprRuleClass::unaryminus:
            stack[top - 1] = static_cast<std::uint8_t>(0 - stack[top - 1]);
            counted += step.cycles;
            break;
        default: {
            const std::uint8_t b = stack[--top];
            stack[top - 1] = apply(step.symbol, stack[top - 1], b);
            counted += step.cycles;
            break;
        }
        }
    }
    cycles = counted;
    return top ? stack[0] : 0;
}

std::uint8_t KVExprParser::Evaluate(std::string_view text, const VarManager* variables, std::uint32_t& cycles) {
    cycles = 0;
    if (parse_tokens(text, variables) != EXPR_OK) return 0;
    std::size_t top = 0;
    for (int i = 0; i < m_output_count; ++i) {
        const Token& token = m_tokens[m_output[static_cast<std::size_t>(i)]];
        switch (token.rule) {
        case ExprRuleClass::operandconst:
            m_stack[top++] = operand_value(token.text);
            cycles += OPERAND_CYCLES;
            break;
        case ExprRuleClass::operandvar:
            m_stack[top++] = token.value;
            cycles += OPERAND_CYCLES;
            break;
        case ExprRuleClass::unaryop:
            m_stack[top - 1] = static_cast<std::uint8_t>(~m_stack[top - 1]);
            cycles += token.op->cycles;
            break;
        case ExprRuleClass::unaryminus:
            m_stack[top - 1] = static_cast<std::uint8_t>(0 - m_stack[top - 1]);
            cycles += token.op->cycles;
            break;
        default: {
            const std::uint8_t b = m_stack[--top];
            m_stack[top - 1] = apply(token.op->symbol, m_stack[top - 1], b);
            cycles += token.op->cycles;
            break;
        }
        }
    }
    return top ? m_stack[0] : 0;
}

bool KVExprParser::UsesName(std::string_view text, std::string_view name) {
    tokenise(text, nullptr);
    for (int i = 0; i < m_token_count; ++i) {
        const Token& token = m_tokens[static_cast<std::size_t>(i)];
        const std::string_view token_text = token.op ? std::string_view(token.op->text) : token.text;
        if (token.rule != ExprRuleClass::exprend && token_text == name) return true;
    }
    return false;
}

void KVExprParser::CollectNames(std::string_view text, std::vector<std::string>& names) {
    tokenise(text, nullptr);
    for (int i = 0; i < m_token_count; ++i) {
        const Token& token = m_tokens[static_cast<std::size_t>(i)];
        if (token.rule == ExprRuleClass::operandvar) names.emplace_back(token.text);
    }
}

namespace {

// How the compiler classes an operand: a plain variable, a written number, or
// anything computed. Its limits on 16-bit operations depend on the class.
enum class CClass { Variable, Number, Computed };

// One value of the C text being built from the postfix list.
struct CNode {
    std::string text;
    CClass kind = CClass::Computed;
    std::uint8_t value = 0;  // a number's value
    bool sixteen = false;    // the compiler holds it in 16 bits
    bool wide = false;       // its value may exceed 8 bits
};

// Why the compiler would refuse a line, as the user is told.
const char SHIFT_COUNT[] = "the number of places to shift must be a number, not a variable or a calculation";
const char COMPARED_16[] =
    "a sum or a product (and what is calculated from one) is 16 bits wide on the chip, and the compiler cannot "
    "compare it with <, <=, > or >= in the same line; split it into two calculations";
const char SUBTRACTED_16[] =
    "a sum or a product (and what is calculated from one) is 16 bits wide on the chip, and the compiler cannot "
    "subtract with it or negate it in the same line; split it into two calculations";
const char COMBINED_16[] =
    "a sum or a product (and what is calculated from one) is 16 bits wide on the chip, and the compiler cannot "
    "combine it with another calculated value by =, <>, AND, OR or XOR in the same line; split it into two "
    "calculations";

CNode number_node(std::uint8_t value) { return {std::to_string(value), CClass::Number, value, false, false}; }

// The operand as the compiler takes it: a number as its decimal value (so
// that leading zeros never make it octal), a character constant as written,
// a variable with its prefix.
CNode operand_node(std::string_view text) {
    switch (classify_operand(text)) {
    case OperandForm::Name: return {"TSV_" + std::string(text), CClass::Variable, 0, false, false};
    case OperandForm::Character:
        return {std::string(text), CClass::Number, static_cast<std::uint8_t>(text[1]), false, false};
    default: return number_node(operand_value(text));
    }
}

// An operand of another operator: a value that may exceed 8 bits is cut to
// them there, as the simulation cuts it.
std::string as_operand(const CNode& node) { return node.wide ? "(" + node.text + " & 255)" : node.text; }

bool is_computed(const CNode& node) { return node.kind == CClass::Computed; }

}  // namespace

KVExprParser::CTranslation KVExprParser::translate(std::string_view text, bool condition) {
    CTranslation result;
    if (parse_tokens(text, nullptr) != EXPR_OK) return result;
    auto refuse = [&result](const char* reason) {
        if (result.problem.empty()) result.problem = reason;
    };
    std::vector<CNode> stack;
    stack.reserve(static_cast<std::size_t>(m_output_count));
    for (int i = 0; i < m_output_count; ++i) {
        const Token& token = m_tokens[m_output[static_cast<std::size_t>(i)]];
        switch (token.rule) {
        case ExprRuleClass::operandconst:
        case ExprRuleClass::operandvar: stack.push_back(operand_node(token.text)); break;
        case ExprRuleClass::unaryop:
        case ExprRuleClass::unaryminus: {
            CNode& x = stack.back();
            const bool complement = token.rule == ExprRuleClass::unaryop;
            // Calculated here as the simulation calculates it: the compiler
            // would keep 16 bits of a constant's complement or negation.
            if (x.kind == CClass::Number) {
                x = number_node(static_cast<std::uint8_t>(complement ? ~x.value : 0 - x.value));
                break;
            }
            if (complement) {
                // The complement keeps the operand's width: of a 16-bit
                // value it sets the high bits, which a later use cuts off.
                x.text = "(~" + x.text + ")";
                x.wide = x.sixteen;
            } else {
                if (x.sixteen) refuse(SUBTRACTED_16);
                x.text = "(0 - " + as_operand(x) + ")";
                x.wide = false;
            }
            x.kind = CClass::Computed;
            break;
        }
        default: {
            CNode b = std::move(stack.back());
            stack.pop_back();
            CNode& a = stack.back();
            const char s = token.op->symbol;
            if (a.kind == CClass::Number && b.kind == CClass::Number) {
                a = number_node(apply(s, a.value, b.value));
                break;
            }
            const bool sixteen = a.sixteen || b.sixteen;
            const bool shift = s == 'l' || s == 'r';
            std::string right = as_operand(b);
            if (shift) {
                if (b.kind != CClass::Number) refuse(SHIFT_COUNT);
                // The simulation takes the count modulo 32.
                else
                    right = std::to_string(b.value % 32u);
            }
            switch (s) {
            case '<':
            case 'L':
            case '>':
            case 'G':
                if (sixteen) refuse(COMPARED_16);
                break;
            case '-':
                if (sixteen) refuse(SUBTRACTED_16);
                break;
            case 'e':
            case 'n':
            case '&':
            case '|':
            case '^':
                if (sixteen && is_computed(a) && is_computed(b)) refuse(COMBINED_16);
                break;
            default: break;
            }
            a.text = "(" + as_operand(a) + " " + token.op->c_text + " " + right + ")";
            // The result's width: a sum or product is always 16 bits; a
            // quotient, remainder or shift has the left operand's width
            // (a.sixteen as it stands); AND, OR and XOR the wider one's; a
            // comparison is 8 bits, and so is a difference the compiler takes.
            switch (s) {
            case '+':
            case '*': a.sixteen = a.wide = true; break;
            case '/':  // all ones in 16 bits for a divisor of 0
            case 'l': a.wide = a.sixteen; break;
            case '%':
            case 'r': a.wide = false; break;
            case '&':
            case '|':
            case '^':
                a.sixteen = sixteen;
                a.wide = false;
                break;
            default: a.sixteen = a.wide = false; break;
            }
            a.kind = CClass::Computed;
            break;
        }
        }
    }
    if (stack.empty()) return result;
    // A condition tests the whole value the chip holds: cut it to the 8 bits
    // the simulation tests.
    result.c = condition ? as_operand(stack.front()) : stack.front().text;
    return result;
}

std::string KVExprParser::GenerateC(std::string_view text) { return translate(text, false).c; }

std::string KVExprParser::generate_condition_c(std::string_view text) { return translate(text, true).c; }

std::string c_form_hint(std::string_view text) {
    // Longest first: "&&" is named before the "&" that begins it.
    static constexpr std::pair<std::string_view, const char*> C_FORMS[] = {
        {"%", "use MOD for the remainder"},
        {"&&", "use AND"},
        {"||", "use OR"},
        {"==", "use = to compare"},
        {"!=", "use <> for not equal"},
        {"&", "use AND"},
        {"|", "use OR"},
        {"^", "use XOR"},
        {"!", "use NOT"},
        {"~", "use NOT"},
    };
    // A character constant ('%') is an operand, not an operator.
    std::string outside;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\'' && i + 2 < text.size() && text[i + 2] == '\'') {
            outside += ' ';
            i += 2;
            continue;
        }
        outside += text[i];
    }
    for (const auto& [form, hint] : C_FORMS)
        if (outside.find(form) != std::string::npos) return hint;
    return {};
}

std::string KVExprParser::compile_problem(std::string_view text) {
    // A stored line that is no expression at all (no dialog lets one in) is
    // named by what is wrong with it, as the dialogs name it.
    if (const int code = parse_tokens(text, nullptr); code != EXPR_OK) {
        std::string reason = tessarin_string(expr_result_string_id(code));
        while (!reason.empty() && reason.back() == '.') reason.pop_back();
        const std::string hint = code == EXPR_SYNTAX ? c_form_hint(text) : std::string();
        if (!hint.empty()) reason += ": " + hint;
        return reason;
    }
    return translate(text, false).problem;
}
