// What a page-fixing pass keeps about the line list so that it never walks
// the whole list for one line: the predecessor of every node, kept in step
// with the lines the pass inserts and removes (CLineIndex), and the label
// lines with their addresses, moved by the words of a page line inserted or
// removed in front of them instead of being counted anew (CLabelShifter).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

class CAsmAnalyser;
class CAsmLineList;
class CLabel;
class CLabelTable;
class CListNode;

// A map from the nodes of a list (or other heap objects) to values,
// open-addressed in one array: a pass builds one for every line of the
// program, where a node-based map would allocate once per line.
template <typename Value, typename Key = CListNode>
class CNodeMap {
public:
    void reserve(std::size_t count) {
        std::size_t capacity = 16;
        while (capacity < 2 * count) capacity *= 2;
        if (capacity > m_slots.size()) rehash(capacity);
    }
    void clear() {
        for (Slot& slot : m_slots) slot.key = nullptr;
        m_size = 0;
    }
    std::size_t size() const { return m_size; }
    const Value* find(const Key* key) const {
        if (!key || m_slots.empty()) return nullptr;
        for (std::size_t i = home(key);; i = (i + 1) & mask()) {
            if (m_slots[i].key == key) return &m_slots[i].value;
            if (!m_slots[i].key) return nullptr;
        }
    }
    // Sets the key's value, adding the key when it is new.
    void set(const Key* key, Value value) {
        if (2 * (m_size + 1) > m_slots.size()) rehash(m_slots.empty() ? 16 : 2 * m_slots.size());
        std::size_t i = home(key);
        while (m_slots[i].key && m_slots[i].key != key) i = (i + 1) & mask();
        if (!m_slots[i].key) ++m_size;
        m_slots[i] = Slot{key, value};
    }
    void erase(const Key* key) {
        if (!key || m_slots.empty()) return;
        std::size_t i = home(key);
        while (m_slots[i].key != key) {
            if (!m_slots[i].key) return;
            i = (i + 1) & mask();
        }
        // Moves back the entries of the run after the hole that may no
        // longer be reached past it.
        for (std::size_t j = (i + 1) & mask(); m_slots[j].key; j = (j + 1) & mask()) {
            const std::size_t h = home(m_slots[j].key);
            const bool stays = i <= j ? (i < h && h <= j) : (i < h || h <= j);
            if (stays) continue;
            m_slots[i] = m_slots[j];
            i = j;
        }
        m_slots[i].key = nullptr;
        --m_size;
    }

private:
    struct Slot {
        const Key* key;
        Value value;
    };
    std::size_t mask() const { return m_slots.size() - 1; }
    std::size_t home(const Key* key) const {
        // Keys are heap blocks: the low bits say little.
        const std::uint64_t bits = reinterpret_cast<std::uintptr_t>(key);
        return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> 32) & mask();
    }
    void rehash(std::size_t capacity) {
        std::vector<Slot> old(capacity, Slot{nullptr, Value{}});
        old.swap(m_slots);
        m_size = 0;
        for (const Slot& slot : old)
            if (slot.key) set(slot.key, slot.value);
    }

    std::vector<Slot> m_slots;
    std::size_t m_size = 0;
};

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
    CNodeMap<CListNode*> m_previous;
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

    // The steps of build, for a walk that counts the addresses itself
    // (CAsmAnalyser::compute_label_addresses): start, then every org line and
    // every label line the walk meets, in order, then finish.
    void start();
    void add_org();
    void add_label_line(const CListNode* node, CLabel* label, std::int32_t address);
    void finish();

    std::size_t label_lines() const { return m_entries.size(); }

private:
    struct CEntry {
        CLabel* label;
        std::int32_t address;
        bool sets_label;          // the last line of the label's name
        std::size_t segment_end;  // the first entry after the next org line
    };
    std::vector<CEntry> m_entries;
    std::size_t m_segment_start = 0;  // the first entry after the last org line
    CNodeMap<std::size_t> m_ordinal;
};
