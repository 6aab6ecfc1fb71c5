// The page fixers of the PIC chips. A `goto` or `call` reaches only the code
// page that the page-select bits name; the code generator writes every jump
// as if all code lay in one page. The fixer walks the finished assembly lines,
// keeps the word address of every line, and inserts or rewrites page lines
// ("\tpage " with the page's base address) wherever a jump leaves the current
// page, wherever code runs on into the next page, and after calls, so that the
// selected page is the target's whenever a jump executes. The final pass turns
// every page line into the instructions that set the page bits.
//
// A page line is never placed between a skip instruction and the instruction
// that the skip guards: it goes in front of the whole chain of skips, however
// long the chain is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "compiler/codegen/pagefix/asm_analyser.h"

class CPICPageFixer : public CAsmAnalyser {
public:
    // 2048-word pages, 4 of them.
    explicit CPICPageFixer(std::uint16_t program_size);

    // Always 1: PIC chips need no constant-data check.
    int check_const_data(CAsmLineList& list) override;
    // One page-fixing pass; the number of changes it counted (the pass number
    // is not used). Inserted page lines count 1 each, those inserted where
    // the code enters a new page the words they occupy; page lines rewritten
    // for a following jump count 1; other rewrites are not counted.
    int fix_pages(CAsmLineList& list, int pass) override;
    // The text begins (any case) with "\tbtfss", "\tbtfsc", "\tdecfsz" or
    // "\tincfsz" followed by a character below code 33 or the end.
    int is_skip_instruction(const CListNode* node) const override;
    // The first line after the first line that begins with "\tORG 0x0" or
    // "\tORG 0" (case-sensitive) that does not begin with CR or LF.
    CListNode* first_code_line(const CAsmLineList& list) const override;
    // p1, p2, p3: the nearest instructions before a line, nearest first.
    // No p1: null. p1 a page line: p1 with reuse, else none. p1 no skip: p1.
    // p1 a skip: the same two tests for p2. p1 and p2 both skips:
    // p3 when it is null or no page line, else p3 with reuse, else none.
    CInsertPoint page_insert_point(CListNode* p1, CListNode* p2, CListNode* p3, int reuse) const override;
    int insert_crossing_page(CLabelTable& labels, CAsmLineList& list, CListNode* node, std::int32_t address) override;
    // "\tpage %-4d\r\n".
    std::string make_page_line(std::int32_t page_address) const override;
    // The first word, ended by a character of code 32 or below or by ';', is
    // the mnemonic of one of the instruction patterns (case-sensitive).
    int is_instruction(const char* text) const final;
    // is_instruction_line and instruction_words as above, of a node's line:
    // read from the line's view (pic_line_view), which keeps them.
    int is_instruction_node(const CListNode* node) const final;
    std::int32_t line_words(const CListNode* node) const final;

    // The page that an existing page line at `address` must select for the
    // jump it serves: the next instruction after the node, past up to two
    // skips, when it is a call or goto with a known target. A goto to an
    // unknown label is reported ("Can't find label '%s'").
    std::optional<std::int32_t> page_of_next_jump(const CListNode* node, std::int32_t address,
                                                  const CLabelTable& labels) const;

    // Routines whose instructions are counted to the cycle, by their labels:
    // every call of one selects the routine's page, also from its own page,
    // so that each call costs the same page instructions wherever it stands
    // and the routine can count them.
    void set_cycle_counted_routines(std::vector<std::string> labels) { m_cycle_counted = std::move(labels); }

    // The node's line is the compiler's page line, in any case, as the
    // instruction table's line reader says (read_pic_line): the final pass
    // turns it into page bits.
    static int is_page_line(const CListNode* node);
    // The same test of an instruction line's word past its blanks.
    bool is_page_word(const char* word) const final;
    // The decimal operand of a page line (0 without digits).
    static std::int32_t page_line_operand(const CListNode* node);

protected:
    CPICPageFixer(std::uint16_t program_size, std::uint16_t page_size);

private:
    // The instructions in front of a node as far as they guard it: the skips
    // directly before it (farthest first) and the nearest instruction before
    // them that is no skip (null at the start of the code).
    struct CGuardChain {
        CListNode* base = nullptr;
        std::vector<CListNode*> skips;
    };
    CGuardChain guard_chain(const CAsmLineList& list, const CListNode* node) const;
    // page_insert_point over the chain; a chain of more than two skips is
    // looked past as a whole.
    CInsertPoint chain_insert_point(const CGuardChain& chain, int reuse) const;
    // The instruction in front of which a line that belongs after `point`
    // goes: the one after it (past labels and comments), for a null point the
    // first of the chain or the node itself.
    CListNode* line_after_point(CListNode* point, const CGuardChain& chain, CListNode* node) const;
    // insert_crossing_page; `run_on` where the code runs on into the page
    // rather than an org line placing it.
    int insert_crossing_line(CLabelTable& labels, CAsmLineList& list, CListNode* node, std::int32_t address,
                             bool run_on);

    // What one fix_pages pass keeps about the list (null outside a pass): the
    // predecessors of the nodes and the label lines with their addresses.
    struct CPassState;
    CPassState* m_pass = nullptr;
    std::vector<std::string> m_cycle_counted;
    // The node before the given one (previous_node, or the pass's index).
    CListNode* node_before(const CAsmLineList& list, const CListNode* node) const;
    // guard_chain by a walk back from the node over the pass's index; false
    // when the walk does not reach the first code line or an instruction.
    bool guard_chain_back(const CListNode* node, CGuardChain& chain) const;
    // Insert or remove a page line and bring the label addresses up to date.
    CListNode* add_page_line_after(CLabelTable& labels, CAsmLineList& list, const std::string& text, CListNode* after);
    CListNode* add_page_line_before(CLabelTable& labels, CAsmLineList& list, const std::string& text, CListNode* node);
    void drop_page_line(CLabelTable& labels, CAsmLineList& list, CListNode* node);
    // A page line was rewritten as another page line: no address moved.
    void page_line_rewritten(CLabelTable& labels, CAsmLineList& list);
    // Counts every label address anew.
    void recount_labels(CLabelTable& labels, CAsmLineList& list);
};

// The 12-bit chips: 512-word pages, 4 of them.
class CPIC12PageFixer : public CPICPageFixer {
public:
    explicit CPIC12PageFixer(std::uint16_t program_size);
};

// The operand of a call or goto: the text after the blanks, up to the first
// character of code 32 or below, cut at the first ';'.
std::string jump_operand(const char* text);
// The distance of a "$" jump: the text after "$" and its blanks gives the
// direction ('-' backwards) and, behind it, the decimal distance.
std::int32_t relative_jump_distance(const char* after_dollar);
