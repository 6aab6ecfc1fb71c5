// What the SX assembler's tests share: assembling a text for a chip,
// reading HEX files back independently, and running the outside tools
// (gpasm, gpdasm, srec_info, srec_cmp).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "compiler/devices/catalogue.h"
#include "compiler/support/diagnostics.h"
#include "compiler/sxasm/assembler.h"
#include "compiler/sxasm/source_reader.h"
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

// Runs a command line through the shell; its exit status and what it printed.
struct ToolRun {
    int status = -1;
    std::string output;
};
inline ToolRun run_tool(const std::string& command) {
    ToolRun r;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return r;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) r.output.append(buf, n);
    r.status = ::pclose(pipe);
    return r;
}

// srec_info (of srecord, which tools/install-deps installs) reads the HEX
// file without complaint.
inline ::testing::AssertionResult srec_info_accepts(const std::string& path) {
    const ToolRun r = run_tool("srec_info '" + path + "' -Intel");
    if (r.status == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "srec_info refuses " << path << ": " << r.output;
}

// The words of an Intel HEX file by word address (two bytes, low first),
// read with a reader of our own; extended linear address records are
// followed. Empty when a record is malformed or a checksum is wrong.
inline std::map<std::uint32_t, std::uint16_t> hex_words(const std::string& text) {
    std::map<std::uint32_t, std::uint8_t> bytes;
    std::uint32_t upper = 0;
    std::size_t pos = 0;
    auto byte_at = [&](const std::string& line, std::size_t i) {
        return static_cast<std::uint8_t>(std::stoul(line.substr(1 + 2 * i, 2), nullptr, 16));
    };
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? text.size() : end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        if (line[0] != ':' || line.size() < 11) return {};
        const std::size_t count = byte_at(line, 0);
        if (line.size() != 11 + 2 * count) return {};
        unsigned sum = 0;
        for (std::size_t i = 0; i < count + 5; ++i) sum += byte_at(line, i);
        if (sum & 0xFF) return {};
        const std::uint32_t address = (byte_at(line, 1) << 8) | byte_at(line, 2);
        const std::uint8_t type = byte_at(line, 3);
        if (type == 4) upper = (byte_at(line, 4) << 24) | (byte_at(line, 5) << 16);
        if (type == 0)
            for (std::size_t i = 0; i < count; ++i) bytes[upper + address + i] = byte_at(line, 4 + i);
    }
    std::map<std::uint32_t, std::uint16_t> words;
    for (auto [address, value] : bytes) {
        std::uint16_t& w = words[address / 2];
        w = static_cast<std::uint16_t>(address % 2 ? (w & 0x00FF) | (value << 8) : (w & 0xFF00) | value);
    }
    return words;
}

// The words of the code word list from its bit 15 freed.
inline std::uint16_t low12(std::uint16_t word) { return static_cast<std::uint16_t>(word & 0x0FFF); }

}  // namespace sxasm_test
