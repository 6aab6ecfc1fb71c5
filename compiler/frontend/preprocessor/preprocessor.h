// The preprocessor: one source text (or a token list read back from a
// library) to the token list that the parser compiles.
#pragma once

#include <cstdint>
#include <memory>

#include "compiler/frontend/lexer/token.h"
#include "compiler/frontend/preprocessor/condition_stack.h"

// Deepest include nesting; the main text is level 1.
inline constexpr int MAX_INCLUDE_LEVEL = 32;

// Preprocesses the text into the list: includes read in place (include flag
// 1), directives carried out (library flag 0) or kept as tokens for a
// library (include flag 0, library flag 1), tokens of inactive regions
// dropped. The top call passes level 0, *line 0 and a fresh condition stack;
// macros and pragmas go into the active define table (an empty one is
// installed when there is none). The text stays the caller's.
// 1 on success, 0 on failure (reported).
int preprocess(CTokenList* list, const char* text, std::int32_t* line, std::int16_t level, int include_flag,
               int library_flag, CConditionStack* stack);

// Runs a token list read back from a library through the conditions and
// macros (with directive flag 1) and gives a new list of the surviving
// tokens; every token of the input is moved into the new list or deleted,
// leaving the input's nodes empty.
std::unique_ptr<CTokenList> preprocess_token_list(CTokenList* input, int directive_flag, CConditionStack* stack);

// The largest source or include file that is read: 4 MiB.
inline constexpr std::int64_t MAX_SOURCE_BYTES = 4 * 1024 * 1024;

// The whole file with a NUL after it, or null when it does not exist, cannot
// be read, is no regular file (a device, a pipe) or is larger than
// MAX_SOURCE_BYTES (each reported as an error at line).
std::unique_ptr<char[]> read_source_file(const char* path, int line);
