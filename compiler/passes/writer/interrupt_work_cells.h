// Interrupt code that calls a multiply or divide helper routine: it keeps
// main code's work cells (helper_routines.h) in save cells of its own, so that
// an interrupt that comes while main code is inside a routine leaves main's
// operands and partial results as they were.
#pragma once

class CAsmLineList;
class CCompiler;
class CFunctionCodeList;

// Whether code walked from the interrupt function reaches one of the helper
// routines (the records of the call-tree walk).
bool interrupt_reaches_helper_routine(const CFunctionCodeList& records);

// The interrupt function's code keeps every work cell that exists: after the
// target's context save its value goes to its save cell (made as a global
// variable, like the work cells), and before each context restore it comes
// back. The lines are the target's loads and stores of W, which the context
// save has already kept. On the SX, which keeps W, STATUS and FSR itself, the
// cells are saved right after the function's label and come back before each
// "reti". Nothing when the code holds no context save (switch -nsc, or a PIC
// without RAM shared by its banks) or no work cell exists.
void save_work_cells_in_interrupt(CCompiler& compiler, CAsmLineList& interrupt_code);
