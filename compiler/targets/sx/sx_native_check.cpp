#include "compiler/targets/sx/sx_native_check.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/codegen/pagefix/asm_text.h"
#include "compiler/codegen/pagefix/label_table.h"
#include "compiler/devices/sx_instructions.h"
#include "compiler/targets/sx/sx_page_fixer.h"

using namespace asm_text;

namespace {

// Return tables must end below this address: the computed jump into a table
// adds W to the low byte of the program counter only.
constexpr std::int32_t TABLE_REACH = 256;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// One string operand from its opening quote: the position after its closing
// quote, or null when it has none.
const char* convert_string(const char* p, std::string& out, bool& first) {
    auto separate = [&] {
        if (!first) out += ',';
        first = false;
    };
    bool in_run = false;
    auto close_run = [&] {
        if (in_run) out += '\'';
        in_run = false;
    };
    for (++p;; ++p) {
        const char c = *p;
        if (c == '\0') return nullptr;
        if (c == '\'') {
            close_run();
            return p + 1;
        }
        if (c == '\\' || code(c) < 32) {
            if (c == '\\' && *++p == '\0') return nullptr;
            close_run();
            separate();
            out += std::to_string(code(*p));
            continue;
        }
        if (!in_run) {
            separate();
            out += '\'';
            in_run = true;
        }
        out += c;
    }
}

// The position after "dw" of a data line, or null when the label is not
// followed by "dw " or "dw\t" (any case).
const char* data_directive(const char* text) {
    const char* p = skip_spaces(skip_word(text));
    if (!begins_with_nocase(p, "dw ") && !begins_with_nocase(p, "dw\t")) return nullptr;
    return p + 2;
}

}  // namespace

bool is_sx_data_line(const char* text) { return std::strlen(text) >= 8 && begins_with(text, "arr") && text[6] == '_'; }

bool is_sx_data_line_too_long(const char* text) {
    return is_sx_data_line(text) && std::strlen(text) > SX_DATA_LINE_MAX;
}

bool convert_sx_data_operands(const char* operands, std::string& out) {
    out.clear();
    bool first = true;
    const char* p = operands;
    for (;;) {
        p = skip_spaces(p);
        if (is_digit(*p)) {
            const char* end = p;
            while (is_digit(*end) && end - p < 6) ++end;
            if (end - p > 5 || !is_blank_or_end(*end)) return false;
            if (!first) out += ',';
            first = false;
            out.append(p, static_cast<std::size_t>(end - p));
            p = end;
        } else if (*p == '\'') {
            p = convert_string(p, out, first);
            if (!p) return false;
        } else {
            return false;
        }
        p = skip_spaces(p);
        if (*p == ',') {
            ++p;
            continue;
        }
        return code(*p) < 32;
    }
}

namespace {

// A return that leaves its literal in W ("retw"), as the instruction table
// says: an entry of a return table.
bool returns_a_literal(const char* text) {
    const SxInstruction* row = sx_line_instruction(text);
    return row && row->flow == SxFlow::leave && row->form_count() > 0 && row->forms[0].operand_count == 1;
}

}  // namespace

bool is_native_sx_instruction(const char* text) {
    const char* word = text;
    while (*word && code(*word) < 33) ++word;
    // Nothing but indentation: no word to assemble.
    if (*word == '\0' || *word == ';') return true;
    if (begins_with_nocase(word, "org ") || begins_with_nocase(word, "org\t")) return true;
    const char* second = skip_spaces(skip_word(word));
    if (begins_with_nocase(second, "equ ") || begins_with_nocase(second, "equ\t")) return true;
    return sx_match_pattern(text);
}

namespace {

// The native check over the code; with `rewrite` the data lines before the
// answer are rewritten in place.
const char* first_non_native(const CSXPageFixer& fixer, const CAsmLineList& list, CAsmLineList* rewrite) {
    for (CListNode* node = fixer.first_code_line(list); node; node = fixer.next_significant_line(node)) {
        const char* text = text_of(node);
        if (is_sx_data_line(text)) {
            if (is_sx_data_line_too_long(text)) return text;
            const char* operands = data_directive(text);
            std::string converted;
            if (!operands || !convert_sx_data_operands(operands, converted)) return text;
            if (rewrite) {
                const std::string head(text, static_cast<std::size_t>(operands - text));
                rewrite->set_line(node, head + " " + converted + "\r\n");
            }
            continue;
        }
        if (code(text[0]) < 33 && !is_native_sx_instruction(text)) return text;
    }
    return nullptr;
}

}  // namespace

const char* CSXPageFixer::first_unsupported_line(const CAsmLineList& list) const {
    return first_non_native(*this, list, nullptr);
}

const char* CSXPageFixer::find_non_native_line(CAsmLineList& list) const {
    return first_non_native(*this, list, &list);
}

int CSXPageFixer::check_const_data(CAsmLineList& list) {
    // Run for its warnings about unknown mnemonics, as every scan's first run.
    CLabelTable labels;
    compute_label_addresses(labels, list);

    std::int32_t address = 0;
    for (CListNode* node = first_code_line(list); node; node = next_significant_line(node)) {
        const char* text = text_of(node);
        if (begins_with_nocase(text, "\torg") && is_blank_or_end(text[4])) {
            address = read_address(skip_blanks(text + 4));
            continue;
        }
        if (begins_with(text, "arr") && std::strlen(text) > 6 && is_blank_or_end(text[6])) {
            // The computed jump after the label, then one "retw" per entry.
            std::int32_t entries = 0;
            for (CListNode* entry = next_significant_line(next_significant_line(node));
                 entry && returns_a_literal(text_of(entry)); entry = next_significant_line(entry))
                ++entries;
            if (address + entries >= TABLE_REACH) {
                std::size_t label_length = 0;
                while (static_cast<unsigned char>(text[label_length]) > ' ') ++label_length;
                const std::string label(text, label_length);
                char fault[160];
                std::snprintf(fault, sizeof fault,
                              "the constant table %s at words 0x%X to 0x%X does not lie in the first %d words, "
                              "where its computed jump can reach it",
                              label.c_str(), static_cast<unsigned>(address), static_cast<unsigned>(address + entries),
                              static_cast<int>(TABLE_REACH));
                m_const_data_fault = fault;
                return 0;
            }
            continue;
        }
        if (text[0] == '\t') ++address;
    }
    return 1;
}
