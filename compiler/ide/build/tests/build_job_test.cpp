// Builds without windows: each runs in a compile context of its own, so two
// builds on two threads at once, for chips of two families, never meet; the
// settings of the build come from zekw.ini.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <thread>

#include "compiler/devices/catalogue.h"
#include "compiler/ide/build/build_job.h"
#include "compiler/ide/settings/settings_file.h"
#include "compiler/support/diagnostics.h"
#include "platform/file.h"
#include "test_support.h"

namespace {

class CRecordingSink : public COutputSink {
public:
    void append_report_line(const std::string& line) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        lines.push_back(line);
    }
    std::vector<std::string> lines;

private:
    std::mutex m_mutex;
};

class BuildJob : public zek_test::ReporterFixture {};

CBuildJob file_job(const std::string& path, const std::string& text, const char* chip_name) {
    CBuildJob job;
    job.chip = find_device_by_name(chip_name);
    job.sources.push_back({path, text});
    job.output = c_file_output_name(path, *job.chip);
    job.settings = read_build_settings(*job.chip);
    job.settings.options.m_include_file[0] = '\0';  // no include file beside the test's sources
    return job;
}

// A build is the command line's compile: what the command line refuses
// (here a program without main) the build refuses with the same report.
TEST_F(BuildJob, RefusesAProgramWithoutMain) {
    const CBuildJob job = file_job(dir() + "/nomain.c", "char x;\n", "PIC16F84");
    CRecordingSink sink;
    EXPECT_FALSE(run_build(job, &sink).succeeded);
    EXPECT_EQ(sink.lines,
              (std::vector<std::string>{dir() + "/nomain.c", "The program has no function 'main'", "Build failed"}));
    EXPECT_FALSE(platform::file_exists(dir() + "/nomain.ASM"));
}

// A project says "Linking..." before its files are linked, and only when
// they compiled: a failed compile is reported as such, not followed by a link.
TEST_F(BuildJob, LinksAProjectOnlyWhenItsFilesCompiled) {
    for (const bool compiles : {true, false}) {
        SCOPED_TRACE(compiles);
        CBuildJob job = file_job(
            dir() + "/p.c", compiles ? "char g;\nvoid main(void) { g = 1; }\n" : "void main(void) { nothing = 1; }\n",
            "PIC16F84");
        job.kind = BuildKind::ProgramProject;
        CRecordingSink sink;
        EXPECT_EQ(run_build(job, &sink).succeeded, compiles);
        const bool linked = std::find(sink.lines.begin(), sink.lines.end(), "Linking...") != sink.lines.end();
        EXPECT_EQ(linked, compiles);
        EXPECT_EQ(sink.lines.back(), compiles ? "No errors" : "Build failed");
    }
}

TEST_F(BuildJob, TwoBuildsOnTwoThreadsNeverMeet) {
    // One fails, one succeeds, for two families; repeated so that they overlap.
    for (int round = 0; round < 5; ++round) {
        const CBuildJob good = file_job(dir() + "/good.c", "char g;\nvoid main(void) { g = 1; }\n", "SX28AC");
        const CBuildJob bad = file_job(dir() + "/bad.c", "void main(void) { nothing = 1; }\n", "PIC16F84");
        CRecordingSink good_sink, bad_sink;
        CBuildOutcome good_outcome, bad_outcome;
        std::thread a([&] { good_outcome = run_build(good, &good_sink); });
        std::thread b([&] { bad_outcome = run_build(bad, &bad_sink); });
        a.join();
        b.join();
        EXPECT_TRUE(good_outcome.succeeded);
        EXPECT_FALSE(bad_outcome.succeeded);
        EXPECT_EQ(good_sink.lines.back(), "No errors");
        EXPECT_EQ(bad_sink.lines.back(), "Build failed");
        EXPECT_TRUE(platform::file_exists(dir() + "/good.SCN"));
        EXPECT_FALSE(platform::file_exists(dir() + "/bad.ASM"));
        // Nothing of the bad build reached the good one's reports.
        for (const std::string& line : good_sink.lines) EXPECT_EQ(line.find("nothing"), std::string::npos) << line;
    }
}

// The compile options the settings name reach the build; absent keys give the defaults.
TEST_F(BuildJob, SettingsGiveTheCompileOptions) {
    const CDeviceInfo& chip = *find_device_by_name("PIC16F84");
    const CBuildSettings defaults = read_build_settings(chip);
    EXPECT_EQ(defaults.options.m_default_interrupt, 1);
    EXPECT_EQ(defaults.options.m_save_context, 1);
    EXPECT_EQ(defaults.options.m_smart_calls, 1);
    EXPECT_EQ(defaults.options.m_inline_mul_div, 1);
    EXPECT_EQ(defaults.options.m_opt_level, 1);
    EXPECT_EQ(defaults.options.m_one_local_space, 0);
    EXPECT_EQ(defaults.insert_c_sources, 0);
    EXPECT_STREQ(defaults.options.m_include_file, "p16F84.inc");
    EXPECT_TRUE(defaults.default_libraries.empty());
    EXPECT_TRUE(defaults.compile);
    EXPECT_TRUE(defaults.assemble_after);

    const std::tuple<const char*, const char*, const char*> keys[] = {
        {"Compile options", "OneLocalSpace", "1"},  {"Compile options", "DefInterrupt", "0"},
        {"Compile options", "SaveContext", "0"},    {"Compile options", "SmartCalls", "0"},
        {"Optimization", "InlineMulDiv", "0"},      {"Compile options", "Extended", "2"},
        {"Compile options", "InsertCSources", "5"}, {"PIC16F84", "Include", "mine.inc"},
        {"DefLibs", "Library2", "two.lib"},         {"DefLibs", "Library5", "five.lib"},
        {"Build options", "Compile", "0"},          {"Build options", "Assemble", "0"},
    };
    for (const auto& [section, key, value] : keys) write_setting(section, key, value);
    const CBuildSettings s = read_build_settings(chip);
    EXPECT_EQ(s.options.m_one_local_space, 1);
    EXPECT_EQ(s.options.m_default_interrupt, 0);
    EXPECT_EQ(s.options.m_save_context, 0);
    EXPECT_EQ(s.options.m_smart_calls, 0);
    EXPECT_EQ(s.options.m_inline_mul_div, 0);
    EXPECT_EQ(s.options.m_opt_level, 2);
    EXPECT_EQ(s.insert_c_sources, 1);
    EXPECT_STREQ(s.options.m_include_file, "mine.inc");
    EXPECT_EQ(s.default_libraries, (std::vector<std::string>{"two.lib", "five.lib"}));
    EXPECT_FALSE(s.compile);
    EXPECT_FALSE(s.assemble_after);
}

TEST(BuildOutputNames, FollowTheChipFamily) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"/a/x.c", "PIC16F84", "/a/x.ASM"},
        {"/a/x.c", "SX28AC", "/a/x.SCN"},
        {"/a.b/x", "PIC16F84", "/a.b/x.ASM"},  // a dot in a folder is no extension
        {"rel/y.tar.c", "PIC16F84", "rel/y.tar.ASM"},
    };
    for (const auto& [path, chip, output] : cases)
        EXPECT_EQ(c_file_output_name(path, *find_device_by_name(chip)), output) << path;
}

TEST_F(BuildJob, LibraryOutputMustBeALibFile) {
    EXPECT_EQ(begin_library_output(dir() + "/x.asm"), "The output file extension must be 'lib' for a library.");
    EXPECT_FALSE(platform::file_exists(dir() + "/x.asm"));
    EXPECT_EQ(begin_library_output(dir() + "/x.LIB"), "");
    EXPECT_TRUE(platform::file_exists(dir() + "/x.LIB"));
    // The message names the file, shortened by the message ring's bound when the
    // temporary folder's path is long.
    const std::string refused = begin_library_output(dir() + "/missing/x.lib");
    EXPECT_EQ(refused.rfind("Can not open file '" + dir().substr(0, 8), 0), 0u) << refused;
    EXPECT_EQ(refused.back(), '\'');
}

}  // namespace
