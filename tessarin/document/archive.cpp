/*
 * Turns values, texts, counts and object trees into bytes and back. Writing appends to m_bytes,
 * while reading moves m_position through them after need has checked what is left. WriteObject and
 * read_object recurse through each object's Serialize, and both must number classes and objects in
 * the same order, since a later tag refers to a class by its index alone. Errors leave through
 * fail as exceptions.
 */
#include "tessarin/document/archive.h"

#include <algorithm>
#include <utility>

namespace {

// The tags of object references.
constexpr std::uint16_t NULL_TAG = 0;
// This value has the CLASS_TAG bit set too, so read_object must single it out before testing that
// bit.
constexpr std::uint16_t NEW_CLASS_TAG = 0xFFFF;
constexpr std::uint16_t CLASS_TAG = 0x8000;
// Marks a 32-bit tag, so the largest index in the short form is 0x7FFE; with the class bit that
// gives 0xFFFE, just below NEW_CLASS_TAG.
constexpr std::uint16_t BIG_OBJECT_TAG = 0x7FFF;
constexpr std::uint32_t BIG_CLASS_TAG = 0x80000000u;
// The only schema of every stored class.
constexpr std::uint16_t SCHEMA = 1;

// Text length prefixes.
constexpr std::uint8_t LONG_TEXT = 0xFF;
// Marks a wide text, which is why a length of 65534 already needs the 32-bit form.
constexpr std::uint16_t WIDE_TEXT = 0xFFFE;
constexpr std::uint16_t HUGE_TEXT = 0xFFFF;
constexpr std::uint16_t BIG_COUNT = 0xFFFF;

}  // namespace

void ClassRegistry::Register(std::string name, ObjectFactory factory) {
    m_factories[std::move(name)] = std::move(factory);
}

const ObjectFactory* ClassRegistry::Find(std::string_view name) const {
    auto it = m_factories.find(name);
    return it == m_factories.end() ? nullptr : &it->second;
}

// The registry is kept by address and must outlive the archive.
Archive::Archive(bool storing, int version, const ClassRegistry& classes)
    : m_storing(storing), m_version(version), m_classes(&classes) {
    // Index 0 is the empty reference.
    m_read_table.emplace_back();
}

Archive::Archive(Archive&&) noexcept = default;
Archive& Archive::operator=(Archive&&) noexcept = default;
Archive::~Archive() = default;

Archive Archive::for_writing(int version, const ClassRegistry& classes) { return Archive(true, version, classes); }

Archive Archive::for_reading(std::vector<std::uint8_t> bytes, int version, const ClassRegistry& classes) {
    Archive archive(false, version, classes);
    archive.m_bytes = std::move(bytes);
    return archive;
}

// The message gives the current m_position, so methods that have read ahead, such as read_string,
// first set it back to the start of the item.
void Archive::fail(const std::string& what) const {
    throw ArchiveError("archive offset " + std::to_string(m_position) + ": " + what);
}

void Archive::need(std::size_t size) const {
    if (m_storing) {
        fail("reading from an archive that is being written");
    }
    if (size > remaining()) {
        fail("the data ends " + std::to_string(size - remaining()) + " bytes too early");
    }
}

void Archive::write_u8(std::uint8_t value) { m_bytes.push_back(value); }

void Archive::write_u16(std::uint16_t value) {
    m_bytes.push_back(static_cast<std::uint8_t>(value));
    m_bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

void Archive::write_u32(std::uint32_t value) {
    write_u16(static_cast<std::uint16_t>(value));
    write_u16(static_cast<std::uint16_t>(value >> 16));
}

void Archive::write_bytes(const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    m_bytes.insert(m_bytes.end(), p, p + size);
}

// A length of 254 is stored as FE, 255 as FF FF 00, and 65534 as FF FF FF FE FF 00 00.
void Archive::write_string(std::string_view text) {
    const std::size_t length = text.size();
    if (length < LONG_TEXT) {
        write_u8(static_cast<std::uint8_t>(length));
    } else if (length < WIDE_TEXT) {
        write_u8(LONG_TEXT);
        write_u16(static_cast<std::uint16_t>(length));
    } else {
        write_u8(LONG_TEXT);
        write_u16(HUGE_TEXT);
        write_u32(static_cast<std::uint32_t>(length));
    }
    write_bytes(text.data(), length);
}

void Archive::write_count(std::size_t count) {
    if (count < BIG_COUNT) {
        write_u16(static_cast<std::uint16_t>(count));
    } else {
        write_u16(BIG_COUNT);
        write_u32(static_cast<std::uint32_t>(count));
    }
}

void Archive::write_tag(std::uint32_t index, bool is_class) {
    if (index < BIG_OBJECT_TAG) {
        write_u16(static_cast<std::uint16_t>(is_class ? (CLASS_TAG | index) : index));
    } else {
        write_u16(BIG_OBJECT_TAG);
        write_u32(is_class ? (BIG_CLASS_TAG | index) : index);
    }
}

void Archive::WriteObject(const KVObject* object) {
    if (object == nullptr) {
        write_u16(NULL_TAG);
        return;
    }
    if (auto seen = m_written_objects.find(object); seen != m_written_objects.end()) {
        write_tag(seen->second, false);
        return;
    }
    const std::string name = object->get_class_name();
    // A class takes its index before its object does. With nothing nested, the first object
    // written makes class 1 and object 2; a second of that class writes 0x8001 and becomes object
    // 3.
    if (auto known = m_written_classes.find(name); known != m_written_classes.end()) {
        write_tag(known->second, true);
    } else {
        write_u16(NEW_CLASS_TAG);
        write_u16(SCHEMA);
        write_u16(static_cast<std::uint16_t>(name.size()));
        write_bytes(name.data(), name.size());
        m_written_classes.emplace(name, m_next_index++);
    }
    // Numbered before Serialize, so nested objects get later indices and a reference back to this
    // object writes a tag instead of recursing.
    m_written_objects.emplace(object, m_next_index++);
    // Storing never changes the object; records share one Serialize for both directions.
    const_cast<KVObject*>(object)->Serialize(*this);
}

std::uint8_t Archive::read_u8() {
    need(1);
    return m_bytes[m_position++];
}

std::uint16_t Archive::read_u16() {
    need(2);
    const auto value = static_cast<std::uint16_t>(m_bytes[m_position] | (m_bytes[m_position + 1] << 8));
    m_position += 2;
    return value;
}

std::uint32_t Archive::read_u32() {
    // Separate statements fix the order of the two reads; within one expression C++ would leave it
    // open.
    const std::uint32_t low = read_u16();
    const std::uint32_t high = read_u16();
    return low | (high << 16);
}

void Archive::read_bytes(void* data, std::size_t size) {
    need(size);
    std::copy_n(m_bytes.begin() + static_cast<std::ptrdiff_t>(m_position), size, static_cast<std::uint8_t*>(data));
    m_position += size;
}

std::size_t Archive::read_string_length(bool& wide) {
    const std::uint8_t first = read_u8();
    if (first < LONG_TEXT) {
        return first;
    }
    const std::uint16_t second = read_u16();
    // A normal length prefix follows the wide mark: FF FE FF 03 means three 16-bit characters. The
    // recursion goes one level at most, as a second mark fails.
    if (second == WIDE_TEXT) {
        if (wide) {
            fail("a text marked as wide twice");
        }
        wide = true;
        return read_string_length(wide);
    }
    if (second < HUGE_TEXT) {
        return second;
    }
    return read_u32();
}

std::string Archive::read_string() {
    const std::size_t at = m_position;
    bool wide = false;
    const std::size_t length = read_string_length(wide);
    const std::size_t unit = wide ? 2 : 1;
    // Checked before the text is allocated, and by division so that doubling a large length cannot
    // overflow: 5 wide characters with 9 bytes left fail, as 5 > 4.
    if (length > remaining() / unit) {
        m_position = at;
        fail("a text of " + std::to_string(length) + " characters where only " + std::to_string(remaining()) +
             " bytes are left");
    }
    std::string text;
    if (!wide) {
        text.resize(length);
        read_bytes(text.data(), length);
        return text;
    }
    text.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint16_t c = read_u16();
        text += c < 256 ? static_cast<char>(c) : '?';
    }
    return text;
}

std::size_t Archive::ReadCount(std::size_t smallest_element) {
    const std::size_t at = m_position;
    std::size_t count = read_u16();
    if (count == BIG_COUNT) {
        count = read_u32();
    }
    // Ten elements of at least 2 bytes with 18 bytes left fail, as 10 > 9. A smallest_element of 0
    // skips the check.
    if (smallest_element > 0 && count > remaining() / smallest_element) {
        m_position = at;
        fail("a count of " + std::to_string(count) + " where only " + std::to_string(remaining()) + " bytes are left");
    }
    return count;
}

std::unique_ptr<KVObject> Archive::read_object() {
    const std::size_t at = m_position;
    std::uint32_t tag = read_u16();
    bool is_class = false;
    if (tag == BIG_OBJECT_TAG) {
        tag = read_u32();
        is_class = (tag & BIG_CLASS_TAG) != 0;
        tag &= ~BIG_CLASS_TAG;
    } else if (tag != NEW_CLASS_TAG) {
        is_class = (tag & CLASS_TAG) != 0;
        tag &= ~static_cast<std::uint32_t>(CLASS_TAG);
    }
    // Index 0 with the class bit set is not a null reference; it goes on to be refused below.
    if (tag == NULL_TAG && !is_class) {
        return nullptr;
    }

    std::string name;
    if (tag == NEW_CLASS_TAG) {
        const std::uint16_t schema = read_u16();
        const std::uint16_t length = read_u16();
        if (length > remaining()) {
            m_position = at;
            fail("a class name of " + std::to_string(length) + " characters where only " + std::to_string(remaining()) +
                 " bytes are left");
        }
        name.resize(length);
        read_bytes(name.data(), length);
        if (schema != SCHEMA) {
            m_position = at;
            fail("class " + name + " has schema " + std::to_string(schema) + "; only schema 1 is known");
        }
        // Names enter the table after passing this check, so the Find further down has a factory
        // for them.
        if (!m_classes->has(name)) {
            m_position = at;
            fail("unknown class \"" + name + "\"");
        }
        m_read_table.push_back(name);
        ++m_next_index;
    } else if (!is_class) {
        m_position = at;
        if (tag < m_read_table.size() && m_read_table[tag].empty()) {
            fail("a second reference to object " + std::to_string(tag) + "; every stored object has one owner");
        }
        fail("a reference to object " + std::to_string(tag) + ", which the data has not given");
    } else {
        if (tag == 0 || tag >= m_read_table.size() || m_read_table[tag].empty()) {
            m_position = at;
            fail("a reference to class " + std::to_string(tag) + ", which the data has not given");
        }
        name = m_read_table[tag];
    }

    // m_depth counts the read_object calls still inside Serialize. It is 0 for the outermost
    // object, so 200 levels are read and the 201st is refused, which bounds the recursion.
    if (m_depth >= MAX_NESTING) {
        m_position = at;
        fail("objects nested more than " + std::to_string(MAX_NESTING) + " deep");
    }
    std::unique_ptr<KVObject> object = (*m_classes->Find(name))();
    // The object's own index: it can only ever be referred to again, which is refused.
    m_read_table.emplace_back();
    // Kept equal to the size of m_read_table. The entry must be added before Serialize, because
    // WriteObject also numbers an object ahead of those nested in it.
    ++m_next_index;
    ++m_depth;
    // A record that throws must not leave its level counted in m_depth; the exception itself
    // passes on unchanged.
    try {
        object->Serialize(*this);
    } catch (...) {
        --m_depth;
        throw;
    }
    --m_depth;
    return object;
}
