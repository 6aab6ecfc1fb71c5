#include "compiler/codegen/lines/asm_line_list.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "compiler/support/str.h"

namespace {

// Line texts that leave their node's block come from the C++ heap, whose
// small blocks cost the program far less than the C heap's.
void free_block(char* text) { ::operator delete(text); }

// The room a line node has for its text, after the node itself.
struct CTextRoom {
    std::size_t bytes;
};

// The node of a line: one heap block holding the node and, after it, the
// text it was made with (a compile makes and drops one for every line). Its
// payload points to that text, or to a text from ::operator new that
// set_line or insert_after gave it.
class CAsmLineNode final : public CListNode {
public:
    // A node whose payload points to its room (the text there is not set).
    explicit CAsmLineNode(std::size_t room) : CListNode(nullptr, sizeof(char*)), m_room(room) {
        char* text = this->room();
        std::memcpy(data(), &text, sizeof text);
    }

    char* room() { return reinterpret_cast<char*>(this) + sizeof(CAsmLineNode); }
    std::size_t room_size() const { return m_room; }

    static void* operator new(std::size_t size, CTextRoom room) noexcept {
        return ::operator new(size + room.bytes, std::nothrow);
    }
    static void operator delete(void* block, CTextRoom) noexcept { ::operator delete(block); }
    static void operator delete(void* block) noexcept { ::operator delete(block); }

private:
    std::size_t m_room;
};

// Every node of a line list is one of the list's own.
CAsmLineNode* line_node(CListNode* node) { return static_cast<CAsmLineNode*>(node); }

// A new node holding the text and the suffix after it, with the NUL and two
// more bytes, as every assembly line has; null when there is no memory.
CAsmLineNode* new_line_node(std::string_view text, std::string_view suffix = {}) {
    const std::size_t size = text.size() + suffix.size();
    auto* node = new (CTextRoom{size + 3}) CAsmLineNode(size + 3);
    if (!node) return nullptr;
    char* room = node->room();
    if (!text.empty()) std::memcpy(room, text.data(), text.size());
    if (!suffix.empty()) std::memcpy(room + text.size(), suffix.data(), suffix.size());
    room[size] = '\0';
    return node;
}

}  // namespace

CAsmLineList::CAsmLineList() : CCountedList(kPointerPayload) {}

CAsmLineList::~CAsmLineList() {
    for (CListNode* node = m_head; node; node = node->next()) free_text(node);
}

void CAsmLineList::free_text(CListNode* node) {
    char* text = stored_text(node);
    if (text != line_node(node)->room()) free_block(text);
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
    CAsmLineNode* node = new_line_node(text);
    if (!node) return 0;
    CCountedList::add_node(node);
    return 1;
}

int CAsmLineList::add_line(std::string_view text, std::string_view suffix) {
    CAsmLineNode* node = new_line_node(text, suffix);
    if (!node) return 0;
    CCountedList::add_node(node);
    return 1;
}

CListNode* CAsmLineList::insert_line_after(std::string_view text, CListNode* after) {
    CAsmLineNode* node = new_line_node(text);
    if (!node) return nullptr;
    return link_after(node, after);
}

CListNode* CAsmLineList::insert_after(const void* payload, CListNode* after) {
    char* text = nullptr;
    if (payload) std::memcpy(&text, payload, sizeof text);
    // The list takes the text over: its copy goes into the node.
    CAsmLineNode* node = new_line_node(text ? std::string_view(text) : std::string_view());
    if (!node) return nullptr;
    if (!text) {
        char* none = nullptr;
        std::memcpy(node->data(), &none, sizeof none);
    }
    free_block(text);
    return link_after(node, after);
}

int CAsmLineList::remove_node(CListNode* node) {
    char* text = stored_text(node);
    const bool own = node && text != line_node(node)->room();
    if (!CCountedList::remove_node(node)) return 0;
    if (own) free_block(text);
    return 1;
}

CListNode* CAsmLineList::remove_after(CListNode* before) {
    CListNode* node = before ? before->next() : m_head;
    if (!node) return nullptr;
    free_text(node);
    return CCountedList::remove_after(before);
}

void CAsmLineList::set_line(CListNode* node, std::string_view text) {
    if (!node || node->size() < sizeof(char*)) return;
    CAsmLineNode* line = line_node(node);
    char* old = stored_text(node);
    char* room = line->room();
    char* copy = room;
    if (text.size() + 3 <= line->room_size()) {
        // The node's own room holds it (the text may lie there already).
        if (!text.empty()) std::memmove(room, text.data(), text.size());
        room[text.size()] = '\0';
    } else {
        copy = copy_text(text);
        if (!copy) return;
    }
    if (old != room) free_block(old);
    std::memcpy(node->data(), &copy, sizeof copy);
    // The state holds what a reader kept of the old text (pic_line_view).
    node->set_state(-1);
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
