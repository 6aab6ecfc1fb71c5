// The back end of one compile: from the functions' generated lines in the
// compiler object to the written assembly file.
//
// generate_asm_file runs, in this order: the RAM map of the chip and the
// first register (-vs, else [<chip>] VarStart of zekw.ini); the head of the
// file; the "__end" labels; call counting and the call-tree walk; the vectors;
// the code layout (one code page, or entry stubs and "__code" labels on chips
// with several); the built-in peephole; numbering of the temporaries; RAM
// placement with the equ lines; bank lines; jump threading; pattern scripts;
// the target's final pass; and the file itself, written through a temporary
// so that no half-written file is ever left. After any error no assembly file
// is left at the output path.
//
// Written file, in order (every line ends with "\r\n"): banner, include line,
// with a main and on a PIC chip the configuration line (configuration_word.h),
// variables header; the equ lines of interrupt temporaries, temporaries,
// fixed-address variables, reserved variables and all other variables; the
// reset vector, with an interrupt function "\tORG 4" and its code, or the
// default interrupt; in the paged layout the entry stubs; the constant-table
// dispatcher and the constant tables; "start__code", the start-up code and
// main's code under "_main__code"; every other function's code; the SX data
// tables when chosen, and "\tEND" when there is a main.
#pragma once

#include <cstdint>
#include <string>

class CAsmLineList;
class CArrayVariable;
class CCompiler;
class CListNode;
struct CCompileOptions;

// The whole back end. 1 when the file was written, 0 otherwise (reported;
// nothing is left at the output path). With written, the text put into the
// file is kept there too, for a next step that cannot read the output back
// (a device or a pipe).
int generate_asm_file(CCompiler& compiler, const char* output_path, const CCompileOptions* options,
                      std::string* written = nullptr);

// Layout writers. Each appends to the list.

// Start-up code: the initialisation of the global variables, then the
// compiler's own lines (global-scope statements); bank lines of temporaries
// dropped. report_faults: 0 for a scratch copy, whose faults the real one
// reports.
void write_global_init(CAsmLineList& list, CCompiler& compiler, const CCompileOptions& options, int report_faults);
// The retlw tables of the constant arrays.
void write_const_tables(CAsmLineList& list, CCompiler& compiler);
// The SX data-word tables of the constant arrays.
void write_data_tables(CAsmLineList& list, CCompiler& compiler);
// The program-memory table that has the constant-table number, or null.
CArrayVariable* find_const_table(CCompiler& compiler, int number);
// The shared table-read entry "const_param__code": 1, or 0 with nothing
// written when the program has no "_const_ptr__param00".
int write_const_dispatcher(CAsmLineList& list, CCompiler& compiler);
// The code of every function but main and interrupt; with a suffix, the
// entry label of each becomes its name followed by the suffix.
void write_functions(CAsmLineList& list, CCompiler& compiler, const CCompileOptions& options, const char* suffix);
// The page-0 entry stubs of the paged layout.
void write_entry_stubs(CAsmLineList& list, CCompiler& compiler, const CCompileOptions& options);
// On a PIC of several code pages, the cycle-counted routines, each with its
// "__code" label and then its entry label, where they are called; nothing
// elsewhere (write_functions and write_entry_stubs leave them out there).
void write_cycle_counted_routines(CAsmLineList& list, CCompiler& compiler, const CCompileOptions& options);
// The main function's code, its entry label renamed "_main__code".
void write_main_code(CAsmLineList& list, CCompiler& compiler);

// Passes over the lines of the file.

// Deletes every line that begins with "\tbank _code_tmp_T" or
// "\tbank _intr_tmp_T", read by the reader of the family (FAMILY_PIC,
// FAMILY_SX).
void drop_temp_bank_lines(CAsmLineList* list, std::uint32_t family);
// Frees the node's text and removes the node; the next node.
CListNode* delete_line(CAsmLineList& list, CListNode* node);
// SX only: "\tbankfsr" lines by the address of the variable they name.
void settle_fsr_bank_lines(CAsmLineList& file, CCompiler& compiler, const CCompileOptions& options);
// "\tbank" lines of known variables: deleted where no bank select is needed,
// replaced by the target's bank line, or kept for the final pass.
void settle_bank_lines(CAsmLineList& file, CCompiler& compiler);
// SX: a temporary that found no room in the global registers lives in a
// bank; every instruction that names it gets its bank line first (before the
// skip that guards it) unless that bank is selected there, and the code after
// it gets its own bank back. No bank is taken as selected at a label (a
// function's entry among them), after a call or after a write to FSR.
void bank_banked_temporaries(CAsmLineList& file, CCompiler& compiler);
// An SX instruction line that skips the next one.
bool is_sx_skip(const char* line);
// Jumps to a compiler label ("label_" and digits) that stands alone on its
// line and is followed by a jump to another such label go there directly;
// chains are followed to their end. family: the target family.
void thread_jumps(CAsmLineList& file, std::uint32_t family);
// Reports every extern variable that no unit defines but the code uses: it
// has no RAM, so the assembly would name a symbol it never defines.
void check_extern_variables(const CAsmLineList& file, const CCompiler& compiler);
// Reports every variable whose assembly name the file defines more than
// once: for another variable (a global named like a function's local in
// the file) or for a label (the default interrupt handler, a function's
// code or end label). A C label is left to check_source_label_names.
void check_variable_names(const CAsmLineList& file, const CCompiler& compiler);
// Reports every label of the program's C source that has the name of one of
// its functions, or whose assembly name the file defines more than once (a
// variable, or a symbol the compiler generates).
void check_source_label_names(const CAsmLineList& file, const CCompiler& compiler);
// The lines, in order, into the file at the path, through a temporary file.
// False when it cannot be written. With written, the text is kept there too.
bool write_asm_file(const char* path, const CAsmLineList& file, std::string* written = nullptr);
