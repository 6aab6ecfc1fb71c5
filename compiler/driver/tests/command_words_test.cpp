// A command line given as words, as a shell or another program hands zekw its
// arguments: every word is one name, so paths with blanks in them compile,
// name their outputs and are refused exactly like paths without.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/devices/catalogue.h"
#include "compiler/driver/compile_context.h"
#include "compiler/driver/driver.h"
#include "compiler/support/diagnostics.h"
#include "driver_fixture.h"
#include "platform/file.h"
#include "platform/process.h"
#include "test_support.h"

namespace {

using Words = std::vector<std::string>;

const char MAIN[] = "char count;\nvoid main(void)\n{\n    count = 3;\n}\n";

class CommandWords : public zek_test::DriverFixture {
protected:
    void SetUp() override {
        DriverFixture::SetUp();
        options_state().var_start = VAR_START_NOT_GIVEN;
    }
    void TearDown() override {
        options_state().var_start = VAR_START_NOT_GIVEN;
        DriverFixture::TearDown();
    }
    int run_words(const Words& words) {
        const int result = compile_command_words(words);
        // Nothing of the compile outlives it.
        EXPECT_EQ(compiler_state().current_compiler, nullptr);
        EXPECT_EQ(define_state().define_table, nullptr);
        return result;
    }
    // A folder of the test with a blank in its name, made on first use.
    std::string folder(const std::string& name) {
        const std::string path = dir() + "/" + name;
        platform::make_folders(path);
        return path;
    }
};

TEST_F(CommandWords, EachWordIsOneNameWhateverItHolds) {
    struct Case {
        Words words;
        Words inputs;
        std::string output;
        std::string include;
        const char* chip;
        int result = SCAN_OK;
        std::uint16_t var_start = VAR_START_NOT_GIVEN;
    };
    const std::string long_name = "a b" + std::string(253, 'x');  // 256 characters
    Words many;
    for (int i = 0; i < 33; ++i) many.push_back("my file " + std::to_string(i) + ".c");
    const std::vector<Case> cases = {
        {{"-PPIC16F84", "my prog.c"}, {"my prog.c"}, "", "p16F84.inc", "PIC16F84"},
        {{"-PPIC16F84", "-o/out dir/x y.asm", "a.c"}, {"a.c"}, "/out dir/x y.asm", "p16F84.inc", "PIC16F84"},
        {{"-I/inc dir/my inc.inc", "-PPIC16F84", "a.c"}, {"a.c"}, "", "/inc dir/my inc.inc", "PIC16F84"},
        {{"first file.c", "second file.c"}, {"first file.c", "second file.c"}, "", "", "SX52BD"},
        // Quotes are ordinary characters here too; an empty word names nothing.
        {{"\"a b\".c", ""}, {"\"a b\".c"}, "", "", "SX52BD"},
        // A chip name still ends at a blank, and switches still follow one
        // another within a word.
        {{"-PPIC16F84 a.c"}, {"a.c"}, "", "p16F84.inc", "PIC16F84"},
        {{"-ndi-nsc", "-vs0x20", "a.c"}, {"a.c"}, "", "", "SX52BD", SCAN_OK, 32},
        {{"-olsout.asm"}, {"out.asm"}, "", "", "SX52BD"},
        {{"a.c", long_name}, {"a.c", long_name}, "", "", "SX52BD", SCAN_NAME_TOO_LONG},
        {many, Words(many.begin(), many.begin() + 32), "", "", "SX52BD", SCAN_TOO_MANY_INPUTS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.front());
        device_state().current_device = find_device_by_name("SX52BD");
        options_state().var_start = VAR_START_NOT_GIVEN;
        CCommandLine cl;
        EXPECT_EQ(scan_command_words(c.words, &cl), c.result);
        EXPECT_EQ(cl.m_inputs, c.inputs);
        EXPECT_EQ(cl.m_output, c.output);
        EXPECT_EQ(std::string(cl.m_options.m_include_file), c.include);
        EXPECT_STREQ(device_state().current_device->name, c.chip);
        EXPECT_EQ(options_state().var_start, c.var_start);
    }
    // The option switches set what they set in a text.
    CCommandLine cl;
    scan_command_words({"-ols", "-md", "-O1", "-nosc", "-ndi", "-nsc", "-lib", "-DA_B", "-DA B", "a.c"}, &cl);
    const CCompileOptions& o = cl.m_options;
    EXPECT_EQ(std::vector<int>({o.m_one_local_space, o.m_inline_mul_div, o.m_opt_level, o.m_smart_calls,
                                o.m_default_interrupt, o.m_save_context, cl.m_library_mode}),
              std::vector<int>({1, 0, 1, 0, 0, 0, 1}));
    // A word with a blank is one word, and no macro's name.
    EXPECT_EQ(cl.m_defines, Words{"A_B"});
    EXPECT_EQ(cl.m_errors, Words{"-D takes the name of a macro, which it defines empty: 'A B' is no name"});
}

TEST_F(CommandWords, OutputsAndErrorFilesLandBesideTheirNames) {
    const std::string src = folder("my sources");
    const std::string out = folder("out put");
    zek_test::write_file(src + "/my prog.c", MAIN);
    zek_test::write_file(src + "/other part.c", "char other;\n");
    struct Case {
        const char* what;
        Words words;
        int result;
        std::string asm_file;  // written, or "" when none is
        std::string err_file;
        std::string err_start;  // what the error file begins with
    };
    const std::vector<Case> cases = {
        {"default output beside the source",
         {"-PPIC16F84", src + "/my prog.c"},
         0,
         src + "/my prog.asm",
         src + "/my prog.err",
         "\r\n" + src + "/my prog.c\r\n"},
        {"named output",
         {"-PPIC16F84", "-o" + out + "/the prog.asm", src + "/my prog.c"},
         0,
         out + "/the prog.asm",
         out + "/the prog.err",
         "\r\n" + src + "/my prog.c\r\n"},
        {"two inputs",
         {"-PPIC16F84", "-o" + out + "/both.asm", src + "/other part.c", src + "/my prog.c"},
         0,
         out + "/both.asm",
         out + "/both.err",
         "\r\n" + src + "/other part.c\r\n" + src + "/my prog.c\r\n"},
        // Named from the test's folder: a message cuts a long path short.
        {"output that is the input",
         {"-PPIC16F84", "-omy sources/my prog.c", src + "/my prog.c"},
         1,
         "",
         src + "/my prog.err",
         "\r\nThe output file 'my sources/my prog.c' is one of the input files"},
        {"missing input",
         {"-PPIC16F84", src + "/not there.c"},
         1,
         "",
         src + "/not there.err",
         "\r\nline    1: Can not find input file '"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(run_words(c.words), c.result);
        if (!c.asm_file.empty()) {
            EXPECT_NE(zek_test::read_file(c.asm_file).find("\tinclude \"p16F84.inc\""), std::string::npos);
            platform::remove_file(c.asm_file);
        }
        const std::string err = zek_test::read_file(c.err_file);
        EXPECT_EQ(err.rfind(c.err_start, 0), 0u) << err;
        platform::remove_file(c.err_file);
    }
    // The source was not touched by the refused compile.
    EXPECT_EQ(zek_test::read_file(src + "/my prog.c"), MAIN);
    // Nothing went anywhere else: no file named after a part of a path.
    EXPECT_FALSE(platform::file_exists(dir() + "/error"));
    EXPECT_FALSE(platform::file_exists(src + "/my.err"));
}

TEST_F(CommandWords, AnIncludeFileWithABlankIsNamedWholeInTheAssembly) {
    const std::string src = folder("my sources");
    zek_test::write_file(src + "/prog.c", MAIN);
    const std::string include = folder("inc dir") + "/my chip.inc";
    EXPECT_EQ(run_words({"-PPIC16F84", "-I" + include, src + "/prog.c"}), 0);
    EXPECT_NE(zek_test::read_file(src + "/prog.asm").find("\tinclude \"" + include + "\"\r\n"), std::string::npos);
}

TEST_F(CommandWords, TooManyInputsAreRefusedInTheFirstInputsErrorFile) {
    const std::string src = folder("my sources");
    Words words = {"-PPIC16F84"};
    for (int i = 0; i < 33; ++i) words.push_back(src + "/part " + std::to_string(i) + ".c");
    EXPECT_EQ(run_words(words), 1);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0], "Too many input files.");
    EXPECT_EQ(zek_test::read_file(src + "/part 0.err"), "\r\nToo many input files.");
    // With an output named after the inputs, the error file follows the output.
    words.push_back("-o" + src + "/the out.asm");
    EXPECT_EQ(run_words(words), 1);
    EXPECT_EQ(zek_test::read_file(src + "/the out.err"), "\r\nToo many input files.");
}

// The zekw program itself, started with its arguments as words (no shell in
// between), compiles a source in a folder with a blank in its name.
TEST_F(CommandWords, ZekwTakesEachArgumentAsOneName) {
    const std::string src = folder("my sources");
    zek_test::write_file(src + "/my prog.c", MAIN);
    const std::string zekw = std::string(ZEK_BIN_DIR) + "/zekw";
    platform::ProcessOptions options;
    options.output_file = dir() + "/zekw output.txt";
    options.timeout_ms = 60000;
    platform::ProcessResult r = platform::run_process({zekw, "-PPIC16F84", src + "/my prog.c"}, options, "");
    ASSERT_EQ(r.outcome, platform::ProcessResult::Outcome::Exited) << r.problem;
    EXPECT_EQ(r.exit_code, 0) << zek_test::read_file(src + "/my prog.err");
    EXPECT_NE(zek_test::read_file(src + "/my prog.asm").find("_main__code"), std::string::npos);
    EXPECT_EQ(zek_test::read_file(src + "/my prog.err").rfind("\r\n" + src + "/my prog.c\r\n", 0), 0u);

    // A fault is reported in the error file beside the output, with exit code 1.
    zek_test::write_file(src + "/bad one.c", "void main(void) { x = ; }\n");
    r = platform::run_process({zekw, "-PPIC16F84", "-o" + src + "/bad out.asm", src + "/bad one.c"}, options, "");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_FALSE(platform::file_exists(src + "/bad out.asm"));
    EXPECT_NE(zek_test::read_file(src + "/bad out.err").find("Undefined identifier 'x'"), std::string::npos)
        << zek_test::read_file(src + "/bad out.err");
}

}  // namespace
