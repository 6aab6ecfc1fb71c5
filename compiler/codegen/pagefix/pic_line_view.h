// What the PIC passes ask of a code line, read once and kept in the line's
// node (its state) until the line gets another text: the final pass, the
// bank pass, the page fixer's passes and the select check each ask every line
// whether it is an instruction, a skip or a page line, and a line's text
// rarely changes between them. CAsmLineList::set_line forgets what was kept;
// a new node has nothing kept.
#pragma once

#include <cstdint>

#include "compiler/devices/pic_instructions.h"
#include "compiler/support/list.h"

class CPicLineView {
public:
    explicit CPicLineView(std::int32_t bits = READ) : m_bits(bits) {}

    // pic_line_kind of the text.
    PicLineKind kind() const { return static_cast<PicLineKind>(m_bits >> KIND_SHIFT & KIND_BITS); }
    // pic_line_row of the text.
    const PicInstruction* row() const {
        const std::int32_t index = m_bits & ROW_BITS;
        return index ? &pic_instructions()[static_cast<std::size_t>(index - 1)] : nullptr;
    }
    bool has_row() const { return (m_bits & ROW_BITS) != 0; }
    // pic_line_skips of the text.
    bool skips() const { return m_bits & SKIPS; }
    // Indented, and the word past its blanks is an instruction pattern's
    // mnemonic (is_pattern_mnemonic_word): what the PIC page fixers count as
    // one word.
    bool pattern_word() const { return m_bits & PATTERN_WORD; }
    // CAsmAnalyser::is_instruction_line as the PIC page fixers answer it:
    // indented, and that word is a pattern's mnemonic or "org" (any case)
    // followed by a blank or a tab.
    bool instruction_line() const { return m_bits & INSTRUCTION_LINE; }
    // pic_line_writes_page_bits and pic_line_writes_bank_bits of
    // read_pic_line's reading of the text.
    bool writes_page_bits(PicCore core) const {
        return m_bits & (core == PicCore::twelve_bit ? PAGE_BITS_12 : PAGE_BITS_14);
    }
    bool writes_bank_bits(PicCore core) const {
        return m_bits & (core == PicCore::twelve_bit ? BANK_BITS_12 : BANK_BITS_14);
    }

    // The node's view (a line of a CAsmLineList; a null node reads as an
    // empty text).
    static CPicLineView of(const CListNode* node) {
        if (!node) return read(nullptr);
        const std::int32_t bits = node->state();
        if (bits >= 0 && (bits & READ)) return CPicLineView(bits);
        return read(node);
    }

private:
    // The bits: the row's index plus one (0 for no row), the kind, the
    // flags, and a mark that the line has been read (a node starts with
    // state -1, and set_line sets it back to -1).
    static constexpr std::int32_t ROW_BITS = 0x3F;
    static constexpr int KIND_SHIFT = 6;
    static constexpr std::int32_t KIND_BITS = 0x7;
    static constexpr std::int32_t SKIPS = 1 << 9;
    static constexpr std::int32_t PATTERN_WORD = 1 << 10;
    static constexpr std::int32_t INSTRUCTION_LINE = 1 << 11;
    static constexpr std::int32_t PAGE_BITS_12 = 1 << 12;
    static constexpr std::int32_t PAGE_BITS_14 = 1 << 13;
    static constexpr std::int32_t BANK_BITS_12 = 1 << 14;
    static constexpr std::int32_t BANK_BITS_14 = 1 << 15;
    static constexpr std::int32_t READ = 1 << 30;

    // Reads the node's text and keeps the view in the node.
    static CPicLineView read(const CListNode* node);

    std::int32_t m_bits;
};

inline CPicLineView pic_line_view(const CListNode* node) { return CPicLineView::of(node); }
