// Programs started without waiting: the arguments arrive word for word, the
// caller returns before the program ends, and a missing program is said so.
#include "platform/detached.h"

#include "platform/file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

class DetachedTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = platform::make_temporary_folder("platform-detached-");
        ASSERT_FALSE(m_dir.empty());
    }
    void TearDown() override { platform::remove_folder_tree(m_dir); }

    // A script that waits for the file "go" (at most about 10 s), then writes
    // its arguments, one per line, into "args.tmp" and renames it to "args".
    std::string recorder() {
        const std::string path = m_dir + "/recorder";
        const std::string script =
            "#!/bin/sh\n"
            "cd \"$(dirname \"$0\")\"\n"
            "n=0; while [ ! -e go ] && [ $n -lt 1000 ]; do sleep 0.01; n=$((n+1)); done\n"
            "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > args.tmp\n"
            "mv args.tmp args\n";
        EXPECT_TRUE(platform::write_whole_file(path, script));
        ::chmod(path.c_str(), 0755);
        return path;
    }

    // The recorded arguments, once the script has written them (at most ~20 s).
    std::string recorded() {
        std::string text;
        for (int i = 0; i < 2000 && !platform::read_whole_file(m_dir + "/args", text); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return text;
    }

    std::string m_dir;
};

TEST_F(DetachedTest, ReturnsAtOnceAndPassesEachWordWhole) {
    const std::string script = recorder();
    const std::string odd = m_dir + "/a b;c 'd\" $HOME.hex";
    const platform::ProcessResult r =
        platform::start_detached_command_line("'" + script + "' -x \"two words\"", {odd}, m_dir);
    ASSERT_EQ(r.outcome, platform::ProcessResult::Outcome::Exited) << r.problem;
    // The script is still waiting for "go": the call did not wait for it.
    EXPECT_FALSE(platform::file_exists(m_dir + "/args"));
    ASSERT_TRUE(platform::write_whole_file(m_dir + "/go", ""));
    EXPECT_EQ(recorded(), "-x\ntwo words\n" + odd + "\n");
}

TEST_F(DetachedTest, AMissingProgramOrABadCommandLineDoesNotStart) {
    for (const std::string& command :
         {std::string("no-such-program-zek"), std::string("tool 'unclosed"), std::string("   ")}) {
        const platform::ProcessResult r = platform::start_detached_command_line(command, {"x"}, m_dir);
        EXPECT_EQ(r.outcome, platform::ProcessResult::Outcome::NotStarted) << command;
        EXPECT_FALSE(r.problem.empty()) << command;
    }
}

}  // namespace
