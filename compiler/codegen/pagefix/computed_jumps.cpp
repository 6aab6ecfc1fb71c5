#include "compiler/codegen/pagefix/computed_jumps.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/codegen/pagefix/asm_analyser.h"
#include "compiler/codegen/pagefix/asm_text.h"
#include "compiler/codegen/pagefix/label_table.h"
#include "compiler/devices/pic_instructions.h"
#include "compiler/support/str.h"

using namespace asm_text;

namespace {

const char DISPATCHER[] = "const_param__code";
// The label of the long dispatcher's entries.
const char DISPATCHER_ENTRIES[] = "const_param__table";
const char CONST_POINTER[] = "__const_ptr__param00";
// Words of one dispatcher entry: the argument the caller passes is the
// entry's number times this.
constexpr std::int32_t DISPATCH_ENTRY_WORDS = 8;
// A jump that clears PCLATH lands within the first 256 words only.
constexpr std::int32_t CLEARED_PCLATH_REACH = 0x100;

bool is_label_line(const char* text) { return is_above_blank(text[0]) && text[0] != ';'; }

std::string crlf(std::string line) { return line + "\r\n"; }

// The lines that jump to `base` + W from wherever they lie: PCLATH and W
// receive the high and low byte of the sum (the carry of the low byte goes
// into PCLATH first), and W is kept while PCLATH is built, so no RAM cell is
// needed. Eight words.
std::vector<std::string> long_jump_lines(const std::string& base) {
    return {crlf("\taddlw LOW(" + base + ")"),
            crlf("\tclrf PCLATH"),
            crlf("\trlf PCLATH, F"),
            crlf("\taddwf PCLATH, F"),
            crlf("\tsublw HIGH(" + base + ")"),
            crlf("\taddwf PCLATH, F"),
            crlf("\tsublw HIGH(" + base + ")"),
            crlf("\tmovwf PCL")};
}
constexpr std::int32_t LONG_HEAD_WORDS = 8;

// The first line of the table's long head, as long_jump_lines writes it.
bool is_long_head(const char* text, const std::string& table) {
    const PicParsedLine line = read_pic_line(text);
    return line.is(PicOp::addlw) && line.operands == "LOW(" + table + "+" + std::to_string(LONG_HEAD_WORDS) + ")";
}

// The short head of a table, and the computed jump of the short dispatcher:
// W added to the program counter.
bool is_short_head(const char* text) {
    const PicParsedLine line = read_pic_line(text);
    return line.is(PicOp::addwf, "PCL") && equal_nocase(line.second, "F");
}

// The words of an instruction line (0 for labels, comments and the rest).
std::int32_t line_words(const CAsmAnalyser& analyser, const char* text) {
    if (!analyser.is_instruction_line(text)) return 0;
    const char* word = skip_blanks(text);
    if (begins_with_nocase(word, "org") && is_blank(word[3])) return 0;
    return analyser.instruction_words(word);
}

void replace_by_lines(CAsmLineList& list, CListNode* node, const std::vector<std::string>& lines) {
    list.set_line(node, lines.front());
    for (std::size_t i = 1; i < lines.size(); ++i) node = list.insert_line_after(lines[i], node);
}

// One constant table as the list holds it.
struct CTable {
    std::string name;
    CListNode* head = nullptr;  // the first instruction after the label
    bool long_head = false;
    std::int32_t address = 0;  // the label's
    std::int32_t entries = 0;
    // The first entry's offset from the label.
    std::int32_t entry_offset() const { return long_head ? LONG_HEAD_WORDS : 1; }
};

std::vector<CTable> find_tables(const CAsmAnalyser& analyser, const CAsmLineList& list, const CLabelTable* labels) {
    std::vector<CTable> tables;
    for (CListNode* node = analyser.first_code_line(list); node; node = next_node(node)) {
        const char* text = text_of(node);
        // Every table's name begins with "arr": the other labels are passed
        // over without taking their names out.
        if (!is_label_line(text) || !begins_with(text, "arr")) continue;
        const std::string name = label_name_of(text);
        if (!is_table_name(name)) continue;
        CTable table;
        table.name = name;
        table.head = analyser.next_instruction(node);
        const char* head = text_of(table.head);
        table.long_head = is_long_head(head, name);
        if (!table.long_head && !is_short_head(head)) continue;
        if (labels) {
            const CLabel* label = labels->find_label(name.c_str());
            table.address = label ? label->address() : 0;
            CListNode* entry = table.head;
            for (std::int32_t i = 1; i < table.entry_offset(); ++i) entry = analyser.next_instruction(entry);
            for (entry = analyser.next_instruction(entry); entry && read_pic_line(text_of(entry)).is(PicOp::retlw);
                 entry = analyser.next_instruction(entry))
                ++table.entries;
        }
        tables.push_back(table);
    }
    return tables;
}

// A table whose head and last entry lie in different code pages cannot be
// called with PCLATH set for the entry: the call itself takes its page from
// PCLATH. Its head then computes PCLATH itself.
bool crosses_page(const CAsmAnalyser& analyser, const CTable& table) {
    return analyser.page_base(table.address) != analyser.page_base(table.address + table.entries);
}

// The long head computes PCLATH from W alone: it serves an 8-bit index only.
constexpr std::int32_t LONG_HEAD_MAX_ENTRIES = 256;

int widen_tables(const CAsmAnalyser& analyser, CAsmLineList& list, std::vector<CTable>& tables) {
    int changes = 0;
    for (CTable& table : tables) {
        if (table.long_head || table.entries == 0 || table.entries > LONG_HEAD_MAX_ENTRIES) continue;
        if (!crosses_page(analyser, table)) continue;
        replace_by_lines(list, table.head, long_jump_lines(table.name + "+" + std::to_string(LONG_HEAD_WORDS)));
        table.long_head = true;
        ++changes;
    }
    return changes;
}

// The dispatcher's lines from its label to the next label of other code.
struct CDispatcher {
    CListNode* label = nullptr;
    std::vector<CListNode*> body;
};

CDispatcher find_dispatcher(const CAsmAnalyser& analyser, const CAsmLineList& list) {
    CDispatcher d;
    for (CListNode* node = analyser.first_code_line(list); node && !d.label; node = next_node(node))
        if (is_label_line(text_of(node)) && begins_with_word(text_of(node), DISPATCHER)) d.label = node;
    if (!d.label) return d;
    for (CListNode* node = next_node(d.label); node; node = next_node(node)) {
        const char* text = text_of(node);
        if (is_label_line(text) && !begins_with_word(text, DISPATCHER_ENTRIES)) break;
        d.body.push_back(node);
    }
    return d;
}

// The table that a dispatcher line jumps to or reads from ("" for none).
std::string dispatched_table(const char* text) {
    const PicParsedLine line = read_pic_line(text);
    constexpr std::string_view HIGH = "HIGH(";
    std::string operand;
    if (line.is(PicOp::goto_) && !line.operands.empty())
        operand = label_name_of(line.operands.data());
    else if (line.is(PicOp::movlw) && line.first.starts_with(HIGH))
        for (const char* p = line.first.data() + HIGH.size(); *p && *p != '+' && *p != ')' && is_above_blank(*p); ++p)
            operand += *p;
    return is_table_name(operand) ? operand : std::string();
}

bool is_bank_bit_line(const char* text) {
    const PicParsedLine line = read_pic_line(text);
    return (line.is(PicOp::bcf, "STATUS") || line.is(PicOp::bsf, "STATUS")) && line.second.starts_with("RP");
}

// Whether the short dispatcher holds: it clears PCLATH, every entry is 8
// words long and ends with its goto, the last entry begins within the first
// 256 words, and no table it reaches has the long head (which needs its page
// selected for the goto).
bool short_dispatcher_holds(const CAsmAnalyser& analyser, const CDispatcher& d, const CLabelTable& labels,
                            const std::vector<CTable>& tables) {
    std::size_t i = 0;
    while (i < d.body.size() && !analyser.is_instruction_node(d.body[i])) ++i;
    if (i == d.body.size() || !read_pic_line(text_of(d.body[i])).is(PicOp::clrf, "PCLATH")) return false;
    const CLabel* label = labels.find_label(DISPATCHER);
    if (!label) return false;
    std::int32_t address = label->address();
    std::int32_t jump = -1;  // the address of the computed jump
    std::int32_t gotos = 0;
    for (; i < d.body.size(); ++i) {
        const char* text = text_of(d.body[i]);
        const std::int32_t words = line_words(analyser, text);
        if (jump < 0 && is_short_head(text)) {
            jump = address;
        } else if (jump >= 0 && read_pic_line(text).is(PicOp::goto_)) {
            const std::string table = dispatched_table(text);
            if (address - (jump + 1) != gotos * DISPATCH_ENTRY_WORDS + DISPATCH_ENTRY_WORDS - 1) return false;
            for (const CTable& t : tables)
                if (t.name == table && t.long_head) return false;
            ++gotos;
        }
        address += words;
    }
    if (jump < 0 || address - (jump + 1) != gotos * DISPATCH_ENTRY_WORDS) return false;
    return gotos == 0 || jump + 1 + (gotos - 1) * DISPATCH_ENTRY_WORDS < CLEARED_PCLATH_REACH;
}

// The long dispatcher: the bank of the pointer cell, a jump to entry
// W / 8 that sets PCLATH from its own address, and entries that jump
// straight to the table's entry for the index with PCLATH set for it.
std::vector<std::string> long_dispatcher_lines(const std::vector<std::string>& bank_lines,
                                               const std::vector<std::string>& table_names,
                                               const std::vector<CTable>& tables) {
    std::vector<std::string> lines = bank_lines;
    for (std::string& l : long_jump_lines(DISPATCHER_ENTRIES)) lines.push_back(std::move(l));
    lines.push_back(crlf(DISPATCHER_ENTRIES));
    for (const std::string& name : table_names) {
        std::int32_t offset = 1;
        for (const CTable& t : tables)
            if (t.name == name) offset = t.entry_offset();
        const std::string entry = name + "+" + std::to_string(offset);
        for (const std::string& l :
             {"\tmovlw HIGH(" + entry + ")", std::string("\tmovwf PCLATH"), "\tmovlw LOW(" + entry + ")",
              std::string("\taddwf ") + CONST_POINTER + ", W", std::string("\tbtfsc STATUS, C"),
              std::string("\tincf PCLATH, F"), std::string("\tmovwf PCL"), std::string("\tnop")})
            lines.push_back(crlf(l));
    }
    return lines;
}

int settle_dispatcher(const CAsmAnalyser& analyser, CAsmLineList& list, const CLabelTable& labels,
                      const std::vector<CTable>& tables) {
    const CDispatcher d = find_dispatcher(analyser, list);
    if (!d.label || d.body.empty()) return 0;
    bool is_long = false;
    for (CListNode* node : d.body)
        if (begins_with_word(text_of(node), DISPATCHER_ENTRIES)) is_long = true;
    if (!is_long && short_dispatcher_holds(analyser, d, labels, tables)) return 0;

    std::vector<std::string> bank_lines;
    std::vector<std::string> table_names;
    bool before_entries = true;
    for (CListNode* node : d.body) {
        const char* text = text_of(node);
        const std::string table = dispatched_table(text);
        if (!table.empty() && std::find(table_names.begin(), table_names.end(), table) == table_names.end())
            table_names.push_back(table);
        const PicParsedLine line = read_pic_line(text);
        if (line.is(PicOp::movf) ||
            (line.is(PicOp::addlw) && line.first.starts_with("LOW(" + std::string(DISPATCHER_ENTRIES)))) {
            before_entries = false;
        } else if (before_entries && is_bank_bit_line(text) &&
                   std::find(bank_lines.begin(), bank_lines.end(), text) == bank_lines.end()) {
            bank_lines.emplace_back(text);
        }
    }
    const std::vector<std::string> lines = long_dispatcher_lines(bank_lines, table_names, tables);
    if (is_long) {
        std::size_t same = 0;
        while (same < lines.size() && same < d.body.size() && lines[same] == text_of(d.body[same])) ++same;
        if (same == lines.size() && same == d.body.size()) return 0;
    }
    CListNode* before = d.label;
    for (std::size_t i = 0; i < d.body.size(); ++i) list.remove_after(before);
    for (const std::string& line : lines) before = list.insert_line_after(line, before);
    return 1;
}

}  // namespace

bool is_table_name(const std::string& operand) {
    if (operand.size() <= 3 || operand.compare(0, 3, "arr") != 0) return false;
    return std::all_of(operand.begin() + 3, operand.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::unordered_set<std::string> long_head_tables(const CAsmAnalyser& analyser, const CAsmLineList& list) {
    std::unordered_set<std::string> names;
    for (const CTable& table : find_tables(analyser, list, nullptr))
        if (table.long_head) names.insert(table.name);
    return names;
}

std::optional<CLongTableAcrossPages> long_table_across_pages(CAsmAnalyser& analyser, const CAsmLineList& list) {
    // Without a table the addresses need not be counted, unless the count is
    // the one that warns about unknown instructions.
    if (!analyser.warns_unknown_opcodes() && find_tables(analyser, list, nullptr).empty()) return std::nullopt;
    CLabelTable labels;
    analyser.compute_label_addresses(labels, list);
    for (const CTable& table : find_tables(analyser, list, &labels))
        if (table.entries > LONG_HEAD_MAX_ENTRIES && crosses_page(analyser, table))
            return CLongTableAcrossPages{table.entries, table.address};
    return std::nullopt;
}

int settle_computed_jumps(CAsmAnalyser& analyser, CAsmLineList& list, bool count_follows) {
    // Without a table or a dispatcher nothing is settled, and the addresses
    // need not be counted, unless the count is the one that warns about
    // unknown instructions and no other follows.
    if ((!analyser.warns_unknown_opcodes() || count_follows) && find_tables(analyser, list, nullptr).empty() &&
        !find_dispatcher(analyser, list).label)
        return 0;
    CLabelTable labels;
    analyser.compute_label_addresses(labels, list);
    std::vector<CTable> tables = find_tables(analyser, list, &labels);
    int changes = widen_tables(analyser, list, tables);
    if (changes) analyser.compute_label_addresses(labels, list);
    changes += settle_dispatcher(analyser, list, labels, tables);
    return changes;
}
