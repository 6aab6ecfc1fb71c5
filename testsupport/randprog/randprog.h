// Random programs in zekw's C dialect, and the values their globals must end
// with.
//
// generate() writes a program from a seed: globals spread over the chip's RAM
// (scalars between filler arrays, so that they land in every bank), 8- and
// 16-bit expressions deep enough to need many work cells, calls inside
// expressions with several parameters, if/else, while, for, switch, break and
// continue, arrays, `%`, `/` and shifts, on the chips that have one an
// interrupt handler doing arithmetic of its own, and (shape "steps")
// increments and decrements of 8- and 16-bit variables taken as operands,
// before or after their value is taken. Features switched on apart from the
// shape add, on every family: constant subtrees (nested expressions of numbers
// alone, which fold in 16 bits as in C), nested blocks whose locals are
// initialised each time the block is entered, a function placed by `@` at a
// fixed code address in one of the chip's pages, and inline assembly in main
// and the functions that write globals
// (labels of every shape and case, those holding "call" among them, jumps
// forward and relative jumps, instructions in any case; with switches of
// their own calls of the program's functions, globals of every bank, and SX
// page lines).
// The same seed gives the same program.
//
// The values come from an interpreter of the program's tree with the
// dialect's own rules (char 8-bit and int 16-bit unsigned; a sum and a
// product always 16 bits wide; a difference, quotient and remainder of two
// chars 8 bits; a shift as wide as its left operand; `&`, `|`, `^` as wide as
// the wider operand), independent of the compiler. The generator keeps to the
// shapes the dialect accepts and defines: it never writes a 16-bit
// subtraction or ordering comparison with a computed operand, a 16-bit `&`,
// `|` or `^` of two computed operands, a shift by a variable, a call in a
// call's arguments or in an array store, a `continue` in a `for` or a case
// without `break`, a variable stepped inside an expression that the statement
// or a function it calls reads or writes elsewhere; a program the interpreter
// finds dividing by zero, indexing out of its array or running too long is
// thrown away and the next seed taken.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zek_randprog {

// The chips the random programs run on, with their facts as the compiler's
// chip catalogue gives them.
enum class Core { Pic14, Pic12, Sx };
struct Chip {
    const char* name;  // as zekw's -P names it
    Core core;
    unsigned ram;         // general-purpose RAM bytes the compiler hands out (its RAM map's)
    unsigned stack;       // hardware return-stack levels
    unsigned words;       // program memory words
    bool interrupts;      // an interrupt function compiles: a 14-bit PIC with RAM all its banks share, or an SX
    bool port_b;          // port B (on the 8-pin 12-bit chips GPIO under that name), which a handler may read
    const char* layout;   // the name of its RAM layout, which chips that share it have in common
    unsigned page_words;  // the words of a code page (the whole memory on a chip of one page)
    bool banked;          // a PIC of several RAM banks
    int shared_cell;      // on a banked PIC, the last cell every bank reaches; -1: none (or not banked)
    unsigned banks;       // on a banked PIC, the RAM banks its select bits reach
    int bank_cell[4];     // on a banked PIC, the last cell of each bank that no other bank reaches; -1: none
};
// Every chip of the catalogue but the PIC16C641 and PIC16C661, for which the
// assembler has no processor (so no run can judge a program of theirs), in
// the catalogue's order; null for another name.
const Chip* find_chip(std::string_view name);
const std::vector<Chip>& chips();
// The names of chips(), in its order, without working out the chips' facts
// (which takes far longer): enough to list the chips' cases of a test.
const std::vector<std::string_view>& chip_names();
// The chips that share a RAM layout, one list per layout, in the order of
// their first chip in the catalogue.
std::vector<std::vector<const Chip*>> chips_by_layout();

// How an interrupt handler is driven: none; a timer (TMR0 on the PICs; on the
// SX model every so many instructions); a port, which the handler reads (on
// the PICs a rising edge on RB0 with the other pins of port B set before it,
// on the SX model port B's level changed before each interrupt).
enum class Irq { None, Timer, Port };

// The kind of program: how much of everything it holds.
struct Shape {
    const char* name;
    int functions;     // functions besides main
    int statements;    // statements of each body, about
    int depth;         // expression depth
    int fill_percent;  // RAM taken by globals, of the chip's general RAM
    Irq irq;
    int code_repeat;     // main's statement count is multiplied by this (several code pages), on the
                         // chips with 4,096 words or more of program memory; by less on smaller ones
    bool steps = false;  // `v++`, `v--`, `++v`, `--v` as operands of expressions, conditions, call
                         // arguments and returns, besides as statements
};
// The shapes, by name: "small", "deep", "calls", "control", "fill", "irq",
// "port_irq", "pages", "steps". Null for another name.
const Shape* find_shape(std::string_view name);
const std::vector<Shape>& shapes();

// What a program holds besides its shape; each switched on by its name in a
// comma-separated list: "consts", "blocks", "placed", "asm"; with "asm"
// (which each of them switches on) "asmcall" adds calls from inline assembly,
// "asmbank" globals of every bank named with no bank line of the compiler's
// (on the SX after a bank line of their own, also right after a label), and
// "asmpage" (SX) page lines and jumps to the label they select, and
// "asmtable" (with "placed") a table of returned numbers that the first
// statement of the placed function calls, where that function starts a page.
struct Features {
    bool consts = false;
    bool blocks = false;
    bool placed = false;
    bool inline_asm = false;
    bool asm_calls = false;
    bool asm_banks = false;
    bool asm_pages = false;
    bool asm_tables = false;
};
// The features of the list; false for an unknown name (*out then unchanged).
bool parse_features(std::string_view list, Features* out);
// "consts,blocks": the names of the features switched on.
std::string feature_names(const Features& features);

// A global variable the run reads back: its assembly name ("_g3"), its bytes
// (1 for a char, 2 for an int, the length for an array) and the values it
// must hold (one a byte of an array, one per scalar).
struct Expected {
    std::string symbol;
    bool wide = false;
    unsigned length = 0;  // 0 for a scalar, else an array's length
    std::vector<unsigned> values;
};

struct Program {
    std::uint64_t seed = 0;  // the seed that made it (after the seeds thrown away)
    std::string source;
    std::vector<Expected> expected;
    Irq irq = Irq::None;
    unsigned interrupts = 0;  // how many times the handler does its work
    // The levels port B reads at each interrupt (Irq::Port).
    // On a PIC the pins change at port_edge_cycle(i), RB0 rising then.
    std::vector<std::uint8_t> port_levels;
};

// The instruction cycle of the i-th rising edge on a PIC's RB0: late enough
// for the start-up code to have enabled the interrupt, far enough apart for
// the longest handler (several 16-bit products and quotients at -O0) to have
// ended before the next edge, so that none is lost and each handler reads
// the levels of its own edge.
constexpr std::uint64_t kPortEdgeSpacing = 20000;
inline std::uint64_t port_edge_cycle(unsigned i) { return 30000 + kPortEdgeSpacing * static_cast<std::uint64_t>(i); }

// A program for the chip of the shape from the seed. Seeds the interpreter
// refuses are skipped (seed, seed + 2^32, ...).
Program generate(const Chip& chip, const Shape& shape, std::uint64_t seed, const Features& features = {});

}  // namespace zek_randprog
