// Inline assembly that meets the compiler's own reading of a line: a mnemonic
// in the first column, a call or jump whose operand is no one address or a
// label that the whole program defines nowhere, a page bit written by hand,
// and a variable named like the SX mode register. Each runs on a 12-bit, a
// 14-bit and an SX chip where the chip has the feature (gpsim for a PIC, the
// SX model for an SX) to the values the C gives, or is refused at its C line
// with no internal error.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pic_harness.h"
#include "randprog_run.h"
#include "userprog.h"

namespace {

using zek_randprog::Verdict;

zek_randprog::Outcome run_on(const std::string& source, const char* chip_name, const char* options) {
    zek_randprog::Program program;
    std::string error;
    if (!zek_randprog::program_from_source(source, &program, &error)) return {Verdict::Wrong, error};
    const zek_randprog::Chip* chip = zek_randprog::find_chip(chip_name);
    if (!chip) return {Verdict::Wrong, std::string("no chip ") + chip_name};
    return zek_randprog::run(program, *chip, zek_randprog::split_switches(options));
}

void expect_right(const std::string& source, const char* chip, const std::vector<const char*>& option_sets) {
    for (const char* options : option_sets) {
        SCOPED_TRACE(std::string(chip) + " " + options);
        const zek_randprog::Outcome outcome = run_on(source, chip, options);
        EXPECT_EQ(outcome.verdict, Verdict::Right) << outcome.detail;
    }
}

// zekw refuses the program with the message at the source line, and says
// nothing of an internal error.
void expect_refused_at(const std::string& source, const char* chip, int line, const std::string& message) {
    SCOPED_TRACE(chip);
    const zek_randprog::Outcome outcome = run_on(source, chip, "-O2");
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "line %4d: ", line);
    EXPECT_NE(outcome.verdict, Verdict::Right);
    EXPECT_NE((outcome.detail + "\n").find(prefix + message + "\n"), std::string::npos) << outcome.detail;
    EXPECT_EQ(outcome.detail.find("nternal error"), std::string::npos) << outcome.detail;
}

std::string replaced(std::string text, const std::string& what, const std::string& by) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + by.size()))
        text.replace(at, what.size(), by);
    return text;
}

// A main whose ninth line is the inline line, after a call of k from C.
std::string with_line(const std::string& line) {
    return "char r;\n// expect r = 3\nvoid k(void)\n{\n    r = 3;\n}\nvoid main(void)\n{\n    " + line +
           "\n    k();\n    asm: end_of_test\n    while (1) ;\n}\n";
}

// A mnemonic in the first column is the instruction, as the assemblers of
// both families take it, never a label: written so, or with a colon, or in
// front of another instruction, it is refused at its line as the
// instruction it is. So is a call or jump whose operand is two words.
TEST(InlineFirstColumn, AMnemonicThereIsTheInstructionAndIsRefusedAtItsLine) {
    const struct {
        const char* chip;
        const char* line;
        const char* message;
    } kRefused[] = {
        {"PIC16F84", "asm: { call  call _k }",
         "Call target 'call _k' is not one address in 'call  call _k' ('call' is an instruction, no label)"},
        {"PIC16C57", "asm: { CALL  call _k }",
         "Call target 'call _k' is not one address in 'CALL  call _k' ('CALL' is an instruction, no label)"},
        {"SX28AC", "asm: { call  call _k }",
         "Call target 'call _k' is not one address in 'call  call _k' ('call' is an instruction, no label)"},
        {"PIC16F84", "asm: call", "'call' is no form of 'call' (call k) ('call' is an instruction, no label)"},
        {"PIC16C57", "asm: call:", "'call' is no form of 'call' (call k) ('call' is an instruction, no label)"},
        {"SX28AC", "asm: call:", "'call' is no form of 'call' (call x) ('call' is an instruction, no label)"},
        {"PIC16F877", "asm: goto", "'goto' is no form of 'goto' (goto k) ('goto' is an instruction, no label)"},
        {"SX52BD", "asm: JMP", "'JMP' is no form of 'jmp' (jmp x) ('JMP' is an instruction, no label)"},
        {"PIC16F84", "asm goto end_of_test again",
         "Jump target 'end_of_test again' is not one address in "
         "'goto end_of_test again'"},
        {"PIC12C509", "asm: { here_  goto here_ there_ }",
         "Jump target 'here_ there_' is not one address in 'here_  goto here_ there_'"},
        {"SX28AC", "asm jmp end_of_test again",
         "Jump target 'end_of_test again' is not one address in 'jmp end_of_test again'"},
        {"PIC16F877", "asm movlw", "'movlw' is no form of 'movlw' (movlw k)"},
        {"PIC16C57", "asm bsf 3", "'bsf 3' is no form of 'bsf' (bsf f,b)"},
        {"PIC16F84", "asm nop 3", "'nop 3' is no form of 'nop' (nop)"},
        {"PIC16F84", "asm incf _r, F, 1", "'incf _r, F, 1' is no form of 'incf' (incf f,d, incf f)"},
    };
    for (const auto& r : kRefused) {
        SCOPED_TRACE(r.line);
        expect_refused_at(with_line(r.line), r.chip, 9, r.message);
    }
}

// A label in the first column that is no mnemonic, and an instruction that
// a label stands in front of, run as written; so does a call's one address
// written with blanks around its sign.
TEST(InlineFirstColumn, ALabelThatIsNoMnemonicRunsAsWritten) {
    ZEK_REQUIRE_GPUTILS();
    const struct {
        const char* chip;
        const char* line;
    } kRight[] = {
        {"PIC16F84", "asm: { callk  call _k }"},
        {"PIC16C57", "asm: { gotos:  goto $+1 }"},
        {"PIC16F877", "asm: { calls call _k }"},
        {"SX28AC", "asm: { callk  call _k }"},
    };
    for (const auto& r : kRight) {
        SCOPED_TRACE(r.line);
        expect_right(with_line(r.line), r.chip, {"-O0", "-O2"});
    }
}

// A call or jump to a label that nothing in the whole program defines is
// refused at its line; a label defined in another function's inline block
// is taken.
TEST(InlineLabels, ACallToALabelDefinedNowhereIsRefusedAtItsLine) {
    for (const char* chip : {"PIC16F84", "PIC12C509", "PIC16F877"})
        expect_refused_at(with_line("asm call nowhere_"), chip, 9, "Can't find label 'nowhere_'");
    expect_refused_at(with_line("asm call nowhere_"), "SX28AC", 9, "The assembler refuses 'call nowhere_'");
    expect_refused_at(with_line("asm GOTO nowhere_"), "PIC16F84", 9, "Can't find label 'nowhere_'");
    expect_refused_at(with_line("asm goto nowhere_"), "PIC16C57", 9, "Can't find label 'nowhere_'");
}

TEST(InlineLabels, ACallToALabelOfAnotherFunctionsInlineBlockRuns) {
    ZEK_REQUIRE_GPUTILS();
    const std::string source =
        "char r;\n// expect r = 2\n"
        "void h(void)\n{\n    asm: helper_\n    r = r + 1;\n}\n"
        "void main(void)\n{\n    r = 0;\n    h();\n    asm CALL helper_\n    asm: end_of_test\n    while (1) ;\n}\n";
    for (const char* chip : {"PIC16F84", "PIC12C509", "PIC16F877", "SX28AC"})
        expect_right(source, chip, {"-O0", "-O2"});
}

// A page bit that inline code writes, in any spelling, is no page the
// compiler's next jump or call relies on: it selects its target's page
// again, and the code after the write runs to the C's values. The function
// placed in the second page is called after each write.
TEST(InlinePages, APageBitWrittenInInlineCodeIsSelectedAgainByTheNextJump) {
    ZEK_REQUIRE_GPUTILS();
    const std::string source =
        "char r, s;\n// expect r = 12\n// expect s = 12\n"
        "void farf(void) @ ADDRESS\n{\n    r = r + 5;\n}\n"
        "void g(void)\n{\n    s = s + 6;\n}\n"
        "void main(void)\n{\n    r = 2;\n    s = 0;\n    asm {\n        WRITE\n    }\n    g();\n    farf();\n"
        "    asm {\n        WRITE\n    }\n    while (s < 12)\n        s = s + 6;\n    farf();\n"
        "    asm: end_of_test\n    while (1) ;\n}\n";
    const struct {
        const char* chip;
        const char* address;
        const char* write;
    } kWrites[] = {
        {"PIC16F877", "0x800", "bsf PCLATH,3"},
        {"PIC16F877", "0x800", "BSF 0x0A, 4"},
        {"PIC16F877", "0x800", "movlw 0x18\n        movwf PCLATH"},
        {"PIC16F877", "0x800", "clrf PCLATH"},
        {"PIC16C57", "0x200", "bsf STATUS,PA0"},
        {"PIC16C57", "0x200", "bsf STATUS,5"},
        {"PIC16C57", "0x200", "BSF 3, 6"},
        {"PIC16C57", "0x200", "bcf STATUS, PA0"},
        {"SX28AC", "0x200", "setb STATUS.5"},
        {"SX28AC", "0x200", "page 0x400"},
        {"SX52BD", "0x200", "PAGE $600"},
    };
    for (const auto& w : kWrites) {
        SCOPED_TRACE(w.write);
        expect_right(replaced(replaced(source, "ADDRESS", w.address), "WRITE", w.write), w.chip, {"-O0", "-O2"});
    }
}

// A global int named like the SX mode register M (in either case) is a RAM
// variable of the program's own, as a local of that name is; a global char
// of that name stays the register.
TEST(InlineNames, AnIntNamedLikeTheSxModeRegisterIsAVariable) {
    ZEK_REQUIRE_GPUTILS();
    const std::string source =
        "int m;\nint N;\n// expect16 m = 300\n// expect16 N = 302\n"
        "void main(void)\n{\n    int M;\n    M = 2;\n    m = 300;\n    N = m + M;\n    asm: end_of_test\n"
        "    while (1) ;\n}\n";
    const std::string capital =
        "int M;\nint N;\n// expect16 M = 300\n// expect16 N = 302\n"
        "void main(void)\n{\n    int m;\n    m = 2;\n    M = 300;\n    N = M + m;\n    asm: end_of_test\n"
        "    while (1) ;\n}\n";
    for (const char* chip : {"SX28AC", "SX52BD", "PIC16F84"}) {
        expect_right(source, chip, {"-O0", "-O2"});
        expect_right(capital, chip, {"-O2"});
    }
}

}  // namespace
