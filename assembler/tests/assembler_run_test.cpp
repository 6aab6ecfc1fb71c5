// The adapter as the development environment starts it: the chip's default
// assembler command split into words, the source's path added as one word,
// the program found beside zekw, gpasm run, and the files read back.
#include "assembler/assembler_adapter.h"
#include "compiler/devices/catalogue.h"
#include "compiler/support/error_lines.h"
#include "pic_harness.h"
#include "platform/file.h"
#include "platform/process.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

using platform::ProcessResult;
using zek_test::read_file;
using zek_test::write_file;

constexpr std::uint32_t PIC16F84_ID = 23;

// A small program: the radix decides what "movlw 10" loads.
const char SMALL_PROGRAM[] = "\torg 0\n\tmovlw 10\n\tmovlw 0x20\n\tgoto $\n\tend\n";

class AssemblerRun : public ::testing::Test {
protected:
    void SetUp() override {
        ZEK_REQUIRE_TOOL("gpasm");
        m_folder = m_dir.path() + "/my sources";
        ASSERT_TRUE(platform::make_folders(m_folder));
        ASSERT_TRUE(platform::make_folders(m_dir.path() + "/alone"));
        const char* path = std::getenv("PATH");
        m_old_path = path ? path : "";
    }
    void TearDown() override { ::setenv("PATH", m_old_path.c_str(), 1); }

    // Runs the assembler command as the development environment does: the
    // command line of the settings, then the source's path as one word.
    ProcessResult assemble(const std::string& command, const std::string& source) {
        return platform::run_command_line(command, {source}, {}, ZEK_BIN_DIR);
    }
    std::string default_command() { return default_assembler_command(PIC16F84_ID); }

    // gpasm run by hand on a copy of the source, the way one would without the adapter.
    std::string gpasm_alone(const std::vector<std::string>& switches, const std::string& text,
                            const std::string& hex_name = "alone.hex") {
        write_file(m_dir.path() + "/alone/prog.asm", text);
        std::vector<std::string> argv{"gpasm"};
        argv.insert(argv.end(), switches.begin(), switches.end());
        argv.insert(argv.end(), {"-o", hex_name, "prog.asm"});
        platform::ProcessOptions options;
        options.folder = m_dir.path() + "/alone";
        options.output_file = m_dir.path() + "/alone/messages.txt";
        const ProcessResult r = platform::run_process(argv, options, "");
        EXPECT_EQ(r.outcome, ProcessResult::Outcome::Exited);
        EXPECT_EQ(r.exit_code, 0) << read_file(options.output_file);
        return read_file(m_dir.path() + "/alone/" + hex_name);
    }

    // Puts a stand-in gpasm (a shell script) first on PATH.
    void fake_gpasm(const std::string& body) {
        const std::string bin = m_dir.path() + "/fake bin";
        ASSERT_TRUE(platform::make_folders(bin));
        ASSERT_TRUE(platform::write_whole_file(bin + "/gpasm", "#!/bin/sh\n" + body + "\n"));
        ::chmod((bin + "/gpasm").c_str(), 0755);
        ::setenv("PATH", (bin + ":" + m_old_path).c_str(), 1);
    }

    std::string in_folder(const std::string& name) const { return m_folder + "/" + name; }

    zek_test::TempFolder m_dir;
    std::string m_folder;  // a folder whose name holds a blank
    std::string m_old_path;
};

TEST_F(AssemblerRun, ZekwsOutputAssemblesToTheHexGpasmAloneGives) {
    // zekw reads its command line as one text split at blanks: it compiles in
    // a folder without them, and the adapter gets the file under a name with blanks.
    write_file(m_dir.path() + "/alone/buttons.c", read_file(ZEK_SOURCE_DIR "/examples/buttons.c"));
    platform::ProcessOptions in_alone;
    in_alone.folder = m_dir.path() + "/alone";
    const ProcessResult compiled =
        platform::run_process({ZEK_BIN_DIR "/zekw", "-PPIC16F84", "-obuttons.asm", "buttons.c"}, in_alone, "");
    ASSERT_EQ(compiled.exit_code, 0) << read_file(m_dir.path() + "/alone/buttons.err");
    const std::string assembly = read_file(m_dir.path() + "/alone/buttons.asm");
    const std::string source = in_folder("the buttons.asm");
    write_file(source, assembly);

    const ProcessResult r = assemble(default_command(), source);
    ASSERT_EQ(r.outcome, ProcessResult::Outcome::Exited) << r.problem;
    EXPECT_EQ(r.exit_code, 0) << read_file(in_folder("the buttons.ERR"));
    const std::string hex = read_file(in_folder("the buttons.HEX"));
    EXPECT_FALSE(hex.empty());
    EXPECT_EQ(hex, gpasm_alone({"-p", "16f84", "-a", "inhx8m"}, assembly));
    // A clean run leaves an empty error file (the environment then says
    // "No errors") beside gpasm's listing.
    ASSERT_TRUE(platform::file_exists(in_folder("the buttons.ERR")));
    EXPECT_EQ(read_file(in_folder("the buttons.ERR")), "");
    EXPECT_NE(read_file(in_folder("the buttons.LST")).find("movlw"), std::string::npos);
    // The symbol file names itself where it is kept (cut to the 64
    // characters its field holds), not gpasm's work folder.
    const std::string symbols = read_file(in_folder("the buttons.COD"));
    ASSERT_GT(symbols.size(), 320u);
    const std::string named = in_folder("the buttons.COD").substr(0, 64);
    EXPECT_EQ(static_cast<unsigned char>(symbols[256]), named.size());
    EXPECT_EQ(symbols.substr(257, named.size()), named);
    EXPECT_EQ(symbols.find("zek-assembler-"), std::string::npos);
}

TEST_F(AssemblerRun, TheSwitchesReachGpasm) {
    struct Case {
        std::string switches;
        std::vector<std::string> gpasm_switches;
    };
    const Case cases[] = {
        {"/p16F84", {"-p", "16f84", "-a", "inhx8m"}},
        {"/p16F84 /aINHX32", {"-p", "16f84", "-a", "inhx32"}},
        {"/p16F84 /rDEC", {"-p", "16f84", "-a", "inhx8m", "-r", "dec"}},
        {"/p16F877 /rOCT /aINHX8M", {"-p", "16f877", "-a", "inhx8m", "-r", "oct"}},
    };
    const std::string source = in_folder("small prog.asm");
    write_file(source, SMALL_PROGRAM);
    std::vector<std::string> hexes;
    for (const Case& c : cases) {
        const ProcessResult r = assemble("mpasmwin.exe " + c.switches + " /q", source);
        EXPECT_EQ(r.exit_code, 0) << c.switches << ": " << read_file(in_folder("small prog.ERR"));
        hexes.push_back(read_file(in_folder("small prog.HEX")));
        EXPECT_EQ(hexes.back(), gpasm_alone(c.gpasm_switches, SMALL_PROGRAM)) << c.switches;
    }
    EXPECT_NE(hexes[0], hexes[1]);  // the format
    EXPECT_NE(hexes[0], hexes[2]);  // the radix

    // INHX8S: the low and the high bytes in two files.
    const ProcessResult split = assemble("mpasmwin.exe /p16F84 /aINHX8S", source);
    EXPECT_EQ(split.exit_code, 0);
    gpasm_alone({"-p", "16f84", "-a", "inhx8s"}, SMALL_PROGRAM, "split.hex");
    EXPECT_EQ(read_file(in_folder("small prog.HXL")), read_file(m_dir.path() + "/alone/split.hxl"));
    EXPECT_EQ(read_file(in_folder("small prog.HXH")), read_file(m_dir.path() + "/alone/split.hxh"));
    EXPECT_FALSE(platform::file_exists(in_folder("small prog.HEX")));
}

TEST_F(AssemblerRun, AnErrorLineLeadsTheReaderToItsFileAndLine) {
    write_file(in_folder("my defs.inc"), "; definitions\n\tbadop 1\n");
    const std::string source = in_folder("bad prog.asm");
    write_file(source,
               "\torg 0\n\tmovlw 1\n"
               "\tinclude \"my defs.inc\"\n"
               "\tmovwf undefined_name\n"
               "\tnop\n\tnop\n"
               "\tunknown_op\n"
               "\tend\n");
    write_file(in_folder("bad prog.HEX"), "stale");

    const ProcessResult r = assemble(default_command(), source);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_FALSE(platform::file_exists(in_folder("bad prog.HEX")));
    const std::string error_file = read_file(in_folder("bad prog.ERR"));
    const std::vector<std::string> lines = split_output_lines(error_file);

    // Each error line, found by its text, read back as the Output window's
    // double click reads it: in a project the file comes from the line above.
    struct Case {
        std::string text;
        std::string file;
        int line;
    };
    const Case cases[] = {
        {"Unknown opcode: \"badop\"", in_folder("my defs.inc"), 2},
        {"undefined_name", source, 4},
        {"Unknown opcode: \"unknown_op\"", source, 7},
    };
    for (const Case& c : cases) {
        std::size_t at = 0;
        while (at < lines.size() && lines[at].find(c.text) == std::string::npos) ++at;
        ASSERT_LT(at, lines.size()) << c.text << " is not in\n" << error_file;
        const CErrorLinePlace in_project = find_error_line_place(lines, at, true);
        EXPECT_TRUE(in_project.found) << lines[at];
        EXPECT_EQ(in_project.file, c.file) << lines[at];
        EXPECT_EQ(in_project.line, c.line) << lines[at];
        const CErrorLinePlace in_owner = find_error_line_place(lines, at, false);
        EXPECT_EQ(in_owner.line, c.line) << lines[at];
    }
    // The listing is written as well: the environment shows the error file beside it.
    EXPECT_TRUE(platform::file_exists(in_folder("bad prog.LST")));
}

TEST_F(AssemblerRun, AnAssemblerThatFailsWithoutSayingWhyIsAnErrorLine) {
    struct Case {
        const char* what;
        const char* gpasm;  // the stand-in's body; empty: no gpasm at all
        const char* expected;
    };
    const Case cases[] = {
        {"no gpasm", nullptr,
         "\r\nassembler error: Can not start the assembler 'gpasm': no program of that name in the "
         "program folder or on PATH"},
        {"gpasm ended by a signal", "echo partial output\nkill -SEGV $$",
         "\r\nassembler error: partial output"
         "\r\nassembler error: The assembler '<fake>' was ended by signal 11 (Segmentation fault)"},
        {"gpasm failed silently", "exit 3", "\r\nassembler error: The assembler '<fake>' failed with exit code 3"},
        {"gpasm ended cleanly but wrote no HEX", "exit 0", ""},
    };
    const std::string source = in_folder("prog one.asm");
    write_file(source, SMALL_PROGRAM);
    for (const Case& c : cases) {
        if (c.gpasm) {
            fake_gpasm(c.gpasm);
        } else {
            ASSERT_TRUE(platform::make_folders(m_dir.path() + "/empty"));
            ::setenv("PATH", (m_dir.path() + "/empty").c_str(), 1);
        }
        write_file(in_folder("prog one.HEX"), "stale");
        const ProcessResult r = assemble(default_command(), source);
        ::setenv("PATH", m_old_path.c_str(), 1);
        ASSERT_EQ(r.outcome, ProcessResult::Outcome::Exited) << c.what << ": " << r.problem;
        std::string expected = c.expected;
        const std::string fake = m_dir.path() + "/fake bin/gpasm";
        if (const auto at = expected.find("<fake>"); at != std::string::npos) expected.replace(at, 6, fake);
        EXPECT_EQ(read_file(in_folder("prog one.ERR")), expected) << c.what;
        EXPECT_EQ(r.exit_code, expected.empty() ? 0 : 1) << c.what;
        EXPECT_FALSE(platform::file_exists(in_folder("prog one.HEX"))) << c.what;
        // No listing came from gpasm: the error lines stand in for it, so the
        // environment shows the error file.
        EXPECT_TRUE(platform::file_exists(in_folder("prog one.LST"))) << c.what;
    }
}

TEST_F(AssemblerRun, GpasmDyingOfItsInputIsAnErrorLine) {
    // gpasm reads a line of C as its data directive and dies of it.
    const std::string source = in_folder("crash.asm");
    write_file(source, "\torg 0\n\tdata[j] = data[j + 1];\n\tend\n");
    const ProcessResult r = assemble(default_command(), source);
    EXPECT_EQ(r.exit_code, 1);
    const std::string error_file = read_file(in_folder("crash.ERR"));
    EXPECT_NE(error_file.find("\r\nassembler error: The assembler '"), std::string::npos) << error_file;
    EXPECT_NE(error_file.find("' was ended by signal 11 (Segmentation fault)"), std::string::npos) << error_file;
    EXPECT_FALSE(platform::file_exists(in_folder("crash.HEX")));
}

TEST_F(AssemblerRun, TheOutputFilesGoWhereTheSwitchesSay) {
    const std::string source = in_folder("prog.asm");
    write_file(source, SMALL_PROGRAM);
    write_file(in_folder("prog.ERR"), "stale");
    write_file(in_folder("prog.LST"), "stale");

    ProcessResult r = assemble("mpasmwin.exe /p16F84 /e- /l- /q", source);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_FALSE(platform::file_exists(in_folder("prog.ERR")));
    EXPECT_FALSE(platform::file_exists(in_folder("prog.LST")));
    EXPECT_TRUE(platform::file_exists(in_folder("prog.HEX")));

    const std::string named = "mpasmwin.exe /p16F84 '/e" + in_folder("out/e.txt") + "' '/l" + in_folder("l.txt") + "'";
    r = assemble(named, source);
    EXPECT_EQ(r.exit_code, 1);  // the folder out/ does not exist: the error file cannot be written
    EXPECT_NE(read_file(in_folder("l.txt")).find("movlw"), std::string::npos);
    ASSERT_TRUE(platform::make_folders(in_folder("out")));
    r = assemble(named, source);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(platform::file_exists(in_folder("out/e.txt")));
    EXPECT_FALSE(platform::file_exists(in_folder("prog.ERR")));
    EXPECT_FALSE(platform::file_exists(in_folder("prog.LST")));
}

TEST_F(AssemblerRun, RefusedSwitchesAndAMissingSourceAreErrorLines) {
    const std::string source = in_folder("prog.asm");
    ProcessResult r = assemble("mpasmwin.exe /p16F84 /aBIN", source);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(read_file(in_folder("prog.ERR")),
              "\r\nassembler error: /a takes the HEX format, INHX8M, INHX8S or INHX32: 'BIN' is none of them");

    r = assemble("mpasmwin.exe /p16F84", source);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(read_file(in_folder("prog.ERR")), "\r\nassembler error: Can not open source file '" + source + "'");

    // No output may take the source's own name: the source stays as it was.
    struct Clash {
        std::string name;
        std::string switches;
    };
    const Clash clashes[] = {
        {"p.HEX", ""},
        {"p.LST", ""},
        {"p.asm", " '/e" + in_folder("p.asm") + "'"},
        {"p.asm", " '/l" + in_folder("p.asm") + "'"},
    };
    for (const Clash& c : clashes) {
        write_file(in_folder(c.name), SMALL_PROGRAM);
        r = assemble("mpasmwin.exe /p16F84" + c.switches, in_folder(c.name));
        EXPECT_EQ(r.exit_code, 1) << c.name << c.switches;
        EXPECT_EQ(read_file(in_folder(c.name)), SMALL_PROGRAM) << c.name << c.switches;
    }

    // Without a source there is no place for an error file: the console says it.
    platform::ProcessOptions options;
    options.output_file = m_dir.path() + "/console.txt";
    r = platform::run_command_line("mpasmwin.exe /p16F84", {}, options, ZEK_BIN_DIR);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(read_file(options.output_file).find("mpasmwin: no source file is named\nusage: mpasmwin"),
              std::string::npos);
}

// A source that is no ordinary file is refused with a message on the
// console; nothing is removed or written beside it.
TEST_F(AssemblerRun, ASourceThatIsNoOrdinaryFileIsRefused) {
    ASSERT_EQ(::mkfifo(in_folder("pipe.asm").c_str(), 0644), 0);
    std::vector<std::string> sources{in_folder("pipe.asm")};
    if (::geteuid() == 0) {
        ASSERT_EQ(::mknod(in_folder("zero").c_str(), S_IFCHR | 0666, ::makedev(1, 5)), 0);
        sources.push_back(in_folder("zero"));
    }
    // Outputs of an earlier run beside it stay too.
    write_file(in_folder("pipe.HEX"), "old");
    const auto listing = [this] {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder))
            names.insert(entry.path().filename().string());
        return names;
    };
    const std::set<std::string> before = listing();
    platform::ProcessOptions options;
    options.output_file = m_dir.path() + "/console.txt";
    for (const std::string& source : sources) {
        SCOPED_TRACE(source);
        const ProcessResult r = platform::run_command_line(default_command(), {source}, options, ZEK_BIN_DIR);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(read_file(options.output_file), "The source file '" + source + "' is not a regular file\n");
        EXPECT_EQ(listing(), before);
    }
}

// A failed run removes only ordinary files of earlier runs: a pipe or a
// device under an output's name stays what it was.
TEST_F(AssemblerRun, APipeOrADeviceUnderAnOutputsNameSurvivesAFailedRun) {
    const std::string source = in_folder("prog.asm");
    write_file(source, "\tbogus_instruction\n\tend\n");
    ASSERT_EQ(::mkfifo(in_folder("prog.ERR").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo(in_folder("prog.HEX").c_str(), 0644), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::mknod(in_folder("prog.LST").c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
    }
    const ProcessResult r = assemble(default_command(), source);
    EXPECT_EQ(r.exit_code, 1);
    struct stat st {};
    for (const char* name : {"prog.ERR", "prog.HEX"}) {
        ASSERT_EQ(::lstat(in_folder(name).c_str(), &st), 0) << name;
        EXPECT_TRUE(S_ISFIFO(st.st_mode)) << name;
    }
    if (root) {
        ASSERT_EQ(::lstat(in_folder("prog.LST").c_str(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
    }
}

// gpasm run under a file size limit has its writes fail part-way: the run
// fails and the earlier run's HEX file and listing stay as they were. A run
// that ends well replaces them, keeping the permissions their owner gave.
TEST_F(AssemblerRun, ARunCutShortFailsAndKeepsTheEarlierFiles) {
    const std::string source = in_folder("big.asm");
    auto program = [](int value) {
        std::string text = "\torg 0\n";
        for (int i = 0; i < 1500; ++i) text += "\tmovlw " + std::to_string(value) + "\n";
        return text + "\tgoto $\n\tend\n";
    };
    write_file(source, program(1));
    ASSERT_EQ(assemble(default_command(), source).exit_code, 0);
    const std::string hex = read_file(in_folder("big.HEX"));
    const std::string listing = read_file(in_folder("big.LST"));
    ASSERT_GT(hex.size(), 8192u);
    for (const char* name : {"big.HEX", "big.LST", "big.ERR"}) ASSERT_EQ(::chmod(in_folder(name).c_str(), 0600), 0);

    write_file(source, program(2));
    std::vector<std::string> words = *platform::split_command_line(default_command());
    words[0] = platform::find_program(words[0], ZEK_BIN_DIR);
    words.push_back(source);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit limit{8192, 8192};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(read_file(in_folder("big.HEX")), hex);
    EXPECT_EQ(read_file(in_folder("big.LST")), listing);
    const std::string errors = read_file(in_folder("big.ERR"));
    EXPECT_NE(errors.find("File size limit exceeded"), std::string::npos) << errors;

    // An assembler that ends well after its writes failed (a full disk) is
    // caught by its outputs: a HEX file without its end record.
    fake_gpasm(
        "while [ $# -gt 1 ]; do [ \"$1\" = -o ] && out=$2; shift; done\n"
        "printf ':020000040000FA\\n:04000000053001289E\\n' > \"$out\"; exit 0");
    EXPECT_EQ(assemble(default_command(), source).exit_code, 1);
    EXPECT_EQ(read_file(in_folder("big.HEX")), hex);
    EXPECT_EQ(read_file(in_folder("big.LST")), listing);
    EXPECT_NE(read_file(in_folder("big.ERR")).find("wrote a HEX file that is cut short"), std::string::npos);
    ::setenv("PATH", m_old_path.c_str(), 1);

    ASSERT_EQ(assemble(default_command(), source).exit_code, 0);
    EXPECT_NE(read_file(in_folder("big.HEX")), hex);
    for (const char* name : {"big.HEX", "big.LST", "big.ERR"}) {
        struct stat st {};
        ASSERT_EQ(::stat(in_folder(name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_mode & 07777, 0600u) << name;
    }
}

// A source past the compiler's own bound is refused before gpasm runs.
TEST_F(AssemblerRun, ASourceOverFourMebibytesIsRefused) {
    const std::string source = in_folder("huge.asm");
    write_file(source, std::string(4 * 1024 * 1024 + 1, ';'));
    EXPECT_EQ(assemble(default_command(), source).exit_code, 1);
    EXPECT_NE(read_file(in_folder("huge.ERR")).find("' is larger than 4 MiB"), std::string::npos);
    EXPECT_FALSE(platform::file_exists(in_folder("huge.HEX")));
}

}  // namespace
