// The page fixer of the SX chips. A "jmp" or "call" reaches only the 512-word
// code page that the page bits of STATUS name, and the code generator writes
// every jump as if all code lay in one page. The fixer reads the finished SX
// assembly, gives every label its word address and inserts or rewrites page
// lines ("\tpage " and the page's base address) before jumps and calls that
// leave the current page, after calls (the callee leaves its own page
// selected) and after jumps guarded by a skip, and where straight-line code
// runs on into the next page.
//
// The same analyser answers the questions of the other readers of SX
// assembly: which lines are instructions, where the code begins, whether a
// line is a skip; and it holds the two checks run before and after the page
// passes (native instructions only, return tables within reach), which live
// in sx_native_check.cpp.
#pragma once

#include <cstdint>
#include <string>

class CLabelShifter;
class CLineIndex;

#include "compiler/codegen/pagefix/asm_analyser.h"

// 1 when the first word of the text (past blanks and tabs, ended by a
// character below '!' or by ';') is the mnemonic of a pattern, in any case,
// else 0.
int sx_find_pattern(const char* text);

// A form of the instruction table covers the whole instruction text (past
// its leading characters below '!'), letters in either case.
bool sx_match_pattern(const char* text);

class CSXPageFixer : public CAsmAnalyser {
public:
    static constexpr std::uint16_t PAGE_WORDS = 512;
    // A call reaches the first this many words of a page.
    static constexpr std::uint16_t CALL_REACH = 256;

    // The program memory size in words and the number of code pages the chip
    // has (4 on most SX chips, 8 on the SX48BD and SX52BD): a jump into a
    // page past the count gets no page line.
    explicit CSXPageFixer(std::uint16_t program_size, std::uint16_t pages = 4);

    // 1 when every return table ("arr" and three digits alone on a line, a
    // computed jump, then "\tretw" lines) ends below address 256, where its
    // jump can reach it; else 0. (sx_native_check.cpp)
    int check_const_data(CAsmLineList& list) override;
    // After check_const_data answered 0: the table that lies too high, its
    // words and the limit, in a sentence; empty before.
    const std::string& const_data_fault() const { return m_const_data_fault; }
    // One page pass: the number of page lines inserted or corrected; 0 when
    // the list is settled. The pass number is not used.
    int fix_pages(CAsmLineList& list, int pass) override;
    // A target that the code cannot reach as laid out, or empty: the reset
    // jump runs with the page bits cleared and reaches only page 0, so
    // "start" must lie there; a call reaches only the first 256 words of a
    // page, so every call target must lie in such a half.
    // `call_line`, when given, gets the text of the call that names it.
    std::string unreachable_target(const CAsmLineList& list, const char** call_line = nullptr);
    // The first skip instruction that writes the page bits of STATUS ("decsz
    // 3") and guards a jump or call to a label, alone or in a chain of two
    // skips; nullptr when there is none. Such a jump has no place for its page
    // line: one before the skip is undone by the skip's write.
    const char* skip_writing_page_bits_before_jump(const CAsmLineList& list) const;
    // Moves the interrupt code (from "_interrupt__code" through
    // "_interrupt__end") to the end of the program and leaves a jump to it at
    // the interrupt vector, so that the entry table and "start" behind the
    // vector come to lie at the start of page 0. False when there is no such
    // code to move.
    bool move_interrupt_code_to_end(CAsmLineList& list) const;
    // The text of the first line of the code that is not native SX assembly,
    // or null; constant-data lines count as native when their operands
    // convert. (sx_native_check.cpp)
    const char* first_unsupported_line(const CAsmLineList& list) const override;
    // As first_unsupported_line, and every constant-data line before the
    // answer is rewritten into the form the SX assemblers take (strings as
    // quoted runs and character codes). (sx_native_check.cpp)
    const char* find_non_native_line(CAsmLineList& list) const;

    // The line begins (any case) with "\tsb", "\tsnb", "\tdecsz" or "\tincsz"
    // followed by a character below '!', or with "\tmovsz w," followed by a
    // character below '!'. 0 for null.
    int is_skip_instruction(const CListNode* node) const override;
    // The first line after the first "\treset" line that does not begin with
    // CR or LF; null without a "\treset" line.
    CListNode* first_code_line(const CAsmLineList& list) const override;
    // The next line that begins with a character below '!' and holds
    // something past those characters that is neither a comment nor a
    // "watch " directive (any case).
    CListNode* next_instruction(const CListNode* node) const override;
    // The next instruction line as next_instruction sees it (but beginning
    // with a tab; a line that begins with a blank is passed over), or the
    // next line that begins with a character above blank other than ';'.
    CListNode* next_significant_line(const CListNode* node) const override;
    // Where a page line goes in front of a jump whose nearest instructions
    // are p1, p2, p3 (nearest first): never between a skip and what it
    // guards. With reuse a page line already there is the answer; without,
    // such a line means none is needed (std::nullopt).
    CInsertPoint page_insert_point(CListNode* p1, CListNode* p2, CListNode* p3, int reuse) const override;
    // A page line for the page of `address` in front of the node, where the
    // code runs on into a new page: 1 when it inserted one, else 0.
    int insert_crossing_page(CLabelTable& labels, CAsmLineList& list, CListNode* node, std::int32_t address) override;
    // "\tpage %-4d\r\n" with the page's base address.
    std::string make_page_line(std::int32_t page_address) const override;
    // sx_find_pattern.
    int is_instruction(const char* text) const override;
    // A page line is one instruction word on every SX chip.
    int page_line_words() const override { return 1; }

    // The three instructions before the node, nearest first, as the base
    // finds them; during a page pass by a walk back from the node.
    void previous_instructions(const CAsmLineList& list, CListNode*& p1, CListNode*& p2, CListNode*& p3,
                               const CListNode* node) const override;
    // The node before the given one (from the pass's index during a pass).
    CListNode* previous_node(const CAsmLineList& list, const CListNode* node) const override;

    // The node is a page line: "\tpage " and, after blanks, a decimal digit.
    static int is_page_line(const CListNode* node);
    // The number of a page line.
    static std::int32_t page_line_operand(const CListNode* node);

private:
    std::string m_const_data_fault;
    // Inserts the page line in front of `before` and gives every label its
    // address anew; the new node.
    CListNode* insert_page_line_before(CLabelTable& labels, CAsmLineList& list, std::int32_t page, CListNode* before);
    CListNode* insert_page_line_after(CLabelTable& labels, CAsmLineList& list, std::int32_t page, CListNode* after);
    // Removes the node (a page line being moved) and frees it, moving the
    // labels behind it.
    void remove_line(CLabelTable& labels, CAsmLineList& list, CListNode* node);
    // `words` words were inserted (negative: removed) in front of `from`:
    // the labels behind move by them, or all are counted anew.
    void labels_moved(CLabelTable& labels, CAsmLineList& list, const CListNode* from, std::int32_t words);

    // While fix_pages runs (null otherwise): the predecessors of the lines,
    // so that looking back from a jump does not walk the list from its start,
    // and the label lines, so that a page line moves the labels behind it
    // instead of every label being counted anew.
    CLineIndex* m_index = nullptr;
    CLabelShifter* m_shifter = nullptr;
    CListNode* m_first = nullptr;

    // The first instruction of the skips directly in front of the node (p1
    // and p2 are its nearest instructions), or the node itself.
    // The page line is the one a jump or call behind it (past at most two
    // skips) sets for its target.
    bool serves_a_jump(const CListNode* page_line) const;
    CListNode* guarded_from(CListNode* node, CListNode* p1, CListNode* p2) const;
};
