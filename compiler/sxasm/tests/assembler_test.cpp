// The assembler's passes: DEVICE and ID directives, EQU names, ORG, the
// memory size and the flash limit, the reset jump and the listing.
#include <gtest/gtest.h>

#include "sxasm_test_support.h"

using namespace sxasm_test;

namespace {

class SxAssembler : public AsmFixture {};

std::string program(const std::string& head, const std::string& code) { return head + "\treset start\nstart\n" + code; }

std::string nops(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "\tnop\n";
    return s;
}

struct DeviceCase {
    std::uint32_t chip;
    const char* head;
    std::uint16_t fuse, fusex;
    const char* warnings;  // the error file's text
};

// The rows with an empty head hold the starting words of the chips used here, and the others are
// read against them: on the SX28AC, Turbo alone takes FUSE from 0xCB8 to 0x4B8. A warning does not
// tell whether a word changes: osc2mhz and banks2 on the SX28AC are warned about and still change
// one, while stackx leaves both as they were.
const DeviceCase DEVICE_CASES[] = {
    {SX28AC, "", 0xCB8, 0x4F0, ""},
    {SX18AC, "", 0xCB8, 0x0F0, ""},
    {SX28_OLD, "", 0xF8A, 0x070, ""},
    {SX18_OLD, "", 0xF8A, 0x070, ""},
    {SX52BD, "", 0xCB8, 0x4F0, ""},
    // SX28L asks for 4096 words; the SX28AC has 2048, which the pages bits 2
    // give the programmer.
    {SX28AC, "\tdevice SX28L, TURBO, XYZ\n", 0x4B8, 0x0F2,
     "\r\nWarning in line 1: Unknown directive XYZ. Directive skipped."},
    {SX28AC, "DEVICE Turbo\n", 0x4B8, 0x4F0, ""},
    {SX28AC, "\tdevice osc2mhz\n", 0xC98, 0x4F0, "\r\nWarning in line 1: OSC2MHZ not supported for the current target"},
    {SX28AC, "\tdevice osc4mhzturbo\n", 0x418, 0x4F0, ""},
    {SX28_OLD, "\tdevice pages4\n", 0xF8A, 0x072, ""},
    {SX28_OLD, "\tdevice oscrc\n", 0xF8B, 0x070, ""},
    {SX28AC, "\tdevice oscrc\n", 0xCF8, 0x4F0, ""},
    {SX28_OLD, "\tdevice banks2\n", 0xF8A, 0x074, ""},
    {SX28AC, "\tdevice banks2\n", 0xCB8, 0x4F4, "\r\nWarning in line 1: BANKS2 not supported for the current target"},
    {SX28AC, "\tdevice stackx_optionx\n", 0xCB8, 0x470, ""},
    {SX28_OLD, "\tdevice stackx_optionx\n", 0xF8A, 0x070,
     "\r\nWarning in line 1: STACKX_OPTIONX not supported for the current target"},
    {SX28AC, "\tdevice stackx\n", 0xCB8, 0x4F0, "\r\nWarning in line 1: STACKX not supported for the current target"},
    {SX28AC, "\tdevice oscxt1\n", 0xCD9, 0x4F0, ""},
    {SX28_OLD, "\tdevice oscxt1\n", 0xFC9, 0x070, "\r\nWarning in line 1: OSCXT1 not supported for the current target"},
    {SX18_OLD, "\tdevice sx18ac, protect,watchdog\n", 0xF86, 0x473, ""},
};

TEST_F(SxAssembler, DeviceKeywordsOnOldAndNewParts) {
    for (const DeviceCase& c : DEVICE_CASES) {
        const Assembled a = assemble(program(c.head, "\tnop\n"), c.chip);
        // Warnings must not fail the run, so ok is expected for the rows with an unknown or
        // unsupported keyword as well.
        ASSERT_TRUE(a.ok) << c.head << a.errors;
        EXPECT_EQ(a.fuse, c.fuse) << c.chip << " " << c.head;
        EXPECT_EQ(a.fusex, c.fusex) << c.chip << " " << c.head;
        EXPECT_EQ(a.errors, c.warnings) << c.chip << " " << c.head;
    }
}

TEST_F(SxAssembler, MemorySizeFromTheLowBitsOfFusex) {
    struct Case {
        std::uint32_t chip;
        std::uint16_t fusex;
        std::uint16_t words;
    } cases[] = {
        {SX28_OLD, 0, 512},   {SX28_OLD, 1, 1024}, {SX28_OLD, 2, 2048}, {SX18_OLD, 3, 4096},   {SX28AC, 0x4F0, 512},
        {SX28AC, 0x4F1, 512}, {SX18AC, 2, 2048},   {SX28AC, 3, 2048},   {SX52BD, 0xFFF, 4096}, {SX48BD, 2, 4096},
    };
    for (const Case& c : cases) {
        // sx_memory_words takes no chip, so the chip has to be set first. The low two bits pick
        // the size: index 1 is 512 words for 0x4F1 on the SX28AC and 1024 on the old part. Index 2
        // or 3 gives the SX18AC and SX28AC 2048 words, where the SX48BD and SX52BD get 4096.
        use_chip(c.chip);
        EXPECT_EQ(sx_memory_words(c.fusex), c.words) << c.chip << " " << c.fusex;
    }
    // The list covers the memory: sx28l on an SX28AC gives its 2048 words,
    // pages8 on an SX52BD 4096.
    EXPECT_EQ(assemble(program("\tdevice sx28l\n", "\tnop\n")).words.size(), 2048u);
    EXPECT_EQ(assemble(program("\tdevice pages8\n", "\tnop\n"), SX52BD).words.size(), 4096u);
    EXPECT_EQ(assemble(program("\tdevice pages4\n", "\tnop\n"), SX28_OLD).words.size(), 2048u);
    EXPECT_EQ(assemble(program("", "\tnop\n"), SX52BD).words.size(), 512u);
}

TEST_F(SxAssembler, IdLinesShareEightCharacters) {
    const Assembled a = assemble(program("\tid 'ABCDE'\n ID 'FGHIJ'\n", "\tnop\n"));
    ASSERT_TRUE(a.ok);
    const std::vector<std::uint16_t> expected = {0xFF4, 0xFF1, 0xFF4, 0xFF2, 0xFF4, 0xFF3, 0xFF4, 0xFF4,
                                                 0xFF4, 0xFF5, 0xFF4, 0xFF6, 0xFF4, 0xFF7, 0xFF4, 0xFF8};
    EXPECT_EQ(a.id, expected);

    const Assembled unquoted = assemble(program("\tid ABC\n", "\tnop\n"));
    EXPECT_TRUE(unquoted.ok);
    EXPECT_EQ(unquoted.id, std::vector<std::uint16_t>(16, 0x0FFF));
    EXPECT_EQ(unquoted.errors, "\r\nWarning in line 1: Error in ID'text' directive. Directive skipped");
}

TEST_F(SxAssembler, EquNamesComeFromAboveAndBelowTheResetLine) {
    const Assembled a = assemble(program("lim equ 12\n_big equ 70\n", "\tmov w,lim\n\tmov w,#_big\n"));
    ASSERT_TRUE(a.ok) << a.errors;
    // Instruction words carry 0x8000 above their 12 bits; lim is 12, so the register form 0x200
    // becomes 0x20C.
    EXPECT_EQ(a.words[0], 0x8000 | 0x20C);
    EXPECT_EQ(a.words[1], 0x8000 | 0xC06);  // 70 as a register file: 6

    // An equate of the program's asm text stands below the reset line, even
    // below its first use; it is still a value, not the address of a label.
    const Assembled below = assemble(program("", "\tnop\n\tmov w,late\nlate equ 5\n\tsetb 9.late\n"));
    ASSERT_TRUE(below.ok) << below.errors;
    EXPECT_EQ(below.words[1], 0x8000 | 0x205);
    // Register 9 fills the low five bits and bit number 5 stands above them: 0x500 + 5 * 32 + 9 is
    // 0x5A9.
    EXPECT_EQ(below.words[2], 0x8000 | 0x5A9);

    // EQU values are decimal only, unlike the operand of an org line, which also takes 0x. The
    // last value shows that characters behind the digits are refused and not ignored.
    for (const char* value : {"0x10", "$10", "ten", "12a"}) {
        const Assembled bad = assemble(program(std::string("x equ ") + value + "\n", "\tnop\n"));
        EXPECT_FALSE(bad.ok) << value;
        EXPECT_EQ(bad.errors, std::string("\r\nassembler error: The value of EQU line 'x equ ") + value +
                                  "' is not a decimal number");
    }

    const Assembled empty = assemble(program("x equ\n", "\tnop\n"));
    EXPECT_FALSE(empty.ok);
    EXPECT_EQ(empty.errors, "\r\nassembler error: Error in EQU directive");
}

TEST_F(SxAssembler, OrgSkipsWordsForwardOnly) {
    for (const char* org : {"\torg 0x10\n", "\tORG 16\n"}) {
        const Assembled a = assemble(program("", nops(3) + org + "\tclr w\n"));
        ASSERT_TRUE(a.ok) << a.errors;
        for (int i = 3; i < 16; ++i) EXPECT_EQ(a.words[static_cast<std::size_t>(i)], SX_NO_CODE) << i;
        EXPECT_EQ(a.words[16], 0x8040);
        EXPECT_EQ(a.words.size(), 512u);
    }
    const Assembled back = assemble(program("", nops(3) + "\torg 2\n\tnop\n"));
    EXPECT_FALSE(back.ok);
    EXPECT_EQ(back.errors, "\r\nassembler error: Location of '2' already occupied or not valid");
    // No instruction follows the org: reaching word 511 is already an error, because the last of
    // the 512 words is kept for the reset jump.
    const Assembled past = assemble(program("", "\torg 511\n"));
    EXPECT_FALSE(past.ok);
    EXPECT_EQ(past.errors, "\r\nassembler error: Code doesn't fit into available flash");
}

TEST_F(SxAssembler, TheLastWordBelongsToTheResetJump) {
    // Start at word 3: the reset jump is 0xA03, the last of the 512 words.
    const Assembled fits = assemble("\treset start\n" + nops(3) + "start\n" + nops(511 - 3));
    ASSERT_TRUE(fits.ok) << fits.errors;
    EXPECT_EQ(fits.words.size(), 512u);
    // The 3 nops and 508 more fill words 0 to 510. A nop is 0x000 with the 0x8000 mark, which the
    // reset jump in the last word does not carry.
    EXPECT_EQ(fits.words[510], 0x8000);
    EXPECT_EQ(fits.words[511], 0xA03);

    const Assembled full = assemble(program("", nops(512)));
    EXPECT_FALSE(full.ok);
    EXPECT_EQ(full.errors, "\r\nassembler error: Code doesn't fit into available flash");
}

TEST_F(SxAssembler, ResetLineJumpsToStartWhateverItNames) {
    // main is word 0 and start word 1, so the jump 0xA01 shows that the name on the reset line is
    // not used.
    const Assembled a = assemble("\treset main\nmain\n\tnop\nstart\n\tnop\n");
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.words.back(), 0xA01);

    // Labels are collected only below a reset line, so this start is not found although the text
    // has it. The listing is still written, with ten blanks (4 + 1 + 3 + 2) in place of address
    // and word.
    const Assembled none = assemble("\tnop\nstart\n\tnop\n");
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.errors, "\r\nassembler error: Can't find label 'start'");
    EXPECT_EQ(none.listing, "          \tnop\r\n          start\r\n          \tnop\r\n");
}

TEST_F(SxAssembler, LabelsCountWordsOfMnemonicsInAnyCaseAndPageLines) {
    // The NOP, page and Mov lines are words 0 to 2. The comments, the blank line and the watch
    // directive count nothing, so here is word 3 and its jump is 0x8000 + 0xA00 + 3.
    const Assembled a = assemble(program(
        "", "\tNOP\n\tpage 0\n\tMov W,#1\n\t; note\n\t\n\t  ; spaced note\n\twatch x,8,udec\nhere\n\tjmp here\n"));
    ASSERT_TRUE(a.ok) << a.errors;
    EXPECT_EQ(a.words[3], 0x8A03);
}

TEST_F(SxAssembler, ListingShowsWordsAddressesLabelsAndTheFreeFlash) {
    const Assembled a =
        assemble("; head\n\treset start\n\nstart\n\tmov w,#10\n\tnot w\nlabel_0001\n\tjmp label_0001\n");
    ASSERT_TRUE(a.ok) << a.errors;
    const std::string blank10 = "          ";
    // The reset line shows the jump at the last word, 511 or 01FF. In the label table label_0001
    // loses its prefix and comes before start, though it stands later in the text. Three
    // instructions and the jump use 4 of the 512 words; the 508 left are 99.2 percent, shown as
    // 99.
    const std::string expected =
        blank10 +
        "; head\r\n"
        "01FF A00  \treset start\r\n" +
        blank10 + "\r\n" + blank10 + "start\r\n" +
        "0000 C0A  \tmov w,#10\r\n"
        "0001 FFF  \tnot w\r\n" +
        blank10 + "label_0001\r\n" + "0002 A02  \tjmp label_0001\r\n" + blank10 + "\r\n" + blank10 + "\r\n" +
        "0002      0001\r\n"
        "0000      start\r\n" +
        blank10 + "\r\n" + blank10 + "\r\n" + blank10 + "99% (508 words) left free\r\n" + blank10 + "\r\n";
    EXPECT_EQ(a.listing, expected);

    const Assembled hundred = assemble(program("", nops(100)));
    EXPECT_NE(hundred.listing.find(blank10 + "80% (411 words) left free\r\n"), std::string::npos);
}

TEST_F(SxAssembler, UnknownOpcodesAndTheLongLineForm) {
    // The first nop is word 0, so the refused line is named with address 0001, and its inner tab
    // is shown as a blank.
    const Assembled a = assemble(program("", "\tnop\n\tmovlw\t5\n"));
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.errors, "\r\nassembler error: Unknown assembler opcode in line:\r\nassembler error: (0001)  movlw 5");

    const Assembled long_line = assemble(program("", "\tfoo " + std::string(300, 'x') + "\n"));
    EXPECT_FALSE(long_line.ok);
    EXPECT_EQ(
        long_line.errors,
        "\r\nassembler error: Unknown assembler opcode in line:\r\nassembler error:     Too long line. Can't show.");
}

// The data of constant tables: each number and each character of a string is
// one word at the label's address, and the code finds the data by the
// label's low byte, its high bits and the next high bits past a carry.
TEST_F(SxAssembler, DataLinesGiveOneWordPerItemAtTheirLabel) {
    const Assembled a = assemble(program("",
                                         "\tmov w,#arr001_\n\tmov w,#arr001_/256\n\tmov w,#arr001_/256+1\n"
                                         "\tmov w,#after_\n" +
                                             nops(300) +
                                             "arr000_         dw 1,2,4,4095\n"
                                             "arr001_         dw 'A\\'b',0 , 7\n"
                                             "after_ DW 300\n"));
    ASSERT_TRUE(a.ok) << a.errors;
    // Four mov lines and 300 nops come first, so arr000_ is word 304 (0x130). Its four words put
    // arr001_ at 308 (0x134), and the five words of that line put after_ at 313. The steps work on
    // the full address: the plain arr001_ gives its low byte 0x34, /256 gives 1 and /256+1 gives
    // 2.
    const std::uint16_t data = 4 + 300;  // arr000_
    EXPECT_EQ(a.words[0], 0x8C00 + ((data + 4) & 0xFF));
    EXPECT_EQ(a.words[1], 0x8C01);
    EXPECT_EQ(a.words[2], 0x8C02);
    EXPECT_EQ(a.words[3], 0x8C00 + ((data + 9) & 0xFF));
    const std::vector<std::uint16_t> expected = {1, 2, 4, 4095, 'A', '\'', 'b', 0, 7, 300};
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(a.words[data + i] & 0xFFF, expected[i]) << i;
    EXPECT_EQ(a.words[data + expected.size()], SX_NO_CODE);
    // The listing shows the line with its first word, the others below it.
    EXPECT_NE(a.listing.find("0130 001  arr000_         dw 1,2,4,4095\r\n0131 002  \r\n"), std::string::npos)
        << a.listing;
}

// A data line that does not read refuses the run and names its line; data
// past the flash is refused as code is.
TEST_F(SxAssembler, AFaultyDataLineIsRefusedWithItsLineNumber) {
    struct Case {
        const char* data;
        const char* error;
    } cases[] = {
        {"arr001_ dw 1,x", "Error in data line 5, a number or a quoted string is expected: arr001_ dw 1,x"},
        {"arr001_ dw 'ab", "Error in data line 5, a string has no closing quote: arr001_ dw 'ab"},
        {"arr001_ dw 4096", "Error in data line 5, a number does not fit in a program word: arr001_ dw 4096"},
        {"arr001_ dw 1 2", "Error in data line 5, a comma is expected between the data: arr001_ dw 1 2"},
    };
    for (const Case& c : cases) {
        const Assembled a = assemble(program("", "\tnop\n\tnop\n" + std::string(c.data) + "\n"));
        EXPECT_FALSE(a.ok) << c.data;
        EXPECT_EQ(a.errors, std::string("\r\nassembler error: ") + c.error);
    }
    // The data would take words 509 to 511, and 511 belongs to the reset jump. Two items end at
    // 510 and fit.
    const Assembled full = assemble(program("", nops(509) + "arr000_ dw 1,2,3\n"));
    EXPECT_FALSE(full.ok);
    EXPECT_EQ(full.errors, "\r\nassembler error: Code doesn't fit into available flash");
    const Assembled fits = assemble(program("", nops(509) + "arr000_ dw 1,2\n"));
    EXPECT_TRUE(fits.ok) << fits.errors;
}

// The reset jump reaches the first code page only, which the chip selects at
// its reset: a start beyond it is refused rather than jumped short of.
TEST_F(SxAssembler, AStartBeyondTheFirstPageIsRefused) {
    // The device line is needed for more than 512 words of memory; without it word 511 is the
    // reset jump's and the org is refused. The jump holds a nine-bit address, so 0xA00 + 0x1FF =
    // 0xBFF is the farthest it reaches.
    const Assembled last = assemble("\tdevice sx28ac\n\treset start\n\torg 511\nstart\n\tjmp start\n");
    ASSERT_TRUE(last.ok) << last.errors;
    EXPECT_EQ(low12(last.words.back()), 0xBFF);
    const Assembled past = assemble("\tdevice sx28ac\n\treset start\n\torg 512\nstart\n\tjmp start\n");
    EXPECT_FALSE(past.ok);
    EXPECT_EQ(past.errors,
              "\r\nassembler error: 'start' lies beyond the first code page, where the reset jump cannot reach it");
}

// A literal that names a label with steps the assembler cannot work out is
// refused as a form the operand reader does not take, named as written.
TEST_F(SxAssembler, LiteralStepsOnANameNeedANumberEach) {
    const Assembled a = assemble(program("", "\tmov w,#start/\n\tmov w,#start%2\n\tmov w,#start/0\n"));
    EXPECT_FALSE(a.ok);
    std::string expected;
    int address = 0;
    for (const char* operand : {"start/", "start%2", "start/0"}) {
        // All three lines are reported in one run, and a refused line still takes its word, so the
        // addresses run from 0000 to 0002. The single digit put behind 000 allows at most ten
        // operands in this list.
        expected += std::string("\r\nassembler error: Operand '") + operand +
                    "' is not a number (12, 0x0C, $0C or 0Ch), a name or '$', each with '+' or '-' and a number "
                    "behind it\r\nassembler error: (000" +
                    std::to_string(address++) + ")  mov w,#" + operand;
    }
    EXPECT_EQ(a.errors, expected);
}

}  // namespace
