// The token cursor of the parsers: a pointer to the current node of the
// unit's token list, moved over the echoed C source lines (-SRC).
#pragma once

#include <cstdint>

#include "compiler/frontend/lexer/token.h"
#include "compiler/support/list.h"

class CBlock;

// Inline, as the parsers ask them of every token several times.
// The token of a node (null for null).
inline CToken* token_of(const CListNode* node) { return CTokenList::token_at(node); }
// The kind of the node's token; 0 for null.
inline std::uint32_t token_kind(const CListNode* node) {
    const CToken* t = token_of(node);
    return t ? t->m_kind : 0;
}
// The line of the node's token; the fallback for null.
inline int token_line(const CListNode* node, int fallback) {
    const CToken* t = token_of(node);
    return t ? t->m_line : fallback;
}
// 1 when the node holds an echoed source line.
inline int is_source_line(const CListNode* node) {
    const CToken* t = token_of(node);
    return t && t->m_kind == TK_SOURCE_LINE ? 1 : 0;
}

// Moves *node to the next node; while that holds an echoed source line, its
// text is copied onto the block's lines and the node moves on. The new node
// (null at the end).
CListNode* advance_token(CBlock* block, CListNode** node);
// Copies the text of the echoed source line at node and of each one that
// directly follows it onto the block's lines.
void copy_source_lines(CBlock* block, const CListNode* node);
// Copies the block's pending echoed source lines onto its lines and clears
// the pending position.
void flush_source_lines(CBlock* block);
// The first node from node on (node included) that holds no echoed source line.
CListNode* skip_source_lines(CListNode* node);
