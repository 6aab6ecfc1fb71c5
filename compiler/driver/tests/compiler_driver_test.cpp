// The command-line compile with the compiler object connected: the target of
// the chip, the predefined and command-line macros, one program over all
// inputs, the back end, and the kinds of input this build refuses.
#include <gtest/gtest.h>

#include <string>

#include "compiler/devices/catalogue.h"
#include "compiler/frontend/compiler/compiler.h"
#include "compiler/driver/driver.h"
#include "compiler/frontend/preprocessor/define_table.h"
#include "compiler/support/diagnostics.h"
#include "platform/file.h"
#include "driver_fixture.h"
#include "test_support.h"

namespace {

// What the back end adds to the error file of a clean program, the count of
// optimised instructions, and that the compile then succeeds and leaves its
// assembly file.
void expect_back_end_ran(int result, const std::string& tail, const char* output) {
    EXPECT_EQ(tail, "\r\nOptimized 0 instruction\r\n");
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(platform::file_exists(output));
}

class CompilerDriver : public zek_test::DriverFixture {};

TEST_F(CompilerDriver, ACleanSourceIsCompiledThroughTheBackEnd) {
    zek_test::write_file("prog.c", "char counter;\n\nvoid main(void)\n{\n}\n");
    zek_test::write_file("prog.asm", "old");
    const int result = run("-PPIC16F84 prog.c");
    const std::string err = zek_test::read_file("prog.err");
    ASSERT_EQ(err.compare(0, 8, "\r\nprog.c"), 0) << err;
    expect_back_end_ran(result, err.substr(8), "prog.asm");
    if (result == 0) {
        EXPECT_NE(zek_test::read_file("prog.asm").find("_counter "), std::string::npos);
    }
}

TEST_F(CompilerDriver, SourceFaultsAreReportedWithTheirLines) {
    zek_test::write_file("prog.c", "void main(void)\n{\n return 1;\n}\nvoid f(char)\n{\n}\n");
    EXPECT_EQ(run("-PPIC16F84 prog.c"), 1);
    EXPECT_EQ(zek_test::read_file("prog.err"),
              "\r\nprog.c\r\nline    3: The function 'main' is void and returns no value: write return; alone, or "
              "give the function a result type (char or int)\r\nline    6: Parameter name was not given");
}

TEST_F(CompilerDriver, PredefinedAndCommandLineMacrosReachEverySource) {
    const char* text =
        "#ifndef _ZEK_\nno1\n#endif\n#ifndef _EXT_VERSION_\nno2\n#endif\n#ifndef _PIC\nno3\n#endif\n"
        "#ifndef FOO\nno4\n#endif\n#ifdef _SX\nno5\n#endif\nchar x;\n";
    zek_test::write_file("a.c", text);
    // The program runs from a main of the second source.
    zek_test::write_file("b.c", std::string(text) + "void main(void)\n{\n}\n");
    const int result = run("-PPIC16F84 -DFOO -oprog.asm a.c b.c");
    const std::string err = zek_test::read_file("prog.err");
    const std::string inputs = "\r\na.c\r\nb.c";
    ASSERT_EQ(err.compare(0, inputs.size(), inputs), 0) << err;
    expect_back_end_ran(result, err.substr(inputs.size()), "prog.asm");
}

TEST_F(CompilerDriver, AllInputsFormOneProgram) {
    zek_test::write_file("a.c", "void f(void)\n{\n}\n");
    zek_test::write_file("b.c", "void f(void)\n{\n}\nchar f;\n");
    EXPECT_EQ(run("-PPIC16F84 -oprog.asm a.c b.c"), 1);
    EXPECT_EQ(zek_test::read_file("prog.err"),
              "\r\na.c\r\nb.c\r\nline    2: The function 'f' is already defined\r\nline    4: Redefinition "
              "of variable f");
}

TEST_F(CompilerDriver, LibraryModeCompilesTheSourceAndWritesItsTokens) {
    zek_test::write_file("lib.c", "void f(void)\n{\n asm nop\n}\n");
    EXPECT_EQ(run("-PPIC16F84 -lib -olib.lib lib.c"), 0);
    EXPECT_EQ(zek_test::read_file("lib.err"), "\r\nlib.c");
    const std::string lib = zek_test::read_file("lib.lib");
    EXPECT_EQ(lib.compare(0, 3, "Zek"), 0);
    EXPECT_NE(lib.find("\tnop\r\n"), std::string::npos);

    // The source's errors are found by compiling it; no library is left.
    zek_test::write_file("bad.c", "void f(char)\n{\n}\n");
    zek_test::write_file("bad.lib", "an older library");
    EXPECT_EQ(run("-PPIC16F84 -lib -obad.lib bad.c"), 1);
    EXPECT_EQ(zek_test::read_file("bad.err"), "\r\nbad.c\r\nline    2: Parameter name was not given");
    EXPECT_FALSE(platform::file_exists("bad.lib"));
}

}  // namespace
