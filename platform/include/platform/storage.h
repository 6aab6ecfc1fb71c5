// Compound files (structured storage): a root storage holding named streams
// and named sub-storages, each sub-storage stamped with a class id. Other tools
// can list such a file; our documents and the components' saved states live in
// them.
//
// A file is read whole into a Storage tree and written whole from one. Saving
// goes to a temporary file in the target's folder that is renamed over the
// target only when it is complete, so a failed save leaves the old file as it
// was. Errors of the underlying library come back as StorageError with our own
// message naming the file.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace platform {

class StorageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A 16-byte class identifier, kept in the byte order the compound file stores
// (the first three fields little-endian), written as text in the registry form
// "{C7032FE8-616A-11D5-894E-0002E3044BA9}".
struct ClassId {
    std::array<std::uint8_t, 16> bytes{};

    // Parses the registry form (braces required, hex digits of either case);
    // false for anything else, leaving *out unchanged.
    static bool parse(const std::string& text, ClassId* out);
    // The registry form, upper-case hex digits.
    std::string text() const;
    bool is_null() const;

    friend bool operator==(const ClassId&, const ClassId&) = default;
};

// One storage of a compound file: its class id, its streams and its
// sub-storages, each in the order they were added (or, when read, in the order
// the file lists them). Names are compared exactly.
class Storage {
public:
    Storage() = default;
    Storage(const Storage& other);
    Storage& operator=(const Storage& other);
    Storage(Storage&&) noexcept = default;
    Storage& operator=(Storage&&) noexcept = default;

    const ClassId& class_id() const { return m_class_id; }
    void set_class_id(const ClassId& id) { m_class_id = id; }

    // The stream's bytes, or nullptr when there is no stream of that name.
    const std::string* stream(const std::string& name) const;
    // Creates the stream (or replaces its contents) and returns it for writing.
    std::string& create_stream(const std::string& name);
    bool remove_stream(const std::string& name);

    // The sub-storage, or nullptr when there is none of that name.
    const Storage* storage(const std::string& name) const;
    Storage* storage(const std::string& name);
    // Creates an empty sub-storage (an existing one of that name is emptied).
    Storage& create_storage(const std::string& name);
    bool remove_storage(const std::string& name);

    const std::vector<std::pair<std::string, std::string>>& streams() const { return m_streams; }
    const std::vector<std::pair<std::string, std::unique_ptr<Storage>>>& storages() const { return m_storages; }

private:
    ClassId m_class_id;
    std::vector<std::pair<std::string, std::string>> m_streams;
    std::vector<std::pair<std::string, std::unique_ptr<Storage>>> m_storages;
};

// Largest compound file load_compound_file reads (a flowchart is far smaller).
inline constexpr std::int64_t MAX_COMPOUND_FILE_BYTES = 256LL * 1024 * 1024;

// Reads the whole compound file into a tree. Throws StorageError when the file
// is missing, unreadable, larger than the limit or not a compound file.
Storage load_compound_file(const std::string& path);

// Writes the tree as a compound file: first to a temporary file in the same
// folder, then renamed over path. Throws StorageError (the file at path is then
// untouched and no temporary file is left) when anything fails, including a
// stream or storage name that a compound file cannot hold (empty, longer than
// 31 characters, or containing '/', '\\', ':' or '!').
void save_compound_file(const std::string& path, const Storage& root);

// True when the file begins with the compound file signature.
bool is_compound_file(const std::string& path);

}  // namespace platform
