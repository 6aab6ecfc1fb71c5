#include "platform/desktop.h"
#include "platform/file.h"
#include "platform/process.h"
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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

// A registry file as an editor of another system leaves it: a byte order
// mark, CR LF line ends, blanks around its lines and equals signs. Every key
// and value is read as written, none passed over.
TEST(Registry, AFileOfAnotherEditorIsReadAsWritten) {
    const std::string folder = platform::make_temporary_folder("registry_editor_test");
    ::setenv("ZEK_REGISTRY_MACHINE", (folder + "/hklm.ini").c_str(), 1);
    using platform::RegistryRoot;
    ASSERT_TRUE(platform::write_whole_file(folder + "/hklm.ini",
                                           "\xEF\xBB\xBF[SOFTWARE\\x]\r\n"
                                           "\"Path\" = \"/a b/\"\r\n"
                                           "  \"Count\"\t=dword:0000002a \t\r\n"
                                           "\r\n"
                                           "  [SOFTWARE\\y]  \r\n"
                                           "\t\"Path\"=\"/c/\"\r\n"));
    EXPECT_EQ(platform::registry_get_string(RegistryRoot::LocalMachine, "SOFTWARE\\x", "Path"), "/a b/");
    platform::RegistryKey key;
    ASSERT_TRUE(key.open(RegistryRoot::LocalMachine, "SOFTWARE\\x"));
    const auto count = key.value("Count");
    ASSERT_TRUE(count.has_value());
    EXPECT_EQ(count->type, platform::RegistryValue::Type::Dword);
    EXPECT_FALSE(count->malformed);
    EXPECT_EQ(count->dword, 42u);
    EXPECT_EQ(platform::registry_get_string(RegistryRoot::LocalMachine, "SOFTWARE\\y", "Path"), "/c/");
    EXPECT_EQ(platform::registry_get_string(RegistryRoot::LocalMachine, "SOFTWARE\\x", "Other"), std::nullopt);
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

// The local file behind what a page opener is given: a path as it is, a
// file:// URL decoded and without its anchor or query, nothing for a URL of
// another kind or another machine's file.
TEST(Desktop, TheLocalFileOfAPathOrUrl) {
    const std::pair<const char*, const char*> cases[] = {
        {"/opt/zek/zek.htm", "/opt/zek/zek.htm"},
        {"relative/page.htm", "relative/page.htm"},
        {"file:///opt/a%20b/Tessarin%20Help.htm#12", "/opt/a b/Tessarin Help.htm"},
        {"file:///opt/x.htm?topic=3#4", "/opt/x.htm"},
        {"file://localhost/opt/x.htm", "/opt/x.htm"},
        {"file://elsewhere/opt/x.htm", ""},
        {"file:///opt/%zz.htm", "/opt/%zz.htm"},
        {"https://example.invalid/page.htm", ""},
        {"mailto:someone", ""},
    };
    for (const auto& [given, file] : cases) EXPECT_EQ(platform::local_file_of(given), file) << given;
}

// How an opener's end is told: its exit codes as causes, an end that opened
// the page (0, or still running) as none.
TEST(Desktop, AnOpenersEndNamesTheCause) {
    using Outcome = platform::ProcessResult::Outcome;
    const auto end = [](Outcome outcome, int code) {
        platform::ProcessResult r;
        r.outcome = outcome;
        r.exit_code = code;
        r.signal = outcome == Outcome::Signalled ? code : 0;
        return r;
    };
    const struct {
        platform::ProcessResult end;
        const char* path;
        const char* cause;
    } cases[] = {
        {end(Outcome::Exited, 0), "/a.htm", ""},
        {end(Outcome::TimedOut, 0), "/a.htm", ""},
        {end(Outcome::Exited, 2), "/a.htm", "the desktop opener (xdg-open) found no such file"},
        {end(Outcome::Exited, 3), "/a.HTML",
         "the desktop opener (xdg-open) has no program for web pages (text/html) to open it with: the package dillo "
         "provides one"},
        {end(Outcome::Exited, 3), "/a.pdf",
         "the desktop opener (xdg-open) has no program for files of this kind to open it with"},
        {end(Outcome::Exited, 3), "https://x.invalid/",
         "the desktop opener (xdg-open) has no program for web pages (text/html) to open it with: the package dillo provides one"},
        {end(Outcome::Exited, 4), "/a.htm",
         "the program that the desktop opener (xdg-open) chose for it failed to open it"},
        {end(Outcome::Exited, 9), "/a.htm", "the desktop opener (xdg-open) ended with exit code 9"},
        {end(Outcome::Signalled, 9), "/a.htm", "the desktop opener (xdg-open) was ended by signal 9"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::opener_failure(c.end, c.path), c.cause) << c.path;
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
    for (int i = 0; i < 3000 && !platform::file_exists(folder + "/ran"); ++i) ::usleep(10000);
    EXPECT_TRUE(platform::file_exists(folder + "/ran"));
    EXPECT_FALSE(platform::start_detached({folder + "/missing"}, problem));
    EXPECT_NE(problem.find("missing"), std::string::npos);
    ::unsetenv("XDG_RUNTIME_DIR");
    platform::remove_folder_tree(folder);
}

// Environment variables set for one test and given back their old values.
class EnvironmentFor {
public:
    EnvironmentFor(std::initializer_list<std::pair<const char*, const char*>> values) {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name);
            m_old.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            if (value)
                ::setenv(name, value, 1);
            else
                ::unsetenv(name);
        }
    }
    ~EnvironmentFor() {
        for (const auto& [name, old] : m_old)
            if (old)
                ::setenv(name.c_str(), old->c_str(), 1);
            else
                ::unsetenv(name.c_str());
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_old;
};

// A help topic is a page's anchor. The desktop's opener (xdg-open) hands the
// program it chose for web pages the bare file, so a topic must reach that
// program as a page that shows the topic first. Here the real opener runs
// with a stand-in viewer chosen for text/html, taking files as the installed
// one does (Exec=... %F); it records what it was given.
TEST(Desktop, APageOpenedAtAnAnchorReachesTheViewerAtItsTopic) {
    const std::string opener = platform::find_program("xdg-open", std::string());
    if (opener.empty()) GTEST_SKIP() << "no desktop opener (xdg-open) on this machine";
    const std::string folder = platform::make_temporary_folder("anchor_test");
    const std::string record = folder + "/given";
    ASSERT_TRUE(platform::make_folders(folder + "/data/applications"));
    ASSERT_TRUE(platform::make_folders(folder + "/config"));
    ASSERT_TRUE(platform::make_folders(folder + "/run"));
    ::chmod((folder + "/run").c_str(), 0700);
    ASSERT_TRUE(platform::write_whole_file(folder + "/viewer", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record +
                                                                   ".part'\nmv '" + record + ".part' '" + record +
                                                                   "'\n"));
    ::chmod((folder + "/viewer").c_str(), 0755);
    ASSERT_TRUE(platform::write_whole_file(folder + "/data/applications/standin.desktop",
                                           "[Desktop Entry]\nType=Application\nName=Stand-in\nExec=" + folder +
                                               "/viewer %F\nMimeType=text/html;\n"));
    ASSERT_TRUE(platform::write_whole_file(folder + "/config/mimeapps.list",
                                           "[Default Applications]\ntext/html=standin.desktop\n"));
    const EnvironmentFor environment = {{"DISPLAY", ":999"},
                                        {"WAYLAND_DISPLAY", nullptr},
                                        {"XDG_CURRENT_DESKTOP", nullptr},
                                        {"DESKTOP_SESSION", nullptr},
                                        {"KDE_FULL_SESSION", nullptr},
                                        {"GNOME_DESKTOP_SESSION_ID", nullptr},
                                        {"MATE_DESKTOP_SESSION_ID", nullptr},
                                        {"BROWSER", nullptr},
                                        {"XDG_DATA_HOME", (folder + "/data").c_str()},
                                        {"XDG_CONFIG_HOME", (folder + "/config").c_str()},
                                        {"XDG_RUNTIME_DIR", (folder + "/run").c_str()}};

    const std::string page_folder = folder + "/help & more";
    ASSERT_TRUE(platform::make_folders(page_folder));
    const std::string page = page_folder + "/Help.htm";
    const std::string top = "<h1 id=\"0\">Help</h1>\n<p><a href=\"#t2\">Second</a></p>\n";
    const std::string first = "<dt id=\"t1\">First</dt><dd>One.</dd>\n";
    const std::string second = "<dt id=\"t2\">Second</dt><dd>Two.</dd>\n</dl>\n</body>\n</html>\n";
    ASSERT_TRUE(platform::write_whole_file(page,
                                           "<!DOCTYPE html>\n<html>\n<head>\n<title>Help</title>\n</head>\n"
                                           "<body>\n" +
                                               top + "<dl>\n" + first + second));
    const std::string url = "file://" + folder + "/help%20&%20more/Help.htm";

    // What the viewer shows first, given the address: the page from the topic
    // on, or the whole page when the topic is none of its elements.
    const struct {
        const char* anchor;
        std::string shown_first;
    } cases[] = {{"t2", second},
                 {"t1", first + second},
                 {"missing", top + "<dl>\n" + first + second},
                 {"", top + "<dl>\n" + first + second}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.anchor);
        ::unlink(record.c_str());
        const std::string address = url + (*c.anchor ? "#" : "") + c.anchor;
        std::string problem;
        // The watch may come after this case; it keeps what it writes into alive.
        struct End {
            std::mutex mutex;
            std::optional<std::string> cause;
        };
        const auto end = std::make_shared<End>();
        ASSERT_TRUE(platform::open_with_desktop(address, problem, [end](const std::string& cause) {
            std::lock_guard lock(end->mutex);
            end->cause = cause;
        })) << problem;
        for (int i = 0; i < 3000 && !platform::file_exists(record); ++i) ::usleep(10000);
        std::string given;
        ASSERT_TRUE(platform::read_whole_file(record, given));
        ASSERT_FALSE(given.empty());
        given.pop_back();
        std::string shown;
        ASSERT_TRUE(platform::read_whole_file(given, shown)) << given;
        const std::size_t body = shown.find("<body>\n");
        ASSERT_NE(body, std::string::npos) << shown;
        EXPECT_EQ(shown.substr(body + 7), c.shown_first) << given;
        // Its links and pictures are still those beside the page.
        if (given != page) {
            EXPECT_NE(shown.find("<base href=\"file://" + folder + "/help%20&amp;%20more/Help.htm\">"),
                      std::string::npos)
                << shown;
        }
        const auto ended = [&end] {
            std::lock_guard lock(end->mutex);
            return end->cause;
        };
        for (int i = 0; i < 3000 && !ended(); ++i) ::usleep(10000);
        EXPECT_EQ(ended(), std::optional<std::string>(""));
    }
    platform::remove_folder_tree(folder);
}

// The copy of a page opened at an anchor is made again at every opening in
// this user's private folder: a link that stands at its name is replaced,
// never written through, and the copy is this user's alone. A run-time
// folder that another user owns or may write in is passed over for one of
// this user's own under the temporary folder.
TEST(Desktop, TheCopyOfAPageAtAnAnchorFollowsNoLinkAndGoesOnlyIntoAFolderOfThisUsersOwn) {
    const std::string folder = platform::make_temporary_folder("anchor_copy");
    ASSERT_FALSE(folder.empty());
    const std::string page = folder + "/Help.htm";
    ASSERT_TRUE(platform::write_whole_file(page,
                                           "<html>\n<head>\n</head>\n<body>\n<p>Top</p>\n<dt id=\"t2\">Two</dt>\n"
                                           "</body>\n</html>\n"));
    const std::string victim = folder + "/victim";
    const std::string copy_name = "Help at t2.htm";
    const auto opened_copy = [&](const std::string& run) {
        // Without an opener on the path the copy is still made first.
        const EnvironmentFor environment = {{"XDG_RUNTIME_DIR", run.c_str()},
                                            {"TMPDIR", (folder + "/tmp").c_str()},
                                            {"PATH", (folder + "/no programs").c_str()}};
        std::string problem;
        EXPECT_FALSE(platform::open_with_desktop("file://" + page + "#t2", problem));
    };
    const auto is_private_copy = [&](const std::string& path) {
        struct stat st {};
        std::string text;
        return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0777) == 0600 &&
               platform::read_whole_file(path, text) && text.find("<dt id=\"t2\">Two</dt>") != std::string::npos &&
               text.find("<p>Top</p>") == std::string::npos;
    };
    ASSERT_TRUE(platform::make_folders(folder + "/tmp"));

    // A link planted at the copy's name, in the run-time folder and in the
    // private folder under the temporary folder.
    const std::string own_run = folder + "/run";
    const std::string own_tmp = folder + "/tmp/hlrun-" + std::to_string(::getuid());
    for (const std::string& private_folder : {own_run, own_tmp}) {
        SCOPED_TRACE(private_folder);
        ASSERT_TRUE(platform::make_folders(private_folder));
        ::chmod(private_folder.c_str(), 0700);
        ASSERT_TRUE(platform::write_whole_file(victim, "victim\n"));
        ASSERT_EQ(::symlink(victim.c_str(), (private_folder + "/" + copy_name).c_str()), 0);
        opened_copy(private_folder == own_run ? own_run : folder + "/missing run");
        std::string kept;
        EXPECT_TRUE(platform::read_whole_file(victim, kept));
        EXPECT_EQ(kept, "victim\n") << "written through the link";
        EXPECT_TRUE(is_private_copy(private_folder + "/" + copy_name));
    }

    // Run-time folders that are not this user's own alone: the copy goes
    // into the private folder under the temporary folder instead.
    const struct {
        const char* name;
        unsigned mode;
        bool another_owner;
    } unsafe[] = {{"open to all", 01777, false}, {"group writes", 0770, false}, {"another's", 0700, true}};
    for (const auto& u : unsafe) {
        SCOPED_TRACE(u.name);
        const std::string run = folder + "/" + u.name;
        ASSERT_TRUE(platform::make_folders(run));
        ::chmod(run.c_str(), u.mode);
        if (u.another_owner) {
            if (::geteuid() != 0) continue;
            ASSERT_EQ(::chown(run.c_str(), 65534, 65534), 0);
        }
        ::unlink((own_tmp + "/" + copy_name).c_str());
        opened_copy(run);
        EXPECT_FALSE(platform::name_taken(run + "/" + copy_name)) << "made in a folder others may write in";
        EXPECT_TRUE(is_private_copy(own_tmp + "/" + copy_name));
    }
    platform::remove_folder_tree(folder);
}

}  // namespace

namespace {

// A group of eighteen values of one key, all set to the same number.
void commit_group(unsigned number) {
    platform::RegistryChanges changes(platform::RegistryRoot::CurrentUser);
    for (int i = 0; i < 18; ++i) changes.set_dword("Software\\Group", "value" + std::to_string(i), number);
    changes.set_string("Software\\Group", "text", std::to_string(number));
    if (!changes.commit()) std::abort();
}

// The group as the file holds it: every value the same number, or no key at
// all; a mixture or a part of a group fails.
::testing::AssertionResult group_is_whole() {
    platform::RegistryKey key;
    if (!key.open(platform::RegistryRoot::CurrentUser, "Software\\Group")) return ::testing::AssertionSuccess();
    if (key.values().size() != 19) return ::testing::AssertionFailure() << key.values().size() << " values";
    const std::uint32_t first = key.values().front().second.dword;
    for (const auto& [name, value] : key.values())
        if (name != "text" ? value.dword != first : value.text != std::to_string(first))
            return ::testing::AssertionFailure() << name << " differs from value0 " << first;
    return ::testing::AssertionSuccess();
}

class RegistryGroup : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = platform::make_temporary_folder("registry_group");
        ASSERT_FALSE(m_folder.empty());
        ::setenv("ZEK_REGISTRY_USER", (m_folder + "/hkcu.txt").c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("ZEK_REGISTRY_USER");
        platform::remove_folder_tree(m_folder);
    }
    std::string m_folder;
};

}  // namespace

TEST_F(RegistryGroup, AGroupIsAppliedInOrderBySaveAtTheCommit) {
    using platform::RegistryRoot;
    ASSERT_TRUE(platform::registry_set_string(RegistryRoot::CurrentUser, "Software\\Old", "v", "gone"));
    ASSERT_TRUE(platform::registry_set_string(RegistryRoot::CurrentUser, "Software\\Old\\Below", "v", "gone"));
    ASSERT_TRUE(platform::registry_set_string(RegistryRoot::CurrentUser, "Software\\Kept", "v", "kept"));
    platform::RegistryChanges changes(RegistryRoot::CurrentUser);
    changes.delete_tree("software\\old");
    changes.create_key("Software\\Empty");
    changes.set_string("Software\\New", "a", "1");
    changes.set_dword("Software\\New", "b", 2);
    changes.set_string("Software\\NEW", "A", "3");
    EXPECT_TRUE(platform::registry_key_exists(RegistryRoot::CurrentUser, "Software\\Old"))
        << "nothing before the commit";
    EXPECT_FALSE(platform::registry_key_exists(RegistryRoot::CurrentUser, "Software\\New"));
    std::string problem;
    ASSERT_TRUE(changes.commit(&problem)) << problem;
    EXPECT_FALSE(platform::registry_key_exists(RegistryRoot::CurrentUser, "Software\\Old"));
    EXPECT_FALSE(platform::registry_key_exists(RegistryRoot::CurrentUser, "Software\\Old\\Below"));
    EXPECT_TRUE(platform::registry_key_exists(RegistryRoot::CurrentUser, "Software\\Empty"));
    EXPECT_EQ(platform::registry_get_string(RegistryRoot::CurrentUser, "Software\\New", "a"), "3");
    EXPECT_EQ(platform::registry_get_string(RegistryRoot::CurrentUser, "Software\\Kept", "v"), "kept");
    platform::RegistryKey key;
    ASSERT_TRUE(key.open(RegistryRoot::CurrentUser, "Software\\New"));
    EXPECT_EQ(key.values().size(), 2u);
    EXPECT_EQ(key.value("b")->dword, 2u);

    // A file that cannot be written: the reason, and nothing changed.
    ::setenv("ZEK_REGISTRY_USER", "/dev/null/hkcu.txt", 1);
    platform::RegistryChanges failing(RegistryRoot::CurrentUser);
    failing.set_string("Software\\X", "v", "1");
    EXPECT_FALSE(failing.commit(&problem));
    EXPECT_EQ(problem, "cannot write /dev/null/hkcu.txt: Not a directory");
}

// Settings that change nothing write nothing (the file stays the same file,
// so a link of the user's stays a link and its file is left alone); a text
// the file cannot hold (a line break would make other lines of it) is
// refused, with the file left as it was.
TEST_F(RegistryGroup, NothingIsWrittenWhenNothingChangesNorALineBreak) {
    using platform::RegistryRoot;
    ASSERT_TRUE(platform::registry_set_string(RegistryRoot::CurrentUser, "Software\\Tools", "Compiler", "zekw"));
    const std::string file = m_folder + "/hkcu.txt";
    const platform::FileIdentity before = platform::file_identity(file);
    platform::RegistryChanges same(RegistryRoot::CurrentUser);
    same.create_key("Software\\Tools");
    same.set_string("Software\\Tools", "Compiler", "zekw");
    std::string problem;
    ASSERT_TRUE(same.commit(&problem)) << problem;
    ASSERT_TRUE(platform::registry_set_string(RegistryRoot::CurrentUser, "Software\\Tools", "compiler", "zekw"));
    EXPECT_EQ(platform::file_identity(file), before);

    std::string text;
    ASSERT_TRUE(platform::read_whole_file(file, text));
    for (const char* value : {"two\nlines", "a\rreturn"}) {
        platform::RegistryChanges broken(RegistryRoot::CurrentUser);
        broken.set_string("Software\\Tools", "Compiler", value);
        EXPECT_FALSE(broken.commit(&problem));
        EXPECT_EQ(problem,
                  "the value \"Compiler\" of the key \"Software\\Tools\" holds a line break, which the "
                  "registry file " +
                      file + " cannot hold");
        EXPECT_FALSE(platform::registry_set_string(RegistryRoot::CurrentUser, "Software\\Tools", value, "x"));
    }
    std::string after;
    ASSERT_TRUE(platform::read_whole_file(file, after));
    EXPECT_EQ(after, text);
}

// A file written long ago is read once and its keys opened from memory after:
// another program's write, whether it puts a new file of the same size and
// time under the name or rewrites the old one, is read.
TEST_F(RegistryGroup, AnotherProgramsWriteIsReadAfterTheFileWasKept) {
    using platform::RegistryRoot;
    const std::string file = m_folder + "/hkcu.txt";
    const auto long_ago = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
    struct Case {
        const char* what;
        std::function<void()> write;
        const char* value;
    };
    const Case cases[] = {
        {"a new file of the same size and time",
         [&] {
             ASSERT_TRUE(platform::write_whole_file(file, "[Software\\Kept]\n\"v\"=\"2\"\n"));
             std::filesystem::last_write_time(file, long_ago);
         },
         "2"},
        {"the file rewritten longer",
         [&] { std::ofstream(file, std::ios::binary | std::ios::trunc) << "[Software\\Kept]\n\"v\"=\"33\"\n"; }, "33"},
        {"the file rewritten at the same size",
         [&] { std::ofstream(file, std::ios::binary | std::ios::trunc) << "[Software\\Kept]\n\"v\"=\"4\"\n"; }, "4"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(platform::write_whole_file(file, "[Software\\Kept]\n\"v\"=\"1\"\n"));
        std::filesystem::last_write_time(file, long_ago);
        EXPECT_EQ(platform::registry_get_string(RegistryRoot::CurrentUser, "Software\\Kept", "v"), "1") << c.what;
        EXPECT_EQ(platform::registry_get_string(RegistryRoot::CurrentUser, "Software\\Kept", "v"), "1") << c.what;
        c.write();
        EXPECT_EQ(platform::registry_get_string(RegistryRoot::CurrentUser, "Software\\Kept", "v"), c.value) << c.what;
        platform::RegistryKey key;
        ASSERT_TRUE(key.open(RegistryRoot::CurrentUser, "Software\\Kept"));
        ASSERT_TRUE(key.set_string("w", "x")) << c.what;
        EXPECT_EQ(platform::registry_get_string(RegistryRoot::CurrentUser, "Software\\Kept", "v"), c.value) << c.what;
        EXPECT_EQ(platform::registry_get_string(RegistryRoot::CurrentUser, "Software\\Kept", "w"), "x") << c.what;
    }
}

// Fifteen programs saving their groups at once leave one program's group
// whole, never a mixture.
TEST_F(RegistryGroup, FifteenWritersAtOnceLeaveOneGroupWhole) {
    std::vector<pid_t> writers;
    for (unsigned w = 1; w <= 15; ++w) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (int round = 0; round < 4; ++round) commit_group(w * 100 + static_cast<unsigned>(round));
            ::_exit(0);
        }
        writers.push_back(pid);
    }
    for (pid_t pid : writers) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_TRUE(group_is_whole());
    platform::RegistryKey key;
    EXPECT_TRUE(key.open(platform::RegistryRoot::CurrentUser, "Software\\Group"));
}

// A writer killed at any moment of its saves leaves the last whole group (or
// none). ZEK_REGISTRY_KILLS sets the number of kills (a long campaign);
// the test makes a short one.
TEST_F(RegistryGroup, AWriterKilledAtAnyMomentLeavesAWholeGroup) {
    const char* wanted = std::getenv("ZEK_REGISTRY_KILLS");
    const int kills = wanted ? std::atoi(wanted) : 40;
    std::mt19937 random(12345);
    int killed_mid_save = 0;
    for (int kill = 0; kill < kills; ++kill) {
        int done[2];
        ASSERT_EQ(::pipe(done), 0);
        const pid_t writer = ::fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            ::close(done[0]);
            for (unsigned n = 1;; ++n) {
                commit_group(static_cast<unsigned>(kill) * 1000 + n);
                (void)!::write(done[1], "s", 1);
            }
        }
        ::close(done[1]);
        // Killed after a chosen number of whole saves, somewhere in the next one.
        const int saves = static_cast<int>(random() % 3);
        char c;
        for (int i = 0; i < saves; ++i) ASSERT_EQ(::read(done[0], &c, 1), 1);
        for (unsigned spin = random() % 20000; spin > 0; --spin) ::getppid();
        ::kill(writer, SIGKILL);
        int status = 0;
        ::waitpid(writer, &status, 0);
        ::close(done[0]);
        if (WIFSIGNALED(status)) ++killed_mid_save;
        ASSERT_TRUE(group_is_whole()) << "after kill " << kill;
    }
    EXPECT_GT(killed_mid_save, 0);
    std::printf("%d writers killed, each left a whole group\n", killed_mid_save);
}
