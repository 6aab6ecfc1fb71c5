// The expression object and its recursive-descent parser.
#include "compiler/frontend/parser/expression.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/codegen/target/target.h"
#include "compiler/codegen/target/target_control_flow.h"
#include "compiler/codegen/target/target_emitters.h"
#include "compiler/codegen/target/temporaries.h"
#include "compiler/frontend/builtins/builtins.h"
#include "compiler/frontend/compiler/compiler.h"
#include "compiler/codegen/options/options.h"
#include "compiler/frontend/lexer/token.h"
#include "compiler/frontend/parser/cursor.h"
#include "compiler/frontend/parser/function_body.h"
#include "compiler/frontend/parser/refusals.h"
#include "compiler/frontend/parser/statements.h"
#include "compiler/frontend/symbols/function.h"
#include "compiler/frontend/symbols/named_list.h"
#include "compiler/frontend/symbols/variable.h"
#include "compiler/support/diagnostics.h"

namespace {

// A call whose ')' does not come where the function's parameters end: the
// function's declaration is named.
const char* call_close_refusal(const CFunction* function) {
    char signature[128];
    function->signature_text(signature, sizeof signature);
    return message_ring().put_text((std::string("Error in function call, ')' expected. (") + signature + ")").c_str());
}

// The text without the line end it may carry.
std::string without_line_end(const char* text) {
    // A null text counts as an empty one. Only line ends at the tail go, however many there are:
    // "nop\r\n" becomes "nop", while a line end inside the text stays.
    std::string s(text ? text : "");
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

// Counts the parse_expression calls that are active at one time. The count lives in the shared
// parser state and not in an expression, so the nested expressions of call arguments add to the
// same depth. The destructor lowers it on every way out, early returns included; a copy would
// lower it a second time, so copying is ruled out.
class NestingGuard {
public:
    NestingGuard() { ++parser_state().nesting; }
    ~NestingGuard() { --parser_state().nesting; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
};

// The binary operators by level, lowest precedence first.
constexpr int LOGICAL_LEVEL = 0;
// A higher number binds tighter. parse_binary asks for level + 1 when it reads a right operand, so
// the order of these numbers is the grammar: a level inserted between two others needs the later
// ones renumbered.
constexpr int RELATIONAL_LEVEL = 1;
constexpr int BITWISE_LEVEL = 2;
constexpr int SHIFT_LEVEL = 3;
constexpr int ADDITIVE_LEVEL = 4;
constexpr int MULTIPLICATIVE_LEVEL = 5;

// The level of a binary operator's token kind; -1 for any other kind.
int binary_level(std::uint32_t kind) {
    // Operators of one level group from left to right, whatever their kinds: `a || b && c` is read
    // as `(a || b) && c`. The bitwise operators stand above the comparisons, so `a & 1 == 0` is
    // read as `(a & 1) == 0`.
    switch (kind) {
    case TK_AND_AND:
    case TK_OR_OR: return LOGICAL_LEVEL;
    case TK_GE:
    case TK_LE:
    case TK_LT:
    case TK_GT:
    case TK_EQ:
    case TK_NE:
    case TK_SHL_ASSIGN:
    case TK_SHR_ASSIGN:
    case TK_AND_ASSIGN:
    case TK_OR_ASSIGN:
    case TK_XOR_ASSIGN: return RELATIONAL_LEVEL;
    case TK_AMP:
    case TK_PIPE:
    case TK_CARET: return BITWISE_LEVEL;
    case TK_SHL:
    case TK_SHR: return SHIFT_LEVEL;
    case TK_PLUS:
    case TK_MINUS: return ADDITIVE_LEVEL;
    case TK_STAR:
    case TK_SLASH:
    case TK_PERCENT: return MULTIPLICATIVE_LEVEL;
    // Must stay below LOGICAL_LEVEL: parse_binary stops at a level lower than the one it was asked
    // for, and so any token that is no binary operator ends the operand.
    default: return -1;
    }
}

}  // namespace

CParserState& parser_state() { return CCurrentState<CParserState>::get(); }

// ---------------------------------------------------------------- the tree

CExprNode::CExprNode(CExprNode* op1, CExprNode* op2, std::int32_t kind, std::uint16_t value, std::int32_t uo)
    : m_op1(op1), m_op2(op2), m_kind(kind), m_value(value), m_uo(uo), m_width(0) {}

CExprNode::CExprNode(CExprNode* op1, CExprNode* op2, std::int32_t kind, const char* text, std::int32_t uo)
    : m_op1(op1), m_op2(op2), m_kind(kind), m_value(0), m_name(text ? text : ""), m_uo(uo), m_width(0) {}

// Keeps the result of a lookup in the leaf, together with the two change counters of the symbol
// tables at that moment. It does so only when the name looked up is the one leaf_variable will be
// asked for, the node's name without a leading '_': a node "_count" accepts "count"; with any
// other name nothing is noted.
void CExpression::note_found_variable(CExprNode* node, const CVariable* variable, const char* looked_up) {
    const char* name = node->m_name.c_str();
    if (std::strcmp(name[0] == '_' ? name + 1 : name, looked_up) != 0) return;
    const CSymbolState& state = symbol_state();
    node->m_found = variable;
    node->m_found_index_changes = state.index_changes;
    node->m_found_table_changes = state.table_changes;
}

// The noted variable holds only while both counters are what they were when it was noted. After
// any change of the tables the name is looked up afresh, since it may by then stand for another
// variable or for none.
const CVariable* CExpression::leaf_variable(const CExprNode* node, const char* plain) const {
    if (node->m_found) {
        const CSymbolState& state = symbol_state();
        if (node->m_found_index_changes == state.index_changes && node->m_found_table_changes == state.table_changes)
            return node->m_found;
    }
    return find_symbol(plain, 0);
}

// Appends one line; m_line_count is the index it goes to. False means that the array could not
// grow and the line was not added; no error is reported here, so the caller has to do it.
bool CExprNode::add_line(const char* text) {
    if (!m_lines) m_lines = std::make_unique<CStrArray>();
    CStr* item = m_lines->at(m_line_count);
    if (!item) return false;
    item->assign(without_line_end(text).c_str());
    // An empty line would end the list early: keep it as a blank line.
    if (item->length() == 0) item->assign(" ");
    // line_count() stops at the first empty item, so an empty one is put after the new line. If
    // the array has no room for it, the lines end at the array's end instead.
    ++m_line_count;
    if (CStr* next = m_lines->at(m_line_count)) next->assign("");
    return true;
}

int CExprNode::line_count() const { return m_lines ? m_lines->leading_lines() : 0; }

// Needs an i below line_count(): before the first add_line there is no array to read from.
const char* CExprNode::line(int i) const { return m_lines->at(i)->c_str(); }

// Accepts null. The walk keeps its own stack because a long chain such as `a + b + c + ...` makes
// a tree as deep as it has operators, and recursion would go equally deep. A node's children are
// pushed before it is deleted, as their pointers are read from it.
void delete_tree(CExprNode* node) {
    if (!node) return;
    CSpareVector<CExprNode*> spare;
    std::vector<CExprNode*>& pending = *spare;
    pending.push_back(node);
    while (!pending.empty()) {
        CExprNode* n = pending.back();
        pending.pop_back();
        if (n->m_op2) pending.push_back(n->m_op2);
        if (n->m_op1) pending.push_back(n->m_op1);
        delete n;
    }
}

// ---------------------------------------------------------------- the expression object

CExpression::CExpression(CNamedList* table, CBlock* parent, std::uint16_t width, std::int32_t line)
    : CBlock(table, parent), m_line(line), m_width(width) {}

// Frees the operation records that are still in the list; the list owns them.
CExpression::~CExpression() { delete_op_list(); }

int CExpression::parse(CListNode** cursor, const CCompileOptions* options) { return compile(cursor, options); }

// The report alone does not stop the parse: m_error does. The parse methods test it after a nested
// call, because a call may hand back a tree although a fault was met.
void CExpression::fail(int line, const char* text) {
    report_error(line, text);
    m_error = 1;
}

// A null array means no lines and succeeds. On a failure the fault is already reported and m_error
// set, so the caller must not report it again; the lines added before it stay in the node, which
// the caller deletes.
bool CExpression::add_lines(CExprNode* node, CLineArrayPtr lines) {
    if (!lines) return true;
    for (const std::string& line : lines->lines()) {
        if (!node->add_line(line.c_str())) {
            fail(m_line, "Expression is too long");
            return false;
        }
    }
    return true;
}

int CExpression::compile(CListNode** cursor, const CCompileOptions* options) {
    return compile(cursor, options, nullptr);
}

// Runs the whole way from tokens to lines: parse or take over the tree, flatten it into records,
// generate, and copy the text into a new line list. Returns 1 with the cursor on the token after
// the expression. On a 0 from a failed parse the cursor stands where the recovery in
// parse_expression stopped, and the expression has no line list.
int CExpression::compile(CListNode** cursor, const CCompileOptions* options, CMeasuredExpression* measured) {
    m_error = 0;
    m_is_constant = 0;
    // While it parses the expression has no line list, so that the echoed
    // source lines passed on the way are not kept by it.
    replace_lines(nullptr);
    // Kept for parse_logical, which looks from the first token on when it decides whether a ';' is
    // missing at the end of a line.
    m_first = *cursor;
    m_operators = 0;
    CExprNode* root = nullptr;
    // A kept tree describes the tokens from one particular node on, so it serves only if the
    // cursor stands on that same node. Its ownership moves here: the pointer in the measured
    // record is cleared because this function deletes the tree below. The cursor jumps to the end
    // noted while measuring.
    if (measured && measured->tree && measured->start == *cursor) {
        root = measured->tree;
        measured->tree = nullptr;
        *cursor = measured->end;
    } else {
        root = parse_expression(cursor, options);
    }
    // The dereference count is cleared on each way out, so that it does not carry over to the next
    // expression compiled with this object.
    if (!root) {
        m_deref_count = 0;
        return 0;
    }
    // Tests the tree before any operators are folded. `5`, `(5)` and `~5` are numbers already in
    // the parser and set the flag; `2 + 3` is still an operator node here and does not, although
    // build_op_list turns it into 5 later.
    if (root->m_kind == static_cast<std::int32_t>(TK_NUMBER)) {
        m_is_constant = 1;
        m_constant_value = root->m_value;
    }
    delete_op_list();
    replace_lines(new CAsmLineList);
    // A measuring pass wants only the parse: it ends with an empty line list and leaves no code
    // behind.
    if (m_measure_only) {
        delete_tree(root);
        m_deref_count = 0;
        return 1;
    }
    // The records take their own values, names and code lines from the tree, so the tree can go
    // before generate(), which works on the records alone.
    build_op_list(root);
    delete_tree(root);
    generate(options);
    // A generation step that stopped early leaves no code to copy.
    if (!m_op_list.empty() && m_op_list.front()->opcode == OP_CODE) {
        // Each reduction puts its result in the place of its first operand, so the code of a
        // finished expression has gathered in the first record of the list.
        CStrArray& out = m_op_list.front()->lines;
        CAsmLineList* list = lines();
        for (int i = 0; i < out.count(); ++i) {
            const CStr* line = out.at(i);
            if (line->length() == 0) break;
            // The text up to its first NUL, as the line list keeps it.
            const std::string_view written(line->c_str());
            // The line end goes into the node the list makes, after the text.
            if (written.ends_with("\r\n"))
                list->add_line(written);
            else
                list->add_line(written, "\r\n");
        }
    }
    delete_op_list();
    m_deref_count = 0;
    return 1;
}

// The caller owns the returned object and must delete it even when *ok is 0. The measuring state
// is passed on: a call met while measuring then compiles its arguments without generating their
// code.
CExpression* CExpression::compile_nested(CListNode** cursor, const CCompileOptions* options, std::uint16_t width,
                                         int* ok) {
    auto* nested = new CExpression(nullptr, this, width, token_line(*cursor, m_line));
    nested->m_measure_only = m_measure_only;
    *ok = nested->compile(cursor, options);
    return nested;
}

namespace {

// Whether the tree holds only numbers, variables and operators.
bool is_plain_tree(const CExprNode* root) {
    // A tree with a code node cannot be kept from a measuring pass: the arguments of a call give
    // no lines in that pass, so the node's code would lack them. Such an expression has to be
    // parsed again to be compiled.
    if (!root) return true;
    CSpareVector<const CExprNode*> spare;
    std::vector<const CExprNode*>& pending = *spare;
    pending.push_back(root);
    while (!pending.empty()) {
        const CExprNode* n = pending.back();
        pending.pop_back();
        if (n->m_kind == NODE_CODE) return false;
        if (n->m_op2) pending.push_back(n->m_op2);
        if (n->m_op1) pending.push_back(n->m_op1);
    }
    return true;
}

}  // namespace

// Finds the width by a trial parse on a copy of the cursor, so the caller's place does not move. A
// failed parse gives 0 with *parsed at 0, which tells it from a width that was worked out.
std::uint16_t CExpression::expression_width(CListNode* node, const CCompileOptions* options, int* parsed,
                                            CMeasuredExpression* keep) {
    if (parsed) *parsed = 0;
    if (!node) {
        report_error(-1, "Unexpected end of file");
        return 0;
    }
    // The old value is put back afterwards, not simply false: this may run inside an expression
    // that is itself being measured, which must go on without generating code.
    const bool was_measuring = m_measure_only;
    m_measure_only = true;
    m_error = 0;
    m_first = node;
    CListNode* copy = node;
    m_operators = 0;
    CExprNode* tree = parse_expression(&copy, options);
    m_measure_only = was_measuring;
    if (!tree) return 0;
    if (parsed) *parsed = 1;
    std::uint16_t width = result_width(tree);
    // The tree is handed over only if it can be compiled later as it is. A tree kept earlier is
    // freed first, and from here the keeper owns the new one; in all other cases the tree is
    // deleted below.
    if (keep && !m_error && is_plain_tree(tree)) {
        delete_tree(keep->tree);
        keep->start = node;
        keep->end = copy;
        keep->tree = tree;
        return width;
    }
    delete_tree(tree);
    return width;
}

std::uint16_t measure_expression_width(CBlock* block, CListNode* node, const CCompileOptions* options,
                                       std::uint16_t deref_count, int* parsed, CMeasuredExpression* keep) {
    // No table of its own: an expression's stays empty, and a table that
    // goes away counts as a change of the symbol tables, after which the
    // compile of a kept tree would look its variables up again.
    CExpression scratch(nullptr, block, 0, token_line(node, 0));
    scratch.set_deref_count(deref_count);
    return scratch.expression_width(node, options, parsed, keep);
}

// ---------------------------------------------------------------- the parser

CExprNode* CExpression::parse_expression(CListNode** cursor, const CCompileOptions* options) {
    // Counted before the limit is tested, so this call is included. Past the limit nothing is
    // parsed, which bounds the recursion through parentheses and call arguments, but the recovery
    // below still runs.
    NestingGuard guard;
    CExprNode* tree = nullptr;
    if (parser_state().nesting > MAX_EXPRESSION_NESTING) {
        if (!m_error) fail(token_line(*cursor, m_line), "Expression is nested too deeply");
        m_error = 1;
    } else {
        tree = parse_logical(cursor, options);
        if (tree) return tree;
    }
    // Recovery: on to the ',' or ';' that ends the expression, or to the ')'
    // that closes the parenthesis it stands in.
    int depth = 0;
    // The cursor stops on the ending token and not after it, so that the caller can deal with it.
    // With `f ( x ) )` left, the '(' raises the depth to 1, the first ')' brings it back to 0 and
    // the second one ends the scan. A ',' or ';' ends it at any depth.
    while (*cursor) {
        const std::uint32_t k = token_kind(*cursor);
        if (k == TK_COMMA || k == TK_SEMICOLON) break;
        if (k == TK_LPAREN) {
            ++depth;
        } else if (k == TK_RPAREN) {
            if (depth == 0) break;
            --depth;
        }
        advance_token(this, cursor);
    }
    return nullptr;
}

// Reads an operand and then every operator of level `lowest` or higher. For `a + b * c` the '+'
// asks for a right operand of level 5, which takes in `b * c` whole. For `a - b - c` the right
// operand of the first '-' stops at the second, whose level 4 is too low, and the loop builds `(a
// - b) - c`. Null means that the tree is already freed.
CExprNode* CExpression::parse_binary(CListNode** cursor, const CCompileOptions* options, int lowest) {
    CExprNode* tree = parse_unary(cursor, options);
    if (!tree) return nullptr;
    for (;;) {
        const std::uint32_t op = token_kind(*cursor);
        const int level = binary_level(op);
        if (level < lowest) return tree;
        const int op_line = token_line(*cursor, m_line);
        if (is_compound_assignment(*cursor)) {
            fail(op_line, compound_assignment_refusal(op));
            delete_tree(tree);
            return nullptr;
        }
        if (!advance_token(this, cursor)) {
            fail(op_line, "Unexpected end of file");
            delete_tree(tree);
            return nullptr;
        }
        // `->` arrives here as two tokens, '-' and '>'. As no operand can begin with '>', the pair
        // is taken for a member access and gets its own message instead of a complaint about the
        // operand.
        if (op == TK_MINUS && token_kind(*cursor) == TK_GT) {
            fail(op_line, member_refusal());
            delete_tree(tree);
            return nullptr;
        }
        // The count runs over the whole expression, parentheses included, since they are parsed by
        // the same object. It bounds the size of the tree; an argument of a call is an expression
        // of its own with its own count.
        if (++m_operators > MAX_EXPRESSION_OPERATORS) {
            fail(op_line, "Expression is too long");
            delete_tree(tree);
            return nullptr;
        }
        // No binary operator binds tighter than this level, so the right operand is a single unary
        // one, and `a * b * c` is continued by the loop as `(a * b) * c`.
        CExprNode* right =
            level == MULTIPLICATIVE_LEVEL ? parse_unary(cursor, options) : parse_binary(cursor, options, level + 1);
        if (!right || m_error) {
            m_error = 1;
            delete_tree(tree);
            delete_tree(right);
            return nullptr;
        }
        // The new node takes over both operands, and deleting the tree from here on frees them
        // too.
        tree = new CExprNode(tree, right, static_cast<std::int32_t>(op), static_cast<std::uint16_t>(0), UO_NONE);
    }
}

// Parses the binary operators and then checks that the token after them can end an expression. The
// token is not consumed: the caller that opened a parenthesis or an index has to check for the
// matching close.
CExprNode* CExpression::parse_logical(CListNode** cursor, const CCompileOptions* options) {
    CExprNode* tree = parse_binary(cursor, options, LOGICAL_LEVEL);
    if (!tree) return nullptr;
    const CToken* t = token_of(*cursor);
    if (!t) return tree;
    switch (t->m_kind) {
    case TK_COMMA:
    case TK_SEMICOLON:
        // Outside parentheses a ',' ends an argument or a declarator. The depth is this
        // expression's own, so in `(f(a, b))` the ',' is met by the nested expression of the
        // argument and not by the one that counted the outer '('.
        if (m_paren_depth == 0) return tree;
        fail(t->m_line, expression_end_refusal("General error", *cursor));
        break;
    case TK_RPAREN:
    case TK_RBRACKET: return tree;
    default:
        // A token on a new line after a whole expression: the ';' that
        // should end its line is missing.
        if (const int line = m_paren_depth == 0 ? line_of_missing_semicolon(m_first, *cursor) : -1; line >= 0)
            fail(line, missing_semicolon_refusal("Unexpected type"));
        else
            fail(t->m_line, expression_end_refusal("Unexpected type", *cursor, m_first));
        break;
    }
    delete_tree(tree);
    return nullptr;
}

CExprNode* CExpression::parse_relational(CListNode** cursor, const CCompileOptions* options) {
    return parse_binary(cursor, options, RELATIONAL_LEVEL);
}

CExprNode* CExpression::parse_bitwise(CListNode** cursor, const CCompileOptions* options) {
    return parse_binary(cursor, options, BITWISE_LEVEL);
}

CExprNode* CExpression::parse_shift(CListNode** cursor, const CCompileOptions* options) {
    return parse_binary(cursor, options, SHIFT_LEVEL);
}

CExprNode* CExpression::parse_additive(CListNode** cursor, const CCompileOptions* options) {
    return parse_binary(cursor, options, ADDITIVE_LEVEL);
}

CExprNode* CExpression::parse_multiplicative(CListNode** cursor, const CCompileOptions* options) {
    return parse_binary(cursor, options, MULTIPLICATIVE_LEVEL);
}

namespace {

// How the prefix operator UO_ value is written.
const char* prefix_text(std::int32_t prefix) {
    switch (prefix) {
    case UO_COMP: return "~";
    case UO_L_NOT: return "!";
    case UO_PRE_INC: return "++";
    case UO_PRE_DEC: return "--";
    default: return "";
    }
}

}  // namespace

// Reads one operand with at most one prefix operator, and leaves the cursor on the token after it.
// A second prefix, as in `!!a`, and a leading '-' are refused at the end, as neither is a number,
// a '(' or a name. Each operand must be followed by some token, so an expression that runs into
// the end of the file is a fault.
CExprNode* CExpression::parse_unary(CListNode** cursor, const CCompileOptions* options) {
    const CToken* t = token_of(*cursor);
    if (!t) {
        fail(m_line, "Unexpected end of file");
        return nullptr;
    }
    std::int32_t prefix = UO_NONE;
    switch (t->m_kind) {
    case TK_TILDE: prefix = UO_COMP; break;
    case TK_INC: prefix = UO_PRE_INC; break;
    case TK_DEC: prefix = UO_PRE_DEC; break;
    case TK_NOT: prefix = UO_L_NOT; break;
    default: break;
    }
    if (prefix != UO_NONE) {
        const int line = t->m_line;
        if (!advance_token(this, cursor)) {
            fail(line, "Unexpected end of file");
            return nullptr;
        }
        t = token_of(*cursor);
    }

    if (t->m_kind == TK_NUMBER) {
        // `!5` is refused here, yet `!(5)` is accepted: it goes through the parenthesis below and
        // is folded to 0 later.
        if (prefix != UO_NONE && prefix != UO_COMP) {
            fail(t->m_line, unary_refusal(prefix_text(prefix), *cursor));
            return nullptr;
        }
        // The complement of a number is taken at once, in 16 bits: `~5` becomes 0xFFFA, that is
        // 65530, and is a plain number to the rest of the compiler.
        const std::uint16_t value = prefix == UO_COMP ? static_cast<std::uint16_t>(~t->m_value) : t->m_value;
        auto* node = new CExprNode(nullptr, nullptr, static_cast<std::int32_t>(TK_NUMBER), value, UO_NONE);
        const int line = t->m_line;
        if (!advance_token(this, cursor)) {
            delete_tree(node);
            fail(line, "Unexpected end of file");
            return nullptr;
        }
        return node;
    }

    if (t->m_kind == TK_LPAREN) {
        // `++` and `--` need a variable to write back to, which a parenthesised value is not. `!`
        // and `~` become a node above the inner tree.
        if (prefix != UO_NONE && prefix != UO_L_NOT && prefix != UO_COMP) {
            fail(t->m_line, unary_refusal(prefix_text(prefix), *cursor));
            return nullptr;
        }
        const int line = t->m_line;
        if (!advance_token(this, cursor)) {
            fail(line, "Unexpected end of file");
            return nullptr;
        }
        // While this is above 0, parse_logical refuses a ',' or ';'. It is lowered again before
        // any of the checks that follow, so that a failed parse leaves it balanced.
        ++m_paren_depth;
        CExprNode* tree = parse_expression(cursor, options);
        if (tree && prefix == UO_L_NOT) {
            tree =
                new CExprNode(tree, nullptr, static_cast<std::int32_t>(TK_NOT), static_cast<std::uint16_t>(0), UO_NONE);
            // The result is 1 or 0 and fits 8 bits whatever the width of the operand; `~` instead
            // keeps the width of what it complements.
            tree->m_width = 8;
        } else if (tree && prefix == UO_COMP) {
            const std::uint16_t inner = result_width(tree);
            tree = new CExprNode(tree, nullptr, static_cast<std::int32_t>(TK_TILDE), static_cast<std::uint16_t>(0),
                                 UO_NONE);
            tree->m_width = inner;
        }
        --m_paren_depth;
        if (!tree) m_error = 1;
        if (m_error) {
            delete_tree(tree);
            return nullptr;
        }
        const CToken* close = token_of(*cursor);
        // parse_logical lets a ']' end an expression too, so `(a]` gets this far and is refused
        // here.
        if (!close || close->m_kind != TK_RPAREN) {
            delete_tree(tree);
            fail(close ? close->m_line : line, "Unbalanced parenthesis");
            return nullptr;
        }
        const int close_line = close->m_line;
        if (!advance_token(this, cursor)) {
            delete_tree(tree);
            fail(close_line, "Unexpected end of file");
            return nullptr;
        }
        return tree;
    }

    if (t->m_kind == TK_IDENT) {
        const char* name = t->m_text.c_str();
        CExprNode* node = nullptr;
        // The order of the tests decides what a name means: a variable hides a function of the
        // same name, and both hide a built-in.
        if (CVariable* v = find_symbol(name, 0)) {
            if (v->is_array() && (prefix == UO_PRE_INC || prefix == UO_PRE_DEC)) {
                fail(t->m_line, "Operation can not be used by const variable");
                return nullptr;
            }
            node = v->is_array() ? parse_program_constant(v, cursor, options, prefix)
                                 : parse_variable(v, cursor, options, prefix);
            if (!node || m_error) {
                m_error = 1;
                delete_tree(node);
                return nullptr;
            }
        } else if (CFunction* f = current_compiler().find_function(name)) {
            if (prefix != UO_NONE) {
                fail(t->m_line, unary_refusal(prefix_text(prefix), *cursor));
                return nullptr;
            }
            if (f->result_type() == TYPE_VOID) {
                std::string text = "Return type of function ";
                text += name;
                text += " is void";
                fail(t->m_line, message_ring().put_text(text.c_str()));
                return nullptr;
            }
            node = parse_function_call(f, cursor, options);
            if (!node) return nullptr;
        } else if (std::uint32_t type = builtin_result_type(name)) {
            if (prefix != UO_NONE) {
                fail(t->m_line, unary_refusal(prefix_text(prefix), *cursor));
                return nullptr;
            }
            // Returns without the common step at the end, which moves the cursor past the last
            // token of a variable or of a function call.
            return parse_builtin_call(name, type, cursor, options);
        } else {
            fail(t->m_line, undefined_identifier_refusal(name));
            return nullptr;
        }
        const int line = token_line(*cursor, m_line);
        // A function call leaves the cursor on its ')'; this step takes it past that.
        if (!advance_token(this, cursor)) {
            delete_tree(node);
            fail(line, "Unexpected end of file");
            return nullptr;
        }
        return node;
    }

    fail(t->m_line, operand_refusal(*cursor));
    return nullptr;
}

CExprNode* CExpression::parse_builtin_call(const char* name, std::uint32_t type, CListNode** cursor,
                                           const CCompileOptions* options) {
    const int line = token_line(*cursor, m_line);
    if (!advance_token(this, cursor)) {
        fail(line, "Unexpected end of file");
        return nullptr;
    }
    // The call's lines are written into a body of their own and taken over
    // by the node.
    CFunctionBody body(new CNamedList(nullptr), this, nullptr, false);
    // A failure has been reported by the time this returns, so only the flag is set and no second
    // message is given.
    if (!compile_builtin_call(&body, cursor, options, name)) {
        m_error = 1;
        return nullptr;
    }
    if (type == TK_VOID) {
        // No value to take, as for the program's own void functions. (A call
        // statement never comes here; a malformed one has had its report.)
        std::string text = "Return type of function ";
        text += name;
        text += " is void";
        fail(line, message_ring().put_text(text.c_str()));
        return nullptr;
    }
    auto* node = new CExprNode(nullptr, nullptr, NODE_CODE, static_cast<std::uint16_t>(0), UO_NONE);
    node->m_width = type == TK_CHAR ? 8 : 16;
    for (CListNode* n = next_node(body.lines()); n; n = next_node(n)) {
        if (!node->add_line(CAsmLineList::line_text(n))) {
            delete_tree(node);
            fail(m_line, "Expression is too long");
            return nullptr;
        }
    }
    return node;
}

// Builds one code node for the call: the code of each argument in turn, each followed by its store
// into the parameter's cell, then the call and the fetch of the result. On success the cursor is
// left on the closing ')', and parse_unary steps over it.
CExprNode* CExpression::parse_function_call(CFunction* function, CListNode** cursor, const CCompileOptions* options) {
    CTargetEmitters& emitters = *current_target();
    CTargetControlFlow& control_flow = *current_target();
    int line = token_line(*cursor, m_line);
    if (!advance_token(this, cursor)) {
        fail(line, "Unexpected end of file");
        return nullptr;
    }
    if (token_kind(*cursor) != TK_LPAREN) {
        fail(token_line(*cursor, line), message_ring().format_str("'%s' expected", "("));
        return nullptr;
    }
    auto* node = new CExprNode(nullptr, nullptr, NODE_CODE, static_cast<std::uint16_t>(0), UO_NONE);
    node->m_width = function->result_type() == TYPE_CHAR ? 8 : 16;
    // The common way out after the node exists: it frees the node and sets m_error. A null text
    // means that the fault has been reported already.
    auto give_up = [&](int at, const char* text) -> CExprNode* {
        delete_tree(node);
        if (text) fail(at, text);
        m_error = 1;
        return nullptr;
    };

    // Copies the lines of an argument's code into the node.
    auto take_lines = [node](CAsmLineList* lines) {
        for (CListNode* l = next_node(lines); l; l = next_node(l))
            if (!node->add_line(CAsmLineList::line_text(l))) return false;
        return true;
    };

    const CParamRecord* first = function->param(0);
    if (!first || first->type == TYPE_VOID) {
        line = token_line(*cursor, line);
        if (!advance_token(this, cursor)) return give_up(line, "Unexpected end of file");
        if (token_kind(*cursor) != TK_RPAREN) return give_up(token_line(*cursor, line), call_close_refusal(function));
    } else {
        for (int i = 0; i < function->param_count(); ++i) {
            const CParamRecord* p = function->param(i);
            line = token_line(*cursor, line);
            // The cell's name is made of the parameter's number and the function's decorated name:
            // parameter 1 of a function decorated as "_add" is stored in "param01_add".
            char cell[TABLE_NAME_SIZE + 8];
            std::snprintf(cell, sizeof cell, "param%02d%s", i, function->decorated_name());
            if (p->type == TYPE_CHAR && p->pointer_depth == 1 && p->const_flag) {
                // Passed as in a call statement: the table's number goes
                // into the parameter cell. The lines are written into a body
                // of their own and taken over by the node.
                CFunctionBody body(new CNamedList(nullptr), this, nullptr, false);
                if (!pass_const_pointer(&body, cursor, options, cell, line)) return give_up(line, nullptr);
                if (!take_lines(body.lines())) return give_up(m_line, "Expression is too long");
                continue;
            }
            // Steps over the '(' before the first argument and over the separator before each
            // later one; a constant pointer gets the cursor still on that token.
            if (!advance_token(this, cursor)) return give_up(line, "Unexpected end of file");
            std::uint16_t width = p->type == TYPE_CHAR ? 8 : 16;
            if (p->pointer_depth || p->const_flag) {
                report_error(token_line(*cursor, line), "Internal error #e35");
                width = 0;
            }
            int ok = 0;
            // The argument is compiled in the parameter's width, so its code is already narrowed
            // or widened for the cell. Its lines are copied into the node before the object is
            // deleted.
            CExpression* argument = compile_nested(cursor, options, width, &ok);
            if (!ok) {
                delete argument;
                return give_up(line, nullptr);
            }
            const bool added = take_lines(argument->lines());
            delete argument;
            if (!added) return give_up(m_line, "Expression is too long");
            // After the argument's code W holds the low byte and, for a 16-bit value, a temporary
            // holds the high one. The low byte has to be stored first, because loading the high
            // byte overwrites W.
            if (!add_lines(node, emitters.emit_store_w(cell, 0))) return give_up(m_line, nullptr);
            if (width == 16) {
                std::string high = std::string(cell) + "+1";
                if (!add_lines(node, emitters.emit_load_w(TMP_NEW, 0)) ||
                    !node->add_line(tmp_control_line(-1).c_str()) ||
                    !add_lines(node, emitters.emit_store_w(high.c_str(), 0)))
                    return give_up(m_line, nullptr);
            }
        }
        // One argument too many, or an argument that ends wrongly.
        if (token_kind(*cursor) != TK_RPAREN) return give_up(token_line(*cursor, line), call_close_refusal(function));
    }

    std::string call;
    control_flow.line_call(function->decorated_name(), call);
    bool added = node->add_line(call.c_str());
    if (added)
        if (CLineArrayPtr result = control_flow.emit_load_call_result()) added = add_lines(node, std::move(result));
    if (added && node->m_width == 16) {
        // The high byte comes back in __ret__hibyte: into the first free
        // temporary with it, the low byte back into W.
        added = node->add_line(tmp_control_line(1).c_str()) && add_lines(node, emitters.emit_store_w(TMP_NEW, 0)) &&
                node->add_line(tmp_control_line(-1).c_str()) &&
                add_lines(node, emitters.emit_load_w("__ret__hibyte", 0)) &&
                add_lines(node, emitters.emit_store_w(TMP_RELEASE, 0)) && node->add_line(tmp_control_line(2).c_str()) &&
                add_lines(node, emitters.emit_load_w(TMP_RELEASE, 0)) && node->add_line(tmp_control_line(-1).c_str());
    }
    // add_lines reports its own failure, while the node's add_line does not. m_error tells the two
    // apart, so that exactly one message is given.
    if (!added) return give_up(m_line, m_error ? nullptr : "Expression is too long");
    return node;
}
