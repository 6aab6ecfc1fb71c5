// A small interpreter of the SX lines that the expression generators write,
// for the tests: W, the carry and zero flags and named byte cells, with the
// temporaries resolved as the back end resolves them. It knows only the
// instruction forms the generators use and fails a test on any other line,
// so that it shows what the lines compute, not what they look like.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "compiler/codegen/target/temporaries.h"

namespace sx_test {

// Executes generated lines as text. run first resolves the temporaries of the whole source and
// maps the labels, then walks the lines by index and hands each tab-led line to step, which
// changes the registers and cells and, for a skip, jump, call or return, the index of the next
// line. Cells, W and flags outlive a run, so a test sets its inputs through cell and set_carry
// before run and reads the results afterwards. A line that step cannot handle ends the run with a
// test failure.
class CLineRunner {
public:
    // Runs the lines once; false (with a test failure) for a line it cannot
    // read, a temporary below 0 or a run that does not end.
    // From the label start (the first line when empty) to the label stop
    // (the end when empty).
    bool run(const std::vector<std::string>& source, const std::string& start = "", const std::string& stop = "") {
        std::vector<std::string> lines;
        CTempNumbering numbering;
        numbering.start_function();
        for (std::string line : source) {
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
            // Resolving happens once, in source order and before anything executes, so the body of
            // a loop keeps the same cells on each pass.
            const CTempNumbering::Result r = numbering.resolve(line);
            if (r == CTempNumbering::TMP_LINE_BAD) {
                ADD_FAILURE() << "a temporary below 0 in \"" << line << "\"";
                return false;
            }
            // A control line leaves no instruction behind, so it gets no index in the list that pc
            // walks.
            if (r == CTempNumbering::TMP_LINE_CONTROL) continue;
            lines.push_back(line);
        }
        // Taken after the whole source has been numbered, so it does not depend on start, stop or
        // the path the run takes.
        m_live = numbering.live();
        std::map<std::string, std::size_t> labels;
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (!lines[i].empty() && lines[i][0] != '\t' && lines[i][0] != ';') labels[first_word(lines[i])] = i;
        // pc is an index into the kept lines, not a word address; labels and blank lines take up
        // an index too.
        std::size_t pc = 0;
        if (!start.empty()) {
            const auto found = labels.find(start);
            if (found == labels.end()) {
                ADD_FAILURE() << "no label " << start;
                return false;
            }
            pc = found->second;
        }
        for (int steps = 0; pc < lines.size(); ++steps) {
            // Each line visited counts as a step, labels included, so an endless loop fails the
            // test instead of hanging it.
            if (steps > 1000000) {
                ADD_FAILURE() << "the lines do not end";
                return false;
            }
            const std::string& line = lines[pc];
            // Advanced before the line executes, so that step sees the following line as the
            // default successor and a call can save it as the return position.
            ++pc;
            // An instruction line starts with a tab and so has an empty first word; only a line
            // with text in its first column can match stop. When start equals stop, nothing is
            // executed.
            if (!stop.empty() && first_word(line) == stop) return true;
            if (line.empty() || line[0] != '\t') continue;
            std::size_t next = pc;
            if (!step(trim(line), labels, lines, next)) {
                ADD_FAILURE() << "a line the runner cannot read: \"" << line << "\"";
                return false;
            }
            pc = next;
        }
        return true;
    }

    // A name not seen before is created as 0. The reference stays valid while further cells are
    // added, as std::map does not move its elements.
    unsigned& cell(const std::string& name) { return m_cells[name]; }
    unsigned w() const { return m_w; }
    bool carry() const { return m_c; }
    void set_carry(bool c) { m_c = c; }
    // The temporaries still taken after the lines; the first free one holds
    // a 16-bit value's high byte.
    int live() const { return m_live; }
    // The number is padded to four digits, so 2 reads the cell "_code_tmp_0002".
    unsigned temporary(int n) {
        char name[32];
        std::snprintf(name, sizeof name, "_code_tmp_%04d", n);
        return m_cells[name];
    }

private:
    static std::string trim(const std::string& s) {
        std::size_t a = 0, b = s.size();
        while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
        while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
        return s.substr(a, b - a);
    }
    static bool starts(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }
    static std::string first_word(const std::string& s) {
        std::size_t end = 0;
        while (end < s.size() && static_cast<unsigned char>(s[end]) > ' ') ++end;
        return s.substr(0, end);
    }

    void zero(unsigned v) { m_z = (v & 0xFF) == 0; }

    // A byte operand: "#n" or a cell.
    unsigned value_of(const std::string& operand) {
        // Literals are read as decimal and cut to a byte: "#300" gives 44.
        if (!operand.empty() && operand[0] == '#') return static_cast<unsigned>(std::stoul(operand.substr(1))) & 0xFF;
        return m_cells[operand] & 0xFF;
    }

    bool step(const std::string& text, const std::map<std::string, std::size_t>& labels,
              const std::vector<std::string>& lines, std::size_t& next) {
        const std::size_t space = text.find(' ');
        const std::string op = text.substr(0, space);
        std::string args = space == std::string::npos ? "" : trim(text.substr(space + 1));
        std::string a = args, b;
        if (const std::size_t comma = args.find(','); comma != std::string::npos) {
            a = trim(args.substr(0, comma));
            b = trim(args.substr(comma + 1));
        }
        // "x - w" and "x-w" alike.
        b.erase(std::remove(b.begin(), b.end(), ' '), b.end());
        const bool to_w = a == "w" || a == "W";
        // Passes over labels and blank lines up to the next tab-led line, then over that line.
        // Past the last line, next exceeds the size and the loop in run ends.
        const auto skip = [&](bool condition) {
            if (!condition) return;
            // The next instruction line.
            while (next < lines.size() && (lines[next].empty() || lines[next][0] != '\t')) ++next;
            ++next;
        };
        const auto bit = [&](const std::string& operand) -> bool {
            if (operand == "3.0") return m_c;
            if (operand == "3.2") return m_z;
            // A numbered temporary keeps a blank before the bit: "_code_tmp_0002 .7".
            const std::size_t dot = operand.rfind('.');
            // Splitting at the last dot and trimming turns "_code_tmp_0002 .7" into the cell
            // "_code_tmp_0002" and bit 7.
            return (m_cells[trim(operand.substr(0, dot))] >> std::stoi(operand.substr(dot + 1))) & 1;
        };
        // The runner follows labels, not addresses: bank and page bits do not matter to it.
        if (op == "bank" || op == "page") return true;
        if (op == "call") {
            const auto found = labels.find(a);
            if (found == labels.end()) return false;
            m_stack.push_back(next);
            next = found->second + 1;
            return true;
        }
        if (op == "retp" || op == "ret" || op == "retw") {
            if (op == "retw") m_w = static_cast<unsigned>(std::stoul(a)) & 0xFF;
            // A return without an open call is reported by run as a failure.
            if (m_stack.empty()) return false;
            next = m_stack.back();
            m_stack.pop_back();
            return true;
        }
        if (op == "decsz" || op == "incsz") {
            unsigned& target = m_cells[a];
            // Adding 0xFF modulo 256 subtracts 1: 1 becomes 0 and skips, 0 becomes 255 and does
            // not. The flags stay as they were.
            target = (target + (op == "incsz" ? 1 : 0xFF)) & 0xFF;
            skip(target == 0);
            return true;
        }
        if (op == "jmp") {
            std::string target = a;
            int offset = 0;
            if (const std::size_t plus = target.find('+'); plus != std::string::npos) {
                offset = std::stoi(target.substr(plus + 1));
                target = target.substr(0, plus);
            }
            const auto found = labels.find(target);
            if (found == labels.end()) return false;
            // With "+1" the loop below passes one instruction line, so execution goes on at the
            // second one after the label.
            next = found->second + 1;
            // "+n" counts instruction words after the label.
            for (int i = 0; i < offset; ++i) {
                while (next < lines.size() && (lines[next].empty() || lines[next][0] != '\t')) ++next;
                ++next;
            }
            return true;
        }
        if (op == "sb") return skip(bit(a)), true;
        if (op == "snb") return skip(!bit(a)), true;
        if (op == "setb" || op == "clrb") {
            if (a == "3.0") {
                m_c = op == "setb";
            } else {
                const std::size_t dot = a.rfind('.');
                // Of the bits of register 3, only the carry can be written here.
                if (dot == std::string::npos || starts(a, "3.")) return false;
                unsigned& target = m_cells[trim(a.substr(0, dot))];
                const unsigned mask = 1u << std::stoi(a.substr(dot + 1));
                target = op == "setb" ? target | mask : target & ~mask;
            }
            return true;
        }
        if (op == "mov") {
            if (!to_w) {
                m_cells[a] = m_w;
                return true;
            }
            std::string source = b;
            if (source.size() > 2 && source.compare(source.size() - 2, 2, "-w") == 0) {
                const unsigned x = value_of(trim(source.substr(0, source.size() - 2)));
                // Carry set means no borrow, and it must be computed before W is overwritten. With
                // x = 5 and W = 7, carry is cleared and W becomes 0xFE.
                m_c = x >= m_w;
                m_w = (x - m_w) & 0xFF;
                zero(m_w);
            } else if (starts(source, "++")) {
                m_w = (value_of(source.substr(2)) + 1) & 0xFF;
                zero(m_w);
            } else if (starts(source, "/")) {
                m_w = ~value_of(source.substr(1)) & 0xFF;
                zero(m_w);
            } else if (starts(source, "<<")) {
                const unsigned x = value_of(source.substr(2));
                // Rotates through the carry, so the old carry goes in before the next line
                // replaces it: 0x81 with carry clear gives 0x02 and carry set. The zero flag is
                // untouched.
                m_w = ((x << 1) | (m_c ? 1 : 0)) & 0xFF;
                m_c = (x >> 7) & 1;
            } else if (starts(source, "#")) {
                // Loading a literal leaves the zero flag alone, while loading a cell below sets
                // it.
                m_w = value_of(source);
            } else {
                m_w = value_of(source);
                zero(m_w);
            }
            return true;
        }
        if (op == "movsz") {
            if (!to_w || !starts(b, "++")) return false;
            // Only W receives the incremented value; the cell and the flags keep theirs. A cell of
            // 0xFF gives 0 and skips.
            m_w = (value_of(b.substr(2)) + 1) & 0xFF;
            skip(m_w == 0);
            return true;
        }
        if (op == "add" || op == "sub" || op == "and" || op == "or" || op == "xor") {
            const unsigned x = to_w ? m_w : m_cells[a] & 0xFF;
            const unsigned y = to_w ? value_of(b) : m_w;
            unsigned r = 0;
            if (op == "add") {
                r = x + y;
                // Read from the sum before it is cut to 8 bits: 200 + 100 = 300 sets the carry and
                // leaves 44.
                m_c = r > 0xFF;
            } else if (op == "sub") {
                if (to_w) return false;
                r = x - y;
                m_c = x >= y;
            } else if (op == "and") {
                r = x & y;
            } else if (op == "or") {
                r = x | y;
            } else {
                r = x ^ y;
            }
            r &= 0xFF;
            zero(r);
            (to_w ? m_w : m_cells[a]) = r;
            return true;
        }
        if (op == "not" || op == "clr" || op == "inc" || op == "dec" || op == "test" || op == "rl" || op == "rr") {
            unsigned& target = to_w ? m_w : m_cells[a];
            const unsigned x = target & 0xFF;
            if (op == "not")
                target = ~x & 0xFF;
            else if (op == "clr")
                target = 0;
            else if (op == "inc")
                target = (x + 1) & 0xFF;
            else if (op == "dec")
                target = (x - 1) & 0xFF;
            // Rotates return early because they change the carry and not the zero flag; the other
            // operations here do the reverse. "test" changes no value and only reaches the zero
            // flag update.
            if (op == "rl" || op == "rr") {
                const bool out = op == "rl" ? (x >> 7) & 1 : x & 1;
                target = op == "rl" ? ((x << 1) | (m_c ? 1 : 0)) & 0xFF : (x >> 1) | (m_c ? 0x80 : 0);
                m_c = out;
                return true;
            }
            zero(target);
            return true;
        }
        return false;
    }

    // Keyed by the operand's text, so two spellings of one address would be two separate cells.
    std::map<std::string, unsigned> m_cells;
    // Starts nonzero, so that lines relying on W being 0 without clearing it give a wrong result.
    unsigned m_w = 0x5A;
    bool m_c = false;
    bool m_z = false;
    int m_live = 0;
    std::vector<std::size_t> m_stack;
};

}  // namespace sx_test
