/*
 * Runs small shell scripts as child processes and checks how they are found, started, limited,
 * ended and reported, and tests the splitting and quoting of command lines by itself. ProcessTest
 * supplies a temporary program folder and a second folder put first on PATH; script() fills them
 * and read() fetches what a script wrote. ProcessRunTest adds a script that waits with a helper
 * until a file named "go" appears, so the test decides when the child may end. Scripts hand over
 * their process ids through files, and the ids are then looked up under /proc.
 */
#include "platform/process.h"

#include "platform/file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::ProcessResult;
using Words = std::vector<std::string>;

// The cases pin down quoting: single quotes keep everything literally, while in double quotes a
// backslash escapes a quote or another backslash but stays in front of the n. Adjacent pieces join
// into one word, so a'b c'd gives "ab cd". A pair of quotes with nothing between them is an empty
// word, whereas an empty line has no words and still counts as read.
TEST(SplitCommandLine, ReadsWordsAsAShellWouldWithoutExpandingAnything) {
    struct Case {
        const char* command;
        Words words;
    };
    const Case cases[] = {
        {"mpasmwin.exe /aINHX8M /p16F877 /rHEX /w2 /q", {"mpasmwin.exe", "/aINHX8M", "/p16F877", "/rHEX", "/w2", "/q"}},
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
    // In the third command the backslash escapes the last quote, so the string opened before
    // "file" is still open at the end. The fourth ends in a backslash with nothing left to escape.
    for (const char* command : {"tool 'file", "tool \"file", "tool \"file\\\"", "tool file\\"}) {
        std::string problem;
        EXPECT_FALSE(platform::split_command_line(command, &problem).has_value()) << command;
        EXPECT_FALSE(problem.empty()) << command;
    }
}

// Each test gets its own folder tree, and PATH is changed for the whole test process in between.
// Tests that use this fixture therefore must not run side by side in one process.
class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = platform::make_temporary_folder("platform-process-");
        ASSERT_FALSE(m_dir.empty());
        ASSERT_TRUE(platform::make_folders(m_dir + "/bin"));
        // The blank in the folder's name makes the search and the start cope with paths that would
        // fall apart if they were split into words.
        ASSERT_TRUE(platform::make_folders(m_dir + "/on path"));
        const char* path = std::getenv("PATH");
        // The text is copied before setenv runs, because the pointer from getenv may no longer
        // hold the old value afterwards. The old PATH stays behind the test's folder, so scripts
        // still find tools such as sleep.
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
        // The first line names the interpreter, so the file can be started directly as a program
        // once its mode allows it. With runnable false the mode is 0644, which has no execute bit
        // for anyone.
        EXPECT_TRUE(platform::write_whole_file(full, "#!/bin/sh\n" + body + "\n"));
        ::chmod(full.c_str(), runnable ? 0755 : 0644);
        return full;
    }
    std::string bin() const { return m_dir + "/bin"; }
    std::string read(const std::string& name) const {
        std::string text;
        // The result of the read is not checked, since number_in() calls this repeatedly while the
        // file may not be there yet.
        platform::read_whole_file(m_dir + "/" + name, text);
        return text;
    }

    std::string m_dir;
    std::string m_old_path;
};

// A process that has ended and been reaped no longer runs; this one does,
// and so does the first process of the machine, which belongs to another
// user when the tests do not run as root.
TEST(ProcessRunning, TellsALiveProcessFromAnEndedOne) {
    EXPECT_TRUE(platform::process_running(static_cast<int>(::getpid())));
    EXPECT_TRUE(platform::process_running(1));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, so it neither runs the exit handlers nor flushes the output
    // buffers it inherited from the test program.
    if (child == 0) ::_exit(0);
    int status = 0;
    // Reaping has to come before the check: until then the ended child stays in the process table
    // as a zombie and its id still exists.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_FALSE(platform::process_running(static_cast<int>(child)));
    // For kill(), 0 means the caller's own process group and -1 means every process it may signal.
    // Passed straight on, either value would look like a living process, so both must be answered
    // as not running.
    EXPECT_FALSE(platform::process_running(0));
    EXPECT_FALSE(platform::process_running(-1));
}

// The same name is placed in both folders, so the path returned shows which one was searched
// first. The names differ in their ending, its case and the execute bit to separate the rules from
// each other.
TEST_F(ProcessTest, FindsAProgramWithoutItsExeEndingInTheProgramFolderFirst) {
    const std::string in_bin = script("bin/asm", "true");
    const std::string on_path = script("on path/asm", "true");
    const std::string exe_on_path = script("on path/tool.EXE", "true");
    const std::string only_on_path = script("on path/other", "true");
    // This copy lies in the program folder but has no execute bit, so the search must go on to the
    // one on PATH.
    script("bin/plain", "true", false);
    const std::string plain_on_path = script("on path/plain", "true");

    struct Case {
        std::string name;
        std::string found;
    };
    const Case cases[] = {
        {"asm.exe", in_bin},  // the ending dropped, the program folder before PATH
        {"asm", in_bin},
        {"ASM.Exe", ""},  // only the ending is read without regard to case
        {"asm.EXE", in_bin},
        {"tool.EXE", exe_on_path},  // no "tool": the name as written
        {"other.exe", only_on_path},
        {"plain", plain_on_path},  // a file that cannot be run is passed over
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
    // $$ is the shell's own id, so the direct child itself dies of the signal, not a process below
    // it.
    script("bin/crashes", "kill -SEGV $$");
    // With exec the sleep takes over the shell's process, so the time limit acts on the sleeping
    // program itself and no second process is left over.
    script("bin/sleeps", "exec sleep 10");
    // Only the program that never ends gets the short limit: on a loaded
    // machine a shell may take longer than that to start and exit.
    struct Case {
        Words argv;
        int timeout_ms;
        ProcessResult::Outcome outcome;
        int exit_code;
        int signal;
        const char* description;
    };
    // The fields that do not apply have fixed values: the exit code is -1 unless the program
    // exited, and the signal is 0 unless a signal ended it. A run that hits its limit reports
    // signal 0 as well, so the outcome has to be looked at first.
    const Case cases[] = {
        {{"exits"}, 60000, ProcessResult::Outcome::Exited, 3, 0, "exit code 3"},
        {{"crashes.exe"}, 60000, ProcessResult::Outcome::Signalled, -1, 11, "signal 11 (Segmentation fault)"},
        {{"sleeps"}, 200, ProcessResult::Outcome::TimedOut, -1, 0, "not ended after 200 ms"},
        {{"no-such-program"},
         200,
         ProcessResult::Outcome::NotStarted,
         -1,
         0,
         "not started: no program of that name in the program folder or on PATH"},
    };
    for (const Case& c : cases) {
        platform::ProcessOptions limited;
        limited.timeout_ms = c.timeout_ms;
        const ProcessResult r = platform::run_process(c.argv, limited, bin());
        EXPECT_EQ(r.outcome, c.outcome) << c.argv[0];
        EXPECT_EQ(r.exit_code, c.exit_code) << c.argv[0];
        EXPECT_EQ(r.signal, c.signal) << c.argv[0];
        // The limit is passed in again because the text for a timeout quotes it: 200 gives "not
        // ended after 200 ms".
        EXPECT_EQ(platform::describe_process_end(r, limited.timeout_ms), c.description) << c.argv[0];
    }
}

// The command line is split into words, but the added words must reach the program untouched. They
// contain blanks, both kinds of quote, a dollar sign, a semicolon and a star, so a trip through a
// shell would show up in the output.
TEST_F(ProcessTest, AddedWordsStayOneArgumentEachAndOutputGoesToTheFile) {
    // Prints its folder and each argument on a line of its own, on both streams.
    script("bin/args", "pwd; for a in \"$@\"; do echo \"[$a]\"; done; echo err >&2");
    ASSERT_TRUE(platform::make_folders(m_dir + "/work here"));
    platform::ProcessOptions options;
    options.folder = m_dir + "/work here";
    options.output_file = m_dir + "/out.txt";

    const ProcessResult r = platform::run_command_line("args.exe /p16F84 'two words'",
                                                       {"/a b/x y.asm", "it's \"quoted\" $HOME;*"}, options, bin());
    ASSERT_EQ(r.outcome, ProcessResult::Outcome::Exited) << r.problem;
    EXPECT_EQ(r.exit_code, 0);
    // The first line is the working folder, which proves that options.folder took effect. The line
    // from the error stream follows the arguments because the script writes it last and both
    // streams go to the one file.
    EXPECT_EQ(read("out.txt"), m_dir +
                                   "/work here\n[/p16F84]\n[two words]\n[/a b/x y.asm]\n"
                                   "[it's \"quoted\" $HOME;*]\nerr\n");
}

TEST_F(ProcessTest, TheChildSeesTheVariablesTheOptionsSetOverTheCallersOwn) {
    script("bin/env", "echo \"$ZEK_PROCESS_SET|$ZEK_PROCESS_KEPT|$ZEK_PROCESS_NEW\"");
    ::setenv("ZEK_PROCESS_SET", "caller", 1);
    ::setenv("ZEK_PROCESS_KEPT", "caller too", 1);
    platform::ProcessOptions options;
    options.output_file = m_dir + "/out.txt";
    // The first name replaces a value the caller has, and the second is new to the child. Its
    // value contains a blank and an equals sign, which must not be taken for the end of the name.
    options.environment = {{"ZEK_PROCESS_SET", "child"}, {"ZEK_PROCESS_NEW", "a b=c"}};

    // Both variables are removed again right after the run, before the assertions, since a failed
    // ASSERT would leave the test early and pass them on to later tests.
    const ProcessResult r = platform::run_process({"env"}, options, bin());
    ::unsetenv("ZEK_PROCESS_SET");
    ::unsetenv("ZEK_PROCESS_KEPT");
    ASSERT_EQ(r.outcome, ProcessResult::Outcome::Exited) << r.problem;
    EXPECT_EQ(read("out.txt"), "child|caller too|a b=c\n");
}

TEST_F(ProcessTest, ACommandLineThatCannotBeReadStartsNothing) {
    // The script leaves this file behind if it ever runs, so its absence proves that nothing was
    // started, beyond what the returned outcome says.
    const std::string marker = m_dir + "/ran";
    script("bin/touches", "touch '" + marker + "'");
    // An extra word is passed along on purpose: with an empty command line, "x.asm" must not move
    // up and become the program's name.
    for (const char* command : {"", "   ", "touches 'open"}) {
        const ProcessResult r = platform::run_command_line(command, {"x.asm"}, {}, bin());
        EXPECT_EQ(r.outcome, ProcessResult::Outcome::NotStarted) << command;
        EXPECT_FALSE(r.problem.empty()) << command;
    }
    EXPECT_FALSE(platform::file_exists(marker));
    platform::ProcessOptions missing_folder;
    // Here the program exists and the line can be read, so the working folder is the one thing
    // that prevents the start. The script must not run in the caller's folder instead.
    missing_folder.folder = m_dir + "/no such folder";
    EXPECT_EQ(platform::run_command_line("touches", {}, missing_folder, bin()).outcome,
              ProcessResult::Outcome::NotStarted);
    EXPECT_FALSE(platform::file_exists(marker));
}

}  // namespace

namespace {

// Quoting is tested by its effect, not by its form: whatever quote_for_command_line() writes,
// split_command_line() must return exactly one word equal to the original. That covers the empty
// word, which needs quotes to exist at all, and words with a tab or a line end inside.
TEST(QuoteForCommandLine, GivesBackEachWordThroughTheSplitter) {
    const Words words = {"plain", "/a/b-c_d.e",  "-PPIC%p", "two words", "",    "it's",  "$HOME",    "a;b",
                         "*.asm", "back\\slash", "\"dq\"",  "tab\there", "`x`", "~user", "new\nline"};
    for (const std::string& word : words) {
        const std::optional<Words> back = platform::split_command_line(platform::quote_for_command_line(word));
        ASSERT_TRUE(back.has_value()) << word;
        EXPECT_EQ(*back, Words{word}) << platform::quote_for_command_line(word);
    }
    // Words a shell would take as they are stay readable.
    EXPECT_EQ(platform::join_command_line({"/bin/zekw", "-vs12", "-PPIC16F84", "a b.c"}),
              "/bin/zekw -vs12 -PPIC16F84 'a b.c'");
}

// Whether a process of that id is still there (a zombie is not).
bool alive(int pid) {
    std::string stat;
    if (!platform::read_whole_file("/proc/" + std::to_string(pid) + "/stat", stat)) return false;
    // The stat line reads like "42 (name) S 1 ...", and the name may itself contain brackets or
    // blanks. The search therefore runs from the end; the state letter stands two characters after
    // the last bracket, past one blank.
    const std::size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

class ProcessRunTest : public ProcessTest {
protected:
    // A script that writes its id into "pid" and that of a helper it starts
    // into "helper", then waits for the helper, which runs until "go" exists
    // (at most 30 s) and then exits with the code given.
    void waiting_script(int code) {
        // The helper is a subshell in the background, and $! is its id. It looks for "go" up to
        // 3000 times with 0.01 s between, which makes the 30 s. "wait $!" returns the helper's
        // exit code and "exit $?" passes it on, so the code given reaches the ProcessRun through
        // both processes.
        script("bin/waits", "echo $$ > '" + m_dir +
                                "/pid'\n"
                                "( i=0; while [ ! -e '" +
                                m_dir +
                                "/go' ] && [ $i -lt 3000 ]; do sleep 0.01; i=$((i+1)); done;"
                                " exit " +
                                std::to_string(code) +
                                " ) &\n"
                                "echo $! > '" +
                                m_dir + "/helper'\nwait $!\nexit $?");
    }
    // The number a script wrote into the file, once it is there (at most
    // some 30 s, however loaded the machine).
    int number_in(const std::string& name) {
        std::string text;
        // The shell creates the file before echo writes into it, so an empty file counts as not
        // yet written. 30000 rounds of 1 ms make up the 30 s.
        for (int i = 0; i < 30000 && (text = read(name)).empty(); ++i) ::usleep(1000);
        // atoi stops at the line end that echo added, and it turns a text that stayed empty into
        // 0.
        return std::atoi(text.c_str());
    }
};

TEST_F(ProcessRunTest, ReturnsAtOnceAndReportsTheEndFromItsWaiter) {
    waiting_script(4);
    // Both variables live outside the block because the completion writes them from another thread
    // and may do so until the run is destroyed. Reading them after the block needs no lock for the
    // same reason.
    std::optional<ProcessResult> reported;
    std::thread::id reporter;
    {
        platform::ProcessOptions options;
        options.timeout_ms = 30000;
        platform::ProcessRun run({"waits.exe"}, options, bin(), [&](const ProcessResult& r) {
            reported = r;
            reporter = std::this_thread::get_id();
        });
        ASSERT_TRUE(run.started());
        EXPECT_FALSE(run.result().has_value());  // the child waits for "go", the caller does not
        ASSERT_TRUE(alive(number_in("pid")));
        // Creating "go" lets the helper exit with 4. Up to this point the child could not end by
        // itself, so the empty result above does not depend on timing.
        ASSERT_TRUE(platform::write_whole_file(m_dir + "/go", ""));

        const ProcessResult r = run.wait();
        EXPECT_EQ(r.outcome, ProcessResult::Outcome::Exited);
        EXPECT_EQ(r.exit_code, 4);
        run.cancel();  // too late: nothing changes
        ASSERT_TRUE(run.result().has_value());
        EXPECT_EQ(run.result()->exit_code, 4);
        EXPECT_FALSE(run.result()->cancelled);
    }
    // The completion has come by the time the run is destroyed, from the waiter.
    ASSERT_TRUE(reported.has_value());
    EXPECT_EQ(reported->exit_code, 4);
    EXPECT_NE(reporter, std::this_thread::get_id());
}

// Both ways of ending are checked against the script and against the helper below it. Ending only
// the direct child would leave the helper running until its own 30 s are over.
TEST_F(ProcessRunTest, CancelAndTheTimeLimitEndTheChildWithTheHelpersItStarted) {
    struct Case {
        const char* what;
        int timeout_ms;
        bool cancel;
        ProcessResult::Outcome outcome;
        const char* description;
    };
    const Case cases[] = {
        {"cancelled", -1, true, ProcessResult::Outcome::Signalled, "ended on request"},
        {"timed out", 300, false, ProcessResult::Outcome::TimedOut, "not ended after 300 ms"},
    };
    for (const Case& c : cases) {
        waiting_script(0);
        // The id files of the case before must go, or number_in() would return at once with the
        // ids of processes that have already ended.
        platform::remove_file(m_dir + "/pid");
        platform::remove_file(m_dir + "/helper");
        platform::ProcessOptions options;
        options.timeout_ms = c.timeout_ms;
        int completions = 0;
        std::optional<ProcessResult> reported;
        {
            platform::ProcessRun run({"waits"}, options, bin(), [&](const ProcessResult& r) {
                ++completions;
                reported = r;
            });
            ASSERT_TRUE(run.started()) << c.what;
            const int pid = number_in("pid");
            const int helper = number_in("helper");
            // Both must be seen alive first; otherwise the later checks that they are gone would
            // prove nothing.
            ASSERT_TRUE(alive(pid) && alive(helper)) << c.what;
            if (c.cancel) run.cancel();
            const ProcessResult r = run.wait();
            EXPECT_EQ(r.outcome, c.outcome) << c.what;
            // A cancelled child is also reported as Signalled, so this flag is what tells a
            // requested end from a crash. It also selects the text "ended on request".
            EXPECT_EQ(r.cancelled, c.cancel) << c.what;
            EXPECT_EQ(platform::describe_process_end(r, c.timeout_ms), c.description) << c.what;
            // The script's own process is checked without a retry, because wait() may return only
            // once the child has ended.
            EXPECT_FALSE(alive(pid)) << c.what;
            // The helper was killed with its group; it may linger a moment as a zombie.
            for (int i = 0; i < 30000 && alive(helper); ++i) ::usleep(1000);
            EXPECT_FALSE(alive(helper)) << c.what;
        }
        // Checked after the block, when the run is gone, so a second completion during destruction
        // would be counted too.
        EXPECT_EQ(completions, 1) << c.what;
        ASSERT_TRUE(reported.has_value()) << c.what;
        EXPECT_EQ(reported->outcome, c.outcome) << c.what;
    }
}

TEST_F(ProcessRunTest, DestroyingARunningRunEndsItsChild) {
    waiting_script(0);
    int pid = 0;
    {
        platform::ProcessRun run({"waits"}, {}, bin());
        ASSERT_TRUE(run.started());
        // Reading the id waits until the script is really running, so the run is destroyed with a
        // live child and not in the middle of a start.
        pid = number_in("pid");
        ASSERT_TRUE(alive(pid));
    }
    // There is no waiting loop here: the destructor itself must not return before the child has
    // ended.
    EXPECT_FALSE(alive(pid));
}

// A failed start is known as soon as the constructor returns. result() is filled, wait() returns
// the same reason, cancel() has nothing to do, and the completion stays uncalled because no child
// ever ended.
TEST_F(ProcessRunTest, AProgramThatCannotStartGivesItsReasonAndNoCompletion) {
    bool called = false;
    platform::ProcessRun run({"no-such-program"}, {}, bin(), [&](const ProcessResult&) { called = true; });
    EXPECT_FALSE(run.started());
    ASSERT_TRUE(run.result().has_value());
    EXPECT_EQ(run.result()->outcome, ProcessResult::Outcome::NotStarted);
    EXPECT_EQ(run.wait().problem, "no program of that name in the program folder or on PATH");
    run.cancel();
    EXPECT_FALSE(called);
}

}  // namespace

namespace {

// Takes the id as text, as the pid file delivers it, and does not need to turn it into a number
// for the path.
bool process_alive(const std::string& pid) {
    std::string state;
    if (!platform::read_whole_file("/proc/" + pid + "/stat", state)) return false;
    // A zombie has ended already.
    const std::size_t close = state.rfind(')');
    return close != std::string::npos && state.compare(close + 2, 1, "Z") != 0;
}

}  // namespace

// A tool starts with the signals' default dispositions, whatever its caller
// set for itself: with SIGXFSZ ignored in the caller, a tool that writes past
// the file size limit is still ended by it rather than cutting its output.
TEST_F(ProcessTest, AChildStartsWithTheDefaultSignalDispositions) {
    // Ignored signals stay ignored across exec, so without a reset the shell's kill would have no
    // effect and the script would reach "exit 0". The outcome would then be Exited instead of
    // Signalled.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    const auto old_pipe = std::signal(SIGPIPE, SIG_IGN);
    const ProcessResult r = platform::run_process({"/bin/sh", "-c", "kill -XFSZ $$; exit 0"}, {}, "");
    // The second signal goes through ProcessRun, so both ways of starting a program are covered.
    platform::ProcessRun run({"/bin/sh", "-c", "kill -PIPE $$; exit 0"}, {}, "");
    const ProcessResult piped = run.wait();
    // The handlers are set back before the expectations, so that a failure cannot leave the test
    // program ignoring these signals.
    std::signal(SIGXFSZ, old_handler);
    std::signal(SIGPIPE, old_pipe);
    EXPECT_EQ(r.outcome, ProcessResult::Outcome::Signalled);
    EXPECT_EQ(r.signal, SIGXFSZ);
    EXPECT_EQ(piped.outcome, ProcessResult::Outcome::Signalled);
    EXPECT_EQ(piped.signal, SIGPIPE);
}

// A tool ends with the program that started it, even one killed outright.
TEST_F(ProcessTest, AToolEndsWithAProgramThatIsKilled) {
    const std::string pid_file = m_dir + "/pid";
    // The forked process plays the program that gets killed. SIGKILL gives it no chance to run a
    // destructor or a handler, so the tool's end must not depend on any code of its starter
    // running at that moment.
    const pid_t program = ::fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        // exec keeps the process id, so the number written by $$ is also that of the sleep.
        platform::ProcessRun run({"/bin/sh", "-c", "echo $$ > '" + pid_file + "'; exec sleep 60"}, {}, "");
        run.wait();
        ::_exit(0);
    }
    std::string tool;
    // The loop waits for the line end and not just for some text, because a number read half-way
    // would name another process. 5000 rounds of 2 ms allow at least 10 s.
    for (int i = 0; i < 5000 && (tool.empty() || tool.back() != '\n'); ++i) {
        platform::read_whole_file(pid_file, tool);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_FALSE(tool.empty());
    // The line end has to go, since the id becomes part of a path under /proc.
    tool.pop_back();
    EXPECT_TRUE(process_alive(tool));
    ::kill(program, SIGKILL);
    ::waitpid(program, nullptr, 0);
    bool gone = false;
    // The tool is not a child of this test, so waitpid cannot wait for it; its state is polled
    // instead.
    for (int i = 0; i < 5000 && !gone; ++i) {
        gone = !process_alive(tool);
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(gone) << "the tool " << tool << " outlived the program that started it";
    // After a failure the sleep is ended here, or it would outlive the test by up to a minute.
    if (!gone) ::kill(std::stoi(tool), SIGKILL);
}
