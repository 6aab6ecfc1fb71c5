// The page check of a finished SX assembly file: every "jmp" and "call" must
// find its target's page in the page bits of STATUS, on every path the chip
// can take (see compiler/codegen/check/select_check.h). A fault fails the
// compile with an assembler error that names the line.
#pragma once

class CAsmLineList;
class CSXPageFixer;

// Returns false after reporting the first jump or call that may find another
// page selected. `pages` is the number of 512-word code pages the chip has.
bool check_sx_pages(const CAsmLineList& list, const CSXPageFixer& fixer, int pages);
