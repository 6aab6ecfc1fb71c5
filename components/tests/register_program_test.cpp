/*
 * Runs the tessarin_register program as a child process and compares its exit code, its output and
 * the class keys left in the registry with a table of expected results. ZEK_REGISTRY_CLASSES
 * points the registry at a file in a temporary folder. The runs share that file, so each one
 * starts from what the earlier ones left and their order matters.
 */
#include "platform/file.h"
#include "platform/process.h"
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using platform::RegistryRoot;

struct ProgramRun {
    // Stays -1 unless the program exited by itself, so a run that timed out matches neither 0 nor
    // 1.
    int exit_code = -1;
    std::string output;
};

// Runs the program with the words; its output goes through a file in folder.
ProgramRun register_program(const std::vector<std::string>& words, const std::string& folder) {
    std::vector<std::string> argv = {"tessarin_register"};
    argv.insert(argv.end(), words.begin(), words.end());
    platform::ProcessOptions options;
    options.output_file = folder + "/output.txt";
    options.timeout_ms = 20000;
    const platform::ProcessResult result = platform::run_process(argv, options, ZEK_BIN_DIR);
    ProgramRun run;
    if (result.outcome == platform::ProcessResult::Outcome::Exited) run.exit_code = result.exit_code;
    platform::read_whole_file(options.output_file, run.output);
    return run;
}

TEST(RegisterProgram, EntersAndRemovesLibrariesAndNamesTheOneAtFault) {
    const std::string folder = platform::make_temporary_folder("register_program");
    ::setenv("ZEK_REGISTRY_CLASSES", (folder + "/classes.txt").c_str(), 1);
    // The ids are those of LEDs.so and TSLCDDisplay.so in kComponentKinds and must change with
    // them.
    const std::string leds = "CLSID\\{06402979-589A-4DD3-8E06-6CCBAD7A72BC}";
    const std::string lcd = "CLSID\\{C70330A4-616A-11D5-894E-0002E3044BA9}";
    const struct {
        std::vector<std::string> words;
        int exit_code;
        const char* message;  // part of what it prints, when it fails
        // The state after the run, not what the run changed: the third run fails on Missing.so,
        // yet TSLCDDisplay.so, named before it, stays entered.
        bool leds_entered;
        bool lcd_entered;
    } runs[] = {
        {{"LEDs.so", "TSLCDDisplay.so"}, 0, "", true, true},
        {{"-u", "TSLCDDisplay.so"}, 0, "", true, false},
        {{"TSLCDDisplay.so", "Missing.so"}, 1, "cannot load \"Missing.so\"", true, true},
        {{"-u", "LEDs.so", "../bin/LEDs.so"}, 1, "cannot load \"../bin/LEDs.so\"", false, true},
        {{"Dorvel4.xpm"}, 1, "cannot load \"Dorvel4.xpm\"", false, true},
        {{}, 1, "usage: tessarin_register", false, true},
        {{"-x", "LEDs.so"}, 1, "unknown switch \"-x\"", false, true},
    };
    for (const auto& r : runs) {
        const ProgramRun run = register_program(r.words, folder);
        const std::string trace = r.words.empty() ? "(no words)" : r.words.back();
        EXPECT_EQ(run.exit_code, r.exit_code) << trace << ": " << run.output;
        // An empty message is found at position 0, so successful runs pass whatever they print.
        EXPECT_NE(run.output.find(r.message), std::string::npos) << trace << ": " << run.output;
        EXPECT_EQ(platform::registry_key_exists(RegistryRoot::ClassesRoot, leds + "\\Control"), r.leds_entered)
            << trace;
        EXPECT_EQ(platform::registry_key_exists(RegistryRoot::ClassesRoot, lcd + "\\Control"), r.lcd_entered) << trace;
    }
    // A registry that cannot be written: the library and the file are named.
    ::setenv("ZEK_REGISTRY_CLASSES", "/proc/no-such-folder/classes.txt", 1);
    // /proc takes no new folders, even from root, so the write fails whoever runs the test.
    const ProgramRun run = register_program({"LEDs.so"}, folder);
    EXPECT_EQ(run.exit_code, 1) << run.output;
    // 0x80004005 is E_FAIL; the words after the file name are the system's text for ENOENT.
    EXPECT_NE(run.output.find("DllRegisterServer of \"LEDs.so\" failed with 0x80004005 (registry file "
                              "/proc/no-such-folder/classes.txt: No such file or directory)"),
              std::string::npos)
        << run.output;
    ::unsetenv("ZEK_REGISTRY_CLASSES");
    // Reached after failed checks too, since EXPECT goes on where ASSERT would return and leave
    // the folder behind.
    platform::remove_folder_tree(folder);
}

}  // namespace
