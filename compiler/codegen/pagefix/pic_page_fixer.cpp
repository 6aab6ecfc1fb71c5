#include "compiler/codegen/pagefix/pic_page_fixer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/codegen/pagefix/asm_patterns.h"
#include "compiler/codegen/pagefix/asm_text.h"
#include "compiler/codegen/pagefix/computed_jumps.h"
#include "compiler/codegen/pagefix/label_table.h"
#include "compiler/codegen/pagefix/line_index.h"
#include "compiler/codegen/pagefix/pic_line_view.h"
#include "compiler/codegen/target/compile_services.h"
#include "compiler/devices/pic_instructions.h"
#include "compiler/support/str.h"
#include "compiler/support/diagnostics.h"

using namespace asm_text;

namespace {

constexpr std::uint16_t PIC14_PAGE_SIZE = 2048;
constexpr std::uint16_t PIC12_PAGE_SIZE = 512;
constexpr std::uint16_t PAGE_COUNT = 4;

bool is_org_line(const char* text) { return begins_with_nocase(text, "\torg") && is_blank_or_end(text[4]); }

// Where the line's instruction goes, with `operand` then its operand text
// (up to the line's end); PicFlow::next for a line that holds no
// instruction with an operand.
PicFlow line_flow(const PicParsedLine& read, const char** operand = nullptr) {
    if (read.kind != PicLineKind::instruction || read.operands.empty()) return PicFlow::next;
    if (operand) *operand = read.operands.data();
    return read.row->flow;
}

PicFlow line_flow(const char* text, const char** operand = nullptr) { return line_flow(read_pic_line(text), operand); }

}  // namespace

std::string jump_operand(const char* text) {
    const char* p = skip_blanks(text);
    std::string operand;
    while (is_above_blank(*p) && *p != ';') operand.push_back(*p++);
    return operand;
}

std::int32_t relative_jump_distance(const char* after_dollar) {
    const char* p = skip_blanks(after_dollar);
    if (*p == '\0') return 0;
    const bool backwards = *p == '-';
    const std::int32_t distance = read_decimal(p + 1);
    return backwards ? -distance : distance;
}

CPICPageFixer::CPICPageFixer(std::uint16_t program_size) : CPICPageFixer(program_size, PIC14_PAGE_SIZE) {}

CPICPageFixer::CPICPageFixer(std::uint16_t program_size, std::uint16_t page_size) : CAsmAnalyser(program_size) {
    m_page_size = page_size;
    m_page_count = PAGE_COUNT;
}

CPIC12PageFixer::CPIC12PageFixer(std::uint16_t program_size) : CPICPageFixer(program_size, PIC12_PAGE_SIZE) {}

int CPICPageFixer::check_const_data(CAsmLineList&) { return 1; }

int CPICPageFixer::is_skip_instruction(const CListNode* node) const {
    return node && pic_line_view(node).skips() ? 1 : 0;
}

CListNode* CPICPageFixer::first_code_line(const CAsmLineList& list) const { return first_line_after(list, "\tORG 0"); }

int CPICPageFixer::is_instruction(const char* text) const {
    if (!text) return 0;
    return is_pattern_mnemonic_word(skip_spaces(text));
}

std::string CPICPageFixer::make_page_line(std::int32_t page_address) const {
    char line[20];
    std::snprintf(line, sizeof line, "\tpage %-4d\r\n", static_cast<int>(page_address));
    return line;
}

int CPICPageFixer::is_instruction_node(const CListNode* node) const {
    return node && pic_line_view(node).instruction_line() ? 1 : 0;
}

std::int32_t CPICPageFixer::line_words(const CListNode* node) const {
    // The view reads an indented line; a page line's word as is_page_word
    // reads it is the view's page line.
    if (!is_blank_or_end(text_of(node)[0])) return CAsmAnalyser::line_words(node);
    const CPicLineView view = pic_line_view(node);
    if (view.kind() == PicLineKind::page) return page_line_words();
    return view.pattern_word() ? 1 : 0;
}

int CPICPageFixer::is_page_line(const CListNode* node) {
    return node && pic_line_view(node).kind() == PicLineKind::page ? 1 : 0;
}

bool CPICPageFixer::is_page_word(const char* word) const { return is_pic_page_text(word); }

std::int32_t CPICPageFixer::page_line_operand(const CListNode* node) {
    return node ? pic_page_line_address(text_of(node)).value_or(0) : 0;
}

CInsertPoint CPICPageFixer::page_insert_point(CListNode* p1, CListNode* p2, CListNode* p3, int reuse) const {
    auto page_or_point = [&](CListNode* p) -> CInsertPoint {
        if (is_page_line(p)) return reuse ? CInsertPoint(p) : std::nullopt;
        return p;
    };
    if (!p1) return nullptr;
    if (is_page_line(p1) || !is_skip_instruction(p1)) return page_or_point(p1);
    if (is_page_line(p2) || !is_skip_instruction(p2)) return page_or_point(p2);
    return page_or_point(p3);
}

CPICPageFixer::CGuardChain CPICPageFixer::guard_chain(const CAsmLineList& list, const CListNode* node) const {
    CGuardChain chain;
    if (m_pass && guard_chain_back(node, chain)) return chain;
    chain = CGuardChain();
    CListNode* first = first_code_line(list);
    for (CListNode* n = first; n && n != node; n = next_node(n)) {
        if (n != first && !is_instruction_node(n)) continue;
        if (is_skip_instruction(n)) {
            chain.skips.push_back(n);
        } else {
            chain.base = n;
            chain.skips.clear();
        }
    }
    return chain;
}

// ---------------------------------------------------------------- pass state

struct CPICPageFixer::CPassState {
    CPassState(CAsmLineList& list, CListNode* first_line) : index(list), first(first_line) {
        org = next_node(&list);
        while (org && !begins_with(text_of(org), "\tORG 0")) org = next_node(org);
    }

    // The first code line as first_code_line finds it: the first line after
    // the reset vector's org line that does not begin with CR or LF.
    CListNode* find_first() const {
        for (CListNode* node = next_node(org); node; node = next_node(node)) {
            const char c = text_of(node)[0];
            if (c != '\r' && c != '\n') return node;
        }
        return nullptr;
    }

    CLineIndex index;
    CLabelShifter shifter;
    CListNode* org = nullptr;
    CListNode* first = nullptr;
};

bool CPICPageFixer::guard_chain_back(const CListNode* node, CGuardChain& chain) const {
    CListNode* first = m_pass->first;
    if (!first || !node) return false;
    if (node == first) return true;
    // The walk forward from the first code line considers the first line and
    // every instruction line before the node: the nearest of them that is
    // no skip is the base, the skips after it the chain.
    bool reached = false;  // the base or the first code line
    for (CListNode* n = m_pass->index.previous(node); n && !reached; n = m_pass->index.previous(n)) {
        if (n == first || is_instruction_node(n)) {
            if (is_skip_instruction(n)) {
                chain.skips.push_back(n);
            } else {
                chain.base = n;
                reached = true;
            }
        }
        if (n == first) reached = true;
    }
    // Off the head without meeting the first code line: the node lies before
    // it, and only the walk forward knows the answer.
    if (!reached) return false;
    std::reverse(chain.skips.begin(), chain.skips.end());
    return true;
}

CListNode* CPICPageFixer::node_before(const CAsmLineList& list, const CListNode* node) const {
    return m_pass ? m_pass->index.previous(node) : previous_node(list, node);
}

void CPICPageFixer::recount_labels(CLabelTable& labels, CAsmLineList& list) {
    if (!m_pass) {
        compute_label_addresses(labels, list);
        return;
    }
    // The walk starts at the first code line, as the shifter's.
    compute_label_addresses(labels, list, m_pass->shifter);
    m_pass->first = m_pass->find_first();
}

CListNode* CPICPageFixer::add_page_line_after(CLabelTable& labels, CAsmLineList& list, const std::string& text,
                                              CListNode* after) {
    if (!m_pass) {
        CListNode* node = list.insert_line_after(text, after);
        compute_label_addresses(labels, list);
        return node;
    }
    CListNode* node = m_pass->index.insert_after(text, after);
    if (!node) {
        recount_labels(labels, list);
        return node;
    }
    if (m_pass->find_first() != m_pass->first || !m_pass->shifter.shift(next_node(node), page_line_words()))
        recount_labels(labels, list);
    return node;
}

CListNode* CPICPageFixer::add_page_line_before(CLabelTable& labels, CAsmLineList& list, const std::string& text,
                                               CListNode* node) {
    return add_page_line_after(labels, list, text, node_before(list, node));
}

void CPICPageFixer::drop_page_line(CLabelTable& labels, CAsmLineList& list, CListNode* node) {
    if (!m_pass) {
        list.remove_node(node);
        return;
    }
    const bool shifted = node != m_pass->first && m_pass->shifter.shift(next_node(node), -page_line_words());
    m_pass->index.remove(node);
    if (!shifted) recount_labels(labels, list);
}

void CPICPageFixer::page_line_rewritten(CLabelTable& labels, CAsmLineList& list) {
    if (!m_pass) compute_label_addresses(labels, list);
}

CInsertPoint CPICPageFixer::chain_insert_point(const CGuardChain& chain, int reuse) const {
    const std::size_t n = chain.skips.size();
    if (n <= 2) {
        // The nearest instructions as page_insert_point sees them.
        CListNode* p[3] = {nullptr, nullptr, nullptr};
        for (std::size_t i = 0; i < n; ++i) p[i] = chain.skips[n - 1 - i];
        p[n] = chain.base;
        return page_insert_point(p[0], p[1], p[2], reuse);
    }
    // A longer chain: the same rule as for two skips, past all of them.
    if (is_page_line(chain.base)) return reuse ? CInsertPoint(chain.base) : std::nullopt;
    return chain.base;
}

CListNode* CPICPageFixer::line_after_point(CListNode* point, const CGuardChain& chain, CListNode* node) const {
    if (point) return next_instruction(point);
    return chain.skips.empty() ? node : chain.skips.front();
}

std::optional<std::int32_t> CPICPageFixer::page_of_next_jump(const CListNode* node, std::int32_t address,
                                                             const CLabelTable& labels) const {
    CListNode* jump = next_instruction(node);
    if (is_skip_instruction(jump)) jump = next_instruction(jump);
    if (is_skip_instruction(jump)) jump = next_instruction(jump);
    if (!jump) return std::nullopt;
    const char* operand = nullptr;
    const PicFlow flow = line_flow(text_of(jump), &operand);
    if (flow == PicFlow::call) {
        const std::string name = jump_operand(operand);
        if (const std::optional<long> number = pic_number(name)) return page_base(static_cast<std::int32_t>(*number));
        const CLabel* label = labels.find_label(name.c_str());
        if (!label) return std::nullopt;
        return page_base(label->address());
    }
    if (flow == PicFlow::jump && operand[0] == '$') return page_base(address + relative_jump_distance(operand + 1));
    if (flow == PicFlow::jump) {
        std::optional<std::int32_t> target = labelled_target(jump_operand(operand), labels, text_of(jump));
        if (!target) return std::nullopt;
        return page_base(*target);
    }
    return std::nullopt;
}

int CPICPageFixer::insert_crossing_page(CLabelTable& labels, CAsmLineList& list, CListNode* node,
                                        std::int32_t address) {
    return insert_crossing_line(labels, list, node, address, false);
}

int CPICPageFixer::insert_crossing_line(CLabelTable& labels, CAsmLineList& list, CListNode* node, std::int32_t address,
                                        bool run_on) {
    if (!node || is_page_line(node)) return 0;
    const CGuardChain chain = guard_chain(list, node);
    const PicFlow flow = line_flow(text_of(node));
    CInsertPoint point;
    if (is_skip_instruction(node)) {
        point = chain_insert_point(chain, 0);
    } else if (flow == PicFlow::jump || flow == PicFlow::call) {
        // Also in front of a jump that a page line follows, and in front of
        // the last jump of the code where the code runs on into its page:
        // PCLATH still holds the page the code ran on from, and a jump into
        // its own new page adds no line of its own. A jump elsewhere
        // rewrites this one. A last jump that an org line places is reached
        // only by jumps that selected its page.
        if (run_on || next_instruction(node)) point = chain_insert_point(chain, 0);
    } else {
        point = chain.base;
    }
    if (!point) return 0;
    const std::string line = make_page_line(page_base(address));
    if (CListNode* before = line_after_point(*point, chain, node))
        add_page_line_before(labels, list, line, before);
    else
        add_page_line_after(labels, list, line, *point);
    return page_line_words();
}

int CPICPageFixer::fix_pages(CAsmLineList& list, int) {
    CLabelTable labels;
    std::int32_t address = 0;
    std::int32_t page = 0;
    int count = 0;
    const int page_words = page_line_words();
    // A line of the program's own wrote a page bit since the last jump or
    // call: the next one selects its target's page whatever page the code
    // stands in.
    bool page_written = false;
    const PicCore core = m_page_size == PIC12_PAGE_SIZE ? PicCore::twelve_bit : PicCore::fourteen_bit;

    // Whether a "start" label lies before the line: checked once per line,
    // from the line where the last check stopped.
    bool started = false;
    CListNode* start_scan = next_node(&list);
    auto start_seen_before = [&](CListNode* line) {
        for (; start_scan && start_scan != line; start_scan = next_node(start_scan))
            if (is_start_line(text_of(start_scan))) return true;
        return false;
    };

    // The pass's index and label lines, given up when the pass ends.
    CListNode* line = first_code_line(list);
    CPassState state(list, line);
    compute_label_addresses(labels, list, state.shifter);
    const std::unordered_set<std::string> long_tables = long_head_tables(*this, list);
    struct CPassScope {
        CPassState*& slot;
        ~CPassScope() { slot = nullptr; }
    } scope{m_pass};
    m_pass = &state;

    if (line && !is_instruction_node(line)) line = next_instruction(line);
    while (line) {
        std::optional<std::int32_t> target;
        bool restore = false;
        bool is_call = false;
        // The jump needs its target's page selected even within its own
        // page: PCLATH was set for something else just before.
        bool select_always = false;
        if (!started) started = start_seen_before(line);

        // The code has run on into another page. An org line is no code that
        // runs on: it places what follows, and selects its page itself below.
        const bool org = is_org_line(text_of(line));
        if (started && !org && page != page_base(address)) {
            if (is_page_line(line)) {
                const std::int32_t n = page_line_operand(line);
                if (n == page_base(address)) {
                    page = n;
                } else if (std::optional<std::int32_t> r = page_of_next_jump(line, address, labels)) {
                    page = *r;
                } else {
                    list.set_line(line, make_page_line(page_base(address)));
                    page = page_base(address);
                }
                page_line_rewritten(labels, list);
            } else {
                page = page_base(address);
                const int k = insert_crossing_line(labels, list, line, address, true);
                address += k;
                count += k;
            }
        }

        // The line is read whole only for the operand of a jump or call:
        // its view tells the rest.
        const char* text = text_of(line);
        const CPicLineView view = pic_line_view(line);
        const PicInstruction* row = view.row();
        const PicParsedLine read = row && row->flow != PicFlow::next ? read_pic_line(text) : PicParsedLine{};
        const char* operand_text = nullptr;
        const PicFlow flow = line_flow(read, &operand_text);
        if (flow == PicFlow::call) {
            const std::string operand = jump_operand(operand_text);
            if (const CLabel* label = labels.find_label(operand.c_str()))
                target = label->address();
            else if (const std::optional<long> number = pic_number(operand))
                target = static_cast<std::int32_t>(*number);
            // A table returns with PCLATH set for its entry: the caller's
            // page needs no new selection only where that is page 0 too.
            const bool long_table = long_tables.count(operand) > 0;
            restore = !(address < m_page_size && begins_with(operand.c_str(), "arr") && !long_table &&
                        (!target || *target < m_page_size));
            select_always = long_table ||
                            std::find(m_cycle_counted.begin(), m_cycle_counted.end(), operand) != m_cycle_counted.end();
            is_call = true;
        } else if (flow == PicFlow::jump && operand_text[0] == '$') {
            target = address + relative_jump_distance(operand_text + 1);
        } else if (flow == PicFlow::jump) {
            target = labelled_target(jump_operand(operand_text), labels, text);
        } else if (is_page_line(line)) {
            address += page_words - 1;
        }

        if (target && page_written) {
            select_always = true;
            page_written = false;
        }
        if (view.writes_page_bits(core) && inline_source_line_of(text) >= 0) page_written = true;

        if (org) {
            line = enter_org(labels, list, line, address, page, count);
            continue;
        }

        CListNode* walk_from = line;
        if (target) {
            const std::int32_t tp = target_page_start(address, *target);
            const CGuardChain chain = guard_chain(list, line);
            const bool guarded = !chain.skips.empty();
            if (guarded) restore = true;
            CListNode* q = chain_insert_point(chain, 1).value_or(nullptr);
            if (is_page_line(q)) {
                if (page_line_operand(q) != tp) {
                    if (!guarded && q != node_before(list, line)) {
                        // Moved behind the labels in front of the jump.
                        drop_page_line(labels, list, q);
                        add_page_line_before(labels, list, make_page_line(tp), line);
                    } else {
                        list.set_line(q, make_page_line(tp));
                        page_line_rewritten(labels, list);
                    }
                    if (restore) page = tp;
                    ++count;
                }
            } else if (tp != page_base(address) || select_always) {
                // In front of the jump, or in front of the chain of skips
                // that guards it.
                add_page_line_before(labels, list, make_page_line(tp), line_after_point(q, chain, line));
                address += page_words;
                ++count;
                if (restore) page = tp;
            }
        }

        if (restore) {
            CListNode* next = next_instruction(line);
            const std::int32_t after = page_base(address + 1);
            if (is_page_line(next)) {
                const std::int32_t m = page_line_operand(next);
                if (m == after) {
                    page = m;
                } else if (std::optional<std::int32_t> r = page_of_next_jump(next, address + 1, labels)) {
                    page = *r;
                } else {
                    // The line selects another page than the code it stands
                    // in, whatever the pass believed was selected before it.
                    list.set_line(next, make_page_line(after));
                    page = after;
                }
            } else if (after != page || is_call) {
                walk_from = add_page_line_after(labels, list, make_page_line(after), line);
                address += page_words;
                ++count;
                page = page_base(address);
            }
        }

        address += 1;
        line = next_instruction(walk_from);
    }
    return count;
}
