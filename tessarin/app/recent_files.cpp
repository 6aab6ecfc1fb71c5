#include "tessarin/app/recent_files.h"

#include "platform/registry.h"

#include <algorithm>

namespace tessarin {

const char* const RECENT_FILES_KEY = "Software\\Tessarin\\Tessarin\\Recent File List";

namespace {

std::string entry_name(int index) { return "File" + std::to_string(index + 1); }

}  // namespace

void RecentFileList::Read() {
    for (int i = 0; i < SIZE; ++i) {
        m_entries[std::size_t(i)] =
            platform::registry_get_string(platform::RegistryRoot::CurrentUser, RECENT_FILES_KEY, entry_name(i))
                .value_or("");
    }
}

bool RecentFileList::Write() const {
    for (int i = 0; i < SIZE; ++i) {
        if (!platform::registry_set_string(platform::RegistryRoot::CurrentUser, RECENT_FILES_KEY, entry_name(i),
                                           m_entries[std::size_t(i)])) {
            return false;
        }
    }
    return true;
}

void RecentFileList::Add(const std::string& path) {
    if (path.empty()) return;
    auto found = std::find(m_entries.begin(), m_entries.end(), path);
    if (found == m_entries.end()) found = m_entries.end() - 1;
    std::rotate(m_entries.begin(), found, found + 1);
    m_entries.front() = path;
}

void RecentFileList::Remove(int index) {
    if (index < 0 || index >= SIZE) return;
    std::rotate(m_entries.begin() + index, m_entries.begin() + index + 1, m_entries.end());
    m_entries.back().clear();
}

}  // namespace tessarin
