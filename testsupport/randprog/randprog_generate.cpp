// The generator of the random programs: a program tree from a seed, within
// the shapes the dialect accepts and defines (randprog.h).
#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <utility>

#include "randprog_tree.h"

namespace zek_randprog {

namespace {

// Whether the expression holds numbers and operators only (a constant
// subtree is a number the compiler folds).
bool holds_numbers_only(const ExprP& e) {
    return e->constant() || (e->kind == Expr::Bin && holds_numbers_only(e->l) && holds_numbers_only(e->r));
}

// An expression of numbers alone, worked out at the widths of its nodes as
// the interpreter does (tree) and as the compiler folds it, in 16 bits at
// any depth (folded); a division by 0 in it makes them differ.
struct NumberValues {
    unsigned tree = 0, folded = 0;
    bool by_zero = false;
};
NumberValues number_values(const ExprP& e) {
    if (e->kind == Expr::Num) return {e->num, e->num, false};
    if (e->kind == Expr::Fold) return {fold_value(e), fold_value(e), false};
    const NumberValues a = number_values(e->l), b = number_values(e->r);
    NumberValues v{0, 0, a.by_zero || b.by_zero};
    const std::string& op = e->op;
    auto apply = [&op, &v](unsigned x, unsigned y) -> unsigned {
        if (op == "+") return x + y;
        if (op == "-") return x - y;
        if (op == "*") return x * y;
        if (op == "/" || op == "%") {
            if (y == 0) {
                v.by_zero = true;
                return 0;
            }
            return op == "/" ? x / y : x % y;
        }
        if (op == "&") return x & y;
        if (op == "|") return x | y;
        if (op == "^") return x ^ y;
        return 0;
    };
    const bool shift = op == "<<" || op == ">>";
    const bool wide = op == "+" || op == "*" || e->wide;
    if (shift) {
        v.tree = op == "<<" ? a.tree << b.tree : a.tree >> b.tree;
        const unsigned width = a.folded < 256 ? 8 : 16;
        v.folded = b.folded >= width ? 0 : (op == "<<" ? a.folded << b.folded : a.folded >> b.folded);
    } else {
        v.tree = apply(a.tree, b.tree);
        v.folded = apply(a.folded, b.folded);
    }
    v.tree &= wide ? 0xFFFFu : 0xFFu;
    v.folded &= 0xFFFFu;
    return v;
}

class Generator {
public:
    Generator(const Chip& chip, const Shape& shape, std::uint64_t seed, const Features& features)
        : m_chip(chip), m_shape(fitted(chip, shape)), m_features(features),
          // The interrupt the chip can take: none where it has none or
          // refuses an interrupt function; the timer's where it has no port B.
          m_irq(!chip.interrupts                         ? Irq::None
                : shape.irq == Irq::Port && !chip.port_b ? Irq::Timer
                                                         : shape.irq),
          m_rng(seed) {}

    Tree make();

private:
    // Randomness.
    unsigned pick(unsigned n) { return n == 0 ? 0 : static_cast<unsigned>(m_rng() % n); }
    bool chance(unsigned percent) { return pick(100) < percent; }
    unsigned number(bool wide) {
        switch (pick(6)) {
        case 0: return pick(4);
        case 1: return 255 - pick(3);
        case 2: return wide ? 0xFF00u + pick(256) : pick(256);
        default: return wide ? pick(65536) : pick(256);
        }
    }

    int add_var(Variable v) {
        m_vars.push_back(std::move(v));
        return static_cast<int>(m_vars.size()) - 1;
    }
    // A global loop counter or index cell, set to 0 at the start.
    int add_global_counter(const std::string& name, bool handler) {
        Variable v;
        v.name = name;
        v.counter = true;
        v.handler = handler;
        v.init = {0};
        const int id = add_var(v);
        m_declared.push_back(id);
        return id;
    }
    void make_globals();
    void make_function(int f);
    void make_handler();

    // What a piece of code may touch.
    struct Scope {
        int function = -1;        // -1: main, -2: the handler
        std::vector<int> reads;   // scalars it may read
        std::vector<int> writes;  // scalars it may write
        std::vector<int> arrays;  // arrays it may read
        std::vector<int> stores;  // arrays it may write
        int loops = 0;            // loop nesting
        bool in_switch = false;
        bool pure = true;
        int calls_from = 1 << 30;  // it may call the functions with a higher number
        int budget = 0;            // statements left
    };

    // The scope of main (-1) or the handler (-2): it writes its scalars.
    static Scope code_scope(int function, const std::vector<int>& scalars, const std::vector<int>& arrays,
                            const std::vector<int>& stores, int calls_from) {
        Scope s;
        s.function = function;
        s.pure = false;
        s.reads = scalars;
        s.writes = scalars;
        s.arrays = arrays;
        s.stores = stores;
        s.calls_from = calls_from;
        return s;
    }
    ExprP gen_expr(const Scope& s, bool wide, int depth, bool calls, bool strict = false);
    ExprP gen_bin(const Scope& s, bool wide, int depth, bool calls, bool strict);
    // fold: a number may be a constant subtree (not where a "(" would make
    // the statement read as a call).
    ExprP gen_leaf(const Scope& s, bool wide, bool fold = true);
    // A constant subtree whose 16-bit value fits the width (below 256 for 8
    // bits, above 255 for 16), or null.
    ExprP gen_fold(bool wide);
    ExprP fold_tree(int depth);
    // A nested block with its own initialised local; inline assembly.
    StmtP gen_block(Scope& s, int nest);
    StmtP gen_asm(const Scope& s);
    StmtP gen_table();
    std::string asm_label();
    ExprP gen_var(const Scope& s, bool wide);
    ExprP gen_index(const Scope& s, unsigned length, int depth);
    CondP gen_cond(const Scope& s, int depth);
    Body gen_body(Scope& s, int count, int nest);
    StmtP gen_stmt(Scope& s, int nest);
    // A call of f with arguments from the scope; a statement of it, its
    // result stored at the percentage into one of the writes of its width.
    ExprP call_of(const Scope& s, int f, int depth);
    void if_bodies(Stmt& st, Scope& s, int nest);
    void call_stmt(Stmt& st, const ExprP& c, const std::vector<int>& writes, unsigned percent);
    // Steps inside expressions: a statement that steps one variable as an
    // operand, the variable it steps, the step itself, and putting it in the
    // place of a variable of its width in an expression or a condition.
    StmtP gen_step_stmt(Scope& s, int nest);
    int pick_stepped(const Scope& s, Scope& rest, bool& calls);
    ExprP stepped(int var);
    static void var_leaves(const ExprP& e, bool wide, std::vector<ExprP>& out);
    static void var_leaves(const CondP& c, bool wide, std::vector<ExprP>& out);
    bool plant(std::vector<ExprP> leaves, int var);
    std::vector<int> callees(const Scope& s, bool pure_only) const;

    // The shape as the chip can hold it: on the chips with less than 32
    // bytes of RAM (PIC12C508, PIC16C54, ...), one function besides main and
    // expressions two deep, whose work cells fit beside the globals.
    static Shape fitted(const Chip& chip, Shape shape) {
        if (chip.ram < 32) {
            shape.functions = std::min(shape.functions, 1);
            shape.depth = std::min(shape.depth, 2);
        }
        return shape;
    }

    const Chip& m_chip;
    const Shape m_shape;
    const Features m_features;
    const Irq m_irq;  // the interrupt the program takes
    std::mt19937_64 m_rng;
    std::vector<Variable> m_vars;
    std::vector<int> m_main_scalars, m_main_arrays, m_fillers, m_handler_scalars, m_handler_arrays;
    std::vector<int> m_step_globals;  // globals only main touches
    std::vector<int> m_declared;      // global declaration order
    std::vector<Function> m_functions;
    Body m_main, m_handler;
    int m_main_index = -1, m_handler_index = -1, m_handler_count = -1;
    std::vector<int> m_main_counters, m_handler_counters;
    unsigned m_interrupts = 0;
    std::vector<std::uint8_t> m_levels;
    bool m_folds_numbers = false;
    int m_blocks = 0;           // block locals made so far
    int m_labels = 0;           // inline labels made so far
    int m_asm_var = -1;         // the global inline assembly works on
    int m_table_function = -1;  // the function whose first statement calls an inline table
};

// ---------------------------------------------------------------------------
// Making the program

void Generator::make_globals() {
    const unsigned target = m_chip.ram * static_cast<unsigned>(m_shape.fill_percent) / 100;
    // The functions' parameters, locals and counters, and the work cells.
    unsigned used = static_cast<unsigned>(m_shape.functions) * 6 + 8;
    const bool irq = m_irq != Irq::None;
    // The scalars and arrays the code uses.
    const unsigned scalars = m_chip.ram < 32 ? 4u : std::min(24u, 6u + m_chip.ram / 16);
    std::vector<int> order;
    for (unsigned i = 0; i < scalars; ++i) {
        Variable v;
        v.name = "g" + std::to_string(i);
        v.wide = chance(40);
        // Every function then has a variable of either width to read: a
        // difference of two chars needs one, lest two numbers fold into a
        // negative 16-bit one.
        if (m_shape.steps && i < 2) v.wide = i == 1;
        if (chance(60)) v.init = {number(v.wide)};
        used += v.wide ? 2 : 1;
        const int id = add_var(v);
        m_main_scalars.push_back(id);
        order.push_back(id);
    }
    const unsigned arrays = m_chip.ram >= 64 ? 2 : 1;
    for (unsigned i = 0; i < arrays; ++i) {
        Variable v;
        v.name = "a" + std::to_string(i);
        v.length = m_chip.ram >= 100 ? 8 : 4;
        for (unsigned k = 0; k < v.length; ++k) v.init.push_back(number(false));
        used += v.length;
        const int id = add_var(v);
        m_main_arrays.push_back(id);
        order.push_back(id);
    }
    if (irq) {
        for (unsigned i = 0; i < 4; ++i) {
            Variable v;
            v.name = "h" + std::to_string(i);
            v.wide = i >= 2;
            v.handler = true;
            v.init = {number(v.wide)};
            used += v.wide ? 2 : 1;
            const int id = add_var(v);
            m_handler_scalars.push_back(id);
            order.push_back(id);
        }
        Variable arr;
        arr.name = "ha";
        arr.length = 4;
        arr.handler = true;
        for (unsigned k = 0; k < 4; ++k) arr.init.push_back(number(false));
        used += 4;
        const int id = add_var(arr);
        m_handler_arrays.push_back(id);
        order.push_back(id);
        m_handler_count = add_global_counter("hcount", true);
        ++used;
    }
    if (m_shape.steps) {
        // Globals main steps inside expressions, calls and all: no function
        // reads or writes them.
        for (unsigned i = 0; i < 2; ++i) {
            Variable v;
            v.name = "s" + std::to_string(i);
            v.wide = i == 1;
            v.init = {number(v.wide)};
            used += v.wide ? 2 : 1;
            const int id = add_var(v);
            m_step_globals.push_back(id);
            order.push_back(id);
        }
    }
    // Filler arrays between them push the later ones into the other banks.
    std::shuffle(order.begin(), order.end(), m_rng);
    const unsigned fillers = target > used ? std::min<unsigned>(40, 1 + (target - used) / 12) : 0;
    std::vector<int> fill;
    unsigned left = target > used ? target - used : 0;
    for (unsigned i = 0; i < fillers && left > 0; ++i) {
        Variable v;
        v.name = "pad" + std::to_string(i);
        v.filler = true;
        v.length = std::max(1u, std::min(left, left / (fillers - i) + pick(5)));
        v.length = std::min(v.length, 14u);
        left -= std::min(left, v.length);
        v.init = {number(false), number(false)};
        if (v.length < 2) v.init.resize(1);
        const int id = add_var(v);
        m_fillers.push_back(id);
        fill.push_back(id);
    }
    // Interleave: one filler after every few variables.
    const std::size_t every =
        fill.empty() ? order.size() + 1 : std::max<std::size_t>(1, order.size() / (fill.size() + 1));
    std::size_t f = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i > 0 && i % every == 0 && f < fill.size()) m_declared.push_back(fill[f++]);
        m_declared.push_back(order[i]);
    }
    while (f < fill.size()) m_declared.push_back(fill[f++]);
    if (m_features.inline_asm) {
        // Inline code names it with no bank line of the compiler's: on a
        // PIC of several banks it takes a cell every bank reaches, unless
        // the globals of every bank are what the program tries; then it lies
        // in a bank drawn at random and the inline code selects that bank
        // itself, as on the SX. main sets it first.
        Variable v;
        v.name = "asmv";
        v.address = m_chip.shared_cell;
        if (m_features.asm_banks && m_chip.banked) {
            std::vector<int> cells;
            for (unsigned b = 0; b < m_chip.banks && b < 4; ++b)
                if (m_chip.bank_cell[b] >= 0) cells.push_back(m_chip.bank_cell[b]);
            if (!cells.empty()) v.address = cells[pick(static_cast<unsigned>(cells.size()))];
        }
        m_asm_var = add_var(v);
        m_declared.insert(m_declared.begin(), m_asm_var);
    }
}

std::vector<int> Generator::callees(const Scope& s, bool pure_only) const {
    std::vector<int> out;
    for (int f = 0; f < static_cast<int>(m_functions.size()); ++f)
        if (f > s.calls_from && f != s.function && (!pure_only || m_functions[f].pure) && !m_functions[f].asm_only)
            out.push_back(f);
    return out;
}

ExprP Generator::gen_var(const Scope& s, bool wide) {
    std::vector<int> fit;
    for (int v : s.reads)
        if (m_vars[v].wide == wide) fit.push_back(v);
    if (fit.empty()) return nullptr;
    auto e = std::make_shared<Expr>();
    e->kind = Expr::Var;
    e->var = fit[pick(static_cast<unsigned>(fit.size()))];
    e->wide = wide;
    return e;
}

ExprP Generator::gen_leaf(const Scope& s, bool wide, bool fold) {
    if (chance(70)) {
        if (ExprP v = gen_var(s, wide)) return v;
    }
    if (fold && m_features.consts && chance(40))
        if (ExprP k = gen_fold(wide)) return k;
    auto e = std::make_shared<Expr>();
    e->kind = Expr::Num;
    e->num = number(wide);
    if (wide && e->num < 256) e->num += 256;
    e->wide = e->num > 255;
    return e;
}

ExprP Generator::fold_tree(int depth) {
    auto e = std::make_shared<Expr>();
    if (depth <= 0 || chance(25)) {
        e->num = number(chance(40));
        e->wide = e->num > 255;
        return e;
    }
    static const char* const ops[] = {"+", "-", "-", "*", "/", "%", "&", "|", "^", "<<", ">>", "~"};
    e->kind = Expr::Fold;
    e->op = ops[pick(12)];
    e->l = fold_tree(depth - 1);
    if (e->op == "<<" || e->op == ">>") {
        e->r = std::make_shared<Expr>();
        e->r->num = 1 + pick(15);
    } else if (e->op != "~") {
        e->r = fold_tree(depth - 1);
        if ((e->op == "/" || e->op == "%") && fold_value(e->r) == 0) {
            e->r = std::make_shared<Expr>();
            e->r->num = 1 + pick(9);
        }
    }
    e->wide = fold_value(e) > 255;
    return e;
}

ExprP Generator::gen_fold(bool wide) {
    for (int tries = 0; tries < 12; ++tries) {
        ExprP e = fold_tree(1 + static_cast<int>(pick(3)));
        if (e->kind != Expr::Fold) continue;
        const unsigned v = fold_value(e);
        if (wide ? v > 255 : v < 256) return e;
    }
    return nullptr;
}

ExprP Generator::gen_index(const Scope& s, unsigned length, int depth) {
    // (e & (length - 1)) with length a power of two, or a number.
    if (chance(30)) {
        auto k = std::make_shared<Expr>();
        k->kind = Expr::Num;
        k->num = pick(length);
        return k;
    }
    auto e = std::make_shared<Expr>();
    e->kind = Expr::Bin;
    e->op = "&";
    e->l = gen_expr(s, false, depth, false);
    e->r = std::make_shared<Expr>();
    e->r->kind = Expr::Num;
    e->r->num = length - 1;
    e->wide = e->l->wide;
    return e;
}

// An expression of the width. Every shape the dialect refuses or leaves
// undefined is steered around here.
ExprP Generator::gen_expr(const Scope& s, bool wide, int depth, bool calls, bool strict) {
    if (depth <= 0 || chance(15)) return gen_leaf(s, wide);
    const unsigned what = pick(20);
    if (what < 2 && !s.arrays.empty()) {
        auto e = std::make_shared<Expr>();
        e->kind = Expr::Elem;
        e->var = s.arrays[pick(static_cast<unsigned>(s.arrays.size()))];
        e->l = gen_index(s, m_vars[e->var].length, depth - 1);
        if (wide) {  // an element is 8 bits: widen it by a sum
            auto sum = std::make_shared<Expr>();
            sum->kind = Expr::Bin;
            sum->op = "+";
            sum->l = e;
            sum->r = gen_leaf(s, true);
            sum->wide = true;
            return sum;
        }
        return e;
    }
    if (what < 4 && calls) {
        const std::vector<int> fs = callees(s, true);
        std::vector<int> fit;
        for (int f : fs)
            if (m_functions[f].result == (wide ? 2 : 1)) fit.push_back(f);
        if (!fit.empty()) {
            auto e = std::make_shared<Expr>();
            e->kind = Expr::Call;
            e->var = fit[pick(static_cast<unsigned>(fit.size()))];
            e->wide = wide;
            for (int p : m_functions[e->var].params) e->args.push_back(gen_expr(s, m_vars[p].wide, depth - 2, false));
            return e;
        }
    }
    if (what == 4) {
        if (ExprP v = gen_var(s, wide)) {
            auto e = std::make_shared<Expr>();
            e->kind = Expr::Inv;
            e->var = v->var;
            e->wide = wide;
            return e;
        }
    }
    if (what == 5 && s.function == -2 && m_irq == Irq::Port && !wide) {
        auto e = std::make_shared<Expr>();
        e->kind = Expr::Port;
        return e;
    }
    ExprP e = gen_bin(s, wide, depth, calls, strict);
    if ((e->l->kind != Expr::Num || e->r->kind != Expr::Num) && holds_numbers_only(e->l) && holds_numbers_only(e->r)) {
        const NumberValues v = number_values(e);
        if (v.by_zero || v.tree != v.folded) m_folds_numbers = true;
    }
    // Two numbers would be folded, and a shift has no form for a number on
    // its left: a variable takes the number's place.
    if (e->l->constant() && (e->r->constant() || e->op == "<<" || e->op == ">>")) {
        if (ExprP v = gen_var(s, e->l->wide))
            e->l = v;
        else if (e->op == "<<" || e->op == ">>")
            return gen_leaf(s, wide);
    }
    // Two numbers whose difference is below zero fold into a 16-bit number,
    // which no 8-bit difference may hold: the larger one goes first.
    if (e->op == "-" && !e->wide && e->l->constant() && e->r->constant() && fold_value(e->l) < fold_value(e->r))
        std::swap(e->l, e->r);
    return e;
}

ExprP Generator::gen_bin(const Scope& s, bool wide, int depth, bool calls, bool strict) {
    auto e = std::make_shared<Expr>();
    e->kind = Expr::Bin;
    static const char* const ops[] = {"+", "+", "-", "-", "*", "/", "%", "&", "|", "^", "<<", ">>"};
    // An 8-bit result that must stay 8 bits wide has no sum or product.
    e->op = !wide && strict ? ops[2 + pick(10)] : ops[pick(12)];
    if (!wide && strict && e->op == "*") e->op = "-";
    const std::string& op = e->op;
    if (op == "+" || op == "*") {
        // 16 bits always; in an 8-bit context the low byte is kept.
        const bool lw = wide && chance(60), rw = wide && chance(40);
        e->l = gen_expr(s, lw, depth - 1, calls);
        e->r = gen_expr(s, rw, depth - 1, calls);
        e->wide = true;
    } else if (op == "-") {
        if (!wide) {
            e->l = gen_expr(s, false, depth - 1, calls, true);
            e->r = gen_expr(s, false, depth - 1, calls, true);
            e->wide = false;
        } else {  // 16 bits: variables and numbers only
            e->l = gen_leaf(s, true);
            e->r = gen_leaf(s, chance(50));
            e->wide = true;
        }
    } else if (op == "/" || op == "%") {
        e->l = gen_expr(s, wide, depth - 1, calls, !wide);
        // The divisor: a number, a variable, or a value with bit 0 set.
        const bool rw = e->l->wide && chance(40);
        if (chance(40)) {
            auto k = std::make_shared<Expr>();
            k->kind = Expr::Num;
            k->num = 1 + pick(rw ? 999 : 250);
            k->wide = k->num > 255;
            e->r = k;
        } else if (chance(50)) {
            e->r = gen_leaf(s, rw);
        } else {
            auto o = std::make_shared<Expr>();
            o->kind = Expr::Bin;
            o->op = "|";
            o->l = gen_expr(s, false, depth - 2, calls, true);
            o->r = std::make_shared<Expr>();
            o->r->kind = Expr::Num;
            o->r->num = 1 + 2 * pick(8);
            o->wide = false;
            e->r = o;
        }
        e->wide = e->l->wide;  // the dividend's width (two chars: 8)
        if (!e->l->wide && !e->r->wide) e->wide = false;
    } else if (op == "&" || op == "|" || op == "^") {
        if (!wide) {
            e->l = gen_expr(s, false, depth - 1, calls, true);
            e->r = gen_expr(s, false, depth - 1, calls, true);
            e->wide = false;
        } else {  // 16 bits: one operand 16-bit computed, the other a 16-bit variable or a number
            e->l = gen_expr(s, true, depth - 1, calls);
            e->r = gen_leaf(s, true);
            if (!e->l->wide) e->l = gen_leaf(s, true);
            if (chance(50)) std::swap(e->l, e->r);
            e->wide = true;
        }
    } else {  // shifts by a number
        e->l = gen_expr(s, wide, depth - 1, calls, !wide);
        auto k = std::make_shared<Expr>();
        k->kind = Expr::Num;
        k->num = 1 + pick(e->l->wide ? 15 : 7);
        e->r = k;
        e->wide = e->l->wide;
    }
    return e;
}

CondP Generator::gen_cond(const Scope& s, int depth) {
    auto c = std::make_shared<Cond>();
    const unsigned what = pick(10);
    if (depth > 0 && what < 2) {
        c->kind = what == 0 ? Cond::And : Cond::Or;
        c->a = gen_cond(s, depth - 1);
        c->b = gen_cond(s, depth - 1);
        return c;
    }
    if (depth > 0 && what == 2) {
        c->kind = Cond::Not;
        c->a = gen_cond(s, depth - 1);
        return c;
    }
    static const char* const ops[] = {"==", "!=", "<", ">", "<=", ">="};
    c->op = ops[pick(6)];
    const bool wide = chance(40);
    const bool order = c->op != "==" && c->op != "!=";
    if (wide && order) {  // 16-bit ordering: variables and numbers only
        c->l = gen_leaf(s, true);
        c->r = gen_leaf(s, chance(50));
    } else if (wide) {
        c->l = gen_expr(s, true, 2, false);
        c->r = gen_leaf(s, chance(50));
    } else {
        c->l = gen_expr(s, false, 2, false, true);
        c->r = chance(50) ? gen_leaf(s, false) : gen_expr(s, false, 1, false, true);
    }
    return c;
}

Body Generator::gen_body(Scope& s, int count, int nest) {
    Body b;
    for (int i = 0; i < count && s.budget > 0; ++i) {
        --s.budget;
        b.push_back(gen_stmt(s, nest));
    }
    return b;
}

void Generator::if_bodies(Stmt& st, Scope& s, int nest) {
    Scope inner = s;
    inner.budget = std::min(s.budget, 3);
    // A body that declares a local of its own: the block is the body.
    if (m_features.blocks && s.function != -2 && nest < 3 && chance(25))
        st.body = {gen_block(inner, nest + 1)};
    else
        st.body = gen_body(inner, 1 + static_cast<int>(pick(2)), nest + 1);
    if (chance(50)) st.other = gen_body(inner, 1 + static_cast<int>(pick(2)), nest + 1);
    s.budget -= 2;
}

ExprP Generator::call_of(const Scope& s, int f, int depth) {
    auto c = std::make_shared<Expr>();
    c->kind = Expr::Call;
    c->var = f;
    c->wide = m_functions[f].result == 2;
    for (int p : m_functions[f].params) c->args.push_back(gen_expr(s, m_vars[p].wide, depth, false));
    return c;
}

void Generator::call_stmt(Stmt& st, const ExprP& c, const std::vector<int>& writes, unsigned percent) {
    std::vector<int> fit;
    for (int v : writes)
        if (m_vars[v].wide == c->wide) fit.push_back(v);
    if (m_functions[c->var].result != 0 && !fit.empty() && chance(percent)) {
        st.kind = Stmt::Assign;
        st.var = fit[pick(static_cast<unsigned>(fit.size()))];
    } else {
        st.kind = Stmt::CallStmt;
    }
    st.e = c;
}

StmtP Generator::gen_stmt(Scope& s, int nest) {
    if (m_shape.steps && chance(40))
        if (StmtP st = gen_step_stmt(s, nest)) return st;
    // Blocks in loops most: each round enters the block again.
    if (m_features.blocks && nest < 3 && s.function != -2 && chance(s.loops > 0 ? 30 : 8)) return gen_block(s, nest);
    // Inline code names a cell with no bank line of the compiler's: on a PIC
    // of several banks none of which all share, only where the globals of
    // every bank are tried.
    const bool asm_cell = !m_chip.banked || m_chip.shared_cell >= 0 || m_features.asm_banks;
    // In main and in the functions that write globals (never called inside
    // an expression).
    const bool asm_here = s.function == -1 || (s.function >= 0 && !s.pure);
    if (m_features.inline_asm && asm_cell && asm_here && chance(s.function == -1 ? 20 : 10)) return gen_asm(s);
    auto st = std::make_shared<Stmt>();
    const int depth = m_shape.depth;
    const unsigned what = pick(100);
    const std::vector<int>* counters = s.function == -1   ? &m_main_counters
                                       : s.function == -2 ? &m_handler_counters
                                                          : &m_functions[s.function].counters;
    if (what < 10 && nest < 2 && s.loops < static_cast<int>(counters->size())) {
        st->kind = chance(50) ? Stmt::For : Stmt::While;
        st->var = (*counters)[s.loops];
        st->count = 1 + pick(4);
        Scope inner = s;
        ++inner.loops;
        inner.in_switch = false;
        inner.budget = std::min(s.budget, 4);
        // A for body that declares a local of its own: each round sets it.
        if (st->kind == Stmt::For && m_features.blocks && s.function != -2 && chance(40))
            st->body = {gen_block(inner, nest + 1)};
        else
            st->body = gen_body(inner, 1 + static_cast<int>(pick(3)), nest + 1);
        s.budget -= 3;
        // break and continue, behind a test.
        if (chance(50)) {
            auto jump = std::make_shared<Stmt>();
            jump->kind = Stmt::If;
            jump->c = gen_cond(s, 1);
            auto out = std::make_shared<Stmt>();
            out->kind = (st->kind == Stmt::While && chance(50)) ? Stmt::Continue : Stmt::Break;
            jump->body.push_back(out);
            st->body.insert(st->body.begin() + pick(static_cast<unsigned>(st->body.size() + 1)), jump);
        }
        return st;
    }
    if (what < 20 && nest < 3) {
        st->kind = Stmt::If;
        st->c = gen_cond(s, 1);
        if_bodies(*st, s, nest);
        return st;
    }
    if (what < 26 && nest < 2) {
        st->kind = Stmt::Switch;
        const bool wide = chance(25);
        if (wide) {
            st->e = gen_var(s, true);
            if (!st->e) st->e = gen_expr(s, false, 2, false, true);
        } else {
            auto m = std::make_shared<Expr>();
            m->kind = Expr::Bin;
            m->op = "&";
            m->l = gen_expr(s, false, 2, false, true);
            m->r = std::make_shared<Expr>();
            m->r->kind = Expr::Num;
            m->r->num = 7;
            st->e = m;
        }
        std::vector<unsigned> labels;
        if (st->e->wide) {
            const unsigned actual = 0;  // filled by the interpreter's first look? no: spread wide labels
            (void)actual;
            for (int i = 0; i < 4; ++i) labels.push_back(pick(2) ? pick(8) : number(true));
        } else {
            for (unsigned i = 0; i < 8; ++i) labels.push_back(i);
        }
        std::sort(labels.begin(), labels.end());
        labels.erase(std::unique(labels.begin(), labels.end()), labels.end());
        std::shuffle(labels.begin(), labels.end(), m_rng);
        labels.resize(std::min<std::size_t>(labels.size(), 2 + pick(3)));
        Scope inner = s;
        inner.in_switch = true;
        inner.budget = std::min(s.budget, 6);
        std::size_t i = 0;
        while (i < labels.size()) {
            std::vector<unsigned> group = {labels[i++]};
            if (i < labels.size() && chance(25)) group.push_back(labels[i++]);
            inner.budget = std::max(inner.budget, 1);
            st->cases.emplace_back(group, gen_body(inner, 1 + static_cast<int>(pick(2)), nest + 1));
        }
        if (chance(60)) {
            inner.budget = std::max(inner.budget, 1);
            st->fallback = gen_body(inner, 1, nest + 1);
        }
        s.budget -= 3;
        return st;
    }
    if (what < 32 && s.function >= -1) {
        // A call statement: a procedure, or any function whose result is dropped.
        const std::vector<int> fs = callees(s, s.pure);
        if (!fs.empty()) {
            const ExprP c = call_of(s, fs[pick(static_cast<unsigned>(fs.size()))], depth - 1);
            call_stmt(*st, c, s.writes, 70);
            return st;
        }
    }
    if (what < 40 && !s.stores.empty()) {
        st->kind = Stmt::Store;
        st->var = s.stores[pick(static_cast<unsigned>(s.stores.size()))];
        const unsigned length = m_vars[st->var].length;
        if (m_vars[st->var].filler || chance(30)) {
            auto k = std::make_shared<Expr>();
            k->kind = Expr::Num;
            k->num = pick(length);
            st->index = k;
        } else {
            // The index goes through a variable: "a[(" would read as a call.
            const int cellv = s.function >= 0    ? m_functions[s.function].index_cell
                              : s.function == -1 ? m_main_index
                                                 : m_handler_index;
            auto set = std::make_shared<Stmt>();
            set->kind = Stmt::Assign;
            set->var = cellv;
            set->e = gen_index(s, length, depth - 1);
            auto v = std::make_shared<Expr>();
            v->kind = Expr::Var;
            v->var = cellv;
            st->index = v;
            st->e = gen_expr(s, false, depth, false);
            auto block = std::make_shared<Stmt>();
            block->kind = Stmt::If;  // printed as two statements; see print
            block->op = "pair";
            block->body = {set, st};
            return block;
        }
        st->e = gen_expr(s, false, depth, false);
        return st;
    }
    if (what < 46 && !s.writes.empty()) {
        st->var = s.writes[pick(static_cast<unsigned>(s.writes.size()))];
        if (chance(50)) {
            st->kind = Stmt::Step;
            st->op = chance(50) ? "++" : "--";
        } else {
            st->kind = Stmt::Compound;
            static const char* const ops[] = {"<<=", ">>=", "&=", "|=", "^="};
            st->op = ops[pick(5)];
            if (st->op == "<<=" || st->op == ">>=") {
                auto k = std::make_shared<Expr>();
                k->kind = Expr::Num;
                k->num = 1 + pick(m_vars[st->var].wide ? 15 : 7);
                st->e = k;
            } else {
                // No "(" on the right: the statement would read as a call.
                st->e = gen_leaf(s, m_vars[st->var].wide && chance(50), false);
            }
        }
        return st;
    }
    if (s.function >= 0 && m_functions[s.function].result != 0 && what < 50 && nest > 0 && !s.in_switch) {
        st->kind = Stmt::Return;
        st->e = gen_expr(s, m_functions[s.function].result == 2, depth, true);
        return st;
    }
    if (s.writes.empty()) {
        st->kind = Stmt::Step;
        st->var = s.function == -2 ? m_handler_scalars[0] : m_main_scalars[0];
        st->op = "++";
        return st;
    }
    st->kind = Stmt::Assign;
    st->var = s.writes[pick(static_cast<unsigned>(s.writes.size()))];
    st->e = gen_expr(s, m_vars[st->var].wide, depth, true);
    return st;
}

StmtP Generator::gen_block(Scope& s, int nest) {
    Variable v;
    v.name = "b" + std::to_string(m_blocks++);
    v.wide = chance(40);
    v.global = false;
    const int local = add_var(v);
    auto st = std::make_shared<Stmt>();
    st->kind = Stmt::Block;
    st->var = local;
    st->e = gen_expr(s, v.wide, 2, false);
    Scope inner = s;
    inner.reads.push_back(local);
    inner.writes.push_back(local);
    inner.budget = std::min(s.budget, 3);
    // The local, stepped or not, goes into a variable of the code around
    // the block first: its value on entry shows.
    if (chance(50)) {
        auto step = std::make_shared<Stmt>();
        step->kind = Stmt::Step;
        step->var = local;
        step->op = chance(50) ? "++" : "--";
        st->body.push_back(step);
    }
    if (!s.writes.empty()) {
        auto use = std::make_shared<Stmt>();
        use->kind = Stmt::Assign;
        use->var = s.writes[pick(static_cast<unsigned>(s.writes.size()))];
        use->e = std::make_shared<Expr>();
        use->e->kind = Expr::Bin;
        use->e->op = "+";
        use->e->wide = true;
        use->e->l = std::make_shared<Expr>();
        use->e->l->kind = Expr::Var;
        use->e->l->var = use->var;
        use->e->l->wide = m_vars[use->var].wide;
        use->e->r = std::make_shared<Expr>();
        use->e->r->kind = Expr::Var;
        use->e->r->var = local;
        use->e->r->wide = v.wide;
        st->body.push_back(use);
    }
    const Body rest = gen_body(inner, 1 + static_cast<int>(pick(3)), nest + 1);
    st->body.insert(st->body.end(), rest.begin(), rest.end());
    s.budget -= 2;
    return st;
}

StmtP Generator::gen_table() {
    auto st = std::make_shared<Stmt>();
    st->kind = Stmt::Asm;
    Stmt::AsmOp op;
    op.kind = Stmt::AsmOp::Table;
    op.var = m_asm_var;
    op.spelling = pick(3);
    op.label = asm_label();
    op.skip = asm_label();
    const unsigned entries = 2 + pick(7);
    for (unsigned i = 0; i < entries; ++i) op.table.push_back(pick(256));
    op.num = pick(entries);
    st->asm_ops.push_back(op);
    return st;
}

std::string Generator::asm_label() {
    // Labels that hold mnemonics, "call" among them, in any case.
    static const char* const shapes[] = {"xcall", "callx", "Recall", "CALLED", "here", "do_call",
                                         "jmpto", "Gotox", "pagex",  "bank_",  "L",    "retlw_"};
    return shapes[pick(12)] + std::to_string(m_labels++);
}

StmtP Generator::gen_asm(const Scope& s) {
    auto st = std::make_shared<Stmt>();
    st->kind = Stmt::Asm;
    const bool sx = m_chip.core == Core::Sx;
    std::vector<int> bytes;  // main's 8-bit globals
    // On a PIC of several banks the inline code cannot know the bank the
    // compiler gives them, so it selects none: only the global it works on,
    // whose bank it knows, is named there.
    if (m_features.asm_banks && !m_chip.banked)
        for (int v : s.writes)
            if (!m_vars[v].wide && std::find(m_main_scalars.begin(), m_main_scalars.end(), v) != m_main_scalars.end())
                bytes.push_back(v);
    std::vector<int> procedures;  // functions called with no arguments
    if (m_features.asm_calls) {
        for (int f : callees(s, false))
            if (m_functions[f].params.empty()) procedures.push_back(f);
        // From a function, one call deeper: not on a chip of two stack levels.
        for (int f = 0; f < static_cast<int>(m_functions.size()); ++f)
            if (m_functions[f].asm_only && f != s.function && (s.function == -1 || m_chip.stack > 2))
                procedures.push_back(f);
    }
    const unsigned count = 2 + pick(4);
    for (unsigned i = 0; i < count; ++i) {
        Stmt::AsmOp op;
        op.var = m_asm_var;
        op.spelling = pick(3);
        switch (!procedures.empty() && chance(30) ? 5 : pick(8)) {
        case 0:
            op.kind = Stmt::AsmOp::Add;
            op.num = pick(256);
            break;
        case 1:
            op.kind = Stmt::AsmOp::Xor;
            op.num = pick(256);
            break;
        case 2: op.kind = Stmt::AsmOp::Inc; break;
        case 3:
            op.kind = Stmt::AsmOp::Skip;
            op.label = asm_label();
            op.same_line = chance(50);
            // A global of any bank stepped right after the label (on the SX
            // its bank line the label's next line).
            if (!bytes.empty() && chance(50)) {
                op.bank_after_label = true;
                op.other = bytes[pick(static_cast<unsigned>(bytes.size()))];
            }
            break;
        case 4: op.kind = Stmt::AsmOp::Rel; break;
        case 5:
            if (procedures.empty()) continue;
            op.kind = Stmt::AsmOp::Call;
            op.num = static_cast<unsigned>(procedures[pick(static_cast<unsigned>(procedures.size()))]);
            // The call behind a label of its own, on the label's line.
            if (chance(50)) op.label = asm_label();
            break;
        case 6:
            // A global of any bank; on the SX after its bank line.
            if (bytes.empty()) continue;
            op.kind = Stmt::AsmOp::Bank;
            op.var = bytes[pick(static_cast<unsigned>(bytes.size()))];
            break;
        default:
            if (!sx || !m_features.asm_pages) continue;
            op.kind = Stmt::AsmOp::Page;
            op.label = asm_label();
            break;
        }
        st->asm_ops.push_back(op);
    }
    return st;
}

ExprP Generator::stepped(int var) {
    auto e = std::make_shared<Expr>();
    e->kind = Expr::Step;
    e->var = var;
    e->wide = m_vars[var].wide;
    e->op = chance(50) ? "++" : "--";
    e->pre = chance(50);
    return e;
}

// The variables of the width an expression reads, bare: the places where a
// step of another variable of that width fits every rule the variable did.
void Generator::var_leaves(const ExprP& e, bool wide, std::vector<ExprP>& out) {
    if (!e) return;
    if (e->kind == Expr::Var && e->wide == wide) out.push_back(e);
    var_leaves(e->l, wide, out);
    var_leaves(e->r, wide, out);
    for (const ExprP& a : e->args) var_leaves(a, wide, out);
}

void Generator::var_leaves(const CondP& c, bool wide, std::vector<ExprP>& out) {
    if (!c) return;
    var_leaves(c->l, wide, out);
    var_leaves(c->r, wide, out);
    var_leaves(c->a, wide, out);
    var_leaves(c->b, wide, out);
}

bool Generator::plant(std::vector<ExprP> leaves, int var) {
    if (leaves.empty()) return false;
    const ExprP into = leaves[pick(static_cast<unsigned>(leaves.size()))];
    *into = *stepped(var);
    return true;
}

// A variable a statement may step inside an expression: one only that
// statement touches, so that its value does not hang on the order the
// operands are evaluated in. A function steps its own parameters and
// locals; main the globals no function touches, or (then with no call in
// the statement) the other globals. `rest` is the scope without it; -1 when
// there is none.
int Generator::pick_stepped(const Scope& s, Scope& rest, bool& calls) {
    std::vector<int> own;
    if (s.function >= 0) {
        const Function& fn = m_functions[s.function];
        own = fn.params;
        own.insert(own.end(), fn.locals.begin(), fn.locals.end());
    } else if (s.function == -1) {
        own = m_step_globals;
    }
    std::vector<int> fit;
    for (int v : own)
        if (std::find(s.writes.begin(), s.writes.end(), v) != s.writes.end()) fit.push_back(v);
    calls = true;
    if (s.function == -1 && (fit.empty() || chance(30))) {
        fit.clear();
        for (int v : s.writes)
            if (std::find(m_main_scalars.begin(), m_main_scalars.end(), v) != m_main_scalars.end()) fit.push_back(v);
        calls = false;
    }
    if (fit.empty()) return -1;
    const int v = fit[pick(static_cast<unsigned>(fit.size()))];
    rest = s;
    std::erase(rest.reads, v);
    std::erase(rest.writes, v);
    return v;
}

StmtP Generator::gen_step_stmt(Scope& s, int nest) {
    Scope rest;
    bool calls = false;
    const int v = pick_stepped(s, rest, calls);
    if (v < 0) return nullptr;
    const bool wide = m_vars[v].wide;
    const int depth = m_shape.depth;
    auto st = std::make_shared<Stmt>();
    // An expression with the step in it, or the step added to it.
    const auto with_step = [&](ExprP e) {
        std::vector<ExprP> leaves;
        var_leaves(e, wide, leaves);
        if (plant(leaves, v)) return e;
        auto sum = std::make_shared<Expr>();
        sum->kind = Expr::Bin;
        sum->op = "+";
        sum->wide = true;
        sum->l = e;
        sum->r = stepped(v);
        if (chance(50)) std::swap(sum->l, sum->r);
        return sum;
    };
    const unsigned form = pick(6);
    if (form == 0 && nest < 3) {  // if (... v++ ...)
        st->kind = Stmt::If;
        st->c = gen_cond(rest, 1);
        std::vector<ExprP> leaves;
        var_leaves(st->c, wide, leaves);
        if (!plant(leaves, v)) {
            static const char* const ops[] = {"==", "!=", "<", ">", "<=", ">="};
            st->c = std::make_shared<Cond>();
            st->c->op = ops[pick(6)];
            st->c->l = stepped(v);
            st->c->r = gen_leaf(rest, wide);
            if (chance(50)) std::swap(st->c->l, st->c->r);
        }
        if_bodies(*st, s, nest);
        return st;
    }
    if (form == 1 && calls && nest < 3) {  // v = n; while (v-- != 0) { ... }
        auto set = std::make_shared<Stmt>();
        set->kind = Stmt::Assign;
        set->var = v;
        set->e = std::make_shared<Expr>();
        set->e->kind = Expr::Num;
        auto loop = std::make_shared<Stmt>();
        loop->kind = Stmt::StepWhile;
        loop->c = std::make_shared<Cond>();
        ExprP step = stepped(v);
        auto k = std::make_shared<Expr>();
        k->kind = Expr::Num;
        const unsigned runs = pick(5);
        if (step->op == "--") {  // down to 0
            loop->c->op = "!=";
            k->num = 0;
            set->e->num = runs + (step->pre ? 1 : 0);
        } else if (chance(50)) {  // up to a number
            loop->c->op = "!=";
            k->num = number(wide);
            set->e->num = mask(wide, k->num - runs - (step->pre ? 1 : 0));
        } else {  // up to a number, by an ordering
            loop->c->op = "<";
            k->num = (wide ? 0x100u + pick(0xFE00u) : 8u + pick(240)) + 8;
            set->e->num = k->num - runs - (step->pre ? 1 : 0);
        }
        k->wide = k->num > 255;
        set->e->wide = set->e->num > 255;
        loop->c->l = step;
        loop->c->r = k;
        // The body may read v but not write it, nor step it.
        Scope inner = s;
        std::erase(inner.writes, v);
        inner.in_switch = false;
        inner.budget = std::min(s.budget, 3);
        loop->body = gen_body(inner, 1 + static_cast<int>(pick(2)), nest + 1);
        s.budget -= 3;
        st->kind = Stmt::If;  // printed as two statements
        st->op = "pair";
        st->body = {set, loop};
        return st;
    }
    if (form == 2 && calls) {  // f(..., v--, ...);
        std::vector<int> fs;
        for (int f : callees(s, s.pure))
            if (!m_functions[f].params.empty()) fs.push_back(f);
        if (!fs.empty()) {
            const int f = fs[pick(static_cast<unsigned>(fs.size()))];
            const ExprP c = call_of(rest, f, depth - 1);
            std::vector<ExprP> leaves;
            var_leaves(c, wide, leaves);
            if (!plant(leaves, v)) {
                std::vector<std::size_t> fit;
                for (std::size_t i = 0; i < c->args.size(); ++i)
                    if (m_vars[m_functions[f].params[i]].wide == wide) fit.push_back(i);
                if (fit.empty()) return nullptr;
                c->args[fit[pick(static_cast<unsigned>(fit.size()))]] = stepped(v);
            }
            call_stmt(*st, c, rest.writes, 50);
            return st;
        }
    }
    if (form == 3 && s.function >= 0 && m_functions[s.function].result != 0 && nest > 0 && !s.in_switch) {
        st->kind = Stmt::Return;
        st->e = with_step(gen_expr(rest, m_functions[s.function].result == 2, depth, calls));
        return st;
    }
    if (rest.writes.empty()) return nullptr;
    st->kind = Stmt::Assign;  // t = ... v++ ...;
    st->var = rest.writes[pick(static_cast<unsigned>(rest.writes.size()))];
    st->e = with_step(gen_expr(rest, m_vars[st->var].wide, depth, calls));
    return st;
}

void Generator::make_function(int f) {
    Function& fn = m_functions[f];
    // Parameters and locals (8 or 16 bits), counters and the index cell (8).
    const auto local = [&](const std::string& suffix, bool wide, bool counter) {
        Variable v;
        v.name = fn.name + suffix;
        v.wide = wide;
        v.global = false;
        v.counter = counter;
        return add_var(v);
    };
    // Inline code calls only functions without parameters.
    const int params = fn.asm_only || (m_features.asm_calls && chance(40)) ? 0 : static_cast<int>(pick(4));
    for (int p = 0; p < params; ++p) fn.params.push_back(local("p" + std::to_string(p), chance(40), false));
    const int locals = static_cast<int>(pick(3));
    for (int l = 0; l < locals; ++l) fn.locals.push_back(local("l" + std::to_string(l), chance(40), false));
    // A function called inside expressions writes no global: it gets a cell
    // of its own for the statements that need something to write, since the
    // order in which an expression's operands are evaluated is the
    // compiler's to choose.
    if (fn.pure && fn.params.empty() && fn.locals.empty()) fn.locals.push_back(local("l0", false, false));
    for (int c = 0; c < 2; ++c) fn.counters.push_back(local("c" + std::to_string(c), false, true));
    fn.index_cell = local("x", false, true);
}

Tree Generator::make() {
    make_globals();
    const bool irq = !m_handler_scalars.empty();
    // Function i calls only functions above i: no recursion. The 12-bit
    // chips' two-level stack allows main -> f -> a helper routine alone.
    // Inline code calls one more function, which no C code calls.
    const int count = m_shape.functions + (m_features.asm_calls ? 1 : 0);
    for (int f = 0; f < count; ++f) {
        Function fn;
        fn.name = "f" + std::to_string(f);
        fn.result = static_cast<int>(pick(3));
        fn.pure = fn.result != 0 && chance(70);
        if (m_features.asm_calls && f == count - 1) {
            fn.name = "fasm";
            fn.result = 0;
            fn.pure = false;
            fn.asm_only = true;
        }
        m_functions.push_back(fn);
    }
    for (int f = 0; f < count; ++f) make_function(f);
    if (m_features.placed && count > 0) {
        // f0, the last function written, is laid out after all other code: a
        // small one goes where the rest of the program seldom reaches (it
        // fills about 1,100 words at most, the pages shape half the memory):
        // the start of a page of 2,048 words after the first, of one of the
        // last quarter of four or more pages of 512, the middle of the second
        // of two such pages, or the last eighth of a chip of one page of
        // 1,024 words or more.
        const unsigned pages = std::max(1u, m_chip.words / m_chip.page_words);
        const bool big = m_shape.code_repeat > 1;
        long address = -1;
        if (m_chip.page_words >= 2048 && pages > 1 && (!big || pages >= 4))
            address = static_cast<long>((big ? pages - 1 : 1 + pick(pages - 1)) * m_chip.page_words);
        else if (pages >= 4 && (!big || pages >= 8))
            address = static_cast<long>((pages * 3 / 4 + pick(pages - pages * 3 / 4)) * m_chip.page_words);
        else if (pages == 2 && !big)
            address = static_cast<long>(m_chip.page_words * 3 / 2);
        else if (pages == 1 && m_chip.words >= 1024 && !big)
            address = static_cast<long>(m_chip.words - m_chip.words / 8);
        m_functions[0].address = address;
        // A table goes into it where it starts a page: within the first 256
        // words of the page, which a computed jump reaches. It writes a global.
        if (m_features.asm_tables && address >= 0 && address % m_chip.page_words == 0) {
            m_table_function = 0;
            m_functions[0].pure = false;
        }
    }
    for (int c = 0; c < 2; ++c) m_main_counters.push_back(add_global_counter("mc" + std::to_string(c), false));
    m_main_index = add_global_counter("mx", false);
    if (irq) {
        m_handler_counters.push_back(add_global_counter("hc0", true));
        m_handler_index = add_global_counter("hx", true);
    }
    std::vector<int> main_stores = m_main_arrays;
    for (int f : m_fillers) main_stores.push_back(f);

    const bool twelve = m_chip.stack <= 2;
    for (int f = count - 1; f >= 0; --f) {
        Function& fn = m_functions[f];
        Scope s;
        s.function = f;
        s.pure = fn.pure;
        s.reads = m_main_scalars;
        for (int p : fn.params) s.reads.push_back(p);
        for (int l : fn.locals) s.reads.push_back(l);
        s.arrays = m_main_arrays;
        s.writes = fn.pure ? std::vector<int>{} : m_main_scalars;
        for (int p : fn.params) s.writes.push_back(p);
        for (int l : fn.locals) s.writes.push_back(l);
        if (!fn.pure) s.stores = m_main_arrays;
        s.calls_from = twelve ? 1 << 30 : f;
        const int statements = fn.address >= 0 || fn.asm_only ? 2 : m_shape.statements;
        s.budget = statements;
        Body body;
        // Locals get a value before anything reads them.
        for (int l : fn.locals) {
            auto st = std::make_shared<Stmt>();
            st->kind = Stmt::Assign;
            st->var = l;
            Scope first = s;
            first.reads = m_main_scalars;
            for (int p : fn.params) first.reads.push_back(p);
            st->e = gen_expr(first, m_vars[l].wide, 2, false);
            body.push_back(st);
        }
        s.reads = m_main_scalars;
        for (int p : fn.params) s.reads.push_back(p);
        for (int l : fn.locals) s.reads.push_back(l);
        if (f == m_table_function) body.insert(body.begin(), gen_table());
        Body rest = gen_body(s, statements, 0);
        body.insert(body.end(), rest.begin(), rest.end());
        if (fn.result != 0) {
            auto ret = std::make_shared<Stmt>();
            ret->kind = Stmt::Return;
            ret->e = gen_expr(s, fn.result == 2, m_shape.depth, !twelve);
            if (m_shape.steps && chance(60)) {
                // The value returned takes a step of the function's own.
                Scope without;
                bool calls = false;
                const int v = pick_stepped(s, without, calls);
                std::vector<ExprP> leaves;
                if (v >= 0) {
                    ret->e = gen_expr(without, fn.result == 2, m_shape.depth, !twelve);
                    var_leaves(ret->e, m_vars[v].wide, leaves);
                    if (!plant(leaves, v)) ret->e = stepped(v);
                }
            }
            body.push_back(ret);
        }
        fn.body = body;
    }
    {
        std::vector<int> scalars = m_main_scalars;
        scalars.insert(scalars.end(), m_step_globals.begin(), m_step_globals.end());
        Scope s = code_scope(-1, scalars, m_main_arrays, main_stores, -1);
        // A program over several pages, as long as the chip's memory allows.
        s.budget =
            m_shape.statements * static_cast<int>(1 + static_cast<unsigned>(m_shape.code_repeat) * m_chip.words / 8192);
        m_main = gen_body(s, s.budget, 0);
        // Every filler array is written once, by a constant index.
        for (int f : m_fillers) {
            auto st = std::make_shared<Stmt>();
            st->kind = Stmt::Store;
            st->var = f;
            auto k = std::make_shared<Expr>();
            k->kind = Expr::Num;
            k->num = pick(m_vars[f].length);
            st->index = k;
            st->e = gen_expr(s, false, 2, false);
            m_main.push_back(st);
        }
    }
    if (irq) {
        // The handler calls no function.
        Scope s = code_scope(-2, m_handler_scalars, m_handler_arrays, m_handler_arrays, 1 << 30);
        s.budget = 5;
        m_handler = gen_body(s, 5, 1);
        if (m_irq == Irq::Port) {
            // Every interrupt takes the port's level into h0.
            auto read = std::make_shared<Stmt>();
            read->kind = Stmt::Assign;
            read->var = m_handler_scalars[0];
            read->e = std::make_shared<Expr>();
            read->e->kind = Expr::Bin;
            read->e->op = "^";
            read->e->l = std::make_shared<Expr>();
            read->e->l->kind = Expr::Var;
            read->e->l->var = m_handler_scalars[0];
            read->e->r = std::make_shared<Expr>();
            read->e->r->kind = Expr::Port;
            m_handler.insert(m_handler.begin(), read);
        }
        m_interrupts = 3 + pick(5);
        // On a PIC, pin RB0 raises the interrupt: it reads high in the handler.
        const unsigned rb0 = m_chip.core == Core::Pic14 && m_irq == Irq::Port ? 1 : 0;
        for (unsigned i = 0; i < m_interrupts; ++i) m_levels.push_back(static_cast<std::uint8_t>(pick(256) | rb0));
        auto wait = std::make_shared<Stmt>();
        wait->kind = Stmt::Wait;
        wait->count = m_interrupts;
        m_main.push_back(wait);
    }

    // main's first statements give the globals without an initialiser a
    // value.
    Body prologue;
    for (int v : m_main_scalars)
        if (m_vars[v].init.empty()) {
            auto st = std::make_shared<Stmt>();
            st->kind = Stmt::Assign;
            st->var = v;
            st->e = std::make_shared<Expr>();
            st->e->kind = Expr::Num;
            st->e->num = number(m_vars[v].wide);
            st->e->wide = st->e->num > 255;
            prologue.push_back(st);
        }
    if (m_asm_var >= 0) {
        auto st = std::make_shared<Stmt>();
        st->kind = Stmt::Assign;
        st->var = m_asm_var;
        st->e = std::make_shared<Expr>();
        st->e->num = number(false);
        prologue.push_back(st);
    }
    if (irq) {
        auto on = std::make_shared<Stmt>();
        on->kind = Stmt::Wait;
        on->count = 0;
        prologue.push_back(on);
    }
    m_main.insert(m_main.begin(), prologue.begin(), prologue.end());

    Tree tree;
    tree.chip = &m_chip;
    tree.shape = m_shape;
    tree.irq = m_irq;
    tree.vars = std::move(m_vars);
    tree.declared = std::move(m_declared);
    tree.functions = std::move(m_functions);
    tree.main = std::move(m_main);
    tree.handler = std::move(m_handler);
    tree.handler_count = m_handler_count;
    tree.interrupts = m_interrupts;
    tree.folds_numbers = m_folds_numbers;
    tree.levels = std::move(m_levels);
    return tree;
}

}  // namespace

Tree generate_tree(const Chip& chip, const Shape& shape, std::uint64_t seed, const Features& features) {
    return Generator(chip, shape, seed, features).make();
}

}  // namespace zek_randprog
