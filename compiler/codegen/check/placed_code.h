// The check of the functions that `@` places at a fixed code address, on the
// finished code of every target: a function goes where no code lies before it
// in the file and within the chip's program memory, or the program is
// refused at the function's source line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CAsmAnalyser;
class CAsmLineList;

// A function of the program as the layout of its code shows it: its name in
// the assembly ("_f"), the source line of its definition (counted from 0, -1
// when not known) and the code address `@` gave it.
struct CLaidOutFunction {
    std::string name;
    int line = -1;
    std::optional<std::uint32_t> address;
};

// Reports, at its line, each function placed at an address that the chip's
// program memory does not hold (the words from `usable_words` on), or that
// lies below the code written before it in the file: "Location of '%s'
// already occupied or not valid" with the address in decimal and what lies
// there. The addresses are counted as the analyser counts them. True when
// every placed function is where it may be.
bool check_placed_functions(const CAsmLineList& file, const CAsmAnalyser& analyser,
                            const std::vector<CLaidOutFunction>& functions, std::uint32_t usable_words,
                            const char* chip_name);
