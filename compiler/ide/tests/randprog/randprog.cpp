/*
 * Writes random C programs for small PIC and SX chips, together with the values their globals must
 * hold at the end. A chip table and a shape table set the limits. generate() gives both to a
 * Generator, which draws variables, functions, main and perhaps an interrupt handler as trees,
 * runs those trees in an interpreter and prints them as source. The interpreter and the printer
 * walk the same trees, so a new kind of node needs a case in both. A run the interpreter refuses
 * is thrown away and retried under another seed.
 */
#include "randprog.h"

#include <algorithm>
#include <memory>
#include <random>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "compiler/devices/catalogue.h"
#include "compiler/devices/ports.h"
#include "compiler/devices/program_memory.h"
#include "compiler/devices/rammap.h"

namespace zek_randprog {

namespace {

// The RAM bytes the compiler hands out on the chip: a run of one byte after
// another until its RAM map has none left.
unsigned ram_handed_out(const CDeviceInfo& device) {
    // The map is this function's own and freed on return, so filling it up here touches no other
    // map.
    const std::unique_ptr<CRamMap> map(create_ram_map(device.id));
    unsigned bytes = 0;
    // The test only guards against a null map, which gives 0 bytes; with a map, the loop ends at
    // the break. Address 0 is taken to mean that no cell is left. Each cell found is marked at
    // once, so that the next search moves on instead of finding it again.
    while (map) {
        const std::uint16_t address = map->find_free_run(1, 1);
        if (address == 0 || map->mark_cells(address, 1, 1) != 1) break;
        ++bytes;
    }
    return bytes;
}

// The result is a string literal, so it may be kept for the whole run. A layout with no case here
// gets the empty name, and chips_by_layout would put all such chips in one group.
const char* layout_name(std::uint32_t id) {
    switch (ram_layout_of(id)) {
    case RamLayout::SX28: return "SX28";
    case RamLayout::SX52: return "SX52";
    case RamLayout::PIC12C508: return "PIC12C508";
    case RamLayout::PIC12C509: return "PIC12C509";
    case RamLayout::PIC16C54: return "PIC16C54";
    case RamLayout::PIC16C57: return "PIC16C57";
    case RamLayout::PIC16C58: return "PIC16C58";
    case RamLayout::PIC16C84: return "PIC16C84";
    case RamLayout::PIC16F84: return "PIC16F84";
    case RamLayout::PIC16C72: return "PIC16C72";
    case RamLayout::PIC16C73: return "PIC16C73";
    case RamLayout::PIC16C77: return "PIC16C77";
    case RamLayout::PIC16F874: return "PIC16F874";
    case RamLayout::PIC16C924: return "PIC16C924";
    case RamLayout::PIC16C642: return "PIC16C642";
    case RamLayout::PIC16C774: return "PIC16C774";
    case RamLayout::PIC16CE624: return "PIC16CE624";
    case RamLayout::PIC16C621: return "PIC16C621";
    case RamLayout::PIC16C622A: return "PIC16C622A";
    case RamLayout::PIC16F628: return "PIC16F628";
    }
    return "";
}

// Gathers what the generator needs to know about a device, so that the rest of the code asks a
// Chip and not the device catalogue.
Chip chip_of(const CDeviceInfo& device) {
    Chip chip{};
    chip.name = device.name;
    const bool twelve_bit = is_pic16c5x_device(&device) || is_pic12c5xx_device(&device);
    // The SX family is tested first, then the two 12-bit groups; whatever is left counts as a
    // 14-bit core.
    chip.core = device.family == FAMILY_SX ? Core::Sx : twelve_bit ? Core::Pic12 : Core::Pic14;
    chip.ram = ram_handed_out(device);
    chip.stack = static_cast<unsigned>(hardware_stack_levels(&device));
    chip.words = program_memory_words(&device);
    // A fresh map, asked only about its banks. If there is none, a 14-bit chip counts as having no
    // interrupts, because the test below needs the map to decide.
    const std::unique_ptr<CRamMap> map(create_ram_map(device.id));
    // The 12-bit chips have no interrupts; a 14-bit chip whose banks share no
    // RAM refuses an interrupt function, for want of a cell that takes W's
    // save from any bank.
    // (The SX chips save W, STATUS and FSR themselves.)
    chip.interrupts = chip.core == Core::Sx ||
                      (chip.core == Core::Pic14 && map && (map->shared_size() != 0 || map->bank_count() < 2));
    // SX and PIC12C5xx devices count as having port B without a question to the catalogue; the
    // others are looked up.
    chip.port_b = chip.core == Core::Sx || is_pic12c5xx_device(&device) || chip_has_port(&device, 'B') != 0;
    chip.layout = layout_name(device.id);
    return chip;
}

}  // namespace

const std::vector<Chip>& chips() {
    // Built on the first call and constant from then on. The vector never grows again, so the
    // pointers find_chip and chips_by_layout give out stay valid until the program ends.
    static const std::vector<Chip> table = [] {
        std::vector<Chip> out;
        // Two devices are left out by name, so find_chip returns null for them and no group holds
        // them.
        for (const CDeviceInfo& device : g_device_table)
            if (std::string_view(device.name) != "PIC16C641" && std::string_view(device.name) != "PIC16C661")
                out.push_back(chip_of(device));
        return out;
    }();
    return table;
}

// The name must match exactly, upper and lower case included. An unknown name gives null, which
// the caller has to test for.
const Chip* find_chip(std::string_view name) {
    for (const Chip& c : chips())
        if (name == c.name) return &c;
    return nullptr;
}

// Groups the chips by the text of their layout name. Groups stand in the order in which their
// first chip appears in the table, and so do the chips inside a group.
std::vector<std::vector<const Chip*>> chips_by_layout() {
    std::vector<std::vector<const Chip*>> out;
    for (const Chip& c : chips()) {
        // A group is created with its first chip already in it, so front() has an element to look
        // at in every group. The comparison is by text and not by pointer.
        auto same = std::find_if(out.begin(), out.end(), [&](const std::vector<const Chip*>& group) {
            return std::string_view(group.front()->layout) == c.layout;
        });
        if (same == out.end())
            out.push_back({&c});
        else
            same->push_back(&c);
    }
    return out;
}

const std::vector<Shape>& shapes() {
    // The last row alone gives a value after repeat, the flag that turns on steps inside
    // expressions. The numbers are wishes: fitted() lowers functions and depth on the smallest
    // chips, and the constructor may replace the interrupt.
    static const std::vector<Shape> table = {
        // name      functions statements depth fill irq       repeat
        {"small", 2, 6, 3, 40, Irq::None, 1},       {"deep", 2, 6, 5, 60, Irq::None, 1},
        {"calls", 5, 5, 3, 50, Irq::None, 1},       {"control", 3, 9, 3, 50, Irq::None, 1},
        {"fill", 2, 6, 4, 80, Irq::None, 1},        {"irq", 2, 6, 4, 50, Irq::Timer, 1},
        {"port_irq", 2, 6, 4, 50, Irq::Port, 1},    {"pages", 4, 14, 4, 50, Irq::None, 6},
        {"steps", 3, 8, 3, 50, Irq::None, 1, true},
    };
    return table;
}

// Exact match as in find_chip, and null for an unknown name.
const Shape* find_shape(std::string_view name) {
    for (const Shape& s : shapes())
        if (name == s.name) return &s;
    return nullptr;
}

namespace {

// The interpreter refuses the program (division by zero, an index out of its
// array, too long a run): the generator takes the next seed.
struct Refused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Cuts a result to the 8 or 16 bits the chip would keep. Differences wrap the same way: 3 - 5 is
// 0xFFFFFFFE in 32-bit unsigned arithmetic, which becomes 254 for a char and 65534 for an int.
unsigned mask(bool wide, unsigned v) { return wide ? (v & 0xFFFFu) : (v & 0xFFu); }

// Describes a global, parameter, local, counter or array. Code refers to a variable by its index
// in m_vars, and m_values holds its contents under the same index, so entries must never be
// removed or reordered.
struct Variable {
    std::string name;
    // Means 16 bits, for scalars only: arrays are declared char and their elements are stored as 8
    // bits.
    bool wide = false;
    unsigned length = 0;  // arrays: elements
    bool global = true;
    bool handler = false;        // belongs to the interrupt handler
    bool counter = false;        // a loop counter or an index cell: no random writes
    bool filler = false;         // a filler array: written by constant index only
    std::vector<unsigned> init;  // initialiser (empty: none)
};

struct Expr;
using ExprP = std::shared_ptr<Expr>;
// A node of an expression tree. Each node hangs in one place of one tree; plant() relies on that,
// since it overwrites a node where it stands and would otherwise change a second expression as
// well.
struct Expr {
    enum Kind { Num, Var, Elem, Bin, Inv, Call, Port, Step } kind = Num;
    std::string op;    // Bin: the operator; Step: ++ or --
    bool pre = false;  // Step: ++v or --v (the value after the step)
    unsigned num = 0;
    int var = -1;  // Var, Elem, Inv: the variable; Call: the function
    std::vector<ExprP> args;
    ExprP l, r;  // Bin; Elem: l is the index
    // The width of the result, which can differ from the width asked for: a sum is 16 bits wide
    // even where a char takes it. A number is wide when it is above 255.
    bool wide = false;
    bool vk() const { return kind == Num || kind == Var; }
};

struct Cond;
using CondP = std::shared_ptr<Cond>;
// A node of a test. Cmp compares l with r; And and Or join a and b; Not uses a alone. Cmp is the
// default kind, and the code that builds comparisons leaves it at that.
struct Cond {
    enum Kind { Cmp, And, Or, Not } kind = Cmp;
    std::string op;
    ExprP l, r;
    CondP a, b;
};

struct Stmt;
using StmtP = std::shared_ptr<Stmt>;
using Body = std::vector<StmtP>;
// A statement; which fields count depends on the kind. An If whose op is "pair" is no test at all:
// its body is a run of statements that must stay together, executed and printed without braces.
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
        StepWhile  // while (c) body, c stepping the variable it tests
    } kind = Assign;
    int var = -1;    // target; For/While: the counter
    std::string op;  // Step: ++ or --; Compound: <<= >>= &= |= ^=
    ExprP e, index;  // Store: index is a variable or a number
    CondP c;
    Body body, other;                                           // If: then/else; loops: body; Switch: see cases
    // On a Wait, 0 has a meaning of its own: it is the place in main where the interrupts are
    // turned on.
    unsigned count = 0;                                         // loops: iterations; Wait: the handler's count
    std::vector<std::pair<std::vector<unsigned>, Body>> cases;  // Switch
    Body fallback;                                              // Switch: default
};

// Parameters, locals and counters are indices into m_vars, and there is one set of cells for a
// function, not one for each call. A function that reached itself again would overwrite its own
// values, so the calls must stay free of recursion.
struct Function {
    std::string name;
    int result = 0;    // 0 void, 1 char, 2 int
    bool pure = true;  // writes no global: may be called inside expressions
    std::vector<int> params, locals;
    int index_cell = -1;        // the variable array stores index through
    std::vector<int> counters;  // loop counters by nesting
    Body body;
};

// Tells how a statement ended, so that the statements around it can react. Loops take in Break and
// Continue, a switch takes in Break alone, and Return travels up to call().
enum class Flow { Normal, Break, Continue, Return };

// Makes one program and is then used up: make() adds to the members and never clears them, and a
// refused run stops halfway. generate() therefore builds a new object for each attempt.
class Generator {
public:
    Generator(const Chip& chip, const Shape& shape, std::uint64_t seed)
        : m_chip(chip), m_shape(fitted(chip, shape)),
          // The interrupt the chip can take: none where it has none or
          // refuses an interrupt function; the timer's where it has no port B.
          m_irq(!chip.interrupts                         ? Irq::None
                : shape.irq == Irq::Port && !chip.port_b ? Irq::Timer
                                                         : shape.irq),
          m_rng(seed) {}

    Program make();

private:
    // Randomness.
    unsigned pick(unsigned n) { return n == 0 ? 0 : static_cast<unsigned>(m_rng() % n); }
    // A percentage of 0 never holds and 100 always does. Each call takes one number from the
    // generator, so adding, dropping or moving a draw changes the programs that existing seeds
    // stand for.
    bool chance(unsigned percent) { return pick(100) < percent; }
    // Leans towards edge values: one draw in six gives 0 to 3, one gives 253 to 255, one gives
    // 0xFF00 to 0xFFFF when wide, and the rest spread over the whole range. A wide request can
    // still return less than 256.
    unsigned number(bool wide) {
        switch (pick(6)) {
        case 0: return pick(4);
        case 1: return 255 - pick(3);
        case 2: return wide ? 0xFF00u + pick(256) : pick(256);
        default: return wide ? pick(65536) : pick(256);
        }
    }

    // Returns the index that names the variable from now on. The vector may move its elements when
    // it grows, so keep the index and not a reference.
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
        // Goes into the declaration order at once, while make_globals holds its other variables
        // back until they are shuffled. The counter of the handler's runs is thus declared ahead
        // of them.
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
        // The default lies above any function number, so a scope may call nothing unless told
        // otherwise; main uses -1 to reach every function.
        int calls_from = 1 << 30;  // it may call the functions with a higher number
        int budget = 0;            // statements left
    };

    // The scope of main (-1) or the handler (-2): it writes its scalars.
    static Scope code_scope(int function, const std::vector<int>& scalars, const std::vector<int>& arrays,
                            const std::vector<int>& stores, int calls_from) {
        // The budget stays 0, and gen_body makes no statement without one, so the caller has to
        // set it first.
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
    // When `wide` is set the result is 16 bits wide. When it is not, a sum or product may still
    // come back wide, unless `strict` asks for a result that is truly 8 bits. `calls` allows
    // function calls inside the expression.
    ExprP gen_expr(const Scope& s, bool wide, int depth, bool calls, bool strict = false);
    ExprP gen_bin(const Scope& s, bool wide, int depth, bool calls, bool strict);
    ExprP gen_leaf(const Scope& s, bool wide);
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

    // The interpreter.
    unsigned eval(const ExprP& e);
    bool test(const CondP& c);
    Flow exec(const Body& b, unsigned* ret);
    Flow exec(const StmtP& st, unsigned* ret);
    unsigned call(int f, const std::vector<unsigned>& args);
    unsigned& cell(int var, unsigned index = 0);
    // Counts statements and loop turns. The count is not reset between main and the handler's
    // runs, so the limit holds for the whole program.
    void tick() {
        if (++m_steps > 60000) throw Refused("too long");
    }

    // The printer.
    std::string text(const ExprP& e) const;
    std::string text(const CondP& c) const;
    void print(const Body& b, int indent, std::string& out) const;
    void print(const StmtP& st, int indent, std::string& out) const;
    std::string declaration(const Variable& v) const;

    // The shape as the chip can hold it: on the chips with less than 32
    // bytes of RAM (PIC12C508, PIC16C54, ...), one function besides main and
    // expressions two deep, whose work cells fit beside the globals.
    static Shape fitted(const Chip& chip, Shape shape) {
        // For example, the shape "calls" asks for 5 functions and depth 3; with less than 32 bytes
        // it becomes 1 function and depth 2. The other fields are left alone.
        if (chip.ram < 32) {
            shape.functions = std::min(shape.functions, 1);
            shape.depth = std::min(shape.depth, 2);
        }
        return shape;
    }

    // A reference: the chip has to outlive the generator.
    const Chip& m_chip;
    const Shape m_shape;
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
    // How often the handler does its work, 3 to 7, or 0 for a program without interrupts.
    unsigned m_interrupts = 0;
    // One port level for each interrupt; a port read takes the entry at m_firing.
    std::vector<std::uint8_t> m_levels;
    unsigned m_firing = 0;  // the interrupt being interpreted
    // The interpreter's memory, a list of cells for each variable, with one cell for a scalar. The
    // value 0x10000 fits no variable and marks a scalar not yet written.
    std::vector<std::vector<unsigned>> m_values;
    std::uint64_t m_steps = 0;
};

// ---------------------------------------------------------------------------
// Making the program

void Generator::make_globals() {
    // The bytes the program should take up. With 128 bytes of RAM and a fill of 80 percent this is
    // 102.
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
        // About four scalars in ten get no initialiser here; make() has main assign them a value
        // before anything else reads them.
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
        // The length must be a power of two, since gen_index keeps a computed index in range by
        // masking with length - 1: 7 for eight elements, 3 for four.
        v.length = m_chip.ram >= 100 ? 8 : 4;
        // Every element gets a value, as make() refuses an array that has no initialiser.
        for (unsigned k = 0; k < v.length; ++k) v.init.push_back(number(false));
        used += v.length;
        const int id = add_var(v);
        m_main_arrays.push_back(id);
        order.push_back(id);
    }
    if (irq) {
        // The handler works on variables of its own, two chars and two ints, which neither main
        // nor the functions touch. The results then do not depend on the moment at which an
        // interrupt strikes.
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
            // One char and one int, so that main has a variable of either width to step.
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
    // One filler, and another for every 12 bytes still missing, up to 40. With a target of 102 and
    // 57 bytes used, 45 are left and 1 + 45 / 12 gives 4 fillers.
    const unsigned fillers = target > used ? std::min<unsigned>(40, 1 + (target - used) / 12) : 0;
    std::vector<int> fill;
    unsigned left = target > used ? target - used : 0;
    for (unsigned i = 0; i < fillers && left > 0; ++i) {
        Variable v;
        v.name = "pad" + std::to_string(i);
        v.filler = true;
        // An even share of what is left plus up to 4 bytes, never more than what is left. In the
        // example above the first filler draws 45 / 4 = 11 plus 0 to 4, and the line below cuts it
        // at 14.
        v.length = std::max(1u, std::min(left, left / (fillers - i) + pick(5)));
        v.length = std::min(v.length, 14u);
        left -= std::min(left, v.length);
        // Two values at most: the elements after them are zero in C, and the interpreter sets them
        // to zero as well. An array of one element keeps one value.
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
}

// The functions this code may call. A function sees only those with a higher number, which rules
// out recursion. With `pure_only` those that write globals are dropped as well.
std::vector<int> Generator::callees(const Scope& s, bool pure_only) const {
    std::vector<int> out;
    for (int f = 0; f < static_cast<int>(m_functions.size()); ++f)
        if (f > s.calls_from && f != s.function && (!pure_only || m_functions[f].pure)) out.push_back(f);
    return out;
}

// Returns null when the scope has no readable variable of that width, so each caller needs
// something to fall back on.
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

ExprP Generator::gen_leaf(const Scope& s, bool wide) {
    if (chance(70)) {
        if (ExprP v = gen_var(s, wide)) return v;
    }
    auto e = std::make_shared<Expr>();
    e->kind = Expr::Num;
    e->num = number(wide);
    // A number's width follows from its value, so a small one is lifted to be truly 16 bits: 5
    // becomes 261.
    if (wide && e->num < 256) e->num += 256;
    e->wide = e->num > 255;
    return e;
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
    // The left side may be any 8-bit request, even one that comes back as a 16-bit sum, because
    // the mask alone keeps the index inside the array. With length 8, 205 & 7 gives 5. Calls are
    // left out.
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
    // Ends the recursion. Some callers pass depth - 2, so the depth may arrive below zero and the
    // test must not look for 0 alone.
    if (depth <= 0 || chance(15)) return gen_leaf(s, wide);
    // Of 20 values, 0 and 1 ask for an array element, 2 and 3 for a call, 4 for a complement and 5
    // for the port. A form that is not available here falls through to those below it and in the
    // end to a binary operation.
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
        // Only functions that write no global are used as operands. The compiler may evaluate
        // operands in any order, and a global written on the way could change the other operand.
        const std::vector<int> fs = callees(s, true);
        std::vector<int> fit;
        for (int f : fs)
            if (m_functions[f].result == (wide ? 2 : 1)) fit.push_back(f);
        if (!fit.empty()) {
            auto e = std::make_shared<Expr>();
            e->kind = Expr::Call;
            e->var = fit[pick(static_cast<unsigned>(fit.size()))];
            e->wide = wide;
            // Arguments have the width of their parameters and contain no further calls.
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
    // The port is read in the handler alone, where m_firing says which of the prepared levels
    // belongs to the run.
    if (what == 5 && s.function == -2 && m_irq == Irq::Port && !wide) {
        auto e = std::make_shared<Expr>();
        e->kind = Expr::Port;
        return e;
    }
    ExprP e = gen_bin(s, wide, depth, calls, strict);
    // Two numbers would be folded, and a shift has no form for a number on
    // its left: a variable takes the number's place.
    if (e->l->kind == Expr::Num && (e->r->kind == Expr::Num || e->op == "<<" || e->op == ">>")) {
        // So 7 << 2 becomes g3 << 2 with a variable of the same width. If there is none, two plain
        // numbers may stay, but a shift has to be given up for a leaf.
        if (ExprP v = gen_var(s, e->l->wide))
            e->l = v;
        else if (e->op == "<<" || e->op == ">>")
            return gen_leaf(s, wide);
    }
    // Two numbers whose difference is below zero fold into a 16-bit number,
    // which no 8-bit difference may hold: the larger one goes first.
    if (e->op == "-" && !e->wide && e->l->kind == Expr::Num && e->r->kind == Expr::Num && e->l->num < e->r->num)
        std::swap(e->l, e->r);
    return e;
}

ExprP Generator::gen_bin(const Scope& s, bool wide, int depth, bool calls, bool strict) {
    auto e = std::make_shared<Expr>();
    e->kind = Expr::Bin;
    // The order counts: the two sums must stay in front, because the strict 8-bit draw starts at
    // index 2 to skip them.
    static const char* const ops[] = {"+", "+", "-", "-", "*", "/", "%", "&", "|", "^", "<<", ">>"};
    // An 8-bit result that must stay 8 bits wide has no sum or product.
    e->op = !wide && strict ? ops[2 + pick(10)] : ops[pick(12)];
    // The product is still among the ten that remain, so it is turned into a difference here. A
    // strict 8-bit request thus gets a difference in 3 draws of 10.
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
            // Both sides are strict: a 16-bit operand such as a sum would make this more than a
            // difference of two chars.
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
            // Starts at 1, so a number used as divisor is never zero: 1 to 999 when it may be
            // wide, 1 to 250 otherwise.
            k->num = 1 + pick(rw ? 999 : 250);
            k->wide = k->num > 255;
            e->r = k;
        } else if (chance(50)) {
            // A variable can turn out to be zero when the program runs. The interpreter then
            // refuses the program, and generate() takes another seed.
            e->r = gen_leaf(s, rw);
        } else {
            auto o = std::make_shared<Expr>();
            o->kind = Expr::Bin;
            o->op = "|";
            o->l = gen_expr(s, false, depth - 2, calls, true);
            o->r = std::make_shared<Expr>();
            o->r->kind = Expr::Num;
            // An odd number from 1 to 15. OR-ing it in sets bit 0, so the divisor is at least 1
            // whatever the left side gives.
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
            // The leaf may stand on either side, so that both operand orders occur.
            if (chance(50)) std::swap(e->l, e->r);
            e->wide = true;
        }
    } else {  // shifts by a number
        e->l = gen_expr(s, wide, depth - 1, calls, !wide);
        auto k = std::make_shared<Expr>();
        k->kind = Expr::Num;
        // The count is at least 1 and stays below the width of the shifted value: up to 15 for 16
        // bits and up to 7 for 8.
        k->num = 1 + pick(e->l->wide ? 15 : 7);
        e->r = k;
        e->wide = e->l->wide;
    }
    return e;
}

// Builds a test without any function call. Two draws in ten join two tests, one negates a test,
// and the rest compare; at depth 0 only comparisons are made, which ends the recursion.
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
        // Strict on the left, and on the right when it is not a leaf, so that the comparison is
        // one of two 8-bit values.
        c->l = gen_expr(s, false, 2, false, true);
        c->r = chance(50) ? gen_leaf(s, false) : gen_expr(s, false, 1, false, true);
    }
    return c;
}

// The body can come out shorter than `count`, or empty, once the budget is gone. The test is for
// above zero because gen_stmt takes more off for compound statements and may push the budget below
// zero.
Body Generator::gen_body(Scope& s, int count, int nest) {
    Body b;
    for (int i = 0; i < count && s.budget > 0; ++i) {
        --s.budget;
        b.push_back(gen_stmt(s, nest));
    }
    return b;
}

void Generator::if_bodies(Stmt& st, Scope& s, int nest) {
    // Works on a copy, so both branches together share at most 3 statements. The outer budget pays
    // a flat 2 below, on top of the one gen_body already took.
    Scope inner = s;
    inner.budget = std::min(s.budget, 3);
    st.body = gen_body(inner, 1 + static_cast<int>(pick(2)), nest + 1);
    if (chance(50)) st.other = gen_body(inner, 1 + static_cast<int>(pick(2)), nest + 1);
    s.budget -= 2;
}

ExprP Generator::call_of(const Scope& s, int f, int depth) {
    auto c = std::make_shared<Expr>();
    c->kind = Expr::Call;
    c->var = f;
    c->wide = m_functions[f].result == 2;
    // No calls inside the arguments, only variables, elements, numbers and operations on them.
    for (int p : m_functions[f].params) c->args.push_back(gen_expr(s, m_vars[p].wide, depth, false));
    return c;
}

void Generator::call_stmt(Stmt& st, const ExprP& c, const std::vector<int>& writes, unsigned percent) {
    std::vector<int> fit;
    for (int v : writes)
        if (m_vars[v].wide == c->wide) fit.push_back(v);
    // The result type has to be tested: a void call also has `wide` unset, so without the test it
    // could be assigned to a char.
    if (m_functions[c->var].result != 0 && !fit.empty() && chance(percent)) {
        st.kind = Stmt::Assign;
        st.var = fit[pick(static_cast<unsigned>(fit.size()))];
    } else {
        st.kind = Stmt::CallStmt;
    }
    st.e = c;
}

StmtP Generator::gen_stmt(Scope& s, int nest) {
    // The step form returns null when it finds no variable or no fitting place, and the ordinary
    // forms below take over.
    if (m_shape.steps && chance(40))
        if (StmtP st = gen_step_stmt(s, nest)) return st;
    auto st = std::make_shared<Stmt>();
    const int depth = m_shape.depth;
    const unsigned what = pick(100);
    // The size of this list limits how deep counted loops nest: two in main and in functions, one
    // in the handler.
    const std::vector<int>* counters = s.function == -1   ? &m_main_counters
                                       : s.function == -2 ? &m_handler_counters
                                                          : &m_functions[s.function].counters;
    if (what < 10 && nest < 2 && s.loops < static_cast<int>(counters->size())) {
        st->kind = chance(50) ? Stmt::For : Stmt::While;
        // Picked by nesting level, so an inner loop never uses the counter of the loop around it.
        // Counters are in no scope's list of writes, which keeps the body from changing the number
        // of turns.
        st->var = (*counters)[s.loops];
        st->count = 1 + pick(4);
        Scope inner = s;
        ++inner.loops;
        inner.in_switch = false;
        inner.budget = std::min(s.budget, 4);
        st->body = gen_body(inner, 1 + static_cast<int>(pick(3)), nest + 1);
        s.budget -= 3;
        // break and continue, behind a test.
        if (chance(50)) {
            auto jump = std::make_shared<Stmt>();
            jump->kind = Stmt::If;
            jump->c = gen_cond(s, 1);
            auto out = std::make_shared<Stmt>();
            // Only a while loop may get a continue. It is printed with its counter step at the top
            // of the body, so a continue cannot skip the step; in a for loop the interpreter
            // refuses one.
            out->kind = (st->kind == Stmt::While && chance(50)) ? Stmt::Continue : Stmt::Break;
            jump->body.push_back(out);
            // The jump goes straight into the loop's body at any position, the end included. It
            // never lands inside a switch, where a break would leave the switch and not the loop.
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
            // No 16-bit variable to read: an 8-bit value takes its place, and the labels below
            // follow the width actually obtained.
            if (!st->e) st->e = gen_expr(s, false, 2, false, true);
        } else {
            auto m = std::make_shared<Expr>();
            m->kind = Expr::Bin;
            m->op = "&";
            m->l = gen_expr(s, false, 2, false, true);
            m->r = std::make_shared<Expr>();
            m->r->kind = Expr::Num;
            // Leaves 0 to 7, the same range the labels of the narrow form are drawn from, so cases
            // have a fair chance of being reached.
            m->r->num = 7;
            st->e = m;
        }
        std::vector<unsigned> labels;
        if (st->e->wide) {
            const unsigned actual = 0;  // filled by the interpreter's first look? no: spread wide labels
            (void)actual;
            // A mix of small labels and numbers from the whole 16-bit range.
            for (int i = 0; i < 4; ++i) labels.push_back(pick(2) ? pick(8) : number(true));
        } else {
            for (unsigned i = 0; i < 8; ++i) labels.push_back(i);
        }
        // C allows a label once in a switch, so duplicates are removed, and std::unique finds them
        // only when they are neighbours, hence the sort. The shuffle then restores a random order
        // before 2 to 4 labels are kept, or fewer if there are not that many.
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
            // Two labels in one group share a body and are printed one after the other.
            if (i < labels.size() && chance(25)) group.push_back(labels[i++]);
            // Earlier cases may have used up the budget; with at least 1, every case still gets a
            // statement.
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
            // The index cell is in no list of readable variables, so the value stored cannot
            // depend on it. The masked index fits the cell's 8 bits.
            set->e = gen_index(s, length, depth - 1);
            auto v = std::make_shared<Expr>();
            v->kind = Expr::Var;
            v->var = cellv;
            st->index = v;
            st->e = gen_expr(s, false, depth, false);
            auto block = std::make_shared<Stmt>();
            block->kind = Stmt::If;  // printed as two statements; see print
            block->op = "pair";
            // One block counts as one statement for the caller, so nothing, such as a jump put
            // into a loop, can come between setting the index and using it.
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
                // The same limits as for shifts in expressions: below the width of the variable.
                k->num = 1 + pick(m_vars[st->var].wide ? 15 : 7);
                st->e = k;
            } else {
                // No "(" on the right: the statement would read as a call.
                st->e = gen_leaf(s, m_vars[st->var].wide && chance(50));
            }
        }
        return st;
    }
    // Only inside a nested body and not directly in a switch case. At the top level it would make
    // the statements after it unreachable; make() adds the final return there.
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
    // The value may be wider than its target, as with a sum stored into a char. The interpreter
    // then keeps the low byte.
    st->e = gen_expr(s, m_vars[st->var].wide, depth, true);
    return st;
}

ExprP Generator::stepped(int var) {
    auto e = std::make_shared<Expr>();
    e->kind = Expr::Step;
    e->var = var;
    // Has the variable's own width, so the step can replace a read of any variable of that width
    // without upsetting the expression around it.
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
    // Goes through everything below, array indices and call arguments included. Complements are
    // passed over, since they hold their variable themselves and not in a child.
    var_leaves(e->l, wide, out);
    var_leaves(e->r, wide, out);
    for (const ExprP& a : e->args) var_leaves(a, wide, out);
}

void Generator::var_leaves(const CondP& c, bool wide, std::vector<ExprP>& out) {
    if (!c) return;
    // Visits all four children whatever the kind; those a kind does not use are null and end the
    // descent at once.
    var_leaves(c->l, wide, out);
    var_leaves(c->r, wide, out);
    var_leaves(c->a, wide, out);
    var_leaves(c->b, wide, out);
}

bool Generator::plant(std::vector<ExprP> leaves, int var) {
    if (leaves.empty()) return false;
    // Overwrites the leaf where it stands, so the expression, argument list or test that holds it
    // needs no change and does not have to be known. An empty list returns false before any draw.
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
    // Only variables still open to writing count. A loop that steps v takes v out of the writes of
    // its body, so no statement in there can step it too. The handler owns none of the variables
    // looked at here and ends up with -1.
    std::vector<int> fit;
    for (int v : own)
        if (std::find(s.writes.begin(), s.writes.end(), v) != s.writes.end()) fit.push_back(v);
    calls = true;
    if (s.function == -1 && (fit.empty() || chance(30))) {
        fit.clear();
        for (int v : s.writes)
            if (std::find(m_main_scalars.begin(), m_main_scalars.end(), v) != m_main_scalars.end()) fit.push_back(v);
        // Functions read these globals and may write them, so a call in the same statement could
        // see the value before or after the step. The caller has to leave calls out.
        calls = false;
    }
    if (fit.empty()) return -1;
    const int v = fit[pick(static_cast<unsigned>(fit.size()))];
    // The variable is gone from both lists, so the rest of the statement can neither read nor
    // write what the step changes.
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
        // A sum is 16 bits wide even when both sides are chars; a char that takes it keeps the low
        // byte.
        sum->wide = true;
        sum->l = e;
        sum->r = stepped(v);
        if (chance(50)) std::swap(sum->l, sum->r);
        return sum;
    };
    // Forms 4 and 5 go straight to the assignment at the end, and a form that does not fit here
    // falls through to it as well.
    const unsigned form = pick(6);
    if (form == 0 && nest < 3) {  // if (... v++ ...)
        st->kind = Stmt::If;
        st->c = gen_cond(rest, 1);
        std::vector<ExprP> leaves;
        var_leaves(st->c, wide, leaves);
        // The test read no variable of the right width, so a simple comparison with the step on
        // one side replaces it.
        if (!plant(leaves, v)) {
            static const char* const ops[] = {"==", "!=", "<", ">", "<=", ">="};
            st->c = std::make_shared<Cond>();
            st->c->op = ops[pick(6)];
            st->c->l = stepped(v);
            st->c->r = gen_leaf(rest, wide);
            if (chance(50)) std::swap(st->c->l, st->c->r);
        }
        // The branches get the full scope again: the test, step included, is over before either of
        // them runs.
        if_bodies(*st, s, nest);
        return st;
    }
    // Needs a variable that no other function touches. A call in the body could otherwise change
    // it and with it the number of turns.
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
        // The loop is to run 0 to 4 times; the start value is worked out backwards from that, with
        // one more step when the test sees the value after stepping.
        const unsigned runs = pick(5);
        if (step->op == "--") {  // down to 0
            loop->c->op = "!=";
            k->num = 0;
            // For 3 turns, v-- starts at 3 and the test sees 3, 2, 1, 0. With --v the start is 4
            // and the test sees the same values.
            set->e->num = runs + (step->pre ? 1 : 0);
        } else if (chance(50)) {  // up to a number
            loop->c->op = "!=";
            k->num = number(wide);
            // The start may wrap below zero, which an inequality allows. For a char with limit 1
            // and 3 turns, v++ starts at 254, and the test sees 254, 255, 0 and then 1, where it
            // stops.
            set->e->num = mask(wide, k->num - runs - (step->pre ? 1 : 0));
        } else {  // up to a number, by an ordering
            loop->c->op = "<";
            // An ordering must not wrap, so the limit keeps its distance from both ends: 16 to 255
            // for a char. At most 5 is taken off, so the start stays above zero. With limit 100
            // and 3 turns, v++ starts at 97.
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
        // No loop counter is taken, so the level of counted loops stays as it was, and `nest`
        // alone limits how deep these loops go.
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
            // The arguments are drawn without v, so the step planted below is the only place in
            // the call that touches it.
            const ExprP c = call_of(rest, f, depth - 1);
            std::vector<ExprP> leaves;
            var_leaves(c, wide, leaves);
            if (!plant(leaves, v)) {
                // No argument reads a variable of that width, so a whole argument is replaced,
                // provided its parameter has the width. If none has, the attempt is given up.
                std::vector<std::size_t> fit;
                for (std::size_t i = 0; i < c->args.size(); ++i)
                    if (m_vars[m_functions[f].params[i]].wide == wide) fit.push_back(i);
                if (fit.empty()) return nullptr;
                c->args[fit[pick(static_cast<unsigned>(fit.size()))]] = stepped(v);
            }
            // The result goes to a variable other than v, so that a single statement does not both
            // step and assign it.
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
    // The target also comes from the scope without v, for the same reason.
    st->var = rest.writes[pick(static_cast<unsigned>(rest.writes.size()))];
    st->e = with_step(gen_expr(rest, m_vars[st->var].wide, depth, calls));
    return st;
}

void Generator::make_function(int f) {
    // Names start with the function's name, as in f0p1, f2l0 or f1x, so they are unique in the
    // whole program. Of these variables, only parameters and locals ever reach a scope's lists.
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
    const int params = static_cast<int>(pick(4));
    for (int p = 0; p < params; ++p) fn.params.push_back(local("p" + std::to_string(p), chance(40), false));
    const int locals = static_cast<int>(pick(3));
    for (int l = 0; l < locals; ++l) fn.locals.push_back(local("l" + std::to_string(l), chance(40), false));
    // A function called inside expressions writes no global: it gets a cell
    // of its own for the statements that need something to write, since the
    // order in which an expression's operands are evaluated is the
    // compiler's to choose.
    if (fn.pure && fn.params.empty() && fn.locals.empty()) fn.locals.push_back(local("l0", false, false));
    // Two counters allow two counted loops inside one another.
    for (int c = 0; c < 2; ++c) fn.counters.push_back(local("c" + std::to_string(c), false, true));
    fn.index_cell = local("x", false, true);
}

// The order matters. All variables and function headers must exist before any body is drawn, the
// bodies before main runs, and the run must be over before the expected values are copied. Any
// step up to the end of the run may throw Refused.
Program Generator::make() {
    make_globals();
    const bool irq = !m_handler_scalars.empty();
    // Function i calls only functions above i: no recursion. The 12-bit
    // chips' two-level stack allows main -> f -> a helper routine alone.
    const int count = m_shape.functions;
    // Headers first: a body has to know the result type and purity of the functions it may call,
    // and their parameters, which the next loop adds.
    for (int f = 0; f < count; ++f) {
        Function fn;
        fn.name = "f" + std::to_string(f);
        fn.result = static_cast<int>(pick(3));
        // A void function is never pure, as it would have nothing to offer inside an expression.
        fn.pure = fn.result != 0 && chance(70);
        m_functions.push_back(fn);
    }
    for (int f = 0; f < count; ++f) make_function(f);
    for (int c = 0; c < 2; ++c) m_main_counters.push_back(add_global_counter("mc" + std::to_string(c), false));
    m_main_index = add_global_counter("mx", false);
    if (irq) {
        m_handler_counters.push_back(add_global_counter("hc0", true));
        m_handler_index = add_global_counter("hx", true);
    }
    // Main may store into the fillers, but they are missing from every list of readable arrays.
    // Their contents change nothing else and still appear among the expected values.
    std::vector<int> main_stores = m_main_arrays;
    for (int f : m_fillers) main_stores.push_back(f);

    // With two stack levels or fewer, functions call no other function; main can still call all of
    // them.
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
        // A pure function writes its parameters and locals alone, and gets no arrays to store into
        // either.
        s.writes = fn.pure ? std::vector<int>{} : m_main_scalars;
        for (int p : fn.params) s.writes.push_back(p);
        for (int l : fn.locals) s.writes.push_back(l);
        if (!fn.pure) s.stores = m_main_arrays;
        s.calls_from = twelve ? 1 << 30 : f;
        s.budget = m_shape.statements;
        Body body;
        // Locals get a value before anything reads them.
        for (int l : fn.locals) {
            auto st = std::make_shared<Stmt>();
            st->kind = Stmt::Assign;
            st->var = l;
            Scope first = s;
            // Leaves the locals out: they hold no value yet, and the interpreter refuses a read
            // before the first write.
            first.reads = m_main_scalars;
            for (int p : fn.params) first.reads.push_back(p);
            st->e = gen_expr(first, m_vars[l].wide, 2, false);
            body.push_back(st);
        }
        s.reads = m_main_scalars;
        for (int p : fn.params) s.reads.push_back(p);
        for (int l : fn.locals) s.reads.push_back(l);
        Body rest = gen_body(s, m_shape.statements, 0);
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
                    // Drawn again without v, then the step takes the place of a variable. If there
                    // is no fitting place, the step alone becomes the value returned, and call()
                    // cuts it to the result type.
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
        // Only main's scope gets these globals, which is what allows main to step them next to
        // calls.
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
        // Starts at nesting level 1, so the handler's statements nest one level less than main's.
        m_handler = gen_body(s, 5, 1);
        if (m_irq == Irq::Port) {
            // Every interrupt takes the port's level into h0.
            auto read = std::make_shared<Stmt>();
            read->kind = Stmt::Assign;
            read->var = m_handler_scalars[0];
            read->e = std::make_shared<Expr>();
            read->e->kind = Expr::Bin;
            // The level is mixed into h0 and does not replace it, so this statement carries
            // earlier readings on into later runs.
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
        // The last statement of main: it waits until all the interrupts have been handled, so the
        // values are final when the program reaches its end.
        m_main.push_back(wait);
    }

    // Interpret.
    m_values.assign(m_vars.size(), {});
    for (std::size_t v = 0; v < m_vars.size(); ++v) {
        // A scalar has length 0 and still needs one cell.
        m_values[v].assign(std::max(1u, m_vars[v].length), 0);
        // Only variables with an initialiser are read before a write; the
        // rest hold a mark that shows if they ever are.
        for (std::size_t k = 0; k < m_values[v].size(); ++k)
            m_values[v][k] = k < m_vars[v].init.size() ? m_vars[v].init[k] : (m_vars[v].length ? 0 : 0x10000u);
        if (m_vars[v].length && m_vars[v].init.empty()) throw Refused("array without initialiser");
    }
    for (int v : m_main_scalars)
        if (m_vars[v].init.empty()) {
            // A global without an initialiser gets its value at main's start.
            m_vars[v].init.clear();
        }
    unsigned ret = 0;
    // main's first statements give the uninitialised globals a value.
    Body prologue;
    // Finds the mark set above. The assignments become part of main, so the interpreter runs them
    // and the printer shows them like any other statement.
    for (int v : m_main_scalars)
        if (m_values[v][0] == 0x10000u) {
            auto st = std::make_shared<Stmt>();
            st->kind = Stmt::Assign;
            st->var = v;
            st->e = std::make_shared<Expr>();
            st->e->kind = Expr::Num;
            st->e->num = number(m_vars[v].wide);
            st->e->wide = st->e->num > 255;
            prologue.push_back(st);
        }
    if (irq) {
        // Placed after the assignments to uninitialised globals and before the rest of main, so
        // the interrupts strike while main is at work.
        auto on = std::make_shared<Stmt>();
        on->kind = Stmt::Wait;
        on->count = 0;
        prologue.push_back(on);
    }
    m_main.insert(m_main.begin(), prologue.begin(), prologue.end());
    // The interpreter runs main to its end and the handler afterwards, while on the chip they
    // overlap. The outcome is the same because they share no variable except the count of runs,
    // which main only waits on.
    exec(m_main, &ret);
    for (m_firing = 0; m_firing < m_interrupts; ++m_firing) {
        exec(m_handler, &ret);
        // Mirrors the hcount++ printed at the end of the handler, so the expected count equals the
        // number of interrupts.
        ++cell(m_handler_count);
    }

    // Print.
    Program p;
    p.irq = m_irq;
    p.interrupts = m_interrupts;
    p.port_levels = m_levels;
    std::string& out = p.source;
    out += "// random program: chip " + std::string(m_chip.name) + ", shape " + m_shape.name + "\n";
    for (int v : m_declared) out += declaration(m_vars[v]);
    // From the highest number down: a function calls only higher ones, so each is defined before
    // the code that calls it.
    for (int f = count - 1; f >= 0; --f) {
        const Function& fn = m_functions[f];
        static const char* const types[] = {"void", "char", "int"};
        out += std::string(types[fn.result]) + " " + fn.name + "(";
        for (std::size_t i = 0; i < fn.params.size(); ++i)
            out +=
                std::string(i ? ", " : "") + (m_vars[fn.params[i]].wide ? "int " : "char ") + m_vars[fn.params[i]].name;
        out += ")\n{\n";
        for (int l : fn.locals) out += "    " + declaration(m_vars[l]);
        for (int c : fn.counters) out += "    " + declaration(m_vars[c]);
        out += "    " + declaration(m_vars[fn.index_cell]);
        print(fn.body, 1, out);
        out += "}\n";
    }
    if (irq) {
        out += "void interrupt(void)\n{\n";
        // A PIC does not clear the request flag itself and would enter the handler again on
        // return. Bit 1 belongs to the edge on RB0, bit 2 to TMR0.
        if (m_chip.core == Core::Pic14)
            out += m_irq == Irq::Port ? "    clear_bit(INTCON, 1);\n" : "    clear_bit(INTCON, 2);\n";
        // Further interrupts can arrive after the planned number. The test lets them pass without
        // effect, or the handler's variables would go on changing past the expected values.
        out += "    if (hcount != " + std::to_string(m_interrupts) + ") {\n";
        print(m_handler, 2, out);
        out += "        hcount++;\n    }\n}\n";
    }
    out += "void main(void)\n{\n";
    print(m_main, 1, out);
    if (irq && m_chip.core == Core::Pic14) out += "    INTCON = 0;\n";
    // The label marks the point where the values can be compared. The endless loop keeps main from
    // returning.
    out += "asm: end_of_test\n    while (1) ;\n}\n";

    for (int v : m_declared) {
        const Variable& var = m_vars[v];
        // Counters and index cells are work variables and are not compared, apart from the count
        // of the handler's runs. Locals and parameters are not in this list to begin with.
        if (var.counter && v != m_handler_count) continue;
        Expected x;
        x.symbol = "_" + var.name;
        x.wide = var.wide;
        x.length = var.length;
        x.values = m_values[v];
        p.expected.push_back(x);
    }
    return p;
}

// ---------------------------------------------------------------------------
// The interpreter

unsigned& Generator::cell(int var, unsigned index) {
    // The reference returned stays good during the run, since the cells are all laid out before it
    // starts and none are added. Every access goes through the bounds check.
    std::vector<unsigned>& v = m_values[static_cast<std::size_t>(var)];
    if (index >= v.size()) throw Refused("index out of the array");
    return v[index];
}

// Computes a value as the chip would. Steps and calls change cells on the way, so an expression
// must be evaluated exactly once for each time it runs.
unsigned Generator::eval(const ExprP& e) {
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
    case Expr::Elem: return cell(e->var, eval(e->l) & 0xFFu);
    case Expr::Port: return m_levels.at(m_firing);
    case Expr::Step: {
        unsigned& c = cell(e->var);
        if (c > 0xFFFFu) throw Refused("read before write");
        const unsigned before = c;
        // The cell wraps at its width: a char at 255 becomes 0, where v++ yields 255 and ++v
        // yields 0.
        c = mask(m_vars[e->var].wide, e->op == "++" ? c + 1 : c - 1);
        return e->pre ? c : before;
    }
    case Expr::Call: {
        // All arguments are worked out before call() writes the first parameter.
        std::vector<unsigned> args;
        for (const ExprP& a : e->args) args.push_back(eval(a));
        return call(e->var, args);
    }
    case Expr::Bin: break;
    }
    const unsigned a = eval(e->l), b = eval(e->r);
    const std::string& op = e->op;
    const bool w = e->wide;
    // Sums and products keep 16 bits whatever the operands; a target of 8 bits cuts them later.
    // The largest product, 65535 * 65535, still fits 32-bit unsigned arithmetic.
    if (op == "+") return mask(true, a + b);
    if (op == "*") return mask(true, a * b);
    // Cut to the node's width: 5 - 9 gives 252 between chars and 65532 in 16 bits.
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

bool Generator::test(const CondP& c) {
    switch (c->kind) {
    // A step runs with the operation that takes its variable: in an operand
    // of `&&` or `||` that is not tested, it does not run.
    case Cond::And: return test(c->a) && test(c->b);
    case Cond::Or: return test(c->a) || test(c->b);
    case Cond::Not: return !test(c->a);
    case Cond::Cmp: break;
    }
    // Both sides are unsigned, so a wrapped 255 is greater than 0 and not below it.
    const unsigned a = eval(c->l), b = eval(c->r);
    if (c->op == "==") return a == b;
    if (c->op == "!=") return a != b;
    if (c->op == "<") return a < b;
    if (c->op == ">") return a > b;
    if (c->op == "<=") return a <= b;
    return a >= b;
}

unsigned Generator::call(int f, const std::vector<unsigned>& args) {
    const Function& fn = m_functions[f];
    // An int passed to a char parameter loses its high byte: 0x1234 arrives as 0x34. The values go
    // straight into the function's only set of cells.
    for (std::size_t i = 0; i < fn.params.size(); ++i) cell(fn.params[i]) = mask(m_vars[fn.params[i]].wide, args[i]);
    // The value of a call that returns nothing.
    unsigned ret = 0;
    exec(fn.body, &ret);
    return mask(fn.result == 2, ret);
}

// Stops at the first statement that does not end normally and hands its outcome up; an empty body
// ends normally.
Flow Generator::exec(const Body& b, unsigned* ret) {
    for (const StmtP& st : b) {
        const Flow f = exec(st, ret);
        if (f != Flow::Normal) return f;
    }
    return Flow::Normal;
}

Flow Generator::exec(const StmtP& st, unsigned* ret) {
    tick();
    switch (st->kind) {
    case Stmt::Assign: {
        const unsigned v = eval(st->e);
        cell(st->var) = mask(m_vars[st->var].wide, v);
        return Flow::Normal;
    }
    case Stmt::Store: {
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
        // A pair has no condition, so it must be caught before the test is looked at.
        if (st->op == "pair") return exec(st->body, ret);
        return test(st->c) ? exec(st->body, ret) : exec(st->other, ret);
    case Stmt::For:
    case Stmt::While: {
        unsigned& c = cell(st->var);
        c = 0;
        // Counting up by one from 0, this ends after the same turns as the `<` printed for a for
        // loop.
        while (c != st->count) {
            tick();
            // A while loop steps its counter before the body and a for loop after it, just as they
            // are printed. The body sees 1, 2, 3 in the first and 0, 1, 2 in the second. After a
            // break the counter keeps its value.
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
        // One group at most runs, as the printer ends each with a break. Break stops here, while
        // Continue and Return go on to the statements around the switch. Without a match the
        // default runs, which may be empty.
        for (const auto& [labels, body] : st->cases)
            if (std::find(labels.begin(), labels.end(), v) != labels.end()) {
                const Flow f = exec(body, ret);
                return f == Flow::Break ? Flow::Normal : f;
            }
        const Flow f = exec(st->fallback, ret);
        return f == Flow::Break ? Flow::Normal : f;
    }
    case Stmt::StepWhile:
        // The step in the test also runs on the turn that fails, so the variable ends one step
        // beyond the last value the body saw.
        while (test(st->c)) {
            tick();
            const Flow f = exec(st->body, ret);
            if (f == Flow::Break) break;
            if (f == Flow::Return) return f;
        }
        return Flow::Normal;
    case Stmt::Break: return Flow::Break;
    case Stmt::Continue: return Flow::Continue;
    case Stmt::Return: *ret = eval(st->e); return Flow::Return;
    // Waiting changes no value here; make() runs the handler after main.
    case Stmt::Wait: return Flow::Normal;
    }
    return Flow::Normal;
}

// ---------------------------------------------------------------------------
// The printer

std::string Generator::text(const ExprP& e) const {
    switch (e->kind) {
    case Expr::Num: return std::to_string(e->num);
    case Expr::Var: return m_vars[e->var].name;
    case Expr::Inv: return "~" + m_vars[e->var].name;
    // The operator goes in front for ++v and behind for v++.
    case Expr::Step: return e->pre ? e->op + m_vars[e->var].name : m_vars[e->var].name + e->op;
    case Expr::Elem: return m_vars[e->var].name + "[" + text(e->l) + "]";
    case Expr::Port: return m_chip.core == Core::Sx ? "RB" : "PORTB";
    case Expr::Call: {
        std::string s = m_functions[e->var].name + "(";
        for (std::size_t i = 0; i < e->args.size(); ++i) s += (i ? ", " : "") + text(e->args[i]);
        return s + ")";
    }
    case Expr::Bin: break;
    }
    // Every binary operation gets its own parentheses, as in ((g0 + 3) & 7), so the printed text
    // groups exactly as the tree does and precedence plays no part.
    return "(" + text(e->l) + " " + e->op + " " + text(e->r) + ")";
}

std::string Generator::text(const CondP& c) const {
    switch (c->kind) {
    case Cond::And: return "(" + text(c->a) + ") && (" + text(c->b) + ")";
    case Cond::Or: return "(" + text(c->a) + ") || (" + text(c->b) + ")";
    case Cond::Not: return "!(" + text(c->a) + ")";
    case Cond::Cmp: break;
    }
    // A plain comparison has no parentheses of its own; the forms above put them around each part
    // they join or negate.
    return text(c->l) + " " + c->op + " " + text(c->r);
}

std::string Generator::declaration(const Variable& v) const {
    // Gives lines such as "int g1 = 65281;", "char pad0[9] = {12, 255};" or, without an
    // initialiser, "char f0l0;".
    std::string s = v.length ? "char " : (v.wide ? "int " : "char ");
    s += v.name;
    if (v.length) s += "[" + std::to_string(v.length) + "]";
    if (!v.init.empty()) {
        if (v.length) {
            s += " = {";
            for (std::size_t i = 0; i < v.init.size(); ++i) s += (i ? ", " : "") + std::to_string(v.init[i]);
            s += "}";
        } else {
            s += " = " + std::to_string(v.init[0]);
        }
    }
    return s + ";\n";
}

void Generator::print(const Body& b, int indent, std::string& out) const {
    for (const StmtP& st : b) print(st, indent, out);
}

void Generator::print(const StmtP& st, int indent, std::string& out) const {
    const std::string pad(static_cast<std::size_t>(indent) * 4, ' ');
    switch (st->kind) {
    case Stmt::Assign: out += pad + m_vars[st->var].name + " = " + text(st->e) + ";\n"; return;
    case Stmt::Store: out += pad + m_vars[st->var].name + "[" + text(st->index) + "] = " + text(st->e) + ";\n"; return;
    case Stmt::CallStmt: out += pad + text(st->e) + ";\n"; return;
    case Stmt::Step: out += pad + m_vars[st->var].name + st->op + ";\n"; return;
    case Stmt::Compound: out += pad + m_vars[st->var].name + " " + st->op + " " + text(st->e) + ";\n"; return;
    case Stmt::If:
        if (st->op == "pair") {
            // Same indent and no braces, so the pair reads as two ordinary statements.
            print(st->body, indent, out);
            return;
        }
        out += pad + "if (" + text(st->c) + ") {\n";
        print(st->body, indent + 1, out);
        if (!st->other.empty()) {
            out += pad + "} else {\n";
            print(st->other, indent + 1, out);
        }
        out += pad + "}\n";
        return;
    case Stmt::For: {
        const std::string& c = m_vars[st->var].name;
        out += pad + "for (" + c + " = 0; " + c + " < " + std::to_string(st->count) + "; " + c + "++) {\n";
        print(st->body, indent + 1, out);
        out += pad + "}\n";
        return;
    }
    case Stmt::While: {
        const std::string& c = m_vars[st->var].name;
        out += pad + c + " = 0;\n" + pad + "while (" + c + " != " + std::to_string(st->count) + ") {\n";
        // The step comes first in the body, ahead of any continue that could skip it.
        out += pad + "    " + c + "++;\n";
        print(st->body, indent + 1, out);
        out += pad + "}\n";
        return;
    }
    case Stmt::Switch:
        out += pad + "switch (" + text(st->e) + ") {\n";
        for (const auto& [labels, body] : st->cases) {
            for (unsigned l : labels) out += pad + "case " + std::to_string(l) + ":\n";
            print(body, indent + 1, out);
            // Always printed, so control never falls into the next group, which is what the
            // interpreter assumes.
            out += pad + "    break;\n";
        }
        if (!st->fallback.empty()) {
            out += pad + "default:\n";
            print(st->fallback, indent + 1, out);
            out += pad + "    break;\n";
        }
        out += pad + "}\n";
        return;
    case Stmt::StepWhile:
        out += pad + "while (" + text(st->c) + ") {\n";
        print(st->body, indent + 1, out);
        out += pad + "}\n";
        return;
    case Stmt::Break: out += pad + "break;\n"; return;
    case Stmt::Continue: out += pad + "continue;\n"; return;
    case Stmt::Return: out += pad + "return " + text(st->e) + ";\n"; return;
    case Stmt::Wait:
        if (st->count == 0) {  // the interrupts begin
            // The PICs: TMR0 from the instruction clock, or a rising edge on RB0.
            if (m_chip.core == Core::Pic14 && m_irq == Irq::Port)
                out += pad + "OPTION_REG = 0xC8;\n" + pad + "INTCON = 0x90;\n";
            else if (m_chip.core == Core::Pic14)
                out += pad + "OPTION_REG = 0x88;\n" + pad + "INTCON = 0xA0;\n";
            // SX chips get this label alone. On the PICs OPTION_REG is written before INTCON, so
            // the source of the interrupt is set up before interrupts are let in.
            out += "asm: irq_on\n";
            return;
        }
        // Matches the test in the handler, which stops counting at the same number, so the loop
        // cannot miss the value it waits for.
        out += pad + "while (hcount != " + std::to_string(st->count) + ") ;\n";
        return;
    }
}

}  // namespace

Program generate(const Chip& chip, const Shape& shape, std::uint64_t seed) {
    // There is no limit on the attempts: the loop goes on until a program runs without being
    // refused.
    for (std::uint64_t attempt = 0;; ++attempt) {
        // The attempt is added above the low 32 bits: seed 7 goes on to 0x100000007, then
        // 0x200000007. Starting seeds below 2^32 thus never run into each other's retries.
        const std::uint64_t s = seed + (attempt << 32);
        Generator g(chip, shape, s);
        try {
            Program p = g.make();
            // The seed that worked, not the one asked for. Passing it back with the same chip and
            // shape gives the same program on the first attempt.
            p.seed = s;
            return p;
        } catch (const Refused&) {
        }
    }
}

}  // namespace zek_randprog
