// Walking an SX assembly text as the assembler reads it: where its code
// begins, which lines matter, and the address of every label.
//
// These are the few line tests of the SX page fixer that the assembler needs,
// on a plain list of line texts without line ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// A label line that holds data: the label, blanks, then "dw" in any case
// followed by a blank or the end. The label names the first word.
bool holds_sx_data(const char* text);
// The words of a data line: each number one word, each character of a quoted
// string one word (a backslash in it takes the next character as it is).
// Numbers are decimal and must fit the 12 bits of a program word. False, with
// what is wrong in `fault`, when the operands do not read so.
bool read_sx_data_words(const char* text, std::vector<std::uint16_t>& words, std::string& fault);
// The number of the line in the text, counted from 1.
int sx_line_number(const CList& lines, const CListNode* node);
// Gives every label below the reset line the address of the next
// instruction word: each instruction line (a "page" line or a line whose
// first word is an SX mnemonic in any case) counts one word, a data line as
// many words as it holds (its label names the first), an org line sets
// the address, and a later label of the same name moves it.
void scan_sx_labels(const CList& lines, CLabelTable& labels);
