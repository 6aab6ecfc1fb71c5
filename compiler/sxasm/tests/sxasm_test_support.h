// What the SX assembler's tests share: assembling a text for a chip,
// reading HEX files back independently, and running the outside tools
// (gpasm, gpdasm, srec_info, srec_cmp).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "compiler/devices/catalogue.h"
#include "compiler/support/diagnostics.h"
#include "compiler/sxasm/assembler.h"
#include "compiler/sxasm/source_reader.h"
#include "pic_harness.h"
#include "platform/process.h"
#include "sx_model.h"
#include "test_support.h"

namespace sxasm_test {

// Chip ids of the SX parts.
inline constexpr std::uint32_t SX18_OLD = 1, SX28_OLD = 2, SX18AC = 3, SX28AC = 4, SX48BD = 87, SX52BD = 88;

// What one run of the assembler gave.
struct Assembled {
    bool ok = false;
    std::vector<std::uint16_t> words;  // the code word list as it came back
    std::uint16_t fuse = 0, fusex = 0;
    std::vector<std::uint16_t> id = std::vector<std::uint16_t>(16, 0x0FFF);
    std::string errors;   // what the run appended to the error file
    std::string listing;  // the listing file's text
};

// A reporter fixture whose error file is "x.err" in the test folder; the
// chip is chosen per run.
class AsmFixture : public zek_test::ReporterFixture {
protected:
    void SetUp() override {
        zek_test::ReporterFixture::SetUp();
        report_state().error_file = dir() + "/x.err";
        m_old_device = device_state().current_device;
    }
    void TearDown() override {
        device_state().current_device = m_old_device;
        zek_test::ReporterFixture::TearDown();
    }
    void use_chip(std::uint32_t id) { device_state().current_device = find_device(id); }
    std::string error_file_text() const { return zek_test::read_file(dir() + "/x.err"); }

    Assembled assemble(const std::string& text, std::uint32_t chip = SX28AC) {
        use_chip(chip);
        platform_remove(dir() + "/x.err");
        Assembled a;
        auto lines = split_asm_source(text.data(), text.size());
        const std::string listing = dir() + "/x.lst";
        auto words = assemble_sx(*lines, a.fuse, a.fusex, a.id.data(), listing.c_str());
        a.ok = words != nullptr;
        if (words)
            for (CListNode* n = words->head(); n; n = n->next()) a.words.push_back(sx_code_word(n));
        a.errors = error_file_text();
        a.listing = zek_test::read_file(listing);
        return a;
    }

private:
    static void platform_remove(const std::string& path) { std::remove(path.c_str()); }
    const CDeviceInfo* m_old_device = nullptr;
};

// Runs a command line, split into words as a shell would but never handed
// to one, in folder (empty: the current one); how it ended and what it
// printed.
inline zek_test::ToolRun run_tool(const std::string& command, const std::string& folder = {}) {
    const std::optional<std::vector<std::string>> words = platform::split_command_line(command);
    if (!words) return {};
    return zek_test::run_tool(*words, folder);
}

// srec_info (of srecord, which tools/install-deps installs) reads the HEX
// file without complaint.
inline ::testing::AssertionResult srec_info_accepts(const std::string& path) {
    const zek_test::ToolRun r = run_tool("srec_info '" + path + "' -Intel");
    if (r.exit_code == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "srec_info refuses " << path << ": " << r.output;
}

// The words of an Intel HEX file that the file sets, by word address (two
// bytes, low first), read with the reader the tests share; extended address
// records are followed. Empty when the file is malformed.
inline std::map<std::uint32_t, std::uint16_t> hex_words(const std::string& text) {
    std::vector<std::uint16_t> words;
    std::vector<bool> filled;
    std::map<std::uint32_t, std::uint16_t> set;
    if (!zek_test::read_hex_words(text, words, nullptr, &filled)) return set;
    for (std::size_t i = 0; i < words.size(); ++i)
        if (filled[i]) set[static_cast<std::uint32_t>(i)] = words[i];
    return set;
}

// The words of the code word list from its bit 15 freed.
inline std::uint16_t low12(std::uint16_t word) { return static_cast<std::uint16_t>(word & 0x0FFF); }

}  // namespace sxasm_test
