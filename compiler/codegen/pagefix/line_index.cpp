/*
 * Keeps two records of a line list up to date while lines come and go, so that neither needs a new
 * walk over the whole list. The line index maps each node to its predecessor and patches the
 * neighbour at every insertion or removal. The label shifter stores label lines in list order,
 * split into segments at org lines, and moves addresses within one segment. It has to be built
 * before it can shift.
 */
#include "compiler/codegen/pagefix/line_index.h"

#include <string>

#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/codegen/pagefix/asm_analyser.h"
#include "compiler/codegen/pagefix/asm_text.h"
#include "compiler/codegen/pagefix/label_table.h"

using namespace asm_text;

namespace {

// A line that compute_label_addresses takes for a label: its first character
// is neither ';' nor a blank.
bool is_label_text(const char* text) { return text[0] != ';' && is_above_blank(text[0]); }

}  // namespace

// ---------------------------------------------------------------- CLineIndex

CLineIndex::CLineIndex(CAsmLineList& list) : m_list(list) {
    m_previous.reserve(static_cast<std::size_t>(list.count()) + 64);
    CListNode* before = nullptr;
    for (CListNode* node = next_node(&list); node; node = next_node(node)) {
        m_previous.set(node, before);
        before = node;
    }
}

CListNode* CLineIndex::previous(const CListNode* node) const {
    if (!node) return nullptr;
    CListNode* const* before = m_previous.find(node);
    return before ? *before : nullptr;
}

CListNode* CLineIndex::insert_after(std::string_view text, CListNode* after) {
    CListNode* node = m_list.insert_line_after(text, after);
    if (!node) return nullptr;
    m_previous.set(node, after);
    if (CListNode* next = next_node(node)) m_previous.set(next, node);
    return node;
}

CListNode* CLineIndex::remove(CListNode* node) {
    if (!node) return nullptr;
    CListNode* const* found = m_previous.find(node);
    if (!found) return nullptr;
    // Copied out first, because erase may move slots and found points into one. A stored null
    // means the node is the head; a missing entry means it is unknown.
    CListNode* before = *found;
    m_previous.erase(node);
    CListNode* next = m_list.remove_after(before);
    if (next) m_previous.set(next, before);
    return next;
}

// ---------------------------------------------------------------- CLabelShifter

void CLabelShifter::start() {
    m_entries.clear();
    m_ordinal.clear();
    m_segment_start = 0;
}

void CLabelShifter::add_org() {
    // Entries 0 and 1 before an org line get segment_end 2; entries 2 and 3 after it get 4 when
    // finish closes the last segment.
    for (std::size_t i = m_segment_start; i < m_entries.size(); ++i) m_entries[i].segment_end = m_entries.size();
    m_segment_start = m_entries.size();
}

void CLabelShifter::add_label_line(const CListNode* node, CLabel* label, std::int32_t address) {
    if (!label) return;
    m_ordinal.set(node, m_entries.size());
    m_entries.push_back(CEntry{label, address, false, 0});
}

void CLabelShifter::finish() {
    add_org();
    CNodeMap<bool, CLabel> seen;
    seen.reserve(m_entries.size());
    // Backwards, so the first sight of a label is its last line: with lines at entries 1 and 4,
    // only entry 4 sets the address.
    for (std::size_t i = m_entries.size(); i-- > 0;) {
        m_entries[i].sets_label = !seen.find(m_entries[i].label);
        seen.set(m_entries[i].label, true);
    }
}

void CLabelShifter::build(const CAsmAnalyser& analyser, const CLabelTable& labels, CListNode* first) {
    start();
    std::int32_t address = 0;
    // The same walk and count as compute_label_addresses.
    for (CListNode* node = first; node; node = analyser.next_significant_line(node)) {
        const char* text = text_of(node);
        if (is_blank_or_end(text[0])) {
            if (begins_with_nocase(text, "\torg")) {
                address = read_address(skip_blanks(text + 4));
                add_org();
                continue;
            }
            address += analyser.line_words(node);
            continue;
        }
        add_label_line(node, labels.find_label(text), address);
    }
    finish();
}

bool CLabelShifter::shift(const CListNode* from, std::int32_t words) {
    for (const CListNode* node = from; node; node = next_node(node)) {
        const char* text = text_of(node);
        // An org line sets the count itself, so labels behind it do not move.
        if (begins_with_nocase(text, "\torg")) return true;
        if (!is_label_text(text)) continue;
        const std::size_t* ordinal = m_ordinal.find(node);
        if (!ordinal) return false;
        const std::size_t end = m_entries[*ordinal].segment_end;
        for (std::size_t i = *ordinal; i < end; ++i) {
            CEntry& entry = m_entries[i];
            entry.address += words;
            // An earlier duplicate line moves its own entry only; writing the label would
            // overwrite the address its last line gave.
            if (entry.sets_label) entry.label->set_address(entry.address);
        }
        return true;
    }
    return true;
}
