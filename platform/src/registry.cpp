#include "platform/registry.h"

#include "platform/file.h"
#include "platform/paths.h"
#include "platform/ui.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>

namespace platform {

namespace {

using Values = std::vector<std::pair<std::string, RegistryValue>>;
// Keys in file order; names compare without regard to case, as key names do.
using Tree = std::vector<std::pair<std::string, Values>>;

std::string lower(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string quote(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// Reads a quoted text from line at pos (on the opening quote); pos ends after
// the closing quote. False when the text is not closed.
bool unquote(const std::string& line, std::size_t& pos, std::string& out) {
    out.clear();
    for (++pos; pos < line.size(); ++pos) {
        char c = line[pos];
        if (c == '\\' && pos + 1 < line.size()) {
            out += line[++pos];
        } else if (c == '"') {
            ++pos;
            return true;
        } else {
            out += c;
        }
    }
    return false;
}

// Blanks and tabs, as an editor leaves them around a line or an equals sign.
bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::size_t skip_blanks(const std::string& line, std::size_t pos) {
    while (pos < line.size() && is_blank(line[pos])) ++pos;
    return pos;
}

Tree parse(const std::string& text) {
    Tree tree;
    // A file saved by an editor of another system may begin with a UTF-8
    // byte order mark, end its lines with CR LF and put blanks around its
    // lines and equals signs: its keys and values are still read as written,
    // never passed over for their defaults. (The number after "dword:" is
    // its digits alone: a blank there makes it one its reader refuses.)
    const std::string bom = "\xEF\xBB\xBF";
    std::istringstream in(text.compare(0, bom.size(), bom) == 0 ? text.substr(bom.size()) : text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        while (!line.empty() && is_blank(line.back())) line.pop_back();
        line.erase(0, skip_blanks(line, 0));
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            tree.emplace_back(line.substr(1, line.size() - 2), Values{});
            continue;
        }
        if (tree.empty() || line.empty() || line[0] != '"') continue;
        std::size_t pos = 0;
        std::string name;
        if (!unquote(line, pos, name)) continue;
        pos = skip_blanks(line, pos);
        if (pos >= line.size() || line[pos] != '=') continue;
        pos = skip_blanks(line, pos + 1);
        RegistryValue value;
        if (line.compare(pos, 6, "dword:") == 0) {
            value.type = RegistryValue::Type::Dword;
            const std::string digits = line.substr(pos + 6);
            value.malformed = digits.empty() || digits.size() > 8 ||
                              digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos;
            if (value.malformed) {
                value.text = digits;
            } else {
                value.dword = static_cast<std::uint32_t>(std::strtoul(digits.c_str(), nullptr, 16));
            }
        } else if (pos < line.size() && line[pos] == '"') {
            if (!unquote(line, pos, value.text)) continue;
        } else {
            continue;
        }
        tree.back().second.emplace_back(name, value);
    }
    return tree;
}

// The last tree read of each root, with the identity of the file it came
// from: a program opens its keys one by one, many of them as it starts, and
// each open would read and parse the whole file again. A save puts a new file
// under the name, so a file of the same identity still holds the same tree.
struct ReadRoot {
    std::string path;
    FileIdentity identity;
    std::shared_ptr<const Tree> tree;
};

std::mutex g_read_mutex;
ReadRoot g_read[3];

// A file written within this time before it was read may be written again in
// place without its times telling (they move in coarse steps): its tree is not
// kept.
constexpr std::int64_t SETTLED_NS = 200'000'000;

std::int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The root's tree as its file holds it now (empty when there is none).
std::shared_ptr<const Tree> read_tree(RegistryRoot root) {
    const std::string path = registry_file(root);
    const FileIdentity identity = file_identity(path);
    if (!identity.exists) return std::make_shared<const Tree>();
    ReadRoot& kept = g_read[static_cast<int>(root)];
    {
        const std::lock_guard<std::mutex> lock(g_read_mutex);
        if (kept.tree && kept.path == path && kept.identity == identity) return kept.tree;
    }
    const std::int64_t read_at = now_ns();
    std::string text;
    if (!read_whole_file(path, text)) return std::make_shared<const Tree>();
    auto tree = std::make_shared<const Tree>(parse(text));
    // Kept only when the file read is the one whose identity was taken.
    if (file_identity(path) == identity && read_at - identity.modified_ns > SETTLED_NS) {
        const std::lock_guard<std::mutex> lock(g_read_mutex);
        kept = ReadRoot{path, identity, tree};
    }
    return tree;
}

// A copy of the root's tree to change and save.
Tree load(RegistryRoot root) { return *read_tree(root); }

std::string file_text(const Tree& tree) {
    std::string out;
    for (const auto& [key, values] : tree) {
        out += "[" + key + "]\n";
        for (const auto& [name, value] : values) {
            out += quote(name) + "=";
            if (value.type == RegistryValue::Type::Dword && value.malformed) {
                out += "dword:" + value.text;
            } else if (value.type == RegistryValue::Type::Dword) {
                char buf[16];
                std::snprintf(buf, sizeof buf, "dword:%08x", value.dword);
                out += buf;
            } else {
                out += quote(value.text);
            }
            out += "\n";
        }
        out += "\n";
    }
    return out;
}

bool has_line_break(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

// What of the tree its file cannot hold: a key, a name or a text with a line
// break in it would be read back as other lines. Empty when all is well.
std::string unwritable_part(const Tree& tree) {
    for (const auto& [key, values] : tree) {
        if (has_line_break(key)) return "the key \"" + key + "\" holds a line break";
        for (const auto& [name, value] : values)
            if (has_line_break(name) || (value.type == RegistryValue::Type::String && has_line_break(value.text)))
                return "the value \"" + name + "\" of the key \"" + key + "\" holds a line break";
    }
    return {};
}

// Saves the tree when it differs from the one it was made from: a change
// that changes nothing writes nothing.
bool save(RegistryRoot root, const Tree& before, const Tree& tree, std::string* problem = nullptr) {
    if (const std::string part = unwritable_part(tree); !part.empty()) {
        if (problem) *problem = part + ", which the registry file " + registry_file(root) + " cannot hold";
        return false;
    }
    const std::string text = file_text(tree);
    if (text == file_text(before) && file_identity(registry_file(root)).exists) return true;
    if (write_whole_file(registry_file(root), text)) return true;
    if (problem) *problem = "cannot write " + registry_file(root) + ": " + last_file_problem();
    return false;
}

// Holds a root's file for one read-modify-write, against other processes
// too; the reason is shown when another program keeps it too long.
class RootUpdate {
public:
    explicit RootUpdate(RegistryRoot root) {
        const std::string path = registry_file(root);
        const auto slash = path.rfind('/');
        if (slash != std::string::npos && slash > 0) make_folders(path.substr(0, slash));
        m_lock.emplace(path);
        if (!m_lock->held()) message_box(m_lock->problem(), {}, MessageIcon::Stop);
    }
    bool held() const { return m_lock->held(); }

private:
    std::optional<UpdateLock> m_lock;
};

template <typename T>
auto find_key(T& tree, const std::string& path) {
    const std::string wanted = lower(path);
    return std::find_if(tree.begin(), tree.end(), [&](const auto& k) { return lower(k.first) == wanted; });
}

Values& key_values(Tree& tree, const std::string& path) {
    auto key = find_key(tree, path);
    if (key == tree.end()) key = tree.insert(tree.end(), {path, Values{}});
    return key->second;
}

Values& set_value(Tree& tree, const std::string& path, const std::string& name, const RegistryValue& value) {
    Values& values = key_values(tree, path);
    const std::string wanted = lower(name);
    auto it = std::find_if(values.begin(), values.end(), [&](const auto& v) { return lower(v.first) == wanted; });
    if (it == values.end()) {
        values.emplace_back(name, value);
    } else {
        it->second = value;
    }
    return values;
}

// Takes the key and the keys below it out of the tree; false when there were none.
bool remove_tree(Tree& tree, const std::string& key) {
    const std::string wanted = lower(key);
    const std::string below = wanted + "\\";
    const auto gone = std::remove_if(tree.begin(), tree.end(), [&](const auto& k) {
        const std::string name = lower(k.first);
        return name == wanted || name.compare(0, below.size(), below) == 0;
    });
    if (gone == tree.end()) return false;
    tree.erase(gone, tree.end());
    return true;
}

}  // namespace

std::string registry_file(RegistryRoot root) {
    const char* variable = root == RegistryRoot::CurrentUser    ? "ZEK_REGISTRY_USER"
                           : root == RegistryRoot::LocalMachine ? "ZEK_REGISTRY_MACHINE"
                                                                : "ZEK_REGISTRY_CLASSES";
    if (const char* file = std::getenv(variable); file && *file) return file;
    if (root == RegistryRoot::CurrentUser) return config_folder() + "/registry-user.txt";
    const std::string etc = program_folder() + "/../etc/";
    return etc + (root == RegistryRoot::LocalMachine ? "registry-machine.txt" : "registry-classes.txt");
}

bool RegistryKey::open(RegistryRoot root, const std::string& path) {
    const std::shared_ptr<const Tree> tree = read_tree(root);
    auto key = find_key(*tree, path);
    if (key == tree->end()) return false;
    m_root = root;
    m_path = key->first;
    m_values = key->second;
    return true;
}

bool RegistryKey::create(RegistryRoot root, const std::string& path) {
    if (open(root, path)) return true;
    const RootUpdate update(root);
    if (!update.held()) return false;
    Tree tree = load(root);
    if (auto key = find_key(tree, path); key != tree.end()) {
        // Made by another program meanwhile.
        m_root = root;
        m_path = key->first;
        m_values = key->second;
        return true;
    }
    const Tree before = tree;
    tree.emplace_back(path, Values{});
    if (!save(root, before, tree)) return false;
    m_root = root;
    m_path = path;
    m_values.clear();
    return true;
}

std::optional<RegistryValue> RegistryKey::value(const std::string& name) const {
    const std::string wanted = lower(name);
    for (const auto& [n, v] : m_values)
        if (lower(n) == wanted) return v;
    return std::nullopt;
}

bool RegistryKey::set(const std::string& name, const RegistryValue& value) {
    const RootUpdate update(m_root);
    if (!update.held()) return false;
    Tree tree = load(m_root);
    const Tree before = tree;
    Values& values = set_value(tree, m_path, name, value);
    if (!save(m_root, before, tree)) return false;
    m_values = values;
    return true;
}

bool RegistryKey::set_dword(const std::string& name, std::uint32_t value) {
    RegistryValue v;
    v.type = RegistryValue::Type::Dword;
    v.dword = value;
    return set(name, v);
}

bool RegistryKey::set_string(const std::string& name, const std::string& value) {
    RegistryValue v;
    v.text = value;
    return set(name, v);
}

bool registry_key_exists(RegistryRoot root, const std::string& key) {
    RegistryKey k;
    return k.open(root, key);
}

std::optional<std::string> registry_get_string(RegistryRoot root, const std::string& key, const std::string& value) {
    RegistryKey k;
    if (!k.open(root, key)) return std::nullopt;
    const std::optional<RegistryValue> v = k.value(value);
    if (!v || v->type != RegistryValue::Type::String) return std::nullopt;
    return v->text;
}

bool registry_set_string(RegistryRoot root, const std::string& key, const std::string& value, const std::string& text) {
    RegistryKey k;
    return k.create(root, key) && k.set_string(value, text);
}

std::vector<std::string> registry_subkeys(RegistryRoot root, const std::string& key) {
    const std::string below = lower(key) + "\\";
    std::vector<std::string> names;
    std::vector<std::string> seen;
    const std::shared_ptr<const Tree> tree = read_tree(root);
    for (const auto& [path, values] : *tree) {
        if (path.size() <= below.size() || lower(path.substr(0, below.size())) != below) continue;
        // A deeper key names its parent too, even when the parent has no line
        // of its own.
        const std::string name = path.substr(below.size(), path.find('\\', below.size()) - below.size());
        if (name.empty() || std::find(seen.begin(), seen.end(), lower(name)) != seen.end()) continue;
        seen.push_back(lower(name));
        names.push_back(name);
    }
    return names;
}

bool registry_delete_tree(RegistryRoot root, const std::string& key) {
    const RootUpdate update(root);
    if (!update.held()) return false;
    Tree tree = load(root);
    const Tree before = tree;
    return !remove_tree(tree, key) || save(root, before, tree);
}

void RegistryChanges::create_key(const std::string& key) {
    m_changes.push_back({Change::Kind::CreateKey, key, {}, {}});
}

void RegistryChanges::set_string(const std::string& key, const std::string& name, const std::string& text) {
    RegistryValue value;
    value.text = text;
    m_changes.push_back({Change::Kind::Set, key, name, value});
}

void RegistryChanges::set_dword(const std::string& key, const std::string& name, std::uint32_t value) {
    RegistryValue v;
    v.type = RegistryValue::Type::Dword;
    v.dword = value;
    m_changes.push_back({Change::Kind::Set, key, name, v});
}

void RegistryChanges::delete_tree(const std::string& key) {
    m_changes.push_back({Change::Kind::DeleteTree, key, {}, {}});
}

bool RegistryChanges::commit(std::string* problem) {
    const std::string file = registry_file(m_root);
    const auto slash = file.rfind('/');
    if (slash != std::string::npos && slash > 0) make_folders(file.substr(0, slash));
    const UpdateLock lock(file);
    if (!lock.held()) {
        if (problem)
            *problem = lock.problem();
        else
            message_box(lock.problem(), {}, MessageIcon::Stop);
        return false;
    }
    Tree tree = load(m_root);
    const Tree before = tree;
    for (const Change& change : m_changes) {
        switch (change.kind) {
        case Change::Kind::CreateKey: key_values(tree, change.key); break;
        case Change::Kind::Set: set_value(tree, change.key, change.name, change.value); break;
        case Change::Kind::DeleteTree: remove_tree(tree, change.key); break;
        }
    }
    std::string why;
    if (!save(m_root, before, tree, &why)) {
        if (problem) *problem = why;
        return false;
    }
    m_changes.clear();
    return true;
}

}  // namespace platform
