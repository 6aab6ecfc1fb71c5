// Every file the command-line programs write, walked through the cases of
// output_walk.h: the compiler for a PIC and for an SX chip and as a library
// maker, the assembler adapter, the flowchart compile with its tools, the
// programmer with its simulated chip, the installation's settings, the
// component registration and the SX52 post-processor. (The windows' saves are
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

#include <sys/stat.h>

#include <regex>
#include <cstdlib>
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

// Runs a program of the package in the folder with the settings of the
// folder: its registry files and configuration folder, no display.
RoadEnd run_program(const std::string& folder, std::vector<std::string> argv,
                    std::vector<std::pair<std::string, std::string>> more = {}) {
    argv[0] = program_folder() + "/" + argv[0];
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

// The assembler's listing and symbol file name the time of the run and the
// folder it ran in: the rest is compared.
std::string assembler_comparable(const std::string& output, const std::string& text) {
    std::string kept = std::regex_replace(text, std::regex(R"(\d\d-\d\d-\d{4}  \d\d:\d\d:\d\d)"), "(time)");
    kept = std::regex_replace(kept, std::regex(R"(/tmp/zek-assembler-[A-Za-z0-9]{6})"), "(folder)");
    // The symbol file's date and time are binary: its size stands for it.
    if (ends_with(output, ".COD") || ends_with(output, ".cod")) return std::to_string(kept.size()) + " bytes";
    return kept;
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
