// The registry: keys of text values kept in files. Each root is one file of
// "[key]" sections holding "value=text" lines; key and value names are
// compared without regard to case, as the Windows registry compares them.
#pragma once

#include <optional>
#include <string>

namespace platform {

enum class RegistryRoot { CurrentUser, LocalMachine, ClassesRoot };

// The file of a root: $ZEK_REGISTRY_HKCU, $ZEK_REGISTRY_HKLM or
// $ZEK_REGISTRY_HKCR when set; else registry.ini in the user's configuration
// folder (current user) or etc/hklm.ini and etc/hkcr.ini beside the program
// folder (the installation's).
std::string registry_file(RegistryRoot root);

// True when the key can be opened (it exists, with or without values).
bool registry_key_exists(RegistryRoot root, const std::string& key);
// The text of a value, or nothing when the key or the value is missing.
std::optional<std::string> registry_get_string(RegistryRoot root, const std::string& key, const std::string& value);
// Sets a value, making the key when it is missing; false when the file
// cannot be written.
bool registry_set_string(RegistryRoot root, const std::string& key, const std::string& value,
                         const std::string& text);

}  // namespace platform
