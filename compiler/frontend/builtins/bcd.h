// The BCD conversion routines behind char_to_bcd and bcd_to_char: fixed
// instruction sequences that convert an 8-bit value between binary (0 to 99)
// and packed BCD (tens in the high nibble, units in the low nibble). The
// routine takes its argument in the global variable "param00" + decorated
// name and hands the result back in W (on a 12-bit PIC also in _C5X_tmp,
// where the caller reads it after the call).
#pragma once

#include "compiler/frontend/symbols/function.h"

class CBlock;

// _zek_char_to_bcd (called as __zek_char_to_bcd): one `char` parameter,
// result `char`.
class CCharToBcdFunction : public CFunction {
public:
    CCharToBcdFunction();
    ~CCharToBcdFunction() override;
};

// _zek_bcd_to_char (called as __zek_bcd_to_char).
class CBcdToCharFunction : public CFunction {
public:
    CBcdToCharFunction();
    ~CBcdToCharFunction() override;
};

// Make the routine's body (a CFunctionBody of the current compiler, its table
// named after the decorated name) and fill it. 1; 0 only without a compiler
// or target, or when the compiler refuses the parameter variable.
int generate_char_to_bcd_body(CFunction* function);
int generate_bcd_to_char_body(CFunction* function);

// The call of char_to_bcd or bcd_to_char once the dispatcher has put the
// argument into W: the routine made on first use, W stored into its
// parameter, the call, and on a 12-bit PIC the result read back from
// _C5X_tmp, in the block's lines. 1, or 0 when the routine could not be made.
int append_bcd_call(CBlock* block, const char* name);
