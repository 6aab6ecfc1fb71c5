// The assembly-line parser of the bank-select pass: each instruction text
// against the instruction patterns.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "compiler/codegen/pagefix/asm_patterns.h"
#include "compiler/codegen/pagefix/bank_pass.h"

namespace {

struct ParseCase {
    const char* text;
    std::uint32_t opcode;
    const char* operand1;
    const char* operand2;
};

TEST(BankPassParser, MatchesEachLineAgainstThePatterns) {
    const std::vector<ParseCase> cases = {
        {"movf x, W", 31, "x", ""},  // "W" matches "w"
        {"movf x,w", 31, "x", ""},
        {"movf x, F", 47, "x", ""},
        {"MOVF x, F", 47, "x", ""},
        {"movwf _x", 30, "_x", ""},
        {"movwf _code_tmp_0003 \r\n", 30, "_code_tmp_0003", ""},
        {"movf _code_tmp_0003 , W\r\n", 31, "_code_tmp_0003", ""},
        {"addwf _a + 1 , f", 12, "_a+1", ""},  // blanks inside an operand are dropped
        {"bcf STATUS, RP0", 26, "STATUS", "RP0"},
        {"btfss _x+1, 7", 28, "_x+1", "7"},
        {"btfsc _x, 7 ; the sign", 29, "_x", "7"},
        {"clrf _x\r\n", 15, "_x", ""},
        {"clrw", 14, "", ""},
        {"clrwdt", 16, "", ""},
        {"nop ; pause", 50, "", ""},
        {"goto label_0001", 49, "label_0001", ""},
        {"call _f", 48, "_f", ""},
        {"retlw D'3'", 55, "D'3'", ""},
        {"return", 51, "", ""},
        {"retfie", 53, "", ""},
        {"page 2048", 58, "2048", ""},
        {"tris 6", 61, "6", ""},
        {"option", 62, "", ""},
        {"decf _n, F", 17, "_n", ""},
        {"decf _n, W", 35, "_n", ""},
        {"incf _n, W", 36, "_n", ""},
        {"swapf STATUS, W", 39, "STATUS", ""},
        {"comf _n, w", 34, "_n", ""},
        {"decfsz _n, F", 18, "_n", ""},
        {"incfsz _n, F", 20, "_n", ""},
        // The skip forms keep their own opcodes with the W destination too:
        // "decf *,w" comes first in the table but is another mnemonic.
        {"decfsz _n, W", 41, "_n", ""},
        {"incfsz _n, W", 42, "_n", ""},
        // Destinations written as numbers: the counting skips take 1 and 0
        // for f and w; every other instruction knows only f and w.
        {"decfsz _n, 1", 18, "_n", ""},
        {"decfsz _n, 0", 41, "_n", ""},
        {"incfsz _n, 1", 20, "_n", ""},
        {"incfsz _n,0", 42, "_n", ""},
        {"decfsz _n, 2", 0, "", ""},
        {"decfsz _n, 0x1", 0, "", ""},
        {"movf _n, 1", 0, "", ""},
        {"incf _n, 0", 0, "", ""},
        // A file instruction written without its destination is the F form,
        // as the assembler takes it.
        {"incf _code_tmp_0008 ", 19, "_code_tmp_0008", ""},
        {"decf _n ; count", 17, "_n", ""},
        {"rlf _n\r\n", 21, "_n", ""},
        // Not instructions of the chip.
        {"bank 1", 0, "", ""},
        {"frob _x", 0, "", ""},
        {"movfx _x, W", 0, "", ""},
        // A mnemonic alone matches as far as the pattern gets before its blank.
        {"movf", 47, "", ""},
        {"", 0, "", ""},
        // The mnemonic in any mix of cases; runs of blanks between the
        // words; an operand ends at a tab or a comment.
        {"MovWf _x", 30, "_x", ""},
        {"movwf _x\t; saved", 30, "_x", ""},
        {"movwf _x;saved", 30, "_x", ""},
        {"addwf   _a  +  1 ,   f ; sum", 12, "_a+1", ""},
        {"movf _a\t+ 1, W", 0, "", ""},
        // A word that only begins like a mnemonic, or is longer than any.
        {"movw _x", 0, "", ""},
        {"movwff _x", 0, "", ""},
        {"decfszxx _n, F", 0, "", ""},
        {"decfszxxy _n, F", 0, "", ""},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        CParsedAsmLine record;
        record.m_opcode = 99;
        record.m_operand1.assign("stale");
        parse_asm_line(record, c.text);
        EXPECT_EQ(record.m_opcode, c.opcode);
        EXPECT_STREQ(record.m_operand1.c_str(), c.operand1);
        EXPECT_STREQ(record.m_operand2.c_str(), c.operand2);
    }
}

TEST(BankPassParser, ClearedRecord) {
    CParsedAsmLine record;
    EXPECT_EQ(record.m_opcode, 0u);
    record.m_opcode = 5;
    record.m_operand1.assign("a");
    record.m_operand2.assign("b");
    record.clear_parsed_line();
    EXPECT_EQ(record.m_opcode, 0u);
    EXPECT_STREQ(record.m_operand1.c_str(), "");
    EXPECT_STREQ(record.m_operand2.c_str(), "");
}

TEST(BankPassParser, FileRegisterInstructionsAreTheOnesThatGetBankLines) {
    std::vector<std::string> with_bank;
    for (const CAsmPattern& pattern : g_asm_patterns)
        if (is_file_register_opcode(pattern.opcode)) with_bank.push_back(pattern.text);
    EXPECT_EQ(with_bank.size(), 34u);
    for (const char* literal :
         {"addlw *", "andlw *", "iorlw *", "xorlw *", "sublw *", "movlw *", "clrw", "clrwdt", "nop", "sleep", "call *",
          "goto *", "return", "retfie", "retlw *", "tris *", "option", "page *"})
        EXPECT_EQ(std::count(with_bank.begin(), with_bank.end(), std::string(literal)), 0) << literal;
    EXPECT_EQ(is_file_register_opcode(0), 0);
    EXPECT_EQ(is_file_register_opcode(40), 0);
}

}  // namespace
