/*
 * Checks where the platform layer looks for the program's folder and its configuration files. The
 * expected program folder is derived from the /proc/self/exe link, and the configuration folder is
 * steered through environment variables that a scoped object sets and puts back.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

// Sets or clears an environment variable for one test and restores it after.
class EnvVar {
public:
    EnvVar(const char* name, const char* value) : m_name(name) {
        // Copied before setenv, which may invalidate the pointer from getenv.
        if (const char* old = std::getenv(name)) m_old = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~EnvVar() {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object.
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(Paths, ProgramFolderIsTheFolderOfThisExecutable) {
    char exe[4096];
    // readlink writes no terminating null, so the string is built from the length n.
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    std::string path(exe, static_cast<std::size_t>(n));
    EXPECT_EQ(platform::program_folder(), path.substr(0, path.rfind('/')));
}

TEST(Paths, ConfigurationFolderFollowsXdgThenHome) {
    {
        EnvVar xdg("XDG_CONFIG_HOME", "/tmp/cfg/");
        EXPECT_EQ(platform::config_folder(), "/tmp/cfg/Halvorco");
        EXPECT_EQ(platform::config_file_path("zekw.ini"), "/tmp/cfg/Halvorco/zekw.ini");
        // A name with a folder is used as it is.
        EXPECT_EQ(platform::config_file_path("/etc/zekw.ini"), "/etc/zekw.ini");
        EXPECT_EQ(platform::config_file_path("sub/zekw.ini"), "sub/zekw.ini");
    }
    {
        // Set but empty counts as unset, so HOME decides.
        EnvVar xdg("XDG_CONFIG_HOME", "");
        EnvVar home("HOME", "/home/someone");
        EXPECT_EQ(platform::config_folder(), "/home/someone/.config/Halvorco");
    }
}

}  // namespace
