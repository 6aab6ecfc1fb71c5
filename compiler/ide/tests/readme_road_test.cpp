// The README's first program from the command line, run as the README
// writes it: its lines are read from README.md itself, so the page and what
// runs cannot drift apart.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "pic_harness.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// The indented block that follows the marker line, without its indent.
std::string block_after(const std::string& page, const std::string& marker) {
    const std::size_t at = page.find("\n" + marker + "\n");
    if (at == std::string::npos) return {};
    std::string block, blanks;
    std::size_t from = at + marker.size() + 2;
    while (from < page.size()) {
        std::size_t end = page.find('\n', from);
        if (end == std::string::npos) end = page.size();
        const std::string line = page.substr(from, end - from);
        from = end + 1;
        if (line.empty()) {
            blanks += "\n";
            continue;
        }
        if (line.compare(0, 4, "    ") != 0) break;
        block += blanks + line.substr(4) + "\n";
        blanks.clear();
    }
    return block;
}

// The files the README names beside its commands (gpasm removes the
// compiler's blink.err, a name of its own).
const char* const NAMED_FILES[] = {"blink.c",      "blink.asm",    "blink.hex",   "blink.lst", "blink.cod",
                                   "blink.HEX",    "blink.LST",    "blink.ERR",   "blink.COD", "blink_sx.scn",
                                   "blink_sx.lst", "blink_sx.hex", "blink_sx.err"};

TEST(ReadmeRoad, TheFirstProgramRunsAsWritten) {
    ZEK_REQUIRE_GPUTILS();
    const std::string page = zek_test::read_file(ZEK_SOURCE_DIR "/README.md");
    const std::string commands = block_after(page, "<!-- first program -->");
    const std::string printed = block_after(page, "<!-- first program prints -->");
    ASSERT_NE(commands.find("zekw -PPIC16F84"), std::string::npos) << "the README's commands are not found";
    ASSERT_FALSE(printed.empty()) << "the README's output is not found";

    // A checkout whose build is this one, a user without settings, and a
    // temporary folder of the test's own for the README's mktemp.
    zek_test::TempFolder dir;
    const std::string top = dir.path() + "/checkout";
    const std::string home = dir.path() + "/home";
    const std::string temporary = dir.path() + "/tmp";
    for (const std::string& folder : {top, home, temporary}) fs::create_directories(folder);
    fs::create_directory_symlink(fs::path(ZEK_BIN_DIR).parent_path(), top + "/build");
    const zek_test::ToolRun run =
        zek_test::run_tool({"bash", "-e", "-o", "pipefail", "-c", commands}, top, std::chrono::minutes(2),
                           {{"HOME", home},
                            {"XDG_CONFIG_HOME", home + "/.config"},
                            {"TMPDIR", temporary},
                            {"ZEK_REGISTRY_USER", home + "/registry-user.txt"},
                            {"ZEK_REGISTRY_MACHINE", home + "/registry-machine.txt"},
                            {"ZEK_REGISTRY_CLASSES", home + "/registry-classes.txt"}});
    EXPECT_EQ(run.exit_code, 0) << commands << "\n" << run.output;
    EXPECT_EQ(run.output, printed);

    std::vector<fs::path> made;
    for (const auto& entry : fs::directory_iterator(temporary)) made.push_back(entry.path());
    ASSERT_EQ(made.size(), 1u) << "the README's one work folder";
    const std::string work = made.front().string();
    for (const char* file : NAMED_FILES)
        EXPECT_TRUE(fs::is_regular_file(work + "/" + file)) << file << " is not written";
    // The HEX file programmed as the README writes it, in the same folder
    // (before the bare gpasm below removes it), into the simulated chip;
    // without a display velmo reports on standard error. gpasm's own
    // default form is refused, as the README says.
    const std::string to_chip = block_after(page, "<!-- first program to the chip -->");
    ASSERT_NE(to_chip.find("velmo"), std::string::npos) << "the README's velmo line is not found";
    const std::vector<std::pair<std::string, std::string>> no_display = {
        {"PATH", top + "/build/bin:" + std::string(std::getenv("PATH"))},
        {"DISPLAY", ""},
        {"WAYLAND_DISPLAY", ""},
        {"ZEK_REGISTRY_USER", home + "/registry-user.txt"},
        {"ZEK_REGISTRY_MACHINE", home + "/registry-machine.txt"}};
    const zek_test::ToolRun programmed =
        zek_test::run_tool({"bash", "-e", "-o", "pipefail", "-c", to_chip}, work, std::chrono::minutes(2), no_display);
    EXPECT_EQ(programmed.exit_code, 0) << to_chip << "\n" << programmed.output;
    EXPECT_NE(programmed.output.find("VELMO: Program has been sent correctly."), std::string::npos)
        << programmed.output;
    EXPECT_NE(programmed.output.find(" out of 1024 words used"), std::string::npos) << programmed.output;
    EXPECT_TRUE(fs::is_regular_file(work + "/chip.txt"));
    ASSERT_EQ(zek_test::run_tool({"gpasm", "-p16f84", "-w2", "-o", "inhx32.hex", "blink.asm"}, work).exit_code, 0);
    const zek_test::ToolRun refused =
        zek_test::run_tool({"bash", "-c", "velmo -dev 16F84 inhx32.hex"}, work, std::chrono::minutes(2), no_display);
    EXPECT_EQ(refused.exit_code, 255) << refused.output;
    EXPECT_NE(refused.output.find("Record type is not '00' or '01' - make sure INHX8M format is selected"),
              std::string::npos)
        << refused.output;

    // What the README says the assemblers would note, and what gpasm says
    // without the processor.
    const std::string report = zek_test::read_file(work + "/blink.ERR");
    EXPECT_NE(report.find("Found lower case match for include filename"), std::string::npos) << report;
    EXPECT_NE(report.find("Register in operand not in bank 0"), std::string::npos) << report;
    const zek_test::ToolRun bare = zek_test::run_tool({"gpasm", "blink.asm"}, work);
    EXPECT_NE(bare.exit_code, 0);
    EXPECT_NE(bare.output.find("Processor type is undefined"), std::string::npos) << bare.output;
}

}  // namespace
