// The last pass over the SX assembly file before it is written, and the
// removal of bank lines that select the bank already selected.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "compiler/codegen/check/placed_code.h"

class CAsmFileLines;
class CSXPageFixer;
struct CCompileOptions;

// The SX target's own removal of repeated bank lines (its operation
// remove_redundant_bank_lines), which the pass runs after the mask removal.
using CSXBankLineRemover = std::function<void(CAsmFileLines&)>;

// Works through the file's lines in place, in this order:
// - after the "\treset" line, a label that shares its line with an
//   instruction gets a line of its own (constant-data lines "arr%03d_" stay);
// - "jmp start__code" directly followed by the label start__code goes with
//   the label;
// - "and w, #255" between a load of a variable into W and a zero test
//   ("snb 3.2" / "sb 3.2") goes (one instruction saved);
// - the target removes repeated bank lines, and the lines it marked go;
// - above -O0, "jmp $+2" / "jmp L" / add or sub of __md__tmp5 / "L" folds to
//   the add or sub alone (two instructions saved);
// - "\tnop ;_remove_if_next_bank_" goes before a bank line and loses its
//   marker elsewhere;
// - a line that is not native SX assembly is reported and ends the pass;
// - the page fixer runs until a pass changes nothing, at most 8 passes;
//   when it does not settle, "Internal error #long1" fails the compile;
// - a return table out of reach of its jump is "Too much const data";
// - page lines inside a timing-critical function are warned about.
// A program larger than the chip's program memory (its code and the reset
// jump) is refused before and after the page fixer runs, and a function
// placed by `@` over code before it, or past the program memory, at its line
// (of `functions`) before the page fixer runs and after. The page fixer works
// with the current chip's number of code pages.
void sx_post_proceed(CAsmFileLines& file, const CCompileOptions& options, const CSXBankLineRemover& remove_bank_lines,
                     const std::vector<CLaidOutFunction>& functions = {});
// The same with the page fixer given.
void sx_post_proceed(CAsmFileLines& file, const CCompileOptions& options, const CSXBankLineRemover& remove_bank_lines,
                     CSXPageFixer& fixer, const std::vector<CLaidOutFunction>& functions = {});

// Marks every bank line that selects the bank selected last with "!remove!":
// the bank is known from a bank line on until a label or any other line in
// the first column, an instruction that may select any bank (a call, in any
// case), or a move to or from INDF (whose bank the FSR
// decides). A bank operand of 8 or more characters is reported as
// "Undefined identifier '%s'" and ends the removal there.
void sx_remove_redundant_bank_lines(CAsmFileLines& file);

// The number of code pages of the current chip: those its program memory
// fills (4 when neither the memory nor the catalogue says).
std::uint16_t sx_code_pages();
