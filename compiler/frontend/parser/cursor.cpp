/*
 * Moves the parsers past echoed source lines in the token list; their text reaches the block's
 * lines in list order, either during the step or later from a pending position.
 */
#include "compiler/frontend/parser/cursor.h"

#include "compiler/frontend/lexer/token.h"
#include "compiler/frontend/symbols/block.h"
#include "compiler/support/str.h"
#include "compiler/support/diagnostics.h"

CListNode* advance_token(CBlock* block, CListNode** node) {
    if (!node || !*node) return nullptr;
    *node = (*node)->next();
    while (*node && is_source_line(*node)) {
        // With no block, or one whose lines() is null, the text is dropped but the cursor still
        // moves on.
        if (block && block->lines()) block->add_line_copy(token_of(*node)->m_text.c_str());
        *node = (*node)->next();
    }
    return *node;
}

void copy_source_lines(CBlock* block, const CListNode* node) {
    for (; node && is_source_line(node); node = node->next())
        if (block) block->add_line_copy(token_of(node)->m_text.c_str());
}

void flush_source_lines(CBlock* block) {
    if (!block) return;
    copy_source_lines(block, block->pending_source_line());
    // Without this, a second flush would copy the same lines again.
    block->set_pending_source_line(nullptr);
}

CListNode* skip_source_lines(CListNode* node) {
    while (node && is_source_line(node)) node = node->next();
    return node;
}
