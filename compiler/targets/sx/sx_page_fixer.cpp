#include "compiler/targets/sx/sx_page_fixer.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/codegen/pagefix/asm_text.h"
#include "compiler/codegen/pagefix/label_table.h"
#include "compiler/codegen/pagefix/line_index.h"
#include "compiler/codegen/pagefix/pic_page_fixer.h"
#include "compiler/codegen/target/compile_services.h"
#include "compiler/devices/sx_instructions.h"
#include "compiler/support/diagnostics.h"
#include "compiler/support/str.h"

using namespace asm_text;

namespace {

// The end of an instruction's text: a character below '!' or a comment.
bool ends_instruction(char c) { return code(c) < 33 || c == ';'; }

// Past every leading character below '!'.
const char* past_indent(const char* text) {
    while (*text && code(*text) < 33) ++text;
    return text;
}

// A "watch " debugger directive: no code word, never an instruction.
bool is_watch(const char* word) { return begins_with_nocase(word, "watch "); }

// An indented line that holds an instruction or directive.
bool is_instruction_text(const char* text) {
    if (!(*text && code(*text) < 33)) return false;
    const char* word = past_indent(text);
    return *word && *word != ';' && !is_watch(word);
}

// The row of a line as the compiler writes its jumps, calls and page lines: a
// tab, the mnemonic (in any case) and a blank; `operand` is then the text
// after that blank. nullptr for any other line.
const SxInstruction* tabbed_row(const char* text, const char** operand = nullptr) {
    if (text[0] != '\t') return nullptr;
    std::size_t n = 1;
    while (!ends_instruction(text[n])) ++n;
    if (n == 1 || text[n] != ' ') return nullptr;
    if (operand) *operand = text + n + 1;
    return sx_instruction(std::string_view(text + 1, n - 1));
}

bool is_flow_line(const char* text, SxFlow flow) {
    const SxInstruction* row = tabbed_row(text);
    return row && row->flow == flow;
}

// "\tjmp " and "\tcall " in any case.
bool is_jump_line(const char* text) { return is_flow_line(text, SxFlow::jump); }
bool is_call_line(const char* text) { return is_flow_line(text, SxFlow::call); }

// The operand of a jump, call or page line.
const char* operand_of(const char* text) {
    const char* operand = text;
    tabbed_row(text, &operand);
    return operand;
}

bool is_org_line(const char* text) { return begins_with_nocase(text, "\torg") && is_blank_or_end(text[4]); }

// The word address a jump or call at `address` goes to, as the operand
// reader reads its operand: a number, "$" and its steps, or a label and its
// steps; -1 for an operand no reader takes or a label that is not there
// (the assembler refuses those with their line).
std::int32_t target_of(const char* operand_text, std::int32_t address, const CLabelTable& labels) {
    const std::string operand = jump_operand(operand_text);
    const SxOperand read = sx_read_operand(operand);
    switch (read.form) {
    case SxOperandForm::number: return static_cast<std::int32_t>(read.number);
    case SxOperandForm::here: return static_cast<std::int32_t>(read.value_from(address));
    case SxOperandForm::name: {
        if (const CLabel* label = labels.find_label(read.name.c_str()))
            return static_cast<std::int32_t>(read.value_from(label->address()));
        return -1;
    }
    case SxOperandForm::unreadable: break;
    }
    return -1;
}

// A line that selects a page, whatever its operand.
bool selects_page(const CListNode* node) {
    const SxInstruction* row = tabbed_row(text_of(node));
    return row && row->page == SxPageEffect::select;
}

// The page a page line that names a label selects ("page skipit"): the
// label's page; nullopt for a line of no such kind or a name that is no
// label.
std::optional<std::int32_t> labelled_page(const CListNode* node, const CLabelTable& labels, std::int32_t page_words) {
    if (!node) return std::nullopt;
    const char* operand = nullptr;
    const SxInstruction* row = tabbed_row(text_of(node), &operand);
    if (!row || row->page != SxPageEffect::select) return std::nullopt;
    if (sx_read_operand(jump_operand(operand)).form != SxOperandForm::name) return std::nullopt;
    const std::int32_t target = target_of(operand, 0, labels);
    if (target < 0) return std::nullopt;
    return target / page_words * page_words;
}

}  // namespace

int sx_find_pattern(const char* text) {
    // The mnemonics of the pattern table are the table's native rows, in any
    // case: a line the native check and the assembler take counts its word.
    const SxInstruction* row = sx_instruction_of_line(text);
    return row && row->native ? 1 : 0;
}

bool sx_match_pattern(const char* text) {
    SxParsedLine parsed;
    return match_sx_line(past_indent(text), parsed);
}

CSXPageFixer::CSXPageFixer(std::uint16_t program_size, std::uint16_t pages) : CAsmAnalyser(program_size) {
    m_page_size = PAGE_WORDS;
    m_page_count = pages;
}

int CSXPageFixer::is_skip_instruction(const CListNode* node) const {
    return node && sx_line_skips(text_of(node)) ? 1 : 0;
}

CListNode* CSXPageFixer::first_code_line(const CAsmLineList& list) const { return first_line_after(list, "\treset"); }

CListNode* CSXPageFixer::next_instruction(const CListNode* node) const {
    for (CListNode* n = next_node(node); n; n = next_node(n))
        if (is_instruction_text(text_of(n))) return n;
    return nullptr;
}

CListNode* CSXPageFixer::next_significant_line(const CListNode* node) const {
    for (CListNode* n = next_node(node); n; n = next_node(n)) {
        const char* text = text_of(n);
        if (text[0] == '\t' && text[1] != ';' && !is_watch(text + 1)) return n;
        if (is_above_blank(text[0]) && text[0] != ';') return n;
    }
    return nullptr;
}

int CSXPageFixer::is_instruction(const char* text) const { return text ? sx_find_pattern(text) : 0; }

std::string CSXPageFixer::make_page_line(std::int32_t page_address) const {
    char line[24];
    std::snprintf(line, sizeof line, "\tpage %-4d\r\n", static_cast<int>(page_address));
    return line;
}

int CSXPageFixer::is_page_line(const CListNode* node) {
    if (!node) return 0;
    const char* text = text_of(node);
    const char* operand = nullptr;
    const SxInstruction* row = tabbed_row(text, &operand);
    if (!row || row->page != SxPageEffect::select) return 0;
    return sx_read_operand(jump_operand(operand)).form == SxOperandForm::number ? 1 : 0;
}

std::int32_t CSXPageFixer::page_line_operand(const CListNode* node) {
    return static_cast<std::int32_t>(sx_read_operand(jump_operand(operand_of(text_of(node)))).number);
}

CInsertPoint CSXPageFixer::page_insert_point(CListNode* p1, CListNode* p2, CListNode* p3, int reuse) const {
    // A page line already in place: reused, or (without reuse) nothing to do.
    auto page_or_point = [&](CListNode* p) -> CInsertPoint {
        if (is_page_line(p)) return reuse ? CInsertPoint(p) : std::nullopt;
        return p;
    };
    if (!p1) return nullptr;
    if (is_page_line(p1) || !is_skip_instruction(p1)) return page_or_point(p1);
    if (is_page_line(p2) || !is_skip_instruction(p2)) return page_or_point(p2);
    if (!p3) return nullptr;
    return page_or_point(p3);
}

CListNode* CSXPageFixer::guarded_from(CListNode* node, CListNode* p1, CListNode* p2) const {
    if (!is_skip_instruction(p1)) return node;
    return is_skip_instruction(p2) ? p2 : p1;
}

void CSXPageFixer::previous_instructions(const CAsmLineList& list, CListNode*& p1, CListNode*& p2, CListNode*& p3,
                                         const CListNode* node) const {
    CListNode* first = first_code_line(list);
    if (!m_index || !node || !first) {
        CAsmAnalyser::previous_instructions(list, p1, p2, p3, node);
        return;
    }
    // Back from the node to the first code line, which counts whatever it is.
    CListNode* found[3] = {nullptr, nullptr, nullptr};
    int count = 0;
    bool reached = node == first;
    for (CListNode* n = m_index->previous(node); n && !reached; n = m_index->previous(n)) {
        reached = n == first;
        if ((reached || is_instruction_line(text_of(n))) && count < 3) found[count++] = n;
        if (count == 3) reached = true;
    }
    if (!reached) {
        // The node lies before the code: only the walk forward knows.
        CAsmAnalyser::previous_instructions(list, p1, p2, p3, node);
        return;
    }
    p1 = found[0];
    p2 = found[1];
    p3 = found[2];
}

CListNode* CSXPageFixer::previous_node(const CAsmLineList& list, const CListNode* node) const {
    return m_index ? m_index->previous(node) : CAsmAnalyser::previous_node(list, node);
}

void CSXPageFixer::labels_moved(CLabelTable& labels, CAsmLineList& list, const CListNode* from, std::int32_t words) {
    if (m_shifter && first_code_line(list) == m_first && m_shifter->shift(from, words)) return;
    if (!m_shifter) {
        compute_label_addresses(labels, list);
        return;
    }
    compute_label_addresses(labels, list, *m_shifter);
    m_first = first_code_line(list);
}

void CSXPageFixer::remove_line(CLabelTable& labels, CAsmLineList& list, CListNode* node) {
    CListNode* after = next_node(node);
    if (m_index)
        m_index->remove(node);
    else
        list.remove_node(node);
    labels_moved(labels, list, after, -1);
}

CListNode* CSXPageFixer::insert_page_line_after(CLabelTable& labels, CAsmLineList& list, std::int32_t page,
                                                CListNode* after) {
    CListNode* node = m_index ? m_index->insert_after(make_page_line(page), after)
                              : list.insert_line_after(make_page_line(page), after);
    labels_moved(labels, list, next_node(node), 1);
    return node;
}

CListNode* CSXPageFixer::insert_page_line_before(CLabelTable& labels, CAsmLineList& list, std::int32_t page,
                                                 CListNode* before) {
    return insert_page_line_after(labels, list, page, previous_node(list, before));
}

int CSXPageFixer::insert_crossing_page(CLabelTable& labels, CAsmLineList& list, CListNode* node, std::int32_t address) {
    if (!node || is_page_line(node)) return 0;
    CListNode *p1, *p2, *p3;
    previous_instructions(list, p1, p2, p3, node);
    const char* text = text_of(node);
    CInsertPoint point;
    if (is_skip_instruction(node)) {
        point = page_insert_point(p1, p2, p3, 0);
    } else if (is_jump_line(text) || is_call_line(text)) {
        // The page bits still hold the page left behind, also for a jump to
        // the new page: the page line goes before the jump, whatever follows
        // it, and the jump's own pass rewrites it for a target elsewhere.
        point = page_insert_point(p1, p2, p3, 0);
    } else if (is_skip_instruction(p1)) {
        point = is_skip_instruction(p2) ? p3 : p2;
    } else {
        point = p1;
    }
    if (!point) return 0;
    // Directly in front of the instruction after the place, past any labels
    // and comments, so that a jump to those labels selects the page too.
    CListNode* before = *point ? next_instruction(*point) : guarded_from(node, p1, p2);
    if (before)
        insert_page_line_before(labels, list, page_base(address), before);
    else
        insert_page_line_after(labels, list, page_base(address), *point);
    return 1;
}

bool CSXPageFixer::serves_a_jump(const CListNode* page_line) const {
    const CListNode* next = next_instruction(page_line);
    for (int skips = 0; skips < 2 && is_skip_instruction(next); ++skips) next = next_instruction(next);
    const char* text = text_of(next);
    return is_jump_line(text) || is_call_line(text);
}

int CSXPageFixer::fix_pages(CAsmLineList& list, int) {
    CLabelTable labels;
    CLineIndex index(list);
    CLabelShifter shifter;
    compute_label_addresses(labels, list, shifter);
    m_first = first_code_line(list);
    struct CPassScope {
        CSXPageFixer& fixer;
        ~CPassScope() {
            fixer.m_index = nullptr;
            fixer.m_shifter = nullptr;
        }
    } scope{*this};
    m_index = &index;
    m_shifter = &shifter;
    std::int32_t address = 0;
    std::int32_t page = 0;  // the page selected as far as the walk knows
    // A write to STATUS since the last page line: the page bits hold what
    // the program wrote, so the next jump or call selects its page itself.
    bool page_written = false;
    // The line before was a call or a guarded jump, after which the fixer
    // keeps a page line of its own.
    bool after_return_point = false;
    int count = 0;

    // Page lines where the code runs into a new page are made only from the
    // start label on: the reset and interrupt code before it is left alone.
    bool started = false;
    CListNode* start_scan = next_node(&list);

    CListNode* line = first_code_line(list);
    if (line && !is_instruction_text(text_of(line))) line = next_instruction(line);
    while (line) {
        for (; !started && start_scan && start_scan != line; start_scan = next_node(start_scan))
            started = is_start_line(text_of(start_scan));

        const char* text = text_of(line);
        const bool org = is_org_line(text);
        if (started && !org && page_base(address) != page) {
            page = page_base(address);
            const int inserted = insert_crossing_page(labels, list, line, address);
            address += inserted;
            count += inserted;
        }

        if (org) {
            line = enter_org(labels, list, line, address, page, count);
            continue;
        }

        std::int32_t target = -1;
        bool restore = false;
        bool is_call = false;
        if (is_call_line(text)) {
            target = target_of(operand_of(text), address, labels);
            restore = true;
            is_call = true;
        } else if (is_jump_line(text)) {
            target = target_of(operand_of(text), address, labels);
        }

        CListNode* walk_from = line;
        if (target >= 0) {
            const std::int32_t wanted = target_page_start(address, target);
            CListNode *p1, *p2, *p3;
            previous_instructions(list, p1, p2, p3, line);
            const bool guarded = is_skip_instruction(p1);
            if (guarded) restore = true;
            CListNode* point = page_insert_point(p1, p2, p3, 1).value_or(nullptr);
            if (is_page_line(point)) {
                if (page_line_operand(point) != wanted) {
                    if (!guarded && point != previous_node(list, line)) {
                        // Behind the jump's labels, so that every way in selects it.
                        remove_line(labels, list, point);
                        insert_page_line_before(labels, list, wanted, line);
                    } else {
                        // The same words: no label moves.
                        list.set_line(point, make_page_line(wanted));
                    }
                    ++count;
                }
                // A page line already right selects the page as much as a
                // rewritten one: the word after a skipped jump runs with it.
                if (restore) page = wanted;
            } else if (labelled_page(point, labels, PAGE_WORDS) == wanted) {
                // The program's own page line names a label of the target's
                // page.
                if (restore) page = wanted;
            } else if (wanted != page_base(address) || page_written || labelled_page(point, labels, PAGE_WORDS)) {
                CListNode* before = guarded ? (point ? next_instruction(point) : guarded_from(line, p1, p2)) : line;
                insert_page_line_before(labels, list, wanted, before);
                ++address;
                ++count;
                if (restore) page = wanted;
            }
            page_written = false;
        }
        // The page line after a call is the fixer's own, unless the
        // program's inline code wrote it.
        const bool return_page = after_return_point && inline_source_line_of(text) < 0;
        if (is_page_line(line)) {
            // A page line written by hand for no jump or call behind it (not
            // the page a call returns to) selects another page than the walk
            // knows: the next jump or call selects its page itself.
            page_written = !serves_a_jump(line) && !return_page && page_base(page_line_operand(line)) != page;
        } else if (const std::optional<std::int32_t> own = labelled_page(line, labels, PAGE_WORDS)) {
            // The same for a page line that names a label.
            page_written = !serves_a_jump(line) && !return_page && *own != page;
        } else if (sx_line_writes_page_bits(text) || selects_page(line)) {
            page_written = true;
        }

        if (restore) {
            // The page of the word after the line, which a call returns to and
            // a skipped jump falls through to.
            const std::int32_t after = page_base(address + 1);
            CListNode* next = next_instruction(line);
            if (is_page_line(next)) {
                // A page line that a jump or call behind it (past at most two
                // skips) takes as its own is that one's to set.
                if (page_line_operand(next) != after && after != page && !serves_a_jump(next))
                    list.set_line(next, make_page_line(after));
            } else if (after != page || is_call) {
                walk_from = insert_page_line_after(labels, list, after, line);
                ++address;
                ++count;
                page = after;
            }
        }

        after_return_point = restore;
        ++address;
        line = next_instruction(walk_from);
    }
    return count;
}

namespace {

// The line is the label alone (past it only blanks and the line end).
bool is_label_line(const char* text, const char* label) {
    return begins_with(text, label) && is_blank_or_end(text[std::char_traits<char>::length(label)]);
}

CListNode* find_label_line(const CListNode* from, const char* label) {
    for (CListNode* n = next_node(from); n; n = next_node(n))
        if (is_label_line(text_of(n), label)) return n;
    return nullptr;
}

}  // namespace

std::string CSXPageFixer::unreachable_target(const CAsmLineList& list, const char** call_line) {
    CLabelTable labels;
    compute_label_addresses(labels, list);
    if (const CLabel* start = labels.find_label("start"); start && start->address() >= PAGE_WORDS) return "start";
    for (CListNode* n = first_code_line(list); n; n = next_node(n)) {
        const char* text = text_of(n);
        if (!is_call_line(text)) continue;
        const SxOperand read = sx_read_operand(jump_operand(operand_of(text)));
        const CLabel* label = read.form == SxOperandForm::name ? labels.find_label(read.name.c_str()) : nullptr;
        if (label && read.value_from(label->address()) % PAGE_WORDS >= CALL_REACH) {
            if (call_line) *call_line = text;
            return read.name;
        }
    }
    return {};
}

namespace {

// A jump or call, which the page bits steer: a jump by W is no form of jmp
// (the front end refuses "jmp pc+w" and "jmp w"; "add pc,w" and "mov pc,w"
// write them).
bool jumps_by_page_bits(const char* text) {
    const SxInstruction* row = sx_instruction_of_line(text);
    return row && (row->flow == SxFlow::jump || row->flow == SxFlow::call);
}

bool skip_writes_page_bits(const char* text) { return sx_line_skips(text) && sx_line_writes_page_bits(text); }

}  // namespace

const char* CSXPageFixer::skip_writing_page_bits_before_jump(const CAsmLineList& list) const {
    const CListNode* p1 = nullptr;
    const CListNode* p2 = nullptr;
    for (const CListNode* n = first_code_line(list); n; n = next_instruction(n)) {
        const char* text = text_of(n);
        if (is_instruction_text(text) && jumps_by_page_bits(text) && is_skip_instruction(p1)) {
            if (skip_writes_page_bits(text_of(p1))) return text_of(p1);
            if (is_skip_instruction(p2) && skip_writes_page_bits(text_of(p2))) return text_of(p2);
        }
        if (!is_instruction_text(text)) continue;
        p2 = p1;
        p1 = n;
    }
    return nullptr;
}

bool CSXPageFixer::move_interrupt_code_to_end(CAsmLineList& list) const {
    CListNode* first = first_code_line(list);
    if (!first || !is_org_line(text_of(first))) return false;
    CListNode* code_label = find_label_line(first, "_interrupt__code");
    if (!code_label) return false;
    CListNode* end_label = find_label_line(code_label, "_interrupt__end");
    if (!end_label) return false;
    CListNode* before = previous_node(list, code_label);
    std::vector<std::string> moved;
    for (CListNode* n = code_label;; n = next_node(n)) {
        moved.emplace_back(text_of(n));
        if (n == end_label) break;
    }
    for (std::size_t i = 0; i < moved.size(); ++i) list.remove_after(before);
    list.insert_line_after("\tjmp _interrupt__code\r\n", before);
    // Behind the last line of code, before the closing ";end".
    CListNode* last = before;
    for (CListNode* n = next_node(before); n; n = next_node(n)) last = n;
    CListNode* after = begins_with(text_of(last), ";end") ? previous_node(list, last) : last;
    for (const std::string& text : moved) after = list.insert_line_after(text, after);
    return true;
}
