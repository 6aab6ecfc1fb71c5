// Test helpers that look at a compound file from outside our own reader: the
// gsf tool's listing and dumps, and the class ids in the raw directory entries.
#pragma once

#include "platform/file.h"
#include "platform/process.h"
#include "platform/storage.h"

#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace compound_file_tools {

// Runs the gsf tool with the words; its output, or nullopt when it did not end with 0.
inline std::optional<std::string> run_gsf(const std::vector<std::string>& words, const std::string& scratch) {
    std::vector<std::string> argv{"gsf"};
    argv.insert(argv.end(), words.begin(), words.end());
    platform::ProcessOptions options;
    options.output_file = scratch;
    options.timeout_ms = 20000;
    auto result = platform::run_process(argv, options, "");
    std::string out;
    platform::read_whole_file(scratch, out);
    platform::remove_file(scratch);
    if (result.outcome != platform::ProcessResult::Outcome::Exited || result.exit_code != 0) return std::nullopt;
    return out;
}

// "gsf list": the element names (paths below the root), in the listed order.
inline std::vector<std::string> gsf_list(const std::string& file) {
    std::vector<std::string> names;
    auto out = run_gsf({"list", file}, file + ".list");
    if (!out) return names;
    std::istringstream lines(*out);
    std::string line;
    while (std::getline(lines, line)) {
        // "f         12 MAIN" / "d          0 KVCOMPSTG1"
        if (line.size() < 3 || (line[0] != 'f' && line[0] != 'd') || line[1] != ' ') continue;
        std::istringstream words(line.substr(1));
        long size = 0;
        std::string name;
        words >> size;
        std::getline(words >> std::ws, name);
        if (name != "*root*") names.push_back(name);
    }
    return names;
}

// "gsf dump": the element's bytes as the tool shows them.
inline std::optional<std::string> gsf_dump(const std::string& file, const std::string& element) {
    auto out = run_gsf({"dump", file, element}, file + ".dump");
    if (!out) return std::nullopt;
    std::string bytes;
    std::istringstream lines(*out);
    std::string line;
    while (std::getline(lines, line)) {
        // "       0 | 68 65 6c XX XX | hel**"
        auto bar = line.find(" | ");
        if (bar == std::string::npos) continue;
        std::istringstream cells(line.substr(bar + 3));
        std::string cell;
        while (cells >> cell && cell != "|") {
            if (cell == "XX") continue;
            bytes += static_cast<char>(std::strtoul(cell.c_str(), nullptr, 16));
        }
    }
    return bytes;
}

// The class id in the directory entry of the named element, read from the raw
// file bytes (entries are 128 bytes: the UTF-16 name first, the class id at 80).
inline std::optional<platform::ClassId> raw_class_id(const std::string& file, const std::string& name) {
    std::string bytes;
    if (!platform::read_whole_file(file, bytes)) return std::nullopt;
    std::string wide;
    for (char c : name) {
        wide += c;
        wide += '\0';
    }
    wide += std::string(2, '\0');
    for (std::size_t at = 512; at + 128 <= bytes.size(); at += 128) {
        if (bytes.compare(at, wide.size(), wide) != 0) continue;
        unsigned name_bytes = static_cast<unsigned char>(bytes[at + 64]) |
                              static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 65])) << 8;
        if (name_bytes != wide.size()) continue;
        platform::ClassId id;
        for (std::size_t k = 0; k < 16; ++k) id.bytes[k] = static_cast<std::uint8_t>(bytes[at + 80 + k]);
        return id;
    }
    return std::nullopt;
}

}  // namespace compound_file_tools
