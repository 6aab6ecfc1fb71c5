// The optimisers in whole compiles: the peephole's saving in the closing
// report, conditions that run right in gpsim at every level, and the pattern
// scripts found where the settings say (never in the current folder), with
// their debug lines and the warning for a broken one.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "backend_test_support.h"
#include "compiler/passes/calltree/function_code.h"
#include "compiler/passes/optimise/pattern_script.h"
#include "compiler/passes/optimise/peephole.h"
#include "e2e_support.h"
#include "pattern_script_examples.h"
#include "platform/paths.h"
#include "platform/profile.h"

namespace {

using backend_test::BackEndFixture;

// Comparisons of a variable with an expression: each gives its flag as 0 or 1
// in W and then tests W, the sequences that the peephole shortens.
const char kConditions[] = R"(char a, b, c, n, r;
void main(void)
{
    n = 5; a = 3; b = 9; r = 0;
    if (a < n - 1) r = r | 1;
    if (a > n - 1) r = r | 2;
    if (a <= n - 1) r = r | 4;
    if (a >= n - 1) r = r | 8;
    if (a == n - 1) r = r | 16;
    if (a != n - 1) r = r | 32;
    c = a + 1;
    while (b > c) b = b - 1;
    if (a < b && b < n) r = r | 64;
)";

// What the program computes, on the host.
unsigned host_r() {
    const unsigned a = 3, n = 5;
    unsigned b = 9, r = 0;
    if (a < n - 1) r |= 1;
    if (a > n - 1) r |= 2;
    if (a <= n - 1) r |= 4;
    if (a >= n - 1) r |= 8;
    if (a == n - 1) r |= 16;
    if (a != n - 1) r |= 32;
    const unsigned c = a + 1;
    while (b > c) --b;
    if (a < b && b < n) r |= 64;
    return r;
}

// The five-line sequences of the PIC rules in the text.
int sequences_in(const CAsmLineList& list) {
    int found = 0;
    for (CListNode* n = next_node(&list); n; n = next_node(n))
        for (const CPeepholeRule& rule : g_pic_peephole_rules)
            if (match_lines(n, rule.lines, PEEPHOLE_RULE_LINES)) ++found;
    return found;
}
int sequences_in(const std::string& text) {
    CAsmLineList list;
    for (const std::string& line : backend_test::split_lines(text)) list.add_line(line);
    return sequences_in(list);
}

using PeepholeReport = BackEndFixture;

// The closing report adds four for every sequence replaced to what the
// front end saved.
TEST_F(PeepholeReport, TheSavingReachesTheClosingReport) {
    compile(std::string(kConditions) + "}\n");
    ASSERT_EQ(report_state().had_errors, 0) << error_file();
    const int front_end = compiler().instructions_saved();
    const int sequences = sequences_in(*function_code_lines(function("main")));
    ASSERT_GE(sequences, 7) << "the program no longer has the sequences it is meant to show";
    ASSERT_EQ(generate(), 1);
    const std::vector<std::string> r = reports();
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(r.back(), "Optimized " + std::to_string(front_end + 4 * sequences) + " instruction");
    EXPECT_EQ(sequences_in(zek_test::read_file("out.asm")), 0);
}

TEST_F(PeepholeReport, LevelOneLeavesTheSequences) {
    m_options.m_opt_level = 1;
    compile(std::string(kConditions) + "}\n");
    const int front_end = compiler().instructions_saved();
    ASSERT_EQ(generate(), 1);
    EXPECT_EQ(reports().back(), "Optimized " + std::to_string(front_end) + " instruction");
    EXPECT_GE(sequences_in(zek_test::read_file("out.asm")), 7);
}

class ConditionsRun : public ::testing::TestWithParam<const char*> {};

TEST_P(ConditionsRun, ComparisonsWithExpressionsComputeTheHostsValues) {
    ZEK_REQUIRE_GPUTILS();
    const std::string level = GetParam();
    const e2e::Compile c = e2e::compile_only("PIC16F877", std::string(kConditions) + e2e::stop_loop() + "}\n", {level});
    ASSERT_EQ(c.exit_code, 0) << c.err;
    ASSERT_TRUE(c.assembly.ok) << c.assembly.error;
    const int left = sequences_in(e2e::slurp(c.asm_path));
    if (level == "-O2")
        EXPECT_EQ(left, 0);
    else
        EXPECT_GE(left, 7);
    const zek_test::SimResult run =
        zek_test::simulate("PIC16F877", c.assembly.cod_path, e2e::kStop, 20000, {"_r", "_b"});
    ASSERT_TRUE(run.passed()) << run.error;
    EXPECT_EQ(run["_r"], host_r());
    EXPECT_EQ(run["_b"], 4u);
}

INSTANTIATE_TEST_SUITE_P(Levels, ConditionsRun, ::testing::Values("-O0", "-O1", "-O2"),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                             return std::string("O") + std::string(p.param).substr(2);
                         });

// ---------------------------------------------------------------------------
// Pattern scripts in whole compiles.

using pattern_script_examples::kStoreLoad;

const char kCopies[] = "char a, x, b;\nvoid main(void)\n{\n    a = 7;\n    x = a;\n    b = x;\n";

std::string copies_program() { return std::string(kCopies) + e2e::stop_loop() + "}\n"; }

namespace fs = std::filesystem;

void write_script(const std::string& folder, const std::string& name, const std::string& text) {
    fs::create_directories(folder + "/Scripts");
    zek_test::write_file(folder + "/Scripts/" + name, text);
}

// [Zek] Directory of the zekw.ini that e2e::compile_only's zekw reads.
void set_directory(const std::string& run_folder, const std::string& directory) {
    fs::create_directories(run_folder + "/Halvorco");
    zek_test::write_file(run_folder + "/Halvorco/zekw.ini", "[Zek]\nDirectory=" + directory + "\n");
}

int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(PatternScriptCompiles, ScriptsInTheDirectoryOfTheSettingsRewriteTheProgram) {
    ZEK_REQUIRE_GPUTILS();
    const e2e::Compile plain = e2e::compile_only("PIC16F84", copies_program());
    ASSERT_EQ(plain.exit_code, 0) << plain.err;
    const std::string before = e2e::slurp(plain.asm_path);
    ASSERT_EQ(count_of(before, "\tmovf _a, W\r\n"), 1) << before;
    ASSERT_EQ(count_of(before, "\tmovf _x, W\r\n"), 1) << before;

    // Directory with Windows separators and a trailing one; the name in
    // another case.
    const e2e::Compile c = e2e::compile_only("PIC16F84", copies_program(), {}, [](const std::string& dir) {
        write_script(dir + "/tools", "pic_Peep.PAT", kStoreLoad);
        set_directory(dir, dir + "\\tools\\");
    });
    ASSERT_EQ(c.exit_code, 0) << c.err;
    ASSERT_TRUE(c.assembly.ok) << c.assembly.error;
    const std::string after = e2e::slurp(c.asm_path);
    EXPECT_EQ(count_of(after, "\tmovf _a, W\r\n"), 0) << after;
    EXPECT_EQ(count_of(after, "\tmovf _x, W\r\n"), 0) << after;
    EXPECT_EQ(backend_test::split_lines(after).size() + 2, backend_test::split_lines(before).size());
    EXPECT_NE(c.err.find("\nScript 'w'\n (2 matche(s) found)\n"), std::string::npos) << c.err;

    // W still holds what was stored: the program computes the same.
    const zek_test::SimResult run =
        zek_test::simulate("PIC16F84", c.assembly.cod_path, e2e::kStop, 2000, {"_a", "_x", "_b"});
    ASSERT_TRUE(run.passed()) << run.error;
    EXPECT_EQ(run["_a"], 7u);
    EXPECT_EQ(run["_x"], 7u);
    EXPECT_EQ(run["_b"], 7u);
}

TEST(PatternScriptCompiles, ScriptsInTheCurrentFolderAreNotRead) {
    ZEK_REQUIRE_GPUTILS();
    const e2e::Compile plain = e2e::compile_only("PIC16F84", copies_program());
    ASSERT_EQ(plain.exit_code, 0) << plain.err;
    // No Directory: the program folder, where the build puts no scripts.
    const e2e::Compile c = e2e::compile_only("PIC16F84", copies_program(), {},
                                             [](const std::string& dir) { write_script(dir, "PIC.pat", kStoreLoad); });
    ASSERT_EQ(c.exit_code, 0) << c.err;
    EXPECT_EQ(e2e::slurp(c.asm_path), e2e::slurp(plain.asm_path));
    EXPECT_EQ(c.err.find("Script"), std::string::npos) << c.err;
    // A relative Directory is not taken from the current folder either.
    const e2e::Compile relative = e2e::compile_only("PIC16F84", copies_program(), {}, [](const std::string& dir) {
        write_script(dir + "/tools", "PIC.pat", kStoreLoad);
        set_directory(dir, "tools");
    });
    ASSERT_EQ(relative.exit_code, 0) << relative.err;
    EXPECT_EQ(e2e::slurp(relative.asm_path), e2e::slurp(plain.asm_path));
}

TEST(PatternScriptCompiles, ABrokenScriptIsAWarningAndChangesNothing) {
    ZEK_REQUIRE_GPUTILS();
    const e2e::Compile plain = e2e::compile_only("PIC16F84", copies_program());
    ASSERT_EQ(plain.exit_code, 0) << plain.err;
    // The wildcard %v16% does not exist.
    const e2e::Compile c = e2e::compile_only("PIC16F84", copies_program(), {}, [](const std::string& dir) {
        write_script(dir, "PIC1.pat", "Pattern:\n1. movwf %v16%\n2. movf %v16%, W\nAction:\ndelete 1\n");
        set_directory(dir, dir);
    });
    ASSERT_EQ(c.exit_code, 0) << c.err;
    EXPECT_EQ(e2e::slurp(c.asm_path), e2e::slurp(plain.asm_path));
    EXPECT_NE(c.err.find("\nWarning: Pattern script 'PIC1.pat' line 2: a '%' that is not a wildcard %v0% to %v15%; "
                         "the script and the rest of the file are not used\n"),
              std::string::npos)
        << c.err;
}

// Files of the other family, other names and folders are left alone; files
// run in name order without regard to case.
TEST(PatternScriptCompiles, OnlyTheFamilysFilesRunInNameOrder) {
    ZEK_REQUIRE_GPUTILS();
    const e2e::Compile c = e2e::compile_only("PIC16F84", copies_program(), {}, [](const std::string& dir) {
        // Without regard to case pica comes before PICB (by byte value it
        // would come after): PICB finds no plain store into _b any more.
        write_script(dir, "PICB.pat", "Pattern:\n1. movwf _b\nAction:\nchange 0 \"\\tmovwf _x\"\n");
        write_script(dir, "pica.pat", "Pattern:\n1. movwf _b\nAction:\nchange 0 \"\\tmovwf _b\\t; a\"\n");
        write_script(dir, "SX.pat", "Pattern:\n1. movwf _a\nAction:\ndelete 0\n");
        write_script(dir, "PIC.pat.txt", "Pattern:\n1. movwf _a\nAction:\ndelete 0\n");
        fs::create_directories(dir + "/Scripts/PICdir.pat");
        set_directory(dir, dir);
    });
    ASSERT_EQ(c.exit_code, 0) << c.err;
    const std::string text = e2e::slurp(c.asm_path);
    EXPECT_EQ(count_of(text, "\tmovwf _a\r\n"), 1) << text;
    EXPECT_EQ(count_of(text, "\tmovwf _b\t; a\r\n"), 1) << text;
    EXPECT_EQ(count_of(text, "\tmovwf _b"), 1) << text;
}

// ---------------------------------------------------------------------------
// Where the scripts are looked for.

class ScriptFolder : public zek_test::ReporterFixture {};

TEST_F(ScriptFolder, TheSettingOrElseTheProgramFolder) {
    const std::string ini = platform::config_file_path("zekw.ini");
    const std::string program = platform::program_folder();
    EXPECT_EQ(pattern_script_folder(), program + "/Scripts");
    struct Case {
        const char* directory;
        std::string folder;
    };
    const Case cases[] = {
        {"/opt/zek", "/opt/zek/Scripts"},      {"/opt/zek/", "/opt/zek/Scripts"}, {"\\opt\\zek\\", "/opt/zek/Scripts"},
        {"tools", program + "/tools/Scripts"}, {"", program + "/Scripts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.directory);
        ASSERT_TRUE(platform::write_profile_string("Zek", "Directory", c.directory, ini));
        EXPECT_EQ(pattern_script_folder(), c.folder);
    }
}

}  // namespace
