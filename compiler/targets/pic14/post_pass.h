// The final pass of the PIC targets over the finished assembly file.
#pragma once

#include <vector>

#include "compiler/codegen/check/placed_code.h"

class CAsmAnalyser;
class CAsmFileLines;
struct CCompileOptions;

// Turns the pseudo-instructions that code generation leaves in the text into
// PIC instructions, in this order over the whole list:
// - labels in the first column after the reset vector are split from an
//   instruction on the same line;
// - a "sublw 0" between a load of a variable into W and a zero test is
//   removed (one optimised instruction);
// - "\tnop ;_remove_if_next_bank_" loses its marker;
// - on a chip with several banks (no SX chip) the bank-select pass runs,
//   also where all RAM lies in one bank or is shared and only registers lie
//   in another;
// - bank lines become bank-bit instructions (RP0/RP1 of STATUS, on the
//   12-bit chips bits 5 and 6 of FSR); a bank already selected as far as the
//   pass can see is not selected again (above optimisation level 0); the
//   second bank bit is managed on every chip with more than two banks;
// - lines marked for removal go;
// - "irp" lines become the IRP bit (deleted on the 12-bit chips);
// - a line the chip's assembler does not take ends the pass;
// - on a chip with several code pages the page fixer runs until a pass
//   changes nothing, at most 8 times; when it does not settle, "Internal
//   error #long1" is reported and the compile fails;
// - the analyser's constant-data check ("Too much const data");
// - page lines inside a timing-critical function are warned about;
// - page lines become page-bit instructions (bits 3 and 4 of PCLATH, on the
//   12-bit chips PA0 and PA1 of STATUS).
// A function placed by `@` over code before it, or past the chip's program
// memory, is refused at its line (of `functions`) before the pages are fixed
// and after. Errors go to the assembler-error reporter and end the pass
// (except where said otherwise); the list is left as far as the pass got.
void post_proceed(CAsmFileLines& file, const CCompileOptions& options, CAsmAnalyser& analyser,
                  const std::vector<CLaidOutFunction>& functions = {});
