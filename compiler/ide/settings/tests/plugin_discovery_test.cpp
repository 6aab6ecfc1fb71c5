// Programmer plug-in discovery: a program folder with the plug-in, a foreign
// file and damaged libraries; what is recorded, and that it is recorded once.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "compiler/ide/settings/plugin_discovery.h"
#include "compiler/ide/settings/settings_file.h"
#include "test_support.h"

#include <sys/stat.h>

namespace {

// Gives each test the bytes of an intact library in plugin and a folder to search, so that damaged
// libraries can be made by cutting or patching a copy of those bytes.
class PluginDiscovery : public zek_test::ReporterFixture {
protected:
    void SetUp() override {
        ReporterFixture::SetUp();
        plugin = zek_test::read_file(ZEK_FAKE_PLUGIN);
        // The tests cut and patch at fixed offsets, so a missing or tiny library must stop them
        // here, before their bodies run.
        ASSERT_GT(plugin.size(), 1000u);
        folder = dir() + "/bin";
        std::filesystem::create_directories(folder);
    }
    void add(const std::string& name, const std::string& content) {
        zek_test::write_file(folder + "/" + name, content);
    }
    std::string plugin;
    std::string folder;
};

TEST_F(PluginDiscovery, ReadsTheExportsOfASharedLibrary) {
    std::vector<std::string> names;
    std::string problem;
    ASSERT_TRUE(read_exported_symbols(ZEK_FAKE_PLUGIN, names, problem)) << problem;
    EXPECT_TRUE(exports_programmer_entries(names));
    for (const char* entry : PROGRAMMER_PLUGIN_ENTRIES)
        EXPECT_NE(std::find(names.begin(), names.end(), entry), names.end()) << entry;
    // Imported symbols (undefined here) are not exports.
    EXPECT_EQ(std::find(names.begin(), names.end(), "__cxa_finalize"), names.end());
}

TEST_F(PluginDiscovery, RefusesForeignAndDamagedFilesWithAReason) {
    // The files fail at different checks. The 40 bytes of header_cut.so end just where a 64-bit
    // header keeps e_shoff (0x28 = 40). Losing the last 200 bytes hurts the section table, which
    // linkers commonly put at the end. Byte 4 is the class, where only 1 and 2 are accepted, so 7
    // is refused.
    const std::pair<std::string, std::string> files[] = {
        {"empty.so", ""},
        {"text.so", "not a library at all\n"},
        {"magic_only.so",
         "\x7f"
         "ELF"},
        {"header_cut.so", plugin.substr(0, 40)},
        {"sections_cut.so", plugin.substr(0, plugin.size() - 200)},
        {"bad_class.so", plugin.substr(0, 4) + "\x07" + plugin.substr(5)},
    };
    for (const auto& [name, content] : files) {
        add(name, content);
        std::vector<std::string> names;
        std::string problem;
        EXPECT_FALSE(read_exported_symbols(folder + "/" + name, names, problem)) << name;
        EXPECT_FALSE(problem.empty()) << name;
    }
    // Only ordinary files are read: a folder or a pipe of a library's name is
    // refused at once, never waited on.
    std::filesystem::create_directories(folder + "/folder.so");
    // Nobody opens this pipe for writing, so a blocking open for reading would hang the test
    // instead of failing it.
    ASSERT_EQ(::mkfifo((folder + "/pipe.so").c_str(), 0600), 0);
    for (const char* name : {"folder.so", "pipe.so", "missing.so"}) {
        std::vector<std::string> names;
        std::string problem;
        EXPECT_FALSE(read_exported_symbols(folder + "/" + name, names, problem)) << name;
        EXPECT_EQ(problem, "cannot be read") << name;
    }
}

// 13 shares no factor with 8, so the cuts fall at every alignment within an 8-byte field while the
// number of runs stays small.
TEST_F(PluginDiscovery, EveryCutOfTheLibraryIsReadSafely) {
    // Each prefix of the library is either refused or read without going
    // outside it (the sanitizer build catches a stray read).
    for (std::size_t size = 0; size < plugin.size(); size += 13) {
        add("cut.so", plugin.substr(0, size));
        std::vector<std::string> names;
        std::string problem;
        // Success is no error here, since a cut may leave all the tables that are read intact; it
        // must only come without a problem text.
        if (read_exported_symbols(folder + "/cut.so", names, problem)) {
            EXPECT_TRUE(problem.empty());
        }
    }
}

TEST_F(PluginDiscovery, InconsistentTablesAreRefusedWithoutReadingOutsideTheFile) {
    // The fake plug-in is a 64-bit little-endian library on this machine.
    auto u64 = [&](std::size_t at) {
        // memcpy reads at any alignment but in the machine's own byte order, so the values are
        // right only while machine and library agree on it.
        std::uint64_t v = 0;
        std::memcpy(&v, plugin.data() + at, 8);
        return v;
    };
    auto u16 = [&](std::size_t at) {
        std::uint16_t v = 0;
        std::memcpy(&v, plugin.data() + at, 2);
        return v;
    };
    // Byte 4 is the ELF class; the field offsets used from here on hold for the 64-bit class only.
    ASSERT_EQ(plugin[4], 2);
    const std::size_t shoff = u64(0x28), shentsize = u16(0x3A), shnum = u16(0x3C);
    // 0 serves as "not found": the ELF header stands at offset 0, so no section header can.
    std::size_t dynsym = 0;
    for (std::size_t i = 0; i < shnum; ++i) {
        std::uint32_t type = 0;
        std::memcpy(&type, plugin.data() + shoff + i * shentsize + 4, 4);
        if (type == 11) dynsym = shoff + i * shentsize;
    }
    ASSERT_NE(dynsym, 0u);
    std::uint32_t link = 0;
    std::memcpy(&link, plugin.data() + dynsym + 0x28, 4);
    // The file offset of the string section's header, not of the strings; the rows below add field
    // offsets to it.
    const std::size_t dynstr = shoff + link * shentsize;
    struct Corruption {
        const char* what;
        std::size_t at;
        std::size_t width;
        std::uint64_t value;
    };
    // Each row breaks one value and leaves the rest intact. The first offset is 2^64 - 16: added
    // to the size of the table it would wrap round to a small number, so a bounds check made by
    // addition would accept it.
    const Corruption corruptions[] = {
        {"section table beyond the end", 0x28, 8, ~std::uint64_t{0} - 15},
        {"section entries too small", 0x3A, 2, 1},
        {"symbols beyond the end", dynsym + 0x18, 8, plugin.size() - 8},
        {"symbol table larger than the file", dynsym + 0x20, 8, ~std::uint64_t{0}},
        {"symbol entries of size 0", dynsym + 0x38, 8, 0},
        {"names in a section that is not there", dynsym + 0x28, 4, 0xFFFF},
        {"names beyond the end", dynstr + 0x18, 8, plugin.size() + 1},
        {"names running past the end", dynstr + 0x20, 8, plugin.size()},
    };
    for (const Corruption& c : corruptions) {
        std::string bad = plugin;
        // Copies the first width bytes of value, which are its low ones on a little-endian
        // machine: 0xFFFF with width 4 is written as FF FF 00 00.
        std::memcpy(bad.data() + c.at, &c.value, c.width);
        add("bad.so", bad);
        std::vector<std::string> names;
        std::string problem;
        EXPECT_FALSE(read_exported_symbols(folder + "/bad.so", names, problem)) << c.what;
        EXPECT_FALSE(problem.empty()) << c.what;
    }
}

TEST_F(PluginDiscovery, RecordsTheFirstQualifyingLibraryOnce) {
    // The leading letters set the search order: two files that do not qualify come first, then two
    // that do, of which the earlier must win.
    add("a_foreign.so", "#!/bin/sh\necho hello\n");
    add("b_truncated.so", plugin.substr(0, plugin.size() / 2));
    add("c_programmer.so", plugin);
    add("d_programmer.so", plugin);
    add("programmer.dll", plugin);  // not a library name of this system

    EXPECT_EQ(discover_programmer_plugin(folder), folder + "/c_programmer.so");
    EXPECT_EQ(read_setting("SXTools", "Internal", ""), "1");
    EXPECT_EQ(read_setting("SXTools", "InternalDLL", ""), folder + "/c_programmer.so");

    // Never again, even when the library is gone or another one appears.
    std::filesystem::remove(folder + "/c_programmer.so");
    // The marker shows whether the second call writes anything: it must survive although
    // d_programmer.so still qualifies.
    write_setting("SXTools", "InternalDLL", "_");
    EXPECT_EQ(discover_programmer_plugin(folder), "");
    EXPECT_EQ(read_setting("SXTools", "InternalDLL", ""), "_");
    EXPECT_EQ(read_setting("SXTools", "Internal", ""), "1");
}

TEST_F(PluginDiscovery, AFolderWithoutThePluginRecordsInternalZeroOnce) {
    add("a_foreign.so", "text");
    add("b_truncated.so", plugin.substr(0, 100));
    EXPECT_EQ(discover_programmer_plugin(folder), "");
    EXPECT_EQ(read_setting("SXTools", "Internal", ""), "0");
    EXPECT_EQ(read_setting("SXTools", "InternalDLL", "<absent>"), "<absent>");
    // An intact library that arrives later does not restart the search, because the stored 0
    // already counts as one.
    add("c_programmer.so", plugin);
    EXPECT_EQ(discover_programmer_plugin(folder), "");
    EXPECT_EQ(read_setting("SXTools", "Internal", ""), "0");
}

}  // namespace
