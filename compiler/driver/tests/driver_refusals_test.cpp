// Command lines and programs that zekw must refuse with a message that names
// what is wrong: the chip switch (an unknown chip, none at all) and a
// variable that finds no RAM. Each fails with exit code 1, and no assembly
// file is left behind, not even one of an earlier compile.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/devices/catalogue.h"
#include "compiler/frontend/compiler/compiler.h"
#include "compiler/driver/driver.h"
#include "compiler/driver/compile_context.h"
#include "compiler/support/diagnostics.h"
#include "platform/file.h"
#include "sx_spelling.h"
#include "test_support.h"

namespace {

class Refusals : public zek_test::ReporterFixture {
protected:
    void SetUp() override {
        ReporterFixture::SetUp();
        device_state().current_device = find_device_by_name("SX52BD");
    }
    void TearDown() override {
        device_state().current_device = find_device_by_name("SX52BD");
        ReporterFixture::TearDown();
    }
};

std::string globals(int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += "char g" + std::to_string(i) + ";\n";
    return s;
}

const std::string MAIN = "void main(void)\n{\n}\n";

TEST_F(Refusals, EachNamesItsCauseInTheErrorFile) {
    struct Case {
        const char* what;
        std::string switches;  // before "-oprog.asm prog.c"
        std::string source;
        std::string err;  // the whole error file
    };
    const std::vector<Case> cases = {
        {"unknown chip", "-PPIC16F999", MAIN, "\r\nUnknown chip 'PIC16F999' in the switch -P"},
        {"chip without PIC", "-P16F84", MAIN, "\r\nUnknown chip '16F84' in the switch -P (did you mean PIC16F84?)"},
        {"empty chip switch", "-P", MAIN, "\r\nThe switch -P names no chip (it is written like -PPIC16F84)"},
        {"unknown after known", "-PPIC16F84 -pPIC16F8", MAIN, "\r\nUnknown chip 'PIC16F8' in the switch -P"},
        {"array larger than any bank", "-PPIC16F877", "char big[200];\n" + MAIN,
         "\r\nprog.c\r\nassembler error: Not enough RAM"
         "\r\nThe array 'big' needs 200 bytes in one RAM bank, but no bank has so many free bytes in a row "
         "(the longest free run is 112 bytes, 368 bytes are free in all banks)"},
        {"array larger than the RAM", "-PPIC16F84", "char big[70];\n" + MAIN,
         "\r\nprog.c\r\nassembler error: Not enough RAM"
         "\r\nThe array 'big' needs 70 bytes, but only 68 bytes of RAM are left free"},
        {"one variable too many", "-PPIC16F84", globals(69) + MAIN,
         "\r\nprog.c\r\nassembler error: Not enough RAM"
         "\r\nThe variable 'g68' needs 1 byte, and no RAM is left free"},
        {"a local array", "-PPIC16F877",
         "char a[100];\nvoid f(void)\n{\n char buf[100];\n buf[0] = 1;\n}\nvoid main(void)\n{\n f();\n}\n",
         "\r\nprog.c\r\nassembler error: Not enough RAM"
         "\r\nThe local array 'buf' of the function 'f' needs 100 bytes in one RAM bank, but no bank has so many "
         "free bytes in a row (the longest free run is 96 bytes, 268 bytes are free in all banks)"},
        // The shared cells below the first bank's own cells start no run
        // that reaches past them.
        {"a local array beside the shared cells", "-PPIC12C509",
         "void f(void)\n{\n char buf[20];\n buf[0] = 1;\n}\nvoid main(void)\n{\n f();\n}\n",
         "\r\nprog.c\r\nassembler error: Not enough RAM"
         "\r\nThe local array 'buf' of the function 'f' needs 20 bytes in one RAM bank, but no bank has so many "
         "free bytes in a row (the longest free run is 16 bytes, 40 bytes are free in all banks)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // As in a zekw process of its own.
        device_state().current_device = find_device_by_name("SX52BD");
        report_state().had_errors = 0;
        zek_test::write_file("prog.c", c.source);
        zek_test::write_file("prog.asm", "an earlier compile's output");
        const int result = compile_command_line((c.switches + " -oprog.asm prog.c").c_str());
        EXPECT_EQ(result, 1);
        EXPECT_EQ(zek_test::read_file("prog.err"), c.err);
        EXPECT_FALSE(platform::file_exists("prog.asm"));
        EXPECT_EQ(compiler_state().current_compiler, nullptr);
    }
}

// A folder named as a source, a library or an include is refused as a
// folder, not as a file that cannot be found.
TEST_F(Refusals, AFolderGivenAsAnInputIsNamedAsAFolder) {
    ASSERT_TRUE(platform::make_folders("d.c"));
    ASSERT_TRUE(platform::make_folders("x.lib"));
    ASSERT_TRUE(platform::make_folders("inc.h"));
    EXPECT_EQ(compile_command_line("-PPIC16F84 -od.asm d.c"), 1);
    EXPECT_EQ(zek_test::read_file("d.err"), "\r\nline    1: The input file 'd.c' is a folder");
    zek_test::write_file("prog.c", "#include \"inc.h\"\n" + MAIN);
    EXPECT_EQ(compile_command_line("-PPIC16F84 -oprog.asm prog.c x.lib"), 1);
    EXPECT_EQ(zek_test::read_file("prog.err"),
              "\r\nprog.c\r\nline    1: The input file 'inc.h' is a folder\r\nline    1: Can't open include file inc.h"
              "\r\nline    1: The input file 'x.lib' is a folder");
    EXPECT_FALSE(platform::file_exists("prog.asm"));
}

// Without a chip switch the chip is the SX52BD, which the SX code generator
// serves: the compile goes on with a warning.
TEST_F(Refusals, WithoutAChipSwitchTheSx52bdIsCompiledFor) {
    device_state().current_device = find_device_by_name("SX52BD");
    report_state().had_errors = 0;
    zek_test::write_file("prog.c", MAIN);
    ASSERT_EQ(compile_command_line("-oprog.scn prog.c"), 0);
    zek_test::assemble_sx_zekw_output("SX52BD", "prog.scn");
    EXPECT_EQ(
        zek_test::read_file("prog.err"),
        "\r\nWarning: No chip was named with -P<chip>: the chip is SX52BD; name the chip as -PPIC16F84 or -PSX28AC "
        "(zekw -? lists the switches)\r\nprog.c\r\nOptimized 0 instruction\r\n");
    EXPECT_NE(zek_test::read_file("prog.scn").find("\r\nstart\r\n"), std::string::npos);
    EXPECT_EQ(compiler_state().current_compiler, nullptr);
}

TEST_F(Refusals, AnUnknownChipLeavesNoLibraryAndKeepsAnInputLibrary) {
    zek_test::write_file("prog.c", MAIN);
    EXPECT_EQ(compile_command_line("-PPIC16F999 -lib -olib.lib prog.c"), 1);
    EXPECT_EQ(zek_test::read_file("lib.err"), "\r\nUnknown chip 'PIC16F999' in the switch -P");
    EXPECT_FALSE(platform::file_exists("lib.lib"));

    // Without -o the output is the first input's name: that input stays.
    zek_test::write_file("old.lib", "a library");
    EXPECT_EQ(compile_command_line("-PPIC16F999 -lib old.lib prog.c"), 1);
    EXPECT_EQ(zek_test::read_file("old.lib"), "a library");
}

TEST_F(Refusals, AChipNamedInAnyCaseIsCompiledFor) {
    zek_test::write_file("prog.c", "char x;\n" + MAIN);
    for (const char* command : {"-ppic16f877 -oprog.asm prog.c", "-PPic16F877 -oprog.asm prog.c"}) {
        SCOPED_TRACE(command);
        CCompileContext context;
        EXPECT_EQ(compile_in_current_context(command), 0) << zek_test::read_file("prog.err");
        EXPECT_STREQ(context.device.current_device->name, "PIC16F877");
        EXPECT_NE(zek_test::read_file("prog.asm").find("include \"p16F877.inc\""), std::string::npos);
    }
}

// The one compile takes a record and answers the exit status and the
// reports, whoever made the record: the command line (the reports also go to
// the error file) or the development environment (they go to its Output
// window, and no error file is written).
TEST_F(Refusals, TheRecordsCompileAnswersItsReportsInBothModes) {
    class CLines : public COutputSink {
    public:
        void append_report_line(const std::string& line) override { lines.push_back(line); }
        std::vector<std::string> lines;
    };
    zek_test::write_file("prog.c", "char x;\n");
    zek_test::write_file("prog.asm", "an earlier compile's output");
    const std::vector<std::string> expected = {"prog.c", "The program has no function 'main'"};
    {
        CCompileContext context;
        CCommandLine cl;
        ASSERT_EQ(scan_command_line("-PPIC16F84 -oprog.asm prog.c", &cl), SCAN_OK);
        report_state().command_line_mode = 1;
        const CCompileResult result = compile(cl);
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(result.reports, expected);
        EXPECT_EQ(zek_test::read_file("prog.err"), "\r\nprog.c\r\nThe program has no function 'main'");
        EXPECT_FALSE(platform::file_exists("prog.asm"));
    }
    platform::remove_file("prog.err");
    zek_test::write_file("prog.asm", "an earlier compile's output");
    {
        CCompileContext context;
        CLines window;
        report_state().output_window = &window;
        device_state().current_device = find_device_by_name("PIC16F84");
        CCommandLine cl;
        init_compile_options(&cl.m_options);
        cl.m_chip_given = 1;
        cl.m_inputs = {"prog.c"};
        cl.m_texts = {std::string("char edited;\n")};  // the window's text, not the file's
        const CCompileResult result = compile(cl);
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(result.reports, expected);
        EXPECT_EQ(window.lines, expected);
        EXPECT_FALSE(platform::file_exists("prog.err"));
        EXPECT_FALSE(platform::file_exists("prog.asm"));
        // Edited to a whole program, the same record compiles.
        cl.m_texts = {std::string("char edited;\nvoid main(void)\n{\n edited = 1;\n}\n")};
        cl.m_output.clear();
        report_state().had_errors = 0;
        EXPECT_EQ(compile(cl).exit_status, 0);
        EXPECT_NE(zek_test::read_file("prog.asm").find("_edited"), std::string::npos);
        EXPECT_FALSE(platform::file_exists("prog.err"));
    }
}

}  // namespace
