// The 12-bit core's call and computed-jump reach: a `call` and a write to
// PCL clear bit 8 of the program counter, so a called routine and the
// entries of a constant table must stand in the first 256 words of their
// 512-word code page. The assembler encodes a call to a later word without a
// word of warning, and the chip would then run somewhere else: the finished
// file is checked instead.
#pragma once

class CAsmFileLines;

// Reports the first routine or table out of reach as an assembler error
// (which fails the compile). Addresses are counted as the page fixer counts
// them, after page lines have become page-bit instructions.
void check_call_reach(const CAsmFileLines& file);
