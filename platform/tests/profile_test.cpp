/*
 * Checks how settings in ini files are read, written and deleted, byte for byte, and what happens
 * when a save fails, runs beside another or meets a lock. ProfileTest gives each test its own
 * folder; put() writes the starting text, a profile call works on it, and contents() or a read
 * call shows the result. Most edits are tables of texts before and after, each walked by one loop.
 * Some tests change state of the whole process, such as environment variables, the file size limit
 * or the lock wait, and must set it back for the tests that follow.
 */
#include "platform/profile.h"

#include "platform/file.h"
#include "platform/registry.h"
#include "platform/ui.h"
#include "platform/tests/output_walk.h"

#include <gtest/gtest.h>

#include <climits>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The file's inode: a save that replaced the file gives it a new one.
std::uint64_t inode_of(const std::string& path) {
    struct stat info {};
    // 0 stands for a file that cannot be looked up, so a test has to rule it out before it
    // compares two results.
    return ::stat(path.c_str(), &info) == 0 ? static_cast<std::uint64_t>(info.st_ino) : 0;
}
using platform::delete_profile_key;
using platform::delete_profile_section;
using platform::get_profile_int;
using platform::get_profile_string;
using platform::write_profile_string;

// A temporary folder that also serves as $XDG_CONFIG_HOME, so bare file names
// land inside it.
class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "platform-profile-XXXXXX").string();
        // mkdtemp replaces the six X in place, so it needs the string's own writable buffer. After
        // the call the pattern is the folder's real name.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) m_old_xdg = old;
        ::setenv("XDG_CONFIG_HOME", (m_dir + "/config").c_str(), 1);
    }
    void TearDown() override {
        // An unset variable and an empty one are different states, so a variable that was unset
        // before is removed again instead of being set to an empty text.
        if (m_old_xdg)
            ::setenv("XDG_CONFIG_HOME", m_old_xdg->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        std::error_code ec;
        // The overload with an error code does not throw for a file that cannot be removed, so
        // cleaning up cannot end the test program.
        fs::remove_all(m_dir, ec);
    }

    std::string path(const std::string& name) const { return m_dir + "/" + name; }

    // An existing file of that name is overwritten, which lets the table tests use one name for
    // case after case.
    std::string put(const std::string& name, const std::string& data) const {
        std::string p = path(name);
        EXPECT_TRUE(platform::write_whole_file(p, data));
        return p;
    }

    static std::string contents(const std::string& p) {
        std::string s;
        EXPECT_TRUE(platform::read_whole_file(p, s)) << p;
        return s;
    }

    // Every name in the folder; a leftover temporary of a rewrite shows up here.
    std::set<std::string> names_in(const std::string& folder) const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
        return names;
    }

    std::string m_dir;
    // Holds no value if the variable was not set when the test began.
    std::optional<std::string> m_old_xdg;
};

// ---------------------------------------------------------------- reading

const char* const kSample =
    "; a comment before any section\n"
    "top=outside any section\n"
    "[Settings]\n"
    "Name=plain\n"
    "  Spaced   =   inner  blanks stay \t \n"
    "Quoted=\"  blanks inside quotes  \"\n"
    "Single='single'\n"
    "Unmatched=\"left only\n"
    "Mixed=\"a'\n"
    "Empty=\n"
    "Eq=a=b=c\n"
    "NoEquals line\n"
    ";Hidden=commented out\n"
    "Dup=first\n"
    "Dup=second\n"
    "[unterminated header\n"
    "AfterBadHeader=still Settings\n"
    "[ Blanks Around ] trailing text\n"
    "k=v\n"
    "[settings]\n"
    "Name=second section of that name\n"
    "OnlyInSecond=x\n"
    "[Crlf]\r\n"
    "a=1\r\n"
    "b = two words \r\n"
    "[Last]\n"
    "tail=no line end";

// One lookup in kSample. The expected text "DEF" means that the key must not be found, which
// differs from a key found with an empty value.
struct ReadCase {
    const char* section;
    const char* key;
    const char* expected;  // "DEF" is the default
};

// The sample holds one trap per rule. Names are compared without regard to case or outer blanks,
// and one matching pair of quotes is taken off. Of two equal keys the first counts, and of two
// equal sections only the first is searched, so OnlyInSecond gives the default. A header without
// its closing bracket does not start a section, so AfterBadHeader still belongs to Settings.
TEST_F(ProfileTest, ReadsValuesByWindowsRules) {
    const std::string file = put("sample.ini", kSample);
    const ReadCase cases[] = {
        {"Settings", "Name", "plain"},
        {"SETTINGS", "nAmE", "plain"},
        {"  Settings ", " Name  ", "plain"},
        {"Settings", "Spaced", "inner  blanks stay"},
        {"Settings", "Quoted", "  blanks inside quotes  "},
        {"Settings", "Single", "single"},
        {"Settings", "Unmatched", "\"left only"},
        {"Settings", "Mixed", "\"a'"},
        {"Settings", "Empty", ""},
        {"Settings", "Eq", "a=b=c"},
        {"Settings", "NoEquals line", "DEF"},
        {"Settings", "NoEquals", "DEF"},
        {"Settings", ";Hidden", "DEF"},
        {"Settings", "Hidden", "DEF"},
        {"Settings", "Dup", "first"},
        {"Settings", "AfterBadHeader", "still Settings"},
        {"Settings", "OnlyInSecond", "DEF"},
        {"Settings", "top", "DEF"},
        {"Settings", "k", "DEF"},
        {"Settings", "Missing", "DEF"},
        {"", "top", "DEF"},
        {"blanks around", "K", "v"},
        {"Crlf", "a", "1"},
        {"Crlf", "b", "two words"},
        {"Last", "tail", "no line end"},
        {"Missing", "Name", "DEF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(get_profile_string(c.section, c.key, "DEF", file), c.expected) << "[" << c.section << "] " << c.key;
    }
}

// The size counts the terminating zero of a C buffer, as in the Windows call, so size 4 leaves
// three characters: "abcdef" becomes "abc". Quotes come off before the cut, which is why the
// quoted value gives "quo". The default is cut as well: at size 7 "default" loses its last letter.
TEST_F(ProfileTest, CutsToTheBufferSize) {
    const std::string file = put("cut.ini", "[S]\nk=abcdef\nq=\"quoted\"\n");
    const struct {
        std::size_t size;
        const char* value;
        const char* quoted;
        const char* def;
    } cases[] = {
        {0, "abcdef", "quoted", "default"},  // 0: no buffer limit
        {1, "", "", ""},
        {4, "abc", "quo", "def"},
        {7, "abcdef", "quoted", "defaul"},
        {8, "abcdef", "quoted", "default"},
        {2048, "abcdef", "quoted", "default"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(get_profile_string("S", "k", "x", file, c.size), c.value) << c.size;
        EXPECT_EQ(get_profile_string("S", "q", "x", file, c.size), c.quoted) << c.size;
        EXPECT_EQ(get_profile_string("S", "absent", "default", file, c.size), c.def) << c.size;
    }
}

TEST_F(ProfileTest, MissingOrUnreadableFileGivesTheDefault) {
    // A file that is missing, is a folder, lies below missing folders or has no text is treated
    // like an absent key: the default comes back unchanged, negative numbers included.
    EXPECT_EQ(get_profile_string("S", "k", "def", path("missing.ini")), "def");
    EXPECT_EQ(get_profile_int("S", "k", 17, path("missing.ini")), 17);
    EXPECT_EQ(get_profile_string("S", "k", "def", m_dir), "def") << "a folder";
    EXPECT_EQ(get_profile_string("S", "k", "def", path("missing/folder/x.ini")), "def");
    EXPECT_EQ(get_profile_int("S", "k", -3, put("empty.ini", "")), -3);
}

// Reads see every change, however it is made and however soon after the
// last read: rewritten in place with a text of the same length, replaced by
// another file, written through the profile calls, removed.
TEST_F(ProfileTest, EveryChangeIsSeenByTheNextRead) {
    const std::string p = put("changing.ini", "[S]\nk=1\n");
    EXPECT_EQ(get_profile_int("S", "k", -1, p), 1);
    EXPECT_EQ(get_profile_int("S", "k", -1, p), 1);
    {
        // Truncating and writing again keeps the inode, and the new text has the same length, so
        // neither of these reveals the change. The block closes the stream, which puts the text
        // into the file before the next read.
        std::ofstream same_file(p, std::ios::binary | std::ios::trunc);
        same_file << "[S]\nk=2\n";
    }
    EXPECT_EQ(get_profile_int("S", "k", -1, p), 2);
    const std::string other = put("other.ini", "[S]\nk=3\n");
    // The rename puts another inode under the old name. A reader that held on to the earlier file
    // would still see 2.
    fs::rename(other, p);
    EXPECT_EQ(get_profile_int("S", "k", -1, p), 3);
    ASSERT_TRUE(write_profile_string("S", "k", "4", p));
    EXPECT_EQ(get_profile_string("S", "k", "", p), "4");
    fs::remove(p);
    // Once the file is gone the default must return, not the last value seen. The file made next
    // under the same name must be read afresh.
    EXPECT_EQ(get_profile_int("S", "k", -1, p), -1);
    put("changing.ini", "[S]\nk=5\n");
    EXPECT_EQ(get_profile_int("S", "k", -1, p), 5);
}

// A key that is present but holds no number gives 0; the default of 99 is only for an absent key.
// Digits are read up to the first other character, so "12abc" gives 12 and "0x10" gives 0. A minus
// sign is accepted, a plus sign is not.
TEST_F(ProfileTest, ReadsIntegers) {
    // The longest value does not fit 64 bits either. 10^20 leaves 1661992960 when divided by 2^32,
    // so the value one below it gives 1661992959. A conversion that stopped at its largest number
    // would give something else.
    const struct {
        const char* value;
        int expected;
    } cases[] = {
        {"12", 12},
        {"-7", -7},
        {"  42  ", 42},
        {"0", 0},
        {"007", 7},
        {"0x10", 0},
        {"abc", 0},
        {"12abc", 12},
        {"3.9", 3},
        {"1 2", 1},
        {"", 0},
        {"-", 0},
        {"--5", 0},
        {"+5", 0},
        {"- 5", 0},
        {"\"15\"", 15},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        // Beyond the int range the number wraps modulo 2^32.
        {"2147483648", INT_MIN},
        {"4294967295", -1},
        {"4294967297", 1},
        {"-4294967295", 1},
        {"99999999999999999999", 1661992959},
    };
    std::string data = "[Num]\n";
    // Each value gets a key of its own, k0, k1 and so on, in one file. The loop below asks for
    // "num" and "K0", so the lookup without regard to case is used along the way.
    for (std::size_t i = 0; i < std::size(cases); ++i) data += "k" + std::to_string(i) + "=" + cases[i].value + "\n";
    const std::string file = put("num.ini", data);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(get_profile_int("num", "K" + std::to_string(i), 99, file), cases[i].expected)
            << "value \"" << cases[i].value << "\"";
    EXPECT_EQ(get_profile_int("Num", "absent", 99, file), 99);
    EXPECT_EQ(get_profile_int("Other", "k0", INT_MIN, file), INT_MIN);
}

TEST_F(ProfileTest, SurvivesJunkAndFindsKeysInLargeFiles) {
    // Binary junk with NULs, stray brackets, '=' and lone CRs, then a real section.
    std::string junk;
    // A fixed start value makes the junk the same in every run, so a failure can be repeated. The
    // top byte of each step is used because the low bits of such a generator repeat after short
    // cycles.
    std::uint32_t x = 12345;
    for (int i = 0; i < 200000; ++i) {
        x = x * 1103515245u + 12345u;
        junk.push_back(static_cast<char>(x >> 24));
    }
    // After the random bytes come broken headers, a line with only an equals sign and lone
    // carriage returns. The line end in front ensures that they start on lines of their own
    // whatever the last random byte was.
    junk += "\n[[[\n]]]\n=\n[\n\r\r\n[Real]\nkey=found";
    const std::string junk_file = put("junk.ini", junk);
    EXPECT_EQ(get_profile_string("Real", "key", "def", junk_file), "found");
    (void)get_profile_string("", "", "", junk_file);
    ASSERT_TRUE(write_profile_string("Real", "second", "2", junk_file));
    // The text had no line end after "found", so the writer must add one first. The "\n" before
    // the new key is that addition and not part of the junk.
    EXPECT_EQ(contents(junk_file), junk + "\nsecond=2\n") << "the junk is kept byte for byte";

    // A settings file of about 2 MB whose wanted key is in its last section.
    std::string big;
    for (int s = 0; s < 20000; ++s) {
        big += "[Section" + std::to_string(s) + "]\n";
        for (int k = 0; k < 5; ++k) big += "Key" + std::to_string(k) + "=value number " + std::to_string(k) + "\n";
    }
    // The last section ends its lines with CR LF although the rest of the file uses LF, so the
    // reader must accept both in one file.
    big += "[Wanted]\r\nKey=at the end\r\n";
    const std::string big_file = put("big.ini", big);
    EXPECT_EQ(get_profile_string("wanted", "key", "def", big_file), "at the end");
    // The value is "value number 0", which has no leading digits. The 0 shows that the key was
    // found, since an absent key would give 5.
    EXPECT_EQ(get_profile_int("Section19999", "Key0", 5, big_file), 0);
    EXPECT_EQ(get_profile_string("Section7", "Key4", "", big_file), "value number 4");
}

// ---------------------------------------------------------------- writing

TEST_F(ProfileTest, BareNameLivesInTheConfigurationFolder) {
    ASSERT_TRUE(write_profile_string("Zek", "Version", "328B", "settings.ini"));
    // Neither of the two folders exists when the test starts, so the write has to make them.
    const std::string expected = path("config/Halvorco/settings.ini");
    EXPECT_EQ(contents(expected), "[Zek]\nVersion=328B\n") << "a new file uses LF";
    EXPECT_EQ(get_profile_string("zek", "version", "", "settings.ini"), "328B");
    EXPECT_EQ(get_profile_int("Zek", "Version", 0, "settings.ini"), 328);
    // The new file must be alone in its folder; a temporary file left by the save would be a
    // second name.
    EXPECT_EQ(names_in(path("config/Halvorco")), std::set<std::string>{"settings.ini"});
}

TEST_F(ProfileTest, NameWithFolderIsUsedAsNamedAndFoldersAreMade) {
    // The name contains folders, so XDG_CONFIG_HOME plays no part. Both missing folders must be
    // made on the way.
    const std::string file = path("deep/er/device.ini");
    ASSERT_TRUE(write_profile_string("Device", "Pins", "18", file));
    EXPECT_EQ(contents(file), "[Device]\nPins=18\n");
    EXPECT_EQ(get_profile_int("Device", "Pins", 0, file), 18);
    EXPECT_FALSE(fs::exists(path("config"))) << "nothing lands in the configuration folder";
}

// One edit with the whole file before and after it. The key and value pointers are null in the
// tables whose call does not take them, so a loop must not read them there.
struct EditCase {
    const char* name;
    const char* before;
    const char* section;
    const char* key;
    const char* value;
    const char* after;
};

// The key's line is written anew as name=value: the blanks around both go, but the name keeps the
// spelling of the file, so writing KEY leaves "Key=new". A new key goes after the last line of its
// section that is not blank, and a new section is set off by one blank line unless the file
// already ends with one. Added lines take the line ends the file uses.
const EditCase kWrites[] = {
    {"replace keeps every other byte",
     "; top comment\n[A]\n  x = 1 ; not a comment\n  Key  =  old  \n\n; c\n[B]\nkey=b\n", "a", "KEY", "new",
     "; top comment\n[A]\n  x = 1 ; not a comment\nKey=new\n\n; c\n[B]\nkey=b\n"},
    {"replace the first of two lines", "[A]\nk=1\nk=2\n", "A", "k", "3", "[A]\nk=3\nk=2\n"},
    {"replace in the first of two sections", "[A]\nx=1\n[a]\nx=2\n", "A", "x", "9", "[A]\nx=9\n[a]\nx=2\n"},
    {"add before the section's trailing blank lines", "[A]\nx=1\n\n\n[B]\ny=2\n", "A", "z", "3",
     "[A]\nx=1\nz=3\n\n\n[B]\ny=2\n"},
    {"add after a comment that ends the section", "[A]\nx=1\n; c\n[B]", "A", "y", "2", "[A]\nx=1\n; c\ny=2\n[B]"},
    {"add to an empty section", "[A]\n[B]\n", "A", "k", "v", "[A]\nk=v\n[B]\n"},
    {"add to a last line without line end", "[A]\nx=1", "A", "z", "3", "[A]\nx=1\nz=3\n"},
    {"add to a header without line end", "[A]", "A", "z", "3", "[A]\nz=3\n"},
    {"a key before any section is not the section's", "k=top\n[A]\n", "A", "k", "v", "k=top\n[A]\nk=v\n"},
    {"new section after a blank line", "[A]\nx=1\n", "B", "y", "2", "[A]\nx=1\n\n[B]\ny=2\n"},
    {"new section, file already ends blank", "[A]\nx=1\n\n", "B", "y", "2", "[A]\nx=1\n\n[B]\ny=2\n"},
    {"new section, file without line end", "[A]\nx=1", "B", "y", "2", "[A]\nx=1\n\n[B]\ny=2\n"},
    {"new section in an empty file", "", "S", "k", "v", "[S]\nk=v\n"},
    {"empty value", "[A]\nk=old\n", "A", "k", "", "[A]\nk=\n"},
    {"value keeps its blanks", "[A]\n", "A", "k", " v ", "[A]\nk= v \n"},
    {"CR LF file: replace", "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n", "b", "Y", "9", "[A]\r\nx=1\r\n\r\n[B]\r\ny=9\r\n"},
    {"CR LF file: add key", "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n", "A", "z", "3",
     "[A]\r\nx=1\r\nz=3\r\n\r\n[B]\r\ny=2\r\n"},
    {"CR LF file: new section", "[A]\r\nx=1\r\n", "C", "k", "v", "[A]\r\nx=1\r\n\r\n[C]\r\nk=v\r\n"},
    {"CR LF file without last line end", "[A]\r\nx=1", "A", "z", "3", "[A]\r\nx=1\r\nz=3\r\n"},
    {"byte order mark kept", "\xEF\xBB\xBF[A]\nx=1\n", "A", "x", "2", "\xEF\xBB\xBF[A]\nx=2\n"},
};

TEST_F(ProfileTest, WritesChangeOnlyTheKeysLine) {
    for (const auto& c : kWrites) {
        SCOPED_TRACE(c.name);
        const std::string file = put("w.ini", c.before);
        ASSERT_TRUE(write_profile_string(c.section, c.key, c.value, file));
        EXPECT_EQ(contents(file), c.after);
        // The value reads back, without the blanks around it.
        std::string value = c.value;
        value.erase(0, value.find_first_not_of(' '));
        // For an empty value find_last_not_of returns npos, and npos + 1 wraps to 0, so the erase
        // starts at 0 and leaves the text empty. The value " v " becomes "v" in these two steps.
        value.erase(value.find_last_not_of(' ') + 1);
        EXPECT_EQ(get_profile_string(c.section, c.key, "DEF", file), value);
    }
    // One name after the whole table shows that none of the saves left a second file beside w.ini.
    EXPECT_EQ(names_in(m_dir), std::set<std::string>{"w.ini"}) << "no temporary left";
}

// Writing the value a key holds already leaves the file as it was: the same
// file (no new one renamed over it), with its contents; a new value replaces it.
TEST_F(ProfileTest, WritingTheValueHeldLeavesTheFileAlone) {
    const std::string file = put("same.ini", "[A]\nx=1\n");
    const std::uint64_t before = inode_of(file);
    // Without this check two failed lookups would compare as equal and the test would pass without
    // a file.
    ASSERT_NE(before, 0u);
    ASSERT_TRUE(write_profile_string("A", "x", "1", file));
    EXPECT_EQ(inode_of(file), before);
    EXPECT_EQ(contents(file), "[A]\nx=1\n");
    ASSERT_TRUE(write_profile_string("A", "x", "2", file));
    // The inode is a usable sign of a replacement because the old file still exists while the new
    // one is written, so the two cannot share a number.
    EXPECT_NE(inode_of(file), before);
    EXPECT_EQ(contents(file), "[A]\nx=2\n");
}

// A group is set on the file as it stands and saved once: every value lands
// (a key set twice keeps the later value), values the file holds already
// write nothing, and a value the file could not hold fails the whole group.
TEST_F(ProfileTest, AGroupOfValuesIsOneSaveOrNone) {
    const std::string file = put("group.ini", "; kept\n[A]\nx=1\n");
    const std::uint64_t first = inode_of(file);
    platform::ProfileChanges same(file);
    // The names differ from the file's in case only, and the value is equal, so the group must
    // recognise that nothing has changed.
    same.set("a", "X", "1");
    ASSERT_TRUE(same.commit());
    EXPECT_EQ(inode_of(file), first) << "nothing changed, nothing written";

    platform::ProfileChanges group(file);
    // Four calls give three lines: y is set to 3 and then to 5, and only 5 is written. The key z
    // joins section A although B was named in between, so the order of calls does not split a
    // section.
    group.set("A", "x", "2");
    group.set("B", "y", "3");
    group.set("A", "z", "4");
    group.set("B", "y", "5");
    ASSERT_TRUE(group.commit());
    EXPECT_EQ(contents(file), "; kept\n[A]\nx=2\nz=4\n\n[B]\ny=5\n");

    const std::string before = contents(file);
    platform::ProfileChanges refused(file);
    // This value alone would be accepted. It must still not reach the file, because the next one
    // contains a line end and the group stands or falls as a whole.
    refused.set("A", "x", "6");
    refused.set("A", "k", "two\nlines");
    EXPECT_FALSE(refused.commit());
    EXPECT_EQ(contents(file), before);

    // Too little room for the group, enough for any one of its values.
    platform::ProfileChanges large(file);
    // Each line, such as "p=vvvvvvvvvv", takes 13 bytes with its line end, and the blank line with
    // the header "[C]" takes 5. One value needs 18 bytes and would fit into the 20 allowed, while
    // the four need 57. Saving them one at a time would leave part of the group in the file.
    for (const char* key : {"p", "q", "r", "s"}) large.set("C", key, std::string(10, 'v'));
    {
        zek_test::output_walk::FileSizeLimit limit(before.size() + 20);
        EXPECT_FALSE(large.commit());
    }
    EXPECT_EQ(contents(file), before);
}

// Deleting a key removes its lines in the first section of that name only. In the second case k=4
// stays in the later [A], yet a read afterwards gives the default, because reads look no further
// than the first section either.
const EditCase kKeyDeletes[] = {
    {"the key's line goes", "[A]\nx=1\nk=2\ny=3\n", "a", "K", nullptr, "[A]\nx=1\ny=3\n"},
    {"every line of it in the first section", "[A]\nk=1\nk=2\n[B]\nk=3\n[A]\nk=4\n", "A", "k", nullptr,
     "[A]\n[B]\nk=3\n[A]\nk=4\n"},
    {"last line without line end", "[A]\nx=1\nk=2", "A", "k", nullptr, "[A]\nx=1\n"},
    {"CR LF file", "[A]\r\nk=1\r\nx=2\r\n", "A", "k", nullptr, "[A]\r\nx=2\r\n"},
    {"absent key leaves the file alone", "[A]\nx=1\n", "A", "k", nullptr, "[A]\nx=1\n"},
    {"absent section leaves the file alone", "[A]\nk=1\n", "B", "k", nullptr, "[A]\nk=1\n"},
};

TEST_F(ProfileTest, DeletesKeys) {
    for (const auto& c : kKeyDeletes) {
        SCOPED_TRACE(c.name);
        const std::string file = put("d.ini", c.before);
        // An absent key or section also counts as success, since the state asked for is reached
        // already.
        ASSERT_TRUE(delete_profile_key(c.section, c.key, file));
        EXPECT_EQ(contents(file), c.after);
        EXPECT_EQ(get_profile_string(c.section, c.key, "gone", file), "gone");
    }
    // A delete on a missing file succeeds too, but must not create the file as a write would.
    EXPECT_TRUE(delete_profile_key("A", "k", path("missing.ini")));
    EXPECT_FALSE(platform::file_exists(path("missing.ini"))) << "nothing to delete, nothing made";
}

// A section reaches from its header to the next header, so a comment such as "; about B" that
// stands before the next header goes with the section above it. Unlike the deletion of a key, this
// removes sections of that name throughout the file, in whatever case they are written.
const EditCase kSectionDeletes[] = {
    {"up to the next header", "; head\n[A]\nx=1\n\n; about B\n[B]\ny=2\n", "a", nullptr, nullptr, "; head\n[B]\ny=2\n"},
    {"the last section up to the end", "[A]\nx=1\n[B]\ny=2", "B", nullptr, nullptr, "[A]\nx=1\n"},
    {"every section of that name", "[A]\nx=1\n[B]\ny=2\n[a]\nz=3\n[C]\n", "A", nullptr, nullptr, "[B]\ny=2\n[C]\n"},
    {"CR LF file", "[A]\r\nx=1\r\n[B]\r\ny=2\r\n", "A", nullptr, nullptr, "[B]\r\ny=2\r\n"},
    {"absent section leaves the file alone", "[A]\nx=1\n", "B", nullptr, nullptr, "[A]\nx=1\n"},
};

TEST_F(ProfileTest, DeletesSections) {
    for (const auto& c : kSectionDeletes) {
        SCOPED_TRACE(c.name);
        const std::string file = put("d.ini", c.before);
        ASSERT_TRUE(delete_profile_section(c.section, file));
        EXPECT_EQ(contents(file), c.after);
    }
    EXPECT_TRUE(delete_profile_section("A", path("missing.ini")));
    EXPECT_FALSE(platform::file_exists(path("missing.ini")));
}

// Each case would change its meaning once it is in the file. A line end starts a new line, "a=b"
// would be read back as key a, a leading semicolon makes a comment, a leading bracket makes a
// header, and "A]" would close the header too early. Keys that are empty or only blanks could not
// be found again.
TEST_F(ProfileTest, RefusesNamesAndValuesThatWouldBreakTheFile) {
    const std::string before = "[A]\nk=1\n";
    const std::string file = put("r.ini", before);
    const struct {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"A", "k", "two\nlines"}, {"A", "k", "cr\rhere"}, {"A", "a=b", "v"}, {"A", "", "v"},     {"A", "  ", "v"},
        {"A", ";k", "v"},         {"A", "[k]", "v"},      {"A]", "k", "v"},  {"A\nB", "k", "v"}, {"A", "k\n", "v"},
    };
    // The refusals share one file, so a single comparison after the loop shows whether any of them
    // changed it.
    for (const auto& c : cases) {
        EXPECT_FALSE(write_profile_string(c.section, c.key, c.value, file))
            << "[" << c.section << "] " << c.key << "=" << c.value;
    }
    EXPECT_EQ(contents(file), before);
}

TEST_F(ProfileTest, FailedWritesReportFalseAndKeepTheFile) {
    // A folder that cannot be made: its parent is a file.
    put("plain", "x");
    // "plain" is a file, so no folder can be made below it and nothing can be created in it; the
    // two calls fail at these different steps.
    EXPECT_FALSE(write_profile_string("A", "k", "v", path("plain/sub/x.ini")));
    EXPECT_FALSE(write_profile_string("A", "k", "v", path("plain/x.ini")));
    // The profile's name is a folder.
    fs::create_directory(path("folder.ini"));
    EXPECT_FALSE(write_profile_string("A", "k", "v", path("folder.ini")));
    EXPECT_FALSE(delete_profile_key("A", "k", path("folder.ini")));
    EXPECT_FALSE(delete_profile_section("A", path("folder.ini")));
    // The disk fills up part-way through the rewrite.
    std::string before = "[A]\nk=1\n" + std::string(20000, ';') + "\n";
    const std::string file = put("full.ini", before);
    {
        rlimit old{};
        ::getrlimit(RLIMIT_FSIZE, &old);
        // Going past the limit raises SIGXFSZ, which by default ends the process. With the signal
        // ignored, the write returns an error that the profile code can report.
        auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lower = old;
        // Only the soft limit is lowered. An ordinary process may raise that again up to the hard
        // limit, but it could not raise a lowered hard limit.
        lower.rlim_cur = 4096;
        ::setrlimit(RLIMIT_FSIZE, &lower);
        const bool written = write_profile_string("A", "k", "2", file);
        const bool deleted = delete_profile_key("A", "k", file);
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, old_handler);
        // The results are kept in variables and checked only after the limit is back, because
        // output of the test program written to a file would fall under the limit too.
        EXPECT_FALSE(written);
        EXPECT_FALSE(deleted);
    }
    EXPECT_EQ(contents(file), before);
    // The three names are those the test made itself, so neither a half-written temporary nor the
    // refused "sub" folder may remain.
    EXPECT_EQ(names_in(m_dir), (std::set<std::string>{"folder.ini", "full.ini", "plain"}));
}

TEST_F(ProfileTest, ConcurrentWritersLoseNoKey) {
    const std::string file = path("shared.ini");
    // This makes 6 times 25, or 150 separate saves to one file that does not exist at first. A
    // save based on an outdated copy would lose another thread's key.
    constexpr int kThreads = 6, kKeys = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value, because the loop goes on changing it while the thread is
        // running.
        threads.emplace_back([&, t] {
            for (int k = 0; k < kKeys; ++k)
                write_profile_string("T" + std::to_string(t), "K" + std::to_string(k), std::to_string(t * 100 + k),
                                     file);
        });
    }
    // The reads start after the last writer is done, so a missing key means a lost save and not
    // one still to come.
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t)
        for (int k = 0; k < kKeys; ++k)
            ASSERT_EQ(get_profile_int("T" + std::to_string(t), "K" + std::to_string(k), -1, file), t * 100 + k);
}

// Two processes changing one file: each read-modify-write holds the file's
// lock, so neither writes back a copy that misses the other's last value.
// The same for the registry's files, which velmo, Tessarin and
// tessarin_register share.
TEST_F(ProfileTest, TwoProcessesSavingOneFileLoseNoValue) {
    constexpr int kSaves = 50;
    const std::string file = path("shared-by-two.ini");
    // The variable is set before the fork, so both children and the parent's reads below use this
    // one registry file and not the user's own.
    const std::string registry = path("registry-user.txt");
    ::setenv("ZEK_REGISTRY_USER", registry.c_str(), 1);
    std::vector<pid_t> children;
    for (int process = 0; process < 2; ++process) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            bool ok = true;
            platform::RegistryKey key;
            // The call stands before "&& ok", so it is made even after an earlier failure and the
            // flag still remembers that failure.
            ok = key.create(platform::RegistryRoot::CurrentUser, "Software\\Test") && ok;
            for (int i = 0; i < kSaves; ++i) {
                // The process number is part of the name, so the two never write the same key.
                // Each file must hold 2 times 50, or 100 names, in the end.
                const std::string name = "P" + std::to_string(process) + "_" + std::to_string(i);
                ok = write_profile_string("Shared", name, std::to_string(i), file) && ok;
                ok = key.set_dword(name, static_cast<std::uint32_t>(i)) && ok;
            }
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    // Both children must have ended before anything is read. The exit code is the only way their
    // success reaches the parent, since the memory they change is their own.
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "every save reported success";
    }
    platform::RegistryKey key;
    ASSERT_TRUE(key.open(platform::RegistryRoot::CurrentUser, "Software\\Test"));
    for (int process = 0; process < 2; ++process) {
        for (int i = 0; i < kSaves; ++i) {
            const std::string name = "P" + std::to_string(process) + "_" + std::to_string(i);
            EXPECT_EQ(get_profile_int("Shared", name, -1, file), i) << name;
            const auto value = key.value(name);
            ASSERT_TRUE(value.has_value()) << name;
            EXPECT_EQ(value->dword, static_cast<std::uint32_t>(i)) << name;
        }
    }
    ::unsetenv("ZEK_REGISTRY_USER");
}

// A file that another program keeps locked is not changed after the bounded
// wait, and the user is told why.
TEST_F(ProfileTest, AFileLockedTooLongIsReportedAndLeftAlone) {
    const std::string file = put("held.ini", "[A]\nk=1\n");
    const std::string registry = put("registry-held.txt", "[Software\\Test]\n\"v\"=dword:00000001\n");
    ::setenv("ZEK_REGISTRY_USER", registry.c_str(), 1);
    std::vector<std::string> messages;
    // The handler collects the texts instead of showing a box, which would wait for a user.
    platform::set_message_box_handler(
        [&](const std::string& text, const std::string&, platform::MessageIcon, platform::MessageButtons) {
            messages.push_back(text);
            return int(platform::ANSWER_OK);
        });
    // Each refused call waits for the full limit, so 20 ms keeps the test short. The same number
    // must turn up in the message.
    platform::set_update_lock_wait(20);
    std::vector<int> held;
    for (const std::string& locked : {file, registry}) {
        held.push_back(::open(locked.c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_GE(held.back(), 0);
        // A flock lock belongs to the opened file, not to the process, so the profile code is shut
        // out even though it runs in the same process as the holder. An exclusive lock works on a
        // descriptor opened for reading.
        ASSERT_EQ(::flock(held.back(), LOCK_EX), 0);
    }
    EXPECT_FALSE(write_profile_string("A", "k", "2", file));
    EXPECT_FALSE(delete_profile_section("A", file));
    EXPECT_FALSE(platform::registry_set_string(platform::RegistryRoot::CurrentUser, "Software\\Test", "v", "x"));
    // Closing the descriptors releases the locks. That must come before the last write of the
    // test, which would be refused otherwise.
    for (int fd : held) ::close(fd);
    // The wait, the handler and the variable are put back before the checks, so that a failed
    // ASSERT cannot carry them over into later tests.
    platform::set_update_lock_wait(10000);
    platform::set_message_box_handler({});
    ::unsetenv("ZEK_REGISTRY_USER");
    EXPECT_EQ(contents(file), "[A]\nk=1\n");
    // One message for each refused call: the write and the section delete name the ini file, and
    // the third names the registry file.
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0], "Cannot change " + file +
                               ": another program keeps it locked (waited 20 ms). Try again when it has finished.");
    EXPECT_NE(messages[2].find("Cannot change " + registry), std::string::npos) << messages[2];
    EXPECT_TRUE(write_profile_string("A", "k", "2", file)) << "free again";
}

}  // namespace
