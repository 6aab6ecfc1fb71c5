#include "platform/storage.h"

#include "platform/file.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-input.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-output.h>

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

// The compound file signature, the first eight bytes of every such file.
constexpr unsigned char SIGNATURE[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// Longest element name a compound file directory entry holds.
constexpr std::size_t MAX_ELEMENT_NAME = 31;

// Deeper storages than this are refused when reading: no flowchart nests, and
// a crafted file must not run the reader out of stack.
constexpr int MAX_DEPTH = 32;

// Owns one GObject reference.
template <typename T>
struct GRef {
    T* p = nullptr;
    GRef() = default;
    explicit GRef(T* q) : p(q) {}
    ~GRef() {
        if (p) g_object_unref(p);
    }
    GRef(const GRef&) = delete;
    GRef& operator=(const GRef&) = delete;
};

// libgsf reports a damaged file with critical log lines as well as with its
// results; the results are what we go by, and the user gets our message, so
// those lines are not written to standard error.
void quiet_library_log(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

void silence_library_log_once() {
    static const bool done = [] {
        for (const char* domain : {"libgsf", "libgsf:msole", "libgsf:utils"})
            g_log_set_handler(domain,
                              static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING |
                                                          G_LOG_LEVEL_MESSAGE | G_LOG_FLAG_FATAL |
                                                          G_LOG_FLAG_RECURSION),
                              quiet_library_log, nullptr);
        return true;
    }();
    (void)done;
}

std::string take_message(GError* err, const char* fallback) {
    std::string text = err && err->message ? err->message : fallback;
    if (err) g_error_free(err);
    return text;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void check_name(const std::string& path, const std::string& name) {
    bool bad = name.empty() || name.size() > MAX_ELEMENT_NAME || name.find_first_of("/\\:!") != std::string::npos;
    if (bad) throw StorageError("Cannot save " + path + ": \"" + name + "\" is not a valid stream or storage name.");
}

template <typename Entry>
auto find_entry(std::vector<Entry>& list, const std::string& name) {
    return std::find_if(list.begin(), list.end(), [&](const Entry& e) { return e.first == name; });
}
template <typename Entry>
auto find_entry(const std::vector<Entry>& list, const std::string& name) {
    return std::find_if(list.begin(), list.end(), [&](const Entry& e) { return e.first == name; });
}

// ---- reading ----

void read_storage(const std::string& path, GsfInfile* in, Storage& into, int depth) {
    if (depth > MAX_DEPTH) throw StorageError("Cannot read " + path + ": its storages nest too deeply.");
    if (GSF_IS_INFILE_MSOLE(in)) {
        ClassId id;
        if (gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(in), id.bytes.data())) into.set_class_id(id);
    }
    int count = gsf_infile_num_children(in);
    for (int i = 0; i < count; ++i) {
        const char* raw_name = gsf_infile_name_by_index(in, i);
        std::string name = raw_name ? raw_name : "";
        GRef<GsfInput> child(gsf_infile_child_by_index(in, i));
        if (!child.p) throw StorageError("Cannot read " + path + ": element \"" + name + "\" is damaged.");
        if (GSF_IS_INFILE(child.p) && gsf_infile_num_children(GSF_INFILE(child.p)) >= 0) {
            read_storage(path, GSF_INFILE(child.p), into.create_storage(name), depth + 1);
            continue;
        }
        gsf_off_t size = gsf_input_size(child.p);
        if (size < 0 || size > MAX_COMPOUND_FILE_BYTES)
            throw StorageError("Cannot read " + path + ": stream \"" + name + "\" is damaged.");
        std::string& bytes = into.create_stream(name);
        bytes.resize(static_cast<std::size_t>(size));
        if (size > 0 && !gsf_input_read(child.p, static_cast<size_t>(size), reinterpret_cast<guint8*>(bytes.data())))
            throw StorageError("Cannot read " + path + ": stream \"" + name + "\" is truncated.");
    }
}

// ---- writing ----

void write_storage(const std::string& path, GsfOutfile* out, const Storage& from) {
    for (const auto& [name, bytes] : from.streams()) {
        check_name(path, name);
        GRef<GsfOutput> child(gsf_outfile_new_child(out, name.c_str(), FALSE));
        if (!child.p) throw StorageError("Cannot save " + path + ": stream \"" + name + "\" cannot be created.");
        bool ok =
            bytes.empty() || gsf_output_write(child.p, bytes.size(), reinterpret_cast<const guint8*>(bytes.data()));
        ok = gsf_output_close(child.p) && ok;
        if (!ok) throw StorageError("Cannot save " + path + ": stream \"" + name + "\" cannot be written.");
    }
    for (const auto& [name, sub] : from.storages()) {
        check_name(path, name);
        GRef<GsfOutput> child(gsf_outfile_new_child(out, name.c_str(), TRUE));
        if (!child.p || !GSF_IS_OUTFILE_MSOLE(child.p))
            throw StorageError("Cannot save " + path + ": storage \"" + name + "\" cannot be created.");
        if (!sub->class_id().is_null())
            gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(child.p), sub->class_id().bytes.data());
        write_storage(path, GSF_OUTFILE(child.p), *sub);
        if (!gsf_output_close(child.p))
            throw StorageError("Cannot save " + path + ": storage \"" + name + "\" cannot be written.");
    }
}

}  // namespace

// ---- ClassId ----

bool ClassId::parse(const std::string& text, ClassId* out) {
    // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
    if (text.size() != 38 || text.front() != '{' || text.back() != '}') return false;
    static const int dashes[] = {9, 14, 19, 24};
    std::string hex;
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        if (std::find(std::begin(dashes), std::end(dashes), static_cast<int>(i)) != std::end(dashes)) {
            if (text[i] != '-') return false;
            continue;
        }
        if (hex_digit(text[i]) < 0) return false;
        hex += text[i];
    }
    std::array<std::uint8_t, 16> big{};
    for (std::size_t k = 0; k < 16; ++k)
        big[k] = static_cast<std::uint8_t>(hex_digit(hex[2 * k]) * 16 + hex_digit(hex[2 * k + 1]));
    ClassId id;
    // The first field (4 bytes) and the next two (2 bytes each) are stored
    // little-endian; the last eight bytes as written.
    static const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    for (int k = 0; k < 16; ++k) id.bytes[static_cast<std::size_t>(k)] = big[static_cast<std::size_t>(order[k])];
    *out = id;
    return true;
}

std::string ClassId::text() const {
    static const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    static const char digits[] = "0123456789ABCDEF";
    std::string s = "{";
    for (int k = 0; k < 16; ++k) {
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
    for (const auto& [name, sub] : other.m_storages) m_storages.emplace_back(name, std::make_unique<Storage>(*sub));
}

Storage& Storage::operator=(const Storage& other) {
    if (this != &other) {
        Storage copy(other);
        *this = std::move(copy);
    }
    return *this;
}

const std::string* Storage::stream(const std::string& name) const {
    auto it = find_entry(m_streams, name);
    return it == m_streams.end() ? nullptr : &it->second;
}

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

const Storage* Storage::storage(const std::string& name) const {
    auto it = find_entry(m_storages, name);
    return it == m_storages.end() ? nullptr : it->second.get();
}

Storage* Storage::storage(const std::string& name) {
    auto it = find_entry(m_storages, name);
    return it == m_storages.end() ? nullptr : it->second.get();
}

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

// ---- files ----

bool is_compound_file(const std::string& path) {
    File f;
    if (!f.open(path, File::Mode::Read)) return false;
    unsigned char head[8];
    return f.read(head, sizeof head) == static_cast<std::int64_t>(sizeof head) &&
           std::memcmp(head, SIGNATURE, sizeof head) == 0;
}

Storage load_compound_file(const std::string& path) {
    silence_library_log_once();
    std::string bytes;
    switch (read_regular_file(path, bytes, MAX_COMPOUND_FILE_BYTES)) {
    case ReadResult::Ok: break;
    case ReadResult::Missing: throw StorageError("Cannot open " + path + ": the file does not exist.");
    case ReadResult::NotRegular: throw StorageError("Cannot open " + path + ": it is not an ordinary file.");
    case ReadResult::TooLarge: throw StorageError("Cannot open " + path + ": the file is too large.");
    case ReadResult::Failed: throw StorageError("Cannot open " + path + ": the file cannot be read.");
    }
    if (bytes.size() < sizeof SIGNATURE || std::memcmp(bytes.data(), SIGNATURE, sizeof SIGNATURE) != 0)
        throw StorageError("Cannot open " + path + ": it is not a compound file.");
    GRef<GsfInput> input(gsf_input_memory_new(reinterpret_cast<const guint8*>(bytes.data()),
                                              static_cast<gsf_off_t>(bytes.size()), FALSE));
    if (!input.p) throw StorageError("Cannot open " + path + ": out of memory.");
    GError* err = nullptr;
    GRef<GsfInfile> ole(gsf_infile_msole_new(input.p, &err));
    if (!ole.p) throw StorageError("Cannot open " + path + ": " + take_message(err, "not a valid compound file") + ".");
    if (err) g_error_free(err);
    Storage root;
    read_storage(path, ole.p, root, 0);
    return root;
}

void save_compound_file(const std::string& path, const Storage& root) {
    silence_library_log_once();
    GRef<GsfOutput> memory(gsf_output_memory_new());
    if (!memory.p) throw StorageError("Cannot save " + path + ": out of memory.");
    {
        GRef<GsfOutfile> ole(gsf_outfile_msole_new(memory.p));
        if (!ole.p) throw StorageError("Cannot save " + path + ": the compound file cannot be started.");
        if (!root.class_id().is_null())
            gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(ole.p), root.class_id().bytes.data());
        try {
            write_storage(path, ole.p, root);
        } catch (...) {
            gsf_output_close(GSF_OUTPUT(ole.p));
            throw;
        }
        if (!gsf_output_close(GSF_OUTPUT(ole.p)))
            throw StorageError("Cannot save " + path + ": the compound file cannot be completed.");
    }
    // Closing the compound file closes the memory output under it too.
    if (!gsf_output_is_closed(memory.p)) gsf_output_close(memory.p);
    const guint8* data = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(memory.p));
    gsf_off_t size = gsf_output_size(memory.p);
    if (!data || size <= 0) throw StorageError("Cannot save " + path + ": the compound file is empty.");
    std::string bytes(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size));
    if (!write_whole_file(path, bytes)) throw StorageError("Cannot save " + path + ": the file cannot be written.");
}

}  // namespace platform
