#include "compiler/codegen/pagefix/pic_line_view.h"

#include "compiler/codegen/pagefix/asm_patterns.h"
#include "compiler/codegen/pagefix/asm_text.h"

using namespace asm_text;

static_assert(static_cast<std::int32_t>(PicOp::retfie) + 1 <= 0x3F, "a row index fits its bits");
static_assert(static_cast<std::int32_t>(PicLineKind::directive) <= 0x7, "a kind fits its bits");

CPicLineView CPicLineView::read(const CListNode* node) {
    const char* text = text_of(node);
    const PicLineHead head = pic_line_head(text);
    std::int32_t bits = READ | static_cast<std::int32_t>(head.kind) << KIND_SHIFT;
    if (head.row) bits |= static_cast<std::int32_t>(head.row - pic_instructions().data()) + 1;
    // pic_line_skips reads the row of a tab and the word right after it:
    // that word is the first word, whose row the head holds.
    if (head.row && head.row->skips && pic_line_skips(text)) bits |= SKIPS;
    // Only an instruction that writes a register writes page or bank bits.
    if (head.row && head.row->writes_register) {
        const PicParsedLine line = read_pic_line(text);
        if (pic_line_writes_page_bits(line, PicCore::twelve_bit)) bits |= PAGE_BITS_12;
        if (pic_line_writes_page_bits(line, PicCore::fourteen_bit)) bits |= PAGE_BITS_14;
        if (pic_line_writes_bank_bits(line, PicCore::twelve_bit)) bits |= BANK_BITS_12;
        if (pic_line_writes_bank_bits(line, PicCore::fourteen_bit)) bits |= BANK_BITS_14;
    }
    if (is_blank(text[0])) {
        const char* word = skip_blanks(text);
        const bool pattern = is_pattern_mnemonic_word(word) != 0;
        if (pattern) bits |= PATTERN_WORD;
        if (pattern || (begins_with_nocase(word, "org") && (word[3] == ' ' || word[3] == '\t')))
            bits |= INSTRUCTION_LINE;
    }
    // What is kept is no part of the line's value: a reader of a const list
    // keeps it too.
    if (node) const_cast<CListNode*>(node)->set_state(bits);
    return CPicLineView(bits);
}
