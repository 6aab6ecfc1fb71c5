/*
 * Walks assembly lines to give labels their word addresses and to work out pages, neighbouring
 * instructions and jump targets. The address counts start at first_code_line, step with
 * next_significant_line and add up line_words; the derived class decides where code begins and
 * what an instruction is. Lines that hold both a label and an instruction must go through
 * split_label_lines before a count. labelled_target reads addresses from the label table, so these
 * must be current when it is called.
 */
#include "compiler/codegen/pagefix/asm_analyser.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "compiler/devices/catalogue.h"
#include "compiler/devices/pic_instructions.h"
#include "compiler/devices/sx_instructions.h"
#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/codegen/pagefix/asm_text.h"
#include "compiler/codegen/pagefix/label_table.h"
#include "compiler/codegen/pagefix/line_index.h"
#include "compiler/codegen/target/compile_services.h"
#include "compiler/support/str.h"
#include "compiler/support/diagnostics.h"

using namespace asm_text;

CAsmAnalyser::CAsmAnalyser(std::uint16_t program_size) : m_program_size(program_size) {}

CAsmAnalyser::~CAsmAnalyser() = default;

const char* CAsmAnalyser::first_unsupported_line(const CAsmLineList&) const { return nullptr; }

int CAsmAnalyser::is_instruction_line(const char* text) const {
    if (!text || !is_blank(text[0])) return 0;
    const char* word = text + 1;
    while (is_blank(*word)) ++word;
    if (is_instruction(word)) return 1;
    // The three letters are matched first, so word[3] is at worst the closing NUL; a longer word
    // such as "orgx" is refused.
    return begins_with_nocase(word, "org") && (word[3] == ' ' || word[3] == '\t') ? 1 : 0;
}

int CAsmAnalyser::is_instruction_node(const CListNode* node) const {
    return node ? is_instruction_line(text_of(node)) : 0;
}

CListNode* CAsmAnalyser::next_instruction(const CListNode* node) const {
    for (CListNode* n = next_node(node); n; n = next_node(n))
        if (is_instruction_node(n)) return n;
    return nullptr;
}

CListNode* CAsmAnalyser::next_label_line(const CListNode* node) const {
    for (CListNode* n = next_node(node); n; n = next_node(n)) {
        const char* text = text_of(n);
        if (text[0] != ';' && is_above_blank(text[0])) return n;
    }
    return nullptr;
}

CListNode* CAsmAnalyser::next_significant_line(const CListNode* node) const {
    for (CListNode* n = next_node(node); n; n = next_node(n)) {
        const char* text = text_of(n);
        // A line indented with a space is passed over, so the address counts that step with this
        // method need their instruction lines to begin with a tab.
        if (text[0] == '\t' && text[1] != ';') return n;
        if (text[0] != ';' && is_above_blank(text[0])) return n;
    }
    return nullptr;
}

int CAsmAnalyser::page_line_words() const {
    const bool pic = current_chip().family == FAMILY_PIC;
    return pic && !is_pic12c5xx_device(&current_chip()) ? 2 : 1;
}

bool CAsmAnalyser::is_page_word(const char* word) const {
    // The instruction that selects a page, followed by its operand.
    const SxInstruction* row = sx_instruction_of_line(word);
    return row && row->page == SxPageEffect::select && is_blank(word[std::strlen(row->mnemonic)]);
}

std::int32_t CAsmAnalyser::instruction_words(const char* word) const {
    // The page test comes first, since a page line can take two words where the instruction test
    // would count one.
    if (is_page_word(word)) return page_line_words();
    return is_instruction(word) ? 1 : 0;
}

std::int32_t CAsmAnalyser::line_words(const CListNode* node) const {
    return instruction_words(skip_blanks(text_of(node)));
}

void CAsmAnalyser::compute_label_addresses(CLabelTable& labels, const CAsmLineList& list) {
    count_label_addresses(labels, list, nullptr);
}

void CAsmAnalyser::compute_label_addresses(CLabelTable& labels, const CAsmLineList& list, CLabelShifter& shifter) {
    count_label_addresses(labels, list, &shifter);
}

// A label takes the address of the next word: after an org to 16, the lines "main", "\tnop",
// "\tnop", "loop" give main 16 and loop 18. A label line adds no words, even when an instruction
// follows the label on it. A shifter needs start first, then the org and label lines in list
// order, then finish.
void CAsmAnalyser::count_label_addresses(CLabelTable& labels, const CAsmLineList& list, CLabelShifter* shifter) {
    if (shifter) shifter->start();
    std::int32_t address = 0;
    for (CListNode* node = first_code_line(list); node; node = next_significant_line(node)) {
        const char* text = text_of(node);
        if (is_blank_or_end(text[0])) {
            if (begins_with_nocase(text, "\torg")) {
                address = read_address(skip_blanks(text + 4));
                if (shifter) shifter->add_org();
                continue;
            }
            if (const std::int32_t words = line_words(node)) {
                address += words;
            } else if (m_warn_unknown_opcodes && *skip_blanks(text)) {
                const char* word = skip_blanks(text);
                const char* rest = skip_blanks(skip_word(word));
                if (*rest && !begins_with_nocase(rest, "equ ") && !begins_with_nocase(rest, "equ\t") &&
                    !begins_with_nocase(word, "END"))
                    report_warning(-1, message_ring().format_str("Not known opcode '%s'", word));
            }
            continue;
        }
        const std::int32_t at = address;
        // A label already in the table takes the new address, so a repeated count refreshes it; of
        // two lines with the same label the later one wins.
        CLabel* label = labels.find_label(text);
        if (label)
            label->set_address(at);
        else
            label = labels.add_label(text, at);
        if (shifter) shifter->add_label_line(node, label, at);
    }
    if (shifter) shifter->finish();
    m_warn_unknown_opcodes = 0;
}

void CAsmAnalyser::split_label_lines(CAsmLineList& list, CListNode* after, bool (*stays_whole)(const char*)) const {
    if (!after) return;
    for (CListNode* node = next_node(after); node; node = next_node(node)) {
        const char* text = text_of(node);
        if (!is_above_blank(text[0]) || text[0] == ';' || (stays_whole && stays_whole(text))) continue;
        if (is_instruction(text)) {
            list.set_line(node, "\t" + std::string(text));
            continue;
        }
        const char* rest = skip_blanks(skip_word(text));
        if (*rest == '\0') continue;
        // The line "loop  nop" keeps "loop  " and sends "\tnop" to a new line. The instruction is
        // copied out first, because rest points into the text that set_line replaces.
        const std::string instruction = "\t" + std::string(rest);
        list.set_line(node, std::string(text, static_cast<std::size_t>(rest - text)) + "\r\n");
        node = list.insert_line_after(instruction, node);
    }
}

std::int32_t CAsmAnalyser::code_end(const CAsmLineList& list) const {
    std::int32_t address = 0;
    std::int32_t end = 0;
    for (CListNode* node = first_code_line(list); node; node = next_significant_line(node)) {
        const char* text = text_of(node);
        if (!is_blank_or_end(text[0])) continue;
        if (begins_with_nocase(text, "\torg")) {
            address = read_address(skip_blanks(text + 4));
            continue;
        }
        address += line_words(node);
        // An org may step back, so the highest address is kept: three words from 0x200 and then
        // one from 0x10 give 0x203. An org with no words after it does not raise the end.
        end = std::max(end, address);
    }
    return end;
}

std::int32_t CAsmAnalyser::page_base(std::int32_t address) const {
    // The page size is 0 until a derived constructor sets it, and must not reach the division.
    // With 512-word pages, 700 gives 1 * 512 = 512.
    if (m_page_size == 0 || address < 0) return 0;
    return address / m_page_size * m_page_size;
}

std::uint16_t CAsmAnalyser::target_page_start(std::int32_t from, std::int32_t to) const {
    const std::int32_t size = m_page_size;
    if (size == 0) return 0;
    if (to < 0) to = 0;
    for (std::int32_t end = size; end <= m_program_size; end += size) {
        const std::int32_t start = end - size;
        if (from < start || from >= end) continue;
        if (to >= start && to < end) continue;
        // Page j ends at j * size, so the first end above `to` marks its page. With 512-word
        // pages, from 100 and to 700, j = 2 fits (700 < 1024) and gives 512. A `to` beyond the
        // last page fits no j, and from's page is returned.
        for (std::int32_t j = 1; j <= m_page_count; ++j)
            if (to < j * size) return static_cast<std::uint16_t>((j - 1) * size);
    }
    return static_cast<std::uint16_t>(page_base(from));
}

void CAsmAnalyser::previous_instructions(const CAsmLineList& list, CListNode*& p1, CListNode*& p2, CListNode*& p3,
                                         const CListNode* node) const {
    p1 = p2 = p3 = nullptr;
    CListNode* first = first_code_line(list);
    for (CListNode* n = first; n && n != node; n = next_node(n)) {
        // The first code line counts even when it is no instruction. Each hit moves the earlier
        // ones back one place, so instructions A, B, C, D before the node give D, C, B. A null
        // node lets the walk run to the end of the list.
        if (n != first && !is_instruction_node(n)) continue;
        p3 = p2;
        p2 = p1;
        p1 = n;
    }
}

void CAsmAnalyser::previous_instruction(const CAsmLineList& list, CListNode*& out, const CListNode* node) const {
    CListNode* p2 = nullptr;
    CListNode* p3 = nullptr;
    previous_instructions(list, out, p2, p3, node);
}

int CAsmAnalyser::has_start_label_before(const CAsmLineList& list, const CListNode* node) const {
    if (!node) return 0;
    for (CListNode* n = next_node(&list); n && n != node; n = next_node(n))
        if (is_start_line(text_of(n))) return 1;
    return 0;
}

CListNode* CAsmAnalyser::previous_node(const CAsmLineList& list, const CListNode* node) const {
    if (!node) return nullptr;
    for (CListNode* n = next_node(&list); n; n = next_node(n))
        if (n->next() == node) return n;
    return nullptr;
}

std::optional<std::int32_t> CAsmAnalyser::labelled_target(std::string operand, const CLabelTable& labels,
                                                          const char* line) const {
    // A word address written as a number ("goto 0x900").
    if (const std::optional<long> number = pic_number(operand)) return static_cast<std::int32_t>(*number);
    // The offset is cut off before the look-up, which needs the bare label: "loop+3" with loop at
    // 64 gives 67.
    std::int32_t offset = 0;
    const std::size_t plus = operand.find('+');
    if (plus != std::string::npos) {
        offset = read_decimal(operand.c_str() + plus + 1);
        operand.resize(plus);
    }
    const CLabel* found = labels.find_label(operand.c_str());
    if (!found) {
        report_line_fault(line, message_ring().format_str("Can't find label '%s'", operand.c_str()));
        return std::nullopt;
    }
    return found->address() + offset;
}

CListNode* CAsmAnalyser::enter_org(CLabelTable& labels, CAsmLineList& list, CListNode* line, std::int32_t& address,
                                   std::int32_t& page, int& count) {
    const std::int32_t previous = address;
    address = read_address(skip_blanks(text_of(line) + 4));
    if (address < previous)
        report_assembler_error(message_ring().format_str("Location of '%s' already occupied or not valid",
                                                         std::to_string(address).c_str()));
    CListNode* next = next_instruction(line);
    // Only a step to a later page selects one here. The inserted words lie in front of the next
    // instruction, so the address must grow by them, or the addresses counted after it would lag
    // behind.
    if (page_base(address) > page) {
        page = page_base(address);
        const int inserted = insert_crossing_page(labels, list, next, address);
        address += inserted;
        count += inserted;
    }
    return next;
}

CListNode* CAsmAnalyser::first_line_after(const CAsmLineList& list, const char* marker) {
    CListNode* node = next_node(&list);
    while (node && !begins_with(text_of(node), marker)) node = next_node(node);
    for (node = next_node(node); node; node = next_node(node)) {
        // Only the first character is tested: an empty "\r\n" line is passed over, while a line
        // that holds just a tab is returned.
        const char c = text_of(node)[0];
        if (c != '\r' && c != '\n') return node;
    }
    return nullptr;
}
