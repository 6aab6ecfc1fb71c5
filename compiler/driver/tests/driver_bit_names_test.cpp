// A name given as the bit of set_bit, clear_bit, enable_interrupt or
// disable_interrupt goes into the instruction as written, so it must be one
// the assembler will know: a name of the chip's include file, a constant of
// the program, or a word of the program's own asm text. Good names compile
// into assembly that assembles, on a 14-bit PIC, a 12-bit PIC and an SX chip;
// any other name is refused at its line, with exit code 1 and no assembly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/driver/tests/driver_fixture.h"
#include "platform/file.h"
#include "pic_harness.h"
#include "sx_spelling.h"
#include "test_support.h"

namespace {

class BitNames : public zek_test::DriverFixture {
protected:
    // Compiles the declarations and main holding the statements (which begin
    // on line 5 after two lines of declarations) for the chip.
    int compile(const std::string& chip, const std::string& declarations, const std::string& statements,
                const std::string& output) {
        // As in a zekw process of its own.
        device_state().current_device = find_device_by_name("SX52BD");
        report_state().had_errors = 0;
        zek_test::write_file("prog.c", declarations + "void main(void)\n{\n" + statements + "\n}\n");
        zek_test::write_file(output, "an earlier compile's output");
        return run("-P" + chip + " -o" + output + " prog.c");
    }
};

bool is_sx(const std::string& chip) { return chip.rfind("SX", 0) == 0; }

TEST_F(BitNames, NamesTheAssemblerKnowsCompileAndAssemble) {
    struct Case {
        const char* what;
        std::string chip;
        std::string declarations;  // two lines
        std::string statements;
        std::vector<std::string> lines;  // in the output
    };
    const std::vector<Case> cases = {
        {"register bits of a 14-bit chip",
         "PIC16F84",
         "char count;\n\n",
         "set_bit(STATUS, RP0);\nclear_bit(STATUS, RP0);\nclear_bit(INTCON, T0IF);",
         {"\tbsf STATUS, RP0", "\tbcf STATUS, RP0", "\tbcf INTCON, T0IF"}},
        {"interrupt bits of a 14-bit chip",
         "PIC16F84",
         "\n\n",
         "enable_interrupt(GIE);\ndisable_interrupt(INTE);",
         {"\tbsf INTCON, GIE", "\tbcf INTCON, INTE"}},
        {"a bit only the larger chip has",
         "PIC16F877",
         "char count;\n\n",
         "set_bit(count, ADON);",
         {"\tbsf _count, ADON"}},
        {"a macro naming a chip bit", "PIC16F84", "#define LED RB3\n\n", "set_bit(PORTB, LED);", {"\tbsf PORTB, RB3"}},
        {"a macro naming a number",
         "PIC16F84",
         "#define LED 3\nchar count;\n",
         "clear_bit(count, LED);",
         {"\tbcf _count, D'3'"}},
        {"a constant of the program",
         "PIC16F84",
         "const char K = 2;\nchar count;\n",
         "set_bit(count, K);",
         {"\tbsf _count, D'2'"}},
        {"an equate of the program's asm",
         "PIC16F84",
         "asm: FLAG equ 3\nchar count;\n",
         "set_bit(count, FLAG);",
         {"\tbsf _count, FLAG"}},
        {"an equate in asm after the use",
         "PIC16F84",
         "char count;\n\n",
         "clear_bit(count, LATER);\nasm: LATER equ 4",
         {"\tbcf _count, LATER"}},
        {"register bits of a 12-bit chip",
         "PIC16C54",
         "char count;\n\n",
         "set_bit(STATUS, PA0);\nclear_bit(count, Z);",
         {"\tbsf STATUS, PA0", "\tbcf _count, Z"}},
        {"a bit of an 8-pin 12-bit chip", "PIC12C508", "\n\n", "clear_bit(STATUS, GPWUF);", {"\tbcf STATUS, GPWUF"}},
        {"a port only some 12-bit chips have",
         "PIC16C57",
         "char count;\n\n",
         "set_bit(count, PORTC);",
         {"\tbsf _count, PORTC"}},
        {"a constant on an SX chip",
         "SX28AC",
         "const char K = 2;\nchar count;\n",
         "set_bit(count, K);",
         {"\tsetb _count.2"}},
        {"a macro naming a number on an SX chip",
         "SX28AC",
         "#define LED 5\nchar count;\n",
         "clear_bit(count, LED);",
         {"\tclrb _count.5"}},
        {"status bits an SX assembler knows without include file",
         "SX28AC",
         "char count;\n\n",
         "clear_bit(STATUS, Z);\nset_bit(count, pa0);",
         {"\tclrb STATUS.Z", "\tsetb _count.pa0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string output = is_sx(c.chip) ? "prog.scn" : "prog.asm";
        ASSERT_EQ(compile(c.chip, c.declarations, c.statements, output), 0) << zek_test::read_file("prog.err");
        const std::string text = zek_test::read_file(output);
        for (const std::string& line : c.lines)
            EXPECT_NE(text.find("\r\n" + line + "\r\n"), std::string::npos) << line << "\n" << text;
        if (is_sx(c.chip)) {
            zek_test::assemble_sx_zekw_output(c.chip, output);
        } else {
            ZEK_REQUIRE_GPUTILS();
            zek_test::assemble_zekw_output(c.chip, output);
        }
    }
}

TEST_F(BitNames, NamesNothingDefinesAreRefusedAtTheirLine) {
    struct Case {
        const char* what;
        std::string chip;
        std::string declarations;  // two lines
        std::string statements;    // the faulty one on line 5
        std::string name;
    };
    const std::vector<Case> cases = {
        {"a name defined nowhere", "PIC16F84", "char count;\n\n", "set_bit(count, zz);", "zz"},
        {"a chip bit in the wrong case", "PIC16F84", "\n\n", "clear_bit(STATUS, rp0);", "rp0"},
        {"a bit of a larger chip", "PIC16F84", "char count;\n\n", "set_bit(count, ADON);", "ADON"},
        {"a 14-bit bit on a 12-bit chip", "PIC16C54", "\n\n", "set_bit(STATUS, RP0);", "RP0"},
        {"a port the 12-bit chip lacks", "PIC16C54", "char count;\n\n", "set_bit(count, PORTC);", "PORTC"},
        {"an interrupt bit defined nowhere", "PIC16F84", "\n\n", "enable_interrupt(zz);", "zz"},
        {"a disabled interrupt bit defined nowhere", "PIC16F877", "\n\n", "disable_interrupt(T0IE_);", "T0IE_"},
        {"a variable", "PIC16F84", "char count;\nchar flag;\n", "set_bit(count, flag);", "flag"},
        {"a macro naming an unknown bit", "PIC16F84", "#define LED RB9\n\n", "set_bit(PORTB, LED);", "RB9"},
        {"asm text that does not name it", "PIC16F84", "asm: FLAGS equ 3\nchar count;\n", "set_bit(count, FLAG);",
         "FLAG"},
        {"a name on an SX chip", "SX28AC", "char count;\n\n", "set_bit(count, zz);", "zz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string output = is_sx(c.chip) ? "prog.scn" : "prog.asm";
        EXPECT_EQ(compile(c.chip, c.declarations, c.statements, output), 1);
        const std::string err = zek_test::read_file("prog.err");
        EXPECT_NE(err.find("\r\nline    5: Unknown bit name '" + c.name +
                           "': neither the chip's include file nor the program defines it"),
                  std::string::npos)
            << err;
        EXPECT_FALSE(platform::file_exists(output));
    }
}

// An include file of the user's own cannot be read here: what it defines is
// left to the assembler, as before.
TEST_F(BitNames, AnIncludeFileOfTheUsersOwnLeavesTheNamesToTheAssembler) {
    zek_test::write_file("prog.c", "char count;\nvoid main(void)\n{\nset_bit(count, MYBIT);\n}\n");
    ASSERT_EQ(run("-PPIC16F84 -Imine.inc -oprog.asm prog.c"), 0) << zek_test::read_file("prog.err");
    EXPECT_NE(zek_test::read_file("prog.asm").find("\r\n\tbsf _count, MYBIT\r\n"), std::string::npos);
}

}  // namespace
