#include "platform/registry.h"

#include "platform/file.h"
#include "platform/paths.h"
#include "platform/profile.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace platform {

namespace {

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// A value is absent from its key when no line of the section names it; the
// profile reader gives a default there, so a marker tells the two apart.
constexpr const char* ABSENT = "\x01" "absent" "\x01";

}  // namespace

std::string registry_file(RegistryRoot root) {
    const char* variable = root == RegistryRoot::CurrentUser    ? "ZEK_REGISTRY_HKCU"
                           : root == RegistryRoot::LocalMachine ? "ZEK_REGISTRY_HKLM"
                                                                : "ZEK_REGISTRY_HKCR";
    if (const char* set = std::getenv(variable); set && *set) return set;
    if (root == RegistryRoot::CurrentUser) return config_file_path("registry.ini");
    return program_folder() + (root == RegistryRoot::LocalMachine ? "/../etc/hklm.ini" : "/../etc/hkcr.ini");
}

bool registry_key_exists(RegistryRoot root, const std::string& key) {
    std::string text;
    if (!read_whole_file(registry_file(root), text)) return false;
    const std::string wanted = lower(key);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = trimmed(text.substr(start, end - start));
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']' &&
            lower(trimmed(line.substr(1, line.size() - 2))) == wanted)
            return true;
        start = end + 1;
    }
    return false;
}

std::optional<std::string> registry_get_string(RegistryRoot root, const std::string& key, const std::string& value) {
    const std::string file = registry_file(root);
    std::string text = get_profile_string(key, value, ABSENT, file);
    if (text == ABSENT) return std::nullopt;
    return text;
}

bool registry_set_string(RegistryRoot root, const std::string& key, const std::string& value,
                         const std::string& text) {
    return write_profile_string(key, value, text, registry_file(root));
}

}  // namespace platform
