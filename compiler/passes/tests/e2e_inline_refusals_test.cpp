// Inline assembly that cannot be assembled as written is refused at its own
// source line, naming the operand and its field or the form to write: a PIC
// operand past its field (which the assembler would cut to its low bits), an
// SX jump by W (which has no jmp form), and the refusals the page passes and
// the native check make of a line the program wrote.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "compiler/devices/pic_instructions.h"
#include "compiler/passes/tests/e2e_support.h"
#include "sx_model.h"

namespace {

// A main whose fourth line is the inline line.
std::string program_with(const std::string& line) {
    return "char a;\nvoid main(void)\n{\n    asm " + line + "\n    asm: end_of_test\n    while (1) ;\n}\n";
}

std::string at_line(int line, const std::string& message) {
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "line %4d: ", line);
    return prefix + message;
}

void expect_refused(const char* chip, const std::string& source, int line, const std::string& message) {
    const e2e::Compile c = e2e::compile_only(chip, source, {}, {}, false);
    EXPECT_EQ(c.exit_code, 1) << c.err;
    EXPECT_NE((c.err + "\n").find(at_line(line, message) + "\n"), std::string::npos) << c.err;
    EXPECT_EQ(c.err.find("nternal error"), std::string::npos) << c.err;
}

TEST(InlineOperands, APicOperandPastItsFieldIsRefusedAtItsLine) {
    const struct {
        const char* chip;
        const char* line;
        const char* message;
    } kRefused[] = {
        {"PIC16F84", "MOVLW 300",
         "Literal '300' (a number without a radix is hexadecimal: 768) does not fit in 8 bits (0 to 255) in "
         "'MOVLW 300'"},
        {"PIC12C509", "retlw D'256'", "Literal 'D'256'' does not fit in 8 bits (0 to 255) in 'retlw D'256''"},
        {"PIC16F84", "GOTO 0x900",
         "Jump target '0x900' lies outside the program memory (words 0 to 1023) in 'GOTO 0x900'"},
        {"PIC12C509", "goto .1024",
         "Jump target '.1024' lies outside the program memory (words 0 to 1023) in 'goto .1024'"},
        {"PIC12C509", "call 0x100",
         "Call target '0x100' lies past word 255 of its page, which a call cannot reach in 'call 0x100'"},
        {"PIC16F84", "bsf STATUS, 9", "Bit '9' is not a bit number (0 to 7) in 'bsf STATUS, 9'"},
        {"PIC12C509", "BCF 3, 8", "Bit '8' is not a bit number (0 to 7) in 'BCF 3, 8'"},
        {"PIC16F877", "movwf 200",
         "Register '200' (a number without a radix is hexadecimal: 512) lies past the file registers (0 to 511) in "
         "'movwf 200'"},
        {"PIC12C509", "clrf 0x80", "Register '0x80' lies past the file registers (0 to 127) in 'clrf 0x80'"},
    };
    for (const auto& r : kRefused) {
        SCOPED_TRACE(std::string(r.chip) + ": " + r.line);
        expect_refused(r.chip, program_with(r.line), 4, r.message);
    }
}

// Every number form at the top of its field is taken, and gpasm assembles
// it.
TEST(InlineOperands, APicOperandThatFitsItsFieldIsTaken) {
    ZEK_REQUIRE_GPUTILS();
    for (const char* chip : {"PIC16F84", "PIC12C509"})
        for (const char* line :
             {"movlw 0FF", "movlw 0xFF", "movlw D'255'", "movlw .255", "movlw B'11111111'", "movlw O'377'",
              "movlw 377o", "movlw 0FFh", "movlw 'a'", "goto 0x3FF", "bsf STATUS, 7", "clrf 0x7F"}) {
            SCOPED_TRACE(std::string(chip) + ": " + line);
            const e2e::Compile c = e2e::compile_only(chip, program_with(line));
            EXPECT_EQ(c.exit_code, 0) << c.err;
        }
}

// The compiler reads a PIC operand's number as gpasm does: each spelling is
// assembled as a literal and the word's low byte compared. A word that
// begins with a letter is a name, no number.
TEST(InlineOperands, APicNumberReadsAsTheAssemblerReadsIt) {
    ZEK_REQUIRE_GPUTILS();
    const std::vector<std::string> spellings = {
        "17",     "017",         "0x1F",  "0X1f", "1Fh", "1fH",  "H'1F'", "h'7f'", "D'17'", "d'200'", ".17",
        "B'101'", "b'11111111'", "O'17'", "17o",  "17Q", "q'7'", "'a'",   "A'z'",  "0",     "0ff",
    };
    std::string text = "\tprocessor 16f84\n\torg 0\n";
    for (const std::string& s : spellings) text += "\tretlw " + s + "\n";
    text += "\tend\n";
    const zek_test::Assembly assembly = zek_test::assemble_text("PIC16F84", text);
    ASSERT_TRUE(assembly.ok) << assembly.error;
    std::vector<std::uint16_t> words;
    std::string error;
    ASSERT_TRUE(zek_test::read_hex_words(e2e::slurp(assembly.hex_path), words, &error)) << error;
    ASSERT_GE(words.size(), spellings.size());
    for (std::size_t i = 0; i < spellings.size(); ++i) {
        SCOPED_TRACE(spellings[i]);
        const std::optional<long> read = pic_number(spellings[i]);
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, words[i] & 0xFF);
    }
    for (const char* name : {"FF", "_a", "label_0001", "HIGH(x)", "x+1", "D'", "0x"})
        EXPECT_FALSE(pic_number(name)) << name;
}

TEST(InlineJumps, AnSxJumpByWIsRefusedWithTheFormThatWritesIt) {
    const struct {
        const char* line;
        const char* message;
    } kRefused[] = {
        {"jmp pc+w", "'jmp pc+w' is no form of 'jmp' (jmp x): a jump by W into a table is 'add pc,w'"},
        {"JMP PC + W", "'JMP PC + W' is no form of 'jmp' (jmp x): a jump by W into a table is 'add pc,w'"},
        {"jmp w", "'jmp w' is no form of 'jmp' (jmp x): a jump to the word in W is 'mov pc,w'"},
    };
    for (const char* chip : {"SX28AC", "SX52BD"})
        for (const auto& r : kRefused) {
            SCOPED_TRACE(std::string(chip) + ": " + r.line);
            expect_refused(chip, program_with(r.line), 4, r.message);
        }
}

// What the native check and the page passes refuse of a line the program
// wrote is refused at that line: a compound SX mnemonic, and a call to a
// label that lies past the words a call reaches (a 12-bit PIC's first 256 of
// a page, an SX page's first half).
TEST(InlineRefusals, ThePagePassesAndTheNativeCheckNameTheInlineLine) {
    const std::string nops = [] {
        std::string text = "    asm {\n";
        for (int i = 0; i < 300; ++i) text += "        nop\n";
        return text + "    }\n";
    }();
    const std::string far_call =
        "char a;\nvoid main(void)\n{\n    asm CALL far_\n    asm: end_of_test\n"
        "    while (1) ;\n" +
        nops + "    asm: far_\n    asm RETURN_\n}\n";
    auto with_return = [&](const char* ret) {
        std::string text = far_call;
        text.replace(text.find("RETURN_"), 7, ret);
        return text;
    };
    expect_refused("PIC12C509", with_return("retlw 0"), 4,
                   "The routine 'far_' starts at word 0x131, beyond the first 256 words of its code page, where a "
                   "call of this chip cannot reach it");
    expect_refused("SX28AC", with_return("ret"), 4,
                   "'far_' lies in the second half of a code page, where no call can reach it");
    expect_refused("SX28AC", program_with("djnz _a, end_of_test"), 4,
                   "Non-native Scenix assembler found: \tdjnz _a, end_of_test");
    for (const char* chip : {"PIC16F877", "PIC16C57"}) {
        SCOPED_TRACE(chip);
        expect_refused(chip, program_with("goto nowhere_"), 4, "Can't find label 'nowhere_'");
    }
}

}  // namespace
