// Whether generated code may leave FSR changed: the store through FSR of an
// assignment sets FSR before or after the value's code, and only after it
// when that code can change FSR.
#pragma once

class CAsmLineList;
class CBlock;

// 1 when the lines name FSR themselves (in either case).
bool lines_mention_fsr(const CAsmLineList* lines);

// 1 when the lines may leave FSR changed: they name FSR, or they call (or
// jump to) a routine whose code may change it. The program's functions and
// the helper routines are followed through their own calls; a function whose
// code is not known yet (declared only, or the one that holds the block and
// is being compiled) and a call of an unknown routine count as changing FSR.
// The constant-table routines and the const-pointer dispatcher leave it alone.
bool lines_may_change_fsr(const CAsmLineList* lines, const CBlock* block);

// 1 when the lines may select a RAM bank: they hold a bank line or a call, or
// name a variable, a temporary or a routine (a name with '_'), whose bank the
// bank pass of the 12-bit PICs selects later. On the chips that keep their
// bank bits in FSR this changes the address FSR holds.
bool lines_may_select_bank(const CAsmLineList* lines);
