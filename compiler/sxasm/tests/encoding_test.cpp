// The instruction patterns and their words: every row against the word that
// gpasm gives for the same instruction on the SX28, and the operand forms
// one by one.
#include <gtest/gtest.h>

#include "compiler/codegen/pagefix/label_table.h"
#include "compiler/sxasm/encoding.h"
#include "sxasm_test_support.h"

using namespace sxasm_test;

namespace {

struct RowCase {
    int row;
    const char* sx;     // as the internal assembler reads it
    const char* gpasm;  // the same instruction as gpasm -p sx28 spells it (radix dec)
};

// Operands: _count is an EQU name of value 9; "there" a label at word 58.
const RowCase ROWS[] = {
    {0, "and w,#10", "andlw 10"},
    {1, "and _count,w", "andwf 9,1"},
    {2, "AND W,fsr", "andwf 4,0"},
    {3, "or w,#255", "iorlw 255"},
    {4, "or w,status", "iorwf 3,0"},
    {5, "or 31,w", "iorwf 31,1"},
    {6, "xor w,#1", "xorlw 1"},
    {7, "xor w,_count+2", "xorwf 11,0"},
    {8, "xor rb,w", "xorwf 6,1"},
    {9, "add 8 , w", "addwf 8,1"},
    {10, "add w,indf", "addwf 0,0"},
    {11, "not w", "xorlw 255"},
    {12, "not 12", "comf 12,1"},
    {13, "clr w", "clrw"},
    {14, "clr !wdt", "clrwdt"},
    {15, "clrb status.0", "bcf 3,0"},
    {16, "decsz 20", "decfsz 20,1"},
    {17, "dec 21", "decf 21,1"},
    {18, "test 22", "movf 22,1"},
    {19, "incsz 23", "incfsz 23,1"},
    {20, "inc 24", "incf 24,1"},
    {21, "jmp there", "goto there"},
    {22, "rl 25", "rlf 25,1"},
    {23, "rr 26", "rrf 26,1"},
    {24, "call there", "call there"},
    {25, "sub 27,w", "subwf 27,1"},
    {26, "swap 28", "swapf 28,1"},
    {27, "nop", "nop"},
    {28, "clr fsr", "clrf 4"},
    {29, "setb ra.7", "bsf 5,7"},
    {30, "sleep", "sleep"},
    {31, "sb 3.2", "btfss 3,2"},
    {32, "snb rc.5", "btfsc 7,5"},
    {33, "bank 0B0h", "bank 0xB0"},
    {34, "mov w,#_count", "movlw 9"},
    {35, "mov w,/10", "comf 10,0"},
    {36, "mov w,--11", "decf 11,0"},
    {37, "mov w,++12", "incf 12,0"},
    {38, "mov w,<<13", "rlf 13,0"},
    {39, "mov w,>>14", "rrf 14,0"},
    {40, "mov w,<>15", "swapf 15,0"},
    {41, "mov w,m", "movmw"},
    {42, "movsz w,--16", "decfsz 16,0"},
    {43, "movsz w,++17", "incfsz 17,0"},
    {44, "mov m,#3", "mode 3"},
    {45, "mov m,w", "movwm"},
    {46, "mov !rb,w", "tris 6"},
    {47, "mov w,18-w", "subwf 18,0"},
    {48, "mov !option,w", "option"},
    {49, "mov 19,w", "movwf 19"},
    {50, "mov w,rtcc", "movf 1,0"},
    {51, "page 1024", "page 1024"},
    {52, "ret", "return"},
    {53, "retp", "retp"},
    {54, "reti", "reti"},
    {55, "retiw", "retiw"},
    {56, "retw 200", "retlw 200"},
    {57, "iread", "iread"},
};

class SxEncoding : public AsmFixture {};

TEST_F(SxEncoding, EveryRowGivesTheWordGpasmGivesForTheSameInstruction) {
    std::string ours = "_count equ 9\n\treset start\nstart\n";
    std::string theirs = "\tradix dec\n\torg 0\nstart\n";
    for (const RowCase& c : ROWS) {
        SxParsedLine parsed;
        ASSERT_TRUE(match_sx_line(c.sx, parsed)) << c.sx;
        EXPECT_EQ(parsed.row, c.row) << c.sx;
        ours += std::string("\t") + c.sx + "\n";
        theirs += std::string("\t") + c.gpasm + "\n";
    }
    ours += "there\n\tnop\n";
    theirs += "there\n\tnop\n\tend\n";

    const Assembled a = assemble(ours);
    ASSERT_TRUE(a.ok) << a.errors;
    zek_test::write_file(dir() + "/g.asm", theirs);
    const zek_test::ToolRun gpasm = run_tool("gpasm -p sx28 g.asm", dir());
    ASSERT_EQ(gpasm.exit_code, 0) << "gpasm -p sx28 (tools/install-deps installs gputils): " << gpasm.output;
    const auto words = hex_words(zek_test::read_file(dir() + "/g.hex"));
    ASSERT_FALSE(words.empty());
    for (std::size_t i = 0; i < std::size(ROWS); ++i) {
        ASSERT_TRUE(words.count(static_cast<std::uint32_t>(i))) << i;
        EXPECT_EQ(low12(a.words[i]), words.at(static_cast<std::uint32_t>(i))) << ROWS[i].sx << " / " << ROWS[i].gpasm;
        EXPECT_TRUE(a.words[i] & SX_CODE_FLAG) << ROWS[i].sx;
    }
}

struct WordCase {
    const char* text;
    std::int32_t address;  // of the instruction
    std::uint16_t word;    // expected, when no error is expected
    const char* report;    // expected in the error file ("" for none)
    bool failed;           // an error (not a warning)
};

// Labels: loop at 0x205, sub at 288, far at 768, near at 10. EQU names:
// _count 40, zero 0.
const WordCase WORDS[] = {
    {"MOV W,#10", 0, 0xC0A, "", false},
    {"mov w, #10", 0, 0xC0A, "", false},
    {"mov w,#10 ; ten", 0, 0xC0A, "", false},
    {"mov w,#_count", 0, 0xC08, "", false},
    {"clr !wdt", 0, 0x004, "", false},
    {"clr w", 0, 0x040, "", false},
    {"clr fsr", 0, 0x064, "", false},
    {"not w", 0, 0xFFF, "", false},
    {"jmp $+12", 5, 0xA11, "", false},
    {"jmp $-2", 5, 0xA03, "", false},
    {"jmp $", 7, 0xA07, "", false},
    {"jmp loop+1", 0, 0xA06, "", false},
    {"jmp loop-5", 0, 0xA00, "", false},
    {"jmp\tloop", 0, 0xA05, "", false},
    {"call near", 0, 0x90A, "", false},
    {"call near+2", 0, 0x90C, "", false},
    {"call sub", 0, 0x920, "\r\nWarning: Wrong call address 288", false},
    {"call far", 0, 0x900, "\r\nWarning: Wrong call address 768", false},
    {"bank 0B0h", 0, 0x01D, "", false},
    {"bank 010h", 0, 0x018, "", false},
    {"page 1536", 0, 0x013, "", false},
    {"page 1024", 0, 0x012, "", false},
    {"mov !rb,w", 0, 0x006, "", false},
    {"mov !RA,w", 0, 0x005, "", false},
    {"mov !re,w", 0, 0x001, "", false},
    {"mov !option,w", 0, 0x002, "", false},
    {"setb status.0", 0, 0x503, "", false},
    {"sb 5+1.7", 0, 0x7E5, "", false},
    {"clr zero", 0, 0x060, "", false},
    {"ret 5", 0, 0x00C, "", false},
    {"mov w,#0x10", 0, 0, "\r\nassembler error: Literal '0x10' is not a decimal number", true},
    {"mov w,#$10", 0, 0, "\r\nassembler error: Literal '$10' is not a decimal number", true},
    {"mov w,#count", 0, 0, "\r\nassembler error: Unknown symbol 'count'", true},
    {"retw label_0001", 0, 0, "\r\nassembler error: Unknown symbol 'label_0001'", true},
    {"bank 0b0h", 0, 0, "\r\nassembler error: Unknown bank '0b0h'", true},
    {"mov w,nothing", 0, 0, "\r\nassembler error: Unknown symbol 'nothing'", true},
    {"jmp nowhere", 0, 0, "\r\nassembler error: Can't find label 'nowhere'", true},
};

TEST_F(SxEncoding, OperandFormsAndTheirFaults) {
    CLabelTable labels;
    labels.add_label("loop", 0x205);
    labels.add_label("sub", 288);
    labels.add_label("far", 768);
    labels.add_label("near", 10);
    CEquTable equs;
    equs.append("_count", 40);
    equs.append("zero", 0);
    for (const WordCase& c : WORDS) {
        std::remove((dir() + "/x.err").c_str());
        SxParsedLine parsed;
        ASSERT_TRUE(match_sx_line(c.text, parsed)) << c.text;
        SxEncodeContext context;
        context.labels = &labels;
        context.equs = &equs;
        context.address = c.address;
        const std::uint16_t word = encode_sx_line(parsed, context);
        EXPECT_EQ(context.failed, c.failed) << c.text;
        if (!c.failed) {
            EXPECT_EQ(word, c.word) << c.text;
        }
        EXPECT_EQ(error_file_text(), c.report) << c.text;
    }
}

TEST_F(SxEncoding, LinesThatNoRowTakes) {
    for (const char* text : {"movw 1", "mov w,", "goto a", "retw", "setb 3", "", "; only a comment"}) {
        SxParsedLine parsed;
        // "retw" with nothing behind it still matches its row (an empty
        // literal, refused when encoded); the others match nothing.
        if (std::string(text) == "retw") {
            EXPECT_TRUE(match_sx_line(text, parsed));
            continue;
        }
        EXPECT_FALSE(match_sx_line(text, parsed)) << text;
    }
}

TEST(SxMnemonics, FirstWordInAnyCase) {
    for (const char* text : {"mov w,#1", "MOV", "\tJmp x", "retiw", "page 512", "iread ; x"})
        EXPECT_TRUE(is_sx_mnemonic(text)) << text;
    for (const char* text : {"movlw 1", "org 5", "", "\t; x", "goto", "reset"})
        EXPECT_FALSE(is_sx_mnemonic(text)) << text;
}

TEST(SxDecimal, DigitsWithBlanksAndNothingElse) {
    EXPECT_EQ(parse_decimal("1 2 3"), 123);
    EXPECT_EQ(parse_decimal("0x10"), 0);
    EXPECT_EQ(parse_decimal("$10"), 0);
    EXPECT_EQ(parse_decimal("77+1"), 77);
    EXPECT_EQ(parse_decimal("65537"), 1);
}

}  // namespace
