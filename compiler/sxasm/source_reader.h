// What the SX assembler reads and writes besides code: the assembly file as a
// list of lines, one listing line, and the table of EQU names.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "compiler/support/list.h"
#include "compiler/support/str.h"

class CBinStream;

// The lines of an assembly file, line ends removed, in file order: each
// payload is a text the list owns (freed with the list). A line that begins
// with blanks begins with one tab instead.
using CAsmSourceLines = CPointerList;

// The text of a node of such a list ("" for a null node).
const char* source_line_text(const CListNode* node);

// The largest assembly file read.
inline constexpr std::int64_t MAX_ASM_SOURCE_BYTES = 64 * 1024 * 1024;

// The lines of the file, or null when it cannot be opened or read, or is no
// ordinary file or a larger one (after a box titled "Assembler error" naming
// the path).
std::unique_ptr<CAsmSourceLines> read_asm_source(const char* path);
// The same lines from a text already in memory.
std::unique_ptr<CAsmSourceLines> split_asm_source(const char* text, std::size_t length);

// The value that stands for "no address" or "no word" in a listing line.
inline constexpr std::uint16_t LISTING_NONE = 0xFFFF;

// One listing line: the address as four hex digits, a blank, the word's low
// 12 bits as three hex digits, two blanks, the text, CR LF; four or three
// blanks where address or word is LISTING_NONE. Nothing with a null stream.
void write_listing_line(CBinStream* out, const char* text, std::uint16_t word, std::uint16_t address);
// The same line appended to a text.
void append_listing_line(std::string& out, const char* text, std::uint16_t word, std::uint16_t address);

// One EQU line: its name and value.
struct CEquEntry {
    CStr name;
    std::uint16_t value = 0;
};

// The EQU names in the order of their lines; the table owns its entries.
class CEquTable {
public:
    CEquTable();
    ~CEquTable();
    CEquTable(const CEquTable&) = delete;
    CEquTable& operator=(const CEquTable&) = delete;

    // Takes the entry over.
    void append(CEquEntry* entry);
    void append(const char* name, std::uint16_t value);
    // The first entry whose name equals the text exactly, or null.
    const CEquEntry* find(const char* name) const;

    CListNode* first() const { return m_entries.head(); }
    static const CEquEntry* entry_at(const CListNode* node);

private:
    CCountedList m_entries;
};
