// Programs with a statement the compiler cannot take are refused: the error
// file names the fault and its line once, zekw ends with 1 and no assembly
// file is left. Tokens that begin no statement, labels of a switch outside
// one, jumps without their ';', and switches with a label value twice.
// `break`, `continue`, `case` and `default` where they belong still compile,
// also an `if` whose branch is a jump followed by its `else`.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/devices/catalogue.h"
#include "compiler/frontend/compiler/compiler.h"
#include "compiler/driver/driver.h"
#include "compiler/frontend/preprocessor/define_table.h"
#include "compiler/support/diagnostics.h"
#include "platform/file.h"
#include "test_support.h"

namespace {

// The statements stand in main from line 5 on.
const char* const kHead = "char x, y, buf[4];\nint w;\nvoid main(void)\n{\n";
const char* const kTail = "\n while (1);\n}\n";

struct Refused {
    const char* statements;
    std::vector<std::string> reports;  // the entries of the error file after the source's name
};

class RefusedPrograms : public zek_test::ReporterFixture {
protected:
    void SetUp() override {
        ReporterFixture::SetUp();
        options_state().insert_c_sources = 0;
    }
    void TearDown() override {
        device_state().current_device = find_device_by_name("SX52BD");
        ReporterFixture::TearDown();
    }
    // Compiles the statements in main; the exit code.
    int compile(const std::string& statements) {
        zek_test::write_file("prog.c", kHead + statements + kTail);
        std::remove("prog.asm");
        std::remove("prog.err");
        const int result = compile_command_line("-PPIC16F877 prog.c");
        EXPECT_EQ(compiler_state().current_compiler, nullptr);
        return result;
    }
    // The error file's entries after the source's name.
    static std::vector<std::string> reports() { return zek_test::error_file_entries("prog.err", "prog.c"); }
};

TEST_F(RefusedPrograms, EachFaultIsReportedOnceAndNoAssemblyIsLeft) {
    const std::vector<Refused> cases = {
        // Tokens that begin no statement.
        {"5 = y;", {"line    5: Unexpected '5'"}},
        {"y = 1;\n'a';\ny = 2;", {"line    6: Unexpected '97'"}},
        {"+ y;", {"line    5: Unexpected '+'"}},
        {"y = 1; ) ;", {"line    5: Unexpected ')'"}},
        {"x = 1;\nelse y = 2;", {"line    6: Unexpected keyword 'else'"}},
        {"= = 3;\n[x] = 2;", {"line    5: Unexpected '='", "line    6: Unexpected '['"}},
        {"while (x) { y = 1;\n 3 y; }", {"line    6: Unexpected '3'"}},
        // The branches of an `if` are passed over with the first fault.
        {"if (x) 7; else 8;", {"line    5: Unexpected '7'"}},
        {"switch (x) { case 1:\n 4; break; }", {"line    6: Unexpected '4'"}},
        {"for (x = 0; x < 3; 9) { }", {"line    5: Unexpected '9'"}},
        {"for (x = 0; 9; x++) { }", {"line    5: General error"}},
        {"for (9; x < 3; x++) { }", {"line    5: Unexpected '9'"}},
        {"{ if (x) }", {"line    5: Unexpected '}'"}},
        // Labels of a switch outside one.
        {"case 1: y = 2;", {"line    5: Unexpected keyword 'case'"}},
        {"while (x) { y = 1;\n default: y = 2; }", {"line    6: Unexpected keyword 'default'"}},
        {"if (x) case 2: y = 1;", {"line    5: Unexpected keyword 'case'"}},
        {"{ y = 1;\n default: y = 2; }", {"line    6: Unexpected keyword 'default'"}},
        // Jumps: without a loop, or without their ';'.
        {"break;", {"line    5: Invalid 'break'"}},
        {"if (x) continue;", {"line    5: Invalid 'continue'"}},
        {"while (x) { break 5; }", {"line    5: ';' expected"}},
        {"while (x) if (y) break 5;", {"line    5: ';' expected"}},
        {"while (x) { { continue 5; } }", {"line    5: ';' expected"}},
        // Faults of other statements end there, without a second report.
        {"* 5 = 1;", {"line    5: Identifier expected"}},
        {"++ 5;", {"line    5: Variable or function expected"}},
        {"goto end 5;\nend: x = 1;", {"line    5: Missing ';' after 'goto'"}},
        // A label value twice, also written another way, and on 16 bits.
        {"switch (x) {\ncase 1: y = 1; break;\ncase 2: break;\ncase 1: y = 2;\n}",
         {"line    8: Duplicate 'case' value 1 in the 'switch'"}},
        {"switch (x) { case 'A': case 66:\n case 65: y = 2; }",
         {"line    6: Duplicate 'case' value 65 in the 'switch'"}},
        {"switch (w) { case 1000: y = 1; break;\n case 0x3E8: y = 2; }",
         {"line    6: Duplicate 'case' value 1000 in the 'switch'"}},
        {"switch (x) { case 1: y = 1; default: y = 2;\n default: y = 3; }",
         {"line    6: Error in 'switch' construction, probably 'default' is is not last"}},
        // Messages that stay as they are.
        {"x += 2;", {"line    5: General error: '+=' is not an operator; write x = x + ..."}},
        {"x = buf;", {"line    5: '[' expected"}},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.statements);
        EXPECT_EQ(compile(c.statements), 1);
        EXPECT_EQ(reports(), c.reports);
        EXPECT_FALSE(platform::file_exists("prog.asm"));
    }
}

TEST_F(RefusedPrograms, JumpsAndLabelsWhereTheyBelongCompile) {
    const char* const accepted[] = {
        "while (x) { if (y) break; else y = 2; }",
        "while (x) if (y) continue; else y = 2;",
        "while (x) { y++; break; }",
        "while (x) { { if (y) continue; } x--; }",
        "switch (x) { case 1: if (y) break; y = 1; break; case 2: case 3: { y = 2; break; } default: y = 4; }",
        "switch (w) { case 1: y = 1; break; case 257: y = 2; }",
        "for (x = 0; x < 3; x++) { if (x == 1) continue; y = x; }",
    };
    for (const char* statements : accepted) {
        SCOPED_TRACE(statements);
        EXPECT_EQ(compile(statements), 0);
        for (const std::string& report : reports()) EXPECT_EQ(report.rfind("line", 0), std::string::npos) << report;
        EXPECT_TRUE(platform::file_exists("prog.asm"));
    }
}

}  // namespace
