#include "compiler/sxasm/source_reader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "compiler/support/binstream.h"
#include "platform/file.h"
#include "platform/ui.h"

const char* source_line_text(const CListNode* node) {
    const char* text = static_cast<const char*>(CPointerList::pointer_at(node));
    return text ? text : "";
}

namespace {

// A heap copy of one line; leading blanks (and the tabs among them) become one tab.
char* copy_line(const char* begin, const char* end) {
    if (begin < end && *begin == ' ') {
        while (begin < end && (*begin == ' ' || *begin == '\t')) ++begin;
        std::size_t n = static_cast<std::size_t>(end - begin);
        char* text = static_cast<char*>(std::malloc(n + 2));
        if (!text) return nullptr;
        text[0] = '\t';
        std::memcpy(text + 1, begin, n);
        text[n + 1] = '\0';
        return text;
    }
    std::size_t n = static_cast<std::size_t>(end - begin);
    char* text = static_cast<char*>(std::malloc(n + 1));
    if (!text) return nullptr;
    std::memcpy(text, begin, n);
    text[n] = '\0';
    return text;
}

// Ends a line: any control character but the tab.
bool ends_line(char c) { return static_cast<unsigned char>(c) < 32 && c != '\t'; }

}  // namespace

std::unique_ptr<CAsmSourceLines> split_asm_source(const char* text, std::size_t length) {
    auto lines = std::make_unique<CAsmSourceLines>();
    const char* p = text;
    const char* end = text + length;
    while (p < end) {
        const char* start = p;
        while (p < end && !ends_line(*p)) ++p;
        lines->append_pointer(copy_line(start, p));
        if (p == end) break;
        // CR LF, LF and CR alone each end one line, so that an empty line
        // reads the same whichever line ends the file uses.
        const char ended = *p++;
        if (ended == '\r' && p < end && *p == '\n') ++p;
    }
    return lines;
}

std::unique_ptr<CAsmSourceLines> read_asm_source(const char* path) {
    std::string content;
    const std::string name = path ? path : "";
    std::string refusal;
    switch (platform::read_regular_file(name, content, MAX_ASM_SOURCE_BYTES)) {
    case platform::ReadResult::Ok: break;
    case platform::ReadResult::NotRegular:
        // A device or a pipe could be read for ever.
        refusal = "The assembly file '" + name + "' is not an ordinary file";
        break;
    case platform::ReadResult::TooLarge:
        refusal = "The assembly file '" + name + "' is larger than " + std::to_string(MAX_ASM_SOURCE_BYTES) + " bytes";
        break;
    default: refusal = "Can't find input file '" + name + "'"; break;
    }
    if (!refusal.empty()) {
        platform::message_box(refusal, "Assembler error", platform::MessageIcon::Stop);
        return nullptr;
    }
    // A NUL inside the file ends a line like any other control character; the
    // text is read only up to its length.
    return split_asm_source(content.data(), content.size());
}

void append_listing_line(std::string& out, const char* text, std::uint16_t word, std::uint16_t address) {
    char field[8];
    if (address == LISTING_NONE)
        out += "    ";
    else {
        std::snprintf(field, sizeof field, "%04X", static_cast<unsigned>(address));
        out.append(field, 4);
    }
    out += ' ';
    if (word == LISTING_NONE)
        out += "   ";
    else {
        std::snprintf(field, sizeof field, "%04X", static_cast<unsigned>(word));
        out.append(field + 1, 3);
    }
    out += "  ";
    if (text) out += text;
    out += "\r\n";
}

void write_listing_line(CBinStream* out, const char* text, std::uint16_t word, std::uint16_t address) {
    if (!out) return;
    std::string line;
    append_listing_line(line, text, word, address);
    out->write_bytes(line.data(), line.size());
}

CEquTable::CEquTable() : m_entries(kPointerPayload) {}

CEquTable::~CEquTable() {
    for (CListNode* node = m_entries.head(); node; node = node->next()) delete entry_at(node);
}

void CEquTable::append(CEquEntry* entry) {
    if (!m_entries.append_copy(&entry)) delete entry;
}

void CEquTable::append(const char* name, std::uint16_t value) {
    auto* entry = new CEquEntry;
    entry->name.assign(name);
    entry->value = value;
    append(entry);
}

const CEquEntry* CEquTable::find(const char* name) const {
    for (CListNode* node = m_entries.head(); node; node = node->next()) {
        const CEquEntry* e = entry_at(node);
        if (e->name.equals(name)) return e;
    }
    return nullptr;
}

const CEquEntry* CEquTable::entry_at(const CListNode* node) {
    return node ? *static_cast<CEquEntry* const*>(node->data()) : nullptr;
}
