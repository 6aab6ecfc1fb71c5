/*
 * Checks remdo on three levels: the rewriting of lines in memory, the command line through
 * remdo_main with string streams, and the built program as a process of its own. The tests with
 * files share a fixture that gives each one a fresh folder and a shell script in the tool's place,
 * which records the arguments it gets. Some pass remdo_main a runner of their own instead, to fake
 * a status or to see that no tool was started.
 */
#include "remdo/remdo.h"

#include "compiler/devices/sx_instructions.h"

#include "platform/file.h"
#include "platform/process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// The rewrite of the lines, less the three header lines.
Lines body(const Lines& input) {
    Lines out = remdo::rewrite(input);
    EXPECT_GE(out.size(), 3u);
    return Lines(out.begin() + 3, out.end());
}

TEST(RemdoRewrite, LineByLine) {
    // What happens to a line can depend on the lines before it in the same input, so a row brings
    // the reti, skip or _main__code line its rule needs.
    struct Case {
        const char* what;
        Lines input;
        Lines output;
    };
    // Some rows with their numbers: after a reti, $+2 becomes $+3 and $-2 becomes $-3, and the
    // long run of nines grows by a digit, to a sum no 64-bit integer holds. bank 020h and bank
    // 030h both give bank 010h with setb fsr.4, 040h gives 020h without it, and 0E0h counts as 0
    // because reading stops at the E.
    const Case cases[] = {
        {"without reti, jumps stay; calls, returns, pages and banks change",
         {"    jmp loop\n", "    call sub\n", "    ret\n", "    page loop\n", "    bank 030h\n"},
         {"    jmp loop\n", "    call @sub\n", "    retp\n", "    bank 010h\n", "    setb fsr.4\n"}},
        {"after reti a jump gets its @ and one after a skip its page line",
         {"    reti\n", "    jmp loop\n", "    sb 3.2\n", "    jmp loop\n"},
         {"    reti\n", "    org $+2    ;Inserted for Fenwick52 debugging\n", "    jmp @loop\n", "    page loop\n",
          "    sb 3.2\n", "    jmp loop\n"}},
        {"sz, decsz, incsz and movsz skip too",
         {"    reti\n", "    sz\n", "    jmp a\n", "    decsz n\n", "    jmp b\n", "    incsz n\n", "    call c\n",
          "    movsz w,++n\n", "    jmp d\n"},
         {"    reti\n", "    org $+2    ;Inserted for Fenwick52 debugging\n", "    page a\n", "    sz\n", "    jmp a\n",
          "    page b\n", "    decsz n\n", "    jmp b\n", "    page c\n", "    incsz n\n", "    call c\n",
          "    page d\n", "    movsz w,++n\n", "    jmp d\n"}},
        {"relative jumps step over the inserted org word; a bare $ stays",
         {"    reti\n", "    jmp $+2\n", "    jmp $-2\n", "    jmp $\n", "    jmp $+009\n",
          "    jmp $+99999999999999999999\n"},
         {"    reti\n", "    org $+2    ;Inserted for Fenwick52 debugging\n", "    jmp $+3\n", "    jmp $-3\n",
          "    jmp $\n", "    jmp $+10\n", "    jmp $+100000000000000000000\n"}},
        {"a target that is itself a keyword stays; tabs and case are kept",
         {"    reti\n", "    jmp const_param__code\n", "\tJMP Loop ; back\n", "\tcall\tSub\n"},
         {"    reti\n", "    org $+2    ;Inserted for Fenwick52 debugging\n", "    jmp const_param__code\n",
          "\tJMP @Loop ; back\n", "\tcall\t@Sub\n"}},
        {"retiw is no reti: no org line, and jumps after it stay",
         {"    retiw\n", "    jmp loop\n", "    retp\n"},
         {"    retiw\n", "    jmp loop\n", "    retp\n"}},
        {"retw changes below _main__code only",
         {"    retw 5\n", "_main__code\n", "    retw 5\n"},
         {"    retw 5\n", "    mov w,#5\n", "    retp\n"}},
        {"bank operands: the digits before the first other character, read as hexadecimal",
         {"    bank 0x50\n", "    bank 020h\n", "    bank 060h\n", "    bank 040h\n", "    bank 0E0h\n"},
         {"    bank 000h\n", "    bank 010h\n", "    setb fsr.4\n", "    bank 030h\n", "    setb fsr.4\n",
          "    bank 020h\n", "    bank 000h\n"}},
        {"the device line of pins52 goes; others stay",
         {"    device pins52\n", "    device pins28\n"},
         {"    device pins28\n"}},
        {"empty and comment lines stay; an empty line does not hide a skip",
         {"    reti\n", "    sb 3.0\n", "\n", "    jmp far\n", "; note\n", "   \n", "    jmp x\n"},
         {"    reti\n", "    org $+2    ;Inserted for Fenwick52 debugging\n", "    sb 3.0\n", "    page far\n", "\n",
          "    jmp far\n", "; note\n", "\n", "    jmp @x\n"}},
        {"a last line without a line feed",
         {"    reti\n", "    jmp end"},
         {"    reti\n", "    org $+2    ;Inserted for Fenwick52 debugging\n", "    jmp @end"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(body(c.input), c.output);
    }
}

// A retw that a skip passes over. Before: skip taken -> go on with W as it
// was; not taken -> return 5. After: the skip passes over "jmp L" to "jmp
// @L_past" (W untouched, flow goes on after the sequence); not taken, "jmp L"
// reaches "mov w,#5" and "retp". The page line makes the one-word jmp reach L.
TEST(RemdoRewrite, RetwAfterASkipKeepsBothPaths) {
    // There is no reti in this input: the sequence and its page line come from _main__code and the
    // skip alone, and the _main__code line itself leaves nothing in the output.
    const Lines input = {"_main__code\n", "    snb 3.2\n", "    retw 5\n", "    mov w,#7\n"};
    // The page line stands before the snb because a skip passes over one instruction: between snb
    // and jmp it would be the page that is skipped, and the jmp would run on both paths.
    EXPECT_EQ(body(input), (Lines{"    page remdo_retw_1\n", "    snb 3.2\n", "    jmp remdo_retw_1\n",
                                  "    jmp @remdo_retw_1_past\n", "remdo_retw_1\n", "    mov w,#5\n", "    retp\n",
                                  "remdo_retw_1_past\n", "    mov w,#7\n"}));
}

// After a reti, a jump or call behind an instruction that may skip it stays
// one word and gets its page line before the skip; behind any other
// instruction it becomes the two-word "@" form. Every row of the SX
// instruction table, as the compiler's passes read it.
TEST(RemdoRewrite, AJumpAfterEverySkipOfTheTableKeepsOneWord) {
    for (const SxInstruction& row : sx_instructions()) {
        const std::string before = std::string("    ") + row.mnemonic + " x\n";
        SCOPED_TRACE(before);
        // The reti is needed because without one a jump stays as written; the call below is
        // changed without it.
        const Lines jump = body({"    reti\n", before, "    jmp loop\n"});
        const Lines call = body({before, "    call sub\n"});
        // The table's own flag picks the expected form, so a row newly marked as skipping fails
        // here unless remdo treats its mnemonic as a skip.
        if (row.skips) {
            EXPECT_EQ(jump, (Lines{"    reti\n", "    org $+2    ;Inserted for Fenwick52 debugging\n",
                                   "    page loop\n", before, "    jmp loop\n"}));
            EXPECT_EQ(call, (Lines{"    page sub\n", before, "    call sub\n"}));
        } else {
            // Only the last line is compared, since the line before it may itself be rewritten, as
            // ret, page and bank lines are.
            EXPECT_EQ(jump.back(), "    jmp @loop\n");
            EXPECT_EQ(call.back(), "    call @sub\n");
        }
    }
}

TEST(RemdoRewrite, HeaderAndOutputPath) {
    const Lines out = remdo::rewrite({});
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0], ";" + std::string(63, '-') + "\n");
    EXPECT_EQ(out[2], out[0]);
    // The name after the last separator of either kind gives way to TEMP.ASM. In dir\sub/prog.asm
    // that separator is the slash; cutting at the backslash would give dir\TEMP.ASM. Without a
    // separator, TEMP.ASM stands alone.
    const std::pair<const char*, const char*> paths[] = {
        {"C:\\work\\prog.asm", "C:\\work\\TEMP.ASM"},
        {"/home/a b/prog.asm", "/home/a b/TEMP.ASM"},
        {"dir\\sub/prog.asm", "dir\\sub/TEMP.ASM"},
        {"prog.asm", "TEMP.ASM"},
    };
    for (auto [in, expected] : paths) EXPECT_EQ(remdo::output_path(in), expected);
}

TEST(RemdoProgram, UsageOnOutputForHelpAndOnErrorForACommandLineItCannotRun) {
    const std::string dashes = ";" + std::string(65, '-') + "\n";
    const std::string usage_start =
        "Usage: remdo <Fenwick52_location> <input_file>\n\n"
        "This program takes as an input the assembled 'C' file generated by\n";
    for (const char* help : {"-h", "--help", "-?"}) {
        std::ostringstream out, err;
        EXPECT_EQ(remdo::remdo_main({help}, out, err), 0) << help;
        EXPECT_EQ(out.str().substr(0, dashes.size()), dashes);
        EXPECT_NE(out.str().find(dashes + "\n" + usage_start), std::string::npos) << out.str();
        EXPECT_EQ(out.str().substr(out.str().size() - 16), "and SX48 chips.\n");
        EXPECT_TRUE(err.str().empty());
    }
    // No arguments and one argument share a message, as a run needs both names. The switch row
    // does name both, so only the -x can be what is refused.
    const std::pair<std::vector<std::string>, const char*> refused[] = {
        {{}, "remdo: the Fenwick tool and the input file are not both named\n"},
        {{"tool"}, "remdo: the Fenwick tool and the input file are not both named\n"},
        {{"-x", "tool", "in.asm"}, "remdo: unknown switch \"-x\"\n"},
    };
    for (const auto& [args, reason] : refused) {
        std::ostringstream out, err;
        EXPECT_EQ(remdo::remdo_main(args, out, err), 1) << reason;
        EXPECT_TRUE(out.str().empty()) << out.str();
        // rfind with position 0 can match only at the very start: the reason has to come first and
        // the usage straight after it, without the line of dashes that help prints.
        EXPECT_EQ(err.str().rfind(std::string(reason) + usage_start, 0), 0u) << err.str();
        EXPECT_EQ(err.str().substr(err.str().size() - 16), "and SX48 chips.\n");
    }
}

// Everything SetUp makes lies below root, so removing root clears it all. The tool script and its
// record stay outside folder, and each test writes its own input, as SetUp makes none.
class RemdoRun : public ::testing::Test {
protected:
    void SetUp() override {
        root = platform::make_temporary_folder("remdo_test");
        ASSERT_FALSE(root.empty());
        // Blanks and shell characters in the folder name: none may reach a shell.
        folder = root + "/my work; touch SHELL_RAN $(touch SUBST_RAN) 'q\" `touch TICK_RAN`";
        ASSERT_TRUE(platform::make_folders(folder));
        tool = root + "/fenwick";
        record = root + "/record";
        std::ofstream script(tool);
        // printf reuses its format for each value: the record holds the argument count, then every
        // argument on its own line. Quoting "$@" keeps a path with blanks in one piece, so a path
        // passed whole gives 1 and one line. The exit status is 0 unless FAKE_EXIT is set to
        // another.
        script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << record << "'\nexit ${FAKE_EXIT:-0}\n";
        script.close();
        ::chmod(tool.c_str(), 0755);
    }
    void TearDown() override { platform::remove_folder_tree(root); }

    std::string root, folder, tool, record;
};

TEST_F(RemdoRun, HandsTheToolTheOutputPathAsOneArgument) {
    const std::string input = folder + "/prog.asm";
    std::string text;
    // 250 lines bring out the whole progress pattern: 1, 101 and 201 are steps of a hundred, and
    // 250 is shown because it is the last.
    for (int i = 0; i < 250; ++i) text += "    ret\n";
    ASSERT_TRUE(platform::write_whole_file(input, text));
    std::ostringstream out, err;
    ASSERT_EQ(remdo::remdo_main({tool, input}, out, err), 0) << err.str();

    std::string recorded;
    ASSERT_TRUE(platform::read_whole_file(record, recorded));
    EXPECT_EQ(recorded, "1\n" + folder + "/TEMP.ASM\n");
    // A touch run by a shell would leave its file in that shell's current folder, so the marks are
    // looked for both in root and in the folder the test runs in.
    for (const char* mark : {"SHELL_RAN", "SUBST_RAN", "TICK_RAN"}) {
        EXPECT_FALSE(fs::exists(root + "/" + mark)) << mark;
        EXPECT_FALSE(fs::exists(mark)) << mark;
    }
    std::string written;
    ASSERT_TRUE(platform::read_whole_file(folder + "/TEMP.ASM", written));
    // Each ret becomes one retp line: 250 and the three header lines make 253.
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 253);
    // Each count ends in a carriage return, so on a terminal the next one is drawn over it; the
    // line feed comes once, after the last.
    EXPECT_NE(out.str().find("\n\nProcessing line: 00001 of 00250\rProcessing line: 00101 of 00250\r"
                             "Processing line: 00201 of 00250\rProcessing line: 00250 of 00250\r\n"),
              std::string::npos);
}

TEST_F(RemdoRun, FailsWhenTheInputTheOutputOrTheToolFails) {
    const std::string input = folder + "/prog.asm";
    ASSERT_TRUE(platform::write_whole_file(input, "    ret\n"));
    struct Case {
        const char* what;
        std::string tool, input;
        const char* message;  // words the error text holds
    };
    const Case cases[] = {
        {"missing input", tool, folder + "/none.asm", "cannot read the input file"},
        {"input is a folder", tool, folder, "cannot read the input file"},
        {"missing tool", root + "/no-such-tool", input, "cannot run the Fenwick tool"},
        {"output cannot be written", tool, root + "/gone/prog.asm", "cannot read"},
        {"input over 4 MiB", tool, folder + "/huge.asm", "is larger than 4 MiB"},
    };
    // 4194305 bytes, the smallest size over the limit. The table above holds only paths, so the
    // file can be made after it, but it must be there before the loop.
    ASSERT_TRUE(platform::write_whole_file(folder + "/huge.asm", std::string(4 * 1024 * 1024 + 1, '\n')));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ostringstream out, err;
        EXPECT_EQ(remdo::remdo_main({c.tool, c.input}, out, err), 1);
        EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
    }
    EXPECT_FALSE(fs::exists(folder + "/none.asm"));

    // A tool that fails makes remdo fail.
    std::ostringstream out, err;
    int tool_code = -1;
    // The runner stands in for starting the tool. Its one expression notes the call and returns 3,
    // while -1 would remain had it not been called; remdo_main turns the 3 into its own 1.
    auto failing = [&](const std::string&, const std::string&, std::string&) { return tool_code = 3; };
    EXPECT_EQ(remdo::remdo_main({tool, input}, out, err, failing), 1);
    EXPECT_EQ(tool_code, 3);
}

TEST_F(RemdoRun, NeverOverwritesWhatItReads) {
    const std::string input = folder + "/TEMP.ASM";
    // Going through the rewriting would change both the ret and the CR LF ends, so the byte
    // comparison below would show it.
    const std::string text = "    ret\r\n; the program itself\r\n";
    ASSERT_TRUE(platform::write_whole_file(input, text));
    // The path with sub/.. in a row below resolves only if sub exists.
    ASSERT_TRUE(platform::make_folders(folder + "/sub"));
    fs::create_symlink(input, folder + "/linked.asm");
    // A tool that is itself named TEMP.ASM, beside the input of its run.
    const std::string tool_as_output = root + "/TEMP.ASM";
    fs::copy_file(tool, tool_as_output);
    ::chmod(tool_as_output.c_str(), 0755);
    ASSERT_TRUE(platform::write_whole_file(root + "/other.asm", "    ret\n"));
    struct Case {
        const char* what;
        std::string tool, input;
    };
    // In the link row the input path and the output path differ as text and meet only in the file
    // system, so comparing the strings would not be enough.
    const Case cases[] = {
        {"input named TEMP.ASM", tool, input},
        {"the same name another way", tool, folder + "/./sub/../TEMP.ASM"},
        {"a link to TEMP.ASM", tool, folder + "/linked.asm"},
        {"the tool is TEMP.ASM", tool_as_output, root + "/other.asm"},
    };
    std::string tool_text;
    ASSERT_TRUE(platform::read_whole_file(tool_as_output, tool_text));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ostringstream out, err;
        bool ran = false;
        auto runner = [&](const std::string&, const std::string&, std::string&) {
            ran = true;
            return 0;
        };
        EXPECT_EQ(remdo::remdo_main({c.tool, c.input}, out, err, runner), 1);
        EXPECT_NE(err.str().find("remdo does not overwrite what it reads"), std::string::npos) << err.str();
        EXPECT_FALSE(ran);
        std::string after;
        ASSERT_TRUE(platform::read_whole_file(input, after));
        EXPECT_EQ(after, text) << "the input is byte for byte what it was";
        ASSERT_TRUE(platform::read_whole_file(tool_as_output, after));
        EXPECT_EQ(after, tool_text);
    }
}

TEST_F(RemdoRun, AMissingToolIsFoundOutBeforeTempAsmIsWritten) {
    ASSERT_TRUE(platform::write_whole_file(folder + "/prog.asm", "    ret\n"));
    std::ostringstream out, err;
    EXPECT_EQ(remdo::remdo_main({root + "/no-such-tool", folder + "/prog.asm"}, out, err), 1);
    EXPECT_NE(err.str().find("cannot run the Fenwick tool"), std::string::npos) << err.str();
    EXPECT_FALSE(fs::exists(folder + "/TEMP.ASM"));
}

TEST_F(RemdoRun, TempAsmHasOneLineEndThroughout) {
    const std::string input = folder + "/prog.asm";
    // Kept lines arrive with CR LF, while the inserted org line is built with a line feed alone;
    // copying the kept lines unchanged would mix the two in one file. The last line has no line
    // end at all.
    ASSERT_TRUE(platform::write_whole_file(input, "main\r\n    ret\r\n    reti\r\n    jmp main\r\n; end"));
    std::ostringstream out, err;
    ASSERT_EQ(remdo::remdo_main({tool, input}, out, err), 0) << err.str();
    std::string written;
    ASSERT_TRUE(platform::read_whole_file(folder + "/TEMP.ASM", written));
    EXPECT_EQ(written.find('\r'), std::string::npos) << written;
    EXPECT_NE(written.find("main\n    retp\n    reti\n    org $+2"), std::string::npos) << written;
}

// A file written in capitals reads as the same file in lower case: every
// line remdo rewrites, drops or inserts is the same, and the lines it keeps
// keep their letters.
TEST_F(RemdoRun, AFileInCapitalsReadsAsInLowerCase) {
    // The text mixes lines that go (device, page, _main__code), that grow (bank, retw), that are
    // altered (call, ret, jumps) and that stay, so a keyword compared with its case left in shows
    // as a difference.
    const std::string text =
        "    device pins52\n    bank 030h\n    page loop\n    call sub\n    ret\n    reti\n    jmp $+2\n"
        "    snb 3.2\n    jmp loop\n    jmp loop\n    retiw\n_main__code\n    sz\n    retw 5\n    retw 6\n"
        "    retp\n    mov w, #1\nloop\n";
    std::string capitals = text;
    for (char& c : capitals) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string written[2];
    for (int n = 0; n < 2; ++n) {
        const std::string input = folder + "/prog.asm";
        ASSERT_TRUE(platform::write_whole_file(input, n == 0 ? text : capitals));
        std::ostringstream out, err;
        ASSERT_EQ(remdo::remdo_main({tool, input}, out, err), 0) << err.str();
        // Both rounds use the same file names, so the output is read before the next round writes
        // over it.
        ASSERT_TRUE(platform::read_whole_file(folder + "/TEMP.ASM", written[n]));
    }
    const std::string header = remdo::rewrite({})[0] + remdo::rewrite({})[1] + remdo::rewrite({})[2];
    // Only the lower-case result is spelt out; the other is compared with it below. The skip
    // counts for one line: after sz, retw 5 needs the jumps and labels, while retw 6 behind it
    // becomes just mov w,#6 and retp.
    EXPECT_EQ(written[0], header +
                              "    bank 010h\n    setb fsr.4\n    call @sub\n    retp\n    reti\n"
                              "    org $+2    ;Inserted for Fenwick52 debugging\n    jmp $+3\n    page loop\n"
                              "    snb 3.2\n    jmp loop\n    jmp @loop\n    retiw\n    page remdo_retw_1\n"
                              "    sz\n    jmp remdo_retw_1\n    jmp @remdo_retw_1_past\nremdo_retw_1\n"
                              "    mov w,#5\n    retp\nremdo_retw_1_past\n    mov w,#6\n    retp\n    retp\n"
                              "    mov w, #1\nloop\n");
    // Alike but for the letters' case: remdo's own comment keeps its
    // capitals in both.
    ASSERT_EQ(written[1].substr(0, header.size()), header);
    // Cutting by length is right because both files have been compared with the header above.
    auto folded = [&header](std::string file) {
        file.erase(0, header.size());
        for (char& c : file) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return file;
    };
    EXPECT_EQ(folded(written[1]), folded(written[0]));
}

TEST_F(RemdoRun, AnOutputThatCannotBeWrittenRunsNoTool) {
    const std::string locked = root + "/locked";
    ASSERT_TRUE(platform::make_folders(locked));
    ASSERT_TRUE(platform::write_whole_file(locked + "/prog.asm", "    ret\n"));
    // Unlike a folder without write permission, a folder in the file's place stops a root user
    // too.
    ASSERT_TRUE(platform::make_folders(locked + "/TEMP.ASM"));  // a folder where the file would go
    std::ostringstream out, err;
    bool ran = false;
    auto runner = [&](const std::string&, const std::string&, std::string&) {
        ran = true;
        return 0;
    };
    EXPECT_EQ(remdo::remdo_main({tool, locked + "/prog.asm"}, out, err, runner), 1);
    EXPECT_NE(err.str().find("cannot write"), std::string::npos);
    EXPECT_FALSE(ran);
}

// The program's exit status: 0 when TEMP.ASM was written and the tool
// succeeded; else 1 with the reason, for a failing tool its name and status.
TEST_F(RemdoRun, TheProgramsExitStatusTellsWhetherTheToolSucceeded) {
    const std::string input = folder + "/prog.asm";
    ASSERT_TRUE(platform::write_whole_file(input, "    ret\n"));
    struct Case {
        const char* exit;
        int status;
        std::string says;  // on standard error
    };
    const Case cases[] = {
        {"0", 0, ""},
        {"3", 1, "ERROR: the Fenwick tool \"" + tool + "\" ended with exit code 3\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exit);
        platform::ProcessOptions options;
        // remdo gets the variable and the script inherits it from remdo, so one script serves both
        // rows.
        options.environment = {{"FAKE_EXIT", c.exit}};
        options.output_file = root + "/console.txt";
        const platform::ProcessResult r = platform::run_process({ZEK_BIN_DIR "/remdo", tool, input}, options, "");
        ASSERT_EQ(r.outcome, platform::ProcessResult::Outcome::Exited) << r.problem;
        EXPECT_EQ(r.exit_code, c.status);
        std::string console;
        ASSERT_TRUE(platform::read_whole_file(options.output_file, console));
        if (c.says.empty()) {
            EXPECT_EQ(console.find("ERROR"), std::string::npos) << console;
        } else {
            EXPECT_NE(console.find(c.says), std::string::npos) << console;
        }
        EXPECT_TRUE(fs::exists(folder + "/TEMP.ASM"));
    }
}

}  // namespace

namespace {

// remdo knows every instruction of the SX table as a word of the language,
// not as a label: a jump to a word spelt like one stays as written, for a
// row added to the table as much as for the rows of today.
TEST(RemdoRewrite, EveryInstructionOfTheTableIsAKeyword) {
    for (const SxInstruction& row : sx_instructions()) {
        const std::string jump = std::string("    jmp ") + row.mnemonic + "\n";
        SCOPED_TRACE(jump);
        // Without the reti a jump stays as written and the test would prove nothing; with it, a
        // word taken for a label would come back with an @ before it.
        const Lines out = body({"    reti\n", jump});
        EXPECT_EQ(out.back(), jump) << "remdo reads '" << row.mnemonic << "' as a label";
    }
}

}  // namespace
