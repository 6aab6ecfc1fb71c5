// Expressions: the expression tree, the expression object that parses one C
// expression by precedence into that tree, turns the tree into a list of
// operation records (folding constant operators on the way) and lets the
// code-generator target reduce the list into assembly lines.
//
// The generated value always stands in the same place: the low byte in W
// and, for a 16-bit value, the high byte in the first free temporary (the
// one the next "_code_tmp_T++++" names).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "compiler/codegen/target/expr_op.h"
#include "compiler/codegen/target/line_array.h"
#include "compiler/frontend/symbols/block.h"
#include "compiler/support/list.h"
#include "compiler/support/str.h"

class CFunction;
class CNamedList;
class CVariable;
struct CCompileOptions;

// How deeply the parser is entered at the moment in one compile: the
// expressions nested in one another, and the statements that hold statements
// (if, while, for, switch, nested blocks).
struct CParserState {
    int nesting = 0;
    int statement_nesting = 0;
};

// The parser state of the compile running on this thread.
CParserState& parser_state();

// The kind of a tree node that carries ready-made code lines (a call, an
// array element, a pointer read, a complemented or negated variable). No
// token has this kind.
inline constexpr std::int32_t NODE_CODE = 25;

// The deepest nesting of parentheses, index brackets and call arguments that
// one expression may have. Deeper expressions are refused with
// "Expression is nested too deeply".
inline constexpr int MAX_EXPRESSION_NESTING = 128;
// The most binary operators one expression may have. Each needs at least one
// line of code, and no expression's code may have more than 65534 lines: a
// longer expression is refused with "Expression is too long" as soon as the
// parser meets its 65535th operator, before its tree grows any further.
inline constexpr int MAX_EXPRESSION_OPERATORS = 65534;

// One node of an expression tree. Operator nodes carry their operator's token
// kind; leaves are TK_IDENT (a variable: m_name), TK_NUMBER (a constant:
// m_value) and NODE_CODE (the code lines, added by add_line).
class CExprNode {
public:
    // Width 0, no name and no lines.
    CExprNode(CExprNode* op1, CExprNode* op2, std::int32_t kind, std::uint16_t value, std::int32_t uo);
    // The text is the name; width 0.
    CExprNode(CExprNode* op1, CExprNode* op2, std::int32_t kind, const char* text, std::int32_t uo);
    // Destroys the node's own name and lines only; delete_tree deletes a
    // whole tree.
    ~CExprNode() = default;
    CExprNode(const CExprNode&) = delete;
    CExprNode& operator=(const CExprNode&) = delete;

    // Appends a line to the node's lines (a code node's). The text up to a
    // line end is kept. False when the lines cannot grow any further.
    bool add_line(const char* text);
    // The number of lines.
    int line_count() const;
    // Line i, i below line_count().
    const char* line(int i) const;

    CExprNode* m_op1;  // owned; null for leaves
    CExprNode* m_op2;  // owned; null for leaves and unary nodes
    std::int32_t m_kind;
    std::uint16_t m_value;  // a constant node's value
    std::string m_name;     // a variable leaf's name
    std::int32_t m_uo;      // UO_ value
    std::uint16_t m_width;  // 0 when not set, else 8 or 16
    // A variable leaf: the variable the parse found under its name (m_name
    // without a leading '_'), and the symbol tables' change counts then.
    // While they are unchanged, a look-up of that name finds it again.
    const CVariable* m_found = nullptr;
    std::uint64_t m_found_index_changes = 0;
    std::uint64_t m_found_table_changes = 0;

private:
    // The lines, ended by the first empty item; made by the first add_line.
    std::unique_ptr<CStrArray> m_lines;
    int m_line_count = 0;  // lines added by add_line
};

// A vector that a walk borrows from its thread's spare one of the type and
// gives back when it ends, emptied: the walks of a compile stop allocating
// once the spare has grown. A walk inside a walk borrows an empty one.
template <class T>
class CSpareVector {
public:
    CSpareVector() { m_items.swap(spare()); }
    ~CSpareVector() {
        m_items.clear();
        spare().swap(m_items);
    }
    CSpareVector(const CSpareVector&) = delete;
    CSpareVector& operator=(const CSpareVector&) = delete;
    std::vector<T>& operator*() { return m_items; }
    std::vector<T>* operator->() { return &m_items; }

private:
    static std::vector<T>& spare() {
        thread_local std::vector<T> kept;
        return kept;
    }
    std::vector<T> m_items;
};

// Deletes a whole tree (null is nothing): m_op1's subtree, m_op2's subtree,
// then the node. Works without recursion, so that any depth is safe.
void delete_tree(CExprNode* node);

// The tree a width measurement parsed, kept so that the compile of the same
// expression right after takes it instead of parsing again. Kept only when
// parsing twice could give nothing else: no fault, and only numbers,
// variables and operators (no code node, whose parse compiles nested
// expressions, calls or built-ins of its own).
struct CMeasuredExpression {
    CListNode* start = nullptr;  // the token the parse began on
    CListNode* end = nullptr;    // the token the parse left the cursor on
    CExprNode* tree = nullptr;   // owned; null when none was kept
    CMeasuredExpression() = default;
    ~CMeasuredExpression() { delete_tree(tree); }
    CMeasuredExpression(const CMeasuredExpression&) = delete;
    CMeasuredExpression& operator=(const CMeasuredExpression&) = delete;
};

// One C expression. A block without a table of its own (or with an empty
// one: an expression declares nothing) whose parent is the block in which
// the expression stands, so that names are found in the enclosing scopes. After compile the block's line list
// holds the expression's code, each line ending in "\r\n".
class CExpression : public CBlock {
public:
    // width: the width the result must have, 8 or 16, or 0 when the caller
    // has none. line: where the generation step reports.
    CExpression(CNamedList* table, CBlock* parent, std::uint16_t width, std::int32_t line);
    ~CExpression() override;

    // compile().
    int parse(CListNode** cursor, const CCompileOptions* options) override;

    // Reads the expression at the cursor, generates its code into the
    // block's line list and leaves the cursor on the first token after it (a
    // ',', ';', ')' or ']', which the caller checks). 1 when the expression
    // parsed (errors of the generation step are reported but still give 1),
    // 0 when it did not (reported).
    int compile(CListNode** cursor, const CCompileOptions* options);
    // compile(), taking the measured tree instead of parsing when it was
    // kept for the expression at the cursor (the cursor then moves to where
    // that parse ended). The tree is taken over.
    int compile(CListNode** cursor, const CCompileOptions* options, CMeasuredExpression* measured);
    // Whether the last compile() reported its own fault.
    bool reported_fault() const { return m_error != 0; }

    // The number of '*' read in front of a condition; cleared by compile.
    void set_deref_count(std::uint16_t count) { m_deref_count = count; }
    std::uint16_t deref_count() const { return m_deref_count; }
    // Set by compile when the whole expression is one constant.
    int is_constant() const { return m_is_constant; }
    std::uint16_t constant_value() const { return m_constant_value; }
    std::uint16_t width() const { return m_width; }
    std::int32_t line() const { return m_line; }

    // The value of an == or != that is the whole expression is only tested
    // for zero (a condition): the target may then leave any non-zero value
    // for "true". Off by default: a value that is stored or computed with is
    // always 1 or 0.
    void set_truth_value_only(bool on) { m_truth_value_only = on; }

    // The width the expression at the token node will have: parses a copy of
    // the cursor (errors are reported as usual) and gives result_width of the
    // tree, or 0 when nothing parsed. With no node: "Unexpected end of file"
    // as a plain line, 0.
    // With keep, the tree is kept there when it can serve the compile.
    std::uint16_t expression_width(CListNode* node, const CCompileOptions* options, int* parsed = nullptr,
                                   CMeasuredExpression* keep = nullptr);
    // The width a tree predicts: 0, 8 or 16.
    std::uint16_t result_width(const CExprNode* node) const;

    // The parser levels, lowest precedence first. Each reads from the cursor
    // and gives a tree, or null after a reported fault.
    CExprNode* parse_expression(CListNode** cursor, const CCompileOptions* options);
    CExprNode* parse_logical(CListNode** cursor, const CCompileOptions* options);
    CExprNode* parse_relational(CListNode** cursor, const CCompileOptions* options);
    CExprNode* parse_bitwise(CListNode** cursor, const CCompileOptions* options);
    CExprNode* parse_shift(CListNode** cursor, const CCompileOptions* options);
    CExprNode* parse_additive(CListNode** cursor, const CCompileOptions* options);
    CExprNode* parse_multiplicative(CListNode** cursor, const CCompileOptions* options);
    CExprNode* parse_unary(CListNode** cursor, const CCompileOptions* options);

    // Notes on a variable leaf the variable the look-up of `looked_up` found,
    // when a look-up of the leaf's name would ask for that same text.
    static void note_found_variable(CExprNode* node, const CVariable* variable, const char* looked_up);

    // The operand readers: the cursor stands on the variable's name and is
    // left on the operand's last token (the name, a postfix operator or the
    // ']'). prefix: UO_NONE, UO_PRE_INC, UO_PRE_DEC, UO_COMP or UO_L_NOT.
    CExprNode* parse_variable(CVariable* variable, CListNode** cursor, const CCompileOptions* options,
                              std::int32_t prefix);
    CExprNode* parse_program_constant(CVariable* variable, CListNode** cursor, const CCompileOptions* options,
                                      std::int32_t prefix);

    // Appends the records of the tree to the operation list, children first;
    // an operator whose operands are numbers, at any depth, folds into one
    // constant record (a division by 0 refused).
    void build_op_list(CExprNode* root);
    // Reduces the operation list, leftmost operator first, through the
    // target's generators, then brings the result to the expression's width.
    void generate(const CCompileOptions* options);


private:
    // The binary levels from `lowest` on (0 the logical operators, 5 the
    // multiplicative ones) at once: an operand, then each operator of one of
    // those levels with its right operand read from the level above its
    // own. The same tree as the levels read one inside the other, each left
    // associative, without passing every operand through all of them.
    CExprNode* parse_binary(CListNode** cursor, const CCompileOptions* options, int lowest);
    CExprNode* parse_function_call(CFunction* function, CListNode** cursor, const CCompileOptions* options);
    // A built-in's call (the cursor on its name, left after the call's ')')
    // as a code node with the lines it compiled to; type: its result type.
    CExprNode* parse_builtin_call(const char* name, std::uint32_t type, CListNode** cursor,
                                  const CCompileOptions* options);
    // A nested expression (an index or an argument) compiled on the cursor.
    CExpression* compile_nested(CListNode** cursor, const CCompileOptions* options, std::uint16_t width, int* ok);
    // Adds the target's lines to the node (line ends dropped). False when
    // the node cannot take them.
    bool add_lines(CExprNode* node, CLineArrayPtr lines);
    void fail(int line, const char* text);

    void add_record(CExprOp* record);
    void delete_op_list();
    // find_symbol(plain, 0) for a variable leaf whose name without a leading
    // '_' is plain: what the parse found, while the tables are unchanged.
    const CVariable* leaf_variable(const CExprNode* node, const char* plain) const;
    // The record of a leaf or folded operator; null when the node gives none.
    CExprOp* leaf_record(const CExprNode* node);
    CExprOp* operator_record(const CExprNode* node);
    // One reduction; false when generation has to stop.
    bool reduce(CExprOp* op, CExprOp* a, CExprOp* b, const CCompileOptions& options, bool is_root);
    void finish_lone_operand(CExprOp* op);
    void adjust_width(CExprOp* op);

    std::int16_t m_paren_depth = 0;
    std::int32_t m_operators = 0;  // binary operators parsed so far
    std::vector<CExprOp*> m_op_list;
    CExprOp* m_operand1 = nullptr;
    CExprOp* m_operand2 = nullptr;
    std::int32_t m_line;
    std::int32_t m_error = 0;
    std::uint16_t m_deref_count = 0;
    std::uint16_t m_width;
    std::int32_t m_is_constant = 0;
    std::uint16_t m_constant_value = 0;
    bool m_truth_value_only = false;
    // Parse only, no code: the width measurement of expression_width and
    // the expressions nested in it.
    bool m_measure_only = false;
    // The first token of the expression being parsed: a missing ';' is
    // reported on the line of the last token before where it should stand.
    CListNode* m_first = nullptr;
};

// The width a compile of the expression at the node would give, measured by a
// scratch expression in the block: 0, 8 or 16. *parsed (may be null) tells
// whether the expression parsed at all (its faults are reported when not).
// With keep, the parsed tree is kept there when it can serve the compile.
std::uint16_t measure_expression_width(CBlock* block, CListNode* node, const CCompileOptions* options,
                                       std::uint16_t deref_count, int* parsed = nullptr,
                                       CMeasuredExpression* keep = nullptr);
