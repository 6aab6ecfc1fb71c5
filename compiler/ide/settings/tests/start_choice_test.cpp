// zekw's entry: which command lines open the development environment and
// which go to the command-line compiler, and when there is no display.
#include <filesystem>
#include <string>

#include "compiler/ide/settings/ide_start.h"
#include "test_support.h"

namespace {

class StartChoice : public zek_test::ReporterFixture {};

TEST_F(StartChoice, FollowsTheStartTable) {
    for (const char* name : {"main.c", "prog.zek", "PROG.ZEK", "Prog.Zek", "prog.zeK", "mixed.zEk", "a b;c.c"})
        zek_test::write_file(dir() + "/" + name, "x");
    std::filesystem::create_directories(dir() + "/folder.c");
    const std::string d = dir() + "/";
    struct Case {
        std::string line;
        bool environment;
        std::string start_file;
    };
    const Case cases[] = {
        {"", true, ""},
        {d + "main.c", true, d + "main.c"},
        {"main.c", true, "main.c"},                       // relative to the current folder
        {"\"" + d + "main.c\"", true, d + "main.c"},      // quoted: first and last character dropped
        {"\"" + d + "main.cX", true, d + "main.c"},       // whatever the last character is
        {"\"", false, ""},
        {d + "a b;c.c", true, d + "a b;c.c"},             // blanks and ';' in the one name
        {d + "missing.c", false, ""},                     // a source that does not exist is compiled
        {d + "prog.zek", false, ""},                      // project files are compiled
        {d + "PROG.ZEK", false, ""},
        {d + "Prog.Zek", false, ""},
        {d + "prog.zeK", false, ""},
        {d + "mixed.zEk", true, d + "mixed.zEk"},         // other case mixes open as text
        {"-p PIC16F84 " + d + "main.c", false, ""},       // switches and inputs
        {d + "folder.c", false, ""},                      // a folder is no file
        {d + "main.c" + std::string(600, ' '), false, ""},  // longer than a start path
    };
    for (const Case& c : cases) {
        CStartChoice choice = choose_start(c.line);
        EXPECT_EQ(choice.opens_environment, c.environment) << c.line;
        EXPECT_EQ(choice.start_file, c.start_file) << c.line;
    }
}

TEST_F(StartChoice, NeedsADisplayOfSomeKind) {
    struct Case {
        const char* display;
        const char* wayland;
        const char* qpa;
        bool available;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, false}, {"", "", "", false},          {":0", nullptr, nullptr, true},
        {nullptr, "wayland-0", nullptr, true}, {nullptr, nullptr, "offscreen", true},
    };
    for (const Case& c : cases) EXPECT_EQ(display_available(c.display, c.wayland, c.qpa), c.available);
}

}  // namespace
