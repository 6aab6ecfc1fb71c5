#include "platform/file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <grp.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

class FileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "platform-file-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    std::string path(const std::string& name) const { return m_dir + "/" + name; }

    std::set<std::string> names_in(const std::string& folder) const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
        return names;
    }

    std::string m_dir;
};

// Lowers the file size limit so that writes beyond it fail part-way, as on a
// full disk; SIGXFSZ is ignored so the write call reports the failure instead.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_old_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lower = m_old;
        lower.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lower);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_old_handler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old{};
    void (*m_old_handler)(int) = nullptr;
};

std::string contents(const std::string& path) {
    std::string s;
    EXPECT_TRUE(platform::read_whole_file(path, s)) << path;
    return s;
}

TEST_F(FileTest, WriteSeekAndReadBack) {
    using platform::File;
    File f;
    ASSERT_TRUE(f.open(path("a.bin"), File::Mode::Create));
    EXPECT_EQ(f.write("0123456789", 10), 10);
    EXPECT_EQ(f.size(), 10);
    EXPECT_EQ(f.tell(), 10);
    f.close();
    EXPECT_FALSE(f.is_open());

    ASSERT_TRUE(f.open(path("a.bin"), File::Mode::Read));
    char buf[16] = {};
    EXPECT_EQ(f.seek(3, File::Whence::Begin), 3);
    EXPECT_EQ(f.read(buf, 2), 2);
    EXPECT_EQ(std::string(buf, 2), "34");
    EXPECT_EQ(f.seek(2, File::Whence::Current), 7);
    EXPECT_EQ(f.seek(-2, File::Whence::End), 8);
    EXPECT_EQ(f.read(buf, sizeof buf), 2) << "a short count at the end of the file";
    EXPECT_EQ(std::string(buf, 2), "89");
    EXPECT_EQ(f.read(buf, sizeof buf), 0);
    EXPECT_EQ(f.write("x", 1), -1) << "a file opened for reading refuses writes";
}

TEST_F(FileTest, ReadWriteKeepsTheRestAndAppendGoesToTheEnd) {
    using platform::File;
    ASSERT_TRUE(platform::write_whole_file(path("f"), "abcdef"));
    {
        File f;
        ASSERT_TRUE(f.open(path("f"), File::Mode::ReadWrite));
        ASSERT_EQ(f.seek(2, File::Whence::Begin), 2);
        EXPECT_EQ(f.write("XY", 2), 2);
    }
    EXPECT_EQ(contents(path("f")), "abXYef");
    {
        File f;
        ASSERT_TRUE(f.open(path("f"), File::Mode::Append));
        f.seek(0, File::Whence::Begin);
        EXPECT_EQ(f.write("gh", 2), 2);
    }
    EXPECT_EQ(contents(path("f")), "abXYefgh");
    {
        File f;
        ASSERT_TRUE(f.open(path("new"), File::Mode::Append)) << "Append creates a missing file";
        EXPECT_EQ(f.write("1", 1), 1);
    }
    EXPECT_EQ(contents(path("new")), "1");
    {
        File f;
        ASSERT_TRUE(f.open(path("f"), File::Mode::Create));
        EXPECT_EQ(f.size(), 0) << "Create truncates";
    }
}

TEST_F(FileTest, OpenFailuresAndClosedFiles) {
    using platform::File;
    File f;
    EXPECT_FALSE(f.open(path("missing"), File::Mode::Read));
    EXPECT_FALSE(f.open(path("missing"), File::Mode::ReadWrite));
    EXPECT_FALSE(platform::file_exists(path("missing"))) << "ReadWrite must not create";
    EXPECT_FALSE(f.open(m_dir, File::Mode::Read)) << "a folder is not a file";
    EXPECT_FALSE(f.open(path("no/such/folder/x"), File::Mode::Create));
    char c;
    EXPECT_EQ(f.read(&c, 1), -1);
    EXPECT_EQ(f.write("x", 1), -1);
    EXPECT_EQ(f.seek(0, File::Whence::Begin), -1);
    EXPECT_EQ(f.size(), -1);
}

TEST_F(FileTest, MoveHandsOverTheOpenFile) {
    using platform::File;
    File a;
    ASSERT_TRUE(a.open(path("m"), File::Mode::Create));
    File b(std::move(a));
    EXPECT_FALSE(a.is_open());  // NOLINT(bugprone-use-after-move): moved-from state is defined
    EXPECT_EQ(b.write("ab", 2), 2);
    File c;
    ASSERT_TRUE(c.open(path("other"), File::Mode::Create));
    c = std::move(b);
    EXPECT_EQ(c.write("c", 1), 1);
    c.close();
    EXPECT_EQ(contents(path("m")), "abc");
}

TEST_F(FileTest, WholeFileRoundTripsBinaryAndLargeData) {
    std::string data;
    for (int i = 0; i < 3 * 65536 + 17; ++i) data.push_back(static_cast<char>(i * 7 % 256));
    ASSERT_TRUE(platform::write_whole_file(path("big"), data));
    EXPECT_EQ(contents(path("big")), data);
    ASSERT_TRUE(platform::write_whole_file(path("big"), "short"));
    EXPECT_EQ(contents(path("big")), "short") << "a rewrite replaces the whole file";
    ASSERT_TRUE(platform::write_whole_file(path("empty"), ""));
    EXPECT_EQ(contents(path("empty")), "");
    EXPECT_EQ(names_in(m_dir), (std::set<std::string>{"big", "empty"})) << "no temporary left";

    std::string out = "unchanged";
    EXPECT_FALSE(platform::read_whole_file(path("missing"), out));
    EXPECT_FALSE(platform::read_whole_file(m_dir, out));
}

TEST_F(FileTest, FailedWholeFileWriteLeavesNoHalfFile) {
    EXPECT_FALSE(platform::write_whole_file(path("no/folder/f"), "data"));
    EXPECT_FALSE(platform::folder_exists(path("no")));

    ASSERT_TRUE(platform::write_whole_file(path("f"), "old contents"));
    {
        FileSizeLimit limit(4096);
        EXPECT_FALSE(platform::write_whole_file(path("f"), std::string(20000, 'x')));
    }
    EXPECT_EQ(contents(path("f")), "old contents");
    EXPECT_EQ(names_in(m_dir), std::set<std::string>{"f"});
}

// A name that someone else can foresee in a shared folder must never be
// written through: a link planted there would make the save overwrite what
// it points to.
TEST_F(FileTest, SaveNeverWritesThroughAPlantedLink) {
    const std::string victim = path("victim");
    ASSERT_TRUE(platform::write_whole_file(victim, "precious"));
    ASSERT_TRUE(platform::write_whole_file(path("doc"), "old"));
    for (const char* planted : {"doc.tmp~", ".doc.tmp", "doc.tmp", ".doc.tmp~"})
        fs::create_symlink(victim, path(planted));

    ASSERT_TRUE(platform::write_whole_file(path("doc"), "new text"));
    ASSERT_TRUE(platform::write_output_file(path("doc"), "output text"));
    EXPECT_EQ(contents(path("doc")), "output text");
    // A program's output is saved as a document is, only without waiting for the disk.
    for (platform::File::Mode mode : {platform::File::Mode::Create, platform::File::Mode::CreateOutput}) {
        platform::File f;
        ASSERT_TRUE(f.open(path("doc"), mode));
        EXPECT_EQ(f.write("streamed", 8), 8);
        EXPECT_TRUE(f.close());
        EXPECT_EQ(contents(path("doc")), "streamed");
        platform::write_whole_file(path("doc"), "again");
    }
    EXPECT_EQ(contents(victim), "precious");

    // A target that is itself a link someone else planted is replaced by the
    // saved file; what the link pointed to is not touched. (Only root can
    // give a link to another user; a link of the user's own is his, below.)
    if (::geteuid() == 0) {
        fs::create_symlink(victim, path("linked"));
        ASSERT_EQ(::lchown(path("linked").c_str(), 65534, 65534), 0);
        ASSERT_TRUE(platform::write_whole_file(path("linked"), "saved"));
        EXPECT_EQ(contents(victim), "precious");
        EXPECT_EQ(contents(path("linked")), "saved");
        EXPECT_FALSE(fs::is_symlink(path("linked")));
        fs::remove(path("linked"));
    }
    // An output is never written through a link, not even one of the user's.
    fs::create_symlink(victim, path("linked output"));
    ASSERT_TRUE(platform::write_output_file(path("linked output"), "output"));
    EXPECT_EQ(contents(victim), "precious");
    EXPECT_EQ(contents(path("linked output")), "output");
    EXPECT_FALSE(fs::is_symlink(path("linked output")));
    EXPECT_EQ(names_in(m_dir),
              (std::set<std::string>{"victim", "doc", "linked output", "doc.tmp~", ".doc.tmp", "doc.tmp", ".doc.tmp~"}))
        << "no temporary left";
}

// The user's own file opened by a link (a document, a settings file that a
// dotfile manager keeps elsewhere) is saved to the file the link names, as
// editors do: the temporary is made beside that file, which keeps its mode,
// and the link stays. A link to nothing or to a folder is never followed.
TEST_F(FileTest, ASaveOfTheUsersFileGoesThroughTheUsersLink) {
    ASSERT_TRUE(platform::make_folders(path("real")));
    const std::string real = path("real/main.c");
    ASSERT_TRUE(platform::write_whole_file(real, "old"));
    ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
    fs::create_symlink("real/main.c", path("link.c"));
    fs::create_symlink("link.c", path("link to link.c"));
    for (const std::string name : {"link.c", "link to link.c"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(platform::write_whole_file(path(name), "saved through " + name));
        EXPECT_TRUE(fs::is_symlink(path(name)));
        EXPECT_EQ(contents(real), "saved through " + name);
        struct stat st {};
        ASSERT_EQ(::stat(real.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
    }
    EXPECT_EQ(names_in(path("real")), std::set<std::string>{"main.c"}) << "no temporary left";

    // A link the user made to a file its owner made read-only: refused.
    ASSERT_EQ(::chmod(real.c_str(), 0444), 0);
    EXPECT_FALSE(platform::write_whole_file(path("link.c"), "new"));
    EXPECT_EQ(contents(real), "saved through link to link.c");
    EXPECT_TRUE(fs::is_symlink(path("link.c")));

    // A link to nothing makes no file where it points: the save replaces it.
    ASSERT_TRUE(platform::make_folders(path("nowhere")));
    fs::create_symlink(path("nowhere/made"), path("dangling"));
    ASSERT_TRUE(platform::write_whole_file(path("dangling"), "saved"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(path("nowhere/made"))));
    EXPECT_FALSE(fs::is_symlink(path("dangling")));
    EXPECT_EQ(contents(path("dangling")), "saved");

    // A chain that passes through a link of another user's is not followed.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chmod(real.c_str(), 0644), 0);
        fs::create_symlink("real/main.c", path("planted"));
        ASSERT_EQ(::lchown(path("planted").c_str(), 65534, 65534), 0);
        fs::create_symlink("planted", path("mine"));
        ASSERT_TRUE(platform::write_whole_file(path("mine"), "replaced"));
        EXPECT_EQ(contents(real), "saved through link to link.c");
        EXPECT_FALSE(fs::is_symlink(path("mine")));
    }
}

// What stands at the target's name can change while a save is written. A
// folder put there is left whole where it is and the save fails; a link or
// nothing there is replaced as at the start. Never is anything left under a
// temporary name.
TEST_F(FileTest, SaveMeetsWhateverTookTheTargetsPlaceMeanwhile) {
    const std::string victim = path("victim");
    ASSERT_TRUE(platform::write_whole_file(victim, "precious"));
    for (platform::File::Mode mode : {platform::File::Mode::Create, platform::File::Mode::CreateOutput}) {
        SCOPED_TRACE(mode == platform::File::Mode::Create ? "document" : "output");
        for (const std::string now : {"folder", "link", "nothing"}) {
            SCOPED_TRACE(now);
            const std::string target = path("doc");
            ASSERT_TRUE(platform::write_whole_file(target, "old"));
            platform::File f;
            ASSERT_TRUE(f.open(target, mode));
            EXPECT_EQ(f.write("streamed", 8), 8);
            fs::remove(target);
            if (now == "folder") {
                fs::create_directory(target);
                ASSERT_TRUE(platform::write_whole_file(target + "/inside", "kept"));
            } else if (now == "link") {
                fs::create_symlink(victim, target);
            }
            if (now == "folder") {
                EXPECT_FALSE(f.close());
                EXPECT_EQ(contents(target + "/inside"), "kept");
                fs::remove_all(target);
            } else {
                EXPECT_TRUE(f.close());
                EXPECT_FALSE(fs::is_symlink(target));
                EXPECT_EQ(contents(target), "streamed");
            }
            EXPECT_EQ(contents(victim), "precious");
            std::set<std::string> expected{"victim"};
            if (now != "folder") expected.insert("doc");
            EXPECT_EQ(names_in(m_dir), expected) << "no temporary left";
        }
    }
}

TEST_F(FileTest, SaveKeepsTheModeOrTakesTheUmasksDefault) {
    const mode_t old_mask = ::umask(022);
    ASSERT_TRUE(platform::write_whole_file(path("new"), "x"));
    struct stat st {};
    ASSERT_EQ(::stat(path("new").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u) << "0666 less the umask, as for any new file";

    ASSERT_TRUE(platform::write_private_file(path("new"), "y"));
    ASSERT_EQ(::stat(path("new").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << "a file kept from others keeps only its owner's permissions";
    ASSERT_TRUE(platform::write_whole_file(path("new"), "z"));
    ASSERT_EQ(::stat(path("new").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << "a private file stays private";

    ASSERT_TRUE(platform::write_private_file(path("other"), "x"));
    ASSERT_EQ(::stat(path("other").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << "made new, a file kept from others is its owner's alone";
    ::umask(old_mask);
}

// While a save is written its temporary is the owner's alone, whatever the
// file it replaces allows; the file under the name gets the old file's mode
// (or a new file's) only once it is whole.
TEST_F(FileTest, SaveTemporaryIsPrivateUntilItIsWhole) {
    using platform::File;
    const mode_t old_mask = ::umask(022);
    struct Case {
        const char* name;
        int old_mode;  // -1: no file yet
        unsigned final_mode;
    };
    const Case cases[] = {{"private", 0600, 0600}, {"shared", 0644, 0644}, {"group", 0640, 0640}, {"new", -1, 0644}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = path(c.name);
        if (c.old_mode >= 0) {
            ASSERT_TRUE(platform::write_whole_file(target, "old"));
            ASSERT_EQ(::chmod(target.c_str(), static_cast<mode_t>(c.old_mode)), 0);
        }
        for (File::Mode mode : {File::Mode::Create, File::Mode::CreateOutput}) {
            File f;
            ASSERT_TRUE(f.open(target, mode));
            ASSERT_EQ(f.write("secret", 6), 6);
            std::string temporary;
            for (const std::string& name : names_in(m_dir))
                if (name.rfind("." + std::string(c.name) + ".", 0) == 0) temporary = path(name);
            ASSERT_FALSE(temporary.empty());
            struct stat st {};
            ASSERT_EQ(::stat(temporary.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0600u) << "no one else can open the temporary";
            ASSERT_TRUE(f.close());
            ASSERT_EQ(::stat(target.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, c.final_mode);
        }
    }
    // A file that another library writes by the temporary's name.
    ASSERT_EQ(::chmod(path("shared").c_str(), 0604), 0);
    const std::string temporary = platform::create_save_temporary(path("shared"));
    ASSERT_FALSE(temporary.empty());
    struct stat st {};
    ASSERT_EQ(::stat(temporary.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_TRUE(platform::replace_with_temporary(temporary, path("shared")));
    ASSERT_EQ(::stat(path("shared").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    ::umask(old_mask);
}

// What a killed save left (a temporary of a save's name pattern, of this
// file or another, that no save holds and that has not been written for a
// while) goes at the next save in that folder; nothing else there does.
TEST_F(FileTest, NextSaveRemovesStaleTemporariesInItsFolder) {
    const auto make = [&](const std::string& name, bool old) {
        // Written directly: a save would already clean the folder.
        std::ofstream(path(name)) << "left";
        if (!old) return;
        const timespec times[2] = {{1000, 0}, {1000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path(name).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    };
    make(".f.abcdefgh.tmp", true);   // stale: goes
    make(".f.0123456z.tmp", true);   // stale: goes
    make(".ff.abcdefgh.tmp", true);  // another file's: goes too
    make(".g.h.abcdefgh.tmp", true);
    make(".f.abcdefg.tmp", true);   // suffix one short
    make(".f.ABCDEFGH.tmp", true);  // not the suffix's characters
    make("..abcdefgh.tmp", true);   // no name
    make(".f.abcdefgh.tmpx", true);
    make("f.abcdefgh.tmp", true);
    make(".f.recent00.tmp", false);  // written just now: a save may be filling it
    make(".f.locked00.tmp", true);   // held by a running save
    ASSERT_EQ(::symlink("elsewhere", path(".f.linked00.tmp").c_str()), 0);
    const int held = ::open(path(".f.locked00.tmp").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    // A temporary handed to another library is held until it is put in place.
    const std::string handed = platform::create_save_temporary(path("printed"));
    ASSERT_FALSE(handed.empty());
    const timespec times[2] = {{1000, 0}, {1000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, handed.c_str(), times, 0), 0);

    ASSERT_TRUE(platform::write_whole_file(path("f"), "new"));
    EXPECT_TRUE(fs::exists(handed));
    std::ofstream(handed) << "pages";
    ASSERT_TRUE(platform::replace_with_temporary(handed, path("printed")));
    ::close(held);
    EXPECT_EQ(contents(path("printed")), "pages");
    EXPECT_EQ(names_in(m_dir), (std::set<std::string>{"f", "printed", ".f.abcdefg.tmp", ".f.ABCDEFGH.tmp",
                                                      "..abcdefgh.tmp", ".f.abcdefgh.tmpx", "f.abcdefgh.tmp",
                                                      ".f.recent00.tmp", ".f.locked00.tmp", ".f.linked00.tmp"}));
}

TEST_F(FileTest, StreamedSaveLeavesTheOldFileWhenAWriteFails) {
    using platform::File;
    ASSERT_TRUE(platform::write_whole_file(path("f"), "old contents"));
    for (File::Mode mode : {File::Mode::Create, File::Mode::CreateOutput}) {
        FileSizeLimit limit(4096);
        File f;
        ASSERT_TRUE(f.open(path("f"), mode));
        const std::string block(3000, 'x');
        f.write(block.data(), block.size());
        f.write(block.data(), block.size());
        EXPECT_FALSE(f.close());
    }
    EXPECT_EQ(contents(path("f")), "old contents");
    EXPECT_EQ(names_in(m_dir), std::set<std::string>{"f"});

    File device;
    ASSERT_TRUE(device.open("/dev/null", File::Mode::Create)) << "a device is written in place";
    EXPECT_EQ(device.write("x", 1), 1);
    EXPECT_TRUE(device.close());
}

TEST_F(FileTest, RemoveAndExistence) {
    EXPECT_TRUE(platform::remove_file(path("missing"))) << "gone afterwards";
    ASSERT_TRUE(platform::write_whole_file(path("f"), "x"));
    EXPECT_TRUE(platform::file_exists(path("f")));
    EXPECT_FALSE(platform::folder_exists(path("f")));
    EXPECT_TRUE(platform::folder_exists(m_dir));
    EXPECT_FALSE(platform::file_exists(m_dir));
    EXPECT_TRUE(platform::remove_file(path("f")));
    EXPECT_FALSE(platform::file_exists(path("f")));
}

// The lock of a settings file never makes a file through a link: a link to
// nothing at the settings file's name (planted, or left by a dotfile manager)
// stays a link to nothing, while a link of the user's to a file locks that
// file, which a save rewrites.
TEST_F(FileTest, AnUpdateLockMakesNoFileThroughALink) {
    ASSERT_TRUE(platform::make_folders(path("elsewhere")));
    fs::create_symlink(path("elsewhere/made"), path("settings.txt"));
    {
        const platform::UpdateLock lock(path("settings.txt"));
        EXPECT_TRUE(lock.held());
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(path("elsewhere/made"))));
    EXPECT_TRUE(fs::is_symlink(path("settings.txt")));

    ASSERT_TRUE(platform::write_whole_file(path("elsewhere/real.txt"), "values"));
    fs::create_symlink(path("elsewhere/real.txt"), path("linked.txt"));
    {
        const platform::UpdateLock lock(path("linked.txt"));
        ASSERT_TRUE(lock.held());
        const int other = ::open(path("elsewhere/real.txt").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(other, 0);
        EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0) << "the file the link names is the one locked";
        ::close(other);
    }
    // A missing file is made under its own name while the lock holds it, and
    // goes again when no save replaced it: a failed save leaves no empty
    // file where there was none.
    {
        const platform::UpdateLock lock(path("new.txt"));
        EXPECT_TRUE(lock.held());
        EXPECT_TRUE(platform::regular_file_exists(path("new.txt")));
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(path("new.txt"))));
    {
        const platform::UpdateLock lock(path("new.txt"));
        ASSERT_TRUE(lock.held());
        ASSERT_TRUE(platform::write_whole_file(path("new.txt"), ""));
    }
    EXPECT_TRUE(platform::regular_file_exists(path("new.txt"))) << "a saved file stays, even an empty one";
}

// A file its owner made read-only is not removed either (a failed compile's
// clean-up would otherwise delete it), not even by root.
TEST_F(FileTest, RemoveFileKeepsAReadOnlyFile) {
    ASSERT_TRUE(platform::write_whole_file(path("keep.asm"), "kept"));
    ASSERT_EQ(::chmod(path("keep.asm").c_str(), 0444), 0);
    EXPECT_FALSE(platform::remove_file(path("keep.asm")));
    EXPECT_EQ(platform::last_file_problem(), "Permission denied");
    EXPECT_EQ(contents(path("keep.asm")), "kept");
    ASSERT_EQ(::chmod(path("keep.asm").c_str(), 0600), 0);
    EXPECT_TRUE(platform::remove_file(path("keep.asm")));
}

// Only an ordinary file is removed: a pipe, a device, a folder or a link
// under the name stays, and the answer says that the name is not free.
TEST_F(FileTest, RemoveFileLeavesWhatIsNoOrdinaryFile) {
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0644), 0);
    ASSERT_TRUE(platform::make_folders(path("folder")));
    ASSERT_TRUE(platform::write_whole_file(path("target"), "kept"));
    fs::create_symlink(path("target"), path("link"));
    std::vector<std::string> kept{"pipe", "folder", "link"};
    if (::geteuid() == 0) {
        ASSERT_EQ(::mknod(path("null").c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
        kept.push_back("null");
    }
    for (const std::string& name : kept) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(platform::remove_file(path(name)));
        EXPECT_TRUE(fs::exists(fs::symlink_status(path(name))));
    }
    EXPECT_EQ(contents(path("target")), "kept");
    EXPECT_TRUE(platform::regular_file_exists(path("link"))) << "through the link";
    EXPECT_FALSE(platform::regular_file_exists(path("pipe")));
    EXPECT_FALSE(platform::regular_file_exists(path("folder")));
}

// A pipe that no program reads is refused at once, not waited on; one that
// is read is written as a device is.
TEST_F(FileTest, APipeWithoutAReaderIsRefusedWithoutWaiting) {
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0644), 0);
    platform::File f;
    EXPECT_FALSE(f.open(path("pipe"), platform::File::Mode::CreateOutput));
    EXPECT_FALSE(platform::write_output_file(path("pipe"), "x"));
    const int reader = ::open(path("pipe").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_TRUE(platform::write_output_file(path("pipe"), "through"));
    char got[16] = {};
    EXPECT_EQ(::read(reader, got, sizeof got), 7);
    EXPECT_STREQ(got, "through");
    ::close(reader);
    EXPECT_EQ(names_in(m_dir), std::set<std::string>{"pipe"});
}

TEST_F(FileTest, FilesInFolderListsOrdinaryFilesInOrder) {
    ASSERT_TRUE(platform::write_whole_file(path("b.pat"), "x"));
    ASSERT_TRUE(platform::write_whole_file(path("A.pat"), "x"));
    ASSERT_TRUE(platform::make_folders(path("c.pat")));
    ASSERT_TRUE(fs::exists(path("b.pat")));
    fs::create_symlink(path("b.pat"), path("d.pat"));
    fs::create_symlink(path("c.pat"), path("e.pat"));
    EXPECT_EQ(platform::files_in_folder(m_dir), (std::vector<std::string>{"A.pat", "b.pat", "d.pat"}))
        << "folders and links to folders are left out";
    EXPECT_TRUE(platform::files_in_folder(path("missing")).empty());
    EXPECT_TRUE(platform::files_in_folder(path("b.pat")).empty()) << "a file is no folder";
}

TEST_F(FileTest, MakeFolders) {
    EXPECT_TRUE(platform::make_folders(path("a/b/c")));
    EXPECT_TRUE(platform::folder_exists(path("a/b/c")));
    EXPECT_TRUE(platform::make_folders(path("a/b/c"))) << "an existing folder is fine";
    EXPECT_TRUE(platform::make_folders(path("a/d/")));
    EXPECT_TRUE(platform::folder_exists(path("a/d")));
    ASSERT_TRUE(platform::write_whole_file(path("file"), "x"));
    EXPECT_FALSE(platform::make_folders(path("file/sub")));
    EXPECT_FALSE(platform::make_folders(path("file")));
    EXPECT_FALSE(platform::make_folders(""));
}

}  // namespace

namespace {

// Runs what as another user than root (nobody) in a child process; its
// result, or nothing when this process cannot take another user's ids.
std::optional<bool> as_another_user(const std::function<bool()>& what) {
    if (::geteuid() != 0) return what();
    const pid_t child = ::fork();
    if (child < 0) return std::nullopt;
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
            ::setresuid(65534, 65534, 65534) != 0)
            ::_exit(2);
        ::_exit(what() ? 0 : 1);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 2) return std::nullopt;
    return WEXITSTATUS(status) == 0;
}

}  // namespace

// A file its owner made read-only is not replaced behind the owner's back,
// nor one the user could not write in place; a rewrite keeps the owner and
// the group where the system allows it.
TEST_F(FileTest, ASaveRefusesAFileTheUserCouldNotWriteAndKeepsTheOwner) {
    const std::string locked = path("locked");
    ASSERT_TRUE(platform::write_whole_file(locked, "kept"));
    ASSERT_EQ(::chmod(locked.c_str(), 0444), 0);
    for (platform::File::Mode mode : {platform::File::Mode::Create, platform::File::Mode::CreateOutput}) {
        platform::File f;
        EXPECT_FALSE(f.open(locked, mode));
        EXPECT_EQ(platform::last_file_problem(), "Permission denied");
    }
    EXPECT_FALSE(platform::write_whole_file(locked, "new"));
    EXPECT_FALSE(platform::write_output_file(locked, "new"));
    EXPECT_EQ(contents(locked), "kept");
    EXPECT_EQ(names_in(m_dir), std::set<std::string>{"locked"}) << "no temporary left";

    if (::geteuid() != 0) GTEST_SKIP() << "the other user's part needs root to take another user's ids";
    // Another user, in a folder anyone may write: neither a read-only file of
    // his own nor a file of root's that he may only read is replaced.
    ASSERT_EQ(::chmod(m_dir.c_str(), 0777), 0);
    const std::string own = path("own");
    ASSERT_TRUE(platform::write_whole_file(own, "his"));
    ASSERT_EQ(::chown(own.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(own.c_str(), 0444), 0);
    const std::string roots = path("roots");
    ASSERT_TRUE(platform::write_whole_file(roots, "root's"));
    ASSERT_EQ(::chmod(roots.c_str(), 0644), 0);
    const std::optional<bool> refused = as_another_user([&] {
        return !platform::write_whole_file(own, "new") && !platform::write_output_file(roots, "new") &&
               platform::last_file_problem() == "Permission denied";
    });
    if (!refused) GTEST_SKIP() << "cannot run as another user here";
    EXPECT_TRUE(*refused);
    EXPECT_EQ(contents(own), "his");
    EXPECT_EQ(contents(roots), "root's");

    // Root rewriting another user's file leaves it his.
    const std::string shared = path("shared");
    ASSERT_TRUE(platform::write_whole_file(shared, "old"));
    ASSERT_EQ(::chown(shared.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 0640), 0);
    ASSERT_TRUE(platform::write_output_file(shared, "new"));
    struct stat st {};
    ASSERT_EQ(::stat(shared.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(contents(shared), "new");
}

// A link to a device or a pipe (/dev/stdout, /proc/self/fd/1) is written
// through, as the device itself would be, and stays a link.
TEST_F(FileTest, ALinkToAPipeOrADeviceIsWrittenThrough) {
    const std::string pipe = path("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    fs::create_symlink(pipe, path("to pipe"));
    fs::create_symlink("/dev/null", path("to null"));
    EXPECT_TRUE(platform::write_output_file(path("to pipe"), "through"));
    EXPECT_TRUE(platform::write_whole_file(path("to null"), "gone"));
    char got[16] = {};
    EXPECT_EQ(::read(reader, got, sizeof got), 7);
    EXPECT_EQ(std::string(got), "through");
    ::close(reader);
    EXPECT_TRUE(fs::is_symlink(path("to pipe")));
    EXPECT_TRUE(fs::is_symlink(path("to null")));
    EXPECT_EQ(names_in(m_dir), (std::set<std::string>{"pipe", "to pipe", "to null"}));
}
