// Every file the command-line programs write, walked through the cases of
// output_walk.h: the compiler for a PIC and for an SX chip and as a library
// maker, the assembler adapter, the flowchart compile with its tools, the
// programmer with its simulated chip, the installation's settings, the
// component registration and the SX52 post-processor, and the compiler's
// error file of last resort. A settings program that cannot write leaves no
// empty file, and a program killed outright takes its tools with it and
// leaves temporary folders that its next run removes. (The windows' saves are
// walked by their own programs' tests: the development environment's Save,
// Tessarin's Save and its recent files, the programmer's configuration
// dialog.) A program of the package that this list does not know fails the
// test until it is placed here or there.
#include "platform/tests/output_walk.h"
#include "platform/tests/programs/package_programs.h"

#include "platform/file.h"
#include "platform/process.h"
#include "platform/simulated_pic.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <regex>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using zek_test::OutputRoad;
using zek_test::RoadEnd;
using zek_test::output_walk::read;
using zek_test::output_walk::write;

// Every program in the program folder, and where its files are walked.
const std::set<std::string> WALKED_HERE = {
    "zekw", "mpasmwin", "tessarin_compile", "velmo", "tessarin_setup", "tessarin_register", "remdo"};
// Walked by the tests of their windows, or writing no file of their own (the
// launchers write only a private page in the user's run-time folder).
const std::set<std::string> WALKED_ELSEWHERE = {"tessarin", "launcher", "_Quenby"};

bool tool_present(const char* name) { return !platform::find_program(name, {}).empty(); }

using zek_test::program_folder;

// How a program of the package runs in the folder: with the settings of the
// folder (its registry files and configuration folder), no display.
platform::ProcessOptions program_options(const std::string& folder,
                                         std::vector<std::pair<std::string, std::string>> more) {
    platform::ProcessOptions options;
    options.folder = folder;
    // Beside the folder: the run's own report is no output of the program.
    options.output_file = folder + ".said";
    options.timeout_ms = 60000;
    options.environment = {{"ZEK_REGISTRY_USER", folder + "/config/registry-user.txt"},
                           {"ZEK_REGISTRY_MACHINE", folder + "/etc/registry-machine.txt"},
                           {"ZEK_REGISTRY_CLASSES", folder + "/etc/registry-classes.txt"},
                           {"XDG_CONFIG_HOME", folder + "/config"},
                           {"DISPLAY", ""},
                           {"WAYLAND_DISPLAY", ""},
                           {"QT_QPA_PLATFORM", ""}};
    for (auto& variable : more) options.environment.push_back(std::move(variable));
    return options;
}

RoadEnd run_program(const std::string& folder, std::vector<std::string> argv,
                    std::vector<std::pair<std::string, std::string>> more = {}) {
    argv[0] = program_folder() + "/" + argv[0];
    const platform::ProcessOptions options = program_options(folder, std::move(more));
    const platform::ProcessResult result = platform::run_process(argv, options, std::string());
    RoadEnd end;
    platform::read_whole_file(options.output_file, end.said);
    ::unlink(options.output_file.c_str());
    end.succeeded = result.outcome == platform::ProcessResult::Outcome::Exited && result.exit_code == 0;
    if (result.outcome == platform::ProcessResult::Outcome::Signalled)
        end.said += "\n(ended by signal " + std::to_string(result.signal) + ")";
    return end;
}

const char* const PROGRAM = "char x;\nvoid main(void)\n{\n    x = 1;\n}\n";

// A source includes the output: the compile reads it.
bool include_in(const std::string& source, const std::string& folder, const std::string& output) {
    write(folder + "/" + source, "#include \"" + output + "\"\n" + read(folder + "/" + source));
    return true;
}

bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool is_settings(const std::string& output) { return output.rfind("config/", 0) == 0 || output.rfind("etc/", 0) == 0; }

OutputRoad compiler_road(const std::string& name, const std::vector<std::string>& argv) {
    OutputRoad road;
    road.name = name;
    road.seed = [](const std::string& folder) { write(folder + "/prog.c", PROGRAM); };
    // The compile's report is its error file.
    road.run = [argv](const std::string& folder) {
        RoadEnd end = run_program(folder, argv);
        end.said += read(folder + "/prog.err");
        return end;
    };
    road.make_input = [](const std::string& folder, const std::string& output) {
        return include_in("prog.c", folder, output);
    };
    // A failed compile leaves no output beside its error file.
    road.removed_on_failure = [](const std::string& output) { return !ends_with(output, ".err"); };
    road.report = [](const std::string& output) { return ends_with(output, ".err"); };
    return road;
}

// The assembler's listing and symbol file name the time of the run: the rest
// is compared.
std::string assembler_comparable(const std::string& output, const std::string& text) {
    if (ends_with(output, ".COD") || ends_with(output, ".cod")) {
        // The first block's date (bytes 321-327) and time (328-329).
        std::string kept = text;
        if (kept.size() >= 330) kept.replace(321, 9, 9, '\0');
        return kept;
    }
    return std::regex_replace(text, std::regex(R"(\d\d-\d\d-\d{4}  \d\d:\d\d:\d\d)"), "(time)");
}

class ProgramOutputs : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = platform::make_temporary_folder("program_outputs");
        ASSERT_FALSE(m_root.empty());
        m_folder = m_root + "/run";
        fs::create_directories(m_folder);
    }
    void TearDown() override {
        ::chmod(m_folder.c_str(), 0755);
        platform::remove_folder_tree(m_root);
    }
    std::string m_root, m_folder;
};

TEST_F(ProgramOutputs, EveryProgramOfThePackageIsWalked) {
    const std::set<std::string> programs = zek_test::package_programs();
    ASSERT_FALSE(programs.empty()) << program_folder();
    std::vector<std::string> unknown;
    for (const std::string& name : programs)
        if (!WALKED_HERE.count(name) && !WALKED_ELSEWHERE.count(name)) unknown.push_back(name);
    EXPECT_TRUE(unknown.empty()) << "a program whose outputs no test walks: " << unknown.front();
}

TEST_F(ProgramOutputs, TheCompilerForAPic) {
    zek_test::walk_outputs(compiler_road("zekw PIC", {"zekw", "-PPIC16F84", "-oprog.asm", "prog.c"}), m_folder);
}

TEST_F(ProgramOutputs, TheCompilerForAnSxChipWithItsListingAndHexFile) {
    zek_test::walk_outputs(compiler_road("zekw SX", {"zekw", "-PSX28AC", "-oprog.scn", "prog.c"}), m_folder);
}

// A compile refused because its error file cannot be used leaves its reason
// in the file "error" in the current folder, and says it on standard error.
// That file is made only where nothing stands under its name: a file there
// (the user's, or an earlier run's that a caller may still read), a link or a
// folder is kept as it is, and so is a file the source includes; the run
// fails either way.
TEST_F(ProgramOutputs, TheCompilersErrorFileOfLastResortReplacesNothing) {
    const std::string reason = "The error file 'prog.err' is a folder";
    const struct {
        const char* what;
        std::function<void(const std::string& folder)> seed;
        bool written;
    } cases[] = {
        {"nothing there", [](const std::string&) {}, true},
        {"the user's file", [](const std::string& folder) { write(folder + "/error", "mine\n"); }, false},
        {"a read-only file",
         [](const std::string& folder) {
             write(folder + "/error", "mine\n");
             ::chmod((folder + "/error").c_str(), 0444);
         },
         false},
        {"a link", [](const std::string& folder) { ::symlink("prog.c", (folder + "/error").c_str()); }, false},
        {"a link to nothing", [](const std::string& folder) { ::symlink("nowhere", (folder + "/error").c_str()); },
         false},
        {"a folder", [](const std::string& folder) { fs::create_directories(folder + "/error"); }, false},
        {"an include", [](const std::string& folder) { include_in("prog.c", folder, "error"); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        zek_test::output_walk::empty_folder(m_folder);
        write(m_folder + "/prog.c", PROGRAM);
        fs::create_directories(m_folder + "/prog.err");
        c.seed(m_folder);
        const zek_test::output_walk::Snapshot before = zek_test::output_walk::snapshot(m_folder);
        const RoadEnd end = run_program(m_folder, {"zekw", "-PPIC16F84", "-oprog.asm", "prog.c"});
        EXPECT_FALSE(end.succeeded);
        EXPECT_NE(end.said.find(reason), std::string::npos) << end.said;
        const zek_test::output_walk::Snapshot after = zek_test::output_walk::snapshot(m_folder);
        if (c.written) {
            EXPECT_EQ(read(m_folder + "/error"), reason);
            EXPECT_EQ(after.size(), before.size() + 1);
        } else {
            EXPECT_EQ(after.size(), before.size());
            for (const auto& [name, entry] : before) {
                ASSERT_TRUE(after.count(name)) << name << " is gone";
                EXPECT_EQ(after.at(name).text, entry.text) << name;
                EXPECT_EQ(after.at(name).inode, entry.inode) << name;
            }
        }
    }
}

// No two outputs of one run share a name, and none lands on a file the run
// reads, whether the run goes well or fails: each command names two outputs
// alike, or an output like an input, and is refused, saying why, with every
// file that was there as it was and no file made but its report (when that
// has a name of its own). A compile whose error file cannot be written fails
// and leaves no assembly.
TEST_F(ProgramOutputs, TwoOutputsOfOneRunNeverShareANameNorLandOnAnInput) {
    const std::string good_asm =
        "\tinclude \"p16f84.inc\"\n\tinclude \"inc.inc\"\n\torg 0\nstart\n\tclrf PORTB\n"
        "\tgoto start\n\tend\n";
    const std::string bad_asm = "\tinclude \"p16f84.inc\"\n\tinclude \"inc.inc\"\n\tbogus x\n\tend\n";
    const std::string bad_c = "char x;\nvoid main(void)\n{\n    x = ;\n}\n";
    const struct {
        std::vector<std::string> argv;
        const char* said;            // on standard error, or in the report
        std::set<std::string> made;  // the only files the run may make
        const char* report;          // where it is said besides, or null
        bool read_only_report = false;
    } cases[] = {
        // The compiler: its output against its error file, and on an SX
        // chip against its listing and HEX file.
        {{"zekw", "-PPIC16F84", "-oprog.err", "prog.c"},
         "The output file 'prog.err' is also the error file",
         {"error"},
         "error"},
        {{"zekw", "-PSX28AC", "-oprog.lst", "prog.c"},
         "The output file 'prog.lst' is also the listing",
         {"prog.err"},
         "prog.err"},
        {{"zekw", "-PSX28AC", "-oprog.hex", "prog.c"},
         "The output file 'prog.hex' is also the HEX file",
         {"prog.err"},
         "prog.err"},
        {{"zekw", "-PPIC16F84", "-oprog.asm", "prog.c"}, "prog.err", {}, nullptr, true},
        {{"zekw", "-PSX28AC", "-oprog.scn", "prog.c"}, "prog.err", {}, nullptr, true},
        // The assembler adapter: each pair of its error file, listing, HEX
        // and symbol file, and each against the include its source reads.
        {{"mpasmwin", "/p16F84", "/eprog.HEX", "prog.asm"},
         "The error file 'prog.HEX' is also the HEX file",
         {},
         nullptr},
        {{"mpasmwin", "/p16F84", "/eprog.LST", "prog.asm"},
         "The error file 'prog.LST' is also the listing",
         {},
         nullptr},
        {{"mpasmwin", "/p16F84", "/eprog.COD", "prog.asm"}, "is also the symbol file", {}, nullptr},
        {{"mpasmwin", "/p16F84", "/lprog.HEX", "prog.asm"}, "The listing 'prog.HEX' is also the HEX file", {}, nullptr},
        {{"mpasmwin", "/p16F84", "/lprog.ERR", "prog.asm"}, "is also the listing", {}, nullptr},
        {{"mpasmwin", "/p16F84", "/lprog.COD", "prog.asm"},
         "The listing 'prog.COD' is also the symbol file",
         {},
         nullptr},
        {{"mpasmwin", "/p16F84", "/eboth.txt", "/lboth.txt", "prog.asm"},
         "The error file 'both.txt' is also the listing",
         {},
         nullptr},
        {{"mpasmwin", "/p16F84", "/e-", "/lprog.ERR", "prog.asm"}, "is also the listing", {}, nullptr},
        {{"mpasmwin", "/p16F84", "/linc.inc", "prog.asm"}, "is a file the source includes", {}, nullptr},
        {{"mpasmwin", "/p16F84", "/einc.inc", "prog.asm"}, "is a file the source includes", {}, nullptr},
        {{"mpasmwin", "/zzz", "/linc.inc", "prog.asm"}, "is a file the source includes", {}, nullptr},
    };
    if (!tool_present("gpasm")) GTEST_SKIP() << "gpasm missing";
    for (const auto& c : cases) {
        const bool compiler = c.argv.front() == "zekw";
        for (const bool good : {true, false}) {
            std::string command;
            for (const std::string& word : c.argv) command += " " + word;
            SCOPED_TRACE(command + (good ? ", a good source" : ", a failing source"));
            zek_test::output_walk::empty_folder(m_folder);
            if (compiler) {
                write(m_folder + "/prog.c", good ? PROGRAM : bad_c);
            } else {
                write(m_folder + "/prog.asm", good ? good_asm : bad_asm);
                write(m_folder + "/inc.inc", "; the source's own\n");
            }
            if (c.read_only_report) {
                write(m_folder + "/prog.err", "old\n");
                ::chmod((m_folder + "/prog.err").c_str(), 0444);
            }
            const zek_test::output_walk::Snapshot before = zek_test::output_walk::snapshot(m_folder);
            const RoadEnd end = run_program(m_folder, c.argv);
            EXPECT_FALSE(end.succeeded);
            const std::string said = end.said + (c.report ? read(m_folder + "/" + c.report) : std::string());
            EXPECT_NE(said.find(c.said), std::string::npos) << said;
            const zek_test::output_walk::Snapshot after = zek_test::output_walk::snapshot(m_folder);
            for (const auto& [name, entry] : before) {
                ASSERT_TRUE(after.count(name)) << name << " is gone";
                EXPECT_EQ(after.at(name).text, entry.text) << name;
            }
            for (const auto& [name, entry] : after) {
                if (!before.count(name)) {
                    EXPECT_TRUE(c.made.count(name)) << name << " was made";
                }
            }
        }
    }
}

TEST_F(ProgramOutputs, TheCompilerMakingALibrary) {
    OutputRoad road = compiler_road("zekw -lib", {"zekw", "-PPIC16F84", "-lib", "-oprog.lib", "prog.c"});
    road.seed = [](const std::string& folder) {
        write(folder + "/prog.c", "char twice(char a)\n{\n    return a + a;\n}\n");
    };
    zek_test::walk_outputs(road, m_folder);
}

TEST_F(ProgramOutputs, TheAssemblerAdapter) {
    if (!tool_present("gpasm")) GTEST_SKIP() << "gpasm missing";
    OutputRoad road;
    road.name = "mpasmwin";
    road.seed = [](const std::string& folder) {
        write(folder + "/prog.asm", "\tinclude \"p16f84.inc\"\n\torg 0\nstart\n\tclrf PORTB\n\tgoto start\n\tend\n");
    };
    // Its report is its error file.
    road.run = [](const std::string& folder) {
        RoadEnd end = run_program(folder, {"mpasmwin", "/aINHX8M", "/p16F84", "/rHEX", "/q", "prog.asm"});
        end.said += read(folder + "/prog.ERR");
        return end;
    };
    road.make_input = [](const std::string& folder, const std::string& output) {
        write(folder + "/prog.asm", "\tinclude \"" + output + "\"\n" + read(folder + "/prog.asm"));
        return true;
    };
    // A failed run leaves no HEX or symbol file of an earlier one.
    road.removed_on_failure = [](const std::string& output) {
        return ends_with(output, ".HEX") || ends_with(output, ".COD");
    };
    road.report = [](const std::string& output) { return ends_with(output, ".ERR") || ends_with(output, ".LST"); };
    road.comparable = assembler_comparable;
    zek_test::walk_outputs(road, m_folder);
}

// The flowchart's C file, then the compiler's and the assembler's files.
// Each run starts the compiler and the assembler: walked in three parts.
OutputRoad flowchart_road() {
    OutputRoad road;
    road.name = "tessarin_compile";
    road.seed = [](const std::string& folder) {
        write(folder + "/flash.tsf", read(ZEK_SOURCE_DIR "/examples/flash.tsf"));
        const RoadEnd setup = run_program(folder, {"tessarin_setup", program_folder()});
        ASSERT_TRUE(setup.succeeded) << setup.said;
    };
    road.run = [](const std::string& folder) { return run_program(folder, {"tessarin_compile", "flash.tsf"}); };
    // Its tools remove what a failed run of theirs would leave, and report
    // into the error file and the listing.
    road.removed_on_failure = [](const std::string& output) { return !ends_with(output, ".c"); };
    road.report = [](const std::string& output) {
        return ends_with(output, ".err") || ends_with(output, ".ERR") || ends_with(output, ".lst") ||
               ends_with(output, ".LST");
    };
    road.comparable = assembler_comparable;
    return road;
}

TEST_F(ProgramOutputs, TheFlowchartCompileWithItsTools) {
    if (!tool_present("gpasm")) GTEST_SKIP() << "gpasm missing";
    zek_test::walk_outputs(flowchart_road(), m_folder, 0, 3);
}

TEST_F(ProgramOutputs, TheFlowchartCompileWithItsToolsSecondPart) {
    if (!tool_present("gpasm")) GTEST_SKIP() << "gpasm missing";
    zek_test::walk_outputs(flowchart_road(), m_folder, 1, 3);
}

TEST_F(ProgramOutputs, TheFlowchartCompileWithItsToolsThirdPart) {
    if (!tool_present("gpasm")) GTEST_SKIP() << "gpasm missing";
    zek_test::walk_outputs(flowchart_road(), m_folder, 2, 3);
}

// The flowchart compile writes its C file and the tools' files beside the
// flowchart: a flowchart under one of their names, in any case, is refused
// before anything is written.
TEST_F(ProgramOutputs, AFlowchartNamedLikeAFileItsCompileWritesIsRefused) {
    for (const char* name : {"flash.c", "flash.asm", "flash.err", "flash.ERR", "flash.hex", "flash.HEX", "flash.lst",
                             "flash.LST", "flash.cod", "flash.COD", "flash.HXL", "flash.hxh"}) {
        SCOPED_TRACE(name);
        zek_test::output_walk::empty_folder(m_folder);
        flowchart_road().seed(m_folder);
        fs::rename(m_folder + "/flash.tsf", m_folder + "/" + name);
        const zek_test::output_walk::Snapshot before = zek_test::output_walk::snapshot(m_folder);
        const RoadEnd end = run_program(m_folder, {"tessarin_compile", name});
        EXPECT_FALSE(end.succeeded);
        EXPECT_NE(end.said.find("has the name of a file that compiling it writes"), std::string::npos) << end.said;
        const zek_test::output_walk::Snapshot after = zek_test::output_walk::snapshot(m_folder);
        EXPECT_EQ(after.size(), before.size());
        for (const auto& [file, entry] : before) {
            ASSERT_TRUE(after.count(file)) << file << " is gone";
            EXPECT_EQ(after.at(file).text, entry.text) << file;
        }
    }
}

// A program killed outright takes the tools it started with it, and the
// temporary folders it could not remove go at the next run. The flowchart
// compile runs the compiler and the assembler adapter, which runs gpasm: a
// gpasm that waits stands in for one that takes long, and tells when it has
// started and which adapter started it. Either the adapter or the compile is
// killed; the tools below it end, and the next compile leaves no temporary
// folder of either.
TEST_F(ProgramOutputs, AKilledProgramsToolsEndWithItAndItsFoldersGoAtTheNextRun) {
    if (!tool_present("gpasm")) GTEST_SKIP() << "gpasm missing";
    const std::string temporary = m_root + "/tmp";
    const std::string fake_bin = m_root + "/fake bin";
    const std::string started = m_root + "/started";
    fs::create_directories(temporary);
    fs::create_directories(fake_bin);
    write(fake_bin + "/gpasm", "#!/bin/sh\necho \"$$ $PPID\" > '" + started + "'\nexec sleep 600\n");
    ::chmod((fake_bin + "/gpasm").c_str(), 0755);
    const char* path = std::getenv("PATH");

    // The process's parent, from /proc/<pid>/stat.
    const auto parent_of = [](pid_t pid) {
        const std::string stat = read("/proc/" + std::to_string(pid) + "/stat");
        const std::size_t close = stat.rfind(')');
        return close == std::string::npos ? pid_t(0) : static_cast<pid_t>(std::atoi(stat.c_str() + close + 4));
    };
    // Waits for a process to end, as long as a run may take at most.
    const auto ends = [](pid_t pid) {
        const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        if (fd < 0) return true;  // gone already
        pollfd end{fd, POLLIN, 0};
        const bool ended = ::poll(&end, 1, 60000) == 1;
        ::close(fd);
        return ended;
    };
    const auto our_folders = [&] {
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(temporary)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("zek-assembler-", 0) == 0 || name.rfind("tessarin-tool-", 0) == 0) left.push_back(name);
        }
        return left;
    };

    for (const bool kill_the_compile : {false, true}) {
        SCOPED_TRACE(kill_the_compile ? "the compile killed" : "the assembler adapter killed");
        zek_test::output_walk::empty_folder(m_folder);
        flowchart_road().seed(m_folder);
        ::unlink(started.c_str());
        ASSERT_EQ(::mkfifo(started.c_str(), 0600), 0);
        const int fifo = ::open(started.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(fifo, 0);

        platform::ProcessOptions options = program_options(
            m_folder, {{"TMPDIR", temporary}, {"PATH", fake_bin + ":" + (path ? path : "/usr/bin:/bin")}});
        platform::ProcessRun compile({program_folder() + "/tessarin_compile", "flash.tsf"}, options, std::string());
        ASSERT_TRUE(compile.started());
        pollfd ready{fifo, POLLIN, 0};
        ASSERT_EQ(::poll(&ready, 1, 60000), 1) << "gpasm was not started";
        char said[64] = {};
        ASSERT_GT(::read(fifo, said, sizeof said - 1), 0);
        ::close(fifo);
        const pid_t gpasm = static_cast<pid_t>(std::atoi(said));
        const pid_t adapter = static_cast<pid_t>(std::atoi(std::strchr(said, ' ') + 1));
        const pid_t program = parent_of(adapter);
        ASSERT_GT(gpasm, 0);
        ASSERT_GT(program, 0);
        EXPECT_FALSE(our_folders().empty());

        ::kill(kill_the_compile ? program : adapter, SIGKILL);
        const bool gpasm_ended = ends(gpasm);
        EXPECT_TRUE(gpasm_ended) << "gpasm outlived the program that started it";
        if (!gpasm_ended) ::kill(gpasm, SIGKILL);
        if (kill_the_compile) {
            const bool adapter_ended = ends(adapter);
            EXPECT_TRUE(adapter_ended) << "the assembler adapter outlived the compile";
            if (!adapter_ended) ::kill(adapter, SIGKILL);
        }
        // The compile ends by itself when only its assembler was killed.
        const platform::ProcessResult result = compile.wait();
        EXPECT_NE(result.outcome, platform::ProcessResult::Outcome::TimedOut);

        // The next run, with gpasm itself, removes what the killed one left.
        const RoadEnd next = run_program(m_folder, {"tessarin_compile", "flash.tsf"}, {{"TMPDIR", temporary}});
        EXPECT_TRUE(next.succeeded) << next.said;
        const std::vector<std::string> left = our_folders();
        EXPECT_TRUE(left.empty()) << "left by the killed run: " << left.front();
    }
}

TEST_F(ProgramOutputs, TheProgrammerAndItsChip) {
    OutputRoad road;
    road.name = "velmo";
    road.seed = [](const std::string& folder) {
        // A chip as the programmer keeps it, not yet programmed.
        write(folder + "/chip.txt", platform::SimulatedPic().save());
        write(folder + "/prog.hex", ":0400000083120A2835\r\n:00000001FF\r\n");
    };
    road.run = [](const std::string& folder) {
        return run_program(folder, {"velmo", "prog.hex"}, {{"VELMO_SIMULATED_CHIP", folder + "/chip.txt"}});
    };
    // The chip is the user's, named by him.
    road.users_file = [](const std::string&) { return true; };
    zek_test::walk_outputs(road, m_folder);
}

// A program that writes the registry file of a root, which holds another
// key already.
OutputRoad registry_road(const std::string& file, const std::vector<std::string>& argv) {
    OutputRoad road;
    road.name = argv.front();
    road.seed = [file](const std::string& folder) {
        write(folder + "/" + file, "[Software\\Other]\n\"kept\"=\"yes\"\n\n");
    };
    road.run = [argv](const std::string& folder) { return run_program(folder, argv); };
    road.users_file = is_settings;
    return road;
}

TEST_F(ProgramOutputs, TheInstallationsToolSettings) {
    zek_test::walk_outputs(registry_road("etc/registry-machine.txt", {"tessarin_setup", program_folder()}), m_folder);
}

TEST_F(ProgramOutputs, TheComponentRegistration) {
    zek_test::walk_outputs(registry_road("etc/registry-classes.txt", {"tessarin_register", "LEDs.so"}), m_folder);
}

// A settings program that cannot write its file where there was none fails
// and says so, and leaves no file (not even an empty one) in its place.
TEST_F(ProgramOutputs, ASettingsWriteThatFailsLeavesNoFileWhereThereWasNone) {
    const struct {
        const char* file;
        std::vector<std::string> argv;
    } programs[] = {
        {"etc/registry-machine.txt", {"tessarin_setup", program_folder()}},
        {"etc/registry-classes.txt", {"tessarin_register", "LEDs.so"}},
    };
    for (const auto& program : programs) {
        SCOPED_TRACE(program.argv.front() + " under ulimit -f 0");
        zek_test::output_walk::empty_folder(m_folder);
        // The limit is the program's alone: what it says, and then its
        // exit status, go through a pipe, which no file size limit cuts.
        std::vector<std::string> argv{"/bin/sh", "-c",
                                      "(ulimit -f 0; \"$0\" \"$@\"; echo \"exit status $?\") 2>&1 | cat",
                                      program_folder() + "/" + program.argv.front()};
        argv.insert(argv.end(), program.argv.begin() + 1, program.argv.end());
        const platform::ProcessOptions options = program_options(m_folder, {});
        platform::run_process(argv, options, std::string());
        std::string said;
        platform::read_whole_file(options.output_file, said);
        ::unlink(options.output_file.c_str());
        const std::size_t status = said.rfind("exit status ");
        ASSERT_NE(status, std::string::npos) << said;
        EXPECT_NE(said.substr(status), "exit status 0\n") << said;
        EXPECT_GT(status, 0u) << "failed without saying why";
        EXPECT_FALSE(zek_test::output_walk::exists(m_folder + "/" + program.file)) << "a file was left";
        EXPECT_TRUE(zek_test::output_walk::temporaries(zek_test::output_walk::snapshot(m_folder)).empty());
    }
}

TEST_F(ProgramOutputs, ThePostProcessor) {
    OutputRoad road;
    road.name = "remdo";
    road.seed = [](const std::string& folder) {
        write(folder + "/prog.asm", "\tmov w,#1\n\tjmp start\nstart\n\tnop\n");
        write(folder + "/tool", "#!/bin/sh\nexit 0\n");
        ::chmod((folder + "/tool").c_str(), 0755);
    };
    road.run = [](const std::string& folder) { return run_program(folder, {"remdo", folder + "/tool", "prog.asm"}); };
    zek_test::walk_outputs(road, m_folder);
}

}  // namespace
