#include "tessarin/document/expr_parser.h"

#include "tessarin/document/operands.h"

#include <cctype>
#include <vector>

namespace {

using Operator = KVExprParser::Operator;

// Searched from the head: the two-character operators stand before the
// one-character operators that begin them.
constexpr Operator OPERATORS[] = {
    {"<>", "!=", ExprRuleClass::binoplow, 5, 'n'},   {"=", "==", ExprRuleClass::binoplow, 5, 'e'},
    {"<<", "<<", ExprRuleClass::binoplow, 3, 'l'},   {">>", ">>", ExprRuleClass::binoplow, 3, 'r'},
    {">=", ">=", ExprRuleClass::binoplow, 5, 'G'},   {"<=", "<=", ExprRuleClass::binoplow, 5, 'L'},
    {"OR", "|", ExprRuleClass::binoplow, 0, '|'},    {"XOR", "^", ExprRuleClass::binoplow, 0, '^'},
    {"AND", "&", ExprRuleClass::binoplow, 0, '&'},   {">", ">", ExprRuleClass::binoplow, 5, '>'},
    {"<", "<", ExprRuleClass::binoplow, 5, '<'},     {"-", "-", ExprRuleClass::binoplow, 1, '-'},
    {"+", "+", ExprRuleClass::binoplow, 3, '+'},     {"MOD", "%", ExprRuleClass::binophigh, 150, '%'},
    {"/", "/", ExprRuleClass::binophigh, 141, '/'},  {"*", "*", ExprRuleClass::binophigh, 86, '*'},
    {"NOT", "~", ExprRuleClass::unaryop, 1, '~'},    {")", ")", ExprRuleClass::bracketclose, 0, ')'},
    {"(", "(", ExprRuleClass::bracketopen, 0, '('},
};
// The negate operator is never recognised by its text: a "-" where an operand is due is one.
constexpr Operator NEGATE = {"-", "0 -", ExprRuleClass::unaryminus, 1, 'm'};
constexpr std::uint32_t OPERAND_CYCLES = 1;

// Parse states.
enum { ST_START = 0, ST_AFTER_TERM = 1, ST_END = 2, ST_CLOSED = 4, ST_RIGHT = 5, ST_ERROR = 7 };

bool is_name_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

bool is_operand_char(char c) {
    return is_name_char(c) || c == '\'';
}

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
    // The C text copies the constant, so it is worth what the C compiler reads.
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

int expr_result_string_id(int code) {
    return code <= EXPR_OK || code > EXPR_EMPTY ? 0 : 179 + code;
}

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
    case ExprRuleClass::operandvar:
        emit(index);
        return state == ST_RIGHT ? ST_RIGHT : ST_AFTER_TERM;
    case ExprRuleClass::bracketopen: {
        ++m_depth;
        if (run(ST_START) == ST_ERROR) return ST_ERROR;
        return state == ST_RIGHT ? ST_RIGHT : ST_AFTER_TERM;
    }
    case ExprRuleClass::bracketclose:
        --m_depth;
        return state == ST_AFTER_TERM || state == ST_RIGHT ? ST_CLOSED : ST_ERROR;
    case ExprRuleClass::exprend:
        return ST_END;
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

int KVExprParser::Parse(std::string_view text, const VarManager* variables) {
    return parse_tokens(text, variables);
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

namespace {

// One value of the C text being built from the postfix list.
struct CNode {
    std::string text;
    bool wide = false;      // a sum, product or left shift: more than 8 bits in C
    bool computed = false;  // not a single operand
};

std::string operand_c(std::string_view text) {
    return classify_operand(text) == OperandForm::Name ? "TSV_" + std::string(text) : std::string(text);
}

// An operand of another operator: a sum, product or left shift is cut to 8
// bits there, as the simulation cuts it.
std::string as_operand(const CNode& node) {
    return node.wide ? "(" + node.text + " & 255)" : node.text;
}

}  // namespace

std::string KVExprParser::GenerateC(std::string_view text) {
    if (parse_tokens(text, nullptr) != EXPR_OK) return std::string();
    std::vector<CNode> stack;
    stack.reserve(static_cast<std::size_t>(m_output_count));
    for (int i = 0; i < m_output_count; ++i) {
        const Token& token = m_tokens[m_output[static_cast<std::size_t>(i)]];
        switch (token.rule) {
        case ExprRuleClass::operandconst:
        case ExprRuleClass::operandvar:
            stack.push_back({operand_c(token.text), false, false});
            break;
        case ExprRuleClass::unaryop:
        case ExprRuleClass::unaryminus: {
            CNode& x = stack.back();
            const std::string inner = as_operand(x);
            x.text = token.rule == ExprRuleClass::unaryop ? "(~" + inner + ")" : "(0 - " + inner + ")";
            x.wide = false;
            x.computed = true;
            break;
        }
        default: {
            CNode b = std::move(stack.back());
            stack.pop_back();
            CNode& a = stack.back();
            a.text = "(" + as_operand(a) + " " + token.op->c_text + " " + as_operand(b) + ")";
            const char s = token.op->symbol;
            a.wide = s == '+' || s == '*' || s == 'l';
            a.computed = true;
            break;
        }
        }
    }
    return stack.empty() ? std::string() : stack.front().text;
}

std::string KVExprParser::CompileProblem(std::string_view text) {
    if (parse_tokens(text, nullptr) != EXPR_OK) return std::string();
    // Per value: whether the compiler holds it at 16 bits (a sum or a product,
    // and what is computed from one), and whether it is a single constant.
    struct Node {
        bool sixteen = false;
        bool constant = false;
    };
    std::vector<Node> stack;
    for (int i = 0; i < m_output_count; ++i) {
        const Token& token = m_tokens[m_output[static_cast<std::size_t>(i)]];
        switch (token.rule) {
        case ExprRuleClass::operandconst:
            stack.push_back({false, true});
            break;
        case ExprRuleClass::operandvar:
            stack.push_back({false, false});
            break;
        case ExprRuleClass::unaryop:
            stack.back().constant = false;
            break;
        case ExprRuleClass::unaryminus:
            if (stack.back().sixteen) return "a 16-bit intermediate negated";
            stack.back().constant = false;
            break;
        default: {
            const Node b = stack.back();
            stack.pop_back();
            Node& a = stack.back();
            const char s = token.op->symbol;
            if ((s == 'l' || s == 'r') && !b.constant) return "a shift by a variable or computed count";
            if ((s == '<' || s == 'L' || s == '>' || s == 'G') && (a.sixteen || b.sixteen))
                return "a 16-bit intermediate (a sum or a product) compared with <, <=, > or >=";
            if (s == '-' && (a.sixteen || b.sixteen)) return "a 16-bit intermediate (a sum or a product) in a subtraction";
            const bool compare = s == '<' || s == 'L' || s == '>' || s == 'G' || s == 'e' || s == 'n';
            a.sixteen = !compare && (s == '+' || s == '*' || a.sixteen || b.sixteen);
            a.constant = false;
            break;
        }
        }
    }
    return std::string();
}
