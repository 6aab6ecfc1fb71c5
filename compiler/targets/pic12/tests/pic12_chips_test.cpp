// Every 12-bit chip of the catalogue compiles a program that uses every
// operator, and gpasm takes the output (the harness also refuses any line
// with an instruction or register that the 12-bit core lacks); the frame of
// the file is the chip's own. Programs the targets refuse fail with their
// message and leave no output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/passes/tests/e2e_support.h"

namespace {

// Each operator group mixes char and int operands, so both the 8-bit and the 16-bit sequences are
// generated, and constants such as 1000 and 5000 need both bytes. The function unused is never
// called on purpose: the test looks for the warning about it.
const char* const kProgram =
    "char a, b;\n"
    "int x, y;\n"
    "char add(char p, char q)\n{\n    return p + q;\n}\n"
    "void unused()\n{\n    a = 1;\n}\n"
    "int twice(int v)\n{\n    return v + v;\n}\n"
    "void main()\n{\n"
    "    a = 200; b = 7; x = 1000; y = 300;\n"
    "    b = add(a, b); y = twice(x);\n"
    "    y = x + y; y = x - y; y = 5000 - x; b = a - b;\n"
    "    b = a < b; b = a > b; b = x <= y; b = x >= 256; b = a == 10; b = x != y; b = a != 0;\n"
    "    y = x * y; b = a / b; y = x % 7;\n"
    "    b = a & b; y = x | y; b = a ^ b; b = ~a; b = !a; b = a && b; b = a || b;\n"
    "    b = a << 3; b = a >> 2; b = 0 - a;\n"
    "    if (a != 0) b = 1;\n"
    "    while (x > 10) x = x - 100;\n"
    "}\n";

// The expected lines are anchored at two places, the beta comment and the end of the file, so the
// generated code between them can change in length without touching the table.
struct Chip {
    const char* name;
    std::vector<std::string> reset;  // the lines from the beta comment on
    std::vector<std::string> tail;   // the last lines of the file
};

const std::string kBeta = "\t;------ BETA CODE FOR THIS TARGET ------";

// The flag has to agree with the condition in CPIC5XTarget::write_reset_vector, which clears FSR
// on chips with 0x800 words; in the table those are the rows whose top address is 0x7FF.
std::vector<std::string> reset_5x(bool clear_fsr) {
    std::vector<std::string> lines = {kBeta, "\tORG 0"};
    if (clear_fsr) lines.push_back("\tclrf FSR");
    lines.push_back("\tgoto start__code");
    return lines;
}

// A null top stands for a chip whose reset address is 0, where only the comment and END remain.
// Otherwise the text is compared literally, so it must be written as the target prints it: 0x,
// then upper-case hex digits without padding.
std::vector<std::string> tail_5x(const char* top) {
    if (!top) return {"\t;reset vector", "\tEND"};
    return {"\t;reset vector", std::string("\tORG ") + top, "\tnop", "\tEND"};
}

// Built from kBeta, which must stay defined above it, since objects at namespace scope in one file
// are initialised in the order of their definitions.
const std::vector<std::string> kReset12 = {kBeta, "\tORG 0", "\tmovwf OSCCAL", "\tgoto start__code"};

const std::vector<Chip>& chips() {
    // The top address is the last word of program memory: 0x17F for 384 words, 0x1FF for 512,
    // 0x3FF for 1024 and 0x7FF for 2048.
    static const std::vector<Chip> all = {
        {"PIC16C52", reset_5x(false), tail_5x("0x17F")},
        {"PIC16C54", reset_5x(false), tail_5x("0x1FF")},
        {"PIC16CR54", reset_5x(false), tail_5x("0x1FF")},
        {"PIC16C55", reset_5x(false), tail_5x("0x1FF")},
        {"PIC16C56", reset_5x(false), tail_5x("0x3FF")},
        {"PIC16CR56", reset_5x(false), tail_5x("0x3FF")},
        {"PIC16C57", reset_5x(true), tail_5x("0x7FF")},
        {"PIC16CR57", reset_5x(true), tail_5x("0x7FF")},
        {"PIC16C58", reset_5x(true), tail_5x("0x7FF")},
        {"PIC16CR58", reset_5x(true), tail_5x("0x7FF")},
        {"PIC16C505", reset_5x(false), tail_5x(nullptr)},
        {"PIC12C508", kReset12, {"\tEND"}},
        {"PIC12C508A", kReset12, {"\tEND"}},
        {"PIC12C509", kReset12, {"\tEND"}},
        {"PIC12C509A", kReset12, {"\tEND"}},
        {"PIC12CR509A", kReset12, {"\tEND"}},
        {"PIC12CE518", kReset12, {"\tEND"}},
        {"PIC12CE519", kReset12, {"\tEND"}},
    };
    return all;
}

std::vector<std::string> file_lines(const std::string& path) {
    std::vector<std::string> lines;
    std::string text = e2e::slurp(path);
    std::size_t at = 0;
    while (at < text.size()) {
        // Only CR LF separates lines. A lone line feed stays inside its line, and so makes a
        // comparison fail if it falls among the expected lines.
        std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        // After a final CR LF this equals the text size and the loop ends, so no empty line
        // follows END and the tail can be compared from the back. A last line without an end is
        // kept too.
        at = end + 2;
    }
    return lines;
}

}  // namespace

TEST(Pic12Chips, EveryChipCompilesAndAssemblesInBothMulDivForms) {
    ZEK_REQUIRE_TOOL("gpasm");
    // A row dropped from the table would otherwise go unnoticed, as the loop would just test fewer
    // chips.
    ASSERT_EQ(chips().size(), 18u);
    for (const Chip& chip : chips()) {
        // Each chip is compiled twice, without switches and with -md, so the 18 rows make 36
        // compiles, all expecting the same frame.
        for (const std::vector<std::string>& switches : {std::vector<std::string>{}, std::vector<std::string>{"-md"}}) {
            SCOPED_TRACE(std::string(chip.name) + (switches.empty() ? "" : " -md"));
            const e2e::Compile c = e2e::compile_only(chip.name, kProgram, switches);
            // A failed ASSERT leaves the whole test, so the remaining chips are not tried; the
            // EXPECT lines below let the loop go on.
            ASSERT_EQ(c.exit_code, 0) << c.err;
            EXPECT_TRUE(c.assembly.ok) << c.assembly.error;
            EXPECT_NE(c.err.find("The function 'unused' was not called"), std::string::npos) << c.err;
            const std::vector<std::string> lines = file_lines(c.asm_path);
            std::size_t beta = 0;
            while (beta < lines.size() && lines[beta] != kBeta) ++beta;
            // Guards the iterators below. It also catches a missing beta comment: the search then
            // stops at the line count, and adding the expected lines exceeds it.
            ASSERT_LE(beta + chip.reset.size(), lines.size());
            EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(beta),
                                               lines.begin() + static_cast<std::ptrdiff_t>(beta + chip.reset.size())),
                      chip.reset);
            ASSERT_GE(lines.size(), chip.tail.size());
            EXPECT_EQ(
                std::vector<std::string>(lines.end() - static_cast<std::ptrdiff_t>(chip.tail.size()), lines.end()),
                chip.tail);
        }
    }
}

// Programs that these chips cannot run: a compile that fails with the
// message and writes no assembly. (An interrupt function is refused by the
// front end already, before the target's own refusal could be reached.)
TEST(Pic12Chips, RefusedProgramsFailWithTheirMessage) {
    struct Case {
        const char* chip;
        const char* source;
        const char* message;
    };
    // Both kinds of refusal are tried on one chip of each target class, with the same message
    // expected from both.
    const Case cases[] = {
        {"PIC16C54", "void main()\n{\n}\nvoid interrupt()\n{\n}\n", "Unexpected identifier 'interrupt'"},
        {"PIC12C508", "void main()\n{\n}\nvoid interrupt()\n{\n}\n", "Unexpected identifier 'interrupt'"},
        {"PIC16C54", "int x, y, z;\nvoid main()\n{\n    z = x - (y + 1);\n}\n",
         "One of the 16-bit expressions is too complicated"},
        {"PIC12C509", "int x, y;\nchar c;\nvoid main()\n{\n    c = (x + 1) < y;\n}\n",
         "One of the 16-bit expressions is too complicated"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.chip) + ": " + c.source);
        const e2e::Compile r = e2e::compile_only(c.chip, c.source);
        // Exactly 1 is required, so a compiler that crashed or ended with another status does not
        // pass as a refusal.
        EXPECT_EQ(r.exit_code, 1) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_TRUE(r.asm_path.empty());
    }
}
