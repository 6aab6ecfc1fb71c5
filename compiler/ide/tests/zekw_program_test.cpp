// zekw run as a program, the way other tools start it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "compiler/ide/settings/ide_start.h"
#include "pic_harness.h"
#include "platform/file.h"
#include "platform/plugin.h"
#include "platform/process.h"
#include "test_support.h"

namespace {

struct ZekwRun {
    int exit_code;
    std::string out;
};

// Runs a command line (split into words as a shell would, never handed to
// one) in dir with the variables set, standard output and error together. A
// run that does not end within a minute is ended (exit code -1).
ZekwRun run_command(const std::string& dir, const std::string& command,
                    const std::vector<std::pair<std::string, std::string>>& variables = {}) {
    const std::optional<std::vector<std::string>> words = platform::split_command_line(command);
    if (!words) return {-1, {}};
    const zek_test::ToolRun run = zek_test::run_tool(*words, dir, std::chrono::minutes(1), variables);
    return {run.exit_code, run.output};
}

// Runs zekw with the given arguments (quoted as for a shell) in dir.
ZekwRun run_zekw(const std::string& dir, const std::string& args) {
    return run_command(dir, "'" ZEK_BIN_DIR "/zekw' " + args);
}

TEST(ZekwProgram, HelpGoesToStandardOutputAndSucceeds) {
    zek_test::TempFolder dir;
    for (const char* sw : {"-?", "-h", "--help"}) {
        ZekwRun r = run_zekw(dir.path(), std::string("'") + sw + "'");
        EXPECT_EQ(r.exit_code, 0) << sw;
        EXPECT_EQ(r.out.rfind("usage: zekw [switches] file.c ...", 0), 0u) << r.out;
        EXPECT_NE(r.out.find("\n-P<chip>\ttarget chip: -PPIC16F84"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("\n-I<include file>\tassembler include file name\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("\n-?, -h or --help\tthis help\n"), std::string::npos) << r.out;
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// A word that begins with '-' and is no switch is refused with the help,
// before any file is named: never read as an input whose error file it
// would name.
TEST(ZekwProgram, AnUnknownSwitchIsRefusedWithTheHelpAndLeavesNoFile) {
    zek_test::TempFolder dir;
    zek_test::write_file(dir.path() + "/p.c", "void main(void)\n{\n}\n");
    const std::pair<const char*, const char*> cases[] = {
        {"-zzz", "zekw: unknown switch \"-zzz\"\nusage: zekw"},
        {"-PPIC16F84 -Q -op.asm p.c", "zekw: unknown switch \"-Q\"\nusage: zekw"},
        {"-PPIC16F84 -O3 p.c", "zekw: unknown switch \"-O3\"\nusage: zekw"},
        {"-PPIC16F84 -ndi-x p.c", "zekw: unknown switch \"-x\"\nusage: zekw"},
    };
    for (const auto& [args, said] : cases) {
        ZekwRun r = run_zekw(dir.path(), args);
        EXPECT_EQ(r.exit_code, 1) << args;
        EXPECT_EQ(r.out.rfind(said, 0), 0u) << r.out;
        EXPECT_NE(r.out.find("\n-P<chip>\t"), std::string::npos) << r.out;
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            files.push_back(entry.path().filename().string());
        EXPECT_EQ(files, std::vector<std::string>{"p.c"}) << args;
    }
    // A name that begins with '-' is reached through its folder.
    zek_test::write_file(dir.path() + "/-p.c", "void main(void)\n{\n}\n");
    EXPECT_EQ(run_zekw(dir.path(), "-PPIC16F84 ./-p.c").exit_code, 0);
    EXPECT_TRUE(platform::regular_file_exists(dir.path() + "/-p.asm"));
}

// A compile without a chip switch is for the SX52BD: the user is told so at
// once, and how to name the chip.
TEST(ZekwProgram, WithoutAChipSwitchTheUserIsToldHowToNameTheChip) {
    zek_test::TempFolder dir;
    zek_test::write_file(dir.path() + "/p.c", "void main(void)\n{\n}\n");
    // (zekw with the name of an existing file alone opens the environment.)
    ZekwRun r = run_zekw(dir.path(), "-op.scn p.c");
    EXPECT_EQ(r.exit_code, 0) << r.out;
    const std::string warning =
        "No chip was named with -P<chip>: the chip is SX52BD; name the chip as -PPIC16F84 or -PSX28AC (zekw -? lists "
        "the switches)";
    EXPECT_EQ(r.out, "zekw: warning: " + warning + "\n");
    EXPECT_NE(zek_test::read_file(dir.path() + "/p.err").find("Warning: " + warning + "\r\n"), std::string::npos);
    EXPECT_EQ(run_zekw(dir.path(), "-PPIC16F84 p.c").out, "");
}

TEST(ZekwProgram, FailedCompilesEndWithExitCodeOne) {
    zek_test::TempFolder dir;
    ZekwRun missing = run_zekw(dir.path(), "-PPIC16F84 -ofoo.asm foo.c");
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_EQ(zek_test::read_file(dir.path() + "/foo.err"), "\r\nline    1: Can not find input file 'foo.c'");

    ZekwRun none = run_zekw(dir.path(), "-PPIC16F84");
    EXPECT_EQ(none.exit_code, 1);
    EXPECT_EQ(zek_test::read_file(dir.path() + "/error"), "Input file is not specified");

    std::string many;
    for (int i = 0; i < 33; ++i) many += " f" + std::to_string(i) + ".c";
    ZekwRun too_many = run_zekw(dir.path(), many);
    EXPECT_EQ(too_many.exit_code, 1);
    EXPECT_EQ(too_many.out, "Error: Too many input files.\n");
}

TEST(ZekwProgram, TheBundledExampleBecomesAHexFile) {
    zek_test::TempFolder dir;
    zek_test::write_file(dir.path() + "/buttons.c", zek_test::read_file(ZEK_SOURCE_DIR "/examples/buttons.c"));
    ZekwRun r = run_zekw(dir.path(), "-PPIC16F84 -obuttons.asm buttons.c");
    ASSERT_EQ(r.exit_code, 0) << zek_test::read_file(dir.path() + "/buttons.err");
    const std::string err = zek_test::read_file(dir.path() + "/buttons.err");
    EXPECT_EQ(err.rfind("\r\nbuttons.c\r\nOptimized ", 0), 0u) << err;
    EXPECT_EQ(err.find("Warning"), std::string::npos) << err;
    ZEK_REQUIRE_GPUTILS();
    zek_test::assemble_zekw_output("PIC16F84", dir.path() + "/buttons.asm");
}

const char* const GOOD_PROGRAM = "char x;\nvoid main(void)\n{\n    x = 1;\n}\n";

// Inputs that zekw must refuse or get right: each leaves its reason in the
// error file, ends with exit code 1, leaves no assembly behind and never
// touches the source; or it compiles a program that gpasm accepts.
TEST(ZekwProgram, BadCommandLinesAndInputsAreRefusedWithTheirReason) {
    struct Case {
        const char* name;
        std::string source;  // written into prog.c (and bad.c gets a faulty program)
        std::string args;
        std::string error_file;  // where the reason must be
        std::string reason;
        std::string output;  // the assembly that must not be there
    };
    std::string many;
    for (int i = 0; i < 33; ++i) many += " f" + std::to_string(i) + ".c";
    const std::vector<Case> cases = {
        {"output is the input", GOOD_PROGRAM, "-PPIC16F84 -oprog.c prog.c", "prog.err",
         "\r\nThe output file 'prog.c' is one of the input files", ""},
        {"output is the failing input", "void main(void)\n{\n    x = ;\n}\n", "-PPIC16F84 -oprog.c prog.c", "prog.err",
         "\r\nThe output file 'prog.c' is one of the input files", ""},
        {"output is the input by another name", GOOD_PROGRAM, "-PPIC16F84 -o./sub/../prog.c prog.c", "sub/../prog.err",
         "\r\nThe output file './sub/../prog.c' is one of the input files", ""},
        {"error file is the input", GOOD_PROGRAM, "-PPIC16F84 -oprog.asm prog.err", "error",
         "The error file 'prog.err' is one of the input files", "prog.asm"},
        {"33 input files", GOOD_PROGRAM, "-PPIC16F84" + many, "f0.err", "\r\nToo many input files.", "f0.asm"},
        {"33 input files and -o", GOOD_PROGRAM, "-PPIC16F84" + many + " -oout.asm", "out.err",
         "\r\nToo many input files.", "out.asm"},
        {"output is a folder", GOOD_PROGRAM, "-PPIC16F84 -osub prog.c", "sub.err",
         "\r\nThe output file 'sub' is a folder", ""},
        {"include of a device", "#include \"/dev/zero\"\n" + std::string(GOOD_PROGRAM), "-PPIC16F84 -oprog.asm prog.c",
         "prog.err", "\r\nline    1: The input file '/dev/zero' is not a regular file", "prog.asm"},
        {"include of a pipe", "#include \"pipe\"\n" + std::string(GOOD_PROGRAM), "-PPIC16F84 -oprog.asm prog.c",
         "prog.err", "\r\nline    1: The input file 'pipe' is not a regular file", "prog.asm"},
        {"input is a device", GOOD_PROGRAM, "-PPIC16F84 -oprog.asm /dev/zero", "prog.err",
         "\r\nline    1: The input file '/dev/zero' is not a regular file", "prog.asm"},
        {"include over the size limit", "#include \"big.h\"\n" + std::string(GOOD_PROGRAM),
         "-PPIC16F84 -oprog.asm prog.c", "prog.err", "\r\nline    1: The input file 'big.h' is larger than 4 MiB",
         "prog.asm"},
        {"stray #endif at the end", std::string(GOOD_PROGRAM) + "#endif", "-PPIC16F84 -oprog.asm prog.c", "prog.err",
         "\r\nline    6: #endif without #ifdef or #ifndef", "prog.asm"},
        {"stray #else at the end", std::string(GOOD_PROGRAM) + "#else\n", "-PPIC16F84 -oprog.asm prog.c", "prog.err",
         "\r\nline    6: #else without #ifdef or #ifndef", "prog.asm"},
        // A global named like the constant table that a later line needs:
        // for a string, a constant array, a string argument.
        {"global named like a string's table", "char arr000;\nconst char *s = \"ab\";\n" + std::string(GOOD_PROGRAM),
         "-PPIC16F84 -oprog.asm prog.c", "prog.err",
         "\r\nline    2: The global variable 'arr000' has the name that the compiler gives a table of constant "
         "data here; rename the variable",
         "prog.asm"},
        {"global named like a constant array's table",
         "int arr001;\nconst char *s = \"ab\";\nconst char t[] = {1, 2};\n" + std::string(GOOD_PROGRAM),
         "-PPIC16F84 -oprog.asm prog.c", "prog.err", "\r\nline    3: The global variable 'arr001' has the name",
         "prog.asm"},
        {"global named like an argument's table",
         "char arr000;\nvoid f(const char *s)\n{\n}\nvoid main(void)\n{\n    f(\"ab\");\n}\n",
         "-PPIC16F84 -oprog.asm prog.c", "prog.err", "\r\nline    7: The global variable 'arr000' has the name",
         "prog.asm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zek_test::TempFolder dir;
        const std::string d = dir.path() + "/";
        zek_test::write_file(d + "prog.c", c.source);
        zek_test::write_file(d + "prog.err", c.source);
        ::mkdir((d + "sub").c_str(), 0777);
        ::mkfifo((d + "pipe").c_str(), 0666);
        if (c.source.find("big.h") != std::string::npos)
            zek_test::write_file(d + "big.h", std::string(4 * 1024 * 1024 + 1, ' '));
        for (int i = 0; i < 33; ++i) zek_test::write_file(d + "f" + std::to_string(i) + ".c", GOOD_PROGRAM);

        const ZekwRun r = run_zekw(dir.path(), c.args);
        EXPECT_EQ(r.exit_code, 1) << r.out;
        const std::string err = zek_test::read_file(d + c.error_file);
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
        if (!c.output.empty()) {
            EXPECT_FALSE(platform::file_exists(d + c.output));
        }
        // The user's source is never written or deleted.
        EXPECT_EQ(zek_test::read_file(d + "prog.c"), c.source);
        if (c.error_file != "prog.err" && c.error_file != "sub/../prog.err") {
            EXPECT_EQ(zek_test::read_file(d + "prog.err"), c.source);
        }
    }
}

// A compile whose error file cannot be written (a folder stands there) leaves
// its reason in the file "error" in the current folder, and says it on
// standard error, where a caller that looks for the error file it named
// finds it: unless "error" is one of the inputs, or a file the sources
// include, which is never written; the reason is then on standard error only.
TEST(ZekwProgram, TheErrorFileOfLastResortNeverReplacesAnInput) {
    const std::string reason = "The error file 'prog.err' is a folder";
    struct Case {
        const char* name;
        std::string program;  // prog.c
        std::string error;    // the file "error" before the run; empty: none
        std::string args;
        bool written;                                                           // the reason is in "error" afterwards
        const char* kept = "The error file 'error' is one of the input files";  // why it is not
    };
    const Case cases[] = {
        {"no file of that name", GOOD_PROGRAM, "", "-PPIC16F84 -oprog.asm prog.c", true},
        // A file the run did not make is never replaced, not even an earlier run's.
        {"an earlier compile's", GOOD_PROGRAM, "old reason", "-PPIC16F84 -oprog.asm prog.c", false,
         "The file 'error' in the current folder is kept: the reports are not"},
        {"the source itself", GOOD_PROGRAM, GOOD_PROGRAM, "-PPIC16F84 -oprog.asm error", false},
        {"a file the source includes", "#include \"error\"\n" + std::string(GOOD_PROGRAM), "char y;\n",
         "-PPIC16F84 -oprog.asm prog.c", false},
        {"a file an included file includes", "#include \"inc.h\"\n" + std::string(GOOD_PROGRAM), "char y;\n",
         "-PPIC16F84 -oprog.asm prog.c", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zek_test::TempFolder dir;
        const std::string d = dir.path() + "/";
        zek_test::write_file(d + "prog.c", c.program);
        zek_test::write_file(d + "inc.h", "  #  include   \"error\"\n");
        if (!c.error.empty()) zek_test::write_file(d + "error", c.error);
        ::mkdir((d + "prog.err").c_str(), 0777);
        const ZekwRun r = run_zekw(dir.path(), c.args);
        EXPECT_EQ(r.exit_code, 1) << r.out;
        EXPECT_NE(r.out.find("Error: " + reason + "\n"), std::string::npos) << r.out;
        if (c.written) {
            EXPECT_EQ(zek_test::read_file(d + "error"), reason);
        } else {
            EXPECT_EQ(zek_test::read_file(d + "error"), c.error);
            EXPECT_NE(r.out.find(c.kept), std::string::npos) << r.out;
        }
        EXPECT_FALSE(platform::file_exists(d + "prog.asm"));
        EXPECT_EQ(zek_test::read_file(d + "prog.c"), c.program);
    }
}

// An -I that names no file is ignored (with a warning): the chip's include
// file stays, and the assembler accepts the program.
TEST(ZekwProgram, AnIncludeSwitchWithoutAFileKeepsTheChipsIncludeFile) {
    for (const char* args : {"-PPIC16F84 -I -oprog.asm prog.c", "-I -PPIC16F84 -oprog.asm prog.c"}) {
        SCOPED_TRACE(args);
        zek_test::TempFolder dir;
        zek_test::write_file(dir.path() + "/prog.c", GOOD_PROGRAM);
        const ZekwRun r = run_zekw(dir.path(), args);
        ASSERT_EQ(r.exit_code, 0) << zek_test::read_file(dir.path() + "/prog.err");
        EXPECT_NE(zek_test::read_file(dir.path() + "/prog.err").find("The switch -I names no include file"),
                  std::string::npos);
        zek_test::Assembly a = zek_test::assemble_file("PIC16F84", dir.path() + "/prog.asm");
        EXPECT_TRUE(a.ok) << a.error;
    }
}

// Inputs whose work once grew with the square or the cube of their size:
// chains of 2,000 operands of +, *, / and % and 3,000 string literals. Each
// must compile, or fail with its reason in the error file. How long they
// take is the benchmarks' to say (BM_GuardOperatorChainRefused, BM_GuardStringLiteralsRefused): a
// test's clock would measure the machine's load as much as the compiler.
TEST(ZekwProgram, LongOperatorChainsAndManyStringLiteralsCompileOrSayWhy) {
    // x = y op y op ... op y, with 2,000 operands.
    const auto chain_of = [](const char* op) {
        std::string s = "char x;\nchar y;\nvoid main(void)\n{\n    x = y";
        for (int i = 1; i < 2000; ++i) s += std::string(" ") + op + " y";
        return s + ";\n}\n";
    };
    std::string literals;
    for (int i = 0; i < 3000; ++i)
        literals += "const char *s" + std::to_string(i) + " = \"str" + std::to_string(i) + "\";\n";
    literals += "void main(void)\n{\n}\n";
    for (const std::string& source : {chain_of("+"), literals, chain_of("*"), chain_of("/"), chain_of("%")}) {
        zek_test::TempFolder dir;
        zek_test::write_file(dir.path() + "/prog.c", source);
        const ZekwRun r = run_zekw(dir.path(), "-PPIC16F877 -oprog.asm prog.c");
        const std::string err = zek_test::read_file(dir.path() + "/prog.err");
        if (r.exit_code == 0) {
            EXPECT_TRUE(platform::file_exists(dir.path() + "/prog.asm"));
        } else {
            // A failure says why, after the progress line.
            EXPECT_EQ(r.exit_code, 1) << r.out;
            EXPECT_GT(err.size(), std::string("\r\nprog.c\r\n").size()) << err;
            // Never an internal error: the program is at fault.
            EXPECT_EQ(err.find("Internal error"), std::string::npos) << err;
        }
    }
}

// On an SX chip zekw goes on through its own assembler to the HEX file. A bit
// named in set_bit or clear_bit by an equate of the program's asm text or of
// the user's include file gives the same HEX as the number itself; a name
// that nothing defines fails the assembly at its line, and no HEX is left.
TEST(ZekwProgram, SxBitNamesBecomeTheirBitsInTheHexFile) {
    struct Case {
        const char* what;
        std::string head;        // before main
        std::string statements;  // in main, naming the bit
        std::string numbered;    // the same with the bit's number
        std::string include;     // the include file's text, "" for none
    };
    const std::vector<Case> cases = {
        {"an equate of the asm text", "asm: FLAG equ 3\n", "set_bit(x, FLAG);", "set_bit(x, 3);", ""},
        {"an equate after its use", "", "clear_bit(x, LATER);\nasm: LATER equ 6\n", "clear_bit(x, 6);", ""},
        {"two names", "asm: LOW equ 1\nasm: HIGH equ 7\n", "set_bit(x, HIGH);\nclear_bit(x, LOW);",
         "set_bit(x, 7);\nclear_bit(x, 1);", ""},
        {"an equate of the user's include file", "", "set_bit(x, MYBIT);", "set_bit(x, 2);", "MYBIT equ 2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zek_test::TempFolder dir;
        const std::string include = c.include.empty() ? "" : "-Imine.inc ";
        if (!c.include.empty()) zek_test::write_file(dir.path() + "/mine.inc", c.include);
        for (const auto& [name, statements] : {std::pair{"named", c.statements}, std::pair{"numbered", c.numbered}}) {
            zek_test::write_file(dir.path() + "/" + name + ".c",
                                 c.head + "char x;\nvoid main(void)\n{\n" + statements + "\n}\n");
            const ZekwRun r = run_zekw(dir.path(), "-PSX28AC " + include + "-o" + name + ".scn " + name + ".c");
            ASSERT_EQ(r.exit_code, 0) << zek_test::read_file(dir.path() + "/" + name + ".err");
        }
        const std::string hex = zek_test::read_file(dir.path() + "/named.hex");
        EXPECT_FALSE(hex.empty());
        EXPECT_EQ(hex, zek_test::read_file(dir.path() + "/numbered.hex"));
    }

    struct Undefined {
        const char* what;
        std::string head;
        std::string include;
    };
    const std::vector<Undefined> undefined = {
        {"an include file that does not define it", "", "OTHER equ 1\n"},
        {"asm text that names it in a comment only", "asm: ; MYBIT is set by the board\n", ""},
    };
    for (const Undefined& c : undefined) {
        SCOPED_TRACE(c.what);
        zek_test::TempFolder dir;
        const std::string include = c.include.empty() ? "" : "-Imine.inc ";
        if (!c.include.empty()) zek_test::write_file(dir.path() + "/mine.inc", c.include);
        zek_test::write_file(dir.path() + "/prog.c", c.head + "char x;\nvoid main(void)\n{\nset_bit(x, MYBIT);\n}\n");
        const ZekwRun r = run_zekw(dir.path(), "-PSX28AC " + include + "-oprog.scn prog.c");
        EXPECT_EQ(r.exit_code, 1);
        const std::string err = zek_test::read_file(dir.path() + "/prog.err");
        EXPECT_NE(err.find("\r\nassembler error: Unknown symbol 'MYBIT'\r\nassembler error: (0001)  setb _x.MYBIT\r\n"
                           "Assembler error"),
                  std::string::npos)
            << err;
        EXPECT_FALSE(platform::file_exists(dir.path() + "/prog.hex"));
    }
}

// The libraries a run of the program maps in dir, as the dynamic loader
// reports them (LD_DEBUG=files): those the program needs and those it loads
// later, in every program it starts.
std::set<std::string> libraries_mapped_by(const std::string& dir, const std::string& program_and_args) {
    const ZekwRun run = run_command(dir, program_and_args, {{"LD_DEBUG", "files"}});
    std::set<std::string> names;
    const std::regex file_line(R"(file=([^ \[;]+))");
    for (std::sregex_iterator at(run.out.begin(), run.out.end(), file_line), end; at != end; ++at)
        names.insert(std::filesystem::path((*at)[1].str()).filename().string());
    return names;
}

std::string window_library_among(const std::set<std::string>& names) {
    for (const std::string& name : names)
        if (name.rfind("libQt", 0) == 0) return name;
    return {};
}

// A compile from the command line starts as a small program: the windows of
// the development environment, and the window toolkit under them, are not
// even mapped. The command-line programs beside zekw need none either.
TEST(ZekwProgram, ACompileMapsNoWindowLibrary) {
    zek_test::TempFolder dir;
    zek_test::write_file(dir.path() + "/prog.c", GOOD_PROGRAM);
    const std::set<std::string> compile =
        libraries_mapped_by(dir.path(), "'" ZEK_BIN_DIR "/zekw' -PPIC16F84 -oprog.asm prog.c");
    EXPECT_TRUE(platform::file_exists(dir.path() + "/prog.asm"));
    ASSERT_EQ(compile.count("libc.so.6"), 1u) << "the loader reported nothing";
    EXPECT_EQ(window_library_among(compile), "");
    for (const char* program : {"remdo", "mpasmwin", "tessarin_compile", "tessarin_setup", "tessarin_register"}) {
        const ZekwRun needed = run_command({}, std::string("ldd '" ZEK_BIN_DIR "/") + program + "'");
        ASSERT_EQ(needed.exit_code, 0) << program << ": " << needed.out;
        EXPECT_EQ(needed.out.find("libQt"), std::string::npos) << program << ":\n" << needed.out;
    }
    // Where the windows are, the check sees them.
    const ZekwRun windows = run_command({}, std::string("ldd '" ZEK_BIN_DIR "/") + ENVIRONMENT_LIBRARY + "'");
    EXPECT_NE(windows.out.find("libQt6Widgets"), std::string::npos) << windows.out;
}

// zekw opens the environment from the library beside it; the library exports
// the entry zekw calls.
TEST(ZekwProgram, TheWindowLibraryExportsTheEnvironment) {
    platform::PluginLibrary library;
    ASSERT_TRUE(library.open(ENVIRONMENT_LIBRARY, ZEK_BIN_DIR, platform::PluginLibrary::Unload::AtExit))
        << library.problem();
    EXPECT_NE(library.symbol(ENVIRONMENT_ENTRY), nullptr);
}

// A zekw whose window library is missing or is no library says so and fails,
// without a crash; its command-line compile works all the same.
TEST(ZekwProgram, WithoutItsWindowLibraryTheEnvironmentSaysSoAndFails) {
    zek_test::TempFolder dir;
    const std::string zekw = dir.path() + "/zekw";
    std::filesystem::copy_file(ZEK_BIN_DIR "/zekw", zekw);
    zek_test::write_file(dir.path() + "/prog.c", GOOD_PROGRAM);
    const std::string open = "'" + zekw + "'";
    const auto run_open = [&](const std::string& args) {
        return run_command(dir.path(), open + " " + args, {{"QT_QPA_PLATFORM", "offscreen"}});
    };
    const std::string expected =
        std::string("zekw: the development environment cannot be started: ") + ENVIRONMENT_LIBRARY + " (";
    for (const char* args : {"", "prog.c"}) {
        const ZekwRun missing = run_open(args);
        EXPECT_EQ(missing.exit_code, 1) << args;
        EXPECT_EQ(missing.out.rfind(expected, 0), 0u) << missing.out;
    }
    zek_test::write_file(dir.path() + "/" + ENVIRONMENT_LIBRARY, "not a library\n");
    const ZekwRun broken = run_open("");
    EXPECT_EQ(broken.exit_code, 1);
    EXPECT_EQ(broken.out.rfind(expected, 0), 0u) << broken.out;

    const ZekwRun compiled = run_open("-PPIC16F84 -oprog.asm prog.c");
    EXPECT_EQ(compiled.exit_code, 0) << compiled.out;
    EXPECT_TRUE(platform::file_exists(dir.path() + "/prog.asm"));
}

}  // namespace

namespace outputs_test {

// What lies under a name: a FIFO, a character device or an ordinary file.
char kind_of(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return '-';
    return S_ISFIFO(st.st_mode) ? 'p' : S_ISCHR(st.st_mode) ? 'c' : S_ISREG(st.st_mode) ? 'f' : '?';
}

std::vector<std::string> temporaries_in(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".tmp") found.push_back(entry.path().filename().string());
    return found;
}

const char* const BAD_PROGRAM = "void main(void)\n{\n    x = ;\n}\n";

}  // namespace outputs_test

// A compile deletes only an ordinary file where its output goes: a pipe or a
// device named as the output stays, whether the program fails to compile or
// the output cannot be written; a pipe that no program reads is never waited on.
TEST(ZekwProgram, APipeOrADeviceNamedAsTheOutputSurvivesAFailedCompile) {
    using outputs_test::kind_of;
    zek_test::TempFolder dir;
    zek_test::write_file(dir.path() + "/good.c", GOOD_PROGRAM);
    zek_test::write_file(dir.path() + "/bad.c", outputs_test::BAD_PROGRAM);
    ASSERT_EQ(::mkfifo((dir.path() + "/pipe.asm").c_str(), 0644), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::mknod((dir.path() + "/null.asm").c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
        ASSERT_EQ(::mknod((dir.path() + "/full.asm").c_str(), S_IFCHR | 0666, ::makedev(1, 7)), 0);
    }
    struct Case {
        const char* output;
        const char* source;
        char kind;         // of the output, before and after
        const char* says;  // what the program says on standard error, or ""
    };
    const Case cases[] = {
        {"pipe.asm", "bad.c", 'p', ""},
        {"pipe.asm", "good.c", 'p', "Can not create asm file"},
        {"null.asm", "bad.c", 'c', ""},
        {"full.asm", "good.c", 'c', "Can not create asm file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.output) + " " + c.source);
        const std::string output = dir.path() + "/" + c.output;
        if (kind_of(output) == '-') {
            ASSERT_FALSE(root) << "the device was made";
            continue;
        }
        const ZekwRun r = run_zekw(dir.path(), std::string("-PPIC16F84 -o") + c.output + " " + c.source);
        EXPECT_EQ(r.exit_code, 1) << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
        EXPECT_EQ(kind_of(output), c.kind);
    }
    EXPECT_EQ(outputs_test::temporaries_in(dir.path()), std::vector<std::string>{});
}

// An output name too long to use is said on standard error; nothing is
// written, not even the file "error" in the current folder.
TEST(ZekwProgram, ATooLongOutputNameWritesNothing) {
    zek_test::TempFolder dir;
    zek_test::write_file(dir.path() + "/good.c", GOOD_PROGRAM);
    const ZekwRun r = run_zekw(dir.path(), "-PPIC16F84 -o" + std::string(300, 'o') + ".asm good.c");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.out.find("File name is too long: '" + std::string(32, 'o') + "...'"), std::string::npos) << r.out;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"good.c"});
}

// Under a file size limit the compile fails with a message and leaves neither
// the output nor a temporary behind.
TEST(ZekwProgram, AFileSizeLimitFailsTheCompileWithAMessage) {
    zek_test::TempFolder dir;
    std::string program = "char x;\nvoid main(void)\n{\n";
    for (int i = 0; i < 60; ++i) program += "    x = " + std::to_string(i) + ";\n";
    zek_test::write_file(dir.path() + "/good.c", program + "}\n");
    // One block of 512 bytes: the error file fits, the assembly does not.
    const ZekwRun r =
        run_command(dir.path(), "sh -c 'ulimit -f 1; exec \"$0\" -PPIC16F84 -ogood.asm good.c' '" ZEK_BIN_DIR "/zekw'");
    EXPECT_EQ(r.exit_code, 1) << r.out;
    EXPECT_NE(r.out.find("Can not create asm file"), std::string::npos) << r.out;
    EXPECT_FALSE(platform::file_exists(dir.path() + "/good.asm"));
    EXPECT_EQ(outputs_test::temporaries_in(dir.path()), std::vector<std::string>{});
}

// The error file is replaced whole, as the assembly is: two compiles of one
// source at once each leave a whole file of their own, never a mix, and the
// file keeps the permissions it had.
TEST(ZekwProgram, TheErrorFileIsReplacedWholeAndKeepsItsMode) {
    zek_test::TempFolder dir;
    // One error in each of forty functions: forty entries.
    std::string program;
    for (int i = 0; i < 40; ++i) program += "void f" + std::to_string(i) + "(void)\n{\n    y = 1;\n}\n";
    zek_test::write_file(dir.path() + "/bad.c", program + "void main(void)\n{\n}\n");
    ASSERT_EQ(run_zekw(dir.path(), "-PPIC16F84 -obad.asm bad.c").exit_code, 1);
    const std::string alone = zek_test::read_file(dir.path() + "/bad.err");
    ASSERT_NE(alone.find("line  159: Undefined identifier 'y'"), std::string::npos) << alone;
    ASSERT_EQ(::chmod((dir.path() + "/bad.err").c_str(), 0600), 0);
    const std::vector<std::string> argv{ZEK_BIN_DIR "/zekw", "-PPIC16F84", "-obad.asm", "bad.c"};
    platform::ProcessOptions options;
    options.folder = dir.path();
    for (int round = 0; round < 10; ++round) {
        platform::ProcessRun first(argv, options, {});
        platform::ProcessRun second(argv, options, {});
        EXPECT_EQ(first.wait().exit_code, 1);
        EXPECT_EQ(second.wait().exit_code, 1);
        ASSERT_EQ(zek_test::read_file(dir.path() + "/bad.err"), alone) << "round " << round;
    }
    struct stat st {};
    ASSERT_EQ(::stat((dir.path() + "/bad.err").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// What a compile may not replace it keeps, and says so with the file's name
// and exit code 1: an output its owner made read-only (also when root
// compiles; a failed compile's clean-up does not delete it either), an SX
// chip's listing or HEX file that cannot be written, an error file that
// cannot be written, and an error file that a source includes. A private
// HEX file stays private.
TEST(ZekwProgram, OutputsItMayNotReplaceAreKeptAndFailTheCompile) {
    struct Case {
        const char* what;
        std::string source;
        std::string args;
        std::string kept;    // the file that must stay as it was
        unsigned mode;       // its mode before and after
        std::string reason;  // in the error file, or on standard error
    };
    const std::string include_err = "#include \"out.err\"\n" + std::string(GOOD_PROGRAM);
    const std::vector<Case> cases = {
        {"read-only assembly", GOOD_PROGRAM, "-PPIC16F84 -okeep.asm prog.c", "keep.asm", 0444,
         "Can not create asm file 'keep.asm': Permission denied"},
        {"read-only SX assembly", GOOD_PROGRAM, "-PSX28AC -okeep.scn prog.c", "keep.scn", 0444,
         "Can not create asm file 'keep.scn': Permission denied"},
        {"read-only SX HEX file", GOOD_PROGRAM, "-PSX28AC -okeep.scn prog.c", "keep.hex", 0444,
         "assembler error: Can not write the HEX file 'keep.hex': Permission denied"},
        {"read-only SX listing", GOOD_PROGRAM, "-PSX28AC -okeep.scn prog.c", "keep.lst", 0444,
         "assembler error: Can not write the listing file 'keep.lst': Permission denied"},
        {"read-only error file", GOOD_PROGRAM, "-PPIC16F84 -okeep.asm prog.c", "keep.err", 0444,
         "Can not create error file 'keep.err': Permission denied"},
        {"included error file", include_err, "-PPIC16F84 -oout.asm prog.c", "out.err", 0644,
         "The error file 'out.err' is one of the input files"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zek_test::TempFolder dir;
        zek_test::write_file(dir.path() + "/prog.c", c.source);
        const std::string kept = dir.path() + "/" + c.kept;
        zek_test::write_file(kept, "");
        ASSERT_EQ(::chmod(kept.c_str(), c.mode), 0);
        const ZekwRun r = run_zekw(dir.path(), c.args);
        EXPECT_EQ(r.exit_code, 1) << r.out;
        const std::string err = c.kept == "keep.err" || c.kept == "out.err"
                                    ? r.out
                                    : zek_test::read_file(dir.path() + "/" + c.kept.substr(0, 4) + ".err");
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
        ASSERT_TRUE(platform::file_exists(kept));
        EXPECT_EQ(zek_test::read_file(kept), "");
        struct stat st {};
        ASSERT_EQ(::stat(kept.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, c.mode);
    }

    // The reports an error file could not take are told on standard error as
    // the file would have held them: a file's name or the closing count is no
    // error.
    {
        zek_test::TempFolder dir;
        zek_test::write_file(dir.path() + "/prog.c", GOOD_PROGRAM);
        zek_test::write_file(dir.path() + "/keep.err", "");
        ASSERT_EQ(::chmod((dir.path() + "/keep.err").c_str(), 0444), 0);
        const ZekwRun r = run_zekw(dir.path(), "-PPIC16F84 -okeep.asm prog.c");
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_NE(r.out.find("\nzekw: prog.c\nzekw: Optimized "), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("Error: Optimized"), std::string::npos) << r.out;
    }

    // A private HEX file, listing and error file stay private.
    zek_test::TempFolder dir;
    zek_test::write_file(dir.path() + "/prog.c", GOOD_PROGRAM);
    for (const char* name : {"/prog.hex", "/prog.lst", "/prog.err", "/prog.scn"}) {
        zek_test::write_file(dir.path() + name, "");
        ASSERT_EQ(::chmod((dir.path() + name).c_str(), 0600), 0);
    }
    ASSERT_EQ(run_zekw(dir.path(), "-PSX28AC -oprog.scn prog.c").exit_code, 0);
    for (const char* name : {"/prog.hex", "/prog.lst", "/prog.err", "/prog.scn"}) {
        struct stat st {};
        ASSERT_EQ(::stat((dir.path() + name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
        EXPECT_NE(zek_test::read_file(dir.path() + name), "") << name;
    }
}

// A single expression too long for any code is refused early: when the
// parser meets its 65535th operator, or, for a longer one, when the
// preprocessor has kept four times as many tokens since the last ';', '{' or
// '}', before the rest of the file takes memory.
TEST(ZekwProgram, AnOverlongExpressionIsRefusedEarly) {
    for (const int terms : {40000, 70000}) {
        SCOPED_TRACE(terms);
        zek_test::TempFolder dir;
        std::string program = "char x;\nvoid main(void)\n{\n    x = 1";
        program.reserve(program.size() + 4 * static_cast<std::size_t>(terms) + 8);
        for (int i = 0; i < terms; ++i) program += "+x+1";
        zek_test::write_file(dir.path() + "/long.c", program + ";\n}\n");
        const ZekwRun r = run_zekw(dir.path(), "-PPIC16F84 -olong.asm long.c");
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(zek_test::read_file(dir.path() + "/long.err"), "\r\nlong.c\r\nline    4: Expression is too long");
    }
}
