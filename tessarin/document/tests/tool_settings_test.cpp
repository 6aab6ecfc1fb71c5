/*
 * Checks how the tool settings are read, written and refused, from the machine-wide defaults to
 * the user's own compiler settings on top of them. The fixture points both registry roots at text
 * files in a temporary folder, so every test begins without keys and reads back only what it wrote
 * itself. Most checks write through the registry or the settings functions and then compare a
 * whole list of values, so a value that changes by mistake shows as well as the one under test.
 * The installation step runs as a separate process on the same machine-wide file.
 */
#include "tessarin/document/tool_settings.h"

#include "testsupport/test_support.h"
#include "platform/file.h"
#include "platform/process.h"
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using platform::RegistryRoot;
using tessarin::ToolDefaults;

class ToolSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("ZEK_REGISTRY_MACHINE", (m_dir.path() + "/hklm.txt").c_str(), 1);
        ::setenv("ZEK_REGISTRY_USER", (m_dir.path() + "/hkcu.txt").c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("ZEK_REGISTRY_MACHINE");
        ::unsetenv("ZEK_REGISTRY_USER");
    }
    // Built before SetUp and destroyed after TearDown, so the folder exists for as long as the
    // variables name files in it.
    zek_test::TempFolder m_dir;
};

// The expected lists below follow this order. A field added to ToolDefaults has to be added here
// too, or these comparisons pass without looking at it.
std::vector<std::string> fields(const ToolDefaults& d) {
    return {d.compiler, d.include, d.assembler, d.programmer, d.config_programmer, d.config_command};
}

TEST_F(ToolSettingsTest, TheBuiltInDefaultsHoldWithoutTheMachineWideKey) {
    // "%p" is expected unexpanded: the chip is not known when the defaults are read.
    EXPECT_EQ(fields(tessarin::read_tool_defaults()),
              (std::vector<std::string>{"C:\\Halvor\\Crandle\\zek\\zekw.exe -vs12 -PPIC%p",
                                        "C:\\Program Files\\MPLAB\\P%p.inc",
                                        "C:\\Program Files\\MPLAB\\Mpasmwin.exe  /aINHX8M /p%p /rHEX /w2 /q",
                                        "C:\\Halvor\\Crandle\\velmo\\velmo.exe", "velmo.exe", "-config"}));
}

TEST_F(ToolSettingsTest, EachMachineWideValueThatIsMissingTooLongOrNoTextFallsBackAlone) {
    // The key is still open when the defaults are read below, so the values must be visible before
    // it is closed.
    platform::RegistryKey key;
    ASSERT_TRUE(key.create(RegistryRoot::LocalMachine, "SOFTWARE\\Halvorco\\Tessarin"));
    ASSERT_TRUE(key.set_string("DefaultCompiler", std::string(300, 'c')));   // longer than 255: ignored
    ASSERT_TRUE(key.set_string("DefaultInclude", ""));                       // empty is a value
    ASSERT_TRUE(key.set_string("DefaultAssembler", std::string(255, 'a')));  // fits
    ASSERT_TRUE(key.set_dword("DefaultProgrammer", 7));                      // no text
    ASSERT_TRUE(key.set_string("ConfigCommand", "--setup"));
    // Three fields fall back here: the compiler (300 characters), the programmer (a number) and
    // config_programmer, which is never set.
    const ToolDefaults builtin = tessarin::builtin_tool_defaults();
    EXPECT_EQ(fields(tessarin::read_tool_defaults()),
              (std::vector<std::string>{builtin.compiler, "", std::string(255, 'a'), builtin.programmer,
                                        builtin.config_programmer, "--setup"}));
}

TEST_F(ToolSettingsTest, TheInstalledDefaultsNameTheToolsOfTheProgramFolder) {
    std::string problem;
    // The blank in the name makes the test depend on quoting: unquoted, "my tools/zekw" would
    // split into two words.
    const std::string folder = m_dir.path() + "/my tools";
    ASSERT_TRUE(tessarin::write_tool_defaults(tessarin::installed_tool_defaults(folder), problem)) << problem;
    const ToolDefaults d = tessarin::read_tool_defaults();
    EXPECT_EQ(d.include, "");
    EXPECT_EQ(d.config_programmer, "velmo");
    EXPECT_EQ(d.config_command, "-config");
    using Words = std::vector<std::string>;
    struct Case {
        std::string setting;
        Words words;
    };
    const Case cases[] = {
        {d.compiler, {folder + "/zekw", "-vs12", "-PPIC%p"}},
        {d.assembler, {folder + "/mpasmwin", "/aINHX8M", "/p%p", "/rHEX", "/w2", "/q"}},
        {d.programmer, {folder + "/velmo"}},
    };
    // The words are compared, not the raw setting, so the test does not fix how the path is
    // quoted.
    for (const Case& c : cases) EXPECT_EQ(platform::split_command_line(c.setting), c.words) << c.setting;

    // A registry that cannot be written says where.
    ::setenv("ZEK_REGISTRY_MACHINE", "/dev/null/hklm.txt", 1);
    // Nothing can be created below /dev/null, as it is not a folder. The values were just read
    // back, so they are not the cause of the failure.
    EXPECT_FALSE(tessarin::write_tool_defaults(d, problem));
    EXPECT_NE(problem.find("/dev/null/hklm.txt"), std::string::npos) << problem;
}

// The installation step refuses a program folder whose name the settings
// cannot hold and read back as written (a line break would split the value,
// "%p" would become the chip's name, a command line over 255 characters
// would read as the built-in default): it says why and changes nothing. Run
// again on a folder it wrote, it writes nothing.
TEST_F(ToolSettingsTest, TheInstallationStepRefusesAFolderTheSettingsCannotHold) {
    // The child gets the machine-wide file by name in its options. Its output goes to a file, so
    // the message can be checked along with the exit code.
    const auto setup = [&](const std::string& folder) {
        platform::ProcessOptions options;
        options.output_file = m_dir.path() + "/said.txt";
        options.environment = {{"ZEK_REGISTRY_MACHINE", m_dir.path() + "/hklm.txt"}};
        const platform::ProcessResult r =
            platform::run_process({ZEK_BIN_DIR "/tessarin_setup", folder}, options, std::string());
        return std::make_pair(r.exit_code, zek_test::read_file(options.output_file));
    };
    const struct {
        std::string folder;
        // The last reason stops at the first digit because the full length depends on the
        // temporary path: 240 for the name, 1 for the slash, 5 for "/zekw" and 14 for the switches
        // make 260 before that path is added.
        std::string reason;
    } cases[] = {
        {m_dir.path() + "/line\nbreak", "its name holds a line break or another control character"},
        {m_dir.path() + "/tools%p", "\"%p\" in its name would be replaced by the chip's name"},
        {m_dir.path() + "/" + std::string(240, 'd'), "the command line naming its zekw would be 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_NE(tessarin::installed_tool_defaults_problem(c.folder), "");
        std::filesystem::create_directories(c.folder);
        // With the tools in place, a missing tool cannot be what causes the refusal.
        for (const char* tool : {"zekw", "mpasmwin", "velmo"})
            std::filesystem::create_symlink(std::string(ZEK_BIN_DIR) + "/" + tool, c.folder + "/" + tool);
        const auto [exit_code, said] = setup(c.folder);
        EXPECT_EQ(exit_code, 1);
        EXPECT_NE(said.find("cannot be written into the tool settings: " + c.reason), std::string::npos) << said;
        EXPECT_NE(said.find("nothing was changed"), std::string::npos) << said;
        // This proves that nothing was written only while no earlier run has succeeded, so the
        // successful runs must stay after the loop.
        EXPECT_FALSE(platform::file_exists(m_dir.path() + "/hklm.txt"));
    }
    EXPECT_EQ(tessarin::installed_tool_defaults_problem(m_dir.path() + "/my tools"), "");

    ASSERT_EQ(setup(ZEK_BIN_DIR).first, 0);
    const platform::FileIdentity written = platform::file_identity(m_dir.path() + "/hklm.txt");
    // Without this check, two absent files might compare as equal below.
    ASSERT_TRUE(written.exists);
    ASSERT_EQ(setup(ZEK_BIN_DIR).first, 0);
    EXPECT_EQ(platform::file_identity(m_dir.path() + "/hklm.txt"), written) << "nothing changed, nothing written";
}

TEST_F(ToolSettingsTest, TheUsersCompilerSettingsStartFromTheToolDefaults) {
    ToolDefaults defaults;
    defaults.compiler = "zc";
    defaults.include = "zi";
    defaults.assembler = "za";
    defaults.programmer = "zp";
    // Reads afresh on each call, so it sees what was written to the registry in between.
    auto read = [&] {
        const tessarin::CompilerSettings s = tessarin::read_compiler_settings(defaults);
        return std::vector<std::string>{s.compiler, s.include, s.assembler, s.programmer};
    };
    EXPECT_EQ(read(), (std::vector<std::string>{"zc", "zi", "za", "zp"}));
    // One value is set alone, so the other three must still come from the defaults.
    ASSERT_TRUE(platform::registry_set_string(RegistryRoot::CurrentUser, "Software\\Tessarin\\Tessarin\\Compiler",
                                              "Assembler", "my assembler"));
    EXPECT_EQ(read(), (std::vector<std::string>{"zc", "zi", "my assembler", "zp"}));
    ASSERT_TRUE(tessarin::write_compiler_settings({"c", "", "a", std::string(400, 'p')}));
    // The user's own settings have no length limit, and an empty one is kept.
    EXPECT_EQ(read(), (std::vector<std::string>{"c", "", "a", std::string(400, 'p')}));
}

}  // namespace
