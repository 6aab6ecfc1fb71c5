// Inline assembly as programs write it, compiled by zekw, assembled by gpasm
// and run in gpsim on chips of several code pages: instructions indented in
// the `asm:` form, labels written with a colon in both forms, a jump over a
// page boundary to such a label and a loop back to it, and instructions
// written in capitals or mixed case, which are the same instructions.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "compiler/devices/catalogue.h"
#include "compiler/devices/program_memory.h"
#include "testsupport/pic_harness.h"
#include "compiler/passes/tests/e2e_support.h"

namespace {

struct Chip {
    const char* name;
    int nops;  // pushes the code after them onto the next code page
};

// far() jumps over its nops to a label on the next page, loops there five
// times, and main jumps over a store with an indented instruction of the
// `asm:` form. r ends as 5 and s as 1.
std::string program(const Chip& chip) {
    std::string s = "char r, s;\nvoid far(void)\n{\n    asm {\n        goto ahead\n    }\n    asm {\n";
    for (int i = 0; i < chip.nops; ++i) s += "        nop\n";
    s += "    }\n"
         "    asm: {\n"
         "ahead:\n"
         "    }\n"
         "    r = r + 1;\n"
         "    if (r != 5) asm goto ahead\n"
         "}\n"
         "void main(void)\n"
         "{\n"
         "    r = 0;\n"
         "    s = 0;\n"
         "    far();\n"
         "    asm: {\n"
         "        goto over\n"
         "    }\n"
         "    s = 7;\n"
         "    asm {\n"
         "over:  nop\n"
         "    }\n"
         "    s = s + 1;\n"
         "    asm: {\n"
         "end_of_test:\n"
         "        goto end_of_test\n"
         "    }\n"
         "}\n";
    return s;
}

// Every PIC chip of the catalogue with more than one code page; the jump to
// `ahead` crosses from the first page to the second (2048 words a page on the
// 14-bit chips, 512 on the 12-bit ones). Where the simulator runs the chip,
// the program runs; elsewhere it must compile and assemble. gpsim's PIC16C56
// leaves the page bits out of a goto, so that chip is only assembled.
TEST(AsmLines, IndentedInstructionsAndColonLabelsRunOnEveryMultiPagePicChip) {
    ZEK_REQUIRE_GPUTILS();
    const std::set<std::string> simulated = e2e::gpsim_processors();
    int ran = 0;
    for (const CDeviceInfo& device : g_device_table) {
        const int page = e2e::is_fourteen_bit(device) ? 2048 : 512;
        if (device.family != FAMILY_PIC || device.pages < 2 ||
            program_memory_words(&device) < static_cast<std::uint32_t>(2 * page))
            continue;
        SCOPED_TRACE(device.name);
        const Chip chip{device.name, page + 40};
        if (!simulated.count(zek_test::chip_gpasm_name(device.name)) || std::string(device.name) == "PIC16C56") {
            const e2e::Compile compiled = e2e::compile_only(device.name, program(chip));
            EXPECT_EQ(compiled.exit_code, 0) << compiled.err;
            EXPECT_TRUE(compiled.assembly.ok) << compiled.assembly.error;
            continue;
        }
        const zek_test::RunResult run = zek_test::compile_and_run(chip.name, program(chip), {}, {"_r", "_s"});
        ASSERT_TRUE(run.ok()) << run.error << "\n" << run.compiler_messages;
        EXPECT_EQ(run["_r"], 5u);
        EXPECT_EQ(run["_s"], 1u);
        ++ran;
    }
    EXPECT_GT(ran, 0);
}

// y counts three rounds of a loop whose skip and jump back lie a page behind
// its label, then a call from there adds 10; the compiler's own loop after
// the boundary runs x up to 20. Every inline instruction is written as
// `spell` writes it.
std::string case_program(int nops, std::string (*spell)(const std::string&)) {
    std::string s = "char x, y, n;\nvoid f(void)\n{\n    y = y + 10;\n}\nvoid main(void)\n{\n    x = 1;\n    y = 0;\n";
    s +=
        "    asm {\n        " + spell("goto") + " Over\n    }\n    x = 99;\n    asm: Over\n    y = y + 1;\n    asm {\n";
    for (int i = 0; i < nops; ++i) s += "        " + spell("nop") + "\n";
    s += "    }\n    n = y - 3;\n    asm {\n";
    for (const char* line : {"movf _n, F", "btfss STATUS, Z", "goto Over", "call _f"}) {
        const std::string text = line;
        const std::size_t blank = text.find(' ');
        s += "        " + spell(text.substr(0, blank)) + text.substr(blank) + "\n";
    }
    s += "    }\n    while (x < 20) x++;\n    asm: {\nend_of_test:\n        goto end_of_test\n    }\n}\n";
    return s;
}

std::string as_written(const std::string& word) { return word; }

std::string in_capitals(const std::string& word) {
    std::string s = word;
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string in_mixed_case(const std::string& word) {
    std::string s = word;
    for (std::size_t i = 0; i < s.size(); i += 2)
        s[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[i])));
    return s;
}

std::string lowered(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The page fixer counts the words of inline instructions in any case and
// selects the page for their jumps and calls, so the code behind them, past
// a page boundary, runs where it lies: the output is the one of the program
// in lower case, but for the case of those words. gpsim models no PIC16C57,
// whose output is only compared.
TEST(AsmLines, InstructionsInCapitalsAcrossAPageRunAsInLowerCase) {
    ZEK_REQUIRE_GPUTILS();
    struct Spelling {
        const char* name;
        std::string (*spell)(const std::string&);
    };
    const Spelling spellings[] = {{"capitals", in_capitals}, {"mixed", in_mixed_case}};
    for (const Chip chip : {Chip{"PIC12C509", 540}, Chip{"PIC16C57", 540}, Chip{"PIC16F877", 2100}})
        for (const char* level : {"-O0", "-O2"}) {
            SCOPED_TRACE(std::string(chip.name) + " " + level);
            const e2e::Compile lower = e2e::compile_only(chip.name, case_program(chip.nops, as_written), {level});
            ASSERT_EQ(lower.exit_code, 0) << lower.err;
            const std::string lower_asm = lowered(e2e::slurp(lower.asm_path));
            for (const Spelling& spelling : spellings) {
                SCOPED_TRACE(spelling.name);
                const std::string source = case_program(chip.nops, spelling.spell);
                const e2e::Compile compiled = e2e::compile_only(chip.name, source, {level});
                ASSERT_EQ(compiled.exit_code, 0) << compiled.err;
                EXPECT_EQ(compiled.err, lower.err);
                EXPECT_TRUE(lowered(e2e::slurp(compiled.asm_path)) == lower_asm);
                if (std::string(chip.name) == "PIC16C57") continue;
                const zek_test::RunResult run =
                    zek_test::compile_and_run(chip.name, source, {level}, {"_x", "_y", "_n"});
                ASSERT_TRUE(run.ok()) << run.error << "\n" << run.compiler_messages;
                EXPECT_EQ(run["_x"], 20u);
                EXPECT_EQ(run["_y"], 13u);
                EXPECT_EQ(run["_n"], 0u);
            }
        }
}

}  // namespace

// The compiler's page line is "page" in lower case, which the final pass
// turns into page bits; "PAGE" in capitals is the assembler's listing
// directive and occupies no word. Twenty of them in front of a label that
// lies just below a page boundary leave the label on its page: the jump back
// to it from that page selects no other page, and the loop runs three times.
TEST(AsmLines, ListingPageLinesInCapitalsTakeNoWord) {
    ZEK_REQUIRE_GPUTILS();
    for (const Chip chip : {Chip{"PIC12C509", 490}, Chip{"PIC16F877", 2030}}) {
        SCOPED_TRACE(chip.name);
        std::string s = "char x, y;\nvoid main(void)\n{\n    x = 1;\n    y = 0;\n    asm {\n";
        for (int i = 0; i < 20; ++i) s += "        PAGE ; a new listing page\n";
        for (int i = 0; i < chip.nops; ++i) s += "        nop\n";
        s += "    }\n    asm: There\n    y = y + 1;\n    if (y < 3) asm {\n        goto There\n    }\n    x = 5;\n"
             "    asm: {\nend_of_test:\n        goto end_of_test\n    }\n}\n";
        const zek_test::RunResult run = zek_test::compile_and_run(chip.name, s, {"-O1"}, {"_x", "_y"});
        ASSERT_TRUE(run.ok()) << run.error << "\n" << run.compiler_messages;
        EXPECT_EQ(run["_x"], 5u);
        EXPECT_EQ(run["_y"], 3u);
    }
}
