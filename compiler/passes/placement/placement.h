// RAM placement. After the whole program is laid out in the assembly file's
// lines, the temporaries' placeholders are numbered per function, and every
// variable, parameter, temporary and reserved variable gets its address from
// the RAM map of the compile (device_state().ram_map) and its equ line.
//
// RAM map levels as placement uses them: 255 free, 0 fixed (variables at a
// fixed address), 1 permanent (globals, parameters, temporaries, reserved
// variables, and every local when the one-local-space option is off), L + 1
// for the locals of functions at call level L under the one-local-space
// option. A run of cells is taken for level L only where every cell's value is
// greater than L, so locals of functions at one level share cells, and never
// with the permanent ones or with those of another level.
#pragma once

#include <cstdint>

class CAsmLineList;
class CBlock;
class CFunctionCodeList;
class CRamMap;
class CVariable;
struct CCompileOptions;

// The marker line after which the equ lines go.
inline constexpr char TMP_VARS_MARKER[] = "TMP VARS###############\r\n";

// The reserved variables, in the order they are placed. In the assembly each
// name has one more leading '_'.
inline constexpr int RESERVED_VARIABLE_COUNT = 23;
extern const char* const g_reserved_variable_names[RESERVED_VARIABLE_COUNT];
// The first ones, the interrupt's context saves and the constant-table index,
// are expected in shared RAM.
inline constexpr int RESERVED_SHARED_COUNT = 5;
// The first two, the saves of W and STATUS, must be there on a chip with
// banks: the interrupt writes W's save in whatever bank it interrupted, before
// STATUS is saved and a bank may be selected, and reads W's save back after
// STATUS is restored. Their cells are held free while the temporaries are
// placed, so that temporaries never take the last shared cells from them.
inline constexpr int RESERVED_CONTEXT_COUNT = 2;

// Size classes: placement runs once for each, in this order.
inline constexpr int SIZE_CLASS_INITIALISED = -1;  // initialised or const
inline constexpr int SIZE_CLASSES[] = {SIZE_CLASS_INITIALISED, 16, 8};

// The highest RAM level that locals of the deepest call level take.
inline constexpr int DEEPEST_CALL_LEVEL = 8;

// The variable's size class and its size in bytes (bit width / 8, times the
// element count when it carries a value list).
int size_class_of(const CVariable* variable);
int variable_size(const CVariable* variable);

// 1 when an instruction line of the list (first character a blank or control
// character, second character not ';') names the name: its first occurrence
// from the second character on, not after an identifier character, followed
// by a non-identifier character, with no ';' before it.
int is_name_used(const char* name, const CAsmLineList* list);
// 1 for a decimal digit, a letter A-Z or a-z, or '_'.
int is_ident_char(char c);

// Numbers the placeholders of the file's lines per function (the record of the
// function whose "__code" label they follow, its base, and the live count),
// and removes the control lines. Placeholders outside any function and
// outside the start-up code are "Internal error currentItem#1" (#2 for
// "T----", #3 for "T====") and stay as they are.
void number_temporaries(CAsmLineList& file, CFunctionCodeList& records);

// The length of the map's shared region.
std::uint16_t shared_size(const CRamMap* map);

// The placement steps; each puts the target's equ lines of what it placed
// into out and gives 1, or 0 when the run has to end (reported). They work on
// device_state().ram_map and the current compiler.
int place_fixed_variables(CBlock* block, CAsmLineList& out, const CCompileOptions& options, int size_class);
int map_reserved_variables(CBlock* block, CAsmLineList& out, const CCompileOptions& options);
int place_variables(CBlock* block, CAsmLineList& out, const CCompileOptions& options, int size_class, int level);
int place_parameters(CBlock* block, CAsmLineList& out, const CCompileOptions& options, int size_class);

// Everything: fixed-address variables, interrupt and main temporaries,
// reserved variables, globals, parameters and locals, with their equ lines
// put after the marker line, which is then deleted. Nothing happens without
// a marker line. 1, or 0 when a placement failed.
int place_ram(CAsmLineList& file, CFunctionCodeList& records, const CCompileOptions& options);
