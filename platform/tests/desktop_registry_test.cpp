#include "platform/desktop.h"
#include "platform/file.h"
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(Registry, KeysAndValuesWithoutRegardToCase) {
    const std::string folder = platform::make_temporary_folder("registry_test");
    ::setenv("ZEK_REGISTRY_MACHINE", (folder + "/hklm.ini").c_str(), 1);
    using platform::RegistryRoot;
    EXPECT_FALSE(platform::registry_key_exists(RegistryRoot::LocalMachine, "SOFTWARE\\x"));
    ASSERT_TRUE(platform::registry_set_string(RegistryRoot::LocalMachine, "SOFTWARE\\x", "Path", "/a b/"));
    EXPECT_TRUE(platform::registry_key_exists(RegistryRoot::LocalMachine, "software\\X"));
    EXPECT_EQ(platform::registry_get_string(RegistryRoot::LocalMachine, "SOFTWARE\\X", "path"), "/a b/");
    EXPECT_EQ(platform::registry_get_string(RegistryRoot::LocalMachine, "SOFTWARE\\x", "Other"), std::nullopt);
    EXPECT_EQ(platform::registry_get_string(RegistryRoot::LocalMachine, "SOFTWARE\\y", "Path"), std::nullopt);
    ASSERT_TRUE(platform::registry_set_string(RegistryRoot::LocalMachine, "SOFTWARE\\x", "Empty", ""));
    EXPECT_EQ(platform::registry_get_string(RegistryRoot::LocalMachine, "SOFTWARE\\x", "Empty"), "");
    ::unsetenv("ZEK_REGISTRY_MACHINE");
    platform::remove_folder_tree(folder);
}

TEST(Registry, DeletingATreeTakesTheKeysBelowAndNoNeighbour) {
    const std::string folder = platform::make_temporary_folder("registry_tree_test");
    ::setenv("ZEK_REGISTRY_CLASSES", (folder + "/hkcr.ini").c_str(), 1);
    using platform::RegistryRoot;
    const RegistryRoot root = RegistryRoot::ClassesRoot;
    for (const char* key : {"CLSID\\{A}", "CLSID\\{A}\\Control", "CLSID\\{A}\\MiscStatus\\1", "CLSID\\{AB}", "CLSID"})
        ASSERT_TRUE(platform::registry_set_string(root, key, "", "x")) << key;
    EXPECT_TRUE(platform::registry_delete_tree(root, "clsid\\{a}"));
    for (const char* gone : {"CLSID\\{A}", "CLSID\\{A}\\Control", "CLSID\\{A}\\MiscStatus\\1"})
        EXPECT_FALSE(platform::registry_key_exists(root, gone)) << gone;
    EXPECT_TRUE(platform::registry_key_exists(root, "CLSID\\{AB}"));
    EXPECT_TRUE(platform::registry_key_exists(root, "CLSID"));
    EXPECT_TRUE(platform::registry_delete_tree(root, "CLSID\\{missing}"));
    ::unsetenv("ZEK_REGISTRY_CLASSES");
    platform::remove_folder_tree(folder);
}

TEST(Registry, SubkeysAreTheDirectChildrenOnceEachInFileOrder) {
    const std::string folder = platform::make_temporary_folder("registry_subkeys_test");
    ::setenv("ZEK_REGISTRY_CLASSES", (folder + "/hkcr.ini").c_str(), 1);
    using platform::RegistryRoot;
    const RegistryRoot root = RegistryRoot::ClassesRoot;
    // {C} has no line of its own, only a key below it; {a} repeats {A} in
    // another case; CLSIDX only shares the beginning of the name.
    for (const char* key :
         {"CLSID\\{B}", "CLSID\\{A}\\Control", "CLSID\\{C}\\x\\y", "CLSID\\{a}", "CLSIDX\\{D}", "CLSID"})
        ASSERT_TRUE(platform::registry_set_string(root, key, "", "x")) << key;
    EXPECT_EQ(platform::registry_subkeys(root, "clsid"), (std::vector<std::string>{"{B}", "{A}", "{C}"}));
    EXPECT_EQ(platform::registry_subkeys(root, "CLSID\\{C}"), std::vector<std::string>{"x"});
    EXPECT_TRUE(platform::registry_subkeys(root, "CLSID\\{B}").empty());
    EXPECT_TRUE(platform::registry_subkeys(root, "Missing").empty());
    ::unsetenv("ZEK_REGISTRY_CLASSES");
    platform::remove_folder_tree(folder);
}

TEST(Desktop, MountTableAndTheMountOfAPath) {
    const std::string folder = platform::make_temporary_folder("mounts_test");
    ASSERT_TRUE(platform::write_whole_file(folder + "/mounts",
                                           "/dev/sda1 / ext4 rw 0 0\n"
                                           "/dev/sr0 /media/my\\040disc iso9660 ro 0 0\n"
                                           "srv:/x /net nfs4 rw 0 0\n"));
    const auto mounts = platform::read_mount_table(folder + "/mounts");
    ASSERT_EQ(mounts.size(), 3u);
    EXPECT_EQ(mounts[1].folder, "/media/my disc");
    EXPECT_TRUE(platform::is_optical_mount(mounts[1]));
    EXPECT_TRUE(platform::is_remote_mount(mounts[2]));
    const std::pair<const char*, const char*> cases[] = {
        {"/media/my disc/a", "/media/my disc"}, {"/media/my discs/a", "/"}, {"/net", "/net"}, {"/etc/x", "/"}};
    for (auto [path, mount] : cases) {
        const platform::Mount* m = platform::mount_of(mounts, path);
        ASSERT_NE(m, nullptr) << path;
        EXPECT_EQ(m->folder, mount) << path;
    }
    platform::remove_folder_tree(folder);
}

TEST(Desktop, PrivateFilesAndDetachedStarts) {
    const std::string folder = platform::make_temporary_folder("private_test");
    ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    std::string problem;
    bool named = false;
    const std::string path = platform::write_private_file("hlrun", ".htm", "<html>", problem, &named);
    ASSERT_FALSE(path.empty()) << problem;
    EXPECT_TRUE(named);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(path.substr(path.size() - 4), ".htm");

    EXPECT_TRUE(platform::start_detached({"/bin/sh", "-c", "touch '" + folder + "/ran'"}, problem));
    for (int i = 0; i < 300 && !platform::file_exists(folder + "/ran"); ++i) ::usleep(10000);
    EXPECT_TRUE(platform::file_exists(folder + "/ran"));
    EXPECT_FALSE(platform::start_detached({folder + "/missing"}, problem));
    EXPECT_NE(problem.find("missing"), std::string::npos);
    ::unsetenv("XDG_RUNTIME_DIR");
    platform::remove_folder_tree(folder);
}

}  // namespace
