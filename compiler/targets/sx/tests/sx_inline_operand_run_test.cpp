// Inline SX instructions read as the assembler reads them: every operand form
// (a number in each base, "$" with an offset, a name) is read by the one
// operand reader and checked against its field on the chip it is compiled
// for; an address past program memory or an operand of no form is refused
// at its C line, naming the line. Capitals and lower case compile alike.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "pic_harness.h"
#include "sx_compiled_run.h"

namespace {

using zek_test::main_with;
using zek_test::read_file;
using zek_test::write_file;

struct SxChip {
    const char* name;
    int words;  // program memory
};

const SxChip SX_CHIPS[] = {{"SX18AC", 2048},    {"SX28AC", 2048}, {"SX18(old)", 2048},
                           {"SX28(old)", 2048}, {"SX48BD", 4096}, {"SX52BD", 4096}};

// The number in each base the assembler reads.
std::vector<std::string> spellings(int n) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X", n);
    return {std::to_string(n), std::string("0x") + hex, std::string("$") + hex, std::string("0") + hex + "h"};
}

// The mnemonic in capitals; the operands (labels and names count case) as
// they are.
std::string upper(std::string text) {
    for (std::size_t i = 0; i < text.size() && text[i] != ' '; ++i)
        text[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
    return text;
}

// The SX48/52's general RAM (registers 10 to 15) filled, so that the
// temporaries of main land in bank 0; a, b, c and g for the tests.
std::string filled_general_ram() {
    std::string globals;
    for (int i = 10; i < 16; ++i) globals += "char r" + std::to_string(i) + " @ " + std::to_string(i) + ";\n";
    return globals + "char a, b, c;\nvoid g(void)\n{\n c = c + 1;\n}\n";
}

class SxInlineOperands : public zek_test::SxCompiledRun {
protected:
    // Compiles main with the asm line on C line 8; the exit status, the
    // error file in err.
    int compile(const std::string& chip, const std::string& line, std::string& err,
                const std::string& options = "-O2") {
        const std::string source =
            "char x;\nvoid f(void)\n{\n}\nvoid main(void)\n{\n asm {\n  " + line + "\n }\n f();\n x = 2;\n}\n";
        write_file("prog.c", source);
        std::remove("prog.err");
        const int status = run("-P" + chip + " " + options + " -oprog.scn prog.c");
        err = read_file("prog.err");
        return status;
    }
};

// Program addresses in every base: the last word of program memory is a
// page and jump target, the first beyond it is refused at line 8 with the
// operand and the line; a call reaches the first half of the last page and
// nothing beyond memory. Nothing is ever cut to fit.
TEST_F(SxInlineOperands, AddressesInEveryBaseInRangeAndOnePastOnEverySxChip) {
    for (const SxChip& chip : SX_CHIPS) {
        const int last = chip.words - 1;
        const int last_call = chip.words - 512 + 255;
        for (const char* mnemonic : {"page", "jmp", "call"}) {
            const int in_range = std::string(mnemonic) == "call" ? last_call : last;
            for (std::size_t base = 0; base < 4; ++base) {
                const std::string fits = std::string(mnemonic) + " " + spellings(in_range)[base];
                const std::string past = std::string(mnemonic) + " " + spellings(chip.words)[base];
                SCOPED_TRACE(std::string(chip.name) + ": " + fits + " / " + past);
                std::string err;
                EXPECT_EQ(compile(chip.name, fits, err), 0) << err;
                EXPECT_NE(compile(chip.name, past, err), 0);
                const char* what = std::string(mnemonic) == "page"  ? "Page address"
                                   : std::string(mnemonic) == "jmp" ? "Jump target"
                                                                    : "Call target";
                const std::string operand = spellings(chip.words)[base];
                const std::string where = " lies ";
                EXPECT_NE(err.find("line    8: " + std::string(what) + " '" + operand + "'" + where +
                                   "outside the program memory (words 0 to " + std::to_string(last) + ") in '" + past +
                                   "'"),
                          std::string::npos)
                    << err;
                EXPECT_EQ(err.find("nternal error"), std::string::npos) << err;
            }
        }
        // A call to the second half of a page, and "$" with an offset, which
        // a call takes as a jump does.
        std::string err;
        EXPECT_NE(compile(chip.name, "call " + std::to_string(last_call + 1), err), 0);
        EXPECT_NE(err.find("line    8: Wrong call address " + std::to_string(last_call + 1)), std::string::npos) << err;
        for (const char* relative : {"jmp $+1", "call $+1", "JMP $+1", "Call $+1"}) {
            EXPECT_EQ(compile(chip.name, relative, err), 0) << relative << "\n" << err;
        }
    }
}

// Literals, banks, bits and registers in every base, in range and one past.
TEST_F(SxInlineOperands, LiteralsBanksBitsAndRegistersInEveryBase) {
    struct Case {
        const char* form;  // '#' stands for the number
        int largest;
        const char* fault;  // with "%s" for the operand
    };
    const Case cases[] = {
        {"mov w,##", 255, "Literal '%s' does not fit in 8 bits (0 to 255)"},
        {"retw #", 255, "Literal '%s' does not fit in 8 bits (0 to 255)"},
        {"mov m,##", 15, "Literal '%s' does not fit in 4 bits (0 to 15)"},
        {"bank #", 255, "Bank '%s' does not name a register file (0 to 255)"},
        {"setb 8.#", 7, "Bit '%s' is not a bit number (0 to 7)"},
        {"inc #", 255, "Register '%s' lies past the file registers (0 to 255)"},
    };
    for (const char* chip : {"SX28AC", "SX52BD"}) {
        for (const Case& c : cases) {
            for (std::size_t base = 0; base < 4; ++base) {
                std::string fits = c.form;
                std::string past = c.form;
                const std::string past_operand = spellings(c.largest + 1)[base];
                fits.replace(fits.rfind('#'), 1, spellings(c.largest)[base]);
                past.replace(past.rfind('#'), 1, past_operand);
                SCOPED_TRACE(std::string(chip) + ": " + fits + " / " + past);
                std::string err;
                // A bank line or a write of a file other than x's is the
                // user's own; it compiles.
                EXPECT_EQ(compile(chip, fits, err), 0) << err;
                EXPECT_NE(compile(chip, past, err), 0);
                std::string fault = c.fault;
                fault.replace(fault.find("%s"), 2, past_operand);
                EXPECT_NE(err.find("line    8: " + fault + " in '" + past + "'"), std::string::npos) << err;
            }
        }
    }
}

// An operand of no form is refused at its line with the form as written;
// so is a line that no form of its mnemonic covers.
TEST_F(SxInlineOperands, AFormTheAssemblerDoesNotTakeIsRefusedAtItsLine) {
    const struct {
        const char* line;
        const char* report;
    } cases[] = {
        {"mov w,#-1",
         "line    8: Operand '-1' is not a number (12, 0x0C, $0C or 0Ch), a name or '$', each with '+' or "
         "'-' and a number behind it in 'mov w,#-1'"},
        {"jmp 12ab", "line    8: Operand '12ab' is not a number"},
        {"page $+", "line    8: Operand '$+' is not a number"},
        {"ret 5", "line    8: 'ret 5' is no form of 'ret' (ret)"},
        {"mov w", "line    8: 'mov w' is no form of 'mov' (mov w,#x, "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::string err;
        EXPECT_NE(compile("SX28AC", c.line, err), 0);
        EXPECT_NE(err.find(c.report), std::string::npos) << err;
        EXPECT_EQ(err.find("nternal error"), std::string::npos) << err;
    }
}

// A refusal of an inline line names the C file and line, not a word address
// of an assembly file that is deleted.
TEST_F(SxInlineOperands, TheAssemblersRefusalNamesTheCLine) {
    std::string err;
    EXPECT_NE(compile("SX28AC", "mov w, #300", err), 0);
    EXPECT_NE(err.find("prog.c"), std::string::npos) << err;
    EXPECT_NE(err.find("line    8: Literal '300' does not fit in 8 bits (0 to 255) in 'mov w, #300'"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("(00"), std::string::npos) << err;
    // What only the assembler knows (a name no line defines) names the C
    // line as well.
    for (const char* line : {"mov w,#count", "jmp nowhere", "CALL nowhere"}) {
        EXPECT_NE(compile("SX28AC", line, err), 0);
        EXPECT_NE(err.find("prog.c"), std::string::npos) << err;
        EXPECT_NE(err.find(std::string("line    8: The assembler refuses '") + line + "'"), std::string::npos) << err;
        EXPECT_EQ(err.find("(00"), std::string::npos) << err;
    }
}

// The inline BANK, CALL, PAGE, JMP and SKIP lines in capitals compile as in
// lower case, to the same words, on every SX chip; where a temporary of the
// compiler's code lands in a bank, the bank line before it is found in
// either spelling. SKIP is no native instruction: refused alike.
TEST_F(SxInlineOperands, CapitalsCompileAsLowerCaseOnEverySxChip) {
    const std::string globals = filled_general_ram();
    const char* blocks[] = {"bank 030h", "call _g", "page 512", "page $", "jmp Over", "skip", "bank $50", "call $+1"};
    for (const SxChip& chip : SX_CHIPS) {
        for (const char* block : blocks) {
            for (const char* options : {"-O0", "-O2"}) {
                std::string hex[2];
                std::string errs[2];
                int status[2] = {0, 0};
                for (int spelling = 0; spelling < 2; ++spelling) {
                    const std::string line = spelling == 0 ? block : upper(block);
                    const std::string source =
                        globals + main_with(" a = 3; b = 4; c = 0;\n asm {\n  " + line +
                                            "\n }\n asm: Over\n a = (a + b) * (b + a) + a * b;\n g();\n");
                    write_file("prog.c", source);
                    std::remove("prog.hex");
                    status[spelling] = run("-P" + std::string(chip.name) + " " + options + " -oprog.scn prog.c");
                    errs[spelling] = read_file("prog.err");
                    hex[spelling] = read_file("prog.hex");
                }
                SCOPED_TRACE(std::string(chip.name) + " " + options + ": " + block);
                EXPECT_EQ(status[0], status[1]) << errs[0] << "\n" << errs[1];
                EXPECT_EQ(hex[0], hex[1]);
                EXPECT_EQ(errs[1].find("nternal error"), std::string::npos) << errs[1];
                EXPECT_EQ(errs[0].find("nternal error"), std::string::npos) << errs[0];
                if (std::string(block) != "skip") {
                    EXPECT_EQ(status[0], 0) << errs[0];
                }
            }
        }
    }
}

// An `if` around one inline bank line compiles alike in either spelling: the
// line is no single instruction for a skip to pass over, in capitals as in
// lower case.
TEST_F(SxInlineOperands, AnIfAroundOneBankLineCompilesAsInLowerCase) {
    const std::string globals = filled_general_ram();
    for (const SxChip& chip : SX_CHIPS) {
        for (const char* block : {"bank 030h", "bank $50"}) {
            std::string hex[2];
            std::string errs[2];
            for (int spelling = 0; spelling < 2; ++spelling) {
                const std::string line = spelling == 0 ? block : upper(block);
                write_file("prog.c", globals + main_with(" a = 3; b = 4;\n if (a == b)\n  asm {\n   " + line +
                                                         "\n  }\n b = a + 1;\n g();\n"));
                std::remove("prog.hex");
                EXPECT_EQ(run("-P" + std::string(chip.name) + " -O2 -oprog.scn prog.c"), 0);
                errs[spelling] = read_file("prog.err");
                hex[spelling] = read_file("prog.hex");
            }
            SCOPED_TRACE(std::string(chip.name) + ": " + block);
            EXPECT_FALSE(hex[0].empty()) << errs[0];
            EXPECT_EQ(hex[0], hex[1]) << errs[1];
        }
    }
}

// The program runs alike with its bank line in either spelling: the
// temporary after the user's bank line is reached in its own bank.
TEST_F(SxInlineOperands, ABankLineInCapitalsRunsAsInLowerCase) {
    const std::string globals = filled_general_ram() + "char far @ 0x30;\n";
    for (const char* line : {"bank 030h", "BANK 030h", "CALL _g", "call _g"}) {
        SCOPED_TRACE(line);
        const std::string source = globals + main_with(std::string(" a = 3; b = 4; c = 0;\n asm {\n  ") + line +
                                                       "\n }\n a = (a + b) * (b + a) + a * b;\n far = a;\n");
        const bool calls = std::string(line).find("_g") != std::string::npos;
        expect_sx("SX52BD", "-O2", source, {{"_a", false, 61}, {"_far", false, 61}, {"_c", false, calls ? 1u : 0u}});
    }
}

}  // namespace
