#include "compiler/passes/optimise/peephole.h"

#include <cstring>
#include <string>
#include <vector>

#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/codegen/target/target.h"

// Lines 1 to 3 leave W = 1 when the flag test of line 2 skips the clear, else
// 0; line 4 sets the zero flag when W is 0; line 5 skips on it. When line 5
// skips on a clear zero flag the replacement is line 2 itself, when it skips
// on a set one it is line 2 with the sense of its test inverted.
const CPeepholeRule g_pic_peephole_rules[PEEPHOLE_RULE_COUNT] = {
    {{"\tmovlw 1", "\tbtfss STATUS, Z", "\tclrw", "\tsublw 0", "\tbtfsc STATUS, Z"}, "\tbtfss STATUS, Z"},
    {{"\tmovlw 1", "\tbtfss STATUS, Z", "\tclrw", "\tsublw 0", "\tbtfss STATUS, Z"}, "\tbtfsc STATUS, Z"},
    {{"\tmovlw 1", "\tbtfsc STATUS, Z", "\tclrw", "\tsublw 0", "\tbtfsc STATUS, Z"}, "\tbtfsc STATUS, Z"},
    {{"\tmovlw 1", "\tbtfsc STATUS, Z", "\tclrw", "\tsublw 0", "\tbtfss STATUS, Z"}, "\tbtfss STATUS, Z"},
    {{"\tmovlw 1", "\tbtfss STATUS, C", "\tclrw", "\tsublw 0", "\tbtfsc STATUS, Z"}, "\tbtfss STATUS, C"},
    {{"\tmovlw 1", "\tbtfss STATUS, C", "\tclrw", "\tsublw 0", "\tbtfss STATUS, Z"}, "\tbtfsc STATUS, C"},
    {{"\tmovlw 1", "\tbtfsc STATUS, C", "\tclrw", "\tsublw 0", "\tbtfsc STATUS, Z"}, "\tbtfsc STATUS, C"},
    {{"\tmovlw 1", "\tbtfsc STATUS, C", "\tclrw", "\tsublw 0", "\tbtfss STATUS, Z"}, "\tbtfss STATUS, C"},
};

// On the SX, bit 2 of register 3 is the zero flag and bit 0 the carry.
const CPeepholeRule g_sx_peephole_rules[PEEPHOLE_RULE_COUNT] = {
    {{"\tmov w, #1", "\tsb 3.2", "\tclr w", "\tand w, #255", "\tsnb 3.2"}, "\tsb 3.2"},
    {{"\tmov w, #1", "\tsb 3.2", "\tclr w", "\tand w, #255", "\tsb 3.2"}, "\tsnb 3.2"},
    {{"\tmov w, #1", "\tsnb 3.2", "\tclr w", "\tand w, #255", "\tsnb 3.2"}, "\tsnb 3.2"},
    {{"\tmov w, #1", "\tsnb 3.2", "\tclr w", "\tand w, #255", "\tsb 3.2"}, "\tsb 3.2"},
    {{"\tmov w, #1", "\tsb 3.0", "\tclr w", "\tand w, #255", "\tsnb 3.2"}, "\tsb 3.0"},
    {{"\tmov w, #1", "\tsb 3.0", "\tclr w", "\tand w, #255", "\tsb 3.2"}, "\tsnb 3.0"},
    {{"\tmov w, #1", "\tsnb 3.0", "\tclr w", "\tand w, #255", "\tsnb 3.2"}, "\tsnb 3.0"},
    {{"\tmov w, #1", "\tsnb 3.0", "\tclr w", "\tand w, #255", "\tsb 3.2"}, "\tsb 3.0"},
};

namespace {

// The line begins with the pattern, and the pattern's last operand ends there.
bool line_matches(const char* line, const char* pattern) {
    if (!line) return false;
    // Compared in place: every line is tried against every rule, and most
    // differ within their first few characters.
    for (; *pattern; ++line, ++pattern)
        if (*line != *pattern) return false;
    const unsigned char after = static_cast<unsigned char>(*line);
    return after <= ' ' || after == ';';
}

// Every rule of the table begins with the same line.
bool rules_share_first_line(const CPeepholeRule* rules) {
    for (int r = 1; r < PEEPHOLE_RULE_COUNT; ++r)
        if (std::strcmp(rules[r].lines[0], rules[0].lines[0]) != 0) return false;
    return true;
}

const CPeepholeRule* matching_rule(const CListNode* node, const CPeepholeRule* rules, bool shared_first_line) {
    // Most lines are told from every rule by the first line they share.
    if (shared_first_line && !line_matches(CAsmLineList::line_text(node), rules[0].lines[0])) return nullptr;
    for (int r = 0; r < PEEPHOLE_RULE_COUNT; ++r)
        if (match_lines(node, rules[r].lines, PEEPHOLE_RULE_LINES)) return &rules[r];
    return nullptr;
}

}  // namespace

int match_lines(const CListNode* node, const char* const* patterns, int count) {
    for (int i = 0; i < count; ++i, node = next_node(node))
        if (!node || !line_matches(CAsmLineList::line_text(node), patterns[i])) return 0;
    return 1;
}

void delete_lines(CAsmLineList& list, CListNode* before, int count) {
    for (int i = 0; i < count; ++i) list.remove_after(before);
}

int builtin_peephole(CAsmLineList& list, std::uint32_t family, int opt_level) {
    if (opt_level < 2) return 0;
    const CPeepholeRule* rules = family == FAMILY_PIC ? g_pic_peephole_rules : g_sx_peephole_rules;
    const bool shared_first_line = rules_share_first_line(rules);
    int saved = 0;
    // The lines before `node`, in order: a replacement can complete a
    // sequence that begins up to four lines before it, and the scan goes
    // back there instead of to the first line (earlier sequences did not
    // match before and are unchanged).
    std::vector<CListNode*> seen;
    CListNode* node = next_node(&list);
    while (node) {
        const CPeepholeRule* rule = matching_rule(node, rules, shared_first_line);
        if (!rule) {
            seen.push_back(node);
            node = next_node(node);
            continue;
        }
        CListNode* before = seen.empty() ? nullptr : seen.back();
        delete_lines(list, before, PEEPHOLE_RULE_LINES);
        list.insert_line_after(std::string(rule->replacement) + "\r\n", before);
        saved += PEEPHOLE_SAVING;
        const std::size_t resume = seen.size() > PEEPHOLE_RULE_LINES - 1 ? seen.size() - (PEEPHOLE_RULE_LINES - 1) : 0;
        seen.resize(resume);
        node = seen.empty() ? next_node(&list) : next_node(seen.back());
    }
    return saved;
}
