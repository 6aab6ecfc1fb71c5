#include "compiler/frontend/parser/cursor.h"

#include "compiler/frontend/lexer/token.h"
#include "compiler/frontend/symbols/block.h"
#include "compiler/support/str.h"
#include "compiler/support/diagnostics.h"

CToken* token_of(const CListNode* node) { return CTokenList::token_at(node); }

std::uint32_t token_kind(const CListNode* node) {
    const CToken* t = token_of(node);
    return t ? t->m_kind : 0;
}

int token_line(const CListNode* node, int fallback) {
    const CToken* t = token_of(node);
    return t ? t->m_line : fallback;
}

int is_source_line(const CListNode* node) {
    const CToken* t = token_of(node);
    return t && t->m_kind == TK_SOURCE_LINE ? 1 : 0;
}

CListNode* advance_token(CBlock* block, CListNode** node) {
    if (!node || !*node) return nullptr;
    *node = (*node)->next();
    while (*node && is_source_line(*node)) {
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
    block->set_pending_source_line(nullptr);
}

CListNode* skip_source_lines(CListNode* node) {
    while (node && is_source_line(node)) node = node->next();
    return node;
}
