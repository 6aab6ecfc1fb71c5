// The helper routines of the multiply and divide generators and the work cells
// through which operands and results pass to and from them.
//
// With inline code off (switch -md, [Optimization] InlineMulDiv=0) a
// multiplication, division or remainder moves its operands into work cells,
// calls a routine and picks the result up again. A routine is an ordinary
// function of the compile: the first use makes it, with its body lines, and
// every later use only calls it; the back end reaches it through the call
// lines and writes it once, like any called function.
//
// Work cells: seven global 8-bit variables "_md__tmp0" to "_md__tmp6" ("__md__tmp0"
// to "__md__tmp6" in assembly lines), made on demand, so that a program that
// calls no routine has none. The back end places them with the other reserved
// names.
//
// Main code and interrupt code share the work cells. When interrupt code
// reaches a routine, the interrupt keeps the cells that exist in save cells
// of its own, "_md__isave0" to "_md__isave6" ("__md__isave0" to
// "__md__isave6"), from the end of its context save to the start of every
// context restore, so that an interrupt that comes while main code is inside
// a routine leaves main's operands and partial results as they were. The back
// end adds those lines once the call tree is known (interrupt_work_cells.h).
#pragma once

#include <functional>
#include <span>

class CAsmLineList;
class CMulDivLines;
class CTargetControlFlow;
class CTargetEmitters;
class CTargetLayout;

inline constexpr int WORK_CELL_COUNT = 7;

// The cell's variable name ("_md__tmp0") and its assembler name ("__md__tmp0"),
// for n from 0 to 6.
const char* work_cell_name(int n);
const char* work_cell_asm_name(int n);

// The save cell of work cell n in interrupt code: "_md__isave0" and
// "__md__isave0", for n from 0 to 6.
const char* work_cell_save_name(int n);
const char* work_cell_save_asm_name(int n);

// Makes sure that the work cell (its variable name) exists as a global
// variable of the program being compiled (ensure_global_byte): one of the
// program's global scope is used as it is; otherwise a new 8-bit variable is
// added. A function of the cell's name keeps the cell out and is reported as
// a reserved name. The save cells of interrupt code are made the same way.
void register_work_cell(const char* name);
// register_work_cell for the cells 0 to last, in that order.
void register_work_cells(int last);

// One helper routine: its name, and where the caller finds its result.
struct CHelperRoutine {
    const char* name;       // undecorated: "_mul8"
    const char* label;      // decorated, the routine's label and call target: "__mul8"
    int first_result_cell;  // the result's high byte, or the whole of an 8-bit result
    int low_result_cell;    // the low byte of a 16-bit result; -1 for an 8-bit result
};

extern const CHelperRoutine MUL8_ROUTINE;    // _mul8: product in cells 0 (high) and 1 (low)
extern const CHelperRoutine MUL16_ROUTINE;   // _mul16: product in cells 0 and 1
extern const CHelperRoutine DIV8_ROUTINE;    // _div8: quotient in cell 2
extern const CHelperRoutine DIVR8_ROUTINE;   // _divr8: remainder in cell 1
extern const CHelperRoutine DIV16_ROUTINE;   // _div16: quotient in cells 0 and 1
extern const CHelperRoutine DIVR16_ROUTINE;  // _divr16: remainder in cells 5 and 6

// The new routine's body, or what prevented one.
struct CNewHelperRoutine {
    CAsmLineList* lines = nullptr;  // the empty line list of a routine made now
    bool failed = false;            // "Internal error #pic42" was reported
};

// Makes the function of the name (undecorated), with result type void and an
// empty body, and adds it to the program's functions (add_void_function). No
// lines when a function of that name exists already. failed when the program
// did not take the function (reported as "Internal error #pic42", line 0).
CNewHelperRoutine create_helper_routine(const char* name);

// The call of the routine and the lines that bring its result back: the call
// line; on a chip with the 12-bit core, whose return leaves a constant in W,
// the load of the first result cell; for a 16-bit result the high byte into
// the first free temporary (taken and released at once) and the low byte
// into W.
void emit_routine_call(CMulDivLines& out, const CHelperRoutine& routine, bool twelve_bit_core);

// Makes the routine on its first use: create_helper_routine, then the body:
// its label, the lines that code writes, the load of W from the first result
// cell (not on the 12-bit core) and the return. Nothing when the routine
// exists. false after "Internal error #pic42": the generator stops at once.
// The body's lines come from the target's emitters, control flow and layout.
bool provide_helper_routine(CTargetEmitters& emitters, CTargetControlFlow& control_flow, CTargetLayout& layout,
                            const CHelperRoutine& routine, bool twelve_bit_core,
                            const std::function<void(CMulDivLines&)>& code);

// The six routines, in the order of their names above.
std::span<const CHelperRoutine* const> helper_routines();
