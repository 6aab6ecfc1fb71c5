/*
 * Runs flowchart tool chains from compiler to programmer and checks how each run ends, what it
 * tells the user, and which tools got which arguments. Most fixture tests put shell scripts in
 * place of the tools; the scripts append to a shared log, which the tests read back after the run.
 * A run posts its steps to a queued host, and run_to_end delivers them on the test's thread until
 * the finish callback has fired. Later tests start the real setup and compile programs as
 * processes and judge them by exit code, output text and files. The last group calls the helper
 * functions directly with small tables.
 */
#include "tessarin/document/tool_runs.h"

#include "testsupport/pic_harness.h"
#include "testsupport/test_support.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/simulated_pic.h"
#include "tessarin/document/calculation_cmd.h"
#include "tessarin/document/document.h"
#include "tessarin/document/expr_parser.h"
#include "tessarin/document/requests.h"
#include "tessarin/document/tests/queued_tool_run_host.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <fcntl.h>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using tessarin::ToolRun;
using tessarin::ToolRunRequest;
using End = ToolRun::End;
using Goal = ToolRunRequest::Goal;
using Words = std::vector<std::string>;
using platform::ProcessResult;
using zek_test::read_file;
using zek_test::write_file;

// The system's texts as the messages must show them.
const std::string COMPILE_ERRORS_BEFORE =
    "Tessarin was unable to compile the flowchart's C code due to the following errors:\n";
// The compile failure message is the text before, then the error lines or the no-information text,
// then this text. The assembler's message has no such tail, which is why the expected texts below
// differ in shape.
const std::string COMPILE_ERRORS_AFTER =
    "\n\nIf your flowchart contains C code, please review this carefully; otherwise the errors above say what to "
    "change in the flowchart.";
const std::string ASSEMBLE_ERRORS_BEFORE =
    "Tessarin was unable to assemble the ASM file due to the following errors:\n";
const std::string NO_INFORMATION = "No compilation error information is available.";
const std::string TRANSFER_FAILED =
    "Tessarin was unable to transfer the flowchart to the microcontroller. Check the programmer options and physical "
    "connections.";
// The line has to be the command as the run reports it, with the same quoting, so the tests build
// it with platform::join_command_line. The exception is a setting that cannot be split into words:
// that one is quoted just as the user wrote it.
std::string cannot_compile(const std::string& line) {
    return "Unable to compile C file using " + line + ". Check that the compiler location and options are correct.";
}
std::string cannot_assemble(const std::string& line) {
    return "Unable to assemble ASM file using " + line + ". Check that the assembler location and options are correct.";
}
std::string cannot_transfer(const std::string& line) {
    return "Unable to transfer the HEX file using " + line +
           ". Check that the programmer location and options are correct.";
}

using FakeHost = tool_run_test::QueuedToolRunHost;

// The end is empty until the finish callback has been called, so a run that never finished cannot
// be mistaken for one of the End values.
struct Outcome {
    std::optional<End> end;
    std::vector<std::string> messages;
};

// Runs to the end, delivering the posted steps, with the messages recorded.
Outcome run_to_end(const std::function<std::shared_ptr<ToolRun>(FakeHost&, ToolRun::Finished)>& start) {
    // The recorder is not handed to the run: messages land in it while it exists. It therefore has
    // to be created before the run starts and to outlive the delivery of the steps.
    RecordingRequests requests;
    FakeHost host;
    Outcome outcome;
    std::shared_ptr<ToolRun> run = start(host, [&](End how) { outcome.end = how; });
    // The finish callback writes to outcome from inside a delivered step, on this thread, so no
    // lock is needed around it. A run that posts nothing for 60 seconds fails here instead of
    // hanging the test.
    EXPECT_TRUE(host.deliver_until([&] { return outcome.end.has_value(); })) << "the run did not end";
    EXPECT_FALSE(run->running());
    outcome.messages = requests.messages;
    // A run may show messages but ask nothing else of the user: a log entry of another kind fails
    // the test, whichever test called this.
    for (const std::string& entry : requests.log) EXPECT_EQ(entry.rfind("message: ", 0), 0u) << entry;
    return outcome;
}

// Covers runs described by a request. The overload above takes any starter, which lets the tests
// of CompileToAsm and CompileToPic share the same delivery loop and checks.
Outcome run_to_end(const ToolRunRequest& request) {
    return run_to_end(
        [&](FakeHost& host, ToolRun::Finished finished) { return ToolRun::start(request, host, std::move(finished)); });
}

// Fake tools are shell scripts in a program folder; each writes its name and
// then every argument it got, one per line in brackets, into a log.
class ToolRunTest : public ::testing::Test {
protected:
    // Each test gets its own folders and its own registry: the two environment variables point the
    // machine and user registry at text files under the temporary folder. Child processes inherit
    // them, so the compile and setup programs see the same settings as the test. A value written
    // to the registry before this point would go elsewhere.
    void SetUp() override {
        m_program = m_root.path() + "/tool folder";
        // Each character here would change the command if a path passed through a shell unquoted:
        // the blank splits words, $HOME expands, the semicolon ends a command, the quotes open
        // strings and the star matches files.
        m_work = m_root.path() + "/work $HOME;'x' \"q\" *";
        ASSERT_TRUE(platform::make_folders(m_program));
        ASSERT_TRUE(platform::make_folders(m_work));
        write_file(c_file(), "void main() {}\n");
        ::setenv("ZEK_REGISTRY_MACHINE", (m_root.path() + "/hklm.txt").c_str(), 1);
        ::setenv("ZEK_REGISTRY_USER", (m_root.path() + "/hkcu.txt").c_str(), 1);
    }
    // The variables belong to the whole test process, so they are removed again; otherwise a later
    // test would look for its registry in this test's folder.
    void TearDown() override {
        ::unsetenv("ZEK_REGISTRY_MACHINE");
        ::unsetenv("ZEK_REGISTRY_USER");
    }

    // The script logs first and runs its body afterwards, so a tool that fails or is ended midway
    // still counts as having run. It appends, which keeps the tools in order in one log but also
    // means a test that runs several cases has to remove the log between them. For example, prog
    // called with -q and a b leaves the three lines prog, [-q] and [a b].
    void fake(const std::string& name, const std::string& body) {
        const std::string path = m_program + "/" + name;
        write_file(path, "#!/bin/sh\n{ echo '" + name + "'; for a in \"$@\"; do echo \"[$a]\"; done; } >> '" +
                             log_path() + "'\n" + body + "\n");
        ::chmod(path.c_str(), 0755);
    }
    std::string log_path() const { return m_root.path() + "/log"; }
    // No log file means that no fake has run, and reads as empty text.
    std::string log() const { return platform::file_exists(log_path()) ? read_file(log_path()) : ""; }
    // The tools that ran, in order.
    std::string ran() const {
        std::string names;
        std::size_t start = 0;
        const std::string text = log();
        while (start < text.size()) {
            const std::size_t end = text.find('\n', start);
            const std::string line = text.substr(start, end - start);
            // A line that does not begin with a bracket is a tool's name. This relies on arguments
            // without line breaks, since the second line of such an argument would be taken for a
            // name.
            if (!line.empty() && line[0] != '[') names += (names.empty() ? "" : " ") + line;
            start = end + 1;
        }
        return names;
    }
    // The arguments the named tool got.
    Words arguments_of(const std::string& tool) const {
        // Reads the block after the tool's first appearance in the log, so an earlier run's
        // arguments would be returned if the log had not been removed. A tool that is absent gives
        // a special word, which keeps "did not run" apart from the empty list of a tool called
        // without arguments.
        Words words;
        const std::string text = log();
        std::size_t at = text.find(tool + "\n");
        if (at == std::string::npos) return {"(did not run)"};
        at += tool.size() + 1;
        while (at < text.size() && text[at] == '[') {
            // The end is sought as a bracket followed by a line break, so a bracket inside an
            // argument does not cut it short. For the line [-q] at position 0 the end is 3, the
            // word is the two characters from 1, and the next line begins at 5.
            const std::size_t end = text.find("]\n", at);
            words.push_back(text.substr(at + 1, end - at - 1));
            at = end + 2;
        }
        return words;
    }

    std::string c_file() const { return m_work + "/chart.c"; }
    std::string base() const { return m_work + "/chart"; }

    // The base request that the tests change one field at a time. Here zekw and prog are bare
    // names to be found in program_folder, while the assembler is given by its full path, quoted
    // because the folder has a blank in its name. %p stands for the device, so /p%p becomes
    // /p16F84. The programmer prog is not the configurable one, velmo, so configuration words go
    // to the assembler unless a test changes that.
    ToolRunRequest request(Goal goal = Goal::Pic) const {
        ToolRunRequest r;
        r.goal = goal;
        r.c_file = c_file();
        r.device = "16F84";
        r.settings.compiler = "zekw -vs12 -PPIC%p";
        r.settings.include = "";
        r.settings.assembler = "'" + m_program + "/mpasmwin.exe'  /aINHX8M /p%p /rHEX /w2 /q";
        r.settings.programmer = "prog";
        r.config_programmer = "velmo";
        r.program_folder = m_program;
        r.timeout_ms = 30000;
        return r;
    }

    zek_test::TempFolder m_root;
    std::string m_program;  // where the fake tools are, a blank in its name
    std::string m_work;     // where the flowchart's files are: blanks, quotes and shell characters
};

// What the fakes do.
const char GOOD_COMPILER[] = "for a; do case \"$a\" in -o*) out=\"${a#-o}\";; esac; done; echo '; code' > \"$out\"";
// Writes the HEX file under the name the assembler adapter gives it.
const char GOOD_ASSEMBLER[] = "for a; do last=\"$a\"; done; echo ':00000001FF' > \"${last%.asm}.HEX\"";
// Takes the assembly path from the -o argument and writes fifteen lines with CR LF ends to the
// .err file beside it, but no assembly file. The message should then show ten of them with plain
// line ends and count the other five.
const char FIFTEEN_ERRORS[] =
    "for a; do case \"$a\" in -o*) out=\"${a#-o}\";; esac; done\n"
    "i=1; while [ $i -le 15 ]; do printf 'line %d\\r\\n' $i; i=$((i+1)); done > \"${out%.asm}.err\"; exit 1";

// Each row lets one step go wrong and checks the end, the message and which tools ran; the tools
// after the failing one must be absent from the log. Both conditions count: an output file with a
// bad exit code fails, and so does exit code 0 without an output file.
TEST_F(ToolRunTest, EachStepIsJudgedByItsExitCodeAndItsOutputFile) {
    const std::string asm_file = base() + ".asm";
    // Capital letters, because the fake assembler writes that name. The programmer has to be given
    // the name the file really has on disk, although the run's own name for it ends in .hex.
    const std::string hex_file = base() + ".HEX";
    const std::string ten_lines = "line 1\nline 2\nline 3\nline 4\nline 5\nline 6\nline 7\nline 8\nline 9\nline 10\n";
    // Only the program's name varies between rows, so the expected line shows that the switches,
    // the expanded device and both paths were reported as they would have been run.
    auto compiler_line = [&](const std::string& program) {
        return platform::join_command_line({program, "-vs12", "-PPIC16F84", "-o" + asm_file, c_file()});
    };
    const std::string assembler_line = platform::join_command_line(
        {m_program + "/mpasmwin.exe", "/aINHX8M", "/p16F84", "/rHEX", "/w2", "/q", asm_file});

    // The empty string has a double use: an empty script body points that tool's setting at a
    // program that does not exist, and an empty message means that nothing may be shown.
    struct Case {
        const char* what;
        Goal goal;
        std::string compiler;  // script body; empty: the setting names a program that is not there
        std::string assembler;
        std::string programmer;
        End end;
        std::string message;  // empty: none
        const char* ran;
    };
    // The last two rows concern file times. A HEX file dated years before the assembly ends the
    // run as Stopped, with no message and no transfer. In the final row the assembly is at .9 and
    // the HEX file at .1 of the same second; times count in whole seconds, so the HEX file passes
    // as current and the programmer runs.
    const Case cases[] = {
        {"all steps", Goal::Pic, GOOD_COMPILER, GOOD_ASSEMBLER, "exit 0", End::Done, "", "zekw mpasmwin.exe prog"},
        {"to ASM only", Goal::Asm, GOOD_COMPILER, GOOD_ASSEMBLER, "exit 0", End::Done, "", "zekw mpasmwin.exe"},
        {"no compiler", Goal::Pic, "", GOOD_ASSEMBLER, "exit 0", End::Failed, cannot_compile(compiler_line("no-zekw")),
         ""},
        {"ten lines of fifteen", Goal::Pic, FIFTEEN_ERRORS, GOOD_ASSEMBLER, "exit 0", End::Failed,
         COMPILE_ERRORS_BEFORE + ten_lines + "... 5 more lines not shown.\n" + COMPILE_ERRORS_AFTER, "zekw"},
        {"no output, no error file", Goal::Pic, "exit 0", GOOD_ASSEMBLER, "exit 0", End::Failed,
         COMPILE_ERRORS_BEFORE + NO_INFORMATION + COMPILE_ERRORS_AFTER, "zekw"},
        // A compiler that can write no error file says why on the console.
        {"no error file, the reason on standard error", Goal::Pic,
         "echo \"Error: The error file 'chart.err' is a folder\" >&2; exit 1", GOOD_ASSEMBLER, "exit 0", End::Failed,
         COMPILE_ERRORS_BEFORE + "Error: The error file 'chart.err' is a folder\n" + COMPILE_ERRORS_AFTER, "zekw"},
        {"output but exit code 2", Goal::Pic,
         std::string(GOOD_COMPILER) + "; printf 'bad\\r\\n' > \"${out%.asm}.err\"; exit 2", GOOD_ASSEMBLER, "exit 0",
         End::Failed, COMPILE_ERRORS_BEFORE + "bad\n" + COMPILE_ERRORS_AFTER, "zekw"},
        {"no assembler", Goal::Pic, GOOD_COMPILER, "", "exit 0", End::Failed,
         cannot_assemble(platform::join_command_line(
             {m_program + "/no-mpasmwin", "/aINHX8M", "/p16F84", "/rHEX", "/w2", "/q", asm_file})),
         "zekw"},
        {"assembler errors (in .ERR)", Goal::Pic, GOOD_COMPILER,
         "for a; do last=\"$a\"; done\n"
         "printf 'Error x.asm 3 : Illegal opcode\\r\\nError x.asm 4 : more\\r\\n' > \"${last%.asm}.ERR\"; exit 1",
         "exit 0", End::Failed, ASSEMBLE_ERRORS_BEFORE + "Error x.asm 3 : Illegal opcode\nError x.asm 4 : more\n",
         "zekw mpasmwin.exe"},
        // The compiler's error file is not the assembler's report.
        {"assembler leaves nothing", Goal::Pic,
         std::string(GOOD_COMPILER) + "; echo 'compiler note' > \"${out%.asm}.err\"", "exit 0", "exit 0", End::Failed,
         ASSEMBLE_ERRORS_BEFORE + NO_INFORMATION, "zekw mpasmwin.exe"},
        {"HEX but exit code 1", Goal::Pic, GOOD_COMPILER, std::string(GOOD_ASSEMBLER) + "; exit 1", "exit 0",
         End::Failed, ASSEMBLE_ERRORS_BEFORE + NO_INFORMATION, "zekw mpasmwin.exe"},
        {"no programmer", Goal::Pic, GOOD_COMPILER, GOOD_ASSEMBLER, "", End::Failed,
         cannot_transfer(platform::join_command_line({"no-prog", hex_file})), "zekw mpasmwin.exe"},
        {"programmer fails", Goal::Pic, GOOD_COMPILER, GOOD_ASSEMBLER, "exit 1", End::Failed, TRANSFER_FAILED,
         "zekw mpasmwin.exe prog"},
        {"programmer gives its reason", Goal::Pic, GOOD_COMPILER, GOOD_ASSEMBLER,
         "echo 'VELMO: Cable is not connected or the board has no power.' >&2; exit 255", End::Failed,
         std::string(TRANSFER_FAILED) + "\n\nVELMO: Cable is not connected or the board has no power.\n",
         "zekw mpasmwin.exe prog"},
        {"HEX older than the assembly", Goal::Pic, GOOD_COMPILER,
         std::string(GOOD_ASSEMBLER) + "; touch -d '2001-02-03 04:05:06' \"${last%.asm}.HEX\"", "exit 0", End::Stopped,
         "", "zekw mpasmwin.exe"},
        {"HEX of the same second", Goal::Pic, GOOD_COMPILER,
         std::string(GOOD_ASSEMBLER) +
             "; touch -d @1700000000.9 \"$last\"; touch -d @1700000000.1 \"${last%.asm}.HEX\"",
         "exit 0", End::Done, "", "zekw mpasmwin.exe prog"},
    };
    // The work folder is not emptied between rows, only the log is. The rows thus also meet their
    // predecessors' files: the row without output or error file runs while the assembly of the
    // first row and the fifteen errors of the row before are still there, and neither may be taken
    // for its own.
    for (const Case& c : cases) {
        platform::remove_file(log_path());
        fake("zekw", c.compiler);
        fake("mpasmwin.exe", c.assembler);
        fake("prog", c.programmer);
        ToolRunRequest r = request(c.goal);
        // The script for the tool is still written, but the setting no longer names it, so the
        // step fails at starting the program and not inside it.
        if (c.compiler.empty()) r.settings.compiler = "no-zekw -vs12 -PPIC%p";
        if (c.assembler.empty()) r.settings.assembler = "'" + m_program + "/no-mpasmwin' /aINHX8M /p%p /rHEX /w2 /q";
        if (c.programmer.empty()) r.settings.programmer = "no-prog";
        const Outcome o = run_to_end(r);
        EXPECT_EQ(o.end, c.end) << c.what;
        // Compares the whole list, so a second message about the same failure would be caught as
        // well.
        EXPECT_EQ(o.messages, c.message.empty() ? Words{} : Words{c.message}) << c.what;
        EXPECT_EQ(ran(), c.ran) << c.what;
        if (std::string(c.ran).find("prog") != std::string::npos) {
            EXPECT_EQ(arguments_of("prog"), Words{hex_file}) << c.what;
        }
    }
}

// Checks the exact argument lists, with a work folder full of blanks and shell characters. A path
// that was split, expanded or stripped of its quotes on the way would change the list.
TEST_F(ToolRunTest, EachPathAndSettingWordArrivesAsOneArgument) {
    fake("zekw", GOOD_COMPILER);
    fake("mpasmwin.exe", GOOD_ASSEMBLER);
    fake("prog", "exit 0");
    // Only the include file for the 16F84 exists. The setting P%p.inc expands to it and yields an
    // -I argument; the one that names the 16F877 file is left out without a message, and the run
    // still ends well.
    write_file(m_work + "/P16F84.inc", "; include\n");
    const std::string asm_file = base() + ".asm";
    const Words assembler_switches = {"/aINHX8M", "/p16F84", "/rHEX", "/w2", "/q"};

    struct Case {
        const char* what;
        std::string include;
        std::string configuration;
        std::string programmer;
        Words compiler_args;
        Words configuration_words;  // between the switches and the assembly file
    };
    const Words plain = {"-vs12", "-PPIC16F84", "-o" + asm_file, c_file()};
    const Words with_include = {"-vs12", "-PPIC16F84", "-I" + m_work + "/P16F84.inc", "-o" + asm_file, c_file()};
    // The configuration text is cut at blanks, and the double blank yields no empty word; $X;
    // arrives unexpanded. The last two rows name the configurable programmer in other letter
    // cases, with an extension and inside a switch, and in both the assembler gets no
    // configuration words. The goal stops before the transfer, so these programmers need not
    // exist.
    const Case cases[] = {
        {"nothing extra", "", "", "prog", plain, {}},
        {"an include that exists", m_work + "/P%p.inc", "", "prog", with_include, {}},
        {"an include that is missing", m_work + "/P16F877.inc", "", "prog", plain, {}},
        {"configuration words", "", "__CONFIG  0x3FF1 $X;", "prog", plain, {"__CONFIG", "0x3FF1", "$X;"}},
        {"configurable programmer", "", "__CONFIG 0x3FF1", "'" + m_program + "/VELMO.exe' -p", plain, {}},
        {"configurable programmer in the middle", "", "__CONFIG 0x3FF1", "prog --then=Velmo", plain, {}},
    };
    for (const Case& c : cases) {
        platform::remove_file(log_path());
        ToolRunRequest r = request(Goal::Asm);
        r.settings.include = c.include;
        r.configuration = c.configuration;
        r.settings.programmer = c.programmer;
        const Outcome o = run_to_end(r);
        EXPECT_EQ(o.end, End::Done) << c.what;
        EXPECT_EQ(arguments_of("zekw"), c.compiler_args) << c.what;
        // The order is fixed: switches, then the configuration words, then the assembly file as
        // the last argument. The fake assembler depends on that, as it derives its HEX name from
        // the last one.
        Words assembler = assembler_switches;
        assembler.insert(assembler.end(), c.configuration_words.begin(), c.configuration_words.end());
        assembler.push_back(asm_file);
        EXPECT_EQ(arguments_of("mpasmwin.exe"), assembler) << c.what;
    }
}

TEST_F(ToolRunTest, RefusesAConfigurationTextWithAControlCharacterBeforeAnythingStarts) {
    fake("zekw", GOOD_COMPILER);
    fake("mpasmwin.exe", GOOD_ASSEMBLER);
    ToolRunRequest r = request(Goal::Asm);
    // The tab is character 9, and it also stands at position 9, because __CONFIG fills positions 1
    // to 8. The message counts from 1.
    r.configuration = "__CONFIG\t0x3FF1";
    Outcome o = run_to_end(r);
    EXPECT_EQ(o.end, End::Failed);
    EXPECT_EQ(o.messages, Words{"The configuration text cannot be handed to the assembler: it holds the control "
                                "character 9 at position 9. Change it in the Clock Speed dialog."});
    // The refusal comes before the compiler, not only before the assembler that would have
    // received the text.
    EXPECT_EQ(ran(), "");
    // The configurable programmer takes no configuration words: nothing to refuse.
    r.settings.programmer = "velmo";
    // The same request, tab included, now ends well, since the text is not passed on when velmo is
    // the programmer.
    o = run_to_end(r);
    EXPECT_EQ(o.end, End::Done);
    EXPECT_EQ(ran(), "zekw mpasmwin.exe");
}

// A setting that is empty or blank ends the run as Stopped without a message. One that has text
// but an unclosed quote is a failure and is reported with the setting as written, since it cannot
// be split into a command line.
TEST_F(ToolRunTest, AnEmptyCompilerSettingStartsNothing) {
    fake("zekw", GOOD_COMPILER);
    for (const char* setting : {"", "  \t "}) {
        ToolRunRequest r = request();
        r.settings.compiler = setting;
        const Outcome o = run_to_end(r);
        EXPECT_EQ(o.end, End::Stopped) << '"' << setting << '"';
        EXPECT_TRUE(o.messages.empty());
        EXPECT_EQ(ran(), "");
    }
    ToolRunRequest r = request();
    r.settings.compiler = "zekw 'unclosed";
    const Outcome o = run_to_end(r);
    EXPECT_EQ(o.end, End::Failed);
    EXPECT_EQ(o.messages, Words{cannot_compile("zekw 'unclosed")});
    EXPECT_EQ(ran(), "");
}

// An earlier run's files are neither taken for this run's nor removed: the
// tools replace them, keeping the permissions their owner gave them.
TEST_F(ToolRunTest, TheOutputsOfAnEarlierRunAreNotTakenForThisRuns) {
    // Old outputs in several letter cases, because the run looks names up without regard to case:
    // chart.Asm could pass for the compiler's output just as chart.asm could.
    for (const char* old : {".asm", ".err", ".hex", ".HEX", ".Asm"}) write_file(base() + old, "old\n");
    write_file(base() + ".c.keep", "keep\n");
    fake("zekw", "exit 1");
    // The fake compiler fails and writes no error file, while an old chart.err holds text. The
    // message has to say that there is no information and not show the old text.
    Outcome o = run_to_end(request());
    EXPECT_EQ(o.end, End::Failed);
    EXPECT_EQ(o.messages, Words{COMPILE_ERRORS_BEFORE + NO_INFORMATION + COMPILE_ERRORS_AFTER});
    // The five old files, the C file from SetUp and the .keep file make seven. The list is in byte
    // order, so the names with capitals come first.
    EXPECT_EQ(platform::files_in_folder(m_work),
              (Words{"chart.Asm", "chart.HEX", "chart.asm", "chart.c", "chart.c.keep", "chart.err", "chart.hex"}));
    // A compiler that ends well but writes nothing has no output either.
    fake("zekw", "exit 0");
    // This time the exit code is 0, and old assembly files are there under two spellings. The run
    // still fails, so finding a file of the right name is not enough: it must come from this run.
    o = run_to_end(request());
    EXPECT_EQ(o.end, End::Failed);
    EXPECT_EQ(o.messages, Words{COMPILE_ERRORS_BEFORE + NO_INFORMATION + COMPILE_ERRORS_AFTER});
}

TEST_F(ToolRunTest, AToolStillRunningAtTheTimeLimitIsEndedAndReported) {
    // exec replaces the shell with sleep under the same process number, so the number written
    // before it names the process that has to be ended. Without exec it would name only the shell,
    // and a sleep left running would go unseen.
    fake("zekw", "echo $$ > '" + m_root.path() + "/pid'; exec sleep 30");
    ToolRunRequest r = request();
    // Far below the 30 seconds of the sleep, so the end can come only from the time limit.
    r.timeout_ms = 300;
    const Outcome o = run_to_end(r);
    EXPECT_EQ(o.end, End::Failed);
    const std::string line =
        platform::join_command_line({"zekw", "-vs12", "-PPIC16F84", "-o" + base() + ".asm", c_file()});
    EXPECT_EQ(o.messages,
              Words{"The tool started with " + line + " was still running after 300 ms and has been ended."});
    EXPECT_EQ(ran(), "zekw");
    const std::string pid = read_file(m_root.path() + "/pid");
    // A process that has ended but has not been collected still has its folder under /proc, so a
    // missing entry shows that the tool was both ended and waited for. The number is cut at the
    // line break that echo added.
    EXPECT_FALSE(platform::file_exists("/proc/" + pid.substr(0, pid.find('\n')) + "/cmdline"));
}

TEST_F(ToolRunTest, ARunNeverBlocksItsCallerAndCanBeCancelled) {
    // The compiler waits for this file, so the test decides when it may go on. That makes the
    // checks made while it runs independent of the machine's speed.
    const std::string go = m_root.path() + "/go";
    // Waits (at most 30 s) for the test to say go.
    fake("zekw", "echo $$ > '" + m_root.path() + "/pid'; i=0; while [ ! -e '" + go +
                     "' ] && [ $i -lt 3000 ]; do sleep 0.01; i=$((i+1)); done; " + GOOD_COMPILER);
    fake("mpasmwin.exe", GOOD_ASSEMBLER);
    fake("prog", "exit 0");

    RecordingRequests requests;
    FakeHost host;
    std::optional<End> end;
    // Started directly and not through run_to_end, because the test has to act between the start
    // and the delivery of the steps.
    std::shared_ptr<ToolRun> run = ToolRun::start(request(), host, [&](End how) { end = how; });
    EXPECT_TRUE(run->running());  // start returned while the compiler waits
    // Steps run only when the host delivers them, so the callback cannot have fired yet, whatever
    // the tools have done meanwhile.
    EXPECT_FALSE(end.has_value());
    write_file(go, "");
    ASSERT_TRUE(host.deliver_until([&] { return end.has_value(); }));
    EXPECT_EQ(end, End::Done);
    EXPECT_EQ(ran(), "zekw mpasmwin.exe prog");

    // Both files have to go before the second start: with go still there the compiler would not
    // wait, and the old pid file would name the process of the first run.
    platform::remove_file(go);
    platform::remove_file(m_root.path() + "/pid");
    end.reset();
    run = ToolRun::start(request(), host, [&](End how) { end = how; });
    std::string pid;
    // At most some 30 s for the shell to start, however loaded the machine.
    for (int i = 0; i < 30000 && pid.empty(); ++i) {
        // The shell creates the file before it writes to it, so the loop waits for content and not
        // merely for the file to exist.
        platform::read_whole_file(m_root.path() + "/pid", pid);
        if (pid.empty()) ::usleep(1000);
    }
    ASSERT_FALSE(pid.empty());
    // cancel calls the finish callback before it returns: the end is checked next, with no step
    // delivered in between.
    run->cancel();
    EXPECT_EQ(end, End::Cancelled);
    EXPECT_FALSE(run->running());
    run.reset();  // the posted end of the ended compiler finds no run
    // Delivers what the cancelled run may have posted after its owner let go of it. Such a step
    // must do nothing: no message and no second call of the callback.
    host.deliver_posted();
    EXPECT_TRUE(requests.log.empty());
    EXPECT_FALSE(platform::file_exists("/proc/" + pid.substr(0, pid.find('\n')) + "/cmdline"));
}

// The installation step as the build runs it.
TEST_F(ToolRunTest, TheSetupProgramWritesTheDefaultsOrSaysWhyNot) {
    // Runs the real setup program against this test's registry files. The first run succeeds and
    // sets the reference; the refused runs after it are compared with that state.
    const std::string setup = ZEK_BIN_DIR "/tessarin_setup";
    platform::ProcessOptions options;
    options.output_file = m_root.path() + "/setup.txt";
    const std::string tools = m_root.path() + "/z tools";
    ASSERT_TRUE(platform::make_folders(tools));
    // Files with the expected names and the right to execute are enough, since setup only looks
    // for the tools. Their content is never run here.
    for (const char* tool : {"zekw", "mpasmwin", "velmo"}) {
        write_file(tools + "/" + tool, "#!/bin/sh\n");
        ::chmod((tools + "/" + tool).c_str(), 0755);
    }
    ProcessResult r = platform::run_process({setup, tools}, options, "");
    ASSERT_EQ(r.outcome, ProcessResult::Outcome::Exited) << r.problem;
    EXPECT_EQ(r.exit_code, 0) << read_file(options.output_file);
    // The folder has a blank in its name, so the stored command quotes the path. %p is stored as
    // it is and replaced only when a run knows its device.
    EXPECT_EQ(tessarin::read_tool_defaults(platform::program_folder()).compiler, "'" + tools + "/zekw' -vs12 -PPIC%p");
    // A copy of the machine registry after the successful installation. Each refused call that
    // keeps this registry has to leave the file equal to it, byte for byte.
    std::string installed;
    ASSERT_TRUE(platform::read_whole_file(platform::registry_file(platform::RegistryRoot::LocalMachine), installed));

    struct Case {
        Words argv;
        const char* registry;
        std::string says;
    };
    // The row that moves the registry comes last, because nothing in the loop moves it back. Its
    // path lies below /dev/null, which is no folder, so the write fails even for a user with full
    // rights.
    const Case cases[] = {
        {{setup, "a", "b"},
         nullptr,
         "tessarin_setup: more than one folder is named\nusage: tessarin_setup [program folder]\n"},
        // Option words and folders without the tools change nothing.
        {{setup, "-x"}, nullptr, "tessarin_setup: unknown switch \"-x\"\nusage: tessarin_setup [program folder]\n"},
        {{setup, "/no/such folder"},
         nullptr,
         "tessarin_setup: the folder \"/no/such folder\" does not exist; nothing was changed\n"},
        {{setup, m_root.path()},
         nullptr,
         "tessarin_setup: the folder \"" + m_root.path() + "\" holds no zekw; nothing was changed\n"},
        {{setup, tools},
         "/dev/null/hklm.txt",
         "tessarin_setup: the tool defaults were not written: cannot write /dev/null/hklm.txt: Not a directory\n"},
    };
    for (const Case& c : cases) {
        if (c.registry) ::setenv("ZEK_REGISTRY_MACHINE", c.registry, 1);
        r = platform::run_process(c.argv, options, "");
        EXPECT_EQ(r.exit_code, 1) << c.says;
        EXPECT_EQ(read_file(options.output_file), c.says);
        if (!c.registry) {
            std::string now;
            platform::read_whole_file(platform::registry_file(platform::RegistryRoot::LocalMachine), now);
            EXPECT_EQ(now, installed) << c.argv.back();
        }
    }
}

// With the defaults an installation writes, the real zekw and assembler
// adapter of the program folder take a C file to a HEX file.
TEST_F(ToolRunTest, TheInstalledDefaultsCompileAndAssembleWithTheRealTools) {
    std::string problem;
    ASSERT_TRUE(tessarin::write_tool_defaults(tessarin::installed_tool_defaults(ZEK_BIN_DIR), problem)) << problem;
    const tessarin::ToolDefaults defaults = tessarin::read_tool_defaults(platform::program_folder());
    // zekw and the assembler adapter are given each path as one argument: a
    // folder with a blank in its name is no obstacle.
    const std::string folder = m_root.path() + "/my chart";
    ASSERT_TRUE(platform::make_folders(folder));
    fake("prog", "exit 0");

    const std::string c_file = folder + "/chart.c";
    // The parameter is generic so that CompileToAsm and CompileToPic, which take the same
    // arguments, can both be passed. The lambda copies no files: each call compiles what c_file
    // holds at that moment.
    auto compile = [&](auto command) {
        return run_to_end([&](FakeHost& host, ToolRun::Finished finished) {
            return command(c_file, "16F84", "", defaults, host, std::move(finished));
        });
    };
    write_file(c_file,
               "char TSV_count;\nvoid main()\n{\n    TSV_count = 3;\n    while (1)\n    {\n"
               "        TSV_count = TSV_count + 1;\n    }\n}\n");
    Outcome o = compile(tessarin::CompileToAsm);
    ASSERT_EQ(o.end, End::Done) << (o.messages.empty() ? "" : o.messages[0]);
    const std::string hex = folder + "/chart.HEX";
    platform::ProcessOptions options;
    options.output_file = m_root.path() + "/srec_info.txt";
    // srec_info reads the file as Intel HEX and fails if it is malformed. The text looked for
    // below also shows that the data begins at address 0, where the processor starts after a
    // reset.
    const platform::ProcessResult info = platform::run_process({"srec_info", hex, "-intel"}, options, "");
    ASSERT_EQ(info.outcome, platform::ProcessResult::Outcome::Exited) << info.problem;
    EXPECT_EQ(info.exit_code, 0) << read_file(options.output_file);
    EXPECT_NE(read_file(options.output_file).find("Data:   0000 - "), std::string::npos)
        << read_file(options.output_file);

    // The chip: the same run, then the programmer of the user's settings with the HEX file.
    ASSERT_TRUE(platform::registry_set_string(platform::RegistryRoot::CurrentUser, tessarin::COMPILER_SETTINGS_KEY,
                                              "Programmer",
                                              platform::quote_for_command_line(m_program + "/prog") + " -q"));
    // The defaults handed over are the same as before; the programmer comes from the user's
    // registry entry just written. Its own switch -q precedes the HEX file.
    o = compile(tessarin::CompileToPic);
    EXPECT_EQ(o.end, End::Done) << (o.messages.empty() ? "" : o.messages[0]);
    EXPECT_EQ(arguments_of("prog"), (Words{"-q", hex}));

    // A C error comes back in zekw's own words.
    const std::string earlier_hex = read_file(hex);
    write_file(c_file, "void main() { x = ; }\n");
    o = compile(tessarin::CompileToPic);
    EXPECT_EQ(o.end, End::Failed);
    ASSERT_EQ(o.messages.size(), 1u);
    // rfind with position 0 finds the text only at the very start, so this is a test for the
    // beginning of the message. The compiler's wording is then sought anywhere in the rest.
    EXPECT_EQ(o.messages[0].rfind(COMPILE_ERRORS_BEFORE, 0), 0u) << o.messages[0];
    EXPECT_NE(o.messages[0].find("Undefined identifier 'x'"), std::string::npos) << o.messages[0];
    // The earlier run's HEX file is left as it was (the assembler did not
    // run), and is not taken for this run's.
    EXPECT_EQ(read_file(hex), earlier_hex);
}

// The configurable programmer (velmo) is told the device the flowchart was
// compiled for, before the HEX file; another programmer gets the HEX file alone.
TEST_F(ToolRunTest, TheConfigurableProgrammerIsToldTheDevice) {
    fake("zekw", GOOD_COMPILER);
    fake("mpasmwin.exe", GOOD_ASSEMBLER);
    fake("velmo", "exit 0");
    fake("prog", "exit 0");
    const std::string hex = base() + ".HEX";
    struct Case {
        std::string programmer;
        const char* tool;
        Words arguments;
    };
    // The device is put after the switches from the user's setting and before the HEX file: -cs 2
    // becomes -cs 2 -dev 16F877 and then the file. For prog neither -dev nor the device appears.
    const Case cases[] = {
        {"'" + m_program + "/velmo'", "velmo", {"-dev", "16F877", hex}},
        {"'" + m_program + "/velmo' -cs 2", "velmo", {"-cs", "2", "-dev", "16F877", hex}},
        {"prog", "prog", {hex}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.programmer);
        platform::remove_file(log_path());
        // The device differs from the 16F84 of the base request, so a device taken from anywhere
        // but the request would show.
        ToolRunRequest r = request(Goal::Pic);
        r.device = "16F877";
        r.settings.programmer = c.programmer;
        const Outcome o = run_to_end(r);
        EXPECT_EQ(o.end, End::Done) << (o.messages.empty() ? "" : o.messages[0]);
        EXPECT_EQ(arguments_of(c.tool), c.arguments);
    }
}

// "Compile to PIC" of a PIC16F877 flowchart at 20 MHz, the whole road with
// the installed tools into velmo's simulated chip: the chip holds the
// program and the configuration word for a 20 MHz crystal (HS, watchdog
// off, code protection and low-voltage programming off: 0x3F32). With
// another device chosen in velmo, the run is refused before the chip is
// touched and Tessarin says why in velmo's words.
TEST_F(ToolRunTest, CompileToPicProgramsTheFlowchartsChipWithTheWordForItsClock) {
    ZEK_REQUIRE_GPUTILS();
    std::string problem;
    ASSERT_TRUE(tessarin::write_tool_defaults(tessarin::installed_tool_defaults(ZEK_BIN_DIR), problem)) << problem;
    const std::string chart = m_work + "/fast.tsf";
    {
        RecordingRequests requests;
        // Answers the question for the target device that a new document asks. It has to be queued
        // before OnNewDocument, which would otherwise find no answer waiting.
        requests.target_answers.push_back(std::string("16F877"));
        CKelvarDoc document(ZEK_BIN_DIR);
        ASSERT_TRUE(document.OnNewDocument());
        document.set_clock(20000000);
        ASSERT_TRUE(document.OnSaveDocument(chart));
    }
    const std::string chip_file = m_root.path() + "/chip.txt";
    platform::ProcessOptions options;
    options.folder = m_work;
    options.output_file = m_root.path() + "/compile.txt";
    options.timeout_ms = 120000;
    // The first variable puts a file in the place of the chip, which is how the test can read back
    // what was programmed. The empty display variables keep the tools from finding a screen to
    // open windows on.
    options.environment = {{"VELMO_SIMULATED_CHIP", chip_file}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};
    ProcessResult r = platform::run_process({ZEK_BIN_DIR "/tessarin_compile", "--pic", chart}, options, "");
    ASSERT_EQ(r.outcome, ProcessResult::Outcome::Exited) << r.problem;
    ASSERT_EQ(r.exit_code, 0) << read_file(options.output_file);
    platform::SimulatedPic pic;
    const std::string programmed = read_file(chip_file);
    ASSERT_TRUE(pic.load(programmed));
    EXPECT_EQ(pic.config_word(), 0x3F32) << std::hex << pic.config_word();
    // Address 0 of the program memory is no longer in its erased state, so code was written and
    // not only the configuration word.
    EXPECT_NE(pic.program()[0], platform::SimulatedPic::ERASED);

    // Changes the device chosen in velmo, not the flowchart's. The child process reads the same
    // registry file through the inherited environment.
    ASSERT_TRUE(platform::registry_set_string(platform::RegistryRoot::CurrentUser,
                                              "Software\\Halvorco\\VELMO\\Configuration", "PICtype", "[16F84]"));
    r = platform::run_process({ZEK_BIN_DIR "/tessarin_compile", "--pic", chart}, options, "");
    ASSERT_EQ(r.outcome, ProcessResult::Outcome::Exited) << r.problem;
    EXPECT_EQ(r.exit_code, 1);
    const std::string said = read_file(options.output_file);
    EXPECT_NE(said.find(TRANSFER_FAILED), std::string::npos) << said;
    EXPECT_NE(said.find("The program is for the [16F877], but velmo is set to the [16F84]: nothing has been sent."),
              std::string::npos)
        << said;
    // Compares the complete chip file with the copy taken after the first run, so even a partial
    // erase or a changed configuration word would show.
    EXPECT_EQ(read_file(chip_file), programmed) << "the chip was touched";
}

// The command-line road of the main job: the bundled flowchart file to its C
// file, assembly and HEX file; a damaged file or a wrong command line ends
// with a message and exit code 1.
TEST_F(ToolRunTest, TheCompileProgramTakesAFlowchartFileToAHexFile) {
    std::string problem;
    ASSERT_TRUE(tessarin::write_tool_defaults(tessarin::installed_tool_defaults(ZEK_BIN_DIR), problem)) << problem;
    const std::string folder = m_root.path() + "/my chart";
    ASSERT_TRUE(platform::make_folders(folder));
    const std::string chart = folder + "/flash light.tsf";
    const std::string bytes = read_file(ZEK_SOURCE_DIR "/examples/flash.tsf");
    write_file(chart, bytes);
    // Half of the bytes: the file exists and begins properly but breaks off, which has to be
    // reported as a file that cannot be opened.
    write_file(folder + "/cut.tsf", bytes.substr(0, bytes.size() / 2));
    {
        // The same flowchart with a line the compiler would refuse.
        CKelvarDoc document(ZEK_BIN_DIR);
        ASSERT_TRUE(document.OnOpenDocument(chart));
        document.get_variables().AddVariable("x");
        auto line = std::make_unique<Calculation>();
        // The expression parser accepts the line, so the flowchart can be built, saved and opened
        // again. The refusal can therefore come only when C is to be written, and the message has
        // to lead the user to the macro, the icon and the line.
        ASSERT_EQ(line->Parse("x = x * 2 - 1", document.get_variables()), EXPR_OK);
        auto icon = std::make_unique<KVCalculationCmd>();
        icon->get_lines().push_back(std::move(line));
        document.GetMainMacro()->InsertAtEnd(std::move(icon));
        ASSERT_TRUE(document.OnSaveDocument(folder + "/refused.tsf"));
    }
    const std::string program = ZEK_BIN_DIR "/tessarin_compile";
    platform::ProcessOptions options;
    options.output_file = m_root.path() + "/compile.txt";

    ProcessResult r = platform::run_process({program, chart}, options, "");
    ASSERT_EQ(r.outcome, ProcessResult::Outcome::Exited) << r.problem;
    EXPECT_EQ(r.exit_code, 0) << read_file(options.output_file);
    // On success this one line is the whole output, so remarks from the tools must not leak into
    // it.
    EXPECT_EQ(read_file(options.output_file), chart + ": compiled and assembled\n");
    // The C file has CR LF line ends; the check includes them.
    EXPECT_NE(read_file(folder + "/flash light.c").find("PORTB = TSV_pattern;\r\n"), std::string::npos);
    options.output_file = m_root.path() + "/srec_info.txt";
    r = platform::run_process({"srec_info", folder + "/flash light.HEX", "-intel"}, options, "");
    EXPECT_EQ(r.exit_code, 0) << read_file(options.output_file);

    struct Case {
        Words argv;
        const char* says;  // the start of what it writes
    };
    // Only the start of each text is compared, so the remainder of the usage text or the system's
    // reason for a missing file may vary. Wrong use, a damaged file and a refused flowchart share
    // exit code 1.
    const Case cases[] = {
        {{program}, "tessarin_compile: no flowchart is named\nusage: tessarin_compile [--pic] [--] FLOWCHART.tsf"},
        {{program, "-x", chart}, "tessarin_compile: unknown switch \"-x\"\nusage: tessarin_compile [--pic]"},
        {{program, chart, chart}, "tessarin_compile: more than one flowchart is named\nusage: tessarin_compile"},
        {{program, folder + "/cut.tsf"}, "Tessarin: Unable to open"},
        {{program, folder + "/missing.tsf"}, "Tessarin: "},
        {{program, folder + "/refused.tsf"},
         "Tessarin: Unable to compile the flowchart: in macro Main, icon Calculation holds the line x = x * 2 - 1 "
         "which the C compiler cannot take: a sum or a product"},
    };
    options.output_file = m_root.path() + "/compile.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argv.back());
        r = platform::run_process(c.argv, options, "");
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(read_file(options.output_file).rfind(c.says, 0), 0u) << read_file(options.output_file);
    }
    // Stopped before the compiler: nothing was written for it.
    for (const char* written : {"/refused.c", "/refused.asm", "/refused.err", "/refused.hex"})
        EXPECT_FALSE(platform::file_exists(folder + written)) << written;
}

// A flowchart under the name of one of its run's outputs is refused before
// anything is written or removed: it stays byte for byte as it was.
TEST_F(ToolRunTest, TheCompileProgramNeverReplacesTheFlowchart) {
    std::string problem;
    ASSERT_TRUE(tessarin::write_tool_defaults(tessarin::installed_tool_defaults(ZEK_BIN_DIR), problem)) << problem;
    const std::string bytes = read_file(ZEK_SOURCE_DIR "/examples/flash.tsf");
    const std::string program = ZEK_BIN_DIR "/tessarin_compile";
    platform::ProcessOptions options;
    options.output_file = m_root.path() + "/compile.txt";
    // The names cover the C file, the HEX file, the assembly, the errors, the listing and the .COD
    // file, some in several letter cases. flash.Cod is a spelling of none of the usual forms and
    // still has to be recognised.
    for (const char* name : {"flash.c", "flash.HEX", "flash.hex", "flash.asm", "flash.ERR", "flash.LST", "flash.lst",
                             "flash.COD", "flash.Cod"}) {
        SCOPED_TRACE(name);
        const std::string chart = m_root.path() + "/" + name;
        write_file(chart, bytes);
        const ProcessResult r = platform::run_process({program, chart}, options, "");
        EXPECT_EQ(r.exit_code, 1) << read_file(options.output_file);
        EXPECT_NE(read_file(options.output_file).find("has the name of a file that compiling it writes"),
                  std::string::npos)
            << read_file(options.output_file);
        EXPECT_EQ(read_file(chart), bytes);
        // Removed so that the next name stands alone in the folder; flash.HEX left behind would
        // otherwise be an additional output file beside flash.hex.
        platform::remove_file(chart);
    }
    // A link under the C file's name that leads to the flowchart.
    const std::string chart = m_root.path() + "/lamp.tsf";
    write_file(chart, bytes);
    // The names differ here, so comparing names alone would find nothing. Writing lamp.c would
    // follow the link and replace the content of lamp.tsf.
    ASSERT_EQ(::symlink(chart.c_str(), (m_root.path() + "/lamp.c").c_str()), 0);
    const ProcessResult r = platform::run_process({program, chart}, options, "");
    EXPECT_EQ(r.exit_code, 1) << read_file(options.output_file);
    EXPECT_EQ(read_file(chart), bytes);
}

// A flowchart whose name begins with '-' reaches every tool as "./-name":
// none of them takes it for a switch, and the run goes through.
TEST_F(ToolRunTest, ANameThatBeginsWithADashIsNoSwitchToAnyTool) {
    ZEK_REQUIRE_TOOL("gpasm");
    // Only a path that itself begins with a dash gets the ./ in front. In dir/-ols.c the dash
    // stands after a folder, where no tool reads a switch, so that path stays as it is.
    EXPECT_EQ(tessarin::tool_run_files("-ols.c").c_source, "./-ols.c");
    EXPECT_EQ(tessarin::tool_run_files("-ols.c").hex, "./-ols.hex");
    EXPECT_EQ(tessarin::tool_run_files("dir/-ols.c").c_source, "dir/-ols.c");
    std::string problem;
    ASSERT_TRUE(tessarin::write_tool_defaults(tessarin::installed_tool_defaults(ZEK_BIN_DIR), problem)) << problem;
    // The second name is the harder one: -ols looks like the switch -o with the value ls.
    for (const char* name : {"-dash", "-ols"}) {
        SCOPED_TRACE(name);
        write_file(m_root.path() + "/" + name + ".tsf", read_file(ZEK_SOURCE_DIR "/examples/flash.tsf"));
        platform::ProcessOptions options;
        // The program runs inside the folder and gets the bare name, because a full path would
        // begin with a slash and hide the dash. The -- ends the switches for the compile program
        // itself; the tools behind it rely on the ./ form.
        options.folder = m_root.path();
        options.output_file = m_root.path() + "/compile.txt";
        const ProcessResult r =
            platform::run_process({ZEK_BIN_DIR "/tessarin_compile", "--", std::string(name) + ".tsf"}, options, "");
        EXPECT_EQ(r.exit_code, 0) << read_file(options.output_file);
        EXPECT_TRUE(platform::file_exists(m_root.path() + "/" + name + ".HEX"));
    }
}

// Ended by a signal, the compile program ends the tool it is running (and
// what that tool started) before it goes; killed outright, it still leaves
// no tool running.
TEST_F(ToolRunTest, AnEndedOrKilledCompileProgramEndsTheToolItRuns) {
    const std::string pids = m_root.path() + "/pids";
    // Records the script's process number and its parent's. The text is written under another name
    // and then moved into place, so a reader finds either no file or both numbers. exec keeps the
    // recorded number valid for the sleep.
    fake("zekw", "echo $$ $PPID > '" + pids + ".part'; mv '" + pids + ".part' '" + pids + "'; exec sleep 30");
    tessarin::ToolDefaults defaults = tessarin::installed_tool_defaults(ZEK_BIN_DIR);
    defaults.compiler = "'" + m_program + "/zekw' -vs12 -PPIC%p";
    std::string problem;
    ASSERT_TRUE(tessarin::write_tool_defaults(defaults, problem)) << problem;
    const std::string chart = m_root.path() + "/flash.tsf";
    write_file(chart, read_file(ZEK_SOURCE_DIR "/examples/flash.tsf"));
    // Gone, or a zombie that nobody has collected yet: not running.
    const auto running = [](int pid) {
        std::string stat;
        if (!platform::read_whole_file("/proc/" + std::to_string(pid) + "/stat", stat)) return false;
        // The state letter follows the program's name, which stands in parentheses and may itself
        // contain one. The last closing parenthesis is therefore the reliable mark, and the letter
        // stands two characters after it.
        const std::size_t close = stat.rfind(')');
        return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
    };
    // The two signals need different means: a program can react to SIGTERM, but it gets no chance
    // to act on SIGKILL, so the tool's end must not depend on any code run by the dying program.
    for (const int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signal);
        platform::remove_file(pids);
        platform::ProcessOptions options;
        options.output_file = m_root.path() + "/compile.txt";
        // ProcessRun does not wait for the program to end, which leaves the test free to send the
        // signal while the compiler is still asleep.
        platform::ProcessRun compile({ZEK_BIN_DIR "/tessarin_compile", chart}, options, "");
        ASSERT_TRUE(compile.started());
        std::string text;
        for (int i = 0; i < 30000 && text.empty(); ++i) {
            platform::read_whole_file(pids, text);
            if (text.empty()) ::usleep(1000);
        }
        ASSERT_FALSE(text.empty()) << read_file(options.output_file);
        const int tool = std::stoi(text);
        const int program = std::stoi(text.substr(text.find(' ') + 1));
        // The program alone: its tools run in process groups of their own.
        ASSERT_EQ(::kill(program, signal), 0);
        const ProcessResult ended = compile.wait();
        // The program has to end by the signal itself, not with an exit code, so whoever started
        // it can see why it ended. This holds for SIGTERM too, after it has dealt with its tool.
        EXPECT_EQ(ended.outcome, ProcessResult::Outcome::Signalled);
        EXPECT_EQ(ended.signal, signal);
        bool alive = true;
        // The tool may end a moment after the program, so this polls instead of checking once.
        // Thirty seconds would also be the natural end of the sleep, counted from its earlier
        // start.
        for (int i = 0; i < 30000 && alive; ++i) {
            alive = running(tool);
            if (alive) ::usleep(1000);
        }
        EXPECT_FALSE(alive) << "the compiler " << tool << " still runs";
        // Only reached with a tool that survived, so a failed test leaves no process behind.
        if (alive) ::kill(tool, SIGKILL);
    }
}

// The real tools, run by the compile program: under a file size limit the
// run fails and the earlier outputs stay whole; a second run keeps the
// permissions the owner gave the outputs; runs at once on one flowchart
// each end well, one after the other.
TEST_F(ToolRunTest, TheCompileProgramKeepsWholeOutputsTheirModesAndRunsOneAtATime) {
    ZEK_REQUIRE_TOOL("gpasm");
    std::string problem;
    ASSERT_TRUE(tessarin::write_tool_defaults(tessarin::installed_tool_defaults(ZEK_BIN_DIR), problem)) << problem;
    const std::string chart = m_root.path() + "/flash.tsf";
    write_file(chart, read_file(ZEK_SOURCE_DIR "/examples/flash.tsf"));
    const std::string program = ZEK_BIN_DIR "/tessarin_compile";
    platform::ProcessOptions options;
    options.output_file = m_root.path() + "/compile.txt";
    ProcessResult r = platform::run_process({program, "--", chart}, options, "");
    ASSERT_EQ(r.exit_code, 0) << read_file(options.output_file);
    // The order matters: before[1] and before[2] below mean the HEX file and the listing.
    const Words outputs{"flash.asm", "flash.HEX", "flash.LST", "flash.ERR"};
    std::vector<std::string> before;
    for (const std::string& name : outputs) {
        ASSERT_TRUE(platform::file_exists(m_root.path() + "/" + name)) << name;
        // Owner only, a mode that new files would not normally get, so outputs that were created
        // afresh instead of keeping their mode would be noticed.
        ASSERT_EQ(::chmod((m_root.path() + "/" + name).c_str(), 0600), 0);
        before.push_back(read_file(m_root.path() + "/" + name));
    }

    // 4096 bytes: the C file and the assembly fit, the listing does not.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // Opened after the fork and with truncation, so the text read later comes from this run
        // and not from the successful one before. Code 127 stands for a program that could not be
        // started, which the check for exit code 1 then tells apart.
        const int out = ::open(options.output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::execl(program.c_str(), program.c_str(), chart.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const std::string said = read_file(options.output_file);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << said;
    EXPECT_EQ(said.find("compiled and assembled"), std::string::npos) << said;
    // The failed run must leave the earlier HEX file and listing whole, not shortened to the limit
    // or removed.
    EXPECT_EQ(read_file(m_root.path() + "/flash.HEX"), before[1]);
    EXPECT_EQ(read_file(m_root.path() + "/flash.LST"), before[2]);

    r = platform::run_process({program, chart}, options, "");
    ASSERT_EQ(r.exit_code, 0) << read_file(options.output_file);
    for (const std::string& name : outputs) {
        struct stat st {};
        ASSERT_EQ(::stat((m_root.path() + "/" + name).c_str(), &st), 0) << name;
        // The mask keeps the permission bits and the set-id and sticky bits, and drops the file
        // type that st_mode also holds.
        EXPECT_EQ(st.st_mode & 07777, 0600u) << name;
    }

    std::vector<std::unique_ptr<platform::ProcessRun>> runs;
    // Starts the four programs before waiting for the first, so they compete for the same output
    // files. Each has its own text file, since a shared one would mix their words.
    for (int i = 0; i < 4; ++i) {
        platform::ProcessOptions each;
        each.output_file = m_root.path() + "/compile" + std::to_string(i) + ".txt";
        runs.push_back(std::make_unique<platform::ProcessRun>(Words{program, chart}, each, ""));
    }
    for (int i = 0; i < 4; ++i) {
        const ProcessResult each = runs[static_cast<std::size_t>(i)]->wait();
        EXPECT_EQ(each.exit_code, 0) << read_file(m_root.path() + "/compile" + std::to_string(i) + ".txt");
    }
    // The same flowchart has to give the same HEX file, so a file mixed from two runs would differ
    // from the first result.
    EXPECT_EQ(read_file(m_root.path() + "/flash.HEX"), before[1]);
}

TEST(ToolRunHelpers, ExpandDeviceNameReplacesEveryPercentP) {
    struct Case {
        const char* text;
        const char* expanded;
    };
    // Only the lower-case %p is replaced, and there is no escape for it: in %%p the first percent
    // sign stays and the rest becomes the device. A lone percent sign is kept.
    const Case cases[] = {
        {"zekw -vs12 -PPIC%p", "zekw -vs12 -PPIC16F877"},
        {"%p%p/%P %", "16F87716F877/%P %"},
        {"100%", "100%"},
        {"", ""},
        {"%%p", "%16F877"},
    };
    for (const Case& c : cases) EXPECT_EQ(tessarin::ExpandDeviceName(c.text, "16F877"), c.expanded) << c.text;
}

TEST(ToolRunHelpers, ReadErrFileGivesTheFirstTenLinesWhenTheOutputIsMissing) {
    zek_test::TempFolder dir;
    const std::string err = dir.path() + "/x.err";
    const std::string out = dir.path() + "/x.asm";
    struct Case {
        const char* what;
        std::optional<std::string> error_file;  // nothing: no error file
        std::string text;
    };
    std::string fifteen;
    for (int i = 1; i <= 15; ++i) fifteen += "e" + std::to_string(i) + "\r\n";
    // zekw's error file: each entry begins a line; thousands of warnings
    // about generated lines, and the errors among and after them.
    std::string warned;
    std::string warnings_shown;
    // Builds 3012 warnings with one error after number 2000 and another at the end. Errors go
    // first, so the ten lines shown are two errors and the first eight warnings, and 3012 - 8 =
    // 3004 are reported as left out.
    for (int i = 1; i <= 3012; ++i) {
        const std::string warning = "Warning in line " + std::to_string(i) + ": Possible truncation to 8-bit";
        warned += "\r\n" + warning;
        if (i <= 8) warnings_shown += warning + "\n";
        if (i == 2000) warned += "\r\nline   28: Undefined identifier";
    }
    warned += "\r\nThe program needs 18023 words of program memory";
    // The line break that begins each zekw entry gives no empty line in the result, while the text
    // with two real empty lines keeps them. The row with eleven warnings checks the singular: ten
    // are shown and 1 more warning is counted.
    const Case cases[] = {
        {"fifteen lines", fifteen, "e1\ne2\ne3\ne4\ne5\ne6\ne7\ne8\ne9\ne10\n... 5 more lines not shown.\n"},
        {"errors before the warnings that came first", warned,
         "line   28: Undefined identifier\nThe program needs 18023 words of program memory\n" + warnings_shown +
             "... 3004 more warnings not shown.\n"},
        {"one warning left out",
         std::string("\r\nWarning: w\r\nWarning: w\r\nWarning: w\r\nWarning: w\r\n"
                     "Warning: w\r\nWarning: w\r\nWarning: w\r\nWarning: w\r\n"
                     "Warning: w\r\nWarning: w\r\nWarning: x"),
         "Warning: w\nWarning: w\nWarning: w\nWarning: w\nWarning: w\nWarning: w\nWarning: w\nWarning: w\n"
         "Warning: w\nWarning: w\n... 1 more warning not shown.\n"},
        {"a last line without its end", std::string("one\ntwo"), "one\ntwo\n"},
        {"empty lines count", std::string("\r\n\r\nthird\r\n"), "\n\nthird\n"},
        {"an empty error file", std::string(), ""},
        {"no error file", std::nullopt, "No compilation error information is available."},
    };
    for (const Case& c : cases) {
        platform::remove_file(err);
        if (c.error_file) write_file(err, *c.error_file);
        // The start value shows whether the function wrote to text: an empty error file has to
        // replace it with the empty string, not leave it alone.
        std::string text = "unchanged";
        EXPECT_FALSE(tessarin::ReadErrFile(err, out, text)) << c.what;
        EXPECT_EQ(text, c.text) << c.what;
    }
    // A huge error file gives its first lines all the same.
    std::string huge = fifteen;
    // Pads the fifteen lines to 3 MiB with one long line that has no end. The count still says 5
    // more lines, for e11 to e15, and the padding is covered by the words about the rest of the
    // file.
    huge.resize(3 << 20, 'x');
    write_file(err, huge);
    std::string text;
    EXPECT_FALSE(tessarin::ReadErrFile(err, out, text));
    EXPECT_EQ(text, "e1\ne2\ne3\ne4\ne5\ne6\ne7\ne8\ne9\ne10\n... 5 more lines not shown, and the rest of the file.\n");
    // A pipe (never waited on) or a folder in the error file's place is no information.
    platform::remove_file(err);
    // Opening a pipe for reading normally blocks until someone writes, and nobody does here, so a
    // function that opened it plainly would hang the test.
    ASSERT_EQ(::mkfifo(err.c_str(), 0644), 0);
    EXPECT_FALSE(tessarin::ReadErrFile(err, out, text));
    EXPECT_EQ(text, "No compilation error information is available.");
    ::unlink(err.c_str());
    ASSERT_TRUE(platform::make_folders(err));
    text.clear();
    EXPECT_FALSE(tessarin::ReadErrFile(err, out, text));
    EXPECT_EQ(text, "No compilation error information is available.");
    // With the output there, the error file is not read.
    write_file(out, "; code\n");
    // Here the start value must survive, as the function returns true and leaves text alone once
    // the output exists.
    text = "unchanged";
    EXPECT_TRUE(tessarin::ReadErrFile(err, out, text));
    EXPECT_EQ(text, "unchanged");
    // Names are found without regard to case, as the tools write them.
    write_file(dir.path() + "/y.HEX", ":00000001FF\n");
    EXPECT_TRUE(tessarin::ReadErrFile(dir.path() + "/y.err", dir.path() + "/y.hex", text));
}

TEST(ToolRunHelpers, CompareFileTimesIsTrueWhenTheSecondIsNewerByWholeSecondsOrEitherIsMissing) {
    zek_test::TempFolder dir;
    const std::string first = dir.path() + "/a.hex";
    const std::string second = dir.path() + "/a.asm";
    // Turns milliseconds since 1970 into the file clock's own time, which may count from another
    // start, so that the table can use plain numbers.
    const auto at = [](std::int64_t ms) {
        const std::chrono::sys_time<std::chrono::milliseconds> when{std::chrono::milliseconds(ms)};
        return std::chrono::time_point_cast<fs::file_time_type::duration>(fs::file_time_type::clock::from_sys(when));
    };
    struct Case {
        const char* what;
        std::int64_t first_ms;  // -1: missing
        std::int64_t second_ms;
        bool result;
    };
    const std::int64_t second_start = 1700000000000;
    // Whole seconds decide, not the distance. In the first row the files are 800 ms apart but
    // share a second, so the result is false; in the third they are only 100 ms apart but lie in
    // seconds 1700000000 and 1700000001, so it is true.
    const Case cases[] = {
        {"the same second, second written later", second_start + 100, second_start + 900, false},
        {"the same instant", second_start, second_start, false},
        {"second newer by a second", second_start + 900, second_start + 1000, true},
        {"first newer", second_start + 5000, second_start, false},
        {"first missing", -1, second_start, true},
        {"second missing", second_start, -1, true},
    };
    for (const Case& c : cases) {
        // Both files go before each row, so that a row with -1 really meets a missing file and not
        // one left by the row before.
        platform::remove_file(first);
        platform::remove_file(second);
        if (c.first_ms >= 0) {
            write_file(first, "1");
            fs::last_write_time(first, at(c.first_ms));
        }
        if (c.second_ms >= 0) {
            write_file(second, "2");
            fs::last_write_time(second, at(c.second_ms));
        }
        EXPECT_EQ(tessarin::CompareFileTimes(first, second), c.result) << c.what;
    }
}

TEST(ToolRunHelpers, TheFilesOfARunAreNamedAfterTheCFile) {
    struct Case {
        const char* c_file;
        const char* base;
    };
    // Only the last extension is cut, so my.chart.c keeps its first dot. A name without an
    // extension is used whole.
    const Case cases[] = {
        {"/w/chart.c", "/w/chart"},
        {"/w/my.chart.c", "/w/my.chart"},
        {"/w.d/chart", "/w.d/chart"},  // a dot in a folder is no extension
        {"chart.c", "chart"},
    };
    for (const Case& c : cases) {
        const tessarin::ToolRunFiles f = tessarin::tool_run_files(c.c_file);
        const std::string base = c.base;
        EXPECT_EQ(f.c_source, c.c_file);
        EXPECT_EQ(f.assembly, base + ".asm") << c.c_file;
        EXPECT_EQ(f.errors, base + ".err") << c.c_file;
        EXPECT_EQ(f.hex, base + ".hex") << c.c_file;
    }
}

}  // namespace
