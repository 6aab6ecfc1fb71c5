// The instruction patterns and their words: every row against the word that
// gpasm gives for the same instruction on the SX28, and the operand forms
// one by one.
#include <gtest/gtest.h>

#include <set>

#include "compiler/codegen/pagefix/label_table.h"
#include "compiler/sxasm/encoding.h"
#include "sxasm_test_support.h"

using namespace sxasm_test;

namespace {

// The mnemonic and operands of the form a line matched ("mov w,#*").
std::string form_of(const SxParsedLine& parsed) {
    // The operand text is empty for a form without operands, and then no blank is added: "nop"
    // stays "nop", while "mov" with "w,#*" becomes "mov w,#*". The tables below compare this
    // spelling as a plain string, so a blank more or less would make their rows fail.
    const std::string operands = parsed.form->operands;
    return std::string(parsed.instruction->mnemonic) + (operands.empty() ? "" : " " + operands);
}

// One instruction in three spellings. Each row takes exactly one word in both assemblers, so a
// row's index in ROWS is also its word address. The 58 rows fill words 0 to 57, which is what puts
// "there" at word 58.
struct RowCase {
    const char* form;   // the mnemonic and the form's operands
    // Upper case, blanks around the comma and names in place of numbers are mixed in on purpose,
    // so the rows also exercise the reading of a line: "add 8 , w" must match the form "add *,w".
    const char* sx;     // as the internal assembler reads it
    // The digit behind a register is gpasm's destination: 1 writes the result back to the
    // register, 0 puts it in w. So "and *,w" needs "andwf 9,1" and "and w,*" needs "andwf 4,0".
    const char* gpasm;  // the same instruction as gpasm -p sx28 spells it (radix dec)
};

// Operands: _count is an EQU name of value 9; "there" a label at word 58.
const RowCase ROWS[] = {
    {"and w,#*", "and w,#10", "andlw 10"},
    {"and *,w", "and _count,w", "andwf 9,1"},
    {"and w,*", "AND W,fsr", "andwf 4,0"},
    {"or w,#*", "or w,#255", "iorlw 255"},
    {"or w,*", "or w,status", "iorwf 3,0"},
    {"or *,w", "or 31,w", "iorwf 31,1"},
    {"xor w,#*", "xor w,#1", "xorlw 1"},
    {"xor w,*", "xor w,_count+2", "xorwf 11,0"},
    {"xor *,w", "xor rb,w", "xorwf 6,1"},
    {"add *,w", "add 8 , w", "addwf 8,1"},
    {"add w,*", "add w,indf", "addwf 0,0"},
    {"not w", "not w", "xorlw 255"},
    {"not *", "not 12", "comf 12,1"},
    {"clr w", "clr w", "clrw"},
    {"clr !wdt", "clr !wdt", "clrwdt"},
    {"clrb *.*", "clrb status.0", "bcf 3,0"},
    {"decsz *", "decsz 20", "decfsz 20,1"},
    {"dec *", "dec 21", "decf 21,1"},
    {"test *", "test 22", "movf 22,1"},
    {"incsz *", "incsz 23", "incfsz 23,1"},
    {"inc *", "inc 24", "incf 24,1"},
    {"jmp *", "jmp there", "goto there"},
    {"rl *", "rl 25", "rlf 25,1"},
    {"rr *", "rr 26", "rrf 26,1"},
    {"call *", "call there", "call there"},
    {"sub *,w", "sub 27,w", "subwf 27,1"},
    {"swap *", "swap 28", "swapf 28,1"},
    {"nop", "nop", "nop"},
    {"clr *", "clr fsr", "clrf 4"},
    {"setb *.*", "setb ra.7", "bsf 5,7"},
    {"sleep", "sleep", "sleep"},
    {"sb *.*", "sb 3.2", "btfss 3,2"},
    {"snb *.*", "snb rc.5", "btfsc 7,5"},
    {"bank *", "bank 0B0h", "bank 0xB0"},
    {"mov w,#*", "mov w,#_count", "movlw 9"},
    {"mov w,/*", "mov w,/10", "comf 10,0"},
    {"mov w,--*", "mov w,--11", "decf 11,0"},
    {"mov w,++*", "mov w,++12", "incf 12,0"},
    {"mov w,<<*", "mov w,<<13", "rlf 13,0"},
    {"mov w,>>*", "mov w,>>14", "rrf 14,0"},
    {"mov w,<>*", "mov w,<>15", "swapf 15,0"},
    {"mov w,m", "mov w,m", "movmw"},
    {"movsz w,--*", "movsz w,--16", "decfsz 16,0"},
    {"movsz w,++*", "movsz w,++17", "incfsz 17,0"},
    {"mov m,#*", "mov m,#3", "mode 3"},
    {"mov m,w", "mov m,w", "movwm"},
    {"mov !r*,w", "mov !rb,w", "tris 6"},
    {"mov w,*-w", "mov w,18-w", "subwf 18,0"},
    {"mov !option,w", "mov !option,w", "option"},
    {"mov *,w", "mov 19,w", "movwf 19"},
    {"mov w,*", "mov w,rtcc", "movf 1,0"},
    {"page *", "page 1024", "page 1024"},
    {"ret", "ret", "return"},
    {"retp", "retp", "retp"},
    {"reti", "reti", "reti"},
    {"retiw", "retiw", "retiw"},
    {"retw *", "retw 200", "retlw 200"},
    {"iread", "iread", "iread"},
};

// Adds nothing to the fixture; it gives the tests below their suite name and the use of dir(),
// error_file_text() and the other helpers.
class SxEncoding : public AsmFixture {};

// Builds two programs from ROWS in step, assembles one here and one with gpasm, then compares them
// word by word at equal addresses.
TEST_F(SxEncoding, EveryRowGivesTheWordGpasmGivesForTheSameInstruction) {
    // The SX28AC's 2048 words, so that page 1024 lies in its memory.
    std::string ours = "_count equ 9\n\tdevice sx28ac\n\treset start\nstart\n";
    // Without "radix dec" gpasm reads bare numbers as hexadecimal, and "andlw 10" would give 0x10
    // instead of 10. The "org 0" starts its program at the same word as ours.
    std::string theirs = "\tradix dec\n\torg 0\nstart\n";
    for (const RowCase& c : ROWS) {
        SxParsedLine parsed;
        // Must end the test on failure, since form_of follows the form and instruction pointers
        // that a match fills in.
        ASSERT_TRUE(match_sx_line(c.sx, parsed)) << c.sx;
        // Checks which pattern took the line, not just that one did. "mov w,--11" has to land on
        // "mov w,--*" rather than on the more general "mov w,*".
        EXPECT_EQ(form_of(parsed), c.form) << c.sx;
        ours += std::string("\t") + c.sx + "\n";
        theirs += std::string("\t") + c.gpasm + "\n";
    }
    // The label comes after the last row, at word 58. That is below 256, where a call can reach
    // it, and the nop gives it a word to stand on. Both programs need the same tail, or "jmp
    // there" and "call there" would differ.
    ours += "there\n\tnop\n";
    theirs += "there\n\tnop\n\tend\n";

    const Assembled a = assemble(ours);
    // The words are indexed below, so a failed run has to stop here and show its messages.
    ASSERT_TRUE(a.ok) << a.errors;
    zek_test::write_file(dir() + "/g.asm", theirs);
    // Runs inside dir(), so that the relative name g.asm is found and g.hex is written beside it.
    const zek_test::ToolRun gpasm = run_tool("gpasm -p sx28 g.asm", dir());
    ASSERT_EQ(gpasm.exit_code, 0) << "gpasm -p sx28 (tools/install-deps installs gputils): " << gpasm.output;
    const auto words = hex_words(zek_test::read_file(dir() + "/g.hex"));
    ASSERT_FALSE(words.empty());
    // Stops after the rows: the jump that "reset start" adds to our program has no counterpart in
    // gpasm's copy.
    for (std::size_t i = 0; i < std::size(ROWS); ++i) {
        // Ends the test with the row number if gpasm's file has no word here; at() on the next
        // line would throw.
        ASSERT_TRUE(words.count(static_cast<std::uint32_t>(i))) << i;
        EXPECT_EQ(low12(a.words[i]), words.at(static_cast<std::uint32_t>(i))) << ROWS[i].sx << " / " << ROWS[i].gpasm;
        // The mark that this word holds code. It has to lie above the twelve instruction bits,
        // since the nop row must carry it too and its instruction word is 0x000.
        EXPECT_TRUE(a.words[i] & SX_CODE_FLAG) << ROWS[i].sx;
    }
}

// One line to be matched and encoded by itself, without a program around it. The tables and the
// address are supplied by the test, so the outcome depends on nothing but the row.
struct WordCase {
    const char* text;
    // The value that "$" takes. At address 5, "jmp $+12" aims at word 17 (0x11) and gives 0xA11,
    // and "jmp $-2" aims at word 3 and gives 0xA03.
    std::int32_t address;  // of the instruction
    // Rows that fail carry 0 here, which the test does not compare.
    std::uint16_t word;    // expected, when no error is expected
    // The whole text, with the line break that starts each message. The line itself is not
    // repeated as in the tests that run a full program, because encode_sx_line is called directly
    // here.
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
    {"call sub", 0, 0, "\r\nassembler error: Wrong call address 288", true},
    {"call far", 0, 0, "\r\nassembler error: Wrong call address 768", true},
    {"bank 0B0h", 0, 0x01D, "", false},
    {"bank 010h", 0, 0x018, "", false},
    {"page 1536", 0, 0x013, "", false},
    {"page 1024", 0, 0x012, "", false},
    {"mov !rb,w", 0, 0x006, "", false},
    {"mov !RA,w", 0, 0x005, "", false},
    {"mov !re,w", 0, 0, "\r\nassembler error: Port 're' is not a port of the SX28AC (ra, rb, rc)", true},
    {"mov !option,w", 0, 0x002, "", false},
    {"setb status.0", 0, 0x503, "", false},
    {"sb 5+1.7", 0, 0x7E6, "", false},  // register 6: a step behind a number counts
    {"clr zero", 0, 0x060, "", false},
    {"mov w,#0x10", 0, 0xC10, "", false},
    {"mov w,#$10", 0, 0xC10, "", false},
    {"mov w,#10h", 0, 0xC10, "", false},
    {"mov w,#-1", 0, 0,
     "\r\nassembler error: Operand '-1' is not a number (12, 0x0C, $0C or 0Ch), a name or '$', each with '+' or "
     "'-' and a number behind it",
     true},
    {"mov w,#count", 0, 0, "\r\nassembler error: Unknown symbol 'count'", true},
    {"retw label_0001", 0, 0, "\r\nassembler error: Unknown symbol 'label_0001'", true},
    {"bank 0b0h", 0, 0x01D, "", false},
    {"bank 0", 0, 0x018, "", false},
    {"bank 256", 0, 0, "\r\nassembler error: Bank '256' does not name a register file (0 to 255)", true},
    {"mov w,nothing", 0, 0, "\r\nassembler error: Unknown symbol 'nothing'", true},
    {"jmp nowhere", 0, 0, "\r\nassembler error: Can't find label 'nowhere'", true},
};

// Feeds each row straight to match_sx_line and encode_sx_line, using label and EQU tables filled
// by hand, and checks the word, the failure mark and the report.
TEST_F(SxEncoding, OperandFormsAndTheirFaults) {
    // The chip has to be chosen before encoding: the message about port "re" names the SX28AC and
    // lists its ports.
    use_chip(SX28AC);
    CLabelTable labels;
    // Lies in the second page of 512 words. A jump carries the low nine bits, so 0x205 gives
    // 0xA05, and "loop-5" is 0x200 and gives 0xA00.
    labels.add_label("loop", 0x205);
    // A call carries eight address bits and reaches the first 256 words of a page. 288 lies in the
    // upper half of page 0 and 768 (512 + 256) starts the upper half of page 1, so both are
    // refused, while "near" at 10 gives 0x90A.
    labels.add_label("sub", 288);
    labels.add_label("far", 768);
    labels.add_label("near", 10);
    CEquTable equs;
    // 40 is 0x28, more than five bits hold. As a literal, "_count" is treated as a register and
    // gives its low five bits: "mov w,#_count" is expected as 0xC08, not 0xC28.
    equs.append("_count", 40);
    equs.append("zero", 0);
    for (const WordCase& c : WORDS) {
        // Messages are appended to the error file, so it is deleted before each row. Otherwise the
        // comparison below would also see the reports of earlier rows.
        std::remove((dir() + "/x.err").c_str());
        SxParsedLine parsed;
        ASSERT_TRUE(match_sx_line(c.text, parsed)) << c.text;
        // A new context for each row, so that the failure mark of one row does not carry over to
        // the next.
        SxEncodeContext context;
        context.labels = &labels;
        context.equs = &equs;
        context.address = c.address;
        const std::uint16_t word = encode_sx_line(parsed, context);
        EXPECT_EQ(context.failed, c.failed) << c.text;
        if (!c.failed) {
            EXPECT_EQ(word, c.word) << c.text;
        }
        // Compared for the good rows as well: a line that encodes properly must leave the error
        // file empty.
        EXPECT_EQ(error_file_text(), c.report) << c.text;
    }
}

// Every operand field of every form: the largest value the field takes, and
// the word it gives, then the first it does not take, which is refused with
// the line. On the SX28AC with its 2048 words; the EQU names stand for
// values on either side of a limit: "top" the last word, "past" the first
// beyond; "half" the last word a call reaches (1791, the end of the first
// half of page 3), "over" the next; "_f" and "_g" the files 255 and 256.
struct FieldCase {
    // Also the key by which the test finds out whether a form has been covered, so it must be
    // spelt as form_of builds it. A form with two operand fields, or two limits, takes two rows.
    const char* form;
    const char* fits;
    // A register puts its low five bits in the word: 255 gives 0x1F, so "and 255,w" is 0x160 +
    // 0x1F = 0x17F. The upper three bits belong to the bank instruction, where 0FFh gives 7 and
    // the word 0x01F.
    std::uint16_t word;
    // Exceeds one limit at a time, so that the message shows which check refused it: "clrb 256.7"
    // fails on the register, "clrb 255.8" on the bit.
    const char* refused;
    // The bare message; the test adds the "assembler error" prefix and the repeated line.
    const char* error;
};

// Some words traced: "clrb 255.7" is 0x400 + 7 * 32 + 0x1F = 0x4FF. "jmp top" keeps the low nine
// bits of 2047, giving 0xA00 + 0x1FF = 0xBFF. "call half" keeps the low eight bits of 1791
// (0x6FF), giving 0x9FF, while 1792 is 0x700 with bit 8 set, which a call cannot express.
const FieldCase FIELDS[] = {
    {"and w,#*", "and w,#255", 0xEFF, "and w,#256", "Literal '256' does not fit in 8 bits (0 to 255)"},
    {"and *,w", "and 255,w", 0x17F, "and 256,w", "Register '256' lies past the file registers (0 to 255)"},
    {"and w,*", "and w,255", 0x15F, "and w,256", "Register '256' lies past the file registers (0 to 255)"},
    {"or w,#*", "or w,#255", 0xDFF, "or w,#256", "Literal '256' does not fit in 8 bits (0 to 255)"},
    {"or w,*", "or w,255", 0x11F, "or w,256", "Register '256' lies past the file registers (0 to 255)"},
    {"or *,w", "or 255,w", 0x13F, "or 256,w", "Register '256' lies past the file registers (0 to 255)"},
    {"xor w,#*", "xor w,#255", 0xFFF, "xor w,#256", "Literal '256' does not fit in 8 bits (0 to 255)"},
    {"xor w,*", "xor w,255", 0x19F, "xor w,256", "Register '256' lies past the file registers (0 to 255)"},
    {"xor *,w", "xor 255,w", 0x1BF, "xor 256,w", "Register '256' lies past the file registers (0 to 255)"},
    {"add *,w", "add 255,w", 0x1FF, "add 256,w", "Register '256' lies past the file registers (0 to 255)"},
    {"add w,*", "add w,255", 0x1DF, "add w,256", "Register '256' lies past the file registers (0 to 255)"},
    {"not *", "not 255", 0x27F, "not 256", "Register '256' lies past the file registers (0 to 255)"},
    {"clrb *.*", "clrb 255.7", 0x4FF, "clrb 256.7", "Register '256' lies past the file registers (0 to 255)"},
    {"clrb *.*", "clrb 255.7", 0x4FF, "clrb 255.8", "Bit '8' is not a bit number (0 to 7)"},
    {"decsz *", "decsz 255", 0x2FF, "decsz 256", "Register '256' lies past the file registers (0 to 255)"},
    {"dec *", "dec 255", 0x0FF, "dec 256", "Register '256' lies past the file registers (0 to 255)"},
    {"test *", "test 255", 0x23F, "test 256", "Register '256' lies past the file registers (0 to 255)"},
    {"incsz *", "incsz 255", 0x3FF, "incsz 256", "Register '256' lies past the file registers (0 to 255)"},
    {"inc *", "inc 255", 0x2BF, "inc 256", "Register '256' lies past the file registers (0 to 255)"},
    {"jmp *", "jmp top", 0xBFF, "jmp past",
     "Jump target 'past' is word 2048, outside the program memory (words 0 to 2047)"},
    {"rl *", "rl 255", 0x37F, "rl 256", "Register '256' lies past the file registers (0 to 255)"},
    {"rr *", "rr 255", 0x33F, "rr 256", "Register '256' lies past the file registers (0 to 255)"},
    {"call *", "call half", 0x9FF, "call over", "Wrong call address 1792"},
    {"call *", "call half", 0x9FF, "call past",
     "Call target 'past' is word 2048, outside the program memory (words 0 to 2047)"},
    {"sub *,w", "sub 255,w", 0x0BF, "sub 256,w", "Register '256' lies past the file registers (0 to 255)"},
    {"swap *", "swap 255", 0x3BF, "swap 256", "Register '256' lies past the file registers (0 to 255)"},
    {"clr *", "clr 255", 0x07F, "clr 256", "Register '256' lies past the file registers (0 to 255)"},
    {"setb *.*", "setb 255.7", 0x5FF, "setb 255.8", "Bit '8' is not a bit number (0 to 7)"},
    {"setb *.*", "setb 255.7", 0x5FF, "setb 256.7", "Register '256' lies past the file registers (0 to 255)"},
    {"sb *.*", "sb 255.7", 0x7FF, "sb 255.8", "Bit '8' is not a bit number (0 to 7)"},
    {"sb *.*", "sb 255.7", 0x7FF, "sb 256.7", "Register '256' lies past the file registers (0 to 255)"},
    {"snb *.*", "snb 255.7", 0x6FF, "snb 255.8", "Bit '8' is not a bit number (0 to 7)"},
    {"snb *.*", "snb 255.7", 0x6FF, "snb 256.7", "Register '256' lies past the file registers (0 to 255)"},
    {"bank *", "bank 0FFh", 0x01F, "bank 100h", "Bank '100h' does not name a register file (0 to 255)"},
    {"mov w,#*", "mov w,#255", 0xCFF, "mov w,#256", "Literal '256' does not fit in 8 bits (0 to 255)"},
    {"mov w,#*", "mov w,#_f", 0xC1F, "mov w,#_g", "Register '_g' lies past the file registers (0 to 255)"},
    {"mov w,/*", "mov w,/255", 0x25F, "mov w,/256", "Register '256' lies past the file registers (0 to 255)"},
    {"mov w,--*", "mov w,--255", 0x0DF, "mov w,--256", "Register '256' lies past the file registers (0 to 255)"},
    {"mov w,++*", "mov w,++255", 0x29F, "mov w,++256", "Register '256' lies past the file registers (0 to 255)"},
    {"mov w,<<*", "mov w,<<255", 0x35F, "mov w,<<256", "Register '256' lies past the file registers (0 to 255)"},
    {"mov w,>>*", "mov w,>>255", 0x31F, "mov w,>>256", "Register '256' lies past the file registers (0 to 255)"},
    {"mov w,<>*", "mov w,<>255", 0x39F, "mov w,<>256", "Register '256' lies past the file registers (0 to 255)"},
    {"movsz w,--*", "movsz w,--255", 0x2DF, "movsz w,--256", "Register '256' lies past the file registers (0 to 255)"},
    {"movsz w,++*", "movsz w,++255", 0x3DF, "movsz w,++256", "Register '256' lies past the file registers (0 to 255)"},
    {"mov m,#*", "mov m,#15", 0x05F, "mov m,#16", "Literal '16' does not fit in 4 bits (0 to 15)"},
    {"mov !r*,w", "mov !rc,w", 0x007, "mov !rd,w", "Port 'rd' is not a port of the SX28AC (ra, rb, rc)"},
    {"mov w,*-w", "mov w,255-w", 0x09F, "mov w,256-w", "Register '256' lies past the file registers (0 to 255)"},
    {"mov *,w", "mov 255,w", 0x03F, "mov 256,w", "Register '256' lies past the file registers (0 to 255)"},
    {"mov w,*", "mov w,255", 0x21F, "mov w,256", "Register '256' lies past the file registers (0 to 255)"},
    {"page *", "page 2047", 0x013, "page 2048",
     "Page address '2048' lies outside the program memory (words 0 to 2047)"},
    {"retw *", "retw 255", 0x8FF, "retw 256", "Literal '256' does not fit in 8 bits (0 to 255)"},
};

// Puts the limit names and the program head in front of the code. EQU lines and labels take no
// word, so the first line of the code is word 0; the tests rely on that for their indices and for
// the "(0000)" in the messages.
std::string fields_program(const std::string& code) {
    return "top equ 2047\npast equ 2048\nhalf equ 1791\nover equ 1792\n_f equ 255\n_g equ 256\n"
           "\tdevice sx28ac\n\treset start\nstart\n" +
           code;
}

// Works in three steps: match both lines of each row and check that the table is complete,
// assemble all fitting lines as one program, then assemble each refused line by itself.
TEST_F(SxEncoding, EveryOperandFieldTakesItsLargestValueAndRefusesTheNextWithTheLine) {
    // A set, because forms with more than one limit appear in several rows.
    std::set<std::string> covered;
    std::string fitting;
    for (const FieldCase& c : FIELDS) {
        SxParsedLine parsed;
        ASSERT_TRUE(match_sx_line(c.fits, parsed)) << c.fits;
        EXPECT_EQ(form_of(parsed), c.form) << c.fits;
        // The refused line must still match the same form. Ranges are checked when the line is
        // encoded, not when it is matched, and the messages below depend on that.
        ASSERT_TRUE(match_sx_line(c.refused, parsed)) << c.refused;
        EXPECT_EQ(form_of(parsed), c.form) << c.refused;
        covered.insert(c.form);
        fitting += std::string("\t") + c.fits + "\n";
    }
    // No form with an operand is left out.
    for (const SxInstruction& row : sx_instructions())
        for (int i = 0; i < row.form_count(); ++i)
            if (row.forms[i].operand_count > 0) {
                // Must be put together just as form_of does it, or the look-up in the set would
                // miss.
                const std::string form = std::string(row.mnemonic) + " " + row.forms[i].operands;
                // Guards the table against growth: a new form with an operand in sx_instructions()
                // fails here until FIELDS has a row for it.
                EXPECT_TRUE(covered.count(form)) << form;
            }

    const Assembled all = assemble(fields_program(fitting), SX28AC);
    ASSERT_TRUE(all.ok) << all.errors;
    // Each fitting line is one word and the program starts at word 0, so row i is word i.
    for (std::size_t i = 0; i < std::size(FIELDS); ++i)
        EXPECT_EQ(low12(all.words[i]), FIELDS[i].word) << FIELDS[i].fits;

    for (const FieldCase& c : FIELDS) {
        // One program for each refused line, so that the error text holds the messages of that
        // line and no others.
        const Assembled a = assemble(fields_program(std::string("\t") + c.refused + "\n"), SX28AC);
        EXPECT_FALSE(a.ok) << c.refused;
        // The exact text: first the reason, then the line with its word address, 0000 because it
        // is the first instruction.
        EXPECT_EQ(a.errors,
                  std::string("\r\nassembler error: ") + c.error + "\r\nassembler error: (0000)  " + c.refused);
    }
}

// What the assembler once took in silence: each operand out of its field,
// a number too long for any field (never read modulo a power of two), a
// jump before the first word. The ports of the 18-pin chips are A and B.
TEST_F(SxEncoding, OutOfRangeOperandsAreNeverCutToFit) {
    // The chip belongs to the case because the port list and the chip's name in the message depend
    // on it.
    const struct {
        std::uint32_t chip;
        const char* line;
        const char* error;
    } cases[] = {
        {SX28AC, "mov w,#300", "Literal '300' does not fit in 8 bits (0 to 255)"},
        {SX28AC, "retw 300", "Literal '300' does not fit in 8 bits (0 to 255)"},
        {SX28AC, "mov w,#65836", "Literal '65836' does not fit in 8 bits (0 to 255)"},
        {SX28AC, "mov w,#big", "Literal 'big' does not fit in 8 bits (0 to 255)"},
        {SX28AC, "jmp $+3000", "Jump target '$+3000' is word 3000, outside the program memory (words 0 to 2047)"},
        {SX28AC, "jmp $-1", "Jump target '$-1' is word -1, outside the program memory (words 0 to 2047)"},
        {SX28AC, "setb _a.99999999999", "Bit '99999999999' is not a bit number (0 to 7)"},
        {SX28AC, "setb _a.big", "Bit 'big' is not a bit number (0 to 7)"},
        {SX28AC, "inc 65541", "Register '65541' lies past the file registers (0 to 255)"},
        {SX28AC, "inc _a+99999999999", "Register '_a+99999999999' lies past the file registers (0 to 255)"},
        {SX28AC, "page 99999999999", "Page address '99999999999' lies outside the program memory (words 0 to 2047)"},
        {SX28AC, "call start+256", "Wrong call address 256"},
        {SX18AC, "mov !rc,w", "Port 'rc' is not a port of the SX18AC (ra, rb)"},
        {SX52BD, "mov !re,w", "Port 're' is not a port of the SX52BD (ra, rb, rc)"},
        {SX28AC, "mov !rab,w", "Port 'rab' is not a port of the SX28AC (ra, rb, rc)"},
    };
    // 65541 is 65536 + 5, so cutting it to 16 bits would quietly give register 5, and 300 cut to
    // eight bits would give 44. The message must quote the operand as written instead.
    for (const auto& c : cases) {
        const Assembled a = assemble(
            "_a equ 20\nbig equ 300\n\tdevice sx28ac\n\treset start\nstart\n\t" + std::string(c.line) + "\n", c.chip);
        // The chip passed to assemble() decides, not the device line in the text: "mov !rc,w" is
        // reported for the SX18AC although the program says sx28ac.
        EXPECT_FALSE(a.ok) << c.line;
        EXPECT_EQ(a.errors, std::string("\r\nassembler error: ") + c.error + "\r\nassembler error: (0000)  " + c.line);
    }
    // A label's address in a literal gives its low byte: the look-up code
    // finds its data by the label ("name") and its high bits ("name/256").
    const Assembled table = assemble(
        "\tdevice sx28ac\n\treset start\nstart\n\tmov w,#data\n\tmov w,#data/256\n"
        "\torg 300\ndata\n\tnop\n",
        SX28AC);
    ASSERT_TRUE(table.ok) << table.errors;
    // 300 is 0x12C, so its low byte is 0x2C and the word is 0xC2C.
    EXPECT_EQ(low12(table.words[0]), 0xC00 + (300 & 0xFF));
    // 300 / 256 is 1, the part of the address above the low byte.
    EXPECT_EQ(low12(table.words[1]), 0xC01);
    // An EQU value must fit its 16 bits.
    const Assembled equ = assemble("x equ 70000\n\treset start\nstart\n\tnop\n", SX28AC);
    // Refused when the EQU line is read: no instruction in this program uses x.
    EXPECT_FALSE(equ.ok);
    // No "(0000)" line follows here, since an EQU line has no word address.
    EXPECT_EQ(equ.errors,
              "\r\nassembler error: The value of EQU line 'x equ 70000' does not fit in 16 bits (0 to 65535)");
}

TEST_F(SxEncoding, LinesThatNoRowTakes) {
    // Near misses: a longer word that begins with a mnemonic ("movw"), a missing operand ("retw"),
    // a register without its bit ("setb 3"), an operand where none belongs ("ret 5", "nop x") and
    // lines with no instruction at all.
    for (const char* text :
         {"movw 1", "mov w,", "goto a", "retw", "setb 3", "", "; only a comment", "ret 5", "nop x", "movw,#1", "sc"}) {
        SxParsedLine parsed;
        EXPECT_FALSE(match_sx_line(text, parsed)) << text;
    }
}

TEST(SxMnemonics, FirstWordInAnyCase) {
    // Just the first word counts, so "MOV" without operands passes here although match_sx_line
    // would need them to find a form.
    for (const char* text : {"mov w,#1", "MOV", "\tJmp x", "retiw", "page 512", "iread ; x"})
        EXPECT_TRUE(is_sx_mnemonic(text)) << text;
    // gpasm's names such as "movlw" and "goto", and directives such as "org" and "reset", do not
    // count as mnemonics.
    for (const char* text : {"movlw 1", "org 5", "", "\t; x", "goto", "reset"})
        EXPECT_FALSE(is_sx_mnemonic(text)) << text;
}

// Blanks between digits are skipped and reading ends at the first other character: "0x10" gives
// the 0 before the x, "$10" has no digit before the sign and gives 0, and "77+1" gives 77.
TEST(SxDecimal, DigitsWithBlanksAndNothingElse) {
    EXPECT_EQ(parse_decimal("1 2 3"), 123);
    EXPECT_EQ(parse_decimal("0x10"), 0);
    EXPECT_EQ(parse_decimal("$10"), 0);
    EXPECT_EQ(parse_decimal("77+1"), 77);
    // Never what an overflow leaves.
    EXPECT_EQ(parse_decimal("65537"), 65537);
    // The number is larger than 32 bits can hold, so the fixed cap is returned in place of a
    // wrapped value.
    EXPECT_EQ(parse_decimal("99999999999"), SX_DECIMAL_CAP);
}

}  // namespace
