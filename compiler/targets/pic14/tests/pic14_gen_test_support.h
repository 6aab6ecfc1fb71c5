// Helpers of the 14-bit PIC expression-generator tests: operand and operator
// records, their lines, a label source with a known start, and a batch of
// simulator cases that runs many generated sequences in one program.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "compiler/targets/pic14/pic_target.h"
#include "compiler/codegen/target/expr_op.h"
#include "compiler/codegen/target/target.h"
#include "compiler/codegen/target/temporaries.h"
#include "compiler/codegen/tests/target_test_support.h"
#include "testsupport/pic_harness.h"

namespace gen_test {

using Lines = std::vector<std::string>;
using Record = std::unique_ptr<CExprOp>;

inline Record var(const char* name, std::uint16_t width, std::int32_t uo = UO_NONE) {
    auto r = std::make_unique<CExprOp>(OP_VAR, 0, uo);
    r->lines.at(0)->assign(name);
    r->width = width;
    return r;
}

inline Record constant(std::uint32_t value) {
    return std::make_unique<CExprOp>(OP_CONST, static_cast<std::int32_t>(value), UO_NONE);
}

inline Record code(const Lines& lines, std::uint16_t width) {
    auto r = std::make_unique<CExprOp>(OP_CODE, 0, UO_NONE);
    for (std::size_t i = 0; i < lines.size(); ++i) r->lines.at(static_cast<int>(i))->assign(lines[i].c_str());
    r->width = width;
    return r;
}

inline Record operator_record(std::int32_t opcode) { return std::make_unique<CExprOp>(opcode, 0, UO_NONE); }

// The lines of a record up to its first empty one.
inline Lines record_lines(CExprOp& op) {
    Lines out;
    for (int i = 0; i < op.lines.count(); ++i) {
        const char* text = op.lines.at(i)->c_str();
        if (!*text) break;
        out.emplace_back(text);
    }
    return out;
}

// The control lines, with and without their own line end.
inline std::string ctl(int delta) { return tmp_control_line(delta); }
inline std::string ctl_crlf(int delta) { return tmp_control_line(delta) + "\r\n"; }

// Code that leaves an 8-bit variable's value in W, or a 16-bit one's low
// byte in W and its high byte in the first free temporary. Both first write
// over the two temporaries above the boundary, which a computed operand may
// do, so that a generator that keeps a value there shows.
inline Lines load_code(const std::string& name, std::uint16_t width) {
    Lines lines = {"\tmovlw D'165'", "\tmovwf _code_tmp_T++++", "\tmovwf _code_tmp_T++++", ctl(-2)};
    if (width == 16) {
        lines.push_back("\tmovf " + name + "+1, W");
        lines.push_back("\tmovwf _code_tmp_T++++");
        lines.push_back(ctl(-1));
    }
    lines.push_back("\tmovf " + name + ", W");
    return lines;
}

// Labels numbered from a chosen start for the length of one scope, as the
// compiler object gives them; the target and the saved instructions stay
// those of the compile connected before, if any, which comes back afterwards.
// The program is a test compile's (TestCompile).
class LabelsFrom : public target_test::TestCompile {
public:
    explicit LabelsFrom(int first)
        : TestCompile(codegen_state().compile ? codegen_state().compile->compile_target() : nullptr, first),
          m_outer(codegen_state().compile) {}

    void count_saved_instructions(int instructions) override {
        if (m_outer)
            m_outer->count_saved_instructions(instructions);
        else
            TestCompile::count_saved_instructions(instructions);
    }

private:
    CCompileServices* m_outer;
    target_test::CompileScope m_scope{*this};
};

// ---------------------------------------------------------------- simulator cases

// A value read after a case: W, a temporary ("T" the first free one when the
// lines end, "T0".."T7" by number) or a RAM cell by name (such as "_p+1").
struct Capture {
    std::string source;
    unsigned expected;
};

struct SimCase {
    std::string what;
    // Bytes set before the lines run: a cell's name, its value.
    std::vector<std::pair<std::string, unsigned>> cells;
    Lines lines;
    // Non-empty for a branch: the label the lines may jump to. W is then
    // replaced by 1 when they jumped and 0 when they fell through.
    std::string branch_label;
    std::vector<Capture> captures;
    // The carry flag when the lines begin.
    bool carry = true;
    // The temporaries still taken when the lines end.
    int live_after = 0;
};

// Cells that the cases' lines may name: four 16-bit operand cells, each
// byte settable on its own.
inline const std::vector<std::string>& operand_cells() {
    static const std::vector<std::string> cells = {"_p", "_q", "_r", "_s"};
    return cells;
}

inline std::string tmp_name(int n) {
    char name[32];
    std::snprintf(name, sizeof name, "_code_tmp_%04d", n);
    return name;
}

// Many cases put into as few programs as fit the first code page and bank
// 0 of a PIC16F877, each program assembled and run once; every capture is
// compared with its expected value.
class SimBatch {
public:
    static constexpr int TEMPS = 8;

    // A label for a branch case to jump to.
    std::string branch_label() { return "taken_" + std::to_string(m_labels++); }

    void add(SimCase c) { m_cases.push_back(std::move(c)); }
    std::size_t size() const { return m_cases.size(); }

    void run() {
        ZEK_REQUIRE_GPUTILS();
        std::size_t first = 0;
        while (first < m_cases.size()) {
            std::size_t end = first;
            Program program;
            while (end < m_cases.size() && program.fits(m_cases[end])) {
                if (!program.add(m_cases[end], end)) return;
                ++end;
            }
            if (end == first) {
                ADD_FAILURE() << "the case does not fit a program: " << m_cases[first].what;
                return;
            }
            program.run(m_cases);
            first = end;
        }
    }

private:
    class Program {
    public:
        // RAM of bank 0: operand cells, temporaries, then results.
        static constexpr unsigned CELL_BASE = 0x20;
        static constexpr unsigned TEMP_BASE = 0x28;
        static constexpr unsigned RESULT_BASE = 0x30;
        static constexpr unsigned RESULT_END = 0x80;
        static constexpr int WORD_LIMIT = 1900;

        bool fits(const SimCase& c) const {
            return m_next_result + c.captures.size() <= RESULT_END && m_words + estimated_words(c) <= WORD_LIMIT;
        }

        // Resolves the case's temporaries; false (with a failure) when the
        // lines break the temporaries' protocol.
        bool add(const SimCase& c, std::size_t index) {
            std::string body = "; " + c.what + "\n";
            for (int i = 0; i < TEMPS; ++i) {
                body += "\tmovlw D'" + std::to_string(0xA0 + i) + "'\n";
                body += "\tmovwf " + tmp_name(i) + "\n";
            }
            for (const auto& [cell, value] : c.cells) {
                body += "\tmovlw D'" + std::to_string(value & 0xFF) + "'\n";
                body += "\tmovwf " + cell + "\n";
            }
            body += c.carry ? "\tbsf STATUS, C\n" : "\tbcf STATUS, C\n";
            CTempNumbering numbering;
            numbering.start_function();
            for (std::string line : c.lines) {
                while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
                const CTempNumbering::Result r = numbering.resolve(line);
                if (r == CTempNumbering::TMP_LINE_BAD) {
                    ADD_FAILURE() << c.what << ": a temporary below 0 in \"" << line << "\"";
                    return false;
                }
                if (r == CTempNumbering::TMP_LINE_CONTROL) continue;
                body += line + "\n";
            }
            if (numbering.live() != c.live_after) {
                ADD_FAILURE() << c.what << ": " << numbering.live() << " temporaries left taken";
                return false;
            }
            if (numbering.peak() > TEMPS) {
                ADD_FAILURE() << c.what << ": " << numbering.peak() << " temporaries used";
                return false;
            }
            if (!c.branch_label.empty()) {
                const std::string done = "done_" + std::to_string(index);
                body += "\tmovlw 0\n\tgoto " + done + "\n" + c.branch_label + "\n\tmovlw 1\n" + done + "\n";
            }
            bool w_stored = false;
            for (const Capture& capture : c.captures) {
                const std::string result = "res_" + std::to_string(index) + "_" + std::to_string(m_results.size());
                if (capture.source == "W") {
                    if (w_stored) ADD_FAILURE() << c.what << ": W is read first or not at all";
                } else {
                    std::string source = capture.source;
                    if (source == "T")
                        source = tmp_name(numbering.live());
                    else if (source.size() == 2 && source[0] == 'T')
                        source = tmp_name(source[1] - '0');
                    body += "\tmovf " + source + ", W\n";
                }
                w_stored = true;
                body += "\tmovwf " + result + "\n";
                m_equ += result + " equ " + hex(m_next_result++) + "\n";
                m_results.push_back({result, index, capture.source, capture.expected & 0xFF});
            }
            m_body += body;
            m_words += words_of(body);
            return true;
        }

        void run(const std::vector<SimCase>& cases) {
            std::string text = "\tinclude \"p16f877.inc\"\n\t__config _WDT_OFF & _XT_OSC & _LVP_OFF\n";
            for (std::size_t i = 0; i < operand_cells().size(); ++i) {
                text += operand_cells()[i] + " equ " + hex(CELL_BASE + 2 * static_cast<unsigned>(i)) + "\n";
            }
            for (int i = 0; i < TEMPS; ++i)
                text += tmp_name(i) + " equ " + hex(TEMP_BASE + static_cast<unsigned>(i)) + "\n";
            text += m_equ;
            text += "\torg 0\n" + m_body + "end_of_test\n\tgoto end_of_test\n\tend\n";

            std::vector<zek_test::Var> vars;
            for (const Result& r : m_results) vars.emplace_back(r.name);
            const zek_test::RunResult run = zek_test::run_program("PIC16F877", text, vars);
            ASSERT_TRUE(run.ok()) << run.error << "\n" << text;
            for (const Result& r : m_results) {
                const SimCase& c = cases[r.case_index];
                EXPECT_EQ(run[r.name], r.expected) << c.what << ", read from " << r.source << "\nlines:\n"
                                                   << joined(c.lines);
            }
        }

    private:
        struct Result {
            std::string name;
            std::size_t case_index;
            std::string source;
            unsigned expected;
        };

        static std::string hex(unsigned value) {
            char text[16];
            std::snprintf(text, sizeof text, "0x%02x", value);
            return text;
        }
        static std::string joined(const Lines& lines) {
            std::string text;
            for (const std::string& line : lines) {
                text += line;
                if (text.empty() || text.back() != '\n') text += "\n";
            }
            return text;
        }
        // Instruction lines begin with a tab.
        static int words_of(const std::string& body) {
            int words = 0;
            bool line_start = true;
            for (char ch : body) {
                if (line_start && ch == '\t') ++words;
                line_start = ch == '\n';
            }
            return words;
        }
        static int estimated_words(const SimCase& c) {
            int words =
                2 * TEMPS + 2 * static_cast<int>(c.cells.size()) + 1 + 4 + 2 * static_cast<int>(c.captures.size());
            for (const std::string& line : c.lines)
                if (!line.empty() && line[0] == '\t') ++words;
            return words;
        }

        std::string m_equ;
        std::string m_body;
        std::vector<Result> m_results;
        unsigned m_next_result = RESULT_BASE;
        int m_words = 0;
    };

    std::vector<SimCase> m_cases;
    int m_labels = 0;
};

// ---------------------------------------------------------------- operands of the simulator cases

// The kinds of operand the generators take: a variable, a constant and a
// computed value, at 8 and 16 bits (a constant's width follows its value).
enum class Kind { V8, V16, K, C8, C16 };

inline const char* kind_name(Kind k) {
    switch (k) {
    case Kind::V8: return "var8";
    case Kind::V16: return "var16";
    case Kind::K: return "const";
    case Kind::C8: return "code8";
    case Kind::C16: return "code16";
    }
    return "";
}

inline std::uint16_t kind_width(Kind k, unsigned value) {
    switch (k) {
    case Kind::V8:
    case Kind::C8: return 8;
    case Kind::V16:
    case Kind::C16: return 16;
    case Kind::K: return (value & 0xFFFF) < 256 ? 8 : 16;
    }
    return 8;
}

inline bool is_code(Kind k) { return k == Kind::C8 || k == Kind::C16; }

inline const std::vector<Kind>& all_kinds() {
    static const std::vector<Kind> kinds = {Kind::V8, Kind::V16, Kind::K, Kind::C8, Kind::C16};
    return kinds;
}

// One operand of a simulator case: its record, and the cells that give it
// its value. slot 0 is the first operand (cells _p, _r), 1 the second (_q, _s).
struct Operand {
    Record record;
    unsigned value;  // reduced to the operand's width
    std::uint16_t width;
};

inline Operand make_operand(Kind k, unsigned value, int slot, SimCase& c) {
    const std::uint16_t width = kind_width(k, value);
    const unsigned v = value & (width == 16 ? 0xFFFFu : 0xFFu);
    const std::string var_cell = slot == 0 ? "_p" : "_q";
    const std::string code_cell = slot == 0 ? "_r" : "_s";
    Operand out{nullptr, v, width};
    switch (k) {
    case Kind::V8:
    case Kind::V16:
        out.record = var(var_cell.c_str(), width);
        c.cells.push_back({var_cell, v & 0xFF});
        // An 8-bit variable's neighbour holds a value of its own.
        c.cells.push_back({var_cell + "+1", width == 16 ? v >> 8 : 0xC3});
        break;
    case Kind::K: out.record = constant(value & 0xFFFF); break;
    case Kind::C8:
    case Kind::C16:
        out.record = code(load_code(code_cell, width), width);
        c.cells.push_back({code_cell, v & 0xFF});
        c.cells.push_back({code_cell + "+1", width == 16 ? v >> 8 : 0xC3});
        break;
    }
    return out;
}

// Value pairs that reach carries, borrows, equal and unequal bytes, zero
// and the extremes; each operand takes them reduced to its width.
inline const std::vector<std::pair<unsigned, unsigned>>& value_pairs() {
    static const std::vector<std::pair<unsigned, unsigned>> pairs = {
        {200, 100},       {3, 5}, {0x1234, 0x1234}, {0x12FF, 0x1301}, {0x8000, 0x0001},
        {0x0001, 0x8000}, {0, 0}, {0x01AB, 0x00AB}, {0xFFFF, 0x0001}, {0x00FF, 0x0100},
    };
    return pairs;
}

// The generator of a two-operand case: (target, a, b, operator record).
using BinaryGen = std::function<void(CPICTarget&, CExprOp*, CExprOp*, CExprOp*)>;

// The dialect's value of a two-operand case: the result and its width.
struct Expected {
    unsigned value;
    std::uint16_t width;
};
using BinaryRule = std::function<Expected(unsigned a, std::uint16_t wa, unsigned b, std::uint16_t wb)>;

// A simulator case of one two-operand generation. The low byte is read from
// W; the high byte from the first free temporary when the result is 16 bits
// wide, or when high_zero asks for the cleared high byte of an 8-bit result.
inline SimCase binary_case(const std::string& operation, Kind ka, unsigned a, Kind kb, unsigned b, const BinaryGen& gen,
                           const BinaryRule& rule, bool high_zero = false) {
    SimCase c;
    Operand x = make_operand(ka, a, 0, c);
    Operand y = make_operand(kb, b, 1, c);
    c.what = operation + " " + kind_name(ka) + " " + std::to_string(x.value) + ", " + kind_name(kb) + " " +
             std::to_string(y.value) + (high_zero ? " in a 16-bit expression" : "");
    CPICTarget target;
    Record result = operator_record(OP_ADD);
    gen(target, x.record.get(), y.record.get(), result.get());
    const Expected e = rule(x.value, x.width, y.value, y.width);
    EXPECT_EQ(result->opcode, OP_CODE) << c.what;
    EXPECT_EQ(result->width, e.width) << c.what;
    EXPECT_EQ(x.record->opcode, OP_NONE) << c.what;
    EXPECT_EQ(y.record->opcode, OP_NONE) << c.what;
    c.lines = record_lines(*result);
    c.captures.push_back({"W", e.value & 0xFF});
    if (e.width == 16)
        c.captures.push_back({"T", (e.value >> 8) & 0xFF});
    else if (high_zero)
        c.captures.push_back({"T", 0});
    return c;
}

inline unsigned mask_of(std::uint16_t width) { return width == 16 ? 0xFFFFu : 0xFFu; }
inline std::uint16_t wider(std::uint16_t wa, std::uint16_t wb) { return wa == 16 || wb == 16 ? 16 : 8; }

}  // namespace gen_test
