/*
 * Reads an SX assembly text, held as a list of lines, far enough to know where its code starts and
 * which word each label names. The lines up to the first reset line are passed over; below it,
 * sx_next_significant_line steps from one line that matters to the next. scan_sx_labels drives
 * that walk with a running word address, which org lines set and instructions and data words
 * advance. A data line must pass holds_sx_data before read_sx_data_words takes it apart.
 */
#include "compiler/sxasm/sx_lines.h"

#include "compiler/codegen/pagefix/asm_text.h"
#include "compiler/codegen/pagefix/label_table.h"
#include "compiler/sxasm/encoding.h"
#include "compiler/sxasm/source_reader.h"

using namespace asm_text;

bool is_reset_line(const char* text) { return begins_with(text, "\treset"); }

CListNode* sx_first_code_line(const CList& lines) {
    CListNode* node = lines.head();
    while (node && !is_reset_line(source_line_text(node))) node = node->next();
    if (!node) return nullptr;
    node = node->next();
    while (node && source_line_text(node)[0] == '\0') node = node->next();
    return node;
}

namespace {

bool is_significant(const char* text) {
    if (text[0] == '\t') {
        const char* p = skip_spaces(text + 1);
        // Nothing but blanks, a comment, or a debugger directive: no code.
        if (*p == '\0' || *p == ';') return false;
        return !begins_with_nocase(text + 1, "watch ");
    }
    return is_above_blank(text[0]) && text[0] != ';';
}

}  // namespace

CListNode* sx_next_significant_line(const CListNode* node) {
    if (!node) return nullptr;
    for (CListNode* next = node->next(); next; next = next->next())
        if (is_significant(source_line_text(next))) return next;
    return nullptr;
}

CListNode* sx_code_start(const CList& lines) {
    CListNode* node = sx_first_code_line(lines);
    // sx_next_significant_line looks only behind the node it is given, so the first code line is
    // tested here or it would be lost.
    return (node && !is_significant(source_line_text(node))) ? sx_next_significant_line(node) : node;
}

bool is_org_line(const char* text, std::int32_t* address) {
    if (!begins_with_nocase(text, "\torg") || !is_blank_or_end(text[4])) return false;
    if (address) *address = read_address(skip_spaces(text + 4));
    return true;
}

bool holds_sx_data(const char* text) {
    if (!is_above_blank(text[0]) || text[0] == ';') return false;
    const char* p = skip_blanks(skip_word(text));
    return begins_with_nocase(p, "dw") && is_blank_or_end(p[2]);
}

bool read_sx_data_words(const char* text, std::vector<std::uint16_t>& words, std::string& fault) {
    words.clear();
    // Relies on holds_sx_data having accepted the line: the 2 steps over the "dw" without looking
    // at it.
    const char* p = skip_blanks(skip_word(text)) + 2;
    for (;;) {
        p = skip_blanks(p);
        if (*p >= '0' && *p <= '9') {
            std::uint32_t value = 0;
            // The test after each digit keeps the value from overflowing: it is at most 4095
            // before the next digit, and 4096 is refused when 409 becomes 4096.
            for (; *p >= '0' && *p <= '9'; ++p)
                if ((value = value * 10 + static_cast<std::uint32_t>(*p - '0')) > 0xFFF) {
                    fault = "a number does not fit in a program word";
                    return false;
                }
            words.push_back(static_cast<std::uint16_t>(value));
        } else if (*p == '\'') {
            for (++p; *p != '\''; ++p) {
                // The end is tested after this step, so a text that stops right behind a backslash
                // is a missing quote and not a read past the end.
                if (*p == '\\') ++p;
                if (*p == '\0') {
                    fault = "a string has no closing quote";
                    return false;
                }
                words.push_back(static_cast<std::uint8_t>(*p));
            }
            ++p;
        } else {
            fault = "a number or a quoted string is expected";
            return false;
        }
        p = skip_blanks(p);
        if (*p == ',') {
            ++p;
            // Another item must follow a comma, so "dw 1," ends in the fault for a missing number
            // or string.
            continue;
        }
        if (*p == '\0' || *p == ';') return true;
        fault = "a comma is expected between the data";
        return false;
    }
}

int sx_line_number(const CList& lines, const CListNode* node) {
    int number = 1;
    for (const CListNode* n = lines.head(); n && n != node; n = n->next()) ++number;
    return number;
}

void scan_sx_labels(const CList& lines, CLabelTable& labels) {
    std::int32_t address = 0;
    for (CListNode* node = sx_code_start(lines); node; node = sx_next_significant_line(node)) {
        const char* text = source_line_text(node);
        std::int32_t org = 0;
        if (is_org_line(text, &org)) {
            address = org;
        } else if (is_blank(text[0])) {
            const char* p = skip_spaces(text);
            if (is_sx_mnemonic(p)) ++address;
        } else {
            std::string name = label_name_of(text);
            if (CLabel* label = labels.find_label(name.c_str()))
                label->set_address(address);
            else
                labels.add_label(name.c_str(), address);
            std::vector<std::uint16_t> words;
            std::string fault;
            // A data line that does not read leaves the address as it was; the fault text is
            // dropped here.
            if (holds_sx_data(text) && read_sx_data_words(text, words, fault))
                address += static_cast<std::int32_t>(words.size());
        }
    }
}
