// Compound files as trees (class ids, storages and streams), and the reading
// and writing of the files, which libgsf does: its library and GLib's come in
// libzek_platform_storage.so, loaded on the first file read or written, so
// that a program starts without them.
#include "platform/storage.h"

#include "platform/file.h"
#include "platform/plugin.h"
#include "storage_entries.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

// The compound file signature, the first eight bytes of every such file.
constexpr unsigned char SIGNATURE[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// Gives 0 to 15 for either letter case, so 'b' and 'B' are both 11, and -1 for anything else.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Linear search for the first entry with exactly this name; upper and lower case differ.
template <typename Entry>
auto find_entry(std::vector<Entry>& list, const std::string& name) {
    return std::find_if(list.begin(), list.end(), [&](const Entry& e) { return e.first == name; });
}
template <typename Entry>
auto find_entry(const std::vector<Entry>& list, const std::string& name) {
    return std::find_if(list.begin(), list.end(), [&](const Entry& e) { return e.first == name; });
}

// The entries of libzek_platform_storage.so, which stands beside this
// library (or the program that carries the layer); null with the reason when
// it cannot be loaded.
struct CompoundFileEntries {
    LoadCompoundFile load = nullptr;
    SaveCompoundFile save = nullptr;
    // Also set when the library opens but lacks an entry. The other pointer may still be good
    // then, so callers test the one they need.
    std::string problem;
};

// The lookup runs once, on the first call, and its result is kept, failure included: a library
// that could not be loaded is not tried again in this process.
const CompoundFileEntries& compound_file_entries() {
    static const CompoundFileEntries entries = [] {
        CompoundFileEntries found;
        // Kept loaded to the end: GLib keeps state of its own once started.
        static PluginLibrary library;
        // The address of this very function tells which binary contains it. Cutting at the last
        // slash gives the folder: "/opt/lib/a.so" becomes "/opt/lib".
        std::string folder = library_path_of(reinterpret_cast<const void*>(&compound_file_entries));
        folder = folder.substr(0, folder.rfind('/'));
        if (!library.open(STORAGE_LIBRARY, folder, PluginLibrary::Unload::AtExit)) {
            found.problem = library.problem();
            return found;
        }
        found.load = reinterpret_cast<LoadCompoundFile>(library.symbol(LOAD_COMPOUND_FILE_ENTRY));
        found.save = reinterpret_cast<SaveCompoundFile>(library.symbol(SAVE_COMPOUND_FILE_ENTRY));
        if (!found.load || !found.save) found.problem = std::string(STORAGE_LIBRARY) + " lacks its entries";
        return found;
    }();
    return entries;
}

}  // namespace

// ---- ClassId ----

bool ClassId::parse(const std::string& text, ClassId* out) {
    // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
    if (text.size() != 38 || text.front() != '{' || text.back() != '}') return false;
    // Indexes into the text with its opening brace: eight digits at 1 to 8, a dash at 9, four
    // digits at 10 to 13, a dash at 14, and so on.
    static const int dashes[] = {9, 14, 19, 24};
    std::string hex;
    // Skips both braces. With 38 characters, two braces and four dashes leave exactly 32 digits,
    // which the 16 byte pairs below rely on.
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        if (std::find(std::begin(dashes), std::end(dashes), static_cast<int>(i)) != std::end(dashes)) {
            if (text[i] != '-') return false;
            continue;
        }
        if (hex_digit(text[i]) < 0) return false;
        hex += text[i];
    }
    std::array<std::uint8_t, 16> big{};
    // Two digits make a byte, the high one first: "7F" is 7 * 16 + 15 = 127.
    for (std::size_t k = 0; k < 16; ++k)
        big[k] = static_cast<std::uint8_t>(hex_digit(hex[2 * k]) * 16 + hex_digit(hex[2 * k + 1]));
    ClassId id;
    // The first field (4 bytes) and the next two (2 bytes each) are stored
    // little-endian; the last eight bytes as written.
    static const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    // "{01020304-0506-0708-..." is stored as 04 03 02 01 06 05 08 07. `*out` is written only after
    // the whole text has passed, so a refused text leaves it unchanged.
    for (int k = 0; k < 16; ++k) id.bytes[static_cast<std::size_t>(k)] = big[static_cast<std::size_t>(order[k])];
    *out = id;
    return true;
}

// The table from parse() serves here too because it is its own inverse: swapping the bytes twice
// restores them. Letters come out in upper case, whatever case was parsed.
std::string ClassId::text() const {
    static const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    static const char digits[] = "0123456789ABCDEF";
    std::string s = "{";
    for (int k = 0; k < 16; ++k) {
        // Dashes fall after 4, 6, 8 and 10 bytes, as in the text form parse() takes.
        if (k == 4 || k == 6 || k == 8 || k == 10) s += '-';
        std::uint8_t b = bytes[static_cast<std::size_t>(order[k])];
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s + "}";
}

bool ClassId::is_null() const {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

// ---- Storage ----

Storage::Storage(const Storage& other) : m_class_id(other.m_class_id), m_streams(other.m_streams) {
    // Substorages are held by unique_ptr, so each is cloned by this same constructor, down the
    // whole tree.
    for (const auto& [name, sub] : other.m_storages) m_storages.emplace_back(name, std::make_unique<Storage>(*sub));
}

Storage& Storage::operator=(const Storage& other) {
    if (this != &other) {
        // The copy is complete before anything here changes, so a failed allocation leaves this
        // tree intact and `other` may be one of its own substorages. The next line needs the move
        // assignment; with only this operator it would call itself without end.
        Storage copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// Null means no such stream; an empty stream gives a pointer to an empty string. Adding or
// removing streams can invalidate the pointer.
const std::string* Storage::stream(const std::string& name) const {
    auto it = find_entry(m_streams, name);
    return it == m_streams.end() ? nullptr : &it->second;
}

// An existing stream is emptied and reused, so names stay unique. The reference holds only until
// the list of streams changes.
std::string& Storage::create_stream(const std::string& name) {
    auto it = find_entry(m_streams, name);
    if (it != m_streams.end()) {
        it->second.clear();
        return it->second;
    }
    m_streams.emplace_back(name, std::string());
    return m_streams.back().second;
}

bool Storage::remove_stream(const std::string& name) {
    auto it = find_entry(m_streams, name);
    if (it == m_streams.end()) return false;
    m_streams.erase(it);
    return true;
}

// Each substorage has its own allocation, so the pointer stays good while others are added;
// removing this one ends it.
const Storage* Storage::storage(const std::string& name) const {
    auto it = find_entry(m_storages, name);
    return it == m_storages.end() ? nullptr : it->second.get();
}

Storage* Storage::storage(const std::string& name) {
    auto it = find_entry(m_storages, name);
    return it == m_storages.end() ? nullptr : it->second.get();
}

// An existing storage loses its class id and contents but keeps its address; pointers to what was
// inside it are no longer valid.
Storage& Storage::create_storage(const std::string& name) {
    auto it = find_entry(m_storages, name);
    if (it != m_storages.end()) {
        *it->second = Storage();
        return *it->second;
    }
    m_storages.emplace_back(name, std::make_unique<Storage>());
    return *m_storages.back().second;
}

bool Storage::remove_storage(const std::string& name) {
    auto it = find_entry(m_storages, name);
    if (it == m_storages.end()) return false;
    m_storages.erase(it);
    return true;
}

// Looks at the signature alone and does not load the storage library. A file that cannot be opened
// or has fewer than eight bytes gives false; true does not promise that the file will load.
bool is_compound_file(const std::string& path) {
    File f;
    if (!f.open(path, File::Mode::Read)) return false;
    unsigned char head[8];
    return f.read(head, sizeof head) == static_cast<std::int64_t>(sizeof head) &&
           std::memcmp(head, SIGNATURE, sizeof head) == 0;
}

Storage load_compound_file(const std::string& path) {
    const CompoundFileEntries& entries = compound_file_entries();
    if (!entries.load)
        throw StorageError("Cannot open " + path + ": compound files cannot be read (" + entries.problem + ").");
    // Filled in place by the library; if that throws, the partly read tree is dropped and the
    // caller gets none.
    Storage root;
    entries.load(path, root);
    return root;
}

void save_compound_file(const std::string& path, const Storage& root) {
    const CompoundFileEntries& entries = compound_file_entries();
    if (!entries.save)
        throw StorageError("Cannot save " + path + ": compound files cannot be written (" + entries.problem + ").");
    entries.save(path, root);
}

}  // namespace platform
