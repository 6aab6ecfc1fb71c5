#include "compiler/codegen/lines/asm_line_list.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "compiler/support/str.h"

namespace {

// Line texts come from the C++ heap, whose small blocks cost the program far
// less than the C heap's: a compile makes and drops one for every line.
void free_text(char* text) { ::operator delete(text); }

}  // namespace

CAsmLineList::CAsmLineList() : CCountedList(kPointerPayload) {}

CAsmLineList::~CAsmLineList() {
    for (CListNode* node = m_head; node; node = node->next()) free_text(stored_text(node));
}


char* CAsmLineList::copy_text(std::string_view text) {
    // Room for the text, its NUL and two more bytes, as every assembly line has.
    char* block = static_cast<char*>(::operator new(text.size() + 3, std::nothrow));
    if (!block) return nullptr;
    if (!text.empty()) std::memcpy(block, text.data(), text.size());
    block[text.size()] = '\0';
    return block;
}

int CAsmLineList::add_line(std::string_view text) {
    char* copy = copy_text(text);
    if (!copy) return 0;
    if (!append_copy(&copy)) {
        free_text(copy);
        return 0;
    }
    return 1;
}

int CAsmLineList::add_line(std::string_view text, std::string_view suffix) {
    // As add_line, the suffix copied after the text.
    char* copy = static_cast<char*>(::operator new(text.size() + suffix.size() + 3, std::nothrow));
    if (!copy) return 0;
    if (!text.empty()) std::memcpy(copy, text.data(), text.size());
    if (!suffix.empty()) std::memcpy(copy + text.size(), suffix.data(), suffix.size());
    copy[text.size() + suffix.size()] = '\0';
    if (!append_copy(&copy)) {
        free_text(copy);
        return 0;
    }
    return 1;
}

CListNode* CAsmLineList::insert_line_after(std::string_view text, CListNode* after) {
    char* copy = copy_text(text);
    if (!copy) return nullptr;
    return insert_after(&copy, after);
}

int CAsmLineList::remove_node(CListNode* node) {
    char* text = stored_text(node);
    if (!CCountedList::remove_node(node)) return 0;
    free_text(text);
    return 1;
}

CListNode* CAsmLineList::remove_after(CListNode* before) {
    CListNode* node = before ? before->next() : m_head;
    if (!node) return nullptr;
    char* text = stored_text(node);
    CListNode* next = CCountedList::remove_after(before);
    free_text(text);
    return next;
}

void CAsmLineList::set_line(CListNode* node, std::string_view text) {
    if (!node || node->size() < sizeof(char*)) return;
    char* copy = copy_text(text);
    if (!copy) return;
    free_text(stored_text(node));
    // Written in place, so that the node keeps its state.
    std::memcpy(node->data(), &copy, sizeof copy);
}

std::vector<std::string> CAsmLineList::texts() const {
    std::vector<std::string> out;
    for (CListNode* node = m_head; node; node = node->next()) {
        const char* text = stored_text(node);
        out.emplace_back(text ? text : "");
    }
    return out;
}

int append_lines(CAsmLineList& list, CLineArrayPtr lines, const char* suffix, int keep_bank) {
    if (!lines) return 0;
    for (std::string& line : lines->lines()) {
        if (!keep_bank && compare_prefix(line.c_str(), "\tbank ", 6) == 0) continue;
        list.add_line(line, suffix ? std::string_view(suffix) : std::string_view());
    }
    return 1;
}

void add_each_line(CAsmLineList& list, std::string_view text) {
    while (!text.empty()) {
        const std::size_t end = text.find("\r\n");
        const std::size_t length = end == std::string_view::npos ? text.size() : end + 2;
        list.add_line(text.substr(0, length));
        text.remove_prefix(length);
    }
}

void move_lines(CAsmLineList& to, CAsmLineList& from) {
    if (&to == &from) return;
    CListNode* node = from.head();
    from.set_head(nullptr);  // `to` takes the nodes over, and their texts with them
    while (node) {
        CListNode* next = node->next();
        to.add_node(node);
        node = next;
    }
}

void remove_lines_beginning_with(CAsmLineList& list, std::string_view prefix) {
    CListNode* before = nullptr;
    CListNode* node = next_node(&list);
    while (node) {
        const char* text = CAsmLineList::line_text(node);
        if (text && std::string_view(text).substr(0, prefix.size()) == prefix) {
            node = list.remove_after(before);
        } else {
            before = node;
            node = next_node(node);
        }
    }
}
