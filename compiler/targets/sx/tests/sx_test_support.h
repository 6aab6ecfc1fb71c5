// Helpers of the SX page-fixer, native-check and post-pass tests: SX
// programs written as line texts without line ends, behind the reset line
// that opens the code.
#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/codegen/tests/pagefix_test_support.h"

namespace sx_test {

using pagefix_test::Lines;

// The lines that come before the code of every SX program.
inline const Lines& vector_lines() {
    static const Lines lines = {"\treset\tstart ;set reset jump address", "", "\torg 0"};
    return lines;
}

// A variables section: _g a global register, _t in bank 0, _x in bank 1;
// then the reset line.
inline const Lines& banked_variables() {
    static const Lines lines = {
        ";Variables *****************************************",
        "org $8",
        "_g                              equ 08  ;general RAM",
        "_t                              equ 16  ;bank 0",
        "_x                              equ 17  ;bank 1",
        "\treset\tstart ;set reset jump address",
        "",
    };
    return lines;
}

// The texts one after another.
inline Lines join(std::initializer_list<Lines> groups) {
    Lines out;
    for (const Lines& lines : groups) out.insert(out.end(), lines.begin(), lines.end());
    return out;
}

// n lines "\tnop": n words of code.
inline Lines nops(int n) { return Lines(static_cast<std::size_t>(n), "\tnop"); }

// A list holding the vector lines and then the code.
inline void fill_program(CAsmLineList& list, const Lines& code) {
    pagefix_test::fill(list, join({vector_lines(), code}));
}

// The list's lines after the vector lines (without line ends).
inline Lines code_of(const CAsmLineList& list) {
    Lines all = pagefix_test::texts(list);
    const std::size_t skip = vector_lines().size();
    return all.size() < skip ? all : Lines(all.begin() + static_cast<std::ptrdiff_t>(skip), all.end());
}

// The lines from `from` lines before the first line equal to `text` (after
// `after` earlier such lines) to `to` lines after it; empty when absent.
inline Lines around(const Lines& lines, const std::string& text, int from, int to, int after = 0) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] != text || after-- > 0) continue;
        const std::ptrdiff_t first = std::max<std::ptrdiff_t>(0, static_cast<std::ptrdiff_t>(i) - from);
        const std::ptrdiff_t last = std::min<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(lines.size()) - 1,
                                                             static_cast<std::ptrdiff_t>(i) + to);
        return Lines(lines.begin() + first, lines.begin() + last + 1);
    }
    return {};
}

}  // namespace sx_test
