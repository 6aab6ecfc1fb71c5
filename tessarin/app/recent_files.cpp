#include "tessarin/app/recent_files.h"

#include "platform/file.h"
#include "platform/registry.h"

#include <algorithm>
#include <filesystem>

namespace tessarin {

const char* const RECENT_FILES_KEY = "Software\\Tessarin\\Tessarin\\Recent File List";

namespace {

std::string entry_name(int index) { return "File" + std::to_string(index + 1); }

}  // namespace

std::string full_file_path(const std::string& path) {
    if (path.empty()) return path;
    return std::filesystem::path(platform::absolute_path(path)).lexically_normal().string();
}

void RecentFileList::Read() {
    // An entry that is no full path names a file only for the folder the
    // program happened to start in: it is left empty, as is a second entry
    // for a file already listed. The others keep their places.
    m_entries = {};
    for (int i = 0; i < SIZE; ++i) {
        const std::string path =
            platform::registry_get_string(platform::RegistryRoot::CurrentUser, RECENT_FILES_KEY, entry_name(i))
                .value_or("");
        if (path.empty() || path.front() != '/') continue;
        const std::string full = full_file_path(path);
        if (std::find(m_entries.begin(), m_entries.end(), full) == m_entries.end()) m_entries[std::size_t(i)] = full;
    }
}

bool RecentFileList::Write() const {
    // The entries are one group: one save, which another Tessarin sees whole.
    platform::RegistryChanges changes(platform::RegistryRoot::CurrentUser);
    changes.create_key(RECENT_FILES_KEY);
    for (int i = 0; i < SIZE; ++i) changes.set_string(RECENT_FILES_KEY, entry_name(i), m_entries[std::size_t(i)]);
    return changes.commit();
}

void RecentFileList::Add(const std::string& path) {
    if (path.empty()) return;
    const std::string full = full_file_path(path);
    auto found = std::find(m_entries.begin(), m_entries.end(), full);
    if (found == m_entries.end()) found = m_entries.end() - 1;
    std::rotate(m_entries.begin(), found, found + 1);
    m_entries.front() = full;
}

void RecentFileList::Remove(int index) {
    if (index < 0 || index >= SIZE) return;
    std::rotate(m_entries.begin() + index, m_entries.begin() + index + 1, m_entries.end());
    m_entries.back().clear();
}

}  // namespace tessarin
