/*
 * Keeps labels with their code addresses and finds them by the leading word of a text. Each label
 * is a heap object whose pointer is stored in one of two lists, with a hash index beside each list
 * for the look-ups. Adding and finding choose the list by the same prefix test and cut the prefix
 * alike, so a name is sought where it was put.
 */
#include "compiler/codegen/pagefix/label_table.h"

#include <cstring>

namespace {

const char LABEL_PREFIX[] = "label_";
constexpr std::size_t LABEL_PREFIX_LENGTH = sizeof LABEL_PREFIX - 1;

bool is_numbered(const char* text) { return std::strncmp(text, LABEL_PREFIX, LABEL_PREFIX_LENGTH) == 0; }

// The text up to its first blank or control character.
std::string_view name_view(const char* text) {
    // Unsigned, so that bytes from 128 up count as name characters even where plain char is
    // signed.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p > 32) ++p;
    return {text, static_cast<std::size_t>(reinterpret_cast<const char*>(p) - text)};
}

}  // namespace

std::string label_name_of(const char* text) {
    if (!text) return {};
    return std::string(name_view(text));
}

CLabel::CLabel(const char* text, std::int32_t address) : m_name(label_name_of(text).c_str()), m_address(address) {}

CLabelTable::CLabelTable() : m_numbered(kPointerPayload), m_named(kPointerPayload) {}

CLabelTable::~CLabelTable() {
    delete_labels(m_numbered);
    delete_labels(m_named);
}

// The list nodes hold bare pointers, so the labels must be deleted while the nodes still exist.
void CLabelTable::delete_labels(CCountedList& list) {
    for (CListNode* node = next_node(&list); node; node = next_node(node)) delete label_at(node);
}

CLabel* CLabelTable::label_at(const CListNode* node) {
    CLabel* label = nullptr;
    if (node && node->size() >= sizeof label) std::memcpy(&label, node->data(), sizeof label);
    return label;
}

CLabel* CLabelTable::add_to(CCountedList& list, Index& index, const char* text, std::int32_t address) {
    CLabel* label = new CLabel(text, address);
    if (!list.append_copy(&label)) {
        delete label;
        return nullptr;
    }
    // emplace leaves an existing key alone: a second label of the same name joins the list, but
    // look-ups keep returning the first.
    index.emplace(std::string_view(label->name().c_str()), label);
    return label;
}

CLabel* CLabelTable::find_in(const Index& index, const char* text) {
    auto it = index.find(name_view(text));
    return it == index.end() ? nullptr : it->second;
}

CLabel* CLabelTable::add_label(const char* text, std::int32_t address) {
    if (!text) return nullptr;
    if (is_numbered(text)) return add_to(m_numbered, m_numbered_index, text + LABEL_PREFIX_LENGTH, address);
    return add_to(m_named, m_named_index, text, address);
}

CLabel* CLabelTable::find_label(const char* text) const {
    if (!text) return nullptr;
    if (is_numbered(text)) return find_in(m_numbered_index, text + LABEL_PREFIX_LENGTH);
    return find_in(m_named_index, text);
}
