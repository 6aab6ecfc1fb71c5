// The lists of generated assembly lines: the code list of a block or function
// (CAsmLineList), the lines of the whole assembly file (CAsmFileLines), and
// append_lines, which moves a target operation's lines into a list.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/codegen/target/line_array.h"
#include "compiler/support/list.h"

// A counted list of assembly lines. Each node's payload is a pointer (char*)
// to the line's text: a NUL-terminated text with at least two spare bytes
// after the NUL. Inside a list a line normally ends in "\r\n".
//
// Ownership: the list owns its texts as well as its nodes. It makes every
// node itself, with the text it is made with in the node's own block; a text
// that set_line puts in a node comes from ::operator new when the node has
// no room for it. Its destructor frees every text, remove_node frees the
// removed line's text, and insert_after, whose payload points to a pointer
// to a text from ::operator new (char* const*), takes that text over. So a
// text that is in a list is never freed by anyone else: to change a line use
// set_line, to read it line_text. A block that owns a list simply deletes it.
// Nodes leave a list only for another line list (move_lines).
class CAsmLineList : public CCountedList {
public:
    CAsmLineList();
    ~CAsmLineList() override;

    // Appends a copy of the text (its length plus three bytes). 1, or 0 when
    // the list refused the node.
    int add_line(std::string_view text);
    // The same with the suffix copied after the text, in the same block.
    int add_line(std::string_view text, std::string_view suffix);

    // Inserts a copy of the text after the node (at the head for null).
    CListNode* insert_line_after(std::string_view text, CListNode* after);
    // The same for a text from ::operator new, which the list takes over.
    CListNode* insert_after(const void* payload, CListNode* after) override;

    // Unlinks the node and frees it and its text: 1, or 0 when the node is not
    // in the list (nothing is freed then).
    int remove_node(CListNode* node) override;
    // Unlinks the successor of `before` (the head for null) and frees it and
    // its text, without walking the list; the node that now follows `before`.
    CListNode* remove_after(CListNode* before) override;

    // Replaces the node's text by a copy of text (the old one is freed). The
    // node's state, where a reader keeps what it read of the text, goes back
    // to -1.
    void set_line(CListNode* node, std::string_view text);

    // The text of a node of such a list; null for a null node. Inline: the
    // passes over the assembly read every line several times.
    static const char* line_text(const CListNode* node) { return stored_text(node); }

    // Every line's text, in order (for writing the file and for tests).
    std::vector<std::string> texts() const;

private:
    // Every node is the list's own: none is made from a bare payload.
    using CCountedList::append_copy;

    static char* copy_text(std::string_view text);
    // Frees the node's text unless it lies in the node's own block.
    static void free_text(CListNode* node);
    static char* stored_text(const CListNode* node) {
        char* text = nullptr;
        if (node && node->size() >= sizeof text) std::memcpy(&text, node->data(), sizeof text);
        return text;
    }
};

// The lines of the assembly file, built by the back end and the target's file
// operations, each ending in "\r\n". Same ownership as CAsmLineList.
class CAsmFileLines : public CAsmLineList {
public:
    CAsmFileLines() = default;
};

// Moves every line of `from` to the tail of `to`, in order: the nodes change
// lists with their texts, none is copied, and `from` is left empty.
void move_lines(CAsmLineList& to, CAsmLineList& from);

// Removes every line whose text begins with the prefix (case-sensitive), in
// one walk.
void remove_lines_beginning_with(CAsmLineList& list, std::string_view prefix);

// Appends a text of one or more lines, each ending in "\r\n", as one list
// line each (a target operation of several lines joined into one text).
void add_each_line(CAsmLineList& list, std::string_view text);

// Moves the lines of a target operation's result to the tail of the list, in
// order, and frees the array:
//  - when keep_bank is 0, a line whose first six characters are "\tbank "
//    (tab, bank, one blank; case-sensitive) is dropped;
//  - otherwise the suffix (when not null) is added to the line, which then
//    becomes the list's.
// Callers pass the suffix "\r\n" for lines without line ends and null for
// lines that carry their own. Result 1, or 0 for a null array (nothing
// appended); an empty array gives 1.
int append_lines(CAsmLineList& list, CLineArrayPtr lines, const char* suffix, int keep_bank);
