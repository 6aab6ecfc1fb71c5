// What a page-fixing pass keeps about the line list so that it never walks
// the whole list for one line: the predecessor of every node, kept in step
// with the lines the pass inserts and removes (CLineIndex), and the label
// lines with their addresses, moved by the words of a page line inserted or
// removed in front of them instead of being counted anew (CLabelShifter).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

class CAsmAnalyser;
class CAsmLineList;
class CLabel;
class CLabelTable;
class CListNode;

// The predecessor of every node of a list. Every insertion and removal while
// the index is in use must go through insert_after and remove (set_line may
// still rewrite a text in place).
class CLineIndex {
public:
    explicit CLineIndex(CAsmLineList& list);

    // The node before the given one; null for null, the head, or a node that
    // is not in the list (as CAsmAnalyser::previous_node).
    CListNode* previous(const CListNode* node) const;
    // Inserts a copy of the text after the node (at the head for null), as
    // CAsmLineList::insert_line_after; the new node.
    CListNode* insert_after(std::string_view text, CListNode* after);
    // Removes the node (which must be in the list) and frees it and its text.
    // The node that followed it.
    CListNode* remove(CListNode* node);

    std::size_t size() const { return m_previous.size(); }

private:
    CAsmLineList& m_list;
    std::unordered_map<const CListNode*, CListNode*> m_previous;
};

// The label lines that CAsmAnalyser::compute_label_addresses gives addresses,
// in list order, each with the address the count reached there, and for each
// label the line that sets its address (its last line of that name).
class CLabelShifter {
public:
    // Reads the lines from `first` (the first code line) on as
    // compute_label_addresses does; to be called right after it, with the
    // labels it filled.
    void build(const CAsmAnalyser& analyser, const CLabelTable& labels, CListNode* first);
    // `words` instruction words were inserted (negative: removed) right in
    // front of `from` (null: at the end of the list): every label line from
    // the first one at or after `from` up to the next org line moves by them,
    // and the labels they set take their new addresses. False (nothing
    // changed) when a label line is met that the shifter does not know; the
    // caller must then count every address anew.
    bool shift(const CListNode* from, std::int32_t words);

    std::size_t label_lines() const { return m_entries.size(); }

private:
    struct CEntry {
        CLabel* label;
        std::int32_t address;
        bool sets_label;           // the last line of the label's name
        std::size_t segment_end;   // the first entry after the next org line
    };
    std::vector<CEntry> m_entries;
    std::unordered_map<const CListNode*, std::size_t> m_ordinal;
};
