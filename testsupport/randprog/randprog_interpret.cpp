// The interpreter of the random programs: the values the globals must end
// with, by the dialect's own rules (randprog.h), independent of the compiler.
#include <algorithm>
#include <string>

#include "randprog_tree.h"

namespace zek_randprog {

namespace {

// How a statement ended. Anything but Normal stops the enclosing bodies until a loop, a switch or
// a call takes it.
enum class Flow { Normal, Break, Continue, Return };

// Walks the tree directly: exec runs statements, eval and test compute values, and all of them
// work on the same cells in m_values. A program whose result can't be relied on is given up by
// throwing Refused from wherever that shows. An object serves for one run, since run() moves the
// values out.
class Interpreter {
public:
    explicit Interpreter(const Tree& tree) : m_tree(tree), m_vars(tree.vars), m_functions(tree.functions) {}

    std::vector<std::vector<unsigned>> run();

private:
    unsigned eval(const ExprP& e);
    bool test(const CondP& c);
    Flow exec(const Body& b, unsigned* ret);
    Flow exec(const StmtP& st, unsigned* ret);
    unsigned call(int f, const std::vector<unsigned>& args);
    unsigned& cell(int var, unsigned index = 0);
    void tick() {
        // The count is shared by main and all handler runs and is never reset, so this bounds the
        // whole program, endless loops included.
        if (++m_steps > 60000) throw Refused("too long");
    }

    const Tree& m_tree;
    const std::vector<Variable>& m_vars;
    const std::vector<Function>& m_functions;
    unsigned m_firing = 0;  // the interrupt being interpreted
    // One inner vector per variable, in the order of tree.vars; a scalar has a single cell. The
    // sizes stay fixed once run() has set them up, so references from cell() stay valid during
    // nested evaluation.
    std::vector<std::vector<unsigned>> m_values;
    std::uint64_t m_steps = 0;
};

std::vector<std::vector<unsigned>> Interpreter::run() {
    m_values.assign(m_vars.size(), {});
    for (std::size_t v = 0; v < m_vars.size(); ++v) {
        // A scalar has length 0 and still needs one cell. Without an initialiser that cell starts
        // as 0x10000, above any 16-bit value; an array's cells past its initialiser start as 0.
        m_values[v].assign(std::max(1u, m_vars[v].length), 0);
        // Only variables with an initialiser are read before a write; the
        // rest hold a mark that shows if they ever are.
        for (std::size_t k = 0; k < m_values[v].size(); ++k)
            m_values[v][k] = k < m_vars[v].init.size() ? m_vars[v].init[k] : (m_vars[v].length ? 0 : 0x10000u);
        if (m_vars[v].length && m_vars[v].init.empty()) throw Refused("array without initialiser");
    }
    unsigned ret = 0;
    exec(m_tree.main, &ret);
    // The handler runs only after main has ended, once per interrupt, and m_firing picks the port
    // level it sees. While main runs, m_firing is 0, so a port read there gives the first level.
    for (m_firing = 0; m_firing < m_tree.interrupts; ++m_firing) {
        exec(m_tree.handler, &ret);
        ++cell(m_tree.handler_count);
    }
    // A member is not moved on return by itself; without std::move the whole table would be
    // copied.
    return std::move(m_values);
}

unsigned& Interpreter::cell(int var, unsigned index) {
    std::vector<unsigned>& v = m_values[static_cast<std::size_t>(var)];
    if (index >= v.size()) throw Refused("index out of the array");
    return v[index];
}

unsigned Interpreter::eval(const ExprP& e) {
    switch (e->kind) {
    case Expr::Num: return e->num;
    case Expr::Var: {
        const unsigned v = cell(e->var);
        if (v > 0xFFFFu) throw Refused("read before write");
        return v;
    }
    case Expr::Inv: {
        const unsigned v = cell(e->var);
        if (v > 0xFFFFu) throw Refused("read before write");
        return mask(m_vars[e->var].wide, ~v);
    }
    // The index wraps at 8 bits before the bounds check: 0x102 reads element 2. Array cells need
    // no mark check, because run() fills them all.
    case Expr::Elem: return cell(e->var, eval(e->l) & 0xFFu);
    case Expr::Port: return m_tree.levels.at(m_firing);
    case Expr::Step: {
        unsigned& c = cell(e->var);
        if (c > 0xFFFFu) throw Refused("read before write");
        // The old value is kept for the postfix form; the prefix form gives the new value, already
        // cut to the variable's width.
        const unsigned before = c;
        c = mask(m_vars[e->var].wide, e->op == "++" ? c + 1 : c - 1);
        return e->pre ? c : before;
    }
    case Expr::Call: {
        std::vector<unsigned> args;
        // All arguments are evaluated before call() writes any parameter, so a nested call to the
        // same function can't overwrite one already passed.
        for (const ExprP& a : e->args) args.push_back(eval(a));
        return call(e->var, args);
    }
    case Expr::Fold: return fold_value(e);
    case Expr::Bin: break;
    }
    // Separate initialisers fix the order, left operand first, which matters when an operand steps
    // a variable or calls a function.
    const unsigned a = eval(e->l), b = eval(e->r);
    const std::string& op = e->op;
    const bool w = e->wide;
    // Sums and products take the wide mask whatever e->wide says; the other operators follow the
    // width of the expression.
    if (op == "+") return mask(true, a + b);
    if (op == "*") return mask(true, a * b);
    if (op == "-") return mask(w, a - b);
    if (op == "/" || op == "%") {
        if (b == 0) throw Refused("division by zero");
        return mask(w, op == "/" ? a / b : a % b);
    }
    if (op == "&") return mask(w, a & b);
    if (op == "|") return mask(w, a | b);
    if (op == "^") return mask(w, a ^ b);
    if (op == "<<") return mask(w, a << b);
    return mask(w, a >> b);
}

bool Interpreter::test(const CondP& c) {
    switch (c->kind) {
    // A step runs with the operation that takes its variable: in an operand
    // of `&&` or `||` that is not tested, it does not run.
    case Cond::And: return test(c->a) && test(c->b);
    case Cond::Or: return test(c->a) || test(c->b);
    case Cond::Not: return !test(c->a);
    case Cond::Cmp: break;
    }
    const unsigned a = eval(c->l), b = eval(c->r);
    if (c->op == "==") return a == b;
    if (c->op == "!=") return a != b;
    if (c->op == "<") return a < b;
    if (c->op == ">") return a > b;
    if (c->op == "<=") return a <= b;
    return a >= b;
}

unsigned Interpreter::call(int f, const std::vector<unsigned>& args) {
    const Function& fn = m_functions[f];
    // Parameters are ordinary cells of m_values, not a fresh frame, so a nested call of the same
    // function reuses them. args must hold a value for each parameter.
    for (std::size_t i = 0; i < fn.params.size(); ++i) cell(fn.params[i]) = mask(m_vars[fn.params[i]].wide, args[i]);
    // A body that ends without a return statement gives 0.
    unsigned ret = 0;
    exec(fn.body, &ret);
    return mask(fn.result == 2, ret);
}

Flow Interpreter::exec(const Body& b, unsigned* ret) {
    for (const StmtP& st : b) {
        const Flow f = exec(st, ret);
        if (f != Flow::Normal) return f;
    }
    return Flow::Normal;
}

Flow Interpreter::exec(const StmtP& st, unsigned* ret) {
    tick();
    switch (st->kind) {
    case Stmt::Assign: {
        const unsigned v = eval(st->e);
        cell(st->var) = mask(m_vars[st->var].wide, v);
        return Flow::Normal;
    }
    case Stmt::Store: {
        // The index is evaluated before the value, so side effects in the two happen in that
        // order.
        const unsigned index = eval(st->index);
        const unsigned v = eval(st->e);
        cell(st->var, index) = v & 0xFFu;
        return Flow::Normal;
    }
    case Stmt::CallStmt: eval(st->e); return Flow::Normal;
    case Stmt::Step: {
        unsigned& c = cell(st->var);
        if (c > 0xFFFFu) throw Refused("read before write");
        c = mask(m_vars[st->var].wide, st->op == "++" ? c + 1 : c - 1);
        return Flow::Normal;
    }
    case Stmt::Compound: {
        unsigned& c = cell(st->var);
        if (c > 0xFFFFu) throw Refused("read before write");
        // c is a reference, so the operation below uses the variable as it stands after this
        // operand has run.
        const unsigned k = eval(st->e);
        const bool w = m_vars[st->var].wide;
        if (st->op == "<<=")
            c = mask(w, c << k);
        else if (st->op == ">>=")
            c = mask(w, c >> k);
        else if (st->op == "&=")
            c = mask(w, c & k);
        else if (st->op == "|=")
            c = mask(w, c | k);
        else
            c = mask(w, c ^ k);
        return Flow::Normal;
    }
    case Stmt::If:
        // A "pair" runs its body unconditionally; the condition and the other branch are not
        // looked at.
        if (st->op == "pair") return exec(st->body, ret);
        return test(st->c) ? exec(st->body, ret) : exec(st->other, ret);
    case Stmt::For:
    case Stmt::While: {
        // The counter is the program's own variable, so the body can read it. With count 3, a For
        // body sees 0, 1, 2 and a While body, stepped first, sees 1, 2, 3. It wraps at 256, so a
        // larger count is never met by counting alone.
        unsigned& c = cell(st->var);
        c = 0;
        while (c != st->count) {
            // Rounds are counted too, so a loop with an empty body still reaches the limit.
            tick();
            if (st->kind == Stmt::While) c = (c + 1) & 0xFF;
            const Flow f = exec(st->body, ret);
            if (f == Flow::Break) break;
            if (f == Flow::Return) return f;
            if (st->kind == Stmt::For) {
                if (f == Flow::Continue) throw Refused("continue in for");
                c = (c + 1) & 0xFF;
            }
        }
        return Flow::Normal;
    }
    case Stmt::Switch: {
        const unsigned v = eval(st->e);
        // The first case holding the value runs alone, with no fall-through. The switch consumes a
        // Break; Continue and Return go on to the enclosing loop or call.
        for (const auto& [labels, body] : st->cases)
            if (std::find(labels.begin(), labels.end(), v) != labels.end()) {
                const Flow f = exec(body, ret);
                return f == Flow::Break ? Flow::Normal : f;
            }
        const Flow f = exec(st->fallback, ret);
        return f == Flow::Break ? Flow::Normal : f;
    }
    case Stmt::StepWhile:
        while (test(st->c)) {
            tick();
            const Flow f = exec(st->body, ret);
            if (f == Flow::Break) break;
            if (f == Flow::Return) return f;
        }
        return Flow::Normal;
    case Stmt::Block: cell(st->var) = mask(m_vars[st->var].wide, eval(st->e)); return exec(st->body, ret);
    case Stmt::Asm:
        for (const Stmt::AsmOp& op : st->asm_ops) {
            if (op.kind == Stmt::AsmOp::Call) {
                // No arguments are passed, so the function called here must take no parameters.
                call(static_cast<int>(op.num), {});
                continue;
            }
            if (op.kind == Stmt::AsmOp::Table) {
                cell(op.var) = op.table.at(op.num);
                continue;
            }
            // A negative index means there is no second variable; otherwise that one is stepped
            // first, modulo 256.
            if (op.other >= 0) {
                unsigned& o = cell(op.other);
                if (o > 0xFFFFu) throw Refused("read before write");
                o = (o + 1) & 0xFFu;
            }
            unsigned& c = cell(op.var);
            if (c > 0xFFFFu) throw Refused("read before write");
            if (op.kind == Stmt::AsmOp::Add) c = (c + op.num) & 0xFFu;
            if (op.kind == Stmt::AsmOp::Xor) c ^= op.num;
            if (op.kind == Stmt::AsmOp::Inc || op.kind == Stmt::AsmOp::Bank) c = (c + 1) & 0xFFu;
        }
        return Flow::Normal;
    case Stmt::Break: return Flow::Break;
    case Stmt::Continue: return Flow::Continue;
    case Stmt::Return: *ret = eval(st->e); return Flow::Return;
    case Stmt::Wait: return Flow::Normal;
    }
    return Flow::Normal;
}

}  // namespace

// Folds a constant tree in 16-bit arithmetic: 1 - 2 gives 0xFFFF. Any node that is not a Fold is
// taken as a plain number, so variables must not occur in it.
unsigned fold_value(const ExprP& e) {
    if (e->kind != Expr::Fold) return e->num;
    const unsigned a = fold_value(e->l);
    if (e->op == "~") return ~a & 0xFFFFu;
    const unsigned b = fold_value(e->r);
    const std::string& op = e->op;
    if (op == "+") return (a + b) & 0xFFFFu;
    if (op == "-") return (a - b) & 0xFFFFu;
    if (op == "*") return (a * b) & 0xFFFFu;
    if (op == "/") return a / b;
    if (op == "%") return a % b;
    if (op == "&") return a & b;
    if (op == "|") return a | b;
    if (op == "^") return a ^ b;
    // A count that reaches the width of the number shifted (8 bits below
    // 256, else 16) leaves 0, as the compiler folds it.
    if (b >= (a < 256 ? 8u : 16u)) return 0;
    if (op == "<<") return (a << b) & 0xFFFFu;
    return a >> b;
}

std::vector<std::vector<unsigned>> interpret(const Tree& tree) { return Interpreter(tree).run(); }

}  // namespace zek_randprog
