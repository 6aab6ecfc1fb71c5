/*
 * Checks the text form of class ids, the tree of streams and storages in memory, and saving that
 * tree to a compound file and loading it again. Tests that touch the disk mostly share a fixture
 * that gives each its own temporary folder. A saved tree is read back by the platform's loader and
 * also through compound_file_tools, so a mistake that writer and loader have in common can still
 * show. The last two tests are a pair: one starts this program again so that the other runs in a
 * fresh process, where no earlier test has brought in the storage library.
 */
#include "platform/storage.h"

#include "platform/file.h"
#include "platform/plugin.h"
#include "platform/tests/compound_file_tools.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>

#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::ClassId;
using platform::Storage;
using platform::StorageError;

// An EXPECT is used because gtest's ASSERT can only return from a void function. A text that does
// not parse therefore fails the test, which still goes on with the id as it stands.
ClassId id_of(const std::string& text) {
    ClassId id;
    EXPECT_TRUE(ClassId::parse(text, &id)) << text;
    return id;
}

// Byte i is (i * 7 + 3) modulo 256: 3, 10, 17 and so on. As 7 is odd, all 256 values come up
// before the pattern repeats, so long streams hold zero bytes too (the first at i = 219, where the
// sum is 1536) and text handling that stops at a zero would show.
std::string bytes_of_length(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    return s;
}

// gtest builds a new fixture for each test and calls TearDown even when an assertion ended the
// test early, so the folder goes in either case.
class StorageTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = platform::make_temporary_folder("platform-storage-");
        ASSERT_FALSE(m_dir.empty());
    }
    void TearDown() override { platform::remove_folder_tree(m_dir); }
    std::string path(const std::string& name) const { return m_dir + "/" + name; }
    // A set makes the comparison independent of the order in which the folder is listed.
    std::set<std::string> names_in_folder() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(m_dir)) names.insert(e.path().filename().string());
        return names;
    }
    std::string m_dir;
};

// Two trees hold the same class ids, streams and storages, in the same order.
void expect_same_tree(const Storage& a, const Storage& b, const std::string& where) {
    EXPECT_EQ(a.class_id().text(), b.class_id().text()) << where;
    // The loop below indexes both lists by the length of the first, so unequal lengths must stop
    // here. The ASSERT leaves only this call; a caller higher up in the recursion goes on.
    ASSERT_EQ(a.streams().size(), b.streams().size()) << where;
    for (std::size_t i = 0; i < a.streams().size(); ++i) {
        EXPECT_EQ(a.streams()[i].first, b.streams()[i].first) << where;
        // Compared inside EXPECT_TRUE so that a difference prints the path of the stream and not
        // its whole binary contents.
        EXPECT_TRUE(a.streams()[i].second == b.streams()[i].second) << where << "/" << a.streams()[i].first;
    }
    ASSERT_EQ(a.storages().size(), b.storages().size()) << where;
    for (std::size_t i = 0; i < a.storages().size(); ++i) {
        EXPECT_EQ(a.storages()[i].first, b.storages()[i].first) << where;
        expect_same_tree(*a.storages()[i].second, *b.storages()[i].second, where + "/" + a.storages()[i].first);
    }
}

TEST(ClassIdTest, ParsesTheRegistryFormAndRefusesOthers) {
    struct Case {
        const char* text;
        bool ok;
        const char* canonical;
    };
    // Lower case is accepted and comes back in upper case. The refused texts have one flaw each:
    // no braces, a digit too few, a letter that is not hexadecimal, a dash moved to the end with
    // the length kept, a character too many, and nothing at all.
    const Case cases[] = {
        {"{C7032FE8-616A-11D5-894E-0002E3044BA9}", true, "{C7032FE8-616A-11D5-894E-0002E3044BA9}"},
        {"{c7032fe8-616a-11d5-894e-0002e3044ba9}", true, "{C7032FE8-616A-11D5-894E-0002E3044BA9}"},
        {"{00000000-0000-0000-0000-000000000000}", true, "{00000000-0000-0000-0000-000000000000}"},
        {"C7032FE8-616A-11D5-894E-0002E3044BA9", false, ""},
        {"{C7032FE8-616A-11D5-894E-0002E3044BA}", false, ""},
        {"{C7032FE8-616A-11D5-894E-0002E3044BAG}", false, ""},
        {"{C7032FE8616A-11D5-894E-0002E3044BA9-}", false, ""},
        {"{C7032FE8-616A-11D5-894E-0002E3044BA9}x", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        ClassId id;
        // A new id is null, so without this mark a refused text that cleared the id would look the
        // same as one that left it alone.
        id.bytes[0] = 0x55;
        EXPECT_EQ(ClassId::parse(c.text, &id), c.ok) << c.text;
        if (c.ok)
            EXPECT_EQ(id.text(), c.canonical);
        else
            EXPECT_EQ(id.bytes[0], 0x55) << "a refused text leaves the id unchanged: " << c.text;
    }
    // The stored byte order: the first three fields little-endian.
    ClassId id = id_of("{C7032FE8-616A-11D5-894E-0002E3044BA9}");
    // C7032FE8 is stored as E8 2F 03 C7, 616A as 6A 61 and 11D5 as D5 11; the last eight bytes
    // stay in the order they are written in.
    const std::uint8_t stored[16] = {0xE8, 0x2F, 0x03, 0xC7, 0x6A, 0x61, 0xD5, 0x11,
                                     0x89, 0x4E, 0x00, 0x02, 0xE3, 0x04, 0x4B, 0xA9};
    for (int k = 0; k < 16; ++k) EXPECT_EQ(id.bytes[static_cast<std::size_t>(k)], stored[k]) << k;
    EXPECT_FALSE(id.is_null());
    EXPECT_TRUE(ClassId().is_null());
}

TEST(StorageTreeTest, NamesAreExactAndCreatingAgainReplaces) {
    Storage root;
    root.create_stream("MAIN") = "one";
    root.create_stream("Main") = "two";
    EXPECT_EQ(*root.stream("MAIN"), "one");
    EXPECT_EQ(*root.stream("Main"), "two");
    EXPECT_EQ(root.stream("main"), nullptr);
    // Appending tells a fresh stream from the old one: had "one" been kept, the result would be
    // "onethree". The count stays at 2 because the name is replaced, not added.
    root.create_stream("MAIN") += "three";
    EXPECT_EQ(*root.stream("MAIN"), "three");
    EXPECT_EQ(root.streams().size(), 2u);

    Storage& sub = root.create_storage("KVCOMPSTG1");
    sub.create_stream("Contents") = "x";
    sub.set_class_id(id_of("{C7032FE8-616A-11D5-894E-0002E3044BA9}"));
    // The copy is taken before root replaces its storage on the next line. If the two shared their
    // storages, the copy would lose "x" as well.
    Storage copy = root;
    EXPECT_TRUE(root.create_storage("KVCOMPSTG1").streams().empty());
    ASSERT_NE(copy.storage("KVCOMPSTG1"), nullptr);
    EXPECT_EQ(*copy.storage("KVCOMPSTG1")->stream("Contents"), "x") << "a copy is deep";
    // Removing tells whether there was something to remove, so the second call for the same name
    // gives false.
    EXPECT_TRUE(copy.remove_storage("KVCOMPSTG1"));
    EXPECT_FALSE(copy.remove_storage("KVCOMPSTG1"));
    EXPECT_TRUE(copy.remove_stream("Main"));
    EXPECT_FALSE(copy.remove_stream("Main"));
}

TEST_F(StorageTest, TreeRoundTripsAndOtherToolsSeeIt) {
    Storage root;
    // Stream sizes on both sides of the compound file's small-stream limit.
    const std::size_t sizes[] = {0, 1, 63, 64, 4095, 4096, 4097, 70000};
    root.create_stream("MAIN") = bytes_of_length(300);
    for (std::size_t n : sizes) root.create_stream("S" + std::to_string(n)) = bytes_of_length(n);
    const char* ids[] = {"{E22D11BE-A511-4F22-A429-989B07C162D7}", "{06402979-589A-4DD3-8E06-6CCBAD7A72BC}",
                         "{97BEA436-9E34-4598-8B99-CC83818E50D3}"};
    for (int n = 1; n <= 3; ++n) {
        // The contents are 10, 20 and 30 bytes long and the class ids differ, so storages mixed up
        // with each other would be noticed. Inner adds a second level of nesting.
        Storage& sub = root.create_storage("KVCOMPSTG" + std::to_string(n));
        sub.set_class_id(id_of(ids[n - 1]));
        sub.create_stream("Contents") = bytes_of_length(static_cast<std::size_t>(n * 10));
        sub.create_storage("Inner").create_stream("Deep") = "deep";
    }
    std::string file = path("tree.tsf");
    platform::save_compound_file(file, root);
    EXPECT_TRUE(platform::is_compound_file(file));

    Storage back = platform::load_compound_file(file);
    // The file lists its elements in its own order; compare by name.
    for (const auto& [name, bytes] : root.streams()) {
        ASSERT_NE(back.stream(name), nullptr) << name;
        EXPECT_TRUE(*back.stream(name) == bytes) << name;
    }
    for (const auto& [name, sub] : root.storages()) {
        ASSERT_NE(back.storage(name), nullptr) << name;
        // expect_same_tree compares by position, which the file's own order does not upset here:
        // each of these storages holds just one stream and one storage, and so does not depend on
        // order.
        expect_same_tree(*sub, *back.storage(name), name);
    }
    // The loops above only show that nothing is missing; equal counts show that nothing was added.
    EXPECT_EQ(back.streams().size(), root.streams().size());
    EXPECT_EQ(back.storages().size(), root.storages().size());

    std::vector<std::string> listed = compound_file_tools::gsf_list(file);
    std::set<std::string> listed_set(listed.begin(), listed.end());
    for (const char* name :
         {"MAIN", "KVCOMPSTG1", "KVCOMPSTG2", "KVCOMPSTG3", "KVCOMPSTG2/Contents", "KVCOMPSTG3/Inner/Deep"})
        EXPECT_TRUE(listed_set.count(name)) << name << " is not in the gsf listing";
    auto dumped = compound_file_tools::gsf_dump(file, "MAIN");
    ASSERT_TRUE(dumped.has_value());
    EXPECT_TRUE(*dumped == *root.stream("MAIN"));
    auto dumped_sub = compound_file_tools::gsf_dump(file, "KVCOMPSTG3/Contents");
    ASSERT_TRUE(dumped_sub.has_value());
    EXPECT_TRUE(*dumped_sub == bytes_of_length(30));
    // The class ids are fetched from the file by raw_class_id, not taken from the loaded tree.
    // text() gives upper case, so the ids above have to be written that way.
    for (int n = 1; n <= 3; ++n) {
        auto raw = compound_file_tools::raw_class_id(file, "KVCOMPSTG" + std::to_string(n));
        ASSERT_TRUE(raw.has_value()) << n;
        EXPECT_EQ(raw->text(), ids[n - 1]);
    }
}

TEST_F(StorageTest, FailedSaveLeavesTheOldFileAndNoTemporary) {
    std::string file = path("doc.tsf");
    Storage good;
    good.create_stream("MAIN") = "the old contents";
    platform::save_compound_file(file, good);
    std::string before;
    ASSERT_TRUE(platform::read_whole_file(file, before));

    struct Case {
        const char* what;
        std::string stream_name;
        std::string storage_name;
    };
    const Case cases[] = {
        {"empty stream name", "", "S"},
        {"32-character stream name", std::string(32, 'a'), "S"},
        {"slash in a storage name", "MAIN", "a/b"},
        {"colon in a storage name", "MAIN", "a:b"},
        {"exclamation mark in a stream name", "a!b", "S"},
    };
    // The tree itself accepts these names; it is the save that refuses them. Each bad tree also
    // has a valid stream, FIRST, so there is something new that could wrongly reach the old file.
    for (const Case& c : cases) {
        Storage bad;
        bad.create_stream("FIRST") = "new contents";
        bad.create_storage(c.storage_name).create_stream(c.stream_name) = "x";
        try {
            platform::save_compound_file(file, bad);
            ADD_FAILURE() << c.what << " was saved";
        } catch (const StorageError& e) {
            EXPECT_NE(std::string(e.what()).find(file), std::string::npos) << e.what();
        }
        std::string after;
        ASSERT_TRUE(platform::read_whole_file(file, after));
        EXPECT_TRUE(after == before) << c.what;
        // The exact set covers both sides: the document is still there under its name, and nothing
        // stands beside it.
        EXPECT_EQ(names_in_folder(), std::set<std::string>{"doc.tsf"}) << c.what;
    }
    // A 31-character name is the longest allowed.
    Storage longest;
    // A compound file entry has room for 32 UTF-16 units including the closing zero, which leaves
    // 31 for the name.
    longest.create_stream(std::string(31, 'n')) = "ok";
    platform::save_compound_file(file, longest);
    EXPECT_EQ(*platform::load_compound_file(file).stream(std::string(31, 'n')), "ok");

    // A folder that cannot be written.
    std::string locked = path("locked");
    ASSERT_TRUE(platform::make_folders(locked));
    platform::save_compound_file(locked + "/doc.tsf", good);
    // Mode 0500 still lets the folder be listed and its files opened, so the old document can be
    // loaded below, but no name can be added or replaced. The write permission is given back
    // afterwards, or TearDown could not empty the folder.
    ASSERT_EQ(::chmod(locked.c_str(), 0500), 0);
    if (::access((locked + "/.").c_str(), W_OK) != 0) {  // not when running as root
        EXPECT_THROW(platform::save_compound_file(locked + "/doc.tsf", longest), StorageError);
        EXPECT_EQ(*platform::load_compound_file(locked + "/doc.tsf").stream("MAIN"), "the old contents");
    }
    ::chmod(locked.c_str(), 0700);
    // Saving does not create a missing folder; it throws.
    EXPECT_THROW(platform::save_compound_file(path("missing/doc.tsf"), good), StorageError);
}

TEST_F(StorageTest, BadFilesAreRefusedWithAMessage) {
    Storage root;
    // 5000 bytes lie above the small-stream limit of 4096 and the 100 bytes below lie under it, so
    // the damaged files put both ways of storing a stream at risk.
    root.create_stream("MAIN") = bytes_of_length(5000);
    root.create_storage("KVCOMPSTG1").create_stream("Contents") = bytes_of_length(100);
    std::string whole_path = path("whole.tsf");
    platform::save_compound_file(whole_path, root);
    std::string whole;
    ASSERT_TRUE(platform::read_whole_file(whole_path, whole));

    struct Case {
        std::string what;
        std::string bytes;
    };
    std::vector<Case> cases = {
        {"empty file", ""},
        {"plain text", "MAIN stream? no, just text\n"},
        {"signature only", whole.substr(0, 8)},
        {"header only", whole.substr(0, 512)},
    };
    // The cuts fall at a quarter, at half, and 600 bytes before the end, so even the last one
    // loses more than a whole 512-byte sector.
    for (std::size_t cut : {whole.size() / 4, whole.size() / 2, whole.size() - 600})
        cases.push_back({"cut at " + std::to_string(cut), whole.substr(0, cut)});
    std::string scrambled = whole;
    // These header bytes say where the directory and the allocation tables start. The signature in
    // the first eight bytes is kept, so the file still presents itself as a compound file and the
    // loader has to cope with the bad positions.
    for (std::size_t i = 0x30; i < 0x50; ++i) scrambled[i] = static_cast<char>(0xFF);
    cases.push_back({"scrambled sector tables", scrambled});
    for (const Case& c : cases) {
        std::string file = path("bad.tsf");
        ASSERT_TRUE(platform::write_whole_file(file, c.bytes));
        try {
            Storage got = platform::load_compound_file(file);
            // A damaged tail that does not touch what the file lists may still
            // read; then what it gives must be what was written.
            const std::string* main = got.stream("MAIN");
            EXPECT_TRUE(main == nullptr || *main == *root.stream("MAIN")) << c.what;
        } catch (const StorageError& e) {
            EXPECT_NE(std::string(e.what()).find(file), std::string::npos) << c.what << ": " << e.what();
        }
    }
    EXPECT_THROW(platform::load_compound_file(path("nothing.tsf")), StorageError);
    // A folder given in place of a file has to end in the same exception.
    EXPECT_THROW(platform::load_compound_file(m_dir), StorageError);
    EXPECT_FALSE(platform::is_compound_file(path("nothing.tsf")));
}

// Whether the compound file library is in the process now.
bool storage_library_loaded() {
    std::string path = platform::library_path_of(reinterpret_cast<const void*>(&platform::load_compound_file));
    // The library is looked for beside the one that holds load_compound_file: everything from the
    // last slash on is replaced by its name.
    path = path.substr(0, path.rfind('/')) + "/libzek_platform_storage.so";
    // With RTLD_NOLOAD, dlopen gives a handle only for a library that is already in the process,
    // so asking does not itself load it.
    return ::dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD) != nullptr;
}

// Run in a process of its own (the test below starts it): the compound file
// library, and libgsf and GLib with it, come in with the first file written
// and not before.
TEST(StorageLoadingChild, TheLibraryComesWithTheFirstFile) {
    // In an ordinary run the tests before this one have already saved files in the same process,
    // and the first expectation would fail. Hence it runs only when the variable is set.
    if (std::getenv("ZEK_STORAGE_LOADING_CHILD") == nullptr) GTEST_SKIP() << "started by StorageLoading";
    EXPECT_FALSE(storage_library_loaded());
    EXPECT_TRUE(platform::is_compound_file("/") == false) << "telling a compound file needs no library";
    EXPECT_FALSE(storage_library_loaded());
    // mkdtemp replaces the six X in place, so the string must be writable and holds the real
    // folder name afterwards.
    std::string folder = (fs::temp_directory_path() / "platform-storage-loading-XXXXXX").string();
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    platform::Storage root;
    root.create_stream("MAIN") = "x";
    platform::save_compound_file(folder + "/f.cmp", root);
    EXPECT_TRUE(storage_library_loaded());
    EXPECT_EQ(*platform::load_compound_file(folder + "/f.cmp").stream("MAIN"), "x");
    fs::remove_all(folder);
}

TEST(StorageLoading, AProgramStartsWithoutTheCompoundFileLibrary) {
    // The link names the running executable, so the child is this same test program however it was
    // started.
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string filter = "--gtest_filter=StorageLoadingChild.*";
    char* argv[] = {const_cast<char*>(self.c_str()), const_cast<char*>(filter.c_str()), nullptr};
    std::vector<std::string> variables{"ZEK_STORAGE_LOADING_CHILD=1"};
    for (char** entry = environ; *entry != nullptr; ++entry) variables.emplace_back(*entry);
    // The pointers lead into the strings of variables, so they are collected only once that vector
    // is complete; adding to it later could move the strings and leave the pointers dangling.
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn returns the error number itself, with 0 for success.
    ASSERT_EQ(::posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // A child ended by a signal counts as failed too. gtest also ends with 0 when a test is
    // skipped, so this result means something only because the variable reaches the child.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's test failed";
}

}  // namespace
