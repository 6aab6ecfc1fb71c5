// The preprocessor's reports as a command-line compile writes them into the
// error file.
#include <gtest/gtest.h>

#include <string>

#include "compiler/backend/devices/catalogue.h"
#include "compiler/frontend/driver/driver.h"
#include "compiler/frontend/lexer/lexer.h"
#include "compiler/frontend/preprocessor/define_table.h"
#include "compiler/ide/diagnostics.h"
#include "platform/file.h"
#include "test_support.h"

namespace {

const char* const NOT_AVAILABLE = "\r\nCompiling C sources is not available in this build";

class PreprocessorMessages : public zek_test::ReporterFixture {
protected:
    void SetUp() override {
        ReporterFixture::SetUp();
        g_current_device = find_device_by_name("PIC16F84");
        g_insert_c_sources = 0;
    }
    void TearDown() override {
        g_current_device = find_device_by_name("SX52BD");
        g_insert_c_sources = 0;
        ReporterFixture::TearDown();
    }
    // Compiles prog.c holding the text; gives the error file.
    std::string compile(const std::string& text, const std::string& switches = "") {
        zek_test::write_file("prog.c", text);
        EXPECT_EQ(compile_command_line((switches + " -oprog.asm prog.c").c_str()), 1);
        EXPECT_EQ(g_define_table, nullptr);
        EXPECT_EQ(g_command_line_defines, nullptr);
        return zek_test::read_file("prog.err");
    }
};

struct MessageCase {
    const char* source;
    std::string error_file;  // after the line naming the input
};

TEST_F(PreprocessorMessages, ReportsReachTheErrorFile) {
    const std::vector<MessageCase> cases = {
        // A clean source is preprocessed; compiling it comes later.
        {"#define A 1\nchar x;\n", NOT_AVAILABLE},
        {"", NOT_AVAILABLE},
        {"x\n#if A\n", std::string("\r\nline ???: Unknown preprocessor directive '#if'") + NOT_AVAILABLE},
        {"x;\ny $;\n", std::string("\r\nline    2: Unknown symbol '$'") + NOT_AVAILABLE},
        {"/* open\n\n", std::string("\r\nline    3: Unexpected end of file") + NOT_AVAILABLE},
        {"#define A 1\n#define A 2\n", std::string("\r\nWarning in line 2: Redefinition of 'A'") + NOT_AVAILABLE},
        {"#pragma CLOCK_FREQ 4000000\n#pragma CLOCK_FREQ 8000000\n",
         std::string("\r\nWarning in line 2: Redefinition of '#pragma CLOCK_FREQ 8000000'") + NOT_AVAILABLE},
        {"#pragma SPEED 3\n", std::string("\r\nWarning in line 1: Unknown #pragma SPEED ignored") + NOT_AVAILABLE},
        // Failures of the preprocessing itself stop the unit.
        {"#ifdef A\nx\n", "\r\nline    3: Unbalanced #ifdef or #ifndef"},
        {"\n\n#include \"none.h\"\n",
         "\r\nline    3: Can not find input file 'none.h'\r\nline    3: Can't open include file none.h"},
        {"#include none.h\nx\n", std::string("\r\nline    1: Invalid #include directive") + NOT_AVAILABLE},
        {"#define LOOP LOOP\nLOOP\n", std::string("\r\nline    2: Recursive macro 'LOOP'") + NOT_AVAILABLE},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.source);
        g_had_errors = 0;
        EXPECT_EQ(compile(c.source), "\r\nprog.c" + c.error_file);
    }
}

TEST_F(PreprocessorMessages, CommandLineMacrosReachEverySource) {
    zek_test::write_file("a.c", "#ifndef FOO\n#include \"no.h\"\n#endif\n");
    zek_test::write_file("b.c", "#ifndef FOO\n#include \"no.h\"\n#endif\n");
    zek_test::write_file("c.c", "#ifndef FOO\n#include \"no.h\"\n#endif\n");
    EXPECT_EQ(compile_command_line("-PPIC16F84 -DFOO -oprog.asm a.c b.c c.c"), 1);
    EXPECT_EQ(zek_test::read_file("prog.err"), std::string("\r\na.c") + NOT_AVAILABLE + "\r\nb.c" + NOT_AVAILABLE +
                                                   "\r\nc.c" + NOT_AVAILABLE);

    // Without -D the macro is missing; a macro of one source never reaches the
    // next.
    zek_test::write_file("d.c", "#define BAR\n");
    zek_test::write_file("e.c", "#ifndef BAR\n#include \"no.h\"\n#endif\n");
    EXPECT_EQ(compile_command_line("-PPIC16F84 -oprog.asm a.c d.c e.c"), 1);
    const std::string missing = "\r\nline    2: Can not find input file 'no.h'\r\nline    2: Can't open include file no.h";
    EXPECT_EQ(zek_test::read_file("prog.err"),
              "\r\na.c" + missing + "\r\nd.c" + NOT_AVAILABLE + "\r\ne.c" + missing);
}

TEST_F(PreprocessorMessages, ACallersCommandLineTableReceivesTheMacros) {
    CDefineTable table;
    g_command_line_defines = &table;
    zek_test::write_file("a.c", "#ifndef ONE\n#include \"no.h\"\n#endif\n#ifndef TWO\n#include \"no.h\"\n#endif\n");
    compile_command_line("-DONE -PPIC16F84 -DTWO -oprog.asm a.c");
    g_command_line_defines = nullptr;
    EXPECT_EQ(zek_test::read_file("prog.err"), std::string("\r\na.c") + NOT_AVAILABLE);
    ASSERT_NE(table.first_macro(), nullptr);
    EXPECT_STREQ(CDefineTable::entry_at(table.first_macro())->m_name.c_str(), "ONE");
    EXPECT_STREQ(CDefineTable::entry_at(table.next_macro(table.first_macro()))->m_name.c_str(), "TWO");
}

TEST_F(PreprocessorMessages, LibraryModeReadsTheSourceInBothForms) {
    // The library form keeps the #include; the normal form reads it and fails.
    zek_test::write_file("lib.c", "#include \"none.h\"\nchar x;\n");
    EXPECT_EQ(compile_command_line("-lib -olib.lib lib.c"), 1);
    EXPECT_EQ(zek_test::read_file("lib.err"),
              std::string("\r\nlib.c\r\nline    1: Can not find input file 'none.h'"
                          "\r\nline    1: Can't open include file none.h") +
                  NOT_AVAILABLE);
    EXPECT_FALSE(platform::file_exists("lib.lib"));
}

}  // namespace
