// The rewrite of native SX assembly for gpasm: every native form must come
// out of gpasm as the word the SX encoding gives it, the framing the compiler
// writes must assemble, and a line the rewrite cannot read must be refused
// with its line named.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/devices/sx_instructions.h"
#include "pic_harness.h"
#include "sx_model.h"
#include "sx_spelling.h"
#include "test_support.h"

namespace {

using zek_test::assemble_scn;
using zek_test::spell_sx_for_gpasm;

struct FormCase {
    const char* native;
    unsigned word;
    int org = -1;  // an address of its own, for the forms that depend on where they stand
};

// One line per native form, with the words the SX encoding gives; x is
// register 9 (its first EQU), _count is 40 (a literal name cuts it to 0-31), count has no
// leading "_" (a literal, read as 0), zero is 0, hex is written 0x10 (the
// assembler reads decimal digits only: 0); far is at 0x205, sub at 288.
const FormCase kForms[] = {
    {"jmp $+12", 0xA11, 5},   {"jmp $-2", 0xA04},       {"jmp $", 0xA07},         {"and w,#15", 0xE0F},
    {"and x,w", 0x169},       {"and w,x", 0x149},       {"or w,#170", 0xDAA},     {"or w,x", 0x109},
    {"or x,w", 0x129},        {"xor w,#1", 0xF01},      {"xor w,x", 0x189},       {"xor x,w", 0x1A9},
    {"add x,w", 0x1E9},       {"add w,x", 0x1C9},       {"not w", 0xFFF},         {"not x", 0x269},
    {"clr w", 0x040},         {"clr !wdt", 0x004},      {"clrb x.3", 0x469},      {"decsz x", 0x2E9},
    {"dec x", 0x0E9},         {"test x", 0x229},        {"incsz x", 0x3E9},       {"inc x", 0x2A9},
    {"jmp far", 0xA05},       {"jmp far+1", 0xA06},     {"jmp far-5", 0xA00},     {"rl x", 0x369},
    {"rr x", 0x329},          {"call sub", 0x920},      {"call sub+3", 0x923},    {"sub x,w", 0x0A9},
    {"swap x", 0x3A9},        {"nop", 0x000},           {"clr x", 0x069},         {"clr fsr", 0x064},
    {"clr zero", 0x060},      {"setb status.0", 0x503}, {"sleep", 0x003},         {"sb 3.2", 0x743},
    {"sb 5+1.7", 0x7E5},      {"snb rb.7", 0x6E6},      {"snb x+1.0", 0x60A},     {"bank 0B0h", 0x01D},
    {"bank 010h", 0x018},     {"bank 0F0h", 0x01F},     {"bank 0b0h", 0x01D},     {"mov w,#10", 0xC0A},
    {"MOV W,#10", 0xC0A},     {"mov w, #10", 0xC0A},    {"mov w,#300", 0xC2C},    {"mov w,#count", 0xC00},
    {"mov w,#_count", 0xC08}, {"mov w,/x", 0x249},      {"mov w,--x", 0x0C9},     {"mov w,++x", 0x289},
    {"mov w,<<x", 0x349},     {"mov w,>>x", 0x309},     {"mov w,<>x", 0x389},     {"mov w,m", 0x042},
    {"movsz w,--x", 0x2C9},   {"movsz w,++x", 0x3C9},   {"mov m,#5", 0x055},      {"mov m,#21", 0x055},
    {"mov m,w", 0x043},       {"mov !ra,w", 0x005},     {"mov !rb,w", 0x006},     {"mov !RC,w", 0x007},
    {"mov !rd,w", 0x000},     {"mov w,x-w", 0x089},     {"mov !option,w", 0x002}, {"mov x,w", 0x029},
    {"mov x+1,w", 0x02A},     {"mov fsr,w", 0x024},     {"mov w,x", 0x209},       {"mov w,hex", 0x200},
    {"mov w,indf", 0x200},    {"page 0", 0x010},        {"page 1024", 0x012},     {"page 1536", 0x013},
    {"ret", 0x00C},           {"retp", 0x00D},          {"reti", 0x00E},          {"retiw", 0x00F},
    {"retw 65", 0x841},       {"iread", 0x041},
};

// A native file holding every form, each line at the address the table says.
std::string forms_file(std::vector<unsigned>& addresses) {
    std::string text =
        "; every native form\r\n"
        "\tDEVICE PAGES8\r\n"
        "\r\n"
        "org $8\r\n"
        "x                               equ 09  ;general RAM\r\n"
        "x equ 12\r\n"
        "_count equ 40\r\n"
        "count equ 41\r\n"
        "zero equ 0\r\n"
        "hex equ 0x10\r\n"
        "\treset\tstart ;set reset jump address\r\n"
        "\r\n"
        "\torg 0\r\n"
        "start\r\n";
    unsigned address = 0;
    for (const FormCase& f : kForms) {
        if (f.org >= 0) {
            text += "\torg " + std::to_string(f.org) + "\r\n";
            address = static_cast<unsigned>(f.org);
        }
        text += std::string("\t") + f.native + "\r\n";
        addresses.push_back(address++);
    }
    text += "\torg 0x120\r\nsub\r\n\tret\r\n\torg 517\r\nfar\r\n\tjmp far\r\n;end\r\n";
    return text;
}

TEST(SxSpelling, EveryNativeFormGivesItsWordThroughGpasm) {
    ZEK_REQUIRE_TOOL("gpasm");
    std::vector<unsigned> addresses;
    const std::string scn = forms_file(addresses);
    for (const char* chip : {"SX28AC", "SX52BD"}) {
        SCOPED_TRACE(chip);
        const zek_test::SxAssembly a = assemble_scn(chip, scn);
        ASSERT_TRUE(a.ok()) << a.error() << "\n" << a.spelling.text;
        // The SX28AC has 2048 words of program memory, the SX52BD 4096.
        const unsigned size = std::string(chip) == "SX28AC" ? 2048u : 4096u;
        EXPECT_EQ(a.spelling.memory_words, size);
        std::vector<std::uint16_t> words;
        std::string error;
        ASSERT_TRUE(zek_test::read_hex_words(zek_test::read_file(a.assembly.hex_path), words, &error)) << error;
        ASSERT_EQ(words.size(), size);
        for (std::size_t i = 0; i < std::size(kForms); ++i)
            EXPECT_EQ(words[addresses[i]], kForms[i].word)
                << "'" << kForms[i].native << "' at " << addresses[i] << " became:\n"
                << a.spelling.text.substr(a.spelling.text.find(std::string("; ") + kForms[i].native) - 20, 60);
        // The reset jump to start is the last word of the memory.
        EXPECT_EQ(words[size - 1], 0xA00);
    }
}

// The framing the compiler writes for an SX28AC: banner, default device,
// variables, vector, entry table, code, end comment.
const char* const kFramedProgram =
    "; This file was generated by Zek compiler version 1.0\r\n"
    "\r\n"
    "\t;no include file specified, set-up default configuration\r\n"
    "\tDEVICE SX28L, STACKX_OPTIONX, TURBO\r\n"
    ";Variables *****************************************\r\n"
    "org $8\r\n"
    "_a                              equ 08  ;general RAM\r\n"
    "_b                              equ 17  ;bank 1\r\n"
    "\treset\tstart ;set reset jump address\r\n"
    "\r\n"
    "\torg 0\r\n"
    "\treti\r\n"
    "\r\n"
    "start\r\n"
    "\tjmp start__code\r\n"
    "_f\r\n"
    "\tpage 512\r\n"
    "\tjmp _f__code\r\n"
    "start__code\r\n"
    "\tmov w, #5\r\n"
    "\tmov _a, w\r\n"
    "\tbank 030h\r\n"
    "\tmov _b, w\r\n"
    "\tcall _f\r\n"
    "end_of_test\r\n"
    "\tjmp end_of_test\r\n"
    "\tORG 512\r\n"
    "_f__code\r\n"
    "\tinc _a\r\n"
    "\tretp\r\n"
    ";end\r\n";

TEST(SxSpelling, FramedProgramAssemblesAndRuns) {
    ZEK_REQUIRE_TOOL("gpasm");
    const zek_test::SxAssembly a = assemble_scn("SX28AC", kFramedProgram);
    ASSERT_TRUE(a.ok()) << a.error() << "\n" << a.spelling.text;
    EXPECT_EQ(a.assembly.messages.find("Error"), std::string::npos) << a.assembly.messages;
    // Labels and EQU names reach gpasm's symbol table with the native values.
    EXPECT_EQ(a.assembly.symbols.at("_a"), 8u);
    EXPECT_EQ(a.assembly.symbols.at("_b"), 17u);
    EXPECT_EQ(a.assembly.symbols.at("start"), 1u);
    EXPECT_EQ(a.assembly.symbols.at("start__code"), 4u);
    EXPECT_EQ(a.assembly.symbols.at("_f__code"), 512u);

    const zek_test::SxRun r = zek_test::run_scn("SX28AC", kFramedProgram, "end_of_test", 1000, 0xEE);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.model->memory_words(), 2048u);
    EXPECT_EQ(r.model->ram(0x08), 6);     // 5, then one more by the function on page 1
    EXPECT_EQ(r.model->ram(0x31), 5);     // bank 1's register 0x11
    EXPECT_EQ(r.model->ram(0x11), 0xEE);  // bank 0's is left alone
}

// What the DEVICE line and the chip give for the memory size, and so for the
// place of the reset jump.
TEST(SxSpelling, DeviceLineSetsTheMemorySize) {
    struct Case {
        const char* chip;
        const char* device;
        unsigned words;
    };
    const Case cases[] = {
        // The SX18AC and SX28AC hold 2048 words whatever the line asks for.
        {"SX28AC", "\tDEVICE SX28L, STACKX_OPTIONX, TURBO", 2048},
        {"SX18AC", "\tDEVICE SX18L, STACKX_OPTIONX, TURBO", 2048},
        {"SX28(old)", "\tDEVICE PINS28, PAGES4, BANKS8, TURBO, STACKX", 2048},
        {"SX18(old)", "\tDEVICE PINS18, PAGES2, BANKS8, TURBO, STACKX", 1024},
        {"SX28AC", "\tDEVICE PAGES2", 512},
        {"SX28AC", "\tdevice pages4", 2048},
        {"SX28AC", "\tDEVICE PAGES8, PAGES1", 512},
        {"SX52BD", "", 512},
        {"SX48BD", "\tDEVICE OSC4MHZTURBO, PAGES8", 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.chip) + " " + c.device);
        const std::string scn = std::string(c.device) + "\r\n\treset\tstart\r\nstart\r\n\tjmp start\r\n";
        const zek_test::SxSpelling s = spell_sx_for_gpasm(scn, c.chip);
        ASSERT_TRUE(s.ok()) << s.error;
        EXPECT_EQ(s.memory_words, c.words);
        EXPECT_NE(s.text.find("\torg\t" + std::to_string(c.words - 1) + "\n\tgoto\tstart"), std::string::npos)
            << s.text;
    }
}

// Lines the rewrite cannot read: each is refused, naming its line.
TEST(SxSpelling, UnreadableLinesAreRefusedByLine) {
    struct Case {
        const char* head;  // line 2, above the reset line
        const char* code;  // line 5, below it
        const char* error;
    };
    const Case cases[] = {
        {"", "\tmovx w,#1", "line 5: no SX instruction has this form: ' movx w,#1'"},
        {"", "\t", "line 5: no SX instruction has this form"},
        {"", "\t  ; only a comment after blanks", "line 5: no SX instruction has this form"},
        {"", "\tmov w,nothere", "line 5: unknown symbol 'nothere'"},
        {"", "\tmov w,X", "line 5: unknown symbol 'X'"},
        {"", "\tjmp nowhere", "line 5: no label 'nowhere' in the code"},
        {"", "\tcall nowhere+1", "line 5: no label 'nowhere' in the code"},
        // Read as the assembler reads it: a tab is a blank.
        {"", "\tjmp\tstart", ""},
        {"", "\tpage 4096", "line 5: page operand past the eighth page"},
        {"", "\torg 511\r\n\tnop", "line 6: code does not fit: address 511 of 512 words is the reset jump's"},
        {"", "\torg 510", ""},
        {"", "lab nop", "line 5: a label line holds more than the label"},
        {"", "y equ 5", "line 5: EQU below the reset line names no register"},
        {"", "lab:", "line 5: label gpasm cannot take"},
        {"", "start", "line 5: label defined a second time"},
        {"\tDEVICE SX28L, XYZ", "", "line 2: unknown DEVICE keyword 'XYZ'"},
        {"\tnop", "", "line 2: not a line the part above the reset line may hold"},
        {"y equ", "", "line 2: EQU without a value"},
        {"y EQU 5", "", "line 2: not a line the part above the reset line may hold"},
        {"x equ 9", "\tmov w,x", ""},
        {"\tDEVICE PAGES2", "\torg 510\r\n\tnop", "line 7: code does not fit: address 511 of 512 words"},
        {"\tDEVICE PAGES4", "\torg 510\r\n\tnop", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.head) + " | " + c.code);
        const std::string scn =
            std::string("; head\r\n") + c.head + "\r\n\treset\tstart\r\nstart\r\n" + c.code + "\r\n\tjmp start\r\n";
        std::string error = "unset";
        const std::string text = zek_test::sx_to_gpasm(scn, &error);
        if (*c.error == '\0') {
            EXPECT_EQ(error, "");
            EXPECT_FALSE(text.empty());
            continue;
        }
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        EXPECT_EQ(text, "");
    }
}

TEST(SxSpelling, WholeFileFaultsAreRefused) {
    struct Case {
        const char* chip;
        const char* scn;
        const char* error;
    };
    const Case cases[] = {
        {"SX28AC", "\tmov w,#1\r\n", "no reset line"},
        {"SX28AC", "\treset start\r\nmain\r\n\tnop\r\n", "no label 'start'"},
        {"PIC16F84", "\treset\tstart\r\nstart\r\n", "'pic16f84' is not an SX chip"},
    };
    for (const Case& c : cases) {
        const zek_test::SxSpelling s = spell_sx_for_gpasm(c.scn, c.chip);
        EXPECT_NE(s.error.find(c.error), std::string::npos) << c.scn << ": " << s.error;
        EXPECT_EQ(s.text, "");
    }
}

// Line ends as the internal assembler's reader takes them: CR LF, LF and CR
// alike, and blanks at the start of a line stand for a tab.
TEST(SxSpelling, LineEndsAndLeadingBlanks) {
    ZEK_REQUIRE_TOOL("gpasm");
    const char* const texts[] = {
        "x equ 9\r\n\treset\tstart\r\nstart\r\n   inc x\r\n\tjmp start\r\n",
        "x equ 9\n\treset\tstart\nstart\n   inc x\n\tjmp start\n",
        "x equ 9\r\treset\tstart\rstart\r   inc x\r\tjmp start",
    };
    for (const char* scn : texts) {
        const zek_test::SxAssembly a = assemble_scn("SX28AC", scn);
        ASSERT_TRUE(a.ok()) << a.error();
        std::vector<std::uint16_t> words;
        std::string error;
        ASSERT_TRUE(zek_test::read_hex_words(zek_test::read_file(a.assembly.hex_path), words, &error)) << error;
        ASSERT_GE(words.size(), 512u);
        EXPECT_EQ(words[0], 0x2A9);
        EXPECT_EQ(words[1], 0xA00);
        EXPECT_EQ(words[511], 0xA00);
    }
}

// What a successful compile wrote goes through gpasm: a file it refuses, or
// no file at all, fails the test that ran the compile.
TEST(SxSpelling, CompileOutputThatGpasmRefusesFailsTheTest) {
    ZEK_REQUIRE_TOOL("gpasm");
    zek_test::RunFolder folder;
    const std::string good = folder.path() + "/good.scn";
    zek_test::write_file(good, kFramedProgram);
    EXPECT_TRUE(zek_test::assemble_sx_zekw_output("SX28AC", good).ok());

    std::string unresolved = kFramedProgram;
    unresolved.replace(unresolved.find("\tjmp end_of_test"), 16, "\tjmp nowhere");
    const std::string bad = folder.path() + "/bad.scn";
    zek_test::write_file(bad, unresolved);
    EXPECT_NONFATAL_FAILURE(zek_test::assemble_sx_zekw_output("SX28AC", bad), "refuses the spelled copy");
    EXPECT_NONFATAL_FAILURE(zek_test::assemble_sx_zekw_output("SX28AC", folder.path() + "/none.scn"), "wrote no");
}

}  // namespace

namespace {

// The test model's spelling knows every form of the instruction table: a
// form added to a row is spelt for gpasm, or this names the form it lacks.
TEST(SxSpelling, KnowsEveryFormOfTheInstructionTable) {
    for (const SxInstruction& row : sx_instructions()) {
        for (int i = 0; i < row.form_count(); ++i) {
            std::string operands = row.forms[i].operands;
            for (int k = 0; k < row.forms[i].operand_count; ++k) {
                static const char* const BY_KIND[] = {"8", "1", "1", "1", "b", "010h", "0", "start", "start"};
                operands.replace(operands.find('*'), 1, BY_KIND[static_cast<int>(row.forms[i].fields[k].kind)]);
            }
            const std::string line = "\t" + std::string(row.mnemonic) + (operands.empty() ? "" : " " + operands);
            const std::string scn =
                "\tDEVICE PAGES8\r\n\treset\tstart\r\n\r\n\torg 0\r\nstart\r\n" + line + "\r\n;end\r\n";
            std::string error;
            const std::string spelled = zek_test::sx_to_gpasm(scn, &error, "SX28AC");
            EXPECT_TRUE(error.empty()) << line << ": " << error;
        }
    }
}

}  // namespace
