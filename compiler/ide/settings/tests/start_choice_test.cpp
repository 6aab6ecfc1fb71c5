// zekw's entry: which command lines open the development environment and
// which go to the command-line compiler, and when there is no display.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "compiler/ide/settings/ide_start.h"
#include "pic_harness.h"
#include "platform/process.h"
#include "test_support.h"

namespace {

class StartChoice : public zek_test::ReporterFixture {};

TEST_F(StartChoice, FollowsTheStartTable) {
    for (const char* name : {"main.c", "prog.zek", "PROG.ZEK", "Prog.Zek", "prog.zeK", "mixed.zEk", "a b;c.c"})
        zek_test::write_file(dir() + "/" + name, "x");
    std::filesystem::create_directories(dir() + "/folder.c");
    const std::string d = dir() + "/";
    struct Case {
        std::string line;
        bool environment;
        std::string start_file;
    };
    const Case cases[] = {
        {"", true, ""},
        {d + "main.c", true, d + "main.c"},
        {"main.c", true, "main.c"},                   // relative to the current folder
        {"\"" + d + "main.c\"", true, d + "main.c"},  // quoted: first and last character dropped
        {"\"" + d + "main.cX", true, d + "main.c"},   // whatever the last character is
        {"\"", false, ""},
        {d + "a b;c.c", true, d + "a b;c.c"},    // blanks and ';' in the one name
        {d + "missing.c", false, ""},            // a source that does not exist is compiled
        {d + "prog.zek", true, d + "prog.zek"},  // a project file opens as the project
        {d + "PROG.ZEK", true, d + "PROG.ZEK"},
        {d + "missing.zek", false, ""},                     // refused by the compiler (project_input_refusal)
        {d + "mixed.zEk", true, d + "mixed.zEk"},           // other case mixes open as text
        {"-p PIC16F84 " + d + "main.c", false, ""},         // switches and inputs
        {d + "folder.c", false, ""},                        // a folder is no file
        {d + "main.c" + std::string(600, ' '), false, ""},  // longer than a start path
    };
    for (const Case& c : cases) {
        CStartChoice choice = choose_start(c.line);
        EXPECT_EQ(choice.opens_environment, c.environment) << c.line;
        EXPECT_EQ(choice.start_file, c.start_file) << c.line;
    }
}

TEST_F(StartChoice, TheCompilerRefusesAProjectFile) {
    const std::string refusal = "zekw: 'p1.zek' is a project: open it in the development environment";
    EXPECT_EQ(project_input_refusal({"p1.zek"}), refusal);
    EXPECT_EQ(project_input_refusal({"-pPIC16F84", "main.c", "p1.zek"}), refusal);
    EXPECT_EQ(project_input_refusal({"P1.ZEK"}), "zekw: 'P1.ZEK' is a project: open it in the development environment");
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"main.c"}, {"-oout.zek", "main.c"}, {"mixed.zEk"}, {}})
        EXPECT_EQ(project_input_refusal(words), "") << (words.empty() ? "" : words.back());
}

TEST_F(StartChoice, NeedsADisplayOfSomeKind) {
    struct Case {
        const char* display;
        const char* wayland;
        const char* qpa;
        bool available;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, false},    {"", "", "", false},
        {":0", nullptr, nullptr, true},        {nullptr, "wayland-0", nullptr, true},
        {nullptr, nullptr, "offscreen", true},
    };
    for (const Case& c : cases) EXPECT_EQ(display_available(c.display, c.wayland, c.qpa), c.available);
}

}  // namespace

namespace {

struct ProgramRun {
    int exit_code = -1;
    std::string output;
};

// Runs zekw with the display given (none when empty) in dir, standard error
// and output together. An empty variable names no display, just as an unset one.
ProgramRun run_zekw_without_display(const std::string& dir, const std::string& args, const std::string& display = "") {
    std::vector<std::string> argv = {ZEK_BIN_DIR "/zekw"};
    const std::optional<std::vector<std::string>> words = platform::split_command_line(args);
    if (words) argv.insert(argv.end(), words->begin(), words->end());
    const zek_test::ToolRun run = zek_test::run_tool(
        argv, dir, std::chrono::minutes(1), {{"DISPLAY", display}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}});
    return {run.exit_code, run.output};
}

TEST_F(StartChoice, WithoutADisplayTheEnvironmentSaysSoAndFails) {
    zek_test::write_file(dir() + "/main.c", "void main() {}\n");
    const std::string switches = "; \"zekw -?\" lists the command-line compiler's switches\n";
    for (const char* args : {"", "main.c"}) {
        ProgramRun run = run_zekw_without_display(dir(), args);
        EXPECT_EQ(run.exit_code, 1) << args;
        EXPECT_EQ(run.output,
                  "zekw: the development environment needs a display (DISPLAY and WAYLAND_DISPLAY are "
                  "not set)" +
                      switches)
            << args;
    }
    // A display that is named but does not answer is named in the message.
    ProgramRun unreachable = run_zekw_without_display(dir(), "", ":7931");
    EXPECT_EQ(unreachable.exit_code, 1);
    EXPECT_EQ(unreachable.output,
              "zekw: the development environment needs a display (DISPLAY \":7931\" cannot be reached)" + switches);
    // The command-line compiler needs no display.
    ProgramRun compiled = run_zekw_without_display(dir(), "-PPIC16F84 main.c");
    EXPECT_EQ(compiled.output.find("no display"), std::string::npos) << compiled.output;
    EXPECT_TRUE(std::filesystem::exists(dir() + "/main.asm")) << compiled.output;
}

}  // namespace
