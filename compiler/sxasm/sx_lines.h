// Walking an SX assembly text as the assembler reads it: where its code
// begins, which lines matter, and the address of every label.
//
// These are the few line tests of the SX page fixer that the assembler needs,
// on a plain list of line texts without line ends.
#pragma once

#include <cstdint>

class CLabelTable;
class CList;
class CListNode;

// The line begins with "\treset" (exact case).
bool is_reset_line(const char* text);

// The first line after the first "\treset" line, past the empty lines that
// follow it; null when there is no such line or nothing follows it.
CListNode* sx_first_code_line(const CList& lines);

// The next line after the node that is an instruction, an org line or a
// label: a line that begins with a tab and holds more than blanks, a comment
// or a "watch " directive, or a line that begins with a character above
// blank other than ';'. Lines that begin with a blank are passed over.
CListNode* sx_next_significant_line(const CListNode* node);

// The first significant line from the first code line on (itself included).
CListNode* sx_code_start(const CList& lines);

// "\torg" in any case followed by a blank or the end; *address receives its
// operand (hexadecimal after "0x", else decimal, no digits 0).
bool is_org_line(const char* text, std::int32_t* address);

// Gives every label below the reset line the address of the next
// instruction word: each instruction line (a "page" line or a line whose
// first word is an SX mnemonic in any case) counts one word, an org line sets
// the address, and a later label of the same name moves it.
void scan_sx_labels(const CList& lines, CLabelTable& labels);
