// The front end leaves every instruction's text and every choice between the
// targets' syntaxes to the target: its sources name no instruction in a
// string and never ask for the target's family. A line written in the front
// end would be wrong for every target but the one it was written for.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The front end's own sources: those under a folder named "frontend", less
// its tests and benchmarks.
std::vector<fs::path> frontend_sources() {
    std::vector<fs::path> out;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(fs::path(ZEK_SOURCE_DIR) / "compiler")) {
        if (!e.is_regular_file()) continue;
        const fs::path& p = e.path();
        if (p.extension() != ".cpp" && p.extension() != ".h") continue;
        bool frontend = false, excluded = false;
        for (const fs::path& part : p) {
            frontend = frontend || part == "frontend";
            excluded = excluded || part == "tests" || part == "benchmarks";
        }
        if (frontend && !excluded) out.push_back(p);
    }
    return out;
}

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(FrontEndSources, NameNoInstructionAndNeverAskTheFamily) {
    // A string that begins with a tab and an instruction of the PIC or SX
    // chips, or a bank, irp or page line with its operand. (The bare words
    // "\tbank", "\tpage" and "\tirp" only recognise the control lines.)
    const std::regex instruction(
        R"re("\\t(addwf|andwf|clrf|clrw|comf|decf|decfsz|incf|incfsz|iorwf|movf|movwf|nop|rlf|rrf|subwf|swapf|)re"
        R"re(xorwf|bcf|bsf|btfsc|btfss|addlw|andlw|call|clrwdt|goto|iorlw|movlw|retfie|retlw|return|sleep|)re"
        R"re(sublw|xorlw|option|tris|mov|jmp|ret|reti|retw|retp|retwi|iread|snb|sb|add|sub|clr|and|or|)re"
        R"re(lcall|lgoto)\b|"\\t(bank|bankfsr|irp|page)\s)re");
    const std::regex family(R"(\bfamily\s*\(\s*\))");
    const std::vector<fs::path> sources = frontend_sources();
    ASSERT_GT(sources.size(), 10u) << "the front end's sources were not found under " << ZEK_SOURCE_DIR;
    for (const fs::path& p : sources) {
        std::istringstream text(read_all(p));
        std::string line;
        for (int number = 1; std::getline(text, line); ++number) {
            EXPECT_FALSE(std::regex_search(line, instruction)) << p.string() << ":" << number << ": " << line;
            EXPECT_FALSE(std::regex_search(line, family)) << p.string() << ":" << number << ": " << line;
        }
    }
}

}  // namespace
