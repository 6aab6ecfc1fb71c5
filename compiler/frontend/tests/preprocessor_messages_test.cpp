// The preprocessor's reports as a command-line compile writes them into the
// error file.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "compiler/devices/catalogue.h"
#include "compiler/driver/driver.h"
#include "compiler/driver/compile_context.h"
#include "compiler/frontend/lexer/lexer.h"
#include "compiler/frontend/preprocessor/define_table.h"
#include "compiler/support/diagnostics.h"
#include "platform/file.h"
#include "test_support.h"

namespace {

// True when the error file begins with the expected entries; what later stages
// of the compile add behind them is not the preprocessor's.
::testing::AssertionResult begins_with(const std::string& text, const std::string& expected) {
    if (text.compare(0, expected.size(), expected) == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "error file:\n" << text << "\ndoes not begin with:\n" << expected;
}

class PreprocessorMessages : public zek_test::ReporterFixture {
protected:
    void SetUp() override {
        ReporterFixture::SetUp();
        device_state().current_device = find_device_by_name("PIC16F84");
        options_state().insert_c_sources = 0;
    }
    void TearDown() override {
        m_context.reset();
        device_state().current_device = find_device_by_name("SX52BD");
        options_state().insert_c_sources = 0;
        ReporterFixture::TearDown();
    }
    // Compiles prog.c holding the text in a fresh context, which stays current
    // until the next compile; gives the error file.
    std::string compile(const std::string& text, const std::string& switches = "") {
        zek_test::write_file("prog.c", text);
        m_context.emplace();
        compile_in_current_context((switches + " -PPIC16F84 -oprog.asm prog.c").c_str());
        EXPECT_EQ(define_state().define_table, nullptr);
        EXPECT_EQ(driver_state().command_line_defines, nullptr);
        return zek_test::read_file("prog.err");
    }

    std::optional<CCompileContext> m_context;
};

struct MessageCase {
    const char* source;
    std::string error_file;  // the preprocessor's entries after the line naming the input
    int error;               // whether the compile records an error
};

TEST_F(PreprocessorMessages, ReportsReachTheErrorFile) {
    const std::vector<MessageCase> cases = {
        {"#define A 1\nchar x;\n", "", 0},
        {"", "", 0},
        {"#define A 1\n#define A 2\n", "\r\nWarning in line 2: Redefinition of 'A'", 0},
        {"#pragma CLOCK_FREQ 4000000\n#pragma CLOCK_FREQ 8000000\n",
         "\r\nWarning in line 2: Redefinition of '#pragma CLOCK_FREQ 8000000'", 0},
        {"#pragma SPEED 3\n", "\r\nWarning in line 1: Unknown #pragma SPEED ignored", 0},
        // Errors that end the text: what was read before goes on to the parser.
        {"x\n#if A\n",
         "\r\nline    2: Unknown preprocessor directive '#if': #if and #elif are not part of the language; write "
         "#ifdef NAME or #ifndef NAME",
         1},
        {"x;\ny $;\n", "\r\nline    2: Unknown symbol '$'", 1},
        {"/* open\n\n", "\r\nline    3: Unexpected end of file", 1},
        {"#include none.h\nx\n", "\r\nline    1: Invalid #include directive", 1},
        {"#define LOOP LOOP\nLOOP\n", "\r\nline    2: Recursive macro 'LOOP'", 1},
        // Failures of the preprocessing itself stop the unit.
        {"#ifdef A\nx\n", "\r\nline    3: Unbalanced #ifdef or #ifndef", 1},
        {"\n\n#include \"none.h\"\n",
         "\r\nline    3: Can not find input file 'none.h'\r\nline    3: Can't open include file none.h", 1},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.source);
        std::string err = compile(c.source);
        EXPECT_TRUE(begins_with(err, "\r\nprog.c" + c.error_file));
        EXPECT_EQ(report_state().had_errors, c.error);
        if (!c.error) {
            EXPECT_EQ(err.find("\r\nline "), std::string::npos) << err;
        }
    }
}

// A chain of macros longer than the lexer follows is refused on the line that
// uses it, by the macro named there and the limit, and the unit stops there:
// no "Unexpected end of file" follows for the text it could not read.
TEST_F(PreprocessorMessages, AMacroChainPastTheLimitIsRefusedByItsNameAndTheLimit) {
    std::string source = "#define M0 1\n";
    for (int i = 1; i <= 70; ++i) source += "#define M" + std::to_string(i) + " M" + std::to_string(i - 1) + "\n";
    EXPECT_EQ(compile(source + "char x;\nvoid main(void)\n{\n    x = M70;\n}\n"),
              "\r\nprog.c\r\nline   75: Macro 'M70' nested too deeply: more than 64 macros, each named in the value "
              "of the one before");
    EXPECT_EQ(report_state().had_errors, 1);
}

TEST_F(PreprocessorMessages, CommandLineMacrosReachEverySource) {
    zek_test::write_file("a.c", "#ifndef FOO\n#include \"no.h\"\n#endif\n");
    zek_test::write_file("b.c", "#ifndef FOO\n#include \"no.h\"\n#endif\n");
    zek_test::write_file("c.c", "#ifndef FOO\n#include \"no.h\"\n#endif\n");
    compile_command_line("-PPIC16F84 -DFOO -oprog.asm a.c b.c c.c");
    EXPECT_TRUE(begins_with(zek_test::read_file("prog.err"), "\r\na.c\r\nb.c\r\nc.c"));
    EXPECT_EQ(report_state().had_errors, 0);

    // Without -D the macro is missing; a macro of one source never reaches the
    // next.
    zek_test::write_file("d.c", "#define BAR\n");
    zek_test::write_file("e.c", "#ifndef BAR\n#include \"no.h\"\n#endif\n");
    EXPECT_EQ(compile_command_line("-PPIC16F84 -oprog.asm a.c d.c e.c"), 1);
    const std::string missing =
        "\r\nline    2: Can not find input file 'no.h'\r\nline    2: Can't open include file no.h";
    EXPECT_EQ(zek_test::read_file("prog.err"), "\r\na.c" + missing + "\r\nd.c\r\ne.c" + missing);
}

TEST_F(PreprocessorMessages, ACallersCommandLineTableReceivesTheMacros) {
    CDefineTable table;
    CCompileContext context;
    context.driver.command_line_defines = &table;
    zek_test::write_file("a.c", "#ifndef ONE\n#include \"no.h\"\n#endif\n#ifndef TWO\n#include \"no.h\"\n#endif\n");
    compile_in_current_context("-DONE -PPIC16F84 -DTWO -oprog.asm a.c");
    driver_state().command_line_defines = nullptr;
    EXPECT_TRUE(begins_with(zek_test::read_file("prog.err"), "\r\na.c"));
    EXPECT_EQ(report_state().had_errors, 0);
    ASSERT_NE(table.first_macro(), nullptr);
    EXPECT_STREQ(CDefineTable::entry_at(table.first_macro())->m_name.c_str(), "ONE");
    EXPECT_STREQ(CDefineTable::entry_at(table.next_macro(table.first_macro()))->m_name.c_str(), "TWO");
}

TEST_F(PreprocessorMessages, LibraryModeReadsTheSourceInBothForms) {
    // The library form keeps the #include; the normal form reads it and fails.
    zek_test::write_file("lib.c", "#include \"none.h\"\nchar x;\n");
    EXPECT_EQ(compile_command_line("-PPIC16F84 -lib -olib.lib lib.c"), 1);
    EXPECT_TRUE(begins_with(zek_test::read_file("lib.err"),
                            "\r\nlib.c\r\nline    1: Can not find input file 'none.h'"
                            "\r\nline    1: Can't open include file none.h"));
    EXPECT_FALSE(platform::file_exists("lib.lib"));
}

}  // namespace
