// Runs a random program on its chip and judges what it ends with.
//
// zekw compiles it with the switches. A PIC runs in gpsim, on the chip itself
// or, where gpsim lacks it, on one with its core, registers and RAM at the
// same addresses (zek_test::gpsim_chip_for); the 12-bit PICs without such a
// chip (the PIC16C57, ...) and the SX chips run on the word-level SX model
// (the SX with its interrupt driven every so many instructions, and port B's
// level changed before each one when the program reads the port). Every run
// is bounded by cycles and by wall-clock time.
//
// A program either compiles and ends with every global right, or is refused
// by zekw with a message that names what the chip lacks (RAM, stack levels,
// program memory); anything else is wrong: another refusal, output the
// assembler refuses, a run that does not reach its end, a wrong value.
#pragma once

#include <string>
#include <vector>

#include "randprog.h"

namespace zek_randprog {

enum class Verdict { Right, Refused, Wrong };

struct Outcome {
    Verdict verdict = Verdict::Wrong;
    std::string detail;  // Refused: zekw's message; Wrong: what went wrong
};

// Whether zekw's messages name a limit of the chip that the program exceeds.
bool refused_by_name(const std::string& messages);

// Compiles with the zekw at the path instead of the one built beside the
// tool (a long run keeps its own copy while the tree is rebuilt).
void use_zekw(const std::string& path);

Outcome run(const Program& program, const Chip& chip, const std::vector<std::string>& switches);

// "-O2 -md" as switches.
std::vector<std::string> split_switches(const std::string& text);

}  // namespace zek_randprog
