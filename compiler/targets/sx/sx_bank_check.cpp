#include "compiler/targets/sx/sx_bank_check.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "compiler/codegen/check/path_walk.h"
#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/codegen/pagefix/asm_text.h"
#include "compiler/devices/sx_instructions.h"

using namespace asm_text;

namespace {

constexpr int UNKNOWN = -1;

std::string lowered(std::string s) {
    for (char& c : s) c = lower(c);
    return s;
}

bool is_name_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// One line of the file as the chip sees it.
struct Line {
    int number = 0;
    std::string label;                   // the label in the first column, if any
    std::string mnemonic;                // in lower case; empty for none
    const SxInstruction* row = nullptr;  // the instruction's, when the mnemonic is one
    std::vector<std::string> operands;   // without blanks
    std::string text;                    // the instruction part, for messages
    bool org = false;                    // an "org" directive: the code after it is entered from outside
};

// The text up to a ';' comment and the line end.
std::string without_comment(const std::string& text) {
    const std::size_t end = text.find_first_of(";\r\n");
    return end == std::string::npos ? text : text.substr(0, end);
}

std::vector<std::string> split_operands(const std::string& text) {
    std::vector<std::string> out;
    std::string current;
    for (char c : text) {
        if (c == ',') {
            out.push_back(current);
            current.clear();
        } else if (c != ' ' && c != '\t') {
            current.push_back(c);
        }
    }
    if (!current.empty() || !out.empty()) out.push_back(current);
    return out;
}

// Reads "mnemonic operands" into the line.
void read_instruction(Line& line, const std::string& text) {
    const std::string code = without_comment(text);
    const char* p = skip_blanks(code.c_str());
    const char* end = skip_word(p);
    line.mnemonic = lowered(std::string(p, end));
    line.row = sx_instruction(line.mnemonic);
    line.operands = split_operands(skip_blanks(end));
    std::string shown = code;
    while (!shown.empty() && is_blank_or_end(shown.back())) shown.pop_back();
    line.text = skip_blanks(shown.c_str());
    line.org = line.mnemonic == "org";
}

// The register an operand names: the name without the SX's computing
// prefixes, a bit number or an offset; empty for a literal.
std::string register_named(std::string operand) {
    if (operand.empty() || operand[0] == '#') return {};
    for (const char* prefix : {"++", "--", "<<", ">>", "<>", "/", "!"})
        if (operand.compare(0, std::strlen(prefix), prefix) == 0) {
            operand.erase(0, std::strlen(prefix));
            break;
        }
    std::size_t n = 0;
    while (n < operand.size() && is_name_char(operand[n])) ++n;
    return operand.substr(0, n);
}

class CBankProof {
public:
    explicit CBankProof(const CAsmLineList& file) {
        read(file);
        walk();
    }

    std::vector<CSXBankFault> faults() const {
        std::vector<CSXBankFault> out;
        for (std::size_t i = 0; i < m_lines.size(); ++i) {
            if (!m_paths.in(i)) continue;
            const int bank = *m_paths.in(i);
            const Line& line = m_lines[i];
            if (!line.row || !line.row->names_register) continue;
            for (const std::string& operand : line.operands) {
                const auto cell = m_banked.find(register_named(operand));
                if (cell == m_banked.end() || cell->second == bank) continue;
                out.push_back({line.number, line.text, cell->first, cell->second, bank});
                break;
            }
        }
        return out;
    }

private:
    void read(const CAsmLineList& file) {
        // A node may hold several lines (an include file's content), or run
        // on into the next one without a line end.
        std::string whole;
        for (const CListNode* node = next_node(&file); node; node = next_node(node))
            if (const char* text = CAsmLineList::line_text(node)) whole += text;
        int number = 0;
        std::size_t start = 0;
        while (start < whole.size()) {
            std::size_t end = whole.find('\n', start);
            if (end == std::string::npos) end = whole.size();
            read_line(++number, whole.substr(start, end - start));
            start = end + 1;
        }
        m_paths.start(m_lines.size());
    }

    void read_line(int number, const std::string& text) {
        Line line;
        line.number = number;
        if (!text.empty() && is_above_blank(text[0]) && text[0] != ';') {
            const char* end = skip_word(text.c_str());
            const std::string first(text.c_str(), end);
            const char* after = skip_blanks(end);
            const std::string second(after, skip_word(after));
            if (lowered(first) == "org") {
                read_instruction(line, text);
            } else if (lowered(second) == "equ") {
                declare(first, text);
            } else {
                line.label = first;
                m_labels[first] = m_lines.size();
                // A label may share its line with an instruction or data.
                if (*after != '\0' && *after != ';') read_instruction(line, after);
            }
        } else if (!text.empty() && text[0] != ';') {
            read_instruction(line, text);
        }
        m_lines.push_back(line);
    }

    // "name equ N ;bank K": a register of bank K.
    void declare(const std::string& name, const std::string& text) {
        if (const std::optional<int> bank = sx_declared_bank(text)) m_banked[name] = *bank;
    }

    bool is_instruction(std::size_t i) const { return m_lines[i].row != nullptr; }

    // The next instruction after line i, or the end.
    std::size_t next_instruction(std::size_t i) const {
        for (++i; i < m_lines.size(); ++i) {
            if (m_lines[i].org) return m_lines.size();
            if (is_instruction(i)) return i;
        }
        return i;
    }

    // The instruction "$+n" (or "$-n") names from line i; the end when none.
    std::size_t relative_target(std::size_t i, long offset) const {
        if (offset >= 0) {
            for (long n = 0; n < offset && i < m_lines.size(); ++n) i = next_instruction(i);
            return i;
        }
        for (long n = 0; n > offset; --n) {
            do {
                if (i == 0) return m_lines.size();
                --i;
            } while (!is_instruction(i));
        }
        return i;
    }

    // The bank a bank line selects; unknown when its operand is no bank.
    int bank_selected(const Line& line) const {
        if (line.operands.empty()) return UNKNOWN;
        const std::string& operand = line.operands[0];
        if (const auto value = sx_number(operand)) return static_cast<int>(*value / 32);
        const auto cell = m_banked.find(operand);
        return cell == m_banked.end() ? UNKNOWN : cell->second;
    }

    void reach(std::size_t i, int bank) { m_paths.reach(i, bank); }

    void reach_label(const std::string& name, int bank) {
        const auto label = m_labels.find(name);
        if (label != m_labels.end()) reach(label->second, bank);
    }

    // The places the chip may arrive at with any bank: the code after an
    // "org" line, and every label named other than as a jump's target.
    void enter_from_outside() {
        for (std::size_t i = 0; i < m_lines.size(); ++i) {
            const Line& line = m_lines[i];
            if (line.org) reach(i + 1, UNKNOWN);
            if (line.row && (line.row->flow == SxFlow::jump || line.row->page == SxPageEffect::select ||
                             line.row->bank == SxBankEffect::select))
                continue;
            for (const std::string& operand : line.operands) {
                std::string name = operand;
                while (!name.empty() && !is_name_char(name[0])) name.erase(0, 1);
                std::size_t n = 0;
                while (n < name.size() && is_name_char(name[n])) ++n;
                reach_label(name.substr(0, n), UNKNOWN);
            }
        }
    }

    void walk() {
        enter_from_outside();
        m_paths.run([this](std::size_t i, int bank) { step(i, bank); });
    }

    // Hands the bank a line runs with on to the lines that may run next.
    void step(std::size_t i, int bank) {
        const Line& line = m_lines[i];
        const std::string& m = line.mnemonic;
        const std::string first = line.operands.empty() ? std::string() : lowered(line.operands[0]);
        if (line.org || m.empty() || !is_instruction(i)) {
            // Labels, directives, comments: the code goes on.
            if (!line.org) reach(i + 1, bank);
            return;
        }
        const SxInstruction& row = *line.row;
        if (row.flow == SxFlow::leave) return;
        if (register_named(first) == "pc" ||
            (row.flow == SxFlow::jump && (first == "w" || first.compare(0, 3, "pc+") == 0))) {
            // A computed jump: any row of the table behind it.
            for (std::size_t entry = i + 1;
                 entry < m_lines.size() && m_lines[entry].label.empty() && !m_lines[entry].org; ++entry)
                if (is_instruction(entry)) reach(entry, bank);
            return;
        }
        if (row.flow == SxFlow::jump) {
            const std::string target = line.operands.empty() ? std::string() : line.operands[0];
            if (target.compare(0, 1, "$") == 0) {
                const long offset = target.size() > 1 ? std::strtol(target.c_str() + 1, nullptr, 10) : 0;
                reach(relative_target(i, offset), bank);
            } else {
                reach_label(target[0] == '@' ? target.substr(1) : target, bank);
            }
            return;
        }
        int after = bank;
        if (row.bank == SxBankEffect::select) after = bank_selected(line);
        if (row.bank == SxBankEffect::unknown || names_fsr_or_indf(line.text.c_str())) after = UNKNOWN;
        reach(i + 1, after);
        if (row.skips) {
            const std::size_t skipped = next_instruction(i);
            if (skipped < m_lines.size()) reach(skipped + 1, after);
        }
    }

    std::vector<Line> m_lines;
    // The bank each line runs with: a bank, or unknown where paths with
    // different banks meet.
    struct CJoin {
        int operator()(int a, int b) const { return a == b ? a : UNKNOWN; }
    };
    CPathWalk<int, CJoin> m_paths;
    std::map<std::string, std::size_t> m_labels;
    std::map<std::string, int> m_banked;
};

}  // namespace

std::vector<CSXBankFault> sx_bank_faults(const CAsmLineList& file) { return CBankProof(file).faults(); }

std::string sx_bank_fault_message(const CSXBankFault& fault) {
    std::string text = "Internal error: line " + std::to_string(fault.line) + " '" + fault.text + "': " + fault.cell +
                       " in bank " + std::to_string(fault.cell_bank) + " while ";
    text += fault.selected < 0 ? std::string("no known bank is selected")
                               : "bank " + std::to_string(fault.selected) + " is selected";
    return text;
}

namespace {

constexpr std::string_view BANK_COMMENT = ";bank ";

}  // namespace

std::string sx_bank_comment(unsigned bank) { return "  " + std::string(BANK_COMMENT) + std::to_string(bank); }

std::optional<int> sx_declared_bank(std::string_view line) {
    const std::size_t comment = line.find(BANK_COMMENT);
    if (comment == std::string_view::npos) return std::nullopt;
    return std::atoi(std::string(line.substr(comment + BANK_COMMENT.size())).c_str());
}
