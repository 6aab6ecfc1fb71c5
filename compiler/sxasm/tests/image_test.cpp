// From an assembly file to the programmer's word image and the HEX file, as
// zekw's command line and the development environment run it; the failures
// that leave no HEX file; the texts of the programmer's result codes.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "compiler/sxasm/result_text.h"
#include "compiler/sxasm/sx_image.h"
#include "platform/file.h"
#include "platform/ui.h"
#include "sxasm_test_support.h"

using namespace sxasm_test;

namespace {

// Runs a source text through the assembler to both results, the word image in memory and the HEX
// file on disk, so that a test can compare the two.
class SxImage : public AsmFixture {
protected:
    // Assembles the text into the image and dir()/x.hex.
    bool image_of(const std::string& text, std::uint32_t chip, SXprgImage& image) {
        // The chip must be set before the source is assembled, because the fuse words and the
        // programmed size depend on it.
        use_chip(chip);
        auto lines = split_asm_source(text.data(), text.size());
        return assemble_sx_image(*lines, nullptr, (dir() + "/x.hex").c_str(), image);
    }
};

// Checks the image from front to back: FUSEX at 1, FUSE at 2, sixteen ID words at 3 to 18, and the
// program from 19 on. Then it looks for the same words in the HEX file.
TEST_F(SxImage, WordsFuseFusexIdAndTheResetJumpAtTheEndOfTheProgrammedSize) {
    struct Case {
        std::uint32_t chip;
        const char* pages;
        std::uint16_t fusex;
        // The number of program words written, blank ones included. For pages2 the two chips
        // differ: 1024 words on SX28_OLD but 512 on the SX28AC.
        int size;
    } cases[] = {
        {SX28_OLD, "pages1", 0x070, 512},
        {SX28_OLD, "pages2", 0x071, 1024},
        {SX28_OLD, "pages4", 0x072, 2048},
        {SX28_OLD, "pages8", 0x073, 4096},
        {SX28AC, "pages1", 0x4F0, 512},
        {SX28AC, "pages2", 0x4F1, 512},
        // The SX28AC holds 2048 words: pages8 asks for more and is written as
        // the pages bits 2, by which the programmer transfers 2048 words.
        {SX28AC, "pages4", 0x4F2, 2048},
        {SX28AC, "pages8", 0x4F2, 2048},
    };
    for (const Case& c : cases) {
        SXprgImage image;
        const std::string text =
            std::string("\tdevice ") + c.pages + "\n\tid 'Q'\n\treset start\n\tnop\n\tclr w\nstart\n\tjmp start\n";
        ASSERT_TRUE(image_of(text, c.chip, image)) << c.pages << error_file_text();
        EXPECT_EQ(image[0], 0xFFFF);
        EXPECT_EQ(image[1], c.fusex) << c.pages;
        EXPECT_EQ(image[2], c.chip == SX28AC ? 0xCB8 : 0xF8A);
        EXPECT_EQ(image[3], 0xFF5);  // 'Q' is 0x51
        // Each ID character takes two words, upper four bits first, with the remaining bits set:
        // 0x51 gives 0xFF5 and then 0xFF1.
        EXPECT_EQ(image[4], 0xFF1);
        // One character fills two of the sixteen ID words; the other fourteen stay blank.
        for (int i = 5; i <= 18; ++i) EXPECT_EQ(image[static_cast<std::size_t>(i)], 0x0FFF) << i;
        // Program word 0 is at index 19. The nop and "clr w" come before "start", so start is word
        // 2 and its jump to itself is 0xA02.
        EXPECT_EQ(image[19], 0x000);
        EXPECT_EQ(image[20], 0x040);
        EXPECT_EQ(image[21], 0xA02);
        // Words without code are blank within the program, 0xFFFF past it.
        for (int i = 22; i < 19 + c.size - 1; ++i) ASSERT_EQ(image[static_cast<std::size_t>(i)], 0x0FFF) << i;
        // The reset jump goes into the last programmed word. With 512 words that is index 19 + 511
        // = 530, and it aims at start, word 2, so it equals the jump in the code.
        EXPECT_EQ(image[static_cast<std::size_t>(19 + c.size - 1)], 0xA02) << c.pages;
        for (int i = 19 + c.size; i < SXPRG_IMAGE_WORDS; ++i)
            ASSERT_EQ(image[static_cast<std::size_t>(i)], 0xFFFF) << c.pages << " " << i;

        // The HEX file holds the same words.
        EXPECT_TRUE(srec_info_accepts(dir() + "/x.hex"));
        const auto words = hex_words(zek_test::read_file(dir() + "/x.hex"));
        // The 18 extra words are the sixteen ID words and the two fuse words. The image's leading
        // 0xFFFF has no place in the file.
        ASSERT_EQ(words.size(), static_cast<std::size_t>(c.size + 18)) << c.pages;
        for (int i = 0; i < c.size; ++i)
            ASSERT_EQ(words.at(static_cast<std::uint32_t>(i)), image[static_cast<std::size_t>(19 + i)]) << i;
        // The two fuse words stand in opposite order: the HEX file has FUSE at 0x1010 before FUSEX
        // at 0x1011, while the image has FUSEX first.
        EXPECT_EQ(words.at(0x1010), image[2]);
        EXPECT_EQ(words.at(0x1011), image[1]);
    }
}

// The word address and word of each line "addr:  word  ..." that gpdasm prints.
std::map<std::uint32_t, std::uint16_t> gpdasm_words(const std::string& listing) {
    std::map<std::uint32_t, std::uint16_t> words;
    std::istringstream in(listing);
    std::string line;
    // Takes lines that start with a hexadecimal address and a colon, followed by a hexadecimal
    // word and white space. Other lines of the listing are passed over.
    const std::regex form("^([0-9a-f]+):\\s+([0-9a-f]+)\\s");
    // The match points into "line", so both numbers must be read from it before the next getline
    // changes the text.
    std::smatch m;
    while (std::getline(in, line))
        if (std::regex_search(line, m, form))
            words[static_cast<std::uint32_t>(std::stoul(m[1], nullptr, 16))] =
                static_cast<std::uint16_t>(std::stoul(m[2], nullptr, 16));
    return words;
}

// "loop" is word 6 and "jmp $-3" is word 9, so both jumps aim at the same word. The "org 100"
// leaves a gap, which tests how blank words and addresses are written.
const char* const SCN =
    "; a program as the SX code generator writes it\r\n"
    "\tdevice TURBO, STACKX, OPTIONX\r\n"
    "\tid 'ZEK'\r\n"
    "_x equ 8\r\n"
    "_y equ 9\r\n"
    "\treset start\r\n"
    "\r\n"
    "start\r\n"
    "\tbank 010h\r\n"
    "\tmov w,#5\r\n"
    "\tmov _x,w\r\n"
    "\tpage 0\r\n"
    "\tcall sub\r\n"
    "\tpage 0\r\n"
    "loop\r\n"
    "\tdecsz _x\r\n"
    "\tjmp loop\r\n"
    "\tsb status.2\r\n"
    "\tjmp $-3\r\n"
    "\tsleep\r\n"
    "\torg 100\r\n"
    "sub\r\n"
    "\tinc _y\r\n"
    "\tmov w,_y\r\n"
    "\tret\r\n";

// Must follow SCN word for word, so a change there needs the same change here. The EQU names are
// replaced by 8 and 9, and the jump at word 511 spells out what "reset start" adds by itself at
// the end of the 512 words.
const char* const GPASM_COPY =
    "\tradix dec\n"
    "\torg 0\n"
    "start\n"
    "\tbank 0x10\n"
    "\tmovlw 5\n"
    "\tmovwf 8\n"
    "\tpage 0\n"
    "\tcall sub\n"
    "\tpage 0\n"
    "loop\n"
    "\tdecfsz 8,1\n"
    "\tgoto loop\n"
    "\tbtfss 3,2\n"
    "\tgoto $-3\n"
    "\tsleep\n"
    "\torg 100\n"
    "sub\n"
    "\tincf 9,1\n"
    "\tmovf 9,0\n"
    "\treturn\n"
    "\torg 511\n"
    "\tgoto start\n"
    "\tend\n";

// Runs the whole step from the .scn file, then has other tools judge the HEX file: srec_info its
// format, srec_cmp its bytes against gpasm's, and gpdasm the words it reads back.
TEST_F(SxImage, CommandLineStepWritesListingAndHexThatTheToolsRead) {
    use_chip(SX28AC);
    const std::string scn = dir() + "/prog.scn";
    zek_test::write_file(scn, SCN);
    // Returns 1 even though the two warnings below are reported; the listing and the HEX file take
    // their names from the source file.
    ASSERT_EQ(assemble_sx_output(scn.c_str()), 1) << error_file_text();
    EXPECT_EQ(error_file_text(),
              "\r\nWarning in line 1: STACKX not supported for the current target"
              "\r\nWarning in line 1: OPTIONX not supported for the current target");
    const std::string listing = zek_test::read_file(dir() + "/prog.lst");
    // A listing line holds the word address, the word and the source line as written: "mov w,#5"
    // is word 1 with the code C05.
    EXPECT_NE(listing.find("0001 C05  \tmov w,#5\r\n"), std::string::npos) << listing;
    const std::string hex = dir() + "/prog.hex";
    ASSERT_TRUE(platform::file_exists(hex));

    EXPECT_TRUE(srec_info_accepts(hex));

    // gpasm's words for the translated copy, at every address it fills.
    zek_test::write_file(dir() + "/g.asm", GPASM_COPY);
    const zek_test::ToolRun gpasm = run_tool("gpasm -p sx28 g.asm", dir());
    ASSERT_EQ(gpasm.exit_code, 0) << gpasm.output;
    const auto theirs = hex_words(zek_test::read_file(dir() + "/g.hex"));
    ASSERT_FALSE(theirs.empty());
    // HEX files count bytes, two to a word, and a crop range ends before its second number: word
    // 100 becomes "200 202". Both files are cropped to the words gpasm filled, because ours also
    // holds blank, ID and fuse words that would count as differences.
    std::string crop;
    for (const auto& [address, word] : theirs)
        crop += " " + std::to_string(2 * address) + " " + std::to_string(2 * address + 2);
    const zek_test::ToolRun cmp =
        run_tool("srec_cmp " + hex + " -Intel -crop" + crop + " " + dir() + "/g.hex -Intel -crop" + crop);
    EXPECT_EQ(cmp.exit_code, 0) << cmp.output;

    // gpdasm reads back program words, ID words, FUSE and FUSEX.
    const zek_test::ToolRun dasm = run_tool("gpdasm -p sx28 " + hex);
    ASSERT_EQ(dasm.exit_code, 0) << dasm.output;
    const auto read_back = gpdasm_words(dasm.output);
    for (const auto& [address, word] : theirs) EXPECT_EQ(read_back.at(address), word) << address;
    // "ZEK" is 0x5A, 0x45, 0x4B, split into the halves 5 A 4 5 4 B; the ten words behind them are
    // blank.
    const std::uint16_t id[16] = {0xFF5, 0xFFA, 0xFF4, 0xFF5, 0xFF4, 0xFFB, 0xFFF, 0xFFF,
                                  0xFFF, 0xFFF, 0xFFF, 0xFFF, 0xFFF, 0xFFF, 0xFFF, 0xFFF};
    for (std::uint32_t i = 0; i < 16; ++i) EXPECT_EQ(read_back.at(0x1000 + i), id[i]) << i;
    EXPECT_EQ(read_back.at(0x1010), 0x4B8);
    // The same FUSEX as for pages1 in the test above, although this source names no page count.
    EXPECT_EQ(read_back.at(0x1011), 0x4F0);

    // A changed checksum is refused by the same tool.
    std::string text = zek_test::read_file(hex);
    // The record with the fuse words: four data bytes at byte address 0x2020, which is twice word
    // address 0x1010.
    const std::size_t config = text.find(":04202000");
    ASSERT_NE(config, std::string::npos);
    // The colon and header take nine characters and the data eight, so the checksum is at offsets
    // 17 and 18. Its second digit is replaced by one that is sure to differ.
    text[config + 18] = text[config + 18] == '0' ? '1' : '0';
    zek_test::write_file(dir() + "/bad.hex", text);
    EXPECT_FALSE(srec_info_accepts(dir() + "/bad.hex"));
}

// A source that must fail. The name serves as the file's base name and marks the case in the test
// output.
struct BadSource {
    const char* name;
    std::string text;
    // Ends with "Assembler error", which follows the detailed messages when the whole step gives
    // up.
    const char* errors;  // the error file after the run
};

// Used to fill the flash: 512 nops take all the words of a 512-word program and leave no room for
// the reset jump.
std::string nops(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "\tnop\r\n";
    return s;
}

TEST_F(SxImage, BadSourcesLeaveTheirReasonAndNoHexFile) {
    const BadSource cases[] = {
        {"opcode", "\treset start\r\nstart\r\n\tmovlw 5\r\n",
         "\r\nassembler error: Unknown assembler opcode in line:\r\nassembler error: (0000)  movlw 5\r\nAssembler error"},
        {"long", "\treset start\r\nstart\r\n\t" + std::string(260, 'y') + "\r\n",
         "\r\nassembler error: Unknown assembler opcode in line:\r\nassembler error:     Too long line. Can't show."
         "\r\nAssembler error"},
        {"equ", "x equ\r\n\treset start\r\nstart\r\n",
         "\r\nassembler error: Error in EQU directive\r\nAssembler error"},
        {"start", "\treset start\r\nbegin\r\n\tnop\r\n",
         "\r\nassembler error: Can't find label 'start'\r\nAssembler error"},
        {"label", "\treset start\r\nstart\r\n\tjmp later\r\n",
         "\r\nassembler error: Can't find label 'later'\r\nassembler error: (0000)  jmp later\r\nAssembler error"},
        {"flash", "\treset start\r\nstart\r\n" + nops(512),
         "\r\nassembler error: Code doesn't fit into available flash\r\nAssembler error"},
        {"symbol", "\treset start\r\nstart\r\n\tinc counter\r\n\tnop\r\n",
         "\r\nassembler error: Unknown symbol 'counter'\r\nassembler error: (0000)  inc counter\r\nAssembler error"},
    };
    use_chip(SX28AC);
    for (const BadSource& c : cases) {
        const std::string base = dir() + "/" + c.name;
        zek_test::write_file(base + ".scn", c.text);
        // Stands for the result of an earlier run. A failed run has to delete it, or old code
        // could be programmed by mistake.
        zek_test::write_file(base + ".hex", "stale");
        std::remove((dir() + "/x.err").c_str());
        // The flag and the error file outlive a run, so both are reset before each case.
        report_state().had_errors = 0;
        EXPECT_EQ(assemble_sx_output((base + ".scn").c_str()), 0) << c.name;
        EXPECT_EQ(error_file_text(), c.errors) << c.name;
        EXPECT_EQ(report_state().had_errors, 1) << c.name;
        EXPECT_FALSE(platform::file_exists(base + ".hex")) << c.name;
    }

    std::remove((dir() + "/x.err").c_str());
    // A source file that cannot be found is reported twice: briefly in the error file, and with
    // its full path in a message.
    const std::string missing = dir() + "/missing.scn";
    EXPECT_EQ(assemble_sx_output(missing.c_str()), 0);
    EXPECT_EQ(error_file_text(), "\r\nInternal file->asm error");
    // back() must not be called on an empty list.
    ASSERT_FALSE(messages().empty());
    EXPECT_EQ(messages().back(), "Can't find input file '" + missing + "'");
}

// Skipped directives leave their warnings in the error file, but the step still returns 1, writes
// the HEX file and does not set had_errors.
TEST_F(SxImage, WarningsAloneStillGiveTheHexFile) {
    use_chip(SX28AC);
    const std::string scn = dir() + "/warn.scn";
    zek_test::write_file(scn, "\tdevice pins28, FAST\r\n\tid \"abc\"\r\n\treset start\r\nstart\r\n\tnop\r\n");
    EXPECT_EQ(assemble_sx_output(scn.c_str()), 1);
    EXPECT_EQ(error_file_text(),
              "\r\nWarning in line 1: Unknown directive FAST. Directive skipped."
              "\r\nWarning in line 1: Error in ID'text' directive. Directive skipped");
    EXPECT_TRUE(platform::file_exists(dir() + "/warn.hex"));
    EXPECT_EQ(report_state().had_errors, 0);
}

// Replaces the message box with a handler that records its contents, then checks for each code
// both the returned text and the box.
TEST(SxProgrammerResult, FailureCodesHaveTextsInAProgrammingErrorBox) {
    struct Box {
        std::string text, caption;
        platform::MessageIcon icon;
    };
    std::vector<Box> boxes;
    // The handler holds a reference to "boxes", so it must be taken off again before this test
    // ends.
    platform::set_message_box_handler([&boxes](const std::string& text, const std::string& caption,
                                               platform::MessageIcon icon, platform::MessageButtons) {
        boxes.push_back({text, caption, icon});
        return platform::ANSWER_OK;
    });
    const struct {
        std::int32_t code;
        const char* text;
    } cases[] = {
        {0, nullptr},
        {1, nullptr},
        {2, "Vpp generation failed"},
        {3, "Chip connection failed"},
        {4, "Programming failed"},
        {5, "Programmer is busy"},
        {6, "Can't open or init port"},
        {7, "Can't initialize SX-Quillet hardware"},
        {8, "General programming error"},
        {9, nullptr},
        {-1, nullptr},
    };
    for (const auto& c : cases) {
        boxes.clear();
        const char* text = sxprg_result_text(c.code);
        if (!c.text) {
            // Codes 0 and 1, and numbers outside 2 to 8, give no text and must not open a box.
            EXPECT_EQ(text, nullptr) << c.code;
            EXPECT_TRUE(boxes.empty()) << c.code;
            continue;
        }
        ASSERT_NE(text, nullptr) << c.code;
        EXPECT_STREQ(text, c.text);
        // Exactly one box, and checked before its first entry is read.
        ASSERT_EQ(boxes.size(), 1u) << c.code;
        EXPECT_EQ(boxes[0].text, c.text);
        EXPECT_EQ(boxes[0].caption, "Programming error");
        EXPECT_EQ(boxes[0].icon, platform::MessageIcon::Stop);
    }
    // The device the plug-in could not open follows the text on its line.
    boxes.clear();
    // The detail is added to the box alone, after a blank; the returned text stays the plain one
    // for code 6.
    EXPECT_STREQ(sxprg_result_text(6, "COM2 (/dev/ttyS1): No such file or directory"), "Can't open or init port");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Can't open or init port COM2 (/dev/ttyS1): No such file or directory");
    // An empty handler takes the place of the recording one, whose "boxes" is about to go out of
    // scope.
    platform::set_message_box_handler({});
}

}  // namespace
