// Inline SX instructions written in capitals are the same instructions as in
// lower case to every pass: the page fixer counts their words and selects
// the page for their jumps, so code and labels behind them, across a page
// boundary, run where they lie; a call in capitals leaves the bank unknown
// as in lower case. A skip that writes the page bits itself in front of a
// jump is refused by name.
#include <gtest/gtest.h>

#include <string>

#include "pic_harness.h"
#include "sx_compiled_run.h"

namespace {

using zek_test::main_with;
using zek_test::read_file;
using zek_test::write_file;

class SxInlineCase : public zek_test::SxCompiledRun {};

std::string nop_block(int words, const char* nop) {
    std::string block = " asm {\n";
    for (int i = 0; i < words; ++i) block += std::string("  ") + nop + "\n";
    return block + " }\n";
}

// y counts three rounds of a loop whose jump back lies a page behind its
// label; the compiler's own loop after the boundary then runs x up to 20.
std::string program(const char* nop) {
    return "char x, y, n;\n" + main_with(
                                   " x = 1; y = 0;\n"
                                   " asm {\n  MOV W,#5\n  MOV _x,W\n  JMP Over\n }\n"
                                   " x = 99;\n"
                                   " asm: Over\n"
                                   " y = y + 1;\n" +
                                   nop_block(600, nop) +
                                   " asm {\n  MOV W,#3\n  XOR W,_y\n  SB 3.2\n  JMP Over\n }\n"
                                   " asm {\n  MOV W,#2\n  MOV _n,W\n }\n"
                                   " asm: Again\n"
                                   " asm {\n  INC _x\n  DECSZ _n\n  JMP Again\n }\n"
                                   " while (x < 20) x++;\n");
}

TEST_F(SxInlineCase, UpperCaseInstructionsAcrossAPageRunAsLowerCase) {
    ZEK_REQUIRE_GPUTILS();
    for (const char* chip : {"SX28AC", "SX52BD"})
        for (const char* options : {"-O0", "-O2"})
            for (const char* nop : {"NOP", "nop", "Nop"}) {
                SCOPED_TRACE(nop);
                expect_sx(chip, options, program(nop), {{"_x", false, 20}, {"_y", false, 3}, {"_n", false, 0}});
            }
}

// A call written in capitals may leave any bank selected, as in lower case:
// the bank line that main's next access needs after it stays.
TEST_F(SxInlineCase, ACallInCapitalsSelectsTheBankAgainAfterIt) {
    for (const char* options : {"-O0", "-O2"})
        for (const char* call : {"CALL", "call", "Call"}) {
            SCOPED_TRACE(call);
            const std::string source = "char g @ 0x30;\nchar h @ 0x50;\nvoid f(void)\n{\n h = 7;\n}\n" +
                                       main_with(std::string(" g = 1;\n asm {\n  ") + call + " _f\n }\n g = g + 1;\n");
            expect_sx("SX28AC", options, source, {{"_g", false, 2}, {"_h", false, 7}});
        }
}

TEST_F(SxInlineCase, ASkipThatWritesStatusBeforeAJumpIsRefused) {
    for (const char* skip : {"decsz 3", "INCSZ STATUS"}) {
        SCOPED_TRACE(skip);
        const std::string source = "char x;\n" + main_with(std::string(" asm {\n  ") + skip +
                                                           "\n  jmp Far\n }\n x = 1;\n asm: Far\n x = 2;\n");
        write_file("prog.c", source);
        EXPECT_NE(run("-PSX28AC -oprog.scn prog.c"), 0);
        const std::string err = read_file("prog.err");
        EXPECT_NE(err.find("'" + std::string(skip) +
                           "' changes the page bits of STATUS and skips a jump or call: no page line can select "
                           "that one's page"),
                  std::string::npos)
            << err;
        EXPECT_EQ(err.find("nternal error"), std::string::npos) << err;
    }
}

}  // namespace
