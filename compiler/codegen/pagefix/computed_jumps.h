// Computed jumps of the 14-bit PIC code: the constant tables ("arr" and a
// number: "addwf PCL, F" and one retlw per entry) and the shared table-read
// entry "const_param__code". A computed jump writes PCL and takes the rest of
// the address from PCLATH, so PCLATH must hold the high bits of the place the
// jump lands on, wherever the code lies.
//
// The short forms that the code generator writes hold only where the code
// stays within bounds: a table read sets PCLATH for the entry and then calls
// the table, which needs the table head and the entry in one code page; the
// dispatcher clears PCLATH, which needs all its entries in the first 256
// words and each of them 8 words long. Once the code is laid out, the final
// pass replaces a short form that does not hold by a form that computes
// PCLATH from the jump's own address (and so holds anywhere). Code whose
// short forms hold is left as it is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>

class CAsmAnalyser;
class CAsmLineList;

// One round over the list: every table whose head and last entry lie in
// different code pages gets the long head; the dispatcher gets the long form
// when its short form does not hold, and its entries follow the tables'
// heads. The number of changes (0 when nothing changed). With count_follows,
// the caller counts the addresses right afterwards: with nothing to settle,
// the count that warns about unknown instructions is left to it.
int settle_computed_jumps(CAsmAnalyser& analyser, CAsmLineList& list, bool count_follows = false);

// A table of more than 256 entries whose head and last entry lie in
// different code pages: its 16-bit index cannot be carried into the long
// head, so such a program is refused.
struct CLongTableAcrossPages {
    std::int32_t entries = 0;
    std::int32_t address = 0;  // the table's label
};
std::optional<CLongTableAcrossPages> long_table_across_pages(CAsmAnalyser& analyser, const CAsmLineList& list);

// The tables of the list that carry the long head. A call of such a table
// needs the table's page selected whatever page PCLATH named before, and the
// caller's page selected again after it.
std::unordered_set<std::string> long_head_tables(const CAsmAnalyser& analyser, const CAsmLineList& list);

// Whether an operand of a call or goto names a constant table ("arr" and
// decimal digits).
bool is_table_name(const std::string& operand);
