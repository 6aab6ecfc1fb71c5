// The lexer: C source text to tokens, one token per call, with directive
// lines, #pragma lines and asm blocks as single tokens and macros expanded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "compiler/frontend/lexer/token.h"

// The echo of C source lines into the token list (-SRC), shared with the
// preprocessor, which sets and moves it; the lexer only advances it.
struct CLexerState {
    int echo_source = 0;                  // echo on
    const char* echo_position = nullptr;  // start of the next line to echo, or null (paused)
    // The include files the compile has read, as their directives name them:
    // inputs like the sources, which no output may replace.
    std::vector<std::string> included_files;
    // Tokens kept since the last ';', '{' or '}' of the unit.
    std::size_t tokens_without_break = 0;
    // A macro was refused (recursive, or nested too deeply): the unit ends
    // there and is not compiled, as nothing after it can be read.
    bool macro_refused = false;
};

// The most tokens a unit may hold between one ';', '{' or '}' and the next:
// four times the most binary operators an expression may have (each with its
// operand, and room for parentheses, casts and an assignment's target). A
// longer run can never be compiled; it is refused with "Expression is too
// long" as the preprocessor meets it, before the rest of the file is kept.
inline constexpr std::size_t MAX_TOKENS_WITHOUT_BREAK = 4 * 65534;

// The echo state of the compile running on this thread.
CLexerState& lexer_state();

// Longest chain of macros whose values name further macros.
inline constexpr int MAX_MACRO_NESTING = 64;

// Advances the cursor over spaces and tabs only (it stops at NUL).
void skip_blanks(const char** cursor);
void skip_blanks(char** cursor);

// Reads one token from *cursor into the slot, which holds a fresh CToken;
// for asm blocks, #define and #pragma lines the slot's token is replaced by a
// CAsmToken or CDefineToken. The cursor ends just behind the token; *line
// counts the line ends passed. echo_list receives echoed source lines.
// previous_kind is the kind of the token before this one (0 at the start of
// a text). 1 when a token was made; 0 at the end of the text or after an
// error (already reported).
int next_token(std::unique_ptr<CToken>& slot, const char** cursor, std::int32_t* line, CTokenList* echo_list,
               std::uint32_t previous_kind);

// One more line: adds one to *line, then echo_source_line.
void count_line(std::int32_t* line, CTokenList* echo_list);
// While the echo is on and not paused, appends the line at the echo position
// as a TK_SOURCE_LINE token ("\t;;;;;;;;" + line + "\r\n") and moves the echo
// position to the next line.
void echo_source_line(CTokenList* echo_list);
