// The Simulate command's words and the help page's place.
#include <optional>
#include <string>
#include <vector>

#include "compiler/ide/settings/tool_commands.h"
#include "gtest/gtest.h"

namespace {

using Words = std::vector<std::string>;

// The name holds a blank and a semicolon, so splitting after the substitution would give more
// words than the table expects.
TEST(ToolCommands, SimulatorPlaceholderStaysInsideItsWord) {
    const std::string odd = "/home/u/my files;x/prog";
    struct Case {
        std::string command;
        const std::string* name;
        std::optional<Words> words;
    };
    // Without a name, a word left empty is dropped, while "--file=" stays because text precedes
    // the placeholder, and the -q after it goes. A command that is only the placeholder then has
    // no words left, which counts as a failure.
    const Case cases[] = {
        {"gpsim -s %name%.cod", &odd, Words{"gpsim", "-s", odd + ".cod"}},
        {"gpsim -s %name%.cod", nullptr, Words{"gpsim", "-s"}},
        {"sim --file=%name%.cod -q", nullptr, Words{"sim", "--file="}},
        {"sim %name% %name%", &odd, Words{"sim", odd, "%name%"}},  // the first one only
        {"'/opt/my sim/run' -x", &odd, Words{"/opt/my sim/run", "-x"}},
        {"%name%", nullptr, std::nullopt},
        {"", &odd, std::nullopt},
        {"sim \"unclosed", &odd, std::nullopt},
    };
    for (const Case& c : cases) {
        std::string problem;
        EXPECT_EQ(simulator_words(c.command, c.name, problem), c.words) << c.command;
        // Each row must give either words or a problem text, not both and not neither.
        EXPECT_EQ(problem.empty(), c.words.has_value()) << c.command;
    }
}

TEST(ToolCommands, TitleWithoutExtension) {
    // A dot in a folder name starts no extension, and of several dots in the file name only the
    // last one counts.
    const std::pair<const char*, const char*> cases[] = {
        {"/src/main.c", "/src/main"},
        {"/my.dir/main", "/my.dir/main"},
        {"a.b.c", "a.b"},
        {"noext", "noext"},
    };
    for (const auto& [title, name] : cases) EXPECT_EQ(title_without_extension(title), name);
}

TEST(ToolCommands, HelpPageComesFromTheDirectorySettingElseTheProgramFolder) {
    EXPECT_EQ(help_page_path("/opt/zek", "/usr/bin"), "/opt/zek/zek.htm");
    // A slash already at the end must not be doubled.
    EXPECT_EQ(help_page_path("/opt/zek/", "/usr/bin"), "/opt/zek/zek.htm");
    EXPECT_EQ(help_page_path("", "/usr/lib/zek"), "/usr/lib/zek/zek.htm");
}

}  // namespace
