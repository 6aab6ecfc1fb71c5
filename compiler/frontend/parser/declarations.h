// Variable declarations: a type word followed by a list of declarators.
//
// This build compiles declarations of RAM scalars (char, short, int, long),
// with `extern` and a fixed address (`@`). Pointers, arrays, constants and
// initialisers are reported as not available in this build, once per
// declaration, and skipped to the declaration's ';'.
#pragma once

#include <cstdint>

#include "compiler/frontend/util/list.h"

class CBlock;
struct CCompileOptions;

// The declaration list at the cursor (on the first token after the type
// word) into the block: 1 when it was read up to and past its ';', 0 after a
// fault (reported).
int parse_declaration_list(CBlock* block, std::uint32_t type_kind, CListNode** cursor,
                           const CCompileOptions* options, int const_flag, int extern_flag);
// One declarator of the list; the cursor ends on the ',' or ';' after it.
int parse_declarator(CBlock* block, std::uint32_t type_kind, CListNode** cursor,
                     const CCompileOptions* options, int const_flag, int extern_flag);
