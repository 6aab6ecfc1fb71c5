#include "compiler/driver/driver.h"
#include "compiler/driver/compile_context.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "compiler/devices/catalogue.h"
#include "compiler/support/diagnostics.h"
#include "platform/file.h"
#include "test_support.h"

namespace {

const CDeviceInfo* sx52() { return find_device_by_name("SX52BD"); }

class DriverTest : public zek_test::ReporterFixture {
protected:
    void SetUp() override {
        ReporterFixture::SetUp();
        device_state().current_device = sx52();
        options_state().var_start = VAR_START_NOT_GIVEN;
        options_state().insert_c_sources = 0;
    }
    void TearDown() override {
        device_state().current_device = sx52();
        options_state().var_start = VAR_START_NOT_GIVEN;
        options_state().insert_c_sources = 0;
        ReporterFixture::TearDown();
    }
};

struct ScanCase {
    const char* command;
    std::vector<std::string> inputs;
    std::string output;
    const char* chip;
    std::string include;
    std::vector<std::string> warnings;
    std::uint16_t var_start = VAR_START_NOT_GIVEN;
};

using ScanTest = DriverTest;

TEST_F(ScanTest, SwitchesNamesAndTheirTraps) {
    const std::vector<std::string> sx_warnings = {"Obsolete switch -SX, use one of:", "  -PSX18", "  -PSX28",
                                                  "  -PSX18L", "  -PSX28L"};
    const std::vector<ScanCase> cases = {
        {"-PPIC16F84 -ofoo.asm foo.c", {"foo.c"}, "foo.asm", "PIC16F84", "p16F84.inc", {}},
        {"/PPIC16F877 /oout.asm x.c", {"x.c"}, "out.asm", "PIC16F877", "p16F877.inc", {}},
        {"-PPIC16C54 a.c", {"a.c"}, "", "PIC16C54", "p16c5x.inc", {}},
        // A chip name is complete, in any case, after -P or -p; an unknown
        // one leaves the chip as it was (and refuses the compile, below).
        {"-P16F84 a.c", {"a.c"}, "", "SX52BD", "", {}},
        {"-Ppic16f84 a.c", {"a.c"}, "", "PIC16F84", "p16F84.inc", {}},
        {"-ppic16f877a a.c", {"a.c"}, "", "SX52BD", "", {}},
        {"-ppic16f877 a.c", {"a.c"}, "", "PIC16F877", "p16F877.inc", {}},
        // SX chips have no include file unless one is given.
        {"-PSX28AC a.c", {"a.c"}, "", "SX28AC", "", {}},
        {"-Imy.inc -PSX28AC a.c", {"a.c"}, "", "SX28AC", "my.inc", {}},
        {"-PPIC16F84 -Imy.inc a.c", {"a.c"}, "", "PIC16F84", "my.inc", {}},
        {"-Imy.inc -PPIC16F84 a.c", {"a.c"}, "", "PIC16F84", "my.inc", {}},
        // Switches tried in order: -ols before -o, -SX before -P, one directly after another.
        {"-olsout.asm", {"out.asm"}, "", "SX52BD", "", {}},
        {"-SX28", {"28"}, "", "SX52BD", "", sx_warnings},
        {"-ndi-nsc a.c", {"a.c"}, "", "SX52BD", "", {}},
        {"-rv12 -16C5X a.c", {"a.c"}, "", "SX52BD", "", {"Obsolete switch -rv", "Obsolete switch -16C5X"}},
        {"-mplab a.c", {"a.c"}, "", "SX52BD", "", {}},
        // An unknown switch is no input name (the command line is refused, below).
        {"-xyz a.c", {"a.c"}, "", "SX52BD", "", {}},
        // -vs: hexadecimal after 0x or 0X, else decimal (what is no such
        // number is refused, below).
        {"-vs0x20 a.c", {"a.c"}, "", "SX52BD", "", {}, 32},
        {"-vs0X20 a.c", {"a.c"}, "", "SX52BD", "", {}, 32},
        {"-vs32 a.c", {"a.c"}, "", "SX52BD", "", {}, 32},
        {"-vs0 a.c", {"a.c"}, "", "SX52BD", "", {}, 0},
        {"-vs65534 a.c", {"a.c"}, "", "SX52BD", "", {}, 65534},
        {"-vs0xfffe a.c", {"a.c"}, "", "SX52BD", "", {}, 65534},
        // Quotes are ordinary characters; the last word is read however short.
        {"\"a b\" c", {"\"a", "b\"", "c"}, "", "SX52BD", "", {}},
        {"a.c b", {"a.c", "b"}, "", "SX52BD", "", {}},
        {"x", {"x"}, "", "SX52BD", "", {}},
        {"  a.c\t b.c  ", {"a.c", "b.c"}, "", "SX52BD", "", {}},
        {"", {}, "", "SX52BD", "", {}},
    };
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(c.command);
        device_state().current_device = sx52();
        options_state().var_start = VAR_START_NOT_GIVEN;
        CCommandLine cl;
        EXPECT_EQ(scan_command_line(c.command, &cl), SCAN_OK);
        EXPECT_EQ(cl.m_inputs, c.inputs);
        EXPECT_EQ(cl.m_output, c.output);
        EXPECT_STREQ(device_state().current_device->name, c.chip);
        EXPECT_EQ(std::string(cl.m_options.m_include_file), c.include);
        EXPECT_EQ(cl.m_warnings, c.warnings);
        EXPECT_EQ(options_state().var_start, c.var_start);
    }
}

TEST_F(ScanTest, AnUnknownChipIsAnErrorOfTheCommandLine) {
    const struct {
        const char* command;
        std::vector<std::string> errors;
        int chip_given;
    } cases[] = {
        {"-PPIC16F84 a.c", {}, 1},
        {"-ppic16f84 a.c", {}, 1},
        {"a.c", {}, 0},
        {"-PPIC16F999 a.c", {"Unknown chip 'PIC16F999' in the switch -P"}, 0},
        {"-P16F84 a.c", {"Unknown chip '16F84' in the switch -P (did you mean PIC16F84?)"}, 0},
        {"-p16f628 a.c", {"Unknown chip '16f628' in the switch -P (did you mean PIC16F628?)"}, 0},
        {"-P a.c", {"The switch -P names no chip (it is written like -PPIC16F84)"}, 0},
        // A later unknown chip does not fall back on an earlier known one.
        {"-PPIC16F84 -PPIC16F999 a.c", {"Unknown chip 'PIC16F999' in the switch -P"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        device_state().current_device = sx52();
        CCommandLine cl;
        EXPECT_EQ(scan_command_line(c.command, &cl), SCAN_OK);
        EXPECT_EQ(cl.m_errors, c.errors);
        EXPECT_EQ(cl.m_chip_given, c.chip_given);
        EXPECT_TRUE(cl.m_warnings.empty());
    }
}

// A variable start address that is no number from 0 to 65534, or a -D that
// names no macro, is refused naming the switch and what it takes: never
// read as another address (cut to 16 bits, or the digits picked out of it)
// or as a macro no program can name. The compile then fails with the
// reason in its error file.
TEST_F(ScanTest, AnAddressOrAMacroNameThatIsNoneIsAnErrorOfTheCommandLine) {
    const std::string var_start =
        "-vs takes the variable start address, a number from 0 to 65534, decimal or 0x "
        "hexadecimal: ";
    const std::string define = "-D takes the name of a macro, which it defines empty: ";
    const struct {
        const char* command;
        std::string error;
    } cases[] = {
        {"-vs4294967328 a.c", var_start + "'4294967328' is out of range"},
        {"-vs65568 a.c", var_start + "'65568' is out of range"},
        {"-vs65535 a.c", var_start + "'65535' is out of range"},
        {"-vs0x10020 a.c", var_start + "'0x10020' is out of range"},
        {"-vsabc a.c", var_start + "'abc' is not a number"},
        {"-vs-1 a.c", var_start + "'-1' is not a number"},
        {"-vs a.c", var_start + "the number is missing"},
        {"-vsxyz a.c", var_start + "'xyz' is not a number"},
        {"-vs0x a.c", var_start + "'0x' is not a number"},
        {"-vs0x1g0 a.c", var_start + "'0x1g0' is not a number"},
        {"-vs12abc a.c", var_start + "'12abc' is not a number"},
        {"-DFOO=5 a.c", define + "'FOO=5' is no name"},
        {"-D a.c", define + "the name is missing"},
        {"-D1FOO a.c", define + "'1FOO' is no name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        options_state().var_start = VAR_START_NOT_GIVEN;
        CCommandLine cl;
        EXPECT_EQ(scan_command_line(c.command, &cl), SCAN_OK);
        EXPECT_EQ(cl.m_errors, std::vector<std::string>{c.error});
        EXPECT_EQ(options_state().var_start, VAR_START_NOT_GIVEN);
        EXPECT_TRUE(cl.m_defines.empty());
        EXPECT_EQ(cl.m_inputs, std::vector<std::string>{"a.c"});
    }
    zek_test::write_file("prog.c", "char x;\nvoid main(void)\n{\n    x = 1;\n}\n");
    for (const auto& [sw, said] : {std::pair{"-vs65568", var_start + "'65568' is out of range"},
                                   {"-vsabc", var_start + "'abc' is not a number"},
                                   {"-DFOO=5", define + "'FOO=5' is no name"}}) {
        SCOPED_TRACE(sw);
        EXPECT_EQ(compile_command_line((std::string("-PPIC16F84 ") + sw + " -oprog.asm prog.c").c_str()), 1);
        EXPECT_NE(zek_test::read_file("prog.err").find(said), std::string::npos) << zek_test::read_file("prog.err");
        EXPECT_FALSE(platform::file_exists("prog.asm"));
    }
}

// Help is the word -?, -h or --help: a longer word that begins so is no
// switch, and a word of one '/' and a name that is no file (/?, /h, /Q) is
// none either: each is refused on standard error, and no file is written,
// least of all at the top of the file system.
TEST_F(ScanTest, AHelpWordWithMoreAndASlashWordNamingNoFileAreRefused) {
    zek_test::write_file("prog.c", "char x;\nvoid main(void)\n{\n    x = 1;\n}\n");
    for (const char* word : {"-hx", "-?x", "--helpx", "/?", "/h", "/H", "/Q", "/gone.c"}) {
        SCOPED_TRACE(word);
        for (const std::vector<std::string>& words :
             {std::vector<std::string>{word}, std::vector<std::string>{"-PPIC16F84", word, "prog.c"}}) {
            ::testing::internal::CaptureStdout();
            ::testing::internal::CaptureStderr();
            EXPECT_EQ(compile_command_words(words), 1);
            EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
            const std::string said = ::testing::internal::GetCapturedStderr();
            EXPECT_EQ(said.rfind(std::string("zekw: unknown switch \"") + word + "\"\nusage: zekw", 0), 0u) << said;
        }
        const std::string at_the_top = std::string(word) + ".err";
        const std::string stem = at_the_top.substr(0, at_the_top.find('.')) + ".err";
        for (const std::string& file : {at_the_top, stem}) {
            EXPECT_FALSE(platform::name_taken(file)) << file;
            if (file[0] == '/') std::remove(file.c_str());
        }
        EXPECT_FALSE(platform::name_taken("prog.err"));
        EXPECT_FALSE(platform::name_taken("prog.asm"));
    }
    // The help word itself is still the help.
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(compile_command_line("-?"), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), help_text());
}

TEST_F(ScanTest, OptionSwitchesSetTheirFields) {
    CCommandLine defaults;
    ASSERT_EQ(scan_command_line("a.c", &defaults), SCAN_OK);
    const CCompileOptions& d = defaults.m_options;
    EXPECT_EQ(d.m_one_local_space, 0);
    EXPECT_EQ(d.m_default_interrupt, 1);
    EXPECT_EQ(d.m_save_context, 1);
    EXPECT_EQ(d.m_inline_mul_div, 1);
    EXPECT_EQ(d.m_smart_calls, 1);
    EXPECT_EQ(d.m_opt_level, 2);
    EXPECT_EQ(defaults.m_library_mode, 0);
    EXPECT_EQ(options_state().insert_c_sources, 0);

    CCommandLine cl;
    ASSERT_EQ(scan_command_line("-ols -ndi -nsc -md -nosc -O1 -lib -SRC -DFOO_1 -DBAR a.c", &cl), SCAN_OK);
    const CCompileOptions& o = cl.m_options;
    EXPECT_EQ(o.m_one_local_space, 1);
    EXPECT_EQ(o.m_default_interrupt, 0);
    EXPECT_EQ(o.m_save_context, 0);
    EXPECT_EQ(o.m_inline_mul_div, 0);
    EXPECT_EQ(o.m_smart_calls, 0);
    EXPECT_EQ(o.m_opt_level, 1);
    EXPECT_EQ(cl.m_library_mode, 1);
    EXPECT_EQ(options_state().insert_c_sources, 1);
    // -D takes the whole word as the macro's name.
    EXPECT_EQ(cl.m_defines, (std::vector<std::string>{"FOO_1", "BAR"}));
    EXPECT_EQ(cl.m_inputs, std::vector<std::string>{"a.c"});

    for (auto [sw, level] : {std::pair{"-O0 a.c", 0}, {"-O2 a.c", 2}}) {
        CCommandLine c2;
        scan_command_line(sw, &c2);
        EXPECT_EQ(c2.m_options.m_opt_level, level) << sw;
    }
}

TEST_F(ScanTest, AnExistingAbsolutePathIsAnInputNotASwitch) {
    // "/opt/..." or "/Data/..." would otherwise read as the -o or -D switch.
    std::string path = dir() + "/prog.c";
    zek_test::write_file(path, "void main(void){}\n");
    CCommandLine cl;
    ASSERT_EQ(scan_command_line(("-PPIC16F84 " + path).c_str(), &cl), SCAN_OK);
    EXPECT_EQ(cl.m_inputs, std::vector<std::string>{path});
}

TEST_F(ScanTest, InputCountAndFieldSizesAreEnforced) {
    std::string command;
    for (int i = 0; i < 32; ++i) command += "f" + std::to_string(i) + ".c ";
    CCommandLine ok;
    EXPECT_EQ(scan_command_line(command.c_str(), &ok), SCAN_OK);
    EXPECT_EQ(ok.m_inputs.size(), 32u);

    command += "f32.c";
    CCommandLine too_many;
    EXPECT_EQ(scan_command_line(command.c_str(), &too_many), SCAN_TOO_MANY_INPUTS);

    const std::string name255(255, 'n');
    const std::string name256(256, 'n');
    for (const std::string& prefix : {std::string(""), std::string("-o"), std::string("-I")}) {
        CCommandLine fits;
        EXPECT_EQ(scan_command_line((prefix + name255 + " a.c").c_str(), &fits), SCAN_OK) << prefix;
        CCommandLine too_long;
        EXPECT_EQ(scan_command_line((prefix + name256 + " a.c").c_str(), &too_long), SCAN_NAME_TOO_LONG) << prefix;
        EXPECT_EQ(too_long.m_too_long, name256);
    }
}

TEST(TargetChoice, EachChipGetsItsCodeGenerator) {
    const std::vector<std::pair<const char*, TargetKind>> cases = {
        {"SX28AC", TargetKind::SX},           {"SX52BD", TargetKind::SX},
        {"PIC12C508", TargetKind::PIC12C5XX}, {"PIC12CE519", TargetKind::PIC12C5XX},
        {"PIC16C54", TargetKind::PIC16C5X},   {"PIC16C505", TargetKind::PIC16C5X},
        {"PIC12C671", TargetKind::PIC14},     {"PIC16F84", TargetKind::PIC14},
        {"PIC16F877", TargetKind::PIC14},
    };
    for (const auto& [name, kind] : cases) {
        const CDeviceInfo* d = find_device_by_name(name);
        ASSERT_NE(d, nullptr) << name;
        EXPECT_EQ(target_kind_for(*d), kind) << name;
    }
}

TEST(Version, CodeAndText) {
    EXPECT_STREQ(version_code(), "328B");
    char buf[16];
    format_version(buf);
    EXPECT_STREQ(buf, "3.28.11m");
}

TEST(Help, TheHelpSwitchesPrintTheLinesThatNameEverySwitch) {
    EXPECT_TRUE(is_help_request("-?"));
    EXPECT_TRUE(is_help_request("-h foo"));
    EXPECT_TRUE(is_help_request("--help"));
    EXPECT_FALSE(is_help_request("a.c -?"));
    EXPECT_FALSE(is_help_request("--helpful"));
    EXPECT_TRUE(is_help_request(std::vector<std::string>{"-PPIC16F84", "--help"}));
    EXPECT_FALSE(is_help_request(std::vector<std::string>{"-PPIC16F84", "h.c"}));
    EXPECT_STREQ(g_help_lines[1], "-P<chip>\ttarget chip: -PPIC16F84, -PSX28AC, ... (without it SX52BD)");
    EXPECT_STREQ(g_help_lines[2], "-I<include file>\tassembler include file name");
    EXPECT_STREQ(g_help_lines[HELP_LINE_COUNT - 1], "-?, -h or --help\tthis help");
    for (const char* command : {"-?", "--help"}) {
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(compile_command_line(command), 0);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), help_text());
    }
    // Every switch the scan reads is in the help.
    for (const char* sw : {"-I", "-o", "-vs", "-ndi", "-ols", "-lib", "-md", "-nosc", "-O", "-SRC", "-D", "-nsc", "-P"})
        EXPECT_NE(help_text().find(std::string("\n") + sw), std::string::npos) << sw;
}

using CompileCommandLine = DriverTest;

TEST_F(CompileCommandLine, ErrorFileIsNamedAfterTheOutputAndStartsWithTheInput) {
    zek_test::write_file("foo.c", "void main(void)\n{\n}\n");
    zek_test::write_file("foo.err", "stale");
    CCompileContext context;
    compile_in_current_context("-PPIC16F84 -ofoo.asm foo.c");
    std::string err = zek_test::read_file("foo.err");
    EXPECT_EQ(err.rfind("\r\nfoo.c", 0), 0u) << err;
    EXPECT_EQ(err.find("stale"), std::string::npos);
    EXPECT_STREQ(context.device.current_device->name, "PIC16F84");
}

TEST_F(CompileCommandLine, DefaultOutputNameFollowsTheChipFamily) {
    // Without -P the chip is SX52BD, whose output is a .scn file.
    CCompileContext context;
    compile_in_current_context("missing.c");
    EXPECT_EQ(report_state().error_file, "missing.err");
    EXPECT_TRUE(platform::file_exists("missing.err"));
}

TEST_F(CompileCommandLine, NoInputWritesTheFileNamedError) {
    EXPECT_EQ(compile_command_line("-PPIC16F84"), 1);
    EXPECT_EQ(zek_test::read_file("error"), "Input file is not specified");
    EXPECT_EQ(compile_command_line(""), 1);
    EXPECT_EQ(zek_test::read_file("error"), "Input file is not specified");
}

TEST_F(CompileCommandLine, MissingInputFailsAndRemovesAnOlderOutput) {
    zek_test::write_file("prog.asm", "old output");
    CCompileContext context;
    EXPECT_EQ(compile_in_current_context("-PPIC16F84 -oprog.asm missing.c"), 1);
    EXPECT_EQ(zek_test::read_file("prog.err"), "\r\nline    1: Can not find input file 'missing.c'");
    EXPECT_FALSE(platform::file_exists("prog.asm"));
    EXPECT_EQ(report_state().had_errors, 1);
}

TEST_F(CompileCommandLine, LaterInputsAreStillReadAfterAMissingOne) {
    zek_test::write_file("b.c", "");
    EXPECT_EQ(compile_command_line("-PPIC16F84 -oprog.asm a.c b.c"), 1);
    std::string err = zek_test::read_file("prog.err");
    EXPECT_EQ(err.rfind("\r\nline    1: Can not find input file 'a.c'\r\nb.c", 0), 0u) << err;
}

TEST_F(CompileCommandLine, UnreadableInputIsAnErrorEntry) {
    // Present, but every read fails.
    EXPECT_EQ(compile_command_line("-PPIC16F84 -oprog.asm /proc/self/mem"), 1);
    EXPECT_EQ(zek_test::read_file("prog.err"), "\r\nline    1: Can not open input file '/proc/self/mem'");
}

// A message names a file whole, however long its name: a missing source,
// library or include.
TEST_F(CompileCommandLine, LongPathsAreNamedWholeInMessages) {
    const std::string folder = "/a/long/path/that/is/not/there/" + std::string(40, 'x');
    for (const char* name : {"gone.c", "gone.lib"}) {
        SCOPED_TRACE(name);
        compile_command_line(("-PPIC16F84 -oprog.asm " + folder + "/" + name).c_str());
        EXPECT_EQ(zek_test::read_file("prog.err"),
                  "\r\nline    1: Can not find input file '" + folder + "/" + name + "'");
    }
    zek_test::write_file("prog.c", "#include \"" + folder + "/gone.h\"\n");
    compile_command_line("-PPIC16F84 -oprog.asm prog.c");
    EXPECT_NE(zek_test::read_file("prog.err").find("line    1: Can not find input file '" + folder + "/gone.h'"),
              std::string::npos)
        << zek_test::read_file("prog.err");
}

TEST_F(CompileCommandLine, SwitchWarningsAreKeptUntilTheErrorFileIsNamed) {
    compile_command_line("-rv -16C5X -PPIC16F84 -oprog.asm missing.c");
    EXPECT_EQ(zek_test::read_file("prog.err"),
              "\r\nWarning: Obsolete switch -rv"
              "\r\nWarning: Obsolete switch -16C5X"
              "\r\nline    1: Can not find input file 'missing.c'");
}

TEST_F(CompileCommandLine, RefusedCommandLinesFailWithTheirMessage) {
    std::string many;
    for (int i = 0; i < 33; ++i) many += "f" + std::to_string(i) + ".c ";
    EXPECT_EQ(compile_command_line(many.c_str()), 1);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0], "Too many input files.");
    // The reason is in the error file too, where callers look for it.
    EXPECT_EQ(zek_test::read_file("f0.err"), "\r\nToo many input files.");

    EXPECT_EQ(compile_command_line(("-o" + std::string(300, 'o') + " a.c").c_str()), 1);
    ASSERT_EQ(messages().size(), 2u);
    EXPECT_EQ(messages()[1], "File name is too long: '" + std::string(32, 'o') + "...'");
    // Said on the spot: no file "error" in a folder the command line did not name.
    EXPECT_FALSE(platform::file_exists("error"));
}

TEST_F(CompileCommandLine, UnwritableErrorFileStillFails) {
    EXPECT_EQ(compile_command_line("-PPIC16F84 -onowhere/prog.asm missing.c"), 1);
    ASSERT_FALSE(messages().empty());
    // With the system's reason, and then what the file would have said.
    EXPECT_EQ(messages()[0], "Can not create error file 'nowhere/prog.err': No such file or directory");
    ASSERT_GE(messages().size(), 2u);
    EXPECT_NE(messages()[1].find("missing.c"), std::string::npos) << messages()[1];
}

TEST_F(CompileCommandLine, LibraryOutputThatIsAnInputIsRefusedBeforeAnythingIsDeleted) {
    zek_test::write_file("mylib.lib", "Zek-keep-me");
    EXPECT_EQ(compile_command_line("-lib mylib.lib"), 1);
    EXPECT_EQ(zek_test::read_file("mylib.lib"), "Zek-keep-me");
    // Refused before the switches' warnings are written.
    EXPECT_EQ(zek_test::read_file("mylib.err"), "\r\nThe output library 'mylib.lib' is one of the input files");
    // The same file reached by another name.
    EXPECT_EQ(compile_command_line(("-lib -o./mylib.lib " + dir() + "/mylib.lib").c_str()), 1);
    EXPECT_EQ(zek_test::read_file("mylib.lib"), "Zek-keep-me");
}

TEST_F(CompileCommandLine, FailedLibraryBuildLeavesNoLibrary) {
    EXPECT_EQ(compile_command_line("-lib -oout.lib missing.c"), 1);
    EXPECT_FALSE(platform::file_exists("out.lib"));
}

}  // namespace

namespace {

const char* const GOOD = "char x;\nvoid main(void)\n{\n    x = 1;\n}\n";

}  // namespace

// A link to a pipe named as the output is written through, as the pipe itself
// would be, and stays a link.
TEST_F(CompileCommandLine, AnOutputNamedThroughALinkToAPipeIsWrittenThrough) {
    zek_test::write_file("good.c", GOOD);
    ASSERT_EQ(::mkfifo("pipe", 0600), 0);
    const int reader = ::open("pipe", O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(::symlink("pipe", "out"), 0);
    EXPECT_EQ(compile_command_line("-PPIC16F84 -oout good.c"), 0);
    std::string got(65536, '\0');
    const ssize_t n = ::read(reader, got.data(), got.size());
    ::close(reader);
    ASSERT_GT(n, 0);
    got.resize(static_cast<std::size_t>(n));
    EXPECT_NE(got.find("movwf"), std::string::npos) << got;
    struct stat st {};
    ASSERT_EQ(::lstat("out", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// With a device as the output (-o/dev/null) the error file goes beside the
// source and nothing is made in the device's folder; a user who may not
// write /dev still reads why the compile failed, and a good compile says no
// error.
TEST_F(CompileCommandLine, ADeviceAsTheOutputPutsTheErrorFileBesideTheSource) {
    zek_test::write_file("good.c", GOOD);
    zek_test::write_file("bad.c", "void main(void)\n{\n    y = 1;\n}\n");
    EXPECT_EQ(compile_command_line("-PPIC16F84 -o/dev/null good.c"), 0);
    EXPECT_TRUE(messages().empty()) << messages()[0];
    EXPECT_EQ(compile_command_line("-PPIC16F84 -o/dev/null bad.c"), 1);
    EXPECT_NE(zek_test::read_file("bad.err").find("Undefined identifier 'y'"), std::string::npos);
    EXPECT_FALSE(platform::file_exists("/dev/null.err"));
    // A failed compile says where its reports are, as none is beside the output.
    EXPECT_EQ(messages(),
              std::vector<std::string>{"The output '/dev/null' is not a file: the reports are in 'bad.err'"});
    if (::geteuid() != 0) return;
    // As another user, in a folder that user may write.
    platform::remove_file("bad.err");
    ASSERT_EQ(::chmod(".", 0777), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
            ::setresuid(65534, 65534, 65534) != 0)
            ::_exit(2);
        ::_exit(compile_command_line("-PPIC16F84 -o/dev/null bad.c"));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "cannot take another user's ids here";
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(zek_test::read_file("bad.err").find("Undefined identifier 'y'"), std::string::npos);
    EXPECT_FALSE(platform::file_exists("/dev/null.err"));
}

namespace {

// The names in the folder, links and pipes included.
std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Runs the compile of the command line as nobody in a child process: its
// exit code, or 2 when this process cannot take another user's ids.
int compile_as_nobody(const char* command_line) {
    const pid_t child = ::fork();
    if (child < 0) return 2;
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
            ::setresuid(65534, 65534, 65534) != 0)
            ::_exit(2);
        ::_exit(compile_command_line(command_line));
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 3;
}

}  // namespace

// An SX chip's compile into a device or a pipe, or a link to one, still
// assembles what it wrote there: the listing and the HEX file go beside the
// source, with the error file, for root and for another user, and nothing is
// made beside the device.
TEST_F(CompileCommandLine, AnSXCompileIntoADeviceOrAPipeWritesItsListingAndHexBesideTheSource) {
    zek_test::write_file("good.c", GOOD);
    zek_test::write_file("bad.c", "void main(void)\n{\n    y = 1;\n}\n");
    ASSERT_EQ(::mkfifo("pipe", 0600), 0);
    const int reader = ::open("pipe", O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(::symlink("/dev/null", "tonull"), 0);
    ASSERT_EQ(::symlink("pipe", "topipe"), 0);
    const auto nothing_beside_the_device = [] {
        for (const char* file : {"/dev/null.lst", "/dev/null.hex", "/dev/null.err", "/dev/null.scn"})
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(file))) << file;
    };
    for (const char* output : {"/dev/null", "pipe", "tonull", "topipe"}) {
        EXPECT_EQ(compile_command_line((std::string("-PSX28AC -o") + output + " good.c").c_str()), 0)
            << output << ": " << zek_test::read_file("good.err");
        const std::string hex = zek_test::read_file("good.hex");
        EXPECT_GE(hex.size(), 13u) << output;
        EXPECT_EQ(hex.substr(hex.size() - std::min<std::size_t>(hex.size(), 13)), ":00000001FF\r\n") << output;
        EXPECT_NE(zek_test::read_file("good.lst").find("main"), std::string::npos) << output;
        std::string got(1 << 16, '\0');
        const ssize_t n = ::read(reader, got.data(), got.size());
        if (std::string(output).find("pipe") != std::string::npos) {
            EXPECT_GT(n, 0) << output << ": the assembly goes into the pipe";
        }

        // A failed compile leaves its reason beside its source, and no listing or HEX file.
        EXPECT_EQ(compile_command_line((std::string("-PSX28AC -o") + output + " bad.c").c_str()), 1) << output;
        EXPECT_NE(zek_test::read_file("bad.err").find("Undefined identifier 'y'"), std::string::npos) << output;
        EXPECT_EQ(names_in(dir()), (std::vector<std::string>{"bad.c", "bad.err", "good.c", "good.err", "good.hex",
                                                             "good.lst", "pipe", "tonull", "topipe"}))
            << output;
        for (const char* file : {"bad.err", "good.err", "good.hex", "good.lst"}) platform::remove_file(file);
    }
    ::close(reader);
    nothing_beside_the_device();
    for (const char* link : {"tonull", "topipe"}) {
        struct stat st {};
        ASSERT_EQ(::lstat(link, &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << link;
    }

    // A listing or HEX file that would be named like an input refuses the compile.
    zek_test::write_file("prog.lst", GOOD);
    EXPECT_EQ(compile_command_line("-PSX28AC -o/dev/null prog.lst"), 1);
    EXPECT_EQ(zek_test::read_file("prog.lst"), GOOD);
    EXPECT_NE(zek_test::read_file("prog.err").find("The output file 'prog.lst' is one of the input files"),
              std::string::npos);
    EXPECT_FALSE(platform::file_exists("prog.hex"));
    platform::remove_file("prog.err");

    if (::geteuid() != 0) return;
    // As another user, in a folder that user may write.
    ASSERT_EQ(::chmod(".", 0777), 0);
    const int good = compile_as_nobody("-PSX28AC -o/dev/null good.c");
    if (good == 2) GTEST_SKIP() << "cannot take another user's ids here";
    EXPECT_EQ(good, 0) << zek_test::read_file("good.err");
    EXPECT_EQ(compile_as_nobody("-PSX28AC -o/dev/null bad.c"), 1);
    EXPECT_NE(zek_test::read_file("bad.err").find("Undefined identifier 'y'"), std::string::npos);
    EXPECT_EQ(zek_test::read_file("good.hex").substr(zek_test::read_file("good.hex").size() - 13), ":00000001FF\r\n");
    for (const char* file : {"good.lst", "good.hex", "good.err", "bad.err"}) {
        struct stat st {};
        ASSERT_EQ(::stat(file, &st), 0) << file;
        EXPECT_EQ(st.st_uid, 65534u) << file;
    }
    nothing_beside_the_device();
}

// An include file is an input: an output named like one is refused and the
// include keeps its text.
TEST_F(CompileCommandLine, AnOutputNamedLikeAnIncludeFileIsRefused) {
    zek_test::write_file("inc.h", "char x;\n");
    zek_test::write_file("p.c", "#include \"inc.h\"\nvoid main(void)\n{\n    x = 1;\n}\n");
    EXPECT_EQ(compile_command_line("-PPIC16F84 -oinc.h p.c"), 1);
    EXPECT_EQ(zek_test::read_file("inc.h"), "char x;\n");
    EXPECT_NE(zek_test::read_file("inc.err").find("The output file 'inc.h' is one of the input files"),
              std::string::npos);
    // Another name of the same file is the same file.
    EXPECT_EQ(compile_command_line("-PPIC16F84 -o./inc.h p.c"), 1);
    EXPECT_EQ(zek_test::read_file("inc.h"), "char x;\n");
}
