// The system's registry: a small tree of keys holding typed values (texts and
// 32-bit numbers), kept in one text file per root. The per-user root lives in
// the user's configuration folder, the machine-wide and the classes roots in
// the installation's etc/ folder; ZEK_REGISTRY_USER, ZEK_REGISTRY_MACHINE and
// ZEK_REGISTRY_CLASSES name other files (tests use them).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

enum class RegistryRoot { CurrentUser, LocalMachine, ClassesRoot };

struct RegistryValue {
    enum class Type { String, Dword };
    Type type = Type::String;
    std::string text;
    std::uint32_t dword = 0;
    // A number whose text in the file is not one of 1 to 8 hexadecimal
    // digits (written by hand: "dword:1ffffffff", "dword:-1"): text holds
    // what stands after "dword:" and dword is 0. Saves keep the text as it
    // is; a reader that needs the number refuses it.
    bool malformed = false;
};

// The file that holds a root.
std::string registry_file(RegistryRoot root);

class RegistryKey {
public:
    // Opens a key that exists; false when it does not.
    bool open(RegistryRoot root, const std::string& path);
    // Opens a key, creating it (and writing the file) when it is missing.
    bool create(RegistryRoot root, const std::string& path);

    std::optional<RegistryValue> value(const std::string& name) const;
    // Write the value into the root's file at once; false when the file cannot
    // be written, or cannot hold the text (a line break). A new value goes
    // after the key's others; a value set to what it holds writes nothing.
    bool set_dword(const std::string& name, std::uint32_t value);
    bool set_string(const std::string& name, const std::string& value);
    // The key's values in their order.
    const std::vector<std::pair<std::string, RegistryValue>>& values() const { return m_values; }

private:
    bool set(const std::string& name, const RegistryValue& value);

    RegistryRoot m_root = RegistryRoot::CurrentUser;
    std::string m_path;
    std::vector<std::pair<std::string, RegistryValue>> m_values;
};

// The text-value view that most callers need.
// True when the key exists (with or without values).
bool registry_key_exists(RegistryRoot root, const std::string& key);
// The text of a value, or nothing when the key or the value is missing or the
// value is no text.
std::optional<std::string> registry_get_string(RegistryRoot root, const std::string& key, const std::string& value);
// Sets a text value, making the key when it is missing; false when the file
// cannot be written.
bool registry_set_string(RegistryRoot root, const std::string& key, const std::string& value, const std::string& text);

// The names of the keys directly below a key, in file order, each once
// (names compare without regard to case); empty when there are none.
std::vector<std::string> registry_subkeys(RegistryRoot root, const std::string& key);

// Removes a key with every key below it (names beginning with the key's name
// and a backslash); true when nothing is left of it, also when it was
// missing; false when the file cannot be written.
bool registry_delete_tree(RegistryRoot root, const std::string& key);

// A group of changes to one root that belong together (the values a dialog's
// OK sets, a registration's keys): gathered first, then applied by commit()
// to the root as it stands under the settings lock and written by one save.
// Another program that reads or writes the root sees all of them or none, and
// a program killed before or during the save leaves the file as it was.
class RegistryChanges {
public:
    explicit RegistryChanges(RegistryRoot root) : m_root(root) {}
    // Makes the key (and nothing else) when it is missing.
    void create_key(const std::string& key);
    void set_string(const std::string& key, const std::string& name, const std::string& text);
    void set_dword(const std::string& key, const std::string& name, std::uint32_t value);
    // Removes the key with every key below it.
    void delete_tree(const std::string& key);
    // Applies the changes in their order and saves the root once; false (and
    // why in problem) when the file could not be locked or written, or cannot
    // hold a text (a line break), which leaves the file as it was. Changes
    // that leave the root as it was write nothing.
    bool commit(std::string* problem = nullptr);

private:
    struct Change {
        enum class Kind { CreateKey, Set, DeleteTree } kind;
        std::string key;
        std::string name;
        RegistryValue value;
    };
    RegistryRoot m_root;
    std::vector<Change> m_changes;
};

}  // namespace platform
