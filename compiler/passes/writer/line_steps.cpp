// The back end's steps over the file lines: bank lines of temporaries, FSR
// bank lines, bank lines, jump threading, and writing the file.
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "compiler/devices/catalogue.h"
#include "compiler/devices/instruction_lines.h"
#include "compiler/devices/pic_instructions.h"
#include "compiler/devices/rammap.h"
#include "compiler/devices/sx_instructions.h"
#include "compiler/passes/writer/generate_asm.h"
#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/codegen/pagefix/asm_text.h"
#include "compiler/codegen/target/target.h"
#include "compiler/codegen/target/temporaries.h"
#include "compiler/frontend/compiler/compiler.h"
#include "compiler/codegen/options/options.h"
#include "compiler/frontend/symbols/variable.h"
#include "compiler/support/diagnostics.h"
#include "compiler/support/str.h"
#include "platform/file.h"

namespace {

const char CRLF[] = "\r\n";
const char LABEL_PREFIX[] = "label_";

bool starts_with(const char* text, const char* prefix) {
    return text && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool is_blank_or_control(char c) { return static_cast<unsigned char>(c) <= ' '; }

bool is_label_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// The text from p up to the first carriage return, line feed, '+' or end.
std::string operand_up_to_plus(const char* p) {
    const char* end = p;
    while (*end != '\0' && *end != '\r' && *end != '\n' && *end != '+') ++end;
    return std::string(p, end);
}

// A compiler label at p: "label_" and the label characters after it; empty
// when p holds none.
std::string compiler_label_at(const char* p) {
    if (!starts_with(p, LABEL_PREFIX)) return {};
    const char* end = p + sizeof LABEL_PREFIX - 1;
    while (is_label_char(*end)) ++end;
    return std::string(p, end);
}

constexpr std::size_t NO_JUMP = std::string::npos;

// Where the operand of the line's jump begins, as the family's instruction
// table reads the line (the mnemonic in any case); NO_JUMP for a line that
// holds no jump.
std::size_t jump_operand_at(const char* line, std::uint32_t family) {
    if (!line) return NO_JUMP;
    if (family == FAMILY_PIC) {
        // Most lines are no jump: their first word tells.
        const PicInstruction* row = pic_line_row(line);
        if (!row || row->flow != PicFlow::jump) return NO_JUMP;
        const PicParsedLine read = read_pic_line(line);
        if (!read.row || read.row->flow != PicFlow::jump || read.operands.empty()) return NO_JUMP;
        return static_cast<std::size_t>(read.operands.data() - line);
    }
    const SxInstruction* row = sx_line_instruction(line);
    if (!row || row->flow != SxFlow::jump) return NO_JUMP;
    const char* p = line;
    while (*p != '\0' && is_blank_or_control(*p)) ++p;
    while (!is_blank_or_control(*p)) ++p;
    while (*p == ' ' || *p == '\t') ++p;
    return static_cast<std::size_t>(p - line);
}

// The jump at the line goes to a compiler label used as it stands (no
// "+1" or "-1" after it): that label, else empty.
std::string plain_jump_target(const char* line, std::uint32_t family) {
    const std::size_t at = jump_operand_at(line, family);
    if (at == NO_JUMP) return {};
    std::string target = compiler_label_at(line + at);
    if (target.empty()) return {};
    const char after = line[at + target.size()];
    if (after == '+' || after == '-') return {};
    return target;
}

// A line that holds a compiler label and nothing else to run: the label,
// else empty. A label with an instruction after it on its line is no place
// to thread jumps through.
std::string label_alone(const char* line) {
    std::string label = compiler_label_at(line);
    if (label.empty()) return {};
    const char* p = line + label.size();
    if (!is_blank_or_control(*p)) return {};
    while (*p != '\0' && is_blank_or_control(*p)) ++p;
    if (*p != '\0' && *p != ';') return {};
    return label;
}

// A walk over the lines of a list that keeps the line before the one it
// stands on, so that deleting a line costs no walk from the head of the list
// (a file of many deleted lines would otherwise take time that grows with the
// square of its length).
class CListWalk {
public:
    explicit CListWalk(CAsmLineList& list) : m_list(list), m_node(next_node(&list)) {}
    CListNode* node() const { return m_node; }
    void next() {
        m_before = m_node;
        m_node = next_node(m_node);
    }
    // Deletes the line the walk stands on and moves to the one after it.
    void delete_node() { m_node = m_list.remove_after(m_before); }
    // Inserts a line after the one the walk stands on and moves to it.
    void insert_after(const std::string& text) {
        m_before = m_node;
        m_node = m_list.insert_line_after(text, m_node);
    }

private:
    CAsmLineList& m_list;
    CListNode* m_before = nullptr;
    CListNode* m_node;
};

// The operand of a bank line ("\tbank _x", the compiler's own on every chip,
// in any case, as the reader of the family reads it); empty for any other
// line.
std::string bank_line_operand(const char* line, std::uint32_t family) {
    if (!line || line[0] != '\t' || !is_bank_line(line, family)) return {};
    return sx_line_operands(line);
}

// The label in the first column of a line that an instruction follows on
// it ("AGAIN  bank _x"), with the blanks behind it; empty for any other line.
std::string label_in_front(const char* line) {
    if (!line || !asm_text::is_above_blank(line[0]) || line[0] == ';') return {};
    const char* p = line;
    while (asm_text::is_above_blank(*p)) ++p;
    const char* rest = asm_text::skip_blanks(p);
    if (rest == p || *rest == '\0' || *rest == ';' || *rest == '\r' || *rest == '\n') return {};
    return std::string(line, static_cast<std::size_t>(rest - line));
}

}  // namespace

void drop_temp_bank_lines(CAsmLineList* list, std::uint32_t family) {
    if (!list) return;
    CListWalk walk(*list);
    while (CListNode* node = walk.node()) {
        // Only a bank line has an operand to read.
        const char* line = CAsmLineList::line_text(node);
        if (!line || line[0] != '\t' || !is_bank_line(line, family)) {
            walk.next();
            continue;
        }
        const std::string operand = sx_line_operands(line);
        if (operand.rfind("_code_tmp_T", 0) == 0 || operand.rfind("_intr_tmp_T", 0) == 0)
            walk.delete_node();
        else
            walk.next();
    }
}

CListNode* delete_line(CAsmLineList& list, CListNode* node) {
    if (!node) return nullptr;
    CListNode* next = node->next();
    list.remove_node(node);
    return next;
}

void settle_fsr_bank_lines(CAsmLineList& file, CCompiler& compiler, const CCompileOptions& options) {
    CTargetLayout* target = compiler.target();
    static const char FSR_BANK[] = "\tbankfsr ";
    CListWalk walk(file);
    while (CListNode* node = walk.node()) {
        const char* line = CAsmLineList::line_text(node);
        if (!starts_with(line, FSR_BANK)) {
            walk.next();
            continue;
        }
        const std::string operand = operand_up_to_plus(line + sizeof FSR_BANK - 1);
        const CVariable* v = operand.empty() ? nullptr : compiler.find_symbol_any_scope(operand.c_str() + 1, 1);
        if (!v) {
            walk.next();
            continue;
        }
        const std::uint16_t address = v->address();
        std::string bits;
        if (address % 32 < 16) {
            walk.delete_node();
        } else if (options.m_opt_level < 2) {
            file.set_line(node, std::string("\tand w, #31") + CRLF);
            if (target->fsr_bank_bits_line(address, bits) != -1) walk.insert_after(bits + CRLF);
            walk.next();
        } else if (target->fsr_bank_bits_line(address, bits) == -1) {
            walk.delete_node();
        } else {
            file.set_line(node, bits + CRLF);
            walk.next();
        }
    }
}

namespace {

// The first numbered temporary the line names ("_code_tmp_" or "_intr_tmp_"
// and four digits), without its leading '_'; empty when there is none.
std::string temporary_named(const char* line) {
    for (const char* prefix : {TMP_CODE_PREFIX, TMP_INTR_PREFIX}) {
        const char* at = std::strstr(line, prefix);
        if (!at) continue;
        const char* digits = at + std::strlen(prefix);
        int n = 0;
        while (n < 4 && digits[n] >= '0' && digits[n] <= '9') ++n;
        if (n == 4) return std::string(at + 1, digits + 4);
    }
    return {};
}

}  // namespace

bool is_sx_skip(const char* line) { return sx_line_skips(line); }

void bank_banked_temporaries(CAsmLineList& file, CCompiler& compiler) {
    CTargetLayout* target = compiler.target();
    std::string known;                  // the bank line the code has selected (empty: none seen)
    std::string selected;               // the bank line in force here, when a temporary's moved it off `known`
    std::string restore;                // the line that gives the code its bank back, once a temporary is done
    CListNode* before = nullptr;        // the line before the node
    CListNode* guard = nullptr;         // the last instruction line, when it is a skip
    CListNode* before_guard = nullptr;  // the line before that skip
    for (CListNode* node = next_node(&file); node; node = next_node(node)) {
        const char* line = CAsmLineList::line_text(node);
        const bool instruction = line && line[0] == '\t';
        const SxInstruction* row = instruction ? sx_line_instruction(line) : nullptr;
        if (row && row->bank == SxBankEffect::select) {
            known = line;
            while (!known.empty() && (known.back() == '\r' || known.back() == '\n')) known.pop_back();
            // A bank line written otherwise (in capitals, "$30") selects the
            // bank of the line the target writes for it.
            const SxOperand bank = sx_read_operand(sx_line_operands(line));
            std::string canonical;
            if (bank.form == SxOperandForm::number && bank.number >= 0 && bank.number <= 0xFF &&
                target->bank_select_line(static_cast<std::uint16_t>((bank.number & 0xE0) | 0x10), canonical) != -1)
                known = canonical;
            selected.clear();
            restore.clear();
        } else if (instruction || (line && line[0] != ';' && line[0] != '\0')) {
            std::string select;
            const std::string name = instruction ? temporary_named(line) : std::string();
            const CVariable* v = name.empty() ? nullptr : compiler.find_symbol_any_scope(name.c_str(), 1);
            const bool banked = v && target->is_banked_address(v->address()) != 0 &&
                                target->bank_select_line(v->address(), select) != -1;
            // The skip that guards this line must stay right before it.
            CListNode* at = guard ? before_guard : before;
            if (banked && select != (selected.empty() ? known : selected)) {
                file.insert_line_after(select + CRLF, at);
                selected = select;
                if (!known.empty() && known != select) restore = known;
            } else if (!banked && !restore.empty() && !guard) {
                // The code after the temporary's line finds its bank again;
                // a temporary's bank line that a skip here needs goes after it.
                before = file.insert_line_after(restore + CRLF, before);
                selected.clear();
                restore.clear();
            }
        }
        // A label may be reached, and a call returns, with any bank; so does
        // code after a write to FSR, which holds the bank bits.
        const bool label = !instruction && line && line[0] != ';' && line[0] != '\0';
        if (label || (row && row->bank == SxBankEffect::unknown) ||
            (instruction && asm_text::names_fsr_or_indf(asm_text::skip_blanks(line)))) {
            known.clear();
            selected.clear();
            restore.clear();
        }
        if (instruction) {
            const bool skip = is_sx_skip(line);
            before_guard = skip ? before : nullptr;
            guard = skip ? node : nullptr;
        }
        before = node;
    }
}

void settle_bank_lines(CAsmLineList& file, CCompiler& compiler) {
    CTargetLayout* target = compiler.target();
    const bool sx_chip = current_chip().family == FAMILY_SX;
    const int banks = device_state().ram_map ? device_state().ram_map->bank_count() : 1;
    CListWalk walk(file);
    while (CListNode* node = walk.node()) {
        // A bank line behind a label ("AGAIN  bank _x", as an `asm:` block
        // keeps it) is settled as one alone: the label stays in front.
        const char* text = CAsmLineList::line_text(node);
        const std::string label = label_in_front(text);
        const std::string whole = bank_line_operand(
            label.empty() ? text : ("\t" + std::string(text + label.size())).c_str(), sx_chip ? FAMILY_SX : FAMILY_PIC);
        if (whole.empty()) {
            walk.next();
            continue;
        }
        const std::string operand = operand_up_to_plus(whole.c_str());
        const char* name = operand.c_str();
        if (*name == '_') ++name;
        const CVariable* v = *name ? compiler.find_symbol_any_scope(name, 1) : nullptr;
        if (!v) {
            walk.next();
            continue;
        }
        const std::uint16_t address = v->address();
        // The line goes, or only its label stays.
        auto drop = [&]() {
            if (label.empty()) {
                walk.delete_node();
                return;
            }
            file.set_line(node, label + CRLF);
            walk.next();
        };
        if (target->is_banked_address(address) == 0) {
            // On a PIC with banked RAM the final pass makes bank bits of it.
            if (sx_chip || banks < 2)
                drop();
            else
                walk.next();
            continue;
        }
        std::string select;
        if (target->bank_select_line(address, select) == -1) {
            drop();
        } else {
            file.set_line(node, label + select + CRLF);
            walk.next();
        }
    }
}

void thread_jumps(CAsmLineList& file, std::uint32_t family) {
    // Each round takes the first label line, in the order of the file, that
    // a plain jump to another label follows and that some plain jump reaches,
    // and makes every jump to it go on to where its line jumps; the rounds
    // end when no such label is left. A rewrite removes the last jump to the
    // label, so each round leaves one label fewer that is jumped to.
    //
    // The rounds are kept in step by index, not by walking the file again
    // for each: which lines jump to each label, and which label lines could
    // take a round. A label line and the line after it never change kind (a
    // rewrite keeps a plain jump plain), so the candidates are found once.
    struct CCandidate {
        std::string label;     // of the label line
        CListNode* jump_node;  // the plain jump that follows it
    };
    std::vector<CCandidate> candidates;
    std::unordered_map<std::string, std::vector<CListNode*>> jumps_to;
    std::unordered_map<std::string, std::vector<std::size_t>> candidates_of;
    std::unordered_map<const CListNode*, std::size_t> candidate_of_jump;
    for (CListNode* node = next_node(&file); node; node = next_node(node)) {
        const char* line = CAsmLineList::line_text(node);
        if (std::string target = plain_jump_target(line, family); !target.empty()) jumps_to[target].push_back(node);
        std::string label = label_alone(line);
        CListNode* next = next_node(node);
        if (label.empty() || plain_jump_target(CAsmLineList::line_text(next), family).empty()) continue;
        candidates_of[label].push_back(candidates.size());
        candidate_of_jump[next] = candidates.size();
        candidates.push_back({std::move(label), next});
    }

    std::set<std::size_t> ready;  // the candidates that a round would take now
    auto update = [&](std::size_t i) {
        const CCandidate& c = candidates[i];
        const std::string to = plain_jump_target(CAsmLineList::line_text(c.jump_node), family);
        const auto from = jumps_to.find(c.label);
        if (to != c.label && from != jumps_to.end() && !from->second.empty())
            ready.insert(i);
        else
            ready.erase(i);
    };
    auto update_label = [&](const std::string& label) {
        if (const auto it = candidates_of.find(label); it != candidates_of.end())
            for (std::size_t i : it->second) update(i);
    };
    for (std::size_t i = 0; i < candidates.size(); ++i) update(i);

    while (!ready.empty()) {
        const CCandidate& c = candidates[*ready.begin()];
        const std::string from = c.label;
        const std::string to = plain_jump_target(CAsmLineList::line_text(c.jump_node), family);
        std::vector<CListNode*> moved;
        moved.swap(jumps_to[from]);
        std::vector<CListNode*>& into = jumps_to[to];
        for (CListNode* n : moved) {
            std::string changed = CAsmLineList::line_text(n);
            changed.replace(jump_operand_at(changed.c_str(), family), from.size(), to);
            file.set_line(n, changed);
            into.push_back(n);
        }
        update_label(from);
        update_label(to);
        for (CListNode* n : moved)
            if (const auto it = candidate_of_jump.find(n); it != candidate_of_jump.end()) update(it->second);
    }
}

bool write_asm_file(const char* path, const CAsmLineList& file, std::string* written) {
    if (!path || !*path) return false;
    std::string data;
    for (CListNode* n = next_node(&file); n; n = next_node(n))
        if (const char* line = CAsmLineList::line_text(n)) data += line;
    if (!platform::write_output_file(path, data)) return false;
    if (written) *written = std::move(data);
    return true;
}

namespace {

// Whether an instruction of the line names the symbol: the name as a whole
// word after the line's first column (where a label stands) and before its
// comment.
bool line_uses_symbol(const char* line, const std::string& name) {
    if (!line || name.empty()) return false;
    const char* p = line;
    while (is_label_char(*p)) ++p;
    for (; *p != '\0' && *p != ';'; ++p) {
        if (std::strncmp(p, name.c_str(), name.size()) != 0) continue;
        if (is_label_char(p[-1]) || is_label_char(p[name.size()])) continue;
        return true;
    }
    return false;
}

}  // namespace

void check_extern_variables(const CAsmLineList& file, const CCompiler& compiler) {
    for (CListNode* v_node = next_node(compiler.table()); v_node; v_node = next_node(v_node)) {
        const CVariable* v = CNamedList::variable_at(v_node);
        if (!v || v->is_placeholder() || !v->is_extern()) continue;
        const std::string name = v->table_name();
        for (CListNode* n = next_node(&file); n; n = next_node(n)) {
            if (!line_uses_symbol(CAsmLineList::line_text(n), name)) continue;
            report_assembler_error(message_ring().format_str(
                "The variable '%s' is declared extern but defined nowhere in the program", plain_variable_name(v)));
            break;
        }
    }
}

void check_variable_names(const CAsmLineList& file, const CCompiler& compiler) {
    // Definitions in the file's first column: a name before "equ" is a
    // variable, any other a label. How often each name is defined as each.
    std::map<std::string, std::pair<int, int>> definitions;
    for (CListNode* n = next_node(&file); n; n = next_node(n)) {
        const char* line = CAsmLineList::line_text(n);
        if (!line || !is_label_char(line[0])) continue;
        const char* end = line;
        while (is_label_char(*end)) ++end;
        std::pair<int, int>& counts = definitions[std::string(line, end)];
        while (*end == ' ' || *end == '\t') ++end;
        if (std::strncmp(end, "equ", 3) == 0 || std::strncmp(end, "EQU", 3) == 0)
            ++counts.first;
        else
            ++counts.second;
    }
    for (const auto& [name, counts] : definitions) {
        if (counts.first == 0 || counts.first + counts.second < 2) continue;
        // A C label of the name has been reported as such.
        if (compiler.source_labels().labels().count(name)) continue;
        const std::string plain = name[0] == '_' ? name.substr(1) : name;
        const std::string text = "The variable '" + plain + "' has the assembly name '" + name +
                                 "', which the program also gives to " +
                                 (counts.second ? "a label" : "another variable");
        report_assembler_error(text.c_str());
    }
}

void check_source_label_names(const CAsmLineList& file, const CCompiler& compiler) {
    const auto& labels = compiler.source_labels().labels();
    if (labels.empty()) return;
    // Definitions in the file: a name in the first column, alone (a label)
    // or before "equ" (a variable); how often each C label's name is defined.
    std::map<std::string, int> definitions;
    std::map<std::string, bool> is_variable;
    for (CListNode* n = next_node(&file); n; n = next_node(n)) {
        const char* line = CAsmLineList::line_text(n);
        if (!line || !is_label_char(line[0])) continue;
        const char* end = line;
        while (is_label_char(*end)) ++end;
        const std::string name(line, end);
        if (!labels.count(name)) continue;
        ++definitions[name];
        while (*end == ' ' || *end == '\t') ++end;
        if (std::strncmp(end, "equ", 3) == 0 || std::strncmp(end, "EQU", 3) == 0) is_variable[name] = true;
    }
    for (const auto& [name, label] : labels) {
        // A function's name is refused even where the layout renames the
        // function's label (main) or leaves the function out.
        const bool function = compiler.find_function(name.c_str() + 1) != nullptr;
        if (!function && definitions[name] < 2) continue;
        const char* what = function ? "a function" : is_variable[name] ? "a variable" : "another symbol";
        const std::string text = "The label '" + name.substr(1) + "' in function '" + label.function +
                                 "' has the name of " + what + " of the program";
        report_error(label.line, text.c_str());
    }
}
