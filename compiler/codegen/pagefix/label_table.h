// The labels of an assembly text with their code addresses, as a page fixer
// counts them during one pass.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "compiler/support/list.h"
#include "compiler/support/str.h"

// One label: its name (the label text up to its first blank or control
// character) and the instruction word it stands at.
class CLabel {
public:
    CLabel(const char* text, std::int32_t address);
    virtual ~CLabel() = default;
    CLabel(const CLabel&) = delete;
    CLabel& operator=(const CLabel&) = delete;

    const CStr& name() const { return m_name; }
    std::int32_t address() const { return m_address; }
    void set_address(std::int32_t address) { m_address = address; }

private:
    CStr m_name;
    std::int32_t m_address;
};

// Compiler labels ("label_" and four digits) are kept by their number text in
// one list, every other label in a second list. The table owns its labels.
class CLabelTable {
public:
    CLabelTable();
    ~CLabelTable();
    CLabelTable(const CLabelTable&) = delete;
    CLabelTable& operator=(const CLabelTable&) = delete;

    // A text that begins with "label_" (case-sensitive) goes into the numbered
    // list as the text after those six characters, any other text into the
    // named list.
    CLabel* add_label(const char* text, std::int32_t address);  // the new label, or null
    // The label whose name the text (for "label_" texts: the text after
    // "label_") begins with, followed by a blank, a control character or the
    // end; the first such label in list order. Null when there is none.
    CLabel* find_label(const char* text) const;

    const CCountedList& numbered() const { return m_numbered; }
    const CCountedList& named() const { return m_named; }

    static CLabel* label_at(const CListNode* node);

private:
    // Keyed by views of the labels' own names, which never change.
    using Index = std::unordered_map<std::string_view, CLabel*>;
    static CLabel* add_to(CCountedList& list, Index& index, const char* text, std::int32_t address);
    static CLabel* find_in(const Index& index, const char* text);
    static void delete_labels(CCountedList& list);

    CCountedList m_numbered;
    CCountedList m_named;
    // The first label of each name in list order, so that a look-up does not
    // walk the list: a label's name holds no blank or control character, so
    // "name is a prefix of the text followed by a blank" is "name equals the
    // text up to its first blank".
    Index m_numbered_index;
    Index m_named_index;
};

// The text up to its first character of code 32 or below.
std::string label_name_of(const char* text);
