// Faults of the compiler itself, as opposed to faults of the program it
// compiles: a part asked for something that its caller had to set up first.
#pragma once

// Writes "zekw: programming error: " and the text to the standard error and
// aborts, in every build: the optimised builds leave assert out, and an
// answer made up in place of the missing one would hide the fault.
[[noreturn]] void programming_error(const char* what);
