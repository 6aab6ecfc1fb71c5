// The relative jumps of inline code ("goto $+2", "jmp $-2") reach the
// instruction the program counted to, also where a final pass puts a line
// of its own between: a page line where the code runs on into the next page,
// a bank line in front of an instruction on another bank. Such a line in
// front of a skipped instruction is skipped with it. Each program runs on
// its chip (gpsim for a PIC, the SX model for an SX and a PIC16C57) and must
// end with the values its expect lines give.
#include <gtest/gtest.h>

#include <string>

#include "pic_harness.h"
#include "randprog_run.h"
#include "userprog.h"

namespace {

struct Chip {
    const char* name;
    int first_nops;  // the first of four counts of nops, around the end of the first page
};

bool is_sx(const char* chip) { return std::string(chip).rfind("SX", 0) == 0; }

// The program's instructions on the chip's family: increment, decrement and
// skip when zero, jump.
std::string increment(const char* chip, const std::string& cell) {
    return is_sx(chip) ? "asm inc " + cell + "\n" : "asm incf " + cell + ", F\n";
}
std::string count_down(const char* chip, const std::string& cell) {
    return is_sx(chip) ? "asm decsz " + cell + "\n" : "asm decfsz " + cell + ", F\n";
}
std::string jump(const char* chip, const std::string& to) {
    return std::string(is_sx(chip) ? "asm jmp " : "asm goto ") + to + "\n";
}

std::string nops(int count) {
    std::string block = "asm {\n";
    for (int i = 0; i < count; ++i) block += "\tnop\n";
    return block + "}\n";
}

void expect_right(const std::string& source, const char* chip_name) {
    zek_randprog::Program program;
    std::string error;
    ASSERT_TRUE(zek_randprog::program_from_source(source, &program, &error)) << error;
    const zek_randprog::Chip* chip = zek_randprog::find_chip(chip_name);
    ASSERT_NE(chip, nullptr) << chip_name;
    for (const char* options : {"-O0", "-O2"}) {
        SCOPED_TRACE(std::string(chip_name) + " " + options);
        const zek_randprog::Outcome outcome = zek_randprog::run(program, *chip, zek_randprog::split_switches(options));
        EXPECT_EQ(outcome.verdict, zek_randprog::Verdict::Right) << outcome.detail << "\n" << source.substr(0, 200);
    }
}

const Chip kPagedChips[] = {{"PIC16C57", 504}, {"PIC16F877", 2040}, {"SX28AC", 505}, {"SX52BD", 505}};

// "goto $+2" over an increment, after the nops: one of the counts puts the
// page's end between the two, where the page fixer puts its page line.
TEST(InlineRelativeJumps, AJumpForwardSkipsTheInstructionWhereTheCodeRunsOnIntoTheNextPage) {
    ZEK_REQUIRE_GPUTILS();
    for (const Chip& chip : kPagedChips)
        for (int count = chip.first_nops; count < chip.first_nops + 4; ++count) {
            SCOPED_TRACE(std::to_string(count) + " nops");
            const std::string source = "char x;\n// expect x = 1\nvoid main(void)\n{\nx = 0;\n" +
                                       std::string(is_sx(chip.name) ? "asm bank _x\n" : "") + nops(count) +
                                       jump(chip.name, "$+2") + increment(chip.name, "_x") +
                                       "x = x + 1;\nasm: end_of_test\nwhile (1) ;\n}\n";
            expect_right(source, chip.name);
        }
}

// A loop of three rounds closed by "goto $-2": one of the counts puts the
// page's end inside the loop.
TEST(InlineRelativeJumps, AJumpBackReachesTheInstructionItCountsTo) {
    ZEK_REQUIRE_GPUTILS();
    for (const Chip& chip : kPagedChips)
        for (int count = chip.first_nops; count < chip.first_nops + 4; ++count) {
            SCOPED_TRACE(std::to_string(count) + " nops");
            const std::string source =
                "char x, n;\n// expect x = 3\n// expect n = 0\nvoid main(void)\n{\nx = 0;\n"
                "n = 3;\n" +
                std::string(is_sx(chip.name) ? "asm bank _x\n" : "") + nops(count) + increment(chip.name, "_x") +
                count_down(chip.name, "_n") + jump(chip.name, "$-2") + "asm: end_of_test\nwhile (1) ;\n}\n";
            expect_right(source, chip.name);
        }
}

// The jump stands where bank 1 is selected and skips an increment of a
// variable of bank 0, which the bank pass gives a bank line of its own.
TEST(InlineRelativeJumps, AJumpSkipsTheInstructionThatGetsABankLine) {
    ZEK_REQUIRE_GPUTILS();
    const std::string source =
        "char v;\nchar a @ 0xA0;\n// expect v = 1\n// expect a = 6\nvoid main(void)\n{\n"
        "v = 0;\na = 5;\nasm goto $+2\nasm incf _v, F\nv = v + 1;\na = a + v;\n"
        "asm: end_of_test\nwhile (1) ;\n}\n";
    for (const char* chip : {"PIC16C64", "PIC16F877", "PIC16C74B"}) expect_right(source, chip);
}

// The distance of a PIC jump is read as the assembler reads a number
// without a radix, hexadecimal: "goto $+10" skips 15 of the 17 increments.
TEST(InlineRelativeJumps, APicDistanceIsReadAsTheAssemblerReadsIt) {
    ZEK_REQUIRE_GPUTILS();
    std::string source = "char x;\n// expect x = 2\nvoid main(void)\n{\nx = 0;\nasm goto $+10\n";
    for (int i = 0; i < 17; ++i) source += "asm incf _x, F\n";
    source += "asm: end_of_test\nwhile (1) ;\n}\n";
    for (const char* chip : {"PIC16F84", "PIC16C57"}) expect_right(source, chip);
}

// A count past the end of the program, or back past its start, is refused
// at the jump's line.
TEST(InlineRelativeJumps, ACountPastTheCodeIsRefusedAtItsLine) {
    ZEK_REQUIRE_GPUTILS();
    for (const char* chip : {"PIC16F84", "PIC16C57", "SX28AC"})
        for (const char* distance : {"$+200", "$-200"}) {
            SCOPED_TRACE(std::string(chip) + " " + distance);
            const std::string jump_line = jump(chip, distance);
            const std::string source = "char x;\n// expect x = 1\nvoid main(void)\n{\nx = 1;\n" + jump_line +
                                       "asm: end_of_test\nwhile (1) ;\n}\n";
            zek_randprog::Program program;
            std::string error;
            ASSERT_TRUE(zek_randprog::program_from_source(source, &program, &error)) << error;
            const zek_randprog::Outcome outcome =
                zek_randprog::run(program, *zek_randprog::find_chip(chip), zek_randprog::split_switches("-O2"));
            EXPECT_NE(outcome.verdict, zek_randprog::Verdict::Right) << outcome.detail;
            const std::string written = jump_line.substr(4, jump_line.size() - 5);
            EXPECT_NE(outcome.detail.find("line    6: '" + written +
                                          "' counts past the code it stands in: write a label where it is to land"),
                      std::string::npos)
                << outcome.detail;
            EXPECT_EQ(outcome.detail.find("nternal error"), std::string::npos) << outcome.detail;
        }
}

}  // namespace
