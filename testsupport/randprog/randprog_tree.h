// The program tree of a random program, which the three stages of the
// random programs share: the generator makes it from a seed
// (randprog_generate.cpp), the interpreter runs it for the values the
// globals must end with (randprog_interpret.cpp), and the printer writes it
// as source in the dialect (randprog_print.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "randprog.h"

namespace zek_randprog {

struct Refused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

inline unsigned mask(bool wide, unsigned v) { return wide ? (v & 0xFFFFu) : (v & 0xFFu); }

struct Variable {
    std::string name;
    bool wide = false;
    unsigned length = 0;  // arrays: elements
    bool global = true;
    bool handler = false;        // belongs to the interrupt handler
    bool counter = false;        // a loop counter or an index cell: no random writes
    bool filler = false;         // a filler array: written by constant index only
    std::vector<unsigned> init;  // initialiser (empty: none)
    int address = -1;            // the RAM address `@` gives it; -1: none
};

struct Expr;
using ExprP = std::shared_ptr<Expr>;
struct Expr {
    // Fold: an operation of numbers alone (l, and r but for "~"), whose value
    // the compiler folds in 16 bits.
    enum Kind { Num, Var, Elem, Bin, Inv, Call, Port, Step, Fold } kind = Num;
    std::string op;    // Bin: the operator; Step: ++ or --
    bool pre = false;  // Step: ++v or --v (the value after the step)
    unsigned num = 0;
    int var = -1;  // Var, Elem, Inv: the variable; Call: the function
    std::vector<ExprP> args;
    ExprP l, r;  // Bin; Elem: l is the index
    bool wide = false;
    bool vk() const { return kind == Num || kind == Var; }
    bool constant() const { return kind == Num || kind == Fold; }
};

struct Cond;
using CondP = std::shared_ptr<Cond>;
struct Cond {
    enum Kind { Cmp, And, Or, Not } kind = Cmp;
    std::string op;
    ExprP l, r;
    CondP a, b;
};

struct Stmt;
using StmtP = std::shared_ptr<Stmt>;
using Body = std::vector<StmtP>;
struct Stmt {
    enum Kind {
        Assign,
        Store,
        Step,
        Compound,
        If,
        While,
        For,
        Switch,
        Break,
        Continue,
        CallStmt,
        Return,
        Wait,
        StepWhile,  // while (c) body, c stepping the variable it tests
        Block,      // { local = e; body }: the block's local (var) set as it is entered
        Asm         // inline assembly: asm
    } kind = Assign;
    int var = -1;    // target; For/While: the counter
    std::string op;  // Step: ++ or --; Compound: <<= >>= &= |= ^=
    ExprP e, index;  // Store: index is a variable or a number
    CondP c;
    Body body, other;                                           // If: then/else; loops: body; Switch: see cases
    unsigned count = 0;                                         // loops: iterations; Wait: the handler's count
    std::vector<std::pair<std::vector<unsigned>, Body>> cases;  // Switch
    Body fallback;                                              // Switch: default
    struct AsmOp {
        // Add: var += num; Xor: var ^= num; Inc: var++; Skip: a jump to a
        // label over an increment; Rel: a relative jump over one; Call: a
        // call of the function num; Bank (SX): var++ after its bank line;
        // Page (SX): a page line and a jump to a label over an increment.
        // Table: var takes entry num of the table, which a call with the
        // index in W reaches (label: the table's; skip: the label past it).
        enum Kind { Add, Xor, Inc, Skip, Rel, Call, Bank, Page, Table } kind = Add;
        int var = -1;
        unsigned num = 0;
        std::string label;              // Skip, Page: the label jumped to; Call: the label on its line (or none)
        bool same_line = false;         // the label and the next instruction on one line
        bool bank_after_label = false;  // (SX) a bank line right after the label
        int other = -1;                 // Skip: the global stepped right after the label (or none)
        unsigned spelling = 0;          // the mnemonics in lower case, capitals or mixed
        std::vector<unsigned> table;    // Table: its entries
        std::string skip;               // Table: the label the code jumps to past the table
    };
    std::vector<AsmOp> asm_ops;  // Asm
};

struct Function {
    std::string name;
    int result = 0;         // 0 void, 1 char, 2 int
    bool pure = true;       // writes no global: may be called inside expressions
    bool asm_only = false;  // called by inline code alone
    std::vector<int> params, locals;
    int index_cell = -1;        // the variable array stores index through
    std::vector<int> counters;  // loop counters by nesting
    Body body;
    long address = -1;  // the code address `@` gives it; -1: none
};

// A whole program: its variables (globals, parameters, locals and counters
// alike, by number), its functions, main, the interrupt handler, and what
// the chip and the shape gave it.
struct Tree {
    const Chip* chip = nullptr;
    Shape shape{};        // as the chip can hold it
    Irq irq = Irq::None;  // the interrupt the program takes
    std::vector<Variable> vars;
    std::vector<int> declared;        // global declaration order
    std::vector<Function> functions;  // function i calls only functions above i
    Body main, handler;
    int handler_count = -1;            // the handler's count of its runs (hcount)
    unsigned interrupts = 0;           // how many times the handler does its work
    std::vector<std::uint8_t> levels;  // port B's level at each interrupt
};

// The generator: the program of the shape for the chip from the seed.
Tree generate_tree(const Chip& chip, const Shape& shape, std::uint64_t seed, const Features& features = {});

// The value of a constant subtree (a number, or a Fold of them), folded in
// 16 bits as C folds unsigned ints.
unsigned fold_value(const ExprP& e);

// The interpreter: the values every variable holds when main has run and the
// handler has done its work (one a byte of an array, one per scalar).
// Throws Refused for a program it cannot judge.
std::vector<std::vector<unsigned>> interpret(const Tree& tree);

// The printer: the program's source.
std::string print_source(const Tree& tree);

}  // namespace zek_randprog
