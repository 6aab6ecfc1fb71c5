#include "platform/process.h"

#include "platform/file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::ProcessResult;
using Words = std::vector<std::string>;

TEST(SplitCommandLine, ReadsWordsAsAShellWouldWithoutExpandingAnything) {
    struct Case {
        const char* command;
        Words words;
    };
    const Case cases[] = {
        {"mpasmwin.exe /aINHX8M /p16F877 /rHEX /w2 /q",
         {"mpasmwin.exe", "/aINHX8M", "/p16F877", "/rHEX", "/w2", "/q"}},
        {"  a \t b  ", {"a", "b"}},
        {"", {}},
        {" \t ", {}},
        {"tool 'my file.asm'", {"tool", "my file.asm"}},
        {"tool \"my file.asm\"", {"tool", "my file.asm"}},
        {"tool my\\ file.asm", {"tool", "my file.asm"}},
        {"a'b c'd", {"ab cd"}},
        {"'it''s'", {"its"}},
        {"\"say \\\"hi\\\" \\\\ \\n\"", {"say \"hi\" \\ \\n"}},
        {"'$HOME *.asm `x`' $HOME", {"$HOME *.asm `x`", "$HOME"}},
        {"''", {""}},
        {"a \"\" b", {"a", "", "b"}},
        {"c:\\\\tools\\\\asm.exe", {"c:\\tools\\asm.exe"}},
    };
    for (const Case& c : cases) {
        const std::optional<Words> words = platform::split_command_line(c.command);
        ASSERT_TRUE(words.has_value()) << c.command;
        EXPECT_EQ(*words, c.words) << c.command;
    }
}

TEST(SplitCommandLine, RefusesAnUnclosedQuoteOrATrailingBackslash) {
    for (const char* command : {"tool 'file", "tool \"file", "tool \"file\\\"", "tool file\\"}) {
        std::string problem;
        EXPECT_FALSE(platform::split_command_line(command, &problem).has_value()) << command;
        EXPECT_FALSE(problem.empty()) << command;
    }
}

class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = platform::make_temporary_folder("platform-process-");
        ASSERT_FALSE(m_dir.empty());
        ASSERT_TRUE(platform::make_folders(m_dir + "/bin"));
        ASSERT_TRUE(platform::make_folders(m_dir + "/on path"));
        const char* path = std::getenv("PATH");
        m_old_path = path ? path : "";
        ::setenv("PATH", (m_dir + "/on path:" + m_old_path).c_str(), 1);
    }
    void TearDown() override {
        ::setenv("PATH", m_old_path.c_str(), 1);
        platform::remove_folder_tree(m_dir);
    }

    // A shell script of that name and body, runnable unless told otherwise.
    std::string script(const std::string& path, const std::string& body, bool runnable = true) {
        const std::string full = m_dir + "/" + path;
        EXPECT_TRUE(platform::write_whole_file(full, "#!/bin/sh\n" + body + "\n"));
        ::chmod(full.c_str(), runnable ? 0755 : 0644);
        return full;
    }
    std::string bin() const { return m_dir + "/bin"; }
    std::string read(const std::string& name) const {
        std::string text;
        platform::read_whole_file(m_dir + "/" + name, text);
        return text;
    }

    std::string m_dir;
    std::string m_old_path;
};

TEST_F(ProcessTest, FindsAProgramWithoutItsExeEndingInTheProgramFolderFirst) {
    const std::string in_bin = script("bin/asm", "true");
    const std::string on_path = script("on path/asm", "true");
    const std::string exe_on_path = script("on path/tool.EXE", "true");
    const std::string only_on_path = script("on path/other", "true");
    script("bin/plain", "true", false);
    const std::string plain_on_path = script("on path/plain", "true");

    struct Case {
        std::string name;
        std::string found;
    };
    const Case cases[] = {
        {"asm.exe", in_bin},           // the ending dropped, the program folder before PATH
        {"asm", in_bin},
        {"ASM.Exe", ""},               // only the ending is read without regard to case
        {"asm.EXE", in_bin},
        {"tool.EXE", exe_on_path},     // no "tool": the name as written
        {"other.exe", only_on_path},
        {"plain", plain_on_path},      // a file that cannot be run is passed over
        {"missing.exe", ""},
        {"", ""},
        {bin() + "/asm.exe", in_bin},  // a path is tried as it is, ending dropped first
        {m_dir + "/on path/other", only_on_path},
        {m_dir + "/nowhere/asm", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::find_program(c.name, bin()), c.found) << c.name;
}

TEST_F(ProcessTest, TellsHowTheProgramEnded) {
    script("bin/exits", "exit 3");
    script("bin/crashes", "kill -SEGV $$");
    script("bin/sleeps", "exec sleep 10");
    platform::ProcessOptions limited;
    limited.timeout_ms = 200;

    struct Case {
        Words argv;
        ProcessResult::Outcome outcome;
        int exit_code;
        int signal;
        const char* description;
    };
    const Case cases[] = {
        {{"exits"}, ProcessResult::Outcome::Exited, 3, 0, "exit code 3"},
        {{"crashes.exe"}, ProcessResult::Outcome::Signalled, -1, 11, "signal 11 (Segmentation fault)"},
        {{"sleeps"}, ProcessResult::Outcome::TimedOut, -1, 0, "not ended after 200 ms"},
        {{"no-such-program"}, ProcessResult::Outcome::NotStarted, -1, 0,
         "not started: no program of that name in the program folder or on PATH"},
    };
    for (const Case& c : cases) {
        const ProcessResult r = platform::run_process(c.argv, limited, bin());
        EXPECT_EQ(r.outcome, c.outcome) << c.argv[0];
        EXPECT_EQ(r.exit_code, c.exit_code) << c.argv[0];
        EXPECT_EQ(r.signal, c.signal) << c.argv[0];
        EXPECT_EQ(platform::describe_process_end(r, limited.timeout_ms), c.description) << c.argv[0];
    }
}

TEST_F(ProcessTest, AddedWordsStayOneArgumentEachAndOutputGoesToTheFile) {
    // Prints its folder and each argument on a line of its own, on both streams.
    script("bin/args", "pwd; for a in \"$@\"; do echo \"[$a]\"; done; echo err >&2");
    ASSERT_TRUE(platform::make_folders(m_dir + "/work here"));
    platform::ProcessOptions options;
    options.folder = m_dir + "/work here";
    options.output_file = m_dir + "/out.txt";

    const ProcessResult r = platform::run_command_line(
        "args.exe /p16F84 'two words'", {"/a b/x y.asm", "it's \"quoted\" $HOME;*"}, options, bin());
    ASSERT_EQ(r.outcome, ProcessResult::Outcome::Exited) << r.problem;
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(read("out.txt"), m_dir + "/work here\n[/p16F84]\n[two words]\n[/a b/x y.asm]\n"
                                        "[it's \"quoted\" $HOME;*]\nerr\n");
}

TEST_F(ProcessTest, ACommandLineThatCannotBeReadStartsNothing) {
    const std::string marker = m_dir + "/ran";
    script("bin/touches", "touch '" + marker + "'");
    for (const char* command : {"", "   ", "touches 'open"}) {
        const ProcessResult r = platform::run_command_line(command, {"x.asm"}, {}, bin());
        EXPECT_EQ(r.outcome, ProcessResult::Outcome::NotStarted) << command;
        EXPECT_FALSE(r.problem.empty()) << command;
    }
    EXPECT_FALSE(platform::file_exists(marker));
    platform::ProcessOptions missing_folder;
    missing_folder.folder = m_dir + "/no such folder";
    EXPECT_EQ(platform::run_command_line("touches", {}, missing_folder, bin()).outcome,
              ProcessResult::Outcome::NotStarted);
    EXPECT_FALSE(platform::file_exists(marker));
}

}  // namespace
