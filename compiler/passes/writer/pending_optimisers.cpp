// The optimisers' steps of the back-end run, until the optimisers themselves
// are part of the build: the built-in peephole (five-line flag-to-W-and-test
// sequences into one skip) and the pattern scripts (Scripts/PIC*.pat and
// Scripts/SX*.pat). Neither changes a line here, and neither adds to the
// count of optimised instructions.
#include "compiler/passes/writer/generate_asm.h"

void builtin_peephole(CAsmFileLines&, const CCompileOptions&) {}

void apply_pattern_scripts(CAsmFileLines&, std::int32_t) {}
