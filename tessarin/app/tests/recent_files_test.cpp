// The recent file list is one group of settings: saved by one save, so a
// save that fails leaves the list as it was, never a mixture of two lists.
#include "tessarin/app/recent_files.h"

#include "testsupport/test_support.h"
#include "platform/file.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/resource.h>

namespace {

TEST(RecentFiles, TheListIsWrittenByOneSave) {
    zek_test::TempFolder dir;
    const std::string file = dir.path() + "/user.reg";
    ::setenv("ZEK_REGISTRY_USER", file.c_str(), 1);
    tessarin::RecentFileList first;
    for (const char* name : {"/a.tsf", "/b.tsf", "/c.tsf", "/d.tsf"}) first.Add(dir.path() + name);
    ASSERT_TRUE(first.Write());
    std::string before;
    ASSERT_TRUE(platform::read_whole_file(file, before));

    // Four new names, each long: the file may grow by about one of them.
    tessarin::RecentFileList next;
    for (const char c : {'e', 'f', 'g', 'h'}) next.Add(dir.path() + "/" + std::string(200, c) + ".tsf");
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lower = old;
    lower.rlim_cur = before.size() + 300;
    ::setrlimit(RLIMIT_FSIZE, &lower);
    const bool written = next.Write();
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, handler);
    EXPECT_FALSE(written);
    std::string after;
    ASSERT_TRUE(platform::read_whole_file(file, after));
    EXPECT_EQ(after, before) << "part of the new list was saved";

    tessarin::RecentFileList read;
    read.Read();
    EXPECT_EQ(read.Entries(), first.Entries());
    ::unsetenv("ZEK_REGISTRY_USER");
}

}  // namespace
