// Where the program's own code meets the compiler's: functions placed with
// `@` in another code page, inline page, jump and bank lines, and inline
// numbers. Each program runs on the chips of the families that have the
// feature (gpsim for a PIC, the SX model for an SX) and must end with the
// values its expect lines give, at every optimisation level named.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pic_harness.h"
#include "randprog_run.h"
#include "userprog.h"

namespace {

using zek_randprog::Verdict;

// Runs the source on the chip with each option set; the program must end
// right (a refusal is a failure too: every program here fits its chip).
void expect_right(const std::string& source, const char* chip_name, const std::vector<const char*>& option_sets) {
    zek_randprog::Program program;
    std::string error;
    ASSERT_TRUE(zek_randprog::program_from_source(source, &program, &error)) << error;
    const zek_randprog::Chip* chip = zek_randprog::find_chip(chip_name);
    ASSERT_NE(chip, nullptr) << chip_name;
    for (const char* options : option_sets) {
        SCOPED_TRACE(std::string(chip_name) + " " + options);
        const zek_randprog::Outcome outcome = zek_randprog::run(program, *chip, zek_randprog::split_switches(options));
        EXPECT_EQ(outcome.verdict, Verdict::Right) << outcome.detail;
    }
}

std::string replaced(std::string text, const std::string& what, const std::string& by) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + by.size()))
        text.replace(at, what.size(), by);
    return text;
}

// A function placed at the start of the second code page (or the chip's
// page of 2048 words), called from C and from inline code; a label that ends
// main's code with no instruction of its own stands before the org line of
// the placed function, and a jump to it at -O0 is a jump within main's page.
TEST(InlinePages, AFunctionPlacedInAnotherPageIsCalledFromCAndFromInlineCode) {
    ZEK_REQUIRE_GPUTILS();
    const std::string source =
        "char r;\n"
        "// expect r = 15\n"
        "void farf(void) @ ADDRESS\n{\n    r = r + 5;\n}\n"
        "void main(void)\n{\n    r = 0;\n    farf();\n    asm CALL _farf\n    asm call _farf\n"
        "    asm: end_of_test\n    while (1) ;\n}\n";
    const struct {
        const char* chip;
        const char* address;
    } kChips[] = {
        {"PIC16F877", "0x800"}, {"PIC16F876", "0x800"}, {"PIC16C57", "0x200"},
        {"PIC12C509", "0x200"}, {"SX28AC", "0x200"},    {"SX52BD", "0x200"},
    };
    for (const auto& c : kChips) expect_right(replaced(source, "ADDRESS", c.address), c.chip, {"-O0", "-O1", "-O2"});
}

// "page label" then "jmp label", in either case, to a label of the same page
// and to one of another page, and "page _main__code" that selects main's page
// for the C code after it: the page the line names is the page its label
// stands in.
TEST(InlinePages, AnSxPageLineNamingALabelSelectsThatLabelsPage) {
    ZEK_REQUIRE_GPUTILS();
    const std::string source =
        "char r, s;\n"
        "// expect r = 6\n"
        "// expect s = 16\n"
        "void farf(void) @ 0x200\n{\n    r = r + 5;\n    asm {\n        PAGE back_in_main\n"
        "        JMP back_in_main\n    }\n}\n"
        "void main(void)\n{\n    asm page _main__code\n    r = 1;\n    s = 0;\n    asm {\n        PAGE skipit\n"
        "        JMP skipit\n    }\n    r = 2;\n    asm: skipit\n    if (s == 99)\n        farf();\n"
        "    asm {\n        page _farf__code\n        jmp _farf__code\n    }\n    asm: back_in_main\n"
        "    s = r + 10;\n    asm: end_of_test\n    while (1) ;\n}\n";
    for (const char* chip : {"SX28AC", "SX52BD"}) expect_right(source, chip, {"-O0", "-O2"});
}

// A bank line behind a label on its line selects the bank of the variable
// it names, as the same line alone does: the variables fill the first bank,
// so that f36 lies in another.
TEST(InlineBanks, AnSxBankLineBehindALabelSelectsTheVariablesBank) {
    ZEK_REQUIRE_GPUTILS();
    std::string source;
    for (int i = 0; i <= 36; ++i) source += "char f" + std::to_string(i) + ";\n";
    source +=
        "// expect f20 = 3\n// expect f36 = 8\n// expect f35 = 5\n"
        "void main(void)\n{\n    f20 = 3;\n    f35 = 4;\n    f36 = 7;\n    asm: {\nAGAIN  bank _f36\n    inc _f36\n"
        "again2 BANK _f35\n    INC _f35\n    }\n    asm: end_of_test\n    while (1) ;\n}\n";
    for (const char* chip : {"SX28AC", "SX52BD"}) expect_right(source, chip, {"-O0", "-O2"});
}

// A bank bit that inline code sets itself is read: the C code after it finds
// its own bank selected again. Sixteen bytes fill the RAM that every bank
// shares on the 14-bit chip, so that x lies in bank 0 alone; PORTB and
// TRISB share their address but for the bank bit. The 12-bit chip's bank
// bits are bits 5 and 6 of FSR, the SX's its bank lines.
TEST(InlineBanks, ABankBitSetInInlineCodeIsReadByTheCodeAfterIt) {
    ZEK_REQUIRE_GPUTILS();
    const std::string fills = "char s0, s1, s2, s3, s4, s5, s6, s7, s8, s9, s10, s11, s12, s13, s14, s15;\n";
    const struct {
        const char* chip;
        const char* select;  // leaves another bank selected
    } kChips[] = {
        {"PIC16F877", "bsf STATUS, RP0"},
        {"PIC16F877", "BSF 3,5"},
        {"PIC16F877", "bsf STATUS, 5"},
        {"PIC16F877", "BSF STATUS, RP1"},
        {"PIC16F877", "movlw 0x20\n        iorwf 0x83, F"},
        {"PIC16C57", "bsf FSR, 5"},
        {"PIC16C57", "BSF 4, 6"},
        {"SX28AC", "bank 030h"},
        {"SX52BD", "BANK $30"},
    };
    for (const auto& c : kChips) {
        const std::string source = fills +
                                   "char x, y;\n// expect x = 7\n// expect y = 9\n"
                                   "void main(void)\n{\n    x = 1;\n    y = 9;\n    asm {\n        " +
                                   c.select + "\n    }\n    x = 7;\n    asm: end_of_test\n    while (1) ;\n}\n";
        SCOPED_TRACE(c.select);
        expect_right(source, c.chip, {"-O0", "-O2"});
    }
}

// A number with a leading 0: in C it is octal (017 is 15); the SX's inline
// code reads it in decimal (17); a PIC's inline code in the assembler's
// default radix, hexadecimal (0x17, 23).
TEST(InlineNumbers, ALeadingZeroReadsAsEachPartSays) {
    ZEK_REQUIRE_GPUTILS();
    const std::string source =
        "char c, a;\n// expect c = 15\n// expect a = EXPECTED\n"
        "void main(void)\n{\n    c = 017;\n    asm {\n        LOAD\n        STORE\n    }\n"
        "    asm: end_of_test\n    while (1) ;\n}\n";
    const struct {
        const char* chip;
        const char* load;
        const char* store;
        const char* expected;
    } kChips[] = {
        {"PIC16F84", "movlw 017", "movwf _a", "23"},
        {"PIC12C509", "movlw 017", "movwf _a", "23"},
        {"SX28AC", "mov w, #017", "mov _a, w", "17"},
    };
    for (const auto& c : kChips)
        expect_right(replaced(replaced(replaced(source, "LOAD", c.load), "STORE", c.store), "EXPECTED", c.expected),
                     c.chip, {"-O2"});
}

}  // namespace
