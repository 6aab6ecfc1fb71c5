/*
 * Walks the finished lines twice: first to collect the labels, then to count addresses and cut the
 * code into pieces, each a run of words with a description. An org line, or a label that begins
 * another stretch, closes the open piece. The first label after an org line is looked up among the
 * placed functions, and its address is tested against the chip's size, the closed pieces and the
 * highest word reached so far. The walk goes on after a refusal, so later functions are reported
 * too.
 */
#include "compiler/codegen/check/placed_code.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/codegen/pagefix/asm_analyser.h"
#include "compiler/codegen/pagefix/asm_text.h"
#include "compiler/support/diagnostics.h"
#include "compiler/support/str.h"

using namespace asm_text;

namespace {

// A stretch of code laid out one word after another, and what it is.
struct CPiece {
    std::int32_t start = 0;
    std::int32_t end = 0;  // the word after its last
    std::string what;
};

std::string hex_word(std::int32_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(address));
    return text;
}

// The character after `org` must be a blank or the end, so a longer word that merely begins with
// it does not count.
bool is_org_line(const char* text) { return begins_with_nocase(text, "\torg") && is_blank_or_end(text[4]); }

std::string label_of(const char* text) { return std::string(text, skip_word(text)); }

class CPlacedCheck {
public:
    CPlacedCheck(const CAsmLineList& file, const CAsmAnalyser& analyser, const std::vector<CLaidOutFunction>& functions,
                 std::uint32_t usable_words, const char* chip_name)
        : m_file(file), m_analyser(analyser), m_functions(functions), m_usable(usable_words), m_chip(chip_name) {}

    bool run();

private:
    // What code that begins at the label is ("" when the label begins no
    // new stretch: a label inside a function's code).
    std::string what_begins_at(const std::string& label) const;
    const CLaidOutFunction* placed_function_of(const std::string& label) const;
    // The refusal of the function at the address, or "" when it may go there.
    std::string fault(std::int32_t address) const;
    void close_piece();

    const CAsmLineList& m_file;
    const CAsmAnalyser& m_analyser;
    const std::vector<CLaidOutFunction>& m_functions;
    const std::uint32_t m_usable;
    const char* const m_chip;
    // Filled by the first pass before any piece is named, because what_begins_at() must know of a
    // `__code` label that may stand further down the file.
    std::set<std::string> m_labels;
    std::vector<CPiece> m_pieces;
    // Words before the first org line or recognised label are put down to the reset vector.
    CPiece m_piece{0, 0, "the reset vector"};
    // An org line back to a lower address does not lower this.
    std::int32_t m_reached = 0;  // the word after the highest word laid out so far
};

std::string CPlacedCheck::what_begins_at(const std::string& label) const {
    if (label == "start" || label == "start__code") return "the start-up code";
    for (const CLaidOutFunction& f : m_functions) {
        // Drops the first character of the assembly name, so `_f` is shown as 'f'. The name must
        // not be empty, as substr(1) would throw.
        const std::string plain = "'" + f.name.substr(1) + "'";
        if (label == f.name + "__code") return "the code of " + plain;
        // A function's own label is the jump into it where its code has a
        // label of its own elsewhere; right after that label, it is its code.
        if (label == f.name) {
            if (!m_labels.count(f.name + "__code") || m_piece.what == "the code of " + plain)
                return "the code of " + plain;
            return "the entry jump of " + plain;
        }
    }
    return {};
}

const CLaidOutFunction* CPlacedCheck::placed_function_of(const std::string& label) const {
    for (const CLaidOutFunction& f : m_functions)
        if (f.address && (label == f.name || label == f.name + "__code")) return &f;
    return nullptr;
}

// The first test that fits words the refusal: chip size, then a named piece, then the highest
// word. The last one catches gaps: with pieces at words 0 to 9 and 0x100 to 0x11F, a function at
// 0x50 lies in neither, yet it is below m_reached (0x120) and is refused.
std::string CPlacedCheck::fault(std::int32_t address) const {
    const std::string location = "Location of '" + std::to_string(address) + "' already occupied or not valid: ";
    if (address >= static_cast<std::int32_t>(m_usable))
        return location + "the " + m_chip + " has room for code up to word " +
               hex_word(static_cast<std::int32_t>(m_usable) - 1);
    for (const CPiece& p : m_pieces)
        if (address >= p.start && address < p.end)
            return location + "words " + hex_word(p.start) + " to " + hex_word(p.end - 1) + " hold " + p.what;
    if (address < m_reached)
        return location + "the code written before it runs on to word " + hex_word(m_reached - 1) +
               ", and a function is laid out after the functions defined before it";
    return {};
}

// Drops a piece without words, such as the one between an org line and the function label right
// after it. m_piece stays as it was, so the caller must replace it at once or the same piece would
// be stored again.
void CPlacedCheck::close_piece() {
    if (m_piece.end > m_piece.start) m_pieces.push_back(m_piece);
}

bool CPlacedCheck::run() {
    CListNode* first = m_analyser.first_code_line(m_file);
    for (CListNode* node = first; node; node = m_analyser.next_significant_line(node))
        if (!is_blank_or_end(text_of(node)[0])) m_labels.insert(label_of(text_of(node)));
    bool ok = true;
    bool after_org = false;
    std::int32_t address = 0;
    for (CListNode* node = first; node; node = m_analyser.next_significant_line(node)) {
        const char* text = text_of(node);
        if (is_blank_or_end(text[0])) {
            if (is_org_line(text)) {
                // Closed before the new address takes effect, so that fault() finds the code in
                // front of this line among the pieces.
                close_piece();
                address = read_address(skip_blanks(text + 4));
                m_piece = CPiece{address, address, "code"};
                after_org = true;
                continue;
            }
            address += m_analyser.line_words(node);
            m_piece.end = address;
            m_reached = std::max(m_reached, address);
            continue;
        }
        const std::string label = label_of(text);
        if (after_org) {
            after_org = false;
            // The org line the writer put in front of the function.
            const CLaidOutFunction* f = placed_function_of(label);
            // When the org line gives another address than the function's own, no test is made.
            if (f && static_cast<std::int32_t>(*f->address) == m_piece.start) {
                const std::string refusal = fault(static_cast<std::int32_t>(*f->address));
                if (!refusal.empty()) {
                    report_error(f->line >= 0 ? f->line : -2, message_ring().put_text(refusal.c_str()));
                    ok = false;
                }
            }
        }
        std::string what = what_begins_at(label);
        // A label inside a function, or a second label of the same stretch, leaves the piece open.
        // Label lines add no words, so a new piece begins at the current address.
        if (what.empty() || what == m_piece.what) continue;
        close_piece();
        m_piece = CPiece{address, address, std::move(what)};
    }
    return ok;
}

}  // namespace

bool check_placed_functions(const CAsmLineList& file, const CAsmAnalyser& analyser,
                            const std::vector<CLaidOutFunction>& functions, std::uint32_t usable_words,
                            const char* chip_name) {
    // Without a function that has an address there is nothing to test, and both passes are saved.
    if (std::none_of(functions.begin(), functions.end(), [](const CLaidOutFunction& f) { return f.address; }))
        return true;
    return CPlacedCheck(file, analyser, functions, usable_words, chip_name).run();
}
