// The interrupt routine always ends in a return from the interrupt that
// runs, whatever its last statement: a variable or a comment whose name holds
// that instruction's mnemonic is no such return, a return that a skip can step
// over gets the closing one behind it, and a return written in capitals is
// the same return as in lower case. Compiled by zekw for PIC and SX chips and
// read with the instruction tables.
#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/devices/pic_instructions.h"
#include "compiler/devices/sx_instructions.h"
#include "compiler/passes/tests/e2e_support.h"

namespace {

struct Chip {
    const char* name;
    bool sx;
};

// The interrupt's last statements, as each family writes them.
struct Ending {
    const char* what;
    const char* pic;
    const char* sx;
};

const Ending kEndings[] = {
    {"a variable named after the return", "    retfie_seen = x;\n", "    retfie_seen = x;\n"},
    {"a comment naming the return", "    asm {\n        nop ; the retfie and reti come later\n    }\n",
     "    asm {\n        nop ; the retfie and reti come later\n    }\n"},
    {"a return behind a skip", "    asm {\n        btfss STATUS, Z\n        retfie\n    }\n",
     "    asm {\n        sb 3.2\n        reti\n    }\n"},
    {"a return", "    asm {\n        retfie\n    }\n", "    asm {\n        reti\n    }\n"},
};

std::string program(const std::string& ending) {
    return "char x, retfie_seen;\nvoid interrupt(void)\n{\n    x++;\n" + ending +
           "}\nvoid main(void)\n{\n    x = 0;\n    while (1) ;\n}\n";
}

// The inline instruction lines (indented by eight blanks) in capitals.
std::string inline_in_capitals(const std::string& text) {
    std::istringstream in(text);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("        ", 0) == 0)
            for (char& c : line) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        out += line + "\n";
    }
    return out;
}

// The instruction lines of the interrupt's code.
std::vector<std::string> interrupt_code(const std::string& path) {
    std::istringstream in(e2e::slurp(path));
    std::vector<std::string> code;
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("_interrupt__code", 0) == 0) inside = true;
        if (line.rfind("_interrupt__end", 0) == 0) break;
        if (inside && line.size() > 1 && line[0] == '\t' && line[1] != ';') code.push_back(line);
    }
    return code;
}

bool returns_from_interrupt(const Chip& chip, const std::string& line) {
    if (!chip.sx) return pic_line_returns_from_interrupt(line.c_str());
    const SxInstruction* row = sx_line_instruction(line.c_str());
    return row && row->interrupt_return;
}

bool skips(const Chip& chip, const std::string& line) {
    return chip.sx ? sx_line_skips(line.c_str()) : pic_line_skips(line.c_str());
}

TEST(InterruptReturn, TheInterruptEndsInAReturnThatRuns) {
    for (const Chip chip : {Chip{"PIC16F84", false}, Chip{"PIC16F877", false}, Chip{"SX28AC", true}})
        for (const Ending& ending : kEndings)
            for (const char* level : {"-O0", "-O2"}) {
                SCOPED_TRACE(std::string(chip.name) + " " + ending.what + " " + level);
                const std::string source = program(chip.sx ? ending.sx : ending.pic);
                const e2e::Compile lower = e2e::compile_only(chip.name, source, {level}, {}, !chip.sx);
                ASSERT_EQ(lower.exit_code, 0) << lower.err;
                const std::vector<std::string> code = interrupt_code(lower.asm_path);
                ASSERT_GE(code.size(), 2u);
                EXPECT_TRUE(returns_from_interrupt(chip, code.back())) << code.back();
                EXPECT_FALSE(skips(chip, code[code.size() - 2])) << code[code.size() - 2];
                // The inline instructions in capitals give the same code.
                const std::string capitals = program(inline_in_capitals(chip.sx ? ending.sx : ending.pic));
                const e2e::Compile upper_case = e2e::compile_only(chip.name, capitals, {level}, {}, !chip.sx);
                ASSERT_EQ(upper_case.exit_code, 0) << upper_case.err;
                EXPECT_EQ(interrupt_code(upper_case.asm_path).size(), code.size());
            }
}

}  // namespace
