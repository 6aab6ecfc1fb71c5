// Functions that `@` places at a code address: over the code laid out before
// them, or past the chip's program memory, they are refused at their own
// line, naming what lies there, on every family and whether or not the chip
// has several code pages; in a free place they compile as before.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "compiler/passes/tests/e2e_support.h"
#include "testsupport/pic_harness.h"

namespace {

// main first, so that its code lies at the low addresses; the placed
// function is defined on line 2.
std::string placed_program(const std::string& address) {
    return "char x, y;\n"
           "void f(void) @ " +
           address +
           "\n"
           "{\n"
           "    x = 5;\n"
           "}\n"
           "void main(void)\n"
           "{\n"
           "    x = 1;\n"
           "    y = x + 3;\n"
           "    f();\n"
           "    y = y + x;\n"
           "    x = x + y;\n"
           "    y = y + 7;\n"
           "asm: " +
           std::string(e2e::kStop) + "\n    while (1) ;\n}\n";
}

std::string hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

TEST(PlacedFunctions, OverCodeOrPastProgramMemoryAreRefusedAtTheirLine) {
    struct Case {
        const char* chip;
        std::string program;
        std::vector<std::string> report;  // pieces of the error file's entry, in order
    };
    const std::string over = "line    2: Location of '16' already occupied or not valid: words ";
    const std::string main_there = " hold the code of 'main'";
    // Two placed functions, the higher one defined first: the second would
    // go back over the gap the first one left.
    const std::string backwards =
        "char x;\nvoid g(void) @ 0x300\n{\n    x = 2;\n}\nvoid f(void) @ 0x200\n{\n"
        "    x = 5;\n}\nvoid main(void)\n{\n    g();\n    f();\n    while (1) ;\n}\n";
    const std::vector<Case> cases = {
        // One code page: the assembler would write the function over main.
        {"PIC16F84", placed_program("0x10"), {over, main_there}},
        {"PIC12C508", placed_program("0x10"), {over, main_there}},
        // Several pages: the page fixer's refusal named no line.
        {"PIC16F877", placed_program("0x10"), {over, main_there}},
        {"PIC16C57", placed_program("0x10"), {over, main_there}},
        {"SX28AC", placed_program("0x10"), {over, main_there}},
        {"SX52BD", placed_program("0x10"), {over, main_there}},
        // Past the program memory: refused as the program's size before.
        {"PIC16F84",
         placed_program("0x900"),
         {"line    2: Location of '2304' already occupied or not valid: the PIC16F84 has room for code up to word "
          "0x3FF"}},
        // The last word of a 12-bit chip holds its reset vector.
        {"PIC12C508",
         placed_program("0x1FF"),
         {"line    2: Location of '511' already occupied or not valid: the PIC12C508 has room for code up to word "
          "0x1FE"}},
        {"SX28AC",
         placed_program("0x800"),
         {"line    2: Location of '2048' already occupied or not valid: the SX28AC has room for code up to word "
          "0x7FF"}},
        {"PIC16F84",
         backwards,
         {"line    6: Location of '512' already occupied or not valid: the code written before it runs on to word "
          "0x30",
          ", and a function is laid out after the functions defined before it"}},
    };
    for (const Case& c : cases) {
        for (const char* level : {"-O0", "-O2"}) {
            SCOPED_TRACE(std::string(c.chip) + " " + level + "\n" + c.program);
            const e2e::Compile r = e2e::compile_only(c.chip, c.program, {level}, {}, false);
            EXPECT_EQ(r.exit_code, 1) << r.err;
            std::size_t at = 0;
            for (const std::string& piece : c.report) {
                at = r.err.find(piece, at);
                ASSERT_NE(at, std::string::npos) << "'" << piece << "' in\n" << r.err;
            }
            // Once, and no refusal without a line beside it.
            EXPECT_EQ(r.err.find("Location of", r.err.find("Location of") + 1), std::string::npos) << r.err;
            EXPECT_TRUE(r.asm_path.empty()) << "an assembly file was left behind";
        }
    }
}

// Wherever a function is placed among the first words, with calls into
// another page in front of it whose page lines the page fixer adds, it either
// compiles (and the assembler takes the output) or is refused at its line.
TEST(PlacedFunctions, AtEveryLowAddressCompileOrAreRefusedAtTheirLine) {
    struct Case {
        const char* chip;
        const char* far;  // the address of a function in the second page
    };
    const Case cases[] = {{"PIC16C57", "0x200"}, {"PIC16F877", "0x800"}, {"SX28AC", "0x200"}};
    for (const Case& c : cases) {
        for (unsigned address = 4; address <= 40; ++address) {
            const std::string program = "char x, y;\nvoid f(void) @ " + std::to_string(address) +
                                        "\n{\n    y = 2;\n}\nvoid g(void) @ " + c.far +
                                        "\n{\n    x = x + 1;\n}\nvoid main(void)\n{\n    g();\n    g();\n    g();\n"
                                        "    g();\n    g();\n    f();\n    while (1) ;\n}\n";
            SCOPED_TRACE(std::string(c.chip) + " @ " + std::to_string(address));
            const bool sx = std::string(c.chip).starts_with("SX");
            const e2e::Compile r = e2e::compile_only(c.chip, program, {"-O2"}, {}, !sx);
            if (r.exit_code == 0) continue;
            EXPECT_EQ(r.exit_code, 1) << r.err;
            EXPECT_NE(r.err.find("line    2: Location of '" + std::to_string(address) +
                                 "' already occupied or not valid: words "),
                      std::string::npos)
                << r.err;
        }
    }
}

// A function placed where no code lies runs there, on every family.
TEST(PlacedFunctions, InAFreePlaceRunAsPlaced) {
    ZEK_REQUIRE_GPUTILS();
    struct Case {
        const char* chip;
        unsigned address;
    };
    const Case cases[] = {{"PIC16F84", 0x300}, {"PIC12C508", 0x100}};
    for (const Case& c : cases) {
        for (const char* level : {"-O0", "-O2"}) {
            SCOPED_TRACE(std::string(c.chip) + " " + level);
            zek_test::RunOptions options;
            options.stop = e2e::kStop;
            const zek_test::RunResult r = zek_test::compile_and_run(c.chip, placed_program(hex(c.address)), {level},
                                                                    {{"_x", 1}, {"_y", 1}}, options);
            ASSERT_TRUE(r.ok()) << e2e::why(r);
            // x = 1, y = 4, f: x = 5, y = 9, x = 14, y = 16.
            EXPECT_EQ(r["_x"], 14u);
            EXPECT_EQ(r["_y"], 16u);
            EXPECT_EQ(r.assembly.symbols.at("_f__code"), c.address);
        }
    }
    // The SX takes the same program at the start of its last page.
    const e2e::Compile sx = e2e::compile_only("SX28AC", placed_program("0x600"), {"-O2"}, {}, false);
    EXPECT_EQ(sx.exit_code, 0) << sx.err;
}

}  // namespace
