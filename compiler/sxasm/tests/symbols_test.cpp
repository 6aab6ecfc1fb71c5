// Names in operands: every operand that takes a number also takes a name the
// assembly defines (an EQU line, a label, the chip's own register and status
// bit names), and a name nothing defines is an error naming it and its line,
// never the number 0.
#include <gtest/gtest.h>

#include <string>

#include "sxasm_test_support.h"

using namespace sxasm_test;

namespace {

class SxSymbols : public AsmFixture {};

struct SymbolCase {
    const char* line;    // the instruction, at word 2
    std::uint16_t word;  // expected when no error is
    const char* errors;  // the error file's text; "" when the run succeeds
};

// EQU names: FLAG 3, LIMIT 200, FAR 300, PAGE2 1024. The label "there" is
// at word 2 (the instruction's own address).
const SymbolCase CASES[] = {
    // The bit of setb, clrb, sb and snb.
    {"setb 8.FLAG", 0x568, ""},
    {"setb 8.there", 0x548, ""},
    {"setb status.Z", 0x543, ""},
    {"clrb 8.z", 0x448, ""},
    {"sb status.PA1", 0x7C3, ""},
    {"snb 8.C", 0x608, ""},
    {"setb 8.3", 0x568, ""},
    {"setb 8.NOPE", 0, "\r\nassembler error: Unknown symbol 'NOPE'\r\nassembler error: (0002)  setb 8.NOPE"},
    {"clrb 8.flag", 0, "\r\nassembler error: Unknown symbol 'flag'\r\nassembler error: (0002)  clrb 8.flag"},
    {"snb 8.rb", 0, "\r\nassembler error: Unknown symbol 'rb'\r\nassembler error: (0002)  snb 8.rb"},
    {"sb NOPE.ALSO", 0,
     "\r\nassembler error: Unknown symbol 'NOPE'\r\nassembler error: Unknown symbol 'ALSO'"
     "\r\nassembler error: (0002)  sb NOPE.ALSO"},
    // A register file.
    {"inc FLAG", 0x2A3, ""},
    {"inc there", 0x2A2, ""},
    {"inc FSR", 0x2A4, ""},
    {"mov w,FLAG+2", 0x205, ""},
    {"inc NOPE", 0, "\r\nassembler error: Unknown symbol 'NOPE'\r\nassembler error: (0002)  inc NOPE"},
    {"mov NOPE+1,w", 0, "\r\nassembler error: Unknown symbol 'NOPE'\r\nassembler error: (0002)  mov NOPE+1,w"},
    {"inc Z", 0, "\r\nassembler error: Unknown symbol 'Z'\r\nassembler error: (0002)  inc Z"},
    // A literal.
    {"mov w,#LIMIT", 0xCC8, ""},
    {"retw there", 0x802, ""},
    {"mov w,#fsr", 0xC04, ""},
    {"and w,#Z", 0xE02, ""},
    {"mov m,#FLAG", 0x053, ""},
    {"mov w,#NOPE", 0, "\r\nassembler error: Unknown symbol 'NOPE'\r\nassembler error: (0002)  mov w,#NOPE"},
    {"retw NOPE", 0, "\r\nassembler error: Unknown symbol 'NOPE'\r\nassembler error: (0002)  retw NOPE"},
    {"mov w,#0x10", 0xC10, ""},
    {"mov w,#-16", 0,
     "\r\nassembler error: Operand '-16' is not a number (12, 0x0C, $0C or 0Ch), a name or '$', each with '+' or '-' "
     "and a number behind it\r\nassembler error: (0002)  mov w,#-16"},
    // A jump or call target, and the address of a page line.
    {"jmp there", 0xA02, ""},
    {"jmp FAR", 0xB2C, ""},
    {"jmp FAR+1", 0xB2D, ""},
    {"call there", 0x902, ""},
    {"page PAGE2", 0x012, ""},
    {"page there", 0x010, ""},
    {"jmp NOPE", 0, "\r\nassembler error: Can't find label 'NOPE'\r\nassembler error: (0002)  jmp NOPE"},
    {"call NOPE", 0, "\r\nassembler error: Can't find label 'NOPE'\r\nassembler error: (0002)  call NOPE"},
    {"jmp status", 0, "\r\nassembler error: Can't find label 'status'\r\nassembler error: (0002)  jmp status"},
    {"page NOPE", 0, "\r\nassembler error: Unknown symbol 'NOPE'\r\nassembler error: (0002)  page NOPE"},
};

TEST_F(SxSymbols, DefinedNamesGiveTheirValueAndUnknownNamesFailTheRun) {
    // The SX28AC's 2048 words, in which the page of PAGE2 lies.
    const std::string head =
        "FLAG equ 3\nLIMIT equ 200\nFAR equ 300\nPAGE2 equ 1024\n\tdevice sx28ac\n\treset start\nstart\n\tnop\n";
    for (const SymbolCase& c : CASES) {
        SCOPED_TRACE(c.line);
        const Assembled a = assemble(head + "\tnop\nthere\n\t" + c.line + "\n\tnop\n");
        EXPECT_EQ(a.errors, c.errors);
        if (*c.errors == '\0') {
            ASSERT_TRUE(a.ok);
            EXPECT_EQ(a.words[2], SX_CODE_FLAG | c.word);
            EXPECT_EQ(a.words[3], SX_CODE_FLAG);
        } else {
            EXPECT_FALSE(a.ok);
        }
    }
}

// An error in one line does not hide those of later lines: each is reported
// with its own line, and the run still fails.
TEST_F(SxSymbols, EveryUnknownNameIsReportedWithItsLine) {
    const Assembled a = assemble("\treset start\nstart\n\tsetb 8.ONE\n\tnop\n\tinc TWO\n");
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.errors,
              "\r\nassembler error: Unknown symbol 'ONE'\r\nassembler error: (0000)  setb 8.ONE"
              "\r\nassembler error: Unknown symbol 'TWO'\r\nassembler error: (0002)  inc TWO");
}

}  // namespace
