// The multiply and divide code run in the simulator: products, quotients and
// remainders over tables of operand pairs with their edges, inline and through
// the helper routines, on a chip with one RAM bank (PIC16F84) and one with
// four (PIC16F877); operations nested in larger expressions; and operations
// in an interrupt function beside those of the main code.
//
// Each program is made as the back end would make it from the generators'
// lines: the placeholders numbered, the temporaries, work cells and variables
// declared, the helper routines that the compile made appended. Many cases
// share one program, each result in its own variable; the expected values are
// computed here, by the dialect's rules (unsigned 8- and 16-bit arithmetic).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "muldiv_test_support.h"
#include "pic_harness.h"

namespace {

using muldiv_test::Lines;
using muldiv_test::record_lines;

std::uint32_t mask(int width) { return width == 8 ? 0xFFu : 0xFFFFu; }

// ---------------------------------------------------------------- expressions

struct Expr;
using ExprPtr = std::shared_ptr<const Expr>;

struct Expr {
    enum Kind {
        VAR,     // a variable operand (of the program's operand cells)
        CONST,   // a number
        CODE8,   // a computed 8-bit value: the variable's, through a temporary of its own
        CODE16,  // a computed 16-bit value: the variable's, high byte in the first free temporary
        MUL,
        DIV,
        MOD,
    } kind;
    std::string name;         // the variable's assembler name
    int width = 8;            // of a variable
    std::uint32_t value = 0;  // a variable's start value, a constant
    std::int32_t uo = UO_NONE;
    ExprPtr left, right;
};

ExprPtr variable(const char* name, int width, std::uint32_t value, std::int32_t uo = UO_NONE) {
    return std::make_shared<Expr>(Expr{Expr::VAR, name, width, value & mask(width), uo, nullptr, nullptr});
}
ExprPtr v8(const char* name, std::uint32_t value) { return variable(name, 8, value); }
ExprPtr v16(const char* name, std::uint32_t value) { return variable(name, 16, value); }
ExprPtr num(std::uint32_t value) {
    return std::make_shared<Expr>(Expr{Expr::CONST, "", 0, value & 0xFFFF, UO_NONE, nullptr, nullptr});
}
ExprPtr code8(const char* name, std::uint32_t value) {
    return std::make_shared<Expr>(Expr{Expr::CODE8, name, 8, value & 0xFF, UO_NONE, nullptr, nullptr});
}
ExprPtr code16(const char* name, std::uint32_t value) {
    return std::make_shared<Expr>(Expr{Expr::CODE16, name, 16, value & 0xFFFF, UO_NONE, nullptr, nullptr});
}
ExprPtr op(Expr::Kind kind, ExprPtr a, ExprPtr b) {
    return std::make_shared<Expr>(Expr{kind, "", 0, 0, UO_NONE, std::move(a), std::move(b)});
}
ExprPtr mul(ExprPtr a, ExprPtr b) { return op(Expr::MUL, std::move(a), std::move(b)); }
ExprPtr div(ExprPtr a, ExprPtr b) { return op(Expr::DIV, std::move(a), std::move(b)); }
ExprPtr mod(ExprPtr a, ExprPtr b) { return op(Expr::MOD, std::move(a), std::move(b)); }

struct Value {
    std::uint32_t value;
    int width;
};

// The value by the dialect's rules; vars holds the variables' values and
// takes their pending changes.
Value evaluate(const Expr& e, std::map<std::string, std::uint32_t>& vars) {
    switch (e.kind) {
    case Expr::VAR: {
        std::uint32_t& v = vars[e.name];
        if (e.uo == UO_PRE_INC) v = (v + 1) & mask(e.width);
        if (e.uo == UO_PRE_DEC) v = (v - 1) & mask(e.width);
        const Value out{v, e.width};
        if (e.uo == UO_POST_INC) v = (v + 1) & mask(e.width);
        if (e.uo == UO_POST_DEC) v = (v - 1) & mask(e.width);
        return out;
    }
    case Expr::CONST: return {e.value, e.value < 256 ? 8 : 16};
    case Expr::CODE8:
    case Expr::CODE16: return {vars[e.name] & mask(e.width), e.width};
    case Expr::MUL: {
        const Value a = evaluate(*e.left, vars), b = evaluate(*e.right, vars);
        return {(a.value * b.value) & 0xFFFF, 16};
    }
    case Expr::DIV:
    case Expr::MOD: {
        const Value a = evaluate(*e.left, vars), b = evaluate(*e.right, vars);
        const int n = a.width == 8 && b.width == 8 ? 8 : 16;
        const std::uint32_t q = b.value == 0 ? mask(n) : a.value / b.value;
        const std::uint32_t r = b.value == 0 ? a.value : a.value % b.value;
        const int width = a.width == 8 ? 8 : 16;
        return {(e.kind == Expr::DIV ? q : r) & mask(width), width};
    }
    }
    return {0, 8};
}

// The variables an expression reads, with their start values.
void collect_variables(const Expr& e, std::map<std::string, std::pair<int, std::uint32_t>>& out) {
    if (e.kind == Expr::VAR || e.kind == Expr::CODE8 || e.kind == Expr::CODE16) {
        auto [it, added] = out.emplace(e.name, std::make_pair(e.width, e.value));
        EXPECT_TRUE(added || it->second.second == e.value) << e.name << " with two start values";
        if (it->second.first < e.width) it->second.first = e.width;
    }
    if (e.left) collect_variables(*e.left, out);
    if (e.right) collect_variables(*e.right, out);
}

// Variables whose pending change the case also checks.
void changed_variables(const Expr& e, std::set<std::string>& out) {
    if (e.kind == Expr::VAR && e.uo != UO_NONE) out.insert(e.name);
    if (e.left) changed_variables(*e.left, out);
    if (e.right) changed_variables(*e.right, out);
}

struct Case {
    std::string what;
    ExprPtr expr;
    // A value the case must give, written out where it matters (else 0 and
    // only the evaluation counts).
    bool has_expected = false;
    std::uint32_t expected = 0;
};

Case check(std::string what, ExprPtr e) { return {std::move(what), std::move(e)}; }
Case check(std::string what, ExprPtr e, std::uint32_t expected) {
    return {std::move(what), std::move(e), true, expected};
}

// ---------------------------------------------------------------- programs

struct ChipLayout {
    const char* name;
    const char* include;
    unsigned ram_first, ram_last;  // general RAM the program may use, in bank 0
    unsigned shared_first;         // the interrupt's context cells
    std::size_t code_lines;        // main code lines per program: within the first code page
};

const ChipLayout F84 = {"PIC16F84", "p16f84.inc", 0x0C, 0x4B, 0x4C, 700};
const ChipLayout F877 = {"PIC16F877", "p16f877.inc", 0x20, 0x6F, 0x70, 1500};

// The operand variables of every program, 16 bits each.
const char* const OPERANDS[] = {"_a", "_b", "_c", "_d"};

// A program made of generated lines.
class Program {
public:
    explicit Program(const ChipLayout& chip) : m_chip(chip), m_next(chip.ram_first) {
        for (const char* name : OPERANDS) allocate(name, 2);
    }

    // A cell of the program, declared with an equ line.
    void declare(const std::string& name, unsigned address) {
        char line[96];
        std::snprintf(line, sizeof line, "%-31s equ 0x%02x\n", name.c_str(), address);
        m_equ += line;
    }
    // Room for a cell of 1 or 2 bytes in general RAM; false when there is none.
    bool allocate(const std::string& name, int bytes) {
        if (m_next + static_cast<unsigned>(bytes) - 1 > m_chip.ram_last) return false;
        declare(name, m_next);
        m_next += static_cast<unsigned>(bytes);
        return true;
    }
    unsigned ram_left() const { return m_chip.ram_last + 1 - m_next; }

    Lines main, isr;

    // The program text: placeholders numbered (main code from _code_tmp_0000,
    // interrupt code from _intr_tmp_0000), control lines dropped, the
    // temporaries, work cells and context cells declared, the routines of the
    // compile appended. Empty with a failure when the lines do not resolve.
    std::string text(CCompiler& compiler, CTarget& target) {
        const Lines code = resolve(main, false);
        const Lines interrupt = resolve(isr, true);
        for (int i = 0; i < m_code_temporaries; ++i) EXPECT_TRUE(allocate(temporary("_code_tmp_", i), 1));
        for (int i = 0; i < m_intr_temporaries; ++i) EXPECT_TRUE(allocate(temporary("_intr_tmp_", i), 1));
        for (int n = 0; n < WORK_CELL_COUNT; ++n) {
            const char* name = work_cell_name(n);
            if (compiler.find_symbol(name, 0) || compiler.program_variables().find_variable(name, 0)) {
                EXPECT_TRUE(allocate(work_cell_asm_name(n), 1));
            }
        }
        unsigned shared = m_chip.shared_first;
        for (const char* cell :
             {"__int_save_cont_W", "__int_save_cont_STATUS", "__int_save_cont_FSR", "__int_save_cont_PCLATH"})
            declare(cell, shared++);

        std::string out = std::string("\tinclude \"") + m_chip.include + "\"\n" + m_equ;
        out += "\torg 0\n\tgoto start\n\torg 4\n";
        if (!interrupt.empty()) {
            append(out, target.emit_save_context());
            for (const std::string& line : interrupt) out += line + "\n";
            append(out, target.emit_restore_context());
        }
        out += "\tretfie\nstart\n";
        for (const std::string& line : code) out += line + "\n";
        out += "end_of_test\n\tgoto end_of_test\n";
        for (CListNode* node = next_node(compiler.function_list()); node; node = next_node(node)) {
            const CFunction* f = CFunctionList::function_at(node);
            if (!f || !f->body() || !f->body()->lines()) continue;
            for (const std::string& line : f->body()->lines()->texts()) out += line;
        }
        out += "\tend\n";
        return out;
    }

private:
    static std::string temporary(const char* prefix, int n) {
        char name[32];
        std::snprintf(name, sizeof name, "%s%04d", prefix, n);
        return name;
    }
    static void append(std::string& out, CLineArrayPtr lines) {
        if (!lines) return;
        for (const std::string& line : lines->lines()) out += line;
    }
    Lines resolve(const Lines& lines, bool interrupt) {
        CTempNumbering numbering(0);
        numbering.start_function();
        Lines out;
        for (std::string line : lines) {
            if (interrupt) {
                for (std::size_t at; (at = line.find("_code_tmp_T")) != std::string::npos;)
                    line.replace(at, 10, "_intr_tmp_");
            }
            const CTempNumbering::Result r = numbering.resolve(line);
            EXPECT_NE(r, CTempNumbering::TMP_LINE_BAD) << line;
            if (r != CTempNumbering::TMP_LINE_CONTROL) out.push_back(line);
        }
        EXPECT_EQ(numbering.live(), 0);
        (interrupt ? m_intr_temporaries : m_code_temporaries) = numbering.peak();
        return out;
    }

    const ChipLayout& m_chip;
    unsigned m_next;
    std::string m_equ;
    int m_code_temporaries = 0;
    int m_intr_temporaries = 0;
};

// Lines that give each byte of a variable its value.
void load_variable(Lines& out, CTarget& target, const std::string& name, int width, std::uint32_t value) {
    for (int byte = 0; byte < width / 8; ++byte) {
        std::string line;
        target.line_load_const(static_cast<std::uint16_t>((value >> (8 * byte)) & 0xFF), line);
        out.push_back(line);
        out.push_back("\tmovwf " + name + (byte ? "+1" : ""));
    }
}

// Lines that store the value left in W (and, at 16 bits, the first free
// temporary) into a variable.
void store_result(Lines& out, const std::string& name, int width) {
    out.push_back("\tmovwf " + name);
    if (width == 16) {
        out.push_back("\tmovf _code_tmp_T++++, W");
        out.push_back("\tmovwf " + name + "+1");
        out.push_back(tmp_control_line(-1));
    }
}

class MulDivRun : public muldiv_test::MulDivFixture,
                  public ::testing::WithParamInterface<std::tuple<const ChipLayout*, bool>> {
protected:
    const ChipLayout& chip() const { return *std::get<0>(GetParam()); }
    bool inline_code() const { return std::get<1>(GetParam()); }

    // The operation's lines, as the expression code reduces the tree: both
    // operands first, then the operator, whose result becomes a computed
    // operand.
    CExprOp* generate(const Expr& e) {
        switch (e.kind) {
        case Expr::VAR: return var(e.name.c_str(), static_cast<std::uint16_t>(e.width), e.uo);
        case Expr::CONST: return konst(e.value);
        case Expr::CODE8:
            return code({"\tmovf " + e.name + ", W", "\tmovwf _code_tmp_T++++", "\tmovf _code_tmp_T----, W"}, 8);
        case Expr::CODE16:
            return code({"\tmovf " + e.name + "+1, W", "\tmovwf _code_tmp_T++++", tmp_control_line(-1),
                         "\tmovf " + e.name + ", W"},
                        16);
        case Expr::MUL:
        case Expr::DIV:
        case Expr::MOD: {
            CExprOp* a = generate(*e.left);
            CExprOp* b = generate(*e.right);
            CExprOp* r =
                e.kind == Expr::MUL ? multiply(a, b, inline_code()) : divide(a, b, e.kind == Expr::MOD, inline_code());
            EXPECT_EQ(a->opcode, OP_NONE);
            EXPECT_EQ(b->opcode, OP_NONE);
            return as_operand(r);
        }
        }
        return nullptr;
    }

    struct Check {
        std::string what;
        std::string variable;
        int width;
        std::uint32_t expected;
    };

    // One case into the program: its variables loaded, its lines, its result
    // and the changed variables stored. False when its results do not fit.
    bool add_case(Program& program, std::vector<Check>& checks, const Case& c, int index) {
        std::map<std::string, std::pair<int, std::uint32_t>> variables;
        collect_variables(*c.expr, variables);
        std::map<std::string, std::uint32_t> values;
        for (const auto& [name, wv] : variables) values[name] = wv.second;
        const Value expected = evaluate(*c.expr, values);
        if (c.has_expected) {
            EXPECT_EQ(expected.value, c.expected) << c.what << ": the reference itself";
        }

        std::set<std::string> changed;
        changed_variables(*c.expr, changed);
        const std::string result = "r" + std::to_string(index);
        if (program.ram_left() < static_cast<unsigned>(expected.width / 8 + 2 * changed.size() + 24)) return false;
        program.allocate(result, expected.width / 8);
        checks.push_back({c.what, result, expected.width, expected.value});

        for (const auto& [name, wv] : variables) load_variable(program.main, target(), name, 16, wv.second);
        CExprOp* value = generate(*c.expr);
        for (const std::string& line : record_lines(*value)) program.main.push_back(line);
        store_result(program.main, result, value->width);
        EXPECT_EQ(value->width, expected.width) << c.what;
        int n = 0;
        for (const std::string& name : changed) {
            const std::string copy = result + "_" + std::to_string(n++);
            const int width = variables[name].first;
            program.allocate(copy, width / 8);
            for (int byte = 0; byte < width / 8; ++byte) {
                const std::string offset = byte ? "+1" : "";
                program.main.push_back("\tmovf " + name + offset + ", W");
                program.main.push_back("\tmovwf " + copy + offset);
            }
            checks.push_back({c.what + ": " + name + " afterwards", copy, width, values[name]});
        }
        return true;
    }

    // Runs the cases, as many to a program as its RAM and code page hold.
    void run_cases(const std::vector<Case>& cases) {
        ZEK_REQUIRE_GPUTILS();
        std::size_t next = 0;
        while (next < cases.size()) {
            use_chip(chip().name);
            Program program(chip());
            std::vector<Check> checks;
            const std::size_t first = next;
            while (next < cases.size() && program.main.size() < chip().code_lines) {
                const std::size_t checks_before = checks.size();
                const std::size_t lines_before = program.main.size();
                if (!add_case(program, checks, cases[next], static_cast<int>(next))) {
                    checks.resize(checks_before);
                    program.main.resize(lines_before);
                    break;
                }
                ++next;
            }
            ASSERT_GT(next, first) << "a case does not fit into a program";
            run_and_check(program, checks);
        }
    }

    void run_and_check(Program& program, const std::vector<Check>& checks, std::vector<zek_test::Var> extra = {}) {
        ASSERT_TRUE(reports().empty()) << reports()[0];
        const std::string text = program.text(compiler(), target());
        m_text = text;
        std::vector<zek_test::Var> vars = std::move(extra);
        for (const Check& c : checks) vars.push_back(zek_test::Var(c.variable, c.width / 8));
        const zek_test::RunResult r = zek_test::run_program(chip().name, text, vars);
        ASSERT_TRUE(r.ok()) << r.error << "\n" << r.assembly.messages << "\n" << text;
        for (const Check& c : checks) EXPECT_EQ(r[c.variable], c.expected) << c.what;
        m_last = r;
    }

    zek_test::RunResult m_last;
    std::string m_text;
};

std::string pair_name(const char* op, std::uint32_t a, std::uint32_t b) {
    return std::to_string(a) + " " + op + " " + std::to_string(b);
}

// Operand pairs: the edges, then a deterministic spread.
std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs(int width, int spread) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
    if (width == 8)
        out = {{0, 0},     {0, 1},   {1, 0},   {1, 1},   {0, 255}, {255, 0},   {1, 255},  {255, 1},
               {255, 255}, {200, 7}, {7, 200}, {128, 2}, {2, 128}, {254, 255}, {240, 15}, {17, 16}};
    else
        out = {{0, 0},         {65535, 256}, {65535, 65535}, {65535, 1},     {1, 65535},  {256, 256},
               {256, 255},     {255, 256},   {300, 0},       {65535, 0},     {40000, 3},  {1000, 1000},
               {32768, 32769}, {32768, 2},   {65534, 65535}, {50000, 60000}, {12345, 678}};
    std::uint32_t seed = width == 8 ? 12345u : 777u;
    for (int i = 0; i < spread; ++i) {
        seed = seed * 1103515245u + 12345u;
        const std::uint32_t a = (seed >> 8) & mask(width);
        seed = seed * 1103515245u + 12345u;
        std::uint32_t b = (seed >> 8) & mask(width);
        // Small divisors as well as large ones.
        if (i % 2) b >>= (seed >> 28) % (width - 1);
        out.push_back({a, b});
    }
    return out;
}

TEST_P(MulDivRun, CharProductsQuotientsAndRemainders) {
    std::vector<Case> cases;
    for (const auto& [a, b] : pairs(8, 8)) {
        cases.push_back(check(pair_name("*", a, b), mul(v8("_a", a), v8("_b", b))));
        cases.push_back(check(pair_name("/", a, b), div(v8("_a", a), v8("_b", b))));
        cases.push_back(check(pair_name("%", a, b), mod(v8("_a", a), v8("_b", b))));
    }
    cases.push_back(check("200 / 7", div(v8("_a", 200), v8("_b", 7)), 28));
    cases.push_back(check("200 % 7", mod(v8("_a", 200), v8("_b", 7)), 4));
    cases.push_back(check("255 * 255", mul(v8("_a", 255), v8("_b", 255)), 65025));
    cases.push_back(check("x / 0", div(v8("_a", 77), v8("_b", 0)), 255));
    cases.push_back(check("x % 0", mod(v8("_a", 77), v8("_b", 0)), 77));
    run_cases(cases);
}

TEST_P(MulDivRun, CharsWithConstants) {
    std::vector<Case> cases;
    for (std::uint32_t k : {0u, 1u, 2u, 7u, 16u, 255u}) {
        for (std::uint32_t a : {0u, 1u, 200u, 255u}) {
            cases.push_back(check(std::to_string(a) + " * K" + std::to_string(k), mul(v8("_a", a), num(k))));
            cases.push_back(check("K" + std::to_string(k) + " * " + std::to_string(a), mul(num(k), v8("_a", a))));
            cases.push_back(check(std::to_string(a) + " / K" + std::to_string(k), div(v8("_a", a), num(k))));
            cases.push_back(check("K" + std::to_string(k) + " % " + std::to_string(a), mod(num(k), v8("_a", a))));
        }
    }
    run_cases(cases);
}

TEST_P(MulDivRun, IntProductsQuotientsAndRemainders) {
    std::vector<Case> cases;
    for (const auto& [a, b] : pairs(16, 8)) {
        cases.push_back(check(pair_name("*", a, b), mul(v16("_a", a), v16("_b", b))));
        cases.push_back(check(pair_name("/", a, b), div(v16("_a", a), v16("_b", b))));
        cases.push_back(check(pair_name("%", a, b), mod(v16("_a", a), v16("_b", b))));
    }
    cases.push_back(check("65535 / 256", div(v16("_a", 65535), v16("_b", 256)), 255));
    cases.push_back(check("65535 % 256", mod(v16("_a", 65535), v16("_b", 256)), 255));
    cases.push_back(check("65535 * 65535", mul(v16("_a", 65535), v16("_b", 65535)), 1));
    cases.push_back(check("x / 0", div(v16("_a", 4660), v16("_b", 0)), 65535));
    cases.push_back(check("x % 0", mod(v16("_a", 4660), v16("_b", 0)), 4660));
    run_cases(cases);
}

TEST_P(MulDivRun, MixedWidthsAndConstants) {
    std::vector<Case> cases;
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> mixed = {{0, 0},   {255, 65535}, {200, 300}, {7, 256},
                                                                        {255, 0}, {1, 1},       {128, 513}};
    for (const auto& [c, i] : mixed) {
        cases.push_back(check("char * int", mul(v8("_a", c), v16("_b", i))));
        cases.push_back(check("int * char", mul(v16("_b", i), v8("_a", c))));
        cases.push_back(check("char / int", div(v8("_a", c), v16("_b", i))));
        cases.push_back(check("int / char", div(v16("_b", i), v8("_a", c))));
        cases.push_back(check("char % int", mod(v8("_a", c), v16("_b", i))));
        cases.push_back(check("int % char", mod(v16("_b", i), v8("_a", c))));
    }
    cases.push_back(check("char 200 / int 0", div(v8("_a", 200), v16("_b", 0)), 255));
    for (std::uint32_t k : {0u, 256u, 300u, 65535u}) {
        const std::string K = std::to_string(k);
        cases.push_back(check("int * " + K, mul(v16("_a", 1234), num(k))));
        cases.push_back(check(K + " * int", mul(num(k), v16("_a", 54321))));
        cases.push_back(check(K + " * char", mul(num(k), v8("_a", 201))));
        cases.push_back(check("int / " + K, div(v16("_a", 65000), num(k))));
        cases.push_back(check(K + " / int", div(num(k), v16("_a", 300))));
        cases.push_back(check(K + " % char", mod(num(k), v8("_a", 7))));
        cases.push_back(check("char % " + K, mod(v8("_a", 250), num(k))));
    }
    run_cases(cases);
}

// Operations inside larger expressions: computed operands, products of
// products, a division by a remainder; with the helper routines a computed
// operand's own call must not spoil the other operand waiting in the cells.
TEST_P(MulDivRun, OperationsInsideLargerExpressions) {
    const std::vector<Case> cases = {
        check("(a) * b", mul(code8("_a", 13), v8("_b", 19))),
        check("a * (b)", mul(v8("_a", 200), code8("_b", 201))),
        check("(a) * (b) at 16 bits", mul(code16("_a", 4000), code16("_b", 17))),
        check("a * (b) at 16 bits", mul(v16("_a", 300), code16("_b", 300))),
        check("(a) / b", div(code8("_a", 250), v8("_b", 9))),
        check("a % (b)", mod(v8("_a", 250), code8("_b", 9))),
        check("(a) / (b) at 16 bits", div(code16("_a", 60000), code16("_b", 7))),
        check("a % (b) at 16 bits", mod(v16("_a", 60001), code16("_b", 1000))),
        check("(a * b) * c", mul(mul(v8("_a", 12), v8("_b", 13)), v8("_c", 14)), 2184),
        check("a * (b * c)", mul(v8("_a", 12), mul(v8("_b", 13), v8("_c", 14))), 2184),
        check("(a * b) * (c * d)", mul(mul(v8("_a", 10), v8("_b", 20)), mul(v8("_c", 30), v8("_d", 3))),
              (200u * 90u) & 0xFFFF),
        check("(a * b) / c", div(mul(v8("_a", 250), v8("_b", 250)), v8("_c", 7)), 62500 / 7),
        check("a / (b * c)", div(v16("_a", 60000), mul(v8("_b", 13), v8("_c", 11))), 60000 / 143),
        check("(a * b) % (c * d)", mod(mul(v8("_a", 255), v8("_b", 254)), mul(v8("_c", 17), v8("_d", 19))),
              (255u * 254u) % 323u),
        check("(a / b) * (c % d)", mul(div(v8("_a", 200), v8("_b", 7)), mod(v8("_c", 200), v8("_d", 7))), 112),
        check("a / (b % c)", div(v8("_a", 200), mod(v8("_b", 47), v8("_c", 10))), 28),
        check("a % (b / c) at 16 bits", mod(v16("_a", 65535), div(v16("_b", 65535), v8("_c", 255))), 65535 % 257),
        check("((a * b) / c) % d", mod(div(mul(v8("_a", 99), v8("_b", 98)), v8("_c", 5)), v8("_d", 100)),
              (99 * 98 / 5) % 100),
        check("a * (b / (c * d))", mul(v8("_a", 3), div(v16("_b", 50000), mul(v8("_c", 2), v8("_d", 5)))), 15000),
        check("a++ * b", mul(variable("_a", 8, 9, UO_POST_INC), v8("_b", 9)), 81),
        check("++a * b", mul(variable("_a", 8, 9, UO_PRE_INC), v8("_b", 9)), 90),
        check("a / b--", div(v8("_a", 100), variable("_b", 8, 10, UO_POST_DEC)), 10),
        check("--a % ++b at 16 bits", mod(variable("_a", 16, 1001, UO_PRE_DEC), variable("_b", 16, 255, UO_PRE_INC)),
              232),
        check("a-- * b++ at 16 bits", mul(variable("_a", 16, 256, UO_POST_DEC), variable("_b", 16, 65535, UO_POST_INC)),
              (256u * 65535u) & 0xFFFF),
    };
    run_cases(cases);
}

// Two products that share one routine: its body once in the program, called
// twice.
TEST_P(MulDivRun, TwoProductsShareOneRoutine) {
    ZEK_REQUIRE_GPUTILS();
    use_chip(chip().name);
    Program program(chip());
    std::vector<Check> checks;
    ASSERT_TRUE(add_case(program, checks, check("a * b", mul(v8("_a", 201), v8("_b", 3))), 0));
    ASSERT_TRUE(add_case(program, checks, check("c * d", mul(v8("_c", 99), v8("_d", 101))), 1));
    run_and_check(program, checks);
    const std::string& text = m_text;
    const auto count = [&](const std::string& what) {
        int n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("\tcall __mul8\n"), inline_code() ? 0 : 2);
    EXPECT_EQ(count("\n__mul8\r\n"), inline_code() ? 0 : 1);
    EXPECT_EQ(m_last["r0"], 603u);
    EXPECT_EQ(m_last["r1"], 9999u);
}

// Operations in the interrupt function beside those of the main code. The
// interrupt comes every 1024 cycles: inline, its temporaries (_intr_tmp_) are
// not those of the main code, which it interrupts in the middle of its own
// loops. The helper routines keep their operands in the one set of work cells
// whoever calls them, so with calls the interrupt comes once, while the main
// code waits between its first product and the others, outside any routine.
TEST_P(MulDivRun, OperationsInAnInterruptBesideTheMainCode) {
    ZEK_REQUIRE_GPUTILS();
    use_chip(chip().name);
    Program program(chip());
    ASSERT_TRUE(program.allocate("_ia", 1) && program.allocate("_ib", 2) && program.allocate("_iprod", 2) &&
                program.allocate("_iquot", 2) && program.allocate("_icount", 1));

    // Interrupt: _iprod = _ia * _ib; _iquot = _ib / _ia; _icount++.
    Lines& isr = program.isr;
    isr.push_back("\tbcf INTCON, T0IF");
    CExprOp* p = multiply(var("_ia", 8), var("_ib", 16), inline_code());
    for (const std::string& line : record_lines(*p)) isr.push_back(line);
    store_result(isr, "_iprod", 16);
    CExprOp* q = divide(var("_ib", 16), var("_ia", 8), false, inline_code());
    for (const std::string& line : record_lines(*q)) isr.push_back(line);
    store_result(isr, "_iquot", 16);
    isr.push_back("\tincf _icount, F");
    if (!inline_code()) isr.push_back("\tbcf INTCON, T0IE");  // once is enough

    // Main: the interrupt's operands, the timer on the instruction clock
    // divided by 4 (an interrupt every 1024 cycles, of which the interrupt's
    // own code takes about 650), the interrupt on.
    Lines& m = program.main;
    load_variable(m, target(), "_ia", 8, 123);
    load_variable(m, target(), "_ib", 16, 54321);
    std::vector<Check> checks;
    ASSERT_TRUE(add_case(program, checks, check("a * b before", mul(v16("_a", 4321), v16("_b", 1234))), 0));
    m.insert(m.end(), {"\tbsf STATUS, RP0", "\tmovlw 0xC1", "\tmovwf OPTION_REG", "\tbcf STATUS, RP0", "\tclrf TMR0",
                       "\tmovlw 0xA0", "\tmovwf INTCON"});
    if (!inline_code()) {
        // Wait for the interrupt; it switches itself off.
        m.insert(m.end(),
                 {"wait_for_interrupt", "\tmovf _icount, F", "\tbtfsc STATUS, Z", "\tgoto wait_for_interrupt"});
    }
    const std::vector<Case> cases = {
        check("a * b", mul(v16("_a", 65535), v16("_b", 65535)), 1),
        check("a / b", div(v16("_a", 65535), v16("_b", 256)), 255),
        check("a % b", mod(v16("_a", 65535), v16("_b", 256)), 255),
        check("a * b, chars", mul(v8("_a", 255), v8("_b", 254)), 64770),
        check("a / b, chars", div(v8("_a", 200), v8("_b", 7)), 28),
        check("a % b, chars", mod(v8("_a", 200), v8("_b", 7)), 4),
        check("(a * b) / (c % d)", div(mul(v8("_a", 250), v8("_b", 251)), mod(v8("_c", 100), v8("_d", 33))), 62750),
        check("a * (b / c)", mul(v16("_a", 300), div(v16("_b", 60000), v8("_c", 250))), 72000 & 0xFFFF),
    };
    // The cases again and again, so that the interrupt comes often inside them.
    ASSERT_TRUE(program.allocate("_rounds", 1));
    load_variable(m, target(), "_rounds", 8, 8);
    m.push_back("next_round");
    for (std::size_t i = 0; i < cases.size(); ++i)
        ASSERT_TRUE(add_case(program, checks, cases[i], static_cast<int>(1 + i)));
    m.insert(m.end(), {"\tdecfsz _rounds, F", "\tgoto next_round", "\tbcf INTCON, GIE"});

    run_and_check(program, checks, {zek_test::word("_iprod"), zek_test::word("_iquot"), zek_test::Var("_icount")});
    EXPECT_EQ(m_last["_iprod"], (123u * 54321u) & 0xFFFF);
    EXPECT_EQ(m_last["_iquot"], 54321u / 123u);
    if (inline_code())
        EXPECT_GE(m_last["_icount"], 10u) << "the interrupt should have come again and again";
    else
        EXPECT_EQ(m_last["_icount"], 1u);
}

const ChipLayout* const CHIPS[] = {&F84, &F877};

INSTANTIATE_TEST_SUITE_P(ChipsAndForms, MulDivRun, ::testing::Combine(::testing::ValuesIn(CHIPS), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<MulDivRun::ParamType>& param) {
                             std::string name = std::get<0>(param.param)->name;
                             name += std::get<1>(param.param) ? "_Inline" : "_Calls";
                             return name;
                         });

}  // namespace
