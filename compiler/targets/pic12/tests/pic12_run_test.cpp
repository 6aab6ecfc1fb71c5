// Programs for the 12-bit chips compiled by zekw, assembled by gpasm and run
// in gpsim, their results compared with values computed here by the
// dialect's rules.
//
// The chips have 25 to 72 bytes of RAM, too few for a table of results:
// every result goes, low byte then high byte, into one cell at a fixed
// address whose every write gpsim logs, so a program of any length reports
// as many values as it computes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "testsupport/pic_harness.h"

namespace {

// The cell that every result passes through.
constexpr unsigned kOutCell = 0x1F;

struct Case {
    std::string what;  // the expression as written, with its operand values
    std::string c;     // C statements that set the operands and emit the value
    unsigned expected;
};

std::string hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

// One program: the cases in order, each emitting one 16-bit value.
std::string program(const std::vector<Case>& cases, const std::string& functions = "") {
    std::string text = "char out @ " + hex(kOutCell) + ";\nchar a, b;\nint x, y, r;\n";
    text += "void emit(int v)\n{\n    out = v;\n    out = v >> 8;\n}\n" + functions;
    text += "void main()\n{\n";
    for (const Case& c : cases) text += "    " + c.c + "\n";
    text += " asm: end_of_test\n asm goto end_of_test\n}\n";
    return text;
}

// Compiles and runs the cases on the chip and compares every emitted value.
// The cases go into as many programs as the smallest chips' 512 words need.
void run_cases(const char* chip, const std::vector<Case>& cases, const std::vector<std::string>& switches = {},
               const std::string& functions = "", std::size_t per_program = 10) {
    SCOPED_TRACE(chip);
    ZEK_REQUIRE_GPUTILS();
    zek_test::RunOptions options;
    options.log_writes = {hex(kOutCell)};
    options.max_cycles = 3000000;
    for (std::size_t first = 0; first < cases.size(); first += per_program) {
        const std::vector<Case> part(cases.begin() + static_cast<std::ptrdiff_t>(first),
                                     cases.begin() +
                                         static_cast<std::ptrdiff_t>(std::min(cases.size(), first + per_program)));
        const std::string source = program(part, functions);
        const zek_test::RunResult run = zek_test::compile_and_run(chip, source, switches, {}, options);
        ASSERT_TRUE(run.ok()) << run.error << "\n" << run.compiler_messages << "\n" << source;
        std::vector<unsigned> bytes;
        for (const zek_test::RegisterWrite& w : run.sim.writes)
            if (w.address == kOutCell) bytes.push_back(w.value);
        ASSERT_EQ(bytes.size(), 2 * part.size()) << source;
        for (std::size_t i = 0; i < part.size(); ++i) {
            const unsigned value = bytes[2 * i] | bytes[2 * i + 1] << 8;
            EXPECT_EQ(value, part[i].expected) << part[i].what << " (" << part[i].c << ")";
        }
    }
}

// ---------------------------------------------------------------- operands

// An operand of a case: how it is written, the statement that gives it its
// value, its value and width.
struct Operand {
    std::string text;
    std::string setup;
    unsigned value;
    int width;
};

enum class Kind { V8, V16, K, C8, C16 };

// The first operand lives in a or x, the second in b or y. Code operands are
// bitwise operations with 0, which the front end does not fold.
Operand operand(Kind k, unsigned value, bool first) {
    const std::string v8 = first ? "a" : "b";
    const std::string v16 = first ? "x" : "y";
    switch (k) {
    case Kind::V8: return {v8, v8 + " = " + hex(value & 0xFF) + ";", value & 0xFF, 8};
    case Kind::V16: return {v16, v16 + " = " + hex(value & 0xFFFF) + ";", value & 0xFFFF, 16};
    case Kind::K: return {hex(value & 0xFFFF), "", value & 0xFFFF, (value & 0xFFFF) < 256 ? 8 : 16};
    case Kind::C8: return {"(" + v8 + " ^ 0)", v8 + " = " + hex(value & 0xFF) + ";", value & 0xFF, 8};
    case Kind::C16: return {"(" + v16 + " ^ 0)", v16 + " = " + hex(value & 0xFFFF) + ";", value & 0xFFFF, 16};
    }
    return {};
}

bool is_code(Kind k) { return k == Kind::C8 || k == Kind::C16; }

Case binary(const Operand& l, const char* op, const Operand& r, unsigned expected) {
    const std::string expression = l.text + " " + op + " " + r.text;
    Case c;
    c.what = expression + " with " + hex(l.value) + ", " + hex(r.value);
    c.c = l.setup + " " + r.setup + " emit(" + expression + ");";
    c.expected = expected & 0xFFFF;
    return c;
}

const Kind kAllKinds[] = {Kind::V8, Kind::V16, Kind::K, Kind::C8, Kind::C16};

// + or - for every pair of operand kinds that the generators take, with
// values that carry and borrow between the bytes.
std::vector<Case> add_subtract_cases(bool add) {
    std::vector<Case> cases;
    const unsigned rounds[][4] = {
        // first 8-bit, second 8-bit, first 16-bit, second 16-bit
        {200, 100, 0x12FF, 0x0301},
        {3, 5, 0x0100, 0x01FF},
    };
    for (const auto& values : rounds) {
        for (Kind kl : kAllKinds) {
            for (Kind kr : kAllKinds) {
                if (kl == Kind::K && kr == Kind::K) continue;  // folded by the front end
                const bool wide_l = kl == Kind::V16 || kl == Kind::C16 || (kl == Kind::K && values[2] > 255);
                const Operand l = operand(kl, wide_l ? values[2] : values[0], true);
                const bool wide_r = kr == Kind::V16 || kr == Kind::C16 || (kr == Kind::K && values[3] > 255);
                const Operand r = operand(kr, wide_r ? values[3] : values[1], false);
                if (add) {
                    cases.push_back(binary(l, "+", r, l.value + r.value));
                    continue;
                }
                const bool wide = l.width == 16 || r.width == 16;
                // A 16-bit difference with a code operand is refused.
                if (wide && (is_code(kl) || is_code(kr))) continue;
                cases.push_back(binary(l, "-", r, wide ? l.value - r.value : (l.value - r.value) & 0xFF));
            }
        }
    }
    if (add) return cases;
    // A constant minus a variable, with constants whose low byte is 0 or 255.
    for (unsigned k : {0x1200u, 0x12FFu, 0xFFFFu, 0x0100u})
        for (Kind kr : {Kind::V8, Kind::V16}) {
            const Operand r = operand(kr, kr == Kind::V8 ? 0xFF : 0x12FF, false);
            cases.push_back(binary(operand(Kind::K, k, true), "-", r, k - r.value));
        }
    return cases;
}

// The relations and the equality tests across widths, with operands that are
// equal, one apart and apart only in the high or only in the low byte.
std::vector<Case> comparison_cases() {
    struct Op {
        const char* text;
        bool (*holds)(unsigned, unsigned);
    };
    const Op ops[] = {
        {"<", [](unsigned l, unsigned r) { return l < r; }},   {">", [](unsigned l, unsigned r) { return l > r; }},
        {"<=", [](unsigned l, unsigned r) { return l <= r; }}, {">=", [](unsigned l, unsigned r) { return l >= r; }},
        {"==", [](unsigned l, unsigned r) { return l == r; }}, {"!=", [](unsigned l, unsigned r) { return l != r; }},
    };
    const std::pair<Kind, Kind> kinds[] = {
        {Kind::V8, Kind::K},  {Kind::K, Kind::V8},  {Kind::V8, Kind::V16},  {Kind::V16, Kind::V8},
        {Kind::V16, Kind::K}, {Kind::K, Kind::V16}, {Kind::V16, Kind::V16}, {Kind::V8, Kind::V8},
        {Kind::C8, Kind::V8}, {Kind::V8, Kind::C8}, {Kind::C16, Kind::K},
    };
    const std::pair<unsigned, unsigned> values[] = {
        {255, 256}, {256, 255}, {200, 512}, {255, 255}, {0x1234, 0x1235}, {0x1334, 0x1234}, {5, 200}, {200, 5}, {0, 0},
    };
    std::vector<Case> cases;
    for (const auto& [kl, kr] : kinds) {
        for (const auto& [lv, rv] : values) {
            const auto fits = [](Kind k, unsigned v) { return (k != Kind::V8 && k != Kind::C8) || v < 256; };
            if (!fits(kl, lv) || !fits(kr, rv)) continue;
            const Operand l = operand(kl, lv, true);
            const Operand r = operand(kr, rv, false);
            for (const Op& op : ops) {
                // A relation with 16-bit code is refused; equality takes it.
                const bool relation = op.text[0] == '<' || op.text[0] == '>';
                if (relation && kl == Kind::C16) continue;
                cases.push_back(binary(l, op.text, r, op.holds(l.value, r.value) ? 1 : 0));
            }
        }
    }
    // x != 0 stored is 1, not x, at every optimisation level.
    cases.push_back({"a != 0 with 5", "a = 5; emit(a != 0);", 1});
    cases.push_back({"0 != a with 5", "a = 5; emit(0 != a);", 1});
    return cases;
}

// *, / and % over the values at the ends of the bytes, at 8 and 16 bits.
std::vector<Case> multiply_divide_cases() {
    std::vector<Case> cases;
    const auto add = [&](const Operand& l, const char* op, const Operand& r) {
        unsigned value = 0;
        const bool wide = l.width == 16 || r.width == 16;
        const unsigned mask = wide ? 0xFFFF : 0xFF;
        if (op[0] == '*')
            value = l.value * r.value;
        else if (op[0] == '/')
            value = r.value == 0 ? mask : l.value / r.value;
        else
            value = r.value == 0 ? l.value : l.value % r.value;
        // A quotient and a remainder take the dividend's width.
        if (op[0] != '*') value &= l.width == 16 ? 0xFFFF : (wide ? 0xFFFF : 0xFF);
        cases.push_back(binary(l, op, r, value));
    };
    for (unsigned lv : {0u, 1u, 255u, 256u, 65535u})
        for (unsigned rv : {0u, 1u, 255u, 256u, 65535u})
            for (const char* op : {"*", "/", "%"}) add(operand(Kind::V16, lv, true), op, operand(Kind::V16, rv, false));
    for (unsigned lv : {0u, 1u, 255u})
        for (unsigned rv : {0u, 1u, 255u})
            for (const char* op : {"*", "/", "%"}) add(operand(Kind::V8, lv, true), op, operand(Kind::V8, rv, false));
    return cases;
}

}  // namespace

namespace {

// A chip, its switches and the cases put into one program: each a test case
// of its own, so that the runs share the machine's cores.
struct RunSetting {
    const char* chip;
    const char* switches;  // one switch or none
    std::size_t per_program;
};

std::string setting_name(const RunSetting& s) {
    return std::string(s.chip) + (*s.switches ? std::string("_") + (s.switches + 1) : "");
}

void PrintTo(const RunSetting& s, std::ostream* out) { *out << setting_name(s); }

void run_setting(const RunSetting& s, const std::vector<Case>& cases) {
    run_cases(s.chip, cases, *s.switches ? std::vector<std::string>{s.switches} : std::vector<std::string>{}, "",
              s.per_program);
}

class Pic12Relations : public ::testing::TestWithParam<RunSetting> {};
class Pic12MultiplyDivide : public ::testing::TestWithParam<RunSetting> {};

}  // namespace

TEST_P(Pic12Relations, RelationsAndEqualityAcrossWidths) { run_setting(GetParam(), comparison_cases()); }

// On the PIC12C509 the programs run on into the second code page and call
// back into the first.
INSTANTIATE_TEST_SUITE_P(Pic12Run, Pic12Relations,
                         ::testing::Values(RunSetting{"PIC16C54", "", 12}, RunSetting{"PIC12C509", "", 24}),
                         [](const ::testing::TestParamInfo<RunSetting>& s) { return setting_name(s.param); });

// Both forms: inline loops, and calls of shared helper routines (-md).
TEST_P(Pic12MultiplyDivide, MultiplyAndDivideInBothForms) { run_setting(GetParam(), multiply_divide_cases()); }

INSTANTIATE_TEST_SUITE_P(Pic12Run, Pic12MultiplyDivide,
                         ::testing::Values(RunSetting{"PIC16C56", "", 6}, RunSetting{"PIC16C56", "-md", 12},
                                           RunSetting{"PIC12C508", "", 6}, RunSetting{"PIC12C508", "-md", 12}),
                         [](const ::testing::TestParamInfo<RunSetting>& s) { return setting_name(s.param); });

TEST(Pic12Run, AddAndSubtractOverEveryOperandKind) {
    for (bool add : {true, false}) {
        SCOPED_TRACE(add ? "+" : "-");
        const std::vector<Case> cases = add_subtract_cases(add);
        for (const char* chip : {"PIC16C54", "PIC12C509"}) run_cases(chip, cases);
    }
}

// Functions placed beyond the first code page by a run of nops: the calls and
// jumps between the pages, and the returns, land where they should; a
// variable of RAM bank 1 is reached as well.
TEST(Pic12Run, CallsAcrossCodePagesAndBankedRam) {
    std::string padding;
    for (int i = 0; i < 520; ++i) padding += " asm nop\n";
    const std::string functions =
        "int twice(int v)\n{\n" + padding + "    return v + v;\n}\nvoid count()\n{\n    far = far + 1;\n}\n";
    const std::vector<Case> cases = {
        {"a call to the second page and back", "x = 0x1234; emit(twice(x));", 0x2468},
        {"a second call from the first page", "x = 0x0101; emit(twice(x) + 1);", 0x0203},
        {"a cell of RAM bank 1", "far = 0x41; count(); count(); emit(far);", 0x43},
    };
    // gpsim's PIC16C56 leaves the page bits out of a goto, so the PIC12C509
    // is the two-page chip that shows it.
    run_cases("PIC12C509", cases, {}, "char far @ 0x30;\n" + functions);
}
