// The programs written by hand in the userprogs folder, each run on the chips
// of every family at -O2, and on a 14-bit and an SX chip at -O0 too: every one
// ends with the values its expect lines give, or is refused with a message
// that names a limit of the chip.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "pic_harness.h"
#include "randprog_run.h"
#include "test_support.h"
#include "userprog.h"

namespace {

using zek_randprog::Verdict;

struct UserRun {
    std::string file;  // the program's path
    const char* chip;
    const char* options;  // option sets, separated by ';'
};

void PrintTo(const UserRun& run, std::ostream* out) {
    *out << run.file << " on the " << run.chip << " (" << run.options << ")";
}

std::vector<std::string> program_files() {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(ZEK_USERPROGS_DIR))
        if (entry.is_regular_file() && entry.path().extension() == ".c") files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<UserRun> user_runs() {
    const struct {
        const char* chip;
        const char* options;
    } kChipOptions[] = {
        {"PIC16F84", "-O2"}, {"PIC16F877", "-O2;-O0"}, {"PIC12C509", "-O2"},
        {"PIC16C57", "-O2"}, {"SX28AC", "-O2;-O0"},    {"SX52BD", "-O2"},
    };
    std::vector<UserRun> runs;
    for (const std::string& file : program_files())
        for (const auto& c : kChipOptions) runs.push_back({file, c.chip, c.options});
    return runs;
}

class UserProgram : public ::testing::TestWithParam<UserRun> {};

TEST_P(UserProgram, EndsRightOrIsRefusedByName) {
    ZEK_REQUIRE_GPUTILS();
    const UserRun& run = GetParam();
    zek_randprog::Program p;
    std::string error;
    ASSERT_TRUE(zek_randprog::program_from_source(zek_test::read_file(run.file), &p, &error)) << error;
    const zek_randprog::Chip* chip = zek_randprog::find_chip(run.chip);
    ASSERT_NE(chip, nullptr);
    std::stringstream options(run.options);
    for (std::string o; std::getline(options, o, ';');) {
        const zek_randprog::Outcome outcome = zek_randprog::run(p, *chip, zek_randprog::split_switches(o));
        EXPECT_NE(outcome.verdict, Verdict::Wrong) << o << ": " << outcome.detail;
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, UserProgram, ::testing::ValuesIn(user_runs()),
                         [](const ::testing::TestParamInfo<UserRun>& line) {
                             return std::filesystem::path(line.param.file).stem().string() + "_" + line.param.chip;
                         });

// The expect lines give the globals' assembly names, widths and values; a
// line that cannot be read refuses the program instead of checking less.
TEST(UserProgramSource, ExpectLinesGiveTheGlobalsAndTheirValues) {
    zek_randprog::Program p;
    std::string error;
    ASSERT_TRUE(
        zek_randprog::program_from_source("char r;\n// expect r = 67\n//   expect16 total = 0xFFFF\n"
                                          "// expect buf = 1 2 4 0x80\n// expected nothing = 1\n",
                                          &p, &error))
        << error;
    ASSERT_EQ(p.expected.size(), 3u);
    EXPECT_EQ(p.expected[0].symbol, "_r");
    EXPECT_FALSE(p.expected[0].wide);
    EXPECT_EQ(p.expected[0].values, std::vector<unsigned>{67});
    EXPECT_EQ(p.expected[1].symbol, "_total");
    EXPECT_TRUE(p.expected[1].wide);
    EXPECT_EQ(p.expected[1].values, std::vector<unsigned>{0xFFFF});
    EXPECT_EQ(p.expected[2].length, 4u);
    EXPECT_EQ(p.expected[2].values, (std::vector<unsigned>{1, 2, 4, 0x80}));
    EXPECT_EQ(p.irq, zek_randprog::Irq::None);

    const struct {
        const char* text;
        const char* message;
    } kRefused[] = {
        {"void main(void) { }\n", "no \"// expect\" line"},
        {"// expect r 5\n", "line 1: an expect line reads"},
        {"// expect r =\n", "line 1: an expect line holds a value"},
        {"\n// expect r = 256\n", "line 2: \"256\" is no 8-bit value"},
        {"// expect16 w = 65536\n", "\"65536\" is no 16-bit value"},
        {"// expect16 w = 1 2\n", "an expect16 line holds one value"},
        {"// expect r = 7x\n", "\"7x\" is no 8-bit value"},
    };
    for (const auto& r : kRefused) {
        error.clear();
        EXPECT_FALSE(zek_randprog::program_from_source(r.text, &p, &error)) << r.text;
        EXPECT_NE(error.find(r.message), std::string::npos) << r.text << " gives: " << error;
    }
}

}  // namespace
