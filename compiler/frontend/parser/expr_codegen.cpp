// Expression code generation: the tree becomes a reverse-Polish list of
// operation records, constant operators fold on the way, and the target's
// generators reduce the list, leftmost operator first, into one record of
// code, which is finally brought to the width the expression must have.
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "compiler/codegen/target/expr_op.h"
#include "compiler/codegen/target/target.h"
#include "compiler/codegen/target/temporaries.h"
#include "compiler/frontend/compiler/compiler.h"
#include "compiler/codegen/options/options.h"
#include "compiler/frontend/lexer/token.h"
#include "compiler/frontend/parser/expression.h"
#include "compiler/frontend/parser/refusals.h"
#include "compiler/frontend/symbols/function.h"
#include "compiler/frontend/symbols/variable.h"
#include "compiler/support/diagnostics.h"

namespace {

// The highest position a record's lines can reach (CStrArray::at).
constexpr int MAX_LINE_INDEX = 0xFFFE;

// The number of lines before the first empty item.
int line_count(const CStrArray& lines) { return lines.leading_lines(); }

// Puts the line at position i; false when the array cannot grow that far.
bool put_line(CStrArray& lines, int i, const std::string& text) {
    CStr* item = lines.at(i);
    if (!item) return false;
    item->assign(text.c_str());
    return true;
}

// Appends lines to a record's lines, after the ones it has.
class CRecordLines {
public:
    explicit CRecordLines(CStrArray& lines) : m_lines(lines), m_count(line_count(lines)) {}
    bool add(const std::string& text) {
        if (!m_ok) return false;
        m_ok = put_line(m_lines, m_count, text.empty() ? std::string(" ") : text);
        if (m_ok) ++m_count;
        return m_ok;
    }
    bool add(const CLineArrayPtr& lines) {
        if (lines)
            for (const std::string& l : lines->lines()) add(l);
        return m_ok;
    }
    // Ends the list after the last line.
    bool finish() {
        if (m_ok && m_count < m_lines.count()) m_lines.at(m_count)->assign("");
        return m_ok;
    }
    bool ok() const { return m_ok; }

private:
    CStrArray& m_lines;
    int m_count;
    bool m_ok = true;
};

// A shift of a constant by a constant count: 0 once the count reaches the
// width of the value (8 bits for a value below 256, else 16), like the shifts
// the target generates.
std::uint32_t fold_shift(std::uint32_t a, std::uint32_t b, bool left) {
    const std::uint32_t width = a < 256 ? 8 : 16;
    if (b >= width) return 0;
    return left ? a << b : a >> b;
}

const CCompileOptions& options_or_default(const CCompileOptions* options) {
    static const CCompileOptions defaults = [] {
        CCompileOptions o{};
        init_compile_options(&o);
        return o;
    }();
    return options ? *options : defaults;
}

}  // namespace

void CExpression::add_record(CExprOp* record) { m_op_list.push_back(record); }

void CExpression::delete_op_list() {
    for (CExprOp* r : m_op_list) delete r;
    m_op_list.clear();
    m_operand1 = nullptr;
    m_operand2 = nullptr;
}

CExprOp* CExpression::leaf_record(const CExprNode* node) {
    switch (node->m_kind) {
    case static_cast<std::int32_t>(TK_NUMBER): return new CExprOp(OP_CONST, node->m_value, UO_NONE);
    case NODE_CODE: {
        auto* r = new CExprOp(OP_CODE, 0, UO_NONE);
        const int n = node->line_count();
        // Grow the record's lines once, then fill them.
        if (n > 0 && !r->lines.at(n)) {
            delete r;
            report_error(m_line, "Expression is too long");
            return nullptr;
        }
        for (int i = 0; i < n; ++i) r->lines.at(i)->assign(node->line(i));
        if (node->m_width) r->width = node->m_width;
        return r;
    }
    case static_cast<std::int32_t>(TK_IDENT): {
        const char* name = node->m_name.c_str();
        // A name that is a function's decorated name stands for its call.
        if (name[0] == '_') {
            if (const CFunction* f = current_compiler().find_function(name + 1)) {
                auto* r = new CExprOp(OP_CODE, 0, UO_NONE);
                CTargetControlFlow* target = current_target();
                std::string call;
                target->line_call(f->decorated_name(), call);
                r->lines.at(0)->assign(call.c_str());
                if (CLineArrayPtr result = target->emit_load_call_result())
                    for (std::size_t i = 0; i < result->lines().size(); ++i)
                        r->lines.at(static_cast<int>(i) + 1)->assign(result->lines()[i].c_str());
                return r;
            }
        }
        const CVariable* v = leaf_variable(node, name[0] == '_' ? name + 1 : name);
        if (!v) return nullptr;
        auto* r = new CExprOp(OP_VAR, 0, node->m_uo);
        r->width = v->bit_width();
        r->lines.at(0)->assign(v->table_name());
        return r;
    }
    default: return nullptr;
    }
}

namespace {

bool is_unary(const CExprNode* node) {
    return node->m_kind == static_cast<std::int32_t>(TK_TILDE) || node->m_kind == static_cast<std::int32_t>(TK_NOT);
}

bool divides(const CExprNode* node) {
    return node->m_kind == static_cast<std::int32_t>(TK_SLASH) || node->m_kind == static_cast<std::int32_t>(TK_PERCENT);
}

// The value of an operator between two numbers (b is 0 for `~` and `!`), in
// 16 bits; a division by 0 is refused before.
std::optional<std::uint32_t> fold(std::uint32_t kind, std::uint32_t a, std::uint32_t b) {
    std::uint32_t v = 0;
    switch (kind) {
    case TK_PLUS: v = a + b; break;
    case TK_MINUS: v = a - b; break;
    case TK_STAR: v = a * b; break;
    case TK_SLASH: v = a / b; break;
    case TK_PERCENT: v = a % b; break;
    case TK_TILDE: v = ~a; break;
    case TK_NOT: v = a == 0 ? 1 : 0; break;
    case TK_AMP:
    case TK_AND_ASSIGN: v = a & b; break;
    case TK_PIPE:
    case TK_OR_ASSIGN: v = a | b; break;
    case TK_CARET:
    case TK_XOR_ASSIGN: v = a ^ b; break;
    case TK_AND_AND: v = a && b ? 1 : 0; break;
    case TK_OR_OR: v = a || b ? 1 : 0; break;
    case TK_GE: v = a >= b ? 1 : 0; break;
    case TK_LE: v = a <= b ? 1 : 0; break;
    case TK_LT: v = a < b ? 1 : 0; break;
    case TK_GT: v = a > b ? 1 : 0; break;
    case TK_EQ: v = a == b ? 1 : 0; break;
    case TK_NE: v = a != b ? 1 : 0; break;
    case TK_SHL:
    case TK_SHL_ASSIGN: v = fold_shift(a, b, true); break;
    case TK_SHR:
    case TK_SHR_ASSIGN: v = fold_shift(a, b, false); break;
    default: return std::nullopt;
    }
    return v & 0xFFFFu;
}

}  // namespace

CExprOp* CExpression::operator_record(const CExprNode* node) {
    auto op = [](std::int32_t code) { return new CExprOp(code, 0, UO_NONE); };
    switch (static_cast<std::uint32_t>(node->m_kind)) {
    case TK_PLUS: return op(OP_ADD);
    case TK_MINUS: return op(OP_SUB);
    case TK_STAR: return op(OP_MUL);
    case TK_SLASH: return op(OP_DIV);
    case TK_PERCENT: return op(OP_MOD);
    case TK_TILDE: return op(OP_COMP);
    case TK_NOT: return op(OP_L_NOT);
    case TK_AMP: return op(OP_AND);
    case TK_PIPE: return op(OP_OR);
    case TK_CARET: return op(OP_XOR);
    case TK_AND_AND: return op(OP_L_AND);
    case TK_OR_OR: return op(OP_L_OR);
    case TK_GE: return op(OP_GE);
    case TK_LE: return op(OP_LE);
    case TK_LT: return op(OP_LT);
    case TK_GT: return op(OP_GT);
    case TK_EQ: return op(OP_EQ);
    case TK_NE: return op(OP_NE);
    case TK_SHL: return op(OP_SHL);
    case TK_SHR: return op(OP_SHR);
    case TK_SHL_ASSIGN: return op(OP_SHL_ASSIGN);
    case TK_SHR_ASSIGN: return op(OP_SHR_ASSIGN);
    case TK_AND_ASSIGN: return op(OP_AND_ASSIGN);
    case TK_OR_ASSIGN: return op(OP_OR_ASSIGN);
    case TK_XOR_ASSIGN: return op(OP_XOR_ASSIGN);
    default: return nullptr;
    }
}

void CExpression::build_op_list(CExprNode* root) {
    // A post-order walk with an explicit stack: children first, then the
    // node. Beside it, the value of each finished operand while it is a
    // number: an operator whose operands are numbers, at any depth, becomes
    // the number it gives, worked out in 16 bits, and its operands' records
    // (one number each) leave the list.
    struct Item {
        const CExprNode* node;
        bool children_done;
    };
    CSpareVector<Item> pending_spare;
    CSpareVector<std::optional<std::uint32_t>> values_spare;
    std::vector<Item>& pending = *pending_spare;
    std::vector<std::optional<std::uint32_t>>& values = *values_spare;
    if (root) pending.push_back({root, false});
    while (!pending.empty()) {
        Item item = pending.back();
        pending.pop_back();
        const CExprNode* n = item.node;
        const bool leaf = n->m_kind == static_cast<std::int32_t>(TK_NUMBER) ||
                          n->m_kind == static_cast<std::int32_t>(TK_IDENT) || n->m_kind == NODE_CODE;
        if (leaf) {
            CExprOp* r = leaf_record(n);
            if (r) add_record(r);
            const bool number = r && n->m_kind == static_cast<std::int32_t>(TK_NUMBER);
            values.push_back(number ? std::optional<std::uint32_t>(n->m_value) : std::nullopt);
            continue;
        }
        if (!item.children_done) {
            pending.push_back({n, true});
            if (n->m_op2 && !is_unary(n)) pending.push_back({n->m_op2, false});
            if (n->m_op1) pending.push_back({n->m_op1, false});
            continue;
        }
        const bool unary = is_unary(n);
        const std::size_t operands = (n->m_op1 ? 1u : 0u) + (n->m_op2 && !unary ? 1u : 0u);
        std::optional<std::uint32_t> b, a;
        if (!unary && n->m_op2 && !values.empty()) {
            b = values.back();
            values.pop_back();
        }
        if (n->m_op1 && !values.empty()) {
            a = values.back();
            values.pop_back();
        }
        if (divides(n) && a && b && *b == 0) {
            // Reported at the expression's line: a quotient of numbers by 0
            // has no value, and the expression no code. (A variable divided
            // by 0 gives all ones at run time, as by a variable that holds
            // 0.)
            report_error(m_line >= 0 ? m_line : -2, "Divide by Zero");
            delete_op_list();
            add_record(new CExprOp(OP_NONE, 0, UO_NONE));
            return;
        }
        const bool numbers = a && (unary || b) && operands == (unary ? 1u : 2u);
        std::optional<std::uint32_t> v =
            numbers ? fold(static_cast<std::uint32_t>(n->m_kind), *a, unary ? 0 : *b) : std::nullopt;
        if (v) {
            for (std::size_t i = 0; i < operands; ++i) {
                delete m_op_list.back();
                m_op_list.pop_back();
            }
            add_record(new CExprOp(OP_CONST, static_cast<std::int32_t>(*v), UO_NONE));
        } else if (CExprOp* r = operator_record(n)) {
            add_record(r);
        }
        values.push_back(v);
    }
}

bool CExpression::reduce(CExprOp* r, CExprOp* a, CExprOp* b, const CCompileOptions& options, bool is_root) {
    CTargetOperations* target = current_target();
    const std::uint16_t w = m_width;
    const std::int32_t line = m_line;
    const std::int32_t code = r->opcode;
    const bool unary = code == OP_L_NOT || code == OP_COMP;
    // An operator without its operands: something before it gave no record.
    if (!a || (!unary && !b)) {
        report_error(m_line, "General error");
        return false;
    }
    switch (code) {
    case OP_ADD: target->gen_add(a, b, r, w, line); break;
    case OP_SUB: target->gen_subtract(a, b, r, w, line); break;
    case OP_MUL: target->gen_multiply(a, b, r, options, w, line); break;
    case OP_DIV: target->gen_divide(a, b, r, options, w, line, 0); break;
    case OP_MOD: target->gen_divide(a, b, r, options, w, line, 1); break;
    case OP_AND:
    case OP_OR:
    case OP_XOR: target->gen_bitwise_op(a, b, r, code, w, line); break;
    case OP_L_AND: target->gen_logical_and(a, b, r, code, w, line); break;
    case OP_L_OR: target->gen_logical_or(a, b, r, code, w, line); break;
    case OP_GE: target->gen_compare_no_borrow(a, b, r, w, line); break;
    case OP_LE: target->gen_compare_no_borrow(b, a, r, w, line); break;
    case OP_LT: target->gen_compare_borrow(a, b, r, w, line); break;
    case OP_GT: target->gen_compare_borrow(b, a, r, w, line); break;
    case OP_EQ:
    case OP_NE: {
        // The target may shorten a test against 0 so that it leaves the
        // tested value itself for "true". That serves a condition, never
        // a value that is stored or computed with: there the result must
        // be 1 or 0.
        std::int16_t level = options.m_opt_level;
        if (!(m_truth_value_only && is_root) && level > 1) level = 1;
        target->gen_equality(a, b, r, code, level, w, line);
        break;
    }
    case OP_SHL: target->gen_shift_left(a, b, r, w, line); break;
    case OP_SHR: target->gen_shift_right(a, b, r, w, line); break;
    case OP_SHL_ASSIGN: target->gen_shift_left_assign(a, b, r, w, line); break;
    case OP_SHR_ASSIGN: target->gen_shift_right_assign(a, b, r, w, line); break;
    case OP_AND_ASSIGN:
    case OP_OR_ASSIGN:
    case OP_XOR_ASSIGN: target->gen_bitwise_assign(a, b, r, code, w, line); break;
    case OP_L_NOT: target->gen_logical_not(a, nullptr, r, code, w, line); break;
    case OP_COMP: target->gen_negate(a, nullptr, r, code, w, line); break;
    default: report_error(m_line, "General error"); return false;
    }
    if (a->opcode != OP_NONE || (!unary && b->opcode != OP_NONE)) {
        const bool shift = code == OP_SHL || code == OP_SHR || code == OP_SHL_ASSIGN || code == OP_SHR_ASSIGN;
        report_error(m_line, shift && b->opcode != OP_CONST ? shift_count_refusal() : "General error");
        return false;
    }
    // The operator's lines become the first operand's: it is code now. The
    // arrays change hands; no line is copied.
    const int n = line_count(r->lines);
    a->lines.swap(r->lines);
    // The lines end at the first empty item or at the array's end: an array
    // that the lines fill needs no empty item after them.
    if (n < a->lines.count()) {
        a->lines.at(n)->assign("");
    } else if (n > MAX_LINE_INDEX) {
        report_error(m_line, "Expression is too long");
        return false;
    }
    a->opcode = OP_CODE;
    a->width = r->width;
    r->opcode = OP_NONE;
    // The consumed records keep nothing: what they held would otherwise stay
    // until the expression is deleted.
    r->lines.clear();
    if (b) b->lines.clear();
    return true;
}

void CExpression::generate(const CCompileOptions* options_in) {
    const CCompileOptions& options = options_or_default(options_in);
    m_operand1 = nullptr;
    m_operand2 = nullptr;
    // The live operand records, nearest last: an operator takes the one or
    // two nearest to its left, and its result stands in the place of the
    // first of them. That is the leftmost-operator-first reduction in one
    // walk.
    CSpareVector<CExprOp*> live_spare;
    std::vector<CExprOp*>& live = *live_spare;
    const std::size_t last = m_op_list.empty() ? 0 : m_op_list.size() - 1;
    for (std::size_t i = 0; i < m_op_list.size(); ++i) {
        CExprOp* r = m_op_list[i];
        switch (r->opcode) {
        case OP_NONE: continue;
        case OP_VAR:
        case OP_CONST:
        case OP_CODE: live.push_back(r); continue;
        default: break;
        }
        const bool unary = r->opcode == OP_L_NOT || r->opcode == OP_COMP;
        m_operand1 = nullptr;
        m_operand2 = nullptr;
        if (unary) {
            if (!live.empty()) m_operand2 = live.back();
            if (live.size() >= 2) m_operand1 = live[live.size() - 2];
        } else {
            if (live.size() >= 2) {
                m_operand1 = live[live.size() - 2];
                m_operand2 = live.back();
            } else if (!live.empty()) {
                m_operand1 = live.back();
            }
        }
        CExprOp* a = unary ? (m_operand2 ? m_operand2 : m_operand1) : m_operand1;
        CExprOp* b = unary ? nullptr : m_operand2;
        if (!reduce(r, a, b, options, i == last)) return;
        live.pop_back();
        if (!unary) live.pop_back();
        live.push_back(a);
        m_operand1 = nullptr;
        m_operand2 = nullptr;
    }
    if (live.size() > 1) {
        // Operands without an operator between them.
        report_error(m_line, "General error");
        return;
    }
    m_operand1 = live.empty() ? nullptr : live.front();
    if (!m_operand1) return;
    if (m_operand1->opcode != OP_CODE) finish_lone_operand(m_operand1);
    adjust_width(m_operand1);
}

void CExpression::finish_lone_operand(CExprOp* op) {
    CTargetEmitters* target = current_target();
    // The operand's own lines (its name) are replaced: collect, then write.
    std::vector<std::string> out;
    auto take = [&out](const CLineArrayPtr& lines) {
        if (lines)
            for (const std::string& l : lines->lines()) out.push_back(l);
    };
    std::string buffer;
    if (op->opcode == OP_VAR) {
        const std::string name = op->lines.at(0)->c_str();
        const std::uint16_t w = op->width;
        if (op->uo == UO_PRE_INC) take(target->emit_increment(name.c_str(), w));
        if (op->uo == UO_PRE_DEC) take(target->emit_decrement(name.c_str(), w));
        if (w == 16) {
            take(target->emit_load_w(name.c_str(), 1));
            take(target->emit_store_w(TMP_NEW, 0));
            out.push_back(tmp_control_line(-1));
        }
        take(target->emit_load_w(name.c_str(), 0));
        if (op->uo == UO_POST_INC) take(target->emit_increment(name.c_str(), w));
        if (op->uo == UO_POST_DEC) take(target->emit_decrement(name.c_str(), w));
        op->width = w;
    } else if (op->opcode == OP_CONST) {
        const std::uint16_t v = static_cast<std::uint16_t>(op->value);
        const std::uint16_t c = op->width;
        const std::uint16_t e = m_width;
        if (c == 16 && e == 16) {
            target->line_load_const(static_cast<std::uint16_t>(v >> 8), buffer);
            out.push_back(buffer);
            take(target->emit_store_w(TMP_NEW, 0));
            out.push_back(tmp_control_line(-1));
            target->line_load_const(v & 255, buffer);
            out.push_back(buffer);
        } else if (c == 8 && e == 8) {
            target->line_load_const(v & 255, buffer);
            out.push_back(buffer);
        } else if (c == 16 && e == 8) {
            report_warning(m_line, "Truncation from 16-bit to 8-bit");
            target->line_load_const(v & 255, buffer);
            out.push_back(buffer);
        } else if (c == 8 && e == 16) {
            take(target->emit_clear_var(TMP_NEW, 0));
            out.push_back(tmp_control_line(-1));
            target->line_load_const(v & 255, buffer);
            out.push_back(buffer);
        }
        op->width = e;
    } else {
        return;
    }
    if (!op->lines.at(static_cast<std::int32_t>(out.size()))) {
        report_error(m_line, "Expression is too long");
        return;
    }
    for (std::size_t i = 0; i < out.size(); ++i)
        op->lines.at(static_cast<std::int32_t>(i))->assign(out[i].empty() ? " " : out[i].c_str());
    op->lines.at(static_cast<std::int32_t>(out.size()))->assign("");
    op->opcode = OP_CODE;
}

void CExpression::adjust_width(CExprOp* op) {
    if (m_width == 8 && op->width == 16) {
        report_warning(m_line, "Possible truncation to 8-bit");
        return;
    }
    if (m_width == 16 && op->width == 8) {
        CTargetEmitters* target = current_target();
        CRecordLines out(op->lines);
        out.add(target->emit_clear_var(TMP_NEW, 0));
        out.add(tmp_control_line(-1));
        if (!out.finish()) report_error(m_line, "Expression is too long");
    }
}
