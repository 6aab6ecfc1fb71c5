// The common base of the page fixers: the program memory geometry, the
// navigation over assembly lines, the label-address pass and the page
// arithmetic. A derived class supplies what depends on the instruction set.
//
// Code pages are settled on the finished assembly text: a fixer reads the file
// line list, gives every label the address found by counting instruction
// words, and inserts page-selection lines where a jump or call crosses a page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

class CAsmLineList;
class CLabelShifter;
class CLabelTable;
class CListNode;

// Where a new line belongs: std::nullopt when there is no place for it,
// otherwise the node after which it goes (null: no such node).
using CInsertPoint = std::optional<CListNode*>;

class CAsmAnalyser {
public:
    // Program memory size in instruction words. The page size and the page
    // count are the derived constructor's (page count 1 until then).
    explicit CAsmAnalyser(std::uint16_t program_size);
    virtual ~CAsmAnalyser();
    CAsmAnalyser(const CAsmAnalyser&) = delete;
    CAsmAnalyser& operator=(const CAsmAnalyser&) = delete;

    // A check over the whole list before it is written: 1 ok, 0 failed.
    virtual int check_const_data(CAsmLineList& list) = 0;
    // One page-fixing pass: non-zero when it changed the list.
    virtual int fix_pages(CAsmLineList& list, int pass) = 0;
    // The text of the first line that the chip's assembler does not take;
    // here always null.
    virtual const char* first_unsupported_line(const CAsmLineList& list) const;
    // The node's line is a conditional skip; 0 for null.
    virtual int is_skip_instruction(const CListNode* node) const = 0;
    // The first line of program code, or null.
    virtual CListNode* first_code_line(const CAsmLineList& list) const = 0;

    // Line navigation: each starts from the line after the node and gives
    // null for a null node and at the end of the list.
    //  - the next line whose first character is a blank or control character
    //    and whose first word (past the blanks from its second character on)
    //    is an instruction, or "org" (any case) followed by a blank or tab;
    virtual CListNode* next_instruction(const CListNode* node) const;
    //  - the next line whose first character is neither ';' nor a blank;
    virtual CListNode* next_label_line(const CListNode* node) const;
    //  - the next line that begins with a tab followed by anything but ';',
    //    or whose first character is neither ';' nor a blank.
    virtual CListNode* next_significant_line(const CListNode* node) const;

    // Gives every label of the code its address (org lines set the address,
    // a page line counts page_line_words, any other instruction one word) and
    // warns once per analyser about instruction lines it does not know.
    virtual void compute_label_addresses(CLabelTable& labels, const CAsmLineList& list);
    // The same, building the shifter of the lines on the way (as
    // CLabelShifter::build right after it would), in one walk of the lines.
    void compute_label_addresses(CLabelTable& labels, const CAsmLineList& list, CLabelShifter& shifter);
    // The start of the page that must be selected to reach `to` from `from`:
    // to's page when it differs from from's, else from's page. Only the pages
    // that end within the program size are considered; a negative `to`
    // counts as 0.
    virtual std::uint16_t target_page_start(std::int32_t from, std::int32_t to) const;
    // Where a page line belongs in front of a line whose nearest instructions
    // are p1, p2, p3 (nearest first): never between a skip and the
    // instruction it guards. With reuse, a page line already there is the
    // answer; without, such a line means there is no place.
    virtual CInsertPoint page_insert_point(CListNode* p1, CListNode* p2, CListNode* p3, int reuse) const = 0;

    // The instruction before the node (null when none), by a walk from
    // first_code_line (which counts as visited) over the instruction lines.
    virtual void previous_instruction(const CAsmLineList& list, CListNode*& out, const CListNode* node) const;
    // The three instructions before the node, nearest first (null where fewer).
    virtual void previous_instructions(const CAsmLineList& list, CListNode*& p1, CListNode*& p2, CListNode*& p3,
                                       const CListNode* node) const;
    // 1 when a line that begins with "start" followed by '_' or a character
    // below code 32 lies between the first line and the node (exclusive).
    virtual int has_start_label_before(const CAsmLineList& list, const CListNode* node) const;
    // The node before the given one; null for null, the first node, or a node
    // that is not in the list.
    virtual CListNode* previous_node(const CAsmLineList& list, const CListNode* node) const;

    // Selects the page of `address` in front of the node, where the code runs
    // on into a new page. The number of words inserted.
    virtual int insert_crossing_page(CLabelTable& labels, CAsmLineList& list, CListNode* node,
                                     std::int32_t address) = 0;
    // The page-selection line for the page starting at the address, with its
    // line end.
    virtual std::string make_page_line(std::int32_t page_address) const = 0;
    // The first word of the text (past blanks and tabs) is an instruction.
    virtual int is_instruction(const char* text) const = 0;

    // The first line after the first line that begins with the marker
    // (case-sensitive) that does not begin with CR or LF; null when there is
    // no such line.
    static CListNode* first_line_after(const CAsmLineList& list, const char* marker);

    // The address a jump's label operand names: the label, optionally
    // followed by "+" and a decimal offset. A label that the table does not
    // hold is reported ("Can't find label '%s'") and gives none.
    std::optional<std::int32_t> labelled_target(std::string operand, const CLabelTable& labels,
                                                const char* line = nullptr) const;
    // An org line met by a page pass: the address becomes its operand (one
    // below the current address is reported); when that lies on a later page
    // than `page`, the page is selected in front of the first instruction
    // after the line, counted in the address and in `count`. The instruction
    // after the org line, where the pass goes on.
    CListNode* enter_org(CLabelTable& labels, CAsmLineList& list, CListNode* line, std::int32_t& address,
                         std::int32_t& page, int& count);

    // The final passes' first step, over the lines after `after`: a line that
    // begins in the first column with a label and holds more is cut after the
    // blanks that follow the label, and its rest, after a tab, becomes the
    // next line. A line whose first word is an instruction of the chip holds
    // no label (assemblers read that word as the instruction, also in the
    // first column): it gets its tab. Lines that `stays_whole` accepts, and
    // comments, are left as they are.
    void split_label_lines(CAsmLineList& list, CListNode* after, bool (*stays_whole)(const char*) = nullptr) const;

    // The address after the highest instruction word of the code, counted
    // as compute_label_addresses counts (org lines place what follows).
    std::int32_t code_end(const CAsmLineList& list) const;

    // Words that one page line occupies: 2 on a PIC chip outside the
    // PIC12C5XX group, 1 otherwise.
    virtual int page_line_words() const;
    // The word at the text (an instruction line past its blanks) begins a
    // page line: the SX instruction that selects a page, in any case, and a
    // blank, as the SX table reads it. The PIC fixers take the compiler's own
    // page line as the PIC table's line reader reads it.
    virtual bool is_page_word(const char* word) const;
    // The words the instruction line's word at the text occupies: a page
    // line's, 1 for an instruction, 0 for anything else. Every count of the
    // code's addresses reads it.
    std::int32_t instruction_words(const char* word) const;
    // The same of a node's line (which begins with a blank or is empty):
    // instruction_words of its word past the blanks. A fixer may answer from
    // what it keeps about the line.
    virtual std::int32_t line_words(const CListNode* node) const;

    std::uint16_t program_size() const { return m_program_size; }
    std::int16_t page_size() const { return static_cast<std::int16_t>(m_page_size); }
    std::uint16_t page_count() const { return m_page_count; }
    std::uint32_t warns_unknown_opcodes() const { return m_warn_unknown_opcodes; }

    // The base address of the page that holds the address (a negative
    // address counts as 0).
    std::int32_t page_base(std::int32_t address) const;
    // The line's text (an instruction line by next_instruction's test).
    int is_instruction_line(const char* text) const;
    // The same of a node's line (0 for null); a fixer may answer from what it
    // keeps about the line.
    virtual int is_instruction_node(const CListNode* node) const;

protected:
    std::uint16_t m_program_size;
    std::uint16_t m_page_size = 0;
    std::uint16_t m_page_count = 1;
    std::uint32_t m_warn_unknown_opcodes = 1;

private:
    void count_label_addresses(CLabelTable& labels, const CAsmLineList& list, CLabelShifter* shifter);
};
