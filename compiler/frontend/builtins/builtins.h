// The built-in functions: the names a program may call without declaring
// them (ports, direction registers, interrupt and option bits, sleep and
// watchdog, delays, BCD conversion, the software serial port), and the code
// that a call of one of them compiles to.
#pragma once

#include <cstdint>

#include "compiler/support/list.h"

class CBlock;
struct CCompileOptions;

// The result type of a built-in: TK_CHAR (an 8-bit value in W), TK_VOID, or
// 0 when the name (compared exactly) is no built-in.
std::uint32_t builtin_result_type(const char* name);

// Compiles a call of the built-in name into the block's lines. The cursor
// starts on the token after the name (the '(') and ends on the token after
// the call's ')'; a char built-in leaves its value in W. 1, or 0 after a
// fault (reported); 0 without a report for a name that is no built-in.
int compile_builtin_call(CBlock* block, CListNode** cursor, const CCompileOptions* options, const char* name);

// Reads an empty argument list: the cursor starts on the '(' (not checked)
// and ends after the ')'. With emit set, the instruction (without its tab)
// is appended as one line. 1, or 0 after a fault (reported).
int compile_builtin_no_args(CBlock* block, CListNode** cursor, const char* instruction, int emit);
