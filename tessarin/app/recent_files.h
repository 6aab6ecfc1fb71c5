// The four most recently used flowchart files, newest first, kept in the
// per-user settings ("Recent File List", File1 to File4).
#pragma once

#include <array>
#include <string>

namespace tessarin {

extern const char* const RECENT_FILES_KEY;

// The path made absolute against the current folder, with "." and ".." steps
// and repeated '/' taken out: how a file is listed and remembered.
std::string full_file_path(const std::string& path);

class RecentFileList {
public:
    static constexpr int SIZE = 4;

    // Reads the settings; missing entries are empty, and so are entries that
    // are no full path and repeats of an earlier entry.
    void Read();
    // False when the settings cannot be written.
    bool Write() const;
    // Puts the path first as a full path (moving it when it is already listed).
    void Add(const std::string& path);
    // Empties one entry and closes the gap.
    void Remove(int index);

    const std::array<std::string, SIZE>& Entries() const { return m_entries; }
    const std::string& Entry(int index) const { return m_entries[std::size_t(index)]; }

private:
    std::array<std::string, SIZE> m_entries;
};

// The list's entry as the user sees it: the path shortened with "..." in its
// middle until it fits the width (measure gives a text's width); the file name
// stays whole when it can.
template <typename Measure>
std::string compact_path(const std::string& path, int width, Measure measure) {
    if (measure(path) <= width) return path;
    const std::size_t slash = path.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? path : path.substr(slash);
    for (std::size_t keep = slash == std::string::npos ? 0 : slash; keep > 0; --keep) {
        std::string shown = path.substr(0, keep) + "..." + name;
        if (measure(shown) <= width) return shown;
    }
    std::string shown = "..." + name;
    while (shown.size() > 3 && measure(shown) > width) shown.erase(shown.size() - 1);
    return shown;
}

}  // namespace tessarin
