// Every program of the package answers for its command line the same way:
// -h, --help and -? print its usage on standard output and end with 0; a
// switch it does not know is refused on standard error with the same usage
// and exit code 1. Either way before it reads, writes or shows anything: no
// file is left behind, and no window opens (given a toolkit platform to open
// one on, a window would keep the program running until it is ended). Each
// program found in the program folder is run, so a new one is held to it.
#include "platform/tests/programs/package_programs.h"

#include "platform/file.h"
#include "platform/process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The words a program is tried with. A program with a command-line form of
// its own (the assembler adapter's MPASM switches) is tried in that form too.
struct Words {
    std::vector<std::string> help;
    std::vector<std::string> unknown;
};
const Words EVERY_PROGRAM = {{"-h", "--help", "-?"}, {"-zzz", "--no-such-switch"}};
const std::map<std::string, Words> OWN_FORM = {
    {"mpasmwin", {{"/?", "/h", "/H"}, {"/zzz", "/x"}}},
};

struct SwitchRun {
    bool exited = false;
    int exit_code = -1;
    std::string out, err;
    std::vector<std::string> left;  // files the run left in its folder or its settings
};

std::vector<std::string> files_in(const std::string& folder) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        files.push_back(entry.path().lexically_relative(folder).string());
    std::sort(files.begin(), files.end());
    return files;
}

class ProgramSwitches : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = platform::make_temporary_folder("program_switches");
        ASSERT_FALSE(m_root.empty());
    }
    void TearDown() override { platform::remove_folder_tree(m_root); }

    // Runs the program with one word in an empty folder, its settings in an
    // empty folder of their own, standard output and error apart.
    SwitchRun run(const std::string& program, const std::string& word,
                  const std::vector<std::pair<std::string, std::string>>& display) {
        const std::string folder = m_root + "/run";
        const std::string settings = m_root + "/settings";
        platform::remove_folder_tree(folder);
        platform::remove_folder_tree(settings);
        fs::create_directories(folder);
        fs::create_directories(settings);
        platform::ProcessOptions options;
        options.folder = folder;
        options.output_file = m_root + "/out.txt";
        options.timeout_ms = 60000;
        options.environment = {{"ZEK_REGISTRY_USER", settings + "/registry-user.txt"},
                               {"ZEK_REGISTRY_MACHINE", settings + "/registry-machine.txt"},
                               {"ZEK_REGISTRY_CLASSES", settings + "/registry-classes.txt"},
                               {"XDG_CONFIG_HOME", settings + "/config"},
                               {"VELMO_SIMULATED_CHIP", settings + "/chip.txt"},
                               {"SWITCH_RUN_ERRORS", m_root + "/err.txt"}};
        for (const auto& variable : display) options.environment.push_back(variable);
        // The shell only parts the two streams: the program gets the word as it is.
        const std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>\"$SWITCH_RUN_ERRORS\"",
                                               zek_test::program_folder() + "/" + program, word};
        const platform::ProcessResult result = platform::run_process(argv, options, std::string());
        SwitchRun r;
        r.exited = result.outcome == platform::ProcessResult::Outcome::Exited;
        r.exit_code = result.exit_code;
        platform::read_whole_file(m_root + "/out.txt", r.out);
        platform::read_whole_file(m_root + "/err.txt", r.err);
        for (const std::string& file : files_in(folder)) r.left.push_back("run/" + file);
        for (const std::string& file : files_in(settings)) r.left.push_back("settings/" + file);
        return r;
    }
    std::string m_root;
};

// The help from its line "usage: <program>" on (in any case): what the
// refusals repeat. Empty when there is no such line.
std::string usage_part(const std::string& help, const std::string& program) {
    std::string lower = help;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    std::string wanted = "usage: " + program;
    std::transform(wanted.begin(), wanted.end(), wanted.begin(), [](unsigned char c) { return std::tolower(c); });
    for (std::size_t at = 0; at != std::string::npos && at < lower.size(); at = lower.find('\n', at)) {
        if (lower[at] == '\n') ++at;
        if (lower.compare(at, wanted.size(), wanted) == 0) return help.substr(at);
    }
    return {};
}

TEST_F(ProgramSwitches, EveryProgramAnswersItsHelpAndRefusesAnUnknownSwitch) {
    const std::set<std::string> programs = zek_test::package_programs();
    ASSERT_FALSE(programs.empty()) << zek_test::program_folder();
    // Without a display, and with a toolkit that could open windows for no one.
    const std::pair<const char*, std::vector<std::pair<std::string, std::string>>> displays[] = {
        {"no display", {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}}},
        {"offscreen toolkit", {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", "offscreen"}}},
    };
    for (const std::string& program : programs) {
        Words words = EVERY_PROGRAM;
        if (const auto own = OWN_FORM.find(program); own != OWN_FORM.end()) {
            words.help.insert(words.help.end(), own->second.help.begin(), own->second.help.end());
            words.unknown.insert(words.unknown.end(), own->second.unknown.begin(), own->second.unknown.end());
        }
        for (const auto& [display, variables] : displays) {
            std::string usage;
            for (const std::string& word : words.help) {
                SCOPED_TRACE(program + " " + word + " (" + display + ")");
                const SwitchRun r = run(program, word, variables);
                ASSERT_TRUE(r.exited) << "still running: a window or a box waits";
                EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
                EXPECT_EQ(r.err, "");
                const std::string part = usage_part(r.out, program);
                EXPECT_NE(part, "") << "no line \"usage: " << program << "\" in:\n" << r.out;
                if (usage.empty()) usage = part;
                EXPECT_EQ(part, usage) << "every help switch gives the same usage";
                EXPECT_EQ(r.left, std::vector<std::string>{});
            }
            for (const std::string& word : words.unknown) {
                SCOPED_TRACE(program + " " + word + " (" + display + ")");
                const SwitchRun r = run(program, word, variables);
                ASSERT_TRUE(r.exited) << "still running: a window or a box waits";
                EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
                EXPECT_EQ(r.out, "");
                // In the words every program uses.
                EXPECT_EQ(r.err.rfind(program + ": unknown switch \"" + word + "\"\n", 0), 0u)
                    << "the refused word is named:\n"
                    << r.err;
                EXPECT_FALSE(usage.empty());
                EXPECT_NE(r.err.find(usage), std::string::npos) << "with the usage:\n" << r.err;
                EXPECT_EQ(r.left, std::vector<std::string>{});
            }
        }
    }
}

}  // namespace
