// The flowchart's serialisation archive: the byte encoding of the "MAIN"
// stream, of exported macro files and of the icon clipboard block.
//
// Everything is little-endian. Texts carry a length prefix (one byte below
// 255, else 255 and 16 bits below 65534, else 255, 65535 and 32 bits); counts
// are 16 bits, or 65535 and 32 bits; objects are written behind a 16-bit tag
// (0 none, 65535 a new class with schema and name, 32768 + index a class seen
// before, a smaller index an object seen before, 32767 a 32-bit tag of the
// same meaning). Indices start at 1 and count every new class and every new
// object of one archive.
//
// Reading trusts nothing: every length and count is checked against the bytes
// left, only classes of the registry can be made, and any fault raises
// ArchiveError with a message naming the offset and what was wrong.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <vector>

class Archive;

// A damaged or foreign archive; what() says where and what.
class ArchiveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A class whose objects the archive writes behind a class tag and makes again
// by name when reading.
class KVObject {
public:
    KVObject() = default;
    KVObject(const KVObject&) = default;
    KVObject& operator=(const KVObject&) = default;
    virtual ~KVObject() = default;
    // The run-time class name that the archive stores (part of the format).
    virtual const char* get_class_name() const = 0;
    // Writes or reads the object's own record, by ar.is_storing().
    virtual void Serialize(Archive& ar) = 0;
};

using ObjectFactory = std::function<std::unique_ptr<KVObject>()>;

// Run-time class names and how to make an object of each.
class ClassRegistry {
public:
    // Registering a name again replaces its factory.
    void Register(std::string name, ObjectFactory factory);
    // Null for a name that is not registered.
    const ObjectFactory* Find(std::string_view name) const;
    bool has(std::string_view name) const { return Find(name) != nullptr; }

private:
    std::map<std::string, ObjectFactory, std::less<>> m_factories;
};

// The model's classes: the flowline, operands, variables, calculation lines
// and every icon kind's class (register_icon_classes). Other stored classes
// (the document's component entry) register into it as well.
ClassRegistry& model_classes();

// Registers every icon kind's class into the archive registry and its insert
// commands into the icon factory table (command.h).
void register_icon_classes(ClassRegistry& classes);

// The format version written today; readers of clipboard blocks and macro
// files read with it too. Older files give their own (7 to 10).
inline constexpr int CURRENT_FORMAT_VERSION = 10;

class Archive {
public:
    // An archive that writes into its own growing buffer.
    static Archive for_writing(int version = CURRENT_FORMAT_VERSION, const ClassRegistry& classes = model_classes());
    // An archive that reads the bytes (copied) with the given format version.
    static Archive for_reading(std::vector<std::uint8_t> bytes, int version = CURRENT_FORMAT_VERSION,
                               const ClassRegistry& classes = model_classes());

    Archive(Archive&&) noexcept;
    Archive& operator=(Archive&&) noexcept;
    ~Archive();

    bool is_storing() const { return m_storing; }
    bool is_loading() const { return !m_storing; }

    // The format version of the data: records that changed between versions
    // consult it while reading. The document sets it from its header.
    int version() const { return m_version; }
    void set_version(int version) { m_version = version; }

    // Writing.
    void write_u8(std::uint8_t value);
    void write_u16(std::uint16_t value);
    void write_u32(std::uint32_t value);
    void write_i32(std::int32_t value) { write_u32(static_cast<std::uint32_t>(value)); }
    void write_flag(bool value) { write_u32(value ? 1u : 0u); }
    void write_bytes(const void* data, std::size_t size);
    void write_string(std::string_view text);
    void write_count(std::size_t count);
    // Null writes the tag 0; an object written before writes its index.
    // Objects are told apart by their address, so every object written must
    // live as long as the archive.
    void WriteObject(const KVObject* object);

    // Reading; every one raises ArchiveError when the bytes run out.
    std::uint8_t read_u8();
    std::uint16_t read_u16();
    std::uint32_t read_u32();
    std::int32_t read_i32() { return static_cast<std::int32_t>(read_u32()); }
    // Any non-zero value is true.
    bool read_flag() { return read_u32() != 0; }
    void read_bytes(void* data, std::size_t size);
    // A wide text is converted to 8-bit text; characters above 255 become '?'.
    std::string read_string();
    // Refused when count * smallest_element bytes are not left.
    std::size_t ReadCount(std::size_t smallest_element = 1);
    // Null for the tag 0. A class outside the registry, a schema other than 1
    // and a reference to an object read before are refused.
    std::unique_ptr<KVObject> read_object();
    // As read_object, refusing an object of another class than T.
    template <class T>
    std::unique_ptr<T> read_object_as();

    // Both directions: one Serialize per record serves writing and reading.
    void exchange(std::string& text) { m_storing ? write_string(text) : void(text = read_string()); }
    void exchange(std::int32_t& value) { m_storing ? write_i32(value) : void(value = read_i32()); }
    void exchange_flag(bool& value) { m_storing ? write_flag(value) : void(value = read_flag()); }

    // A list of objects: the count, then each element. Elements must not be
    // null; reading refuses null elements and objects of other classes.
    template <class Container>
    void write_object_list(const Container& objects);
    template <class T, class Container>
    void read_object_list(Container& objects);
    template <class T, class Container>
    void serialize_object_list(Container& objects) {
        if (m_storing) {
            write_object_list(objects);
        } else {
            read_object_list<T>(objects);
        }
    }

    // The bytes written so far (writing) or all the bytes (reading).
    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }
    std::vector<std::uint8_t> take_bytes() { return std::move(m_bytes); }
    std::size_t position() const { return m_position; }
    std::size_t remaining() const { return m_bytes.size() - m_position; }
    bool at_end() const { return m_position == m_bytes.size(); }

    // A message "archive offset N: <what>", for errors of the records too.
    [[noreturn]] void fail(const std::string& what) const;

    // Objects may nest (decisions in loops in decisions ...) at most this deep.
    static constexpr int MAX_NESTING = 200;

private:
    Archive(bool storing, int version, const ClassRegistry& classes);
    void need(std::size_t size) const;
    void write_tag(std::uint32_t index, bool is_class);
    std::size_t read_string_length(bool& wide);

    bool m_storing;
    int m_version;
    const ClassRegistry* m_classes;
    std::vector<std::uint8_t> m_bytes;
    std::size_t m_position = 0;
    int m_depth = 0;
    // Writing: the index of every class name and object written so far.
    std::unordered_map<std::string, std::uint32_t> m_written_classes;
    std::unordered_map<const KVObject*, std::uint32_t> m_written_objects;
    // Reading: the class names by index (empty entries are object indices).
    std::vector<std::string> m_read_table;
    std::uint32_t m_next_index = 1;
};

template <class T>
std::unique_ptr<T> Archive::read_object_as() {
    const std::size_t at = m_position;
    std::unique_ptr<KVObject> object = read_object();
    if (!object) {
        return nullptr;
    }
    T* typed = dynamic_cast<T*>(object.get());
    if (typed == nullptr) {
        m_position = at;
        fail(std::string("an object of class ") + object->get_class_name() + " where another class belongs");
    }
    object.release();
    return std::unique_ptr<T>(typed);
}

template <class Container>
void Archive::write_object_list(const Container& objects) {
    write_count(objects.size());
    for (const auto& object : objects) {
        WriteObject(&*object);
    }
}

template <class T, class Container>
void Archive::read_object_list(Container& objects) {
    // Every element takes at least its 16-bit tag.
    const std::size_t count = ReadCount(2);
    for (std::size_t i = 0; i < count; ++i) {
        std::unique_ptr<T> object = read_object_as<T>();
        if (!object) {
            fail("an empty entry in a list of objects");
        }
        objects.push_back(std::move(object));
    }
}
