#include "tessarin/document/archive.h"

#include <algorithm>
#include <utility>

namespace {

// The tags of object references.
constexpr std::uint16_t NULL_TAG = 0;
constexpr std::uint16_t NEW_CLASS_TAG = 0xFFFF;
constexpr std::uint16_t CLASS_TAG = 0x8000;
constexpr std::uint16_t BIG_OBJECT_TAG = 0x7FFF;
constexpr std::uint32_t BIG_CLASS_TAG = 0x80000000u;
// The only schema of every stored class.
constexpr std::uint16_t SCHEMA = 1;

// Text length prefixes.
constexpr std::uint8_t LONG_TEXT = 0xFF;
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

Archive::Archive(bool storing, int version, const ClassRegistry& classes)
    : m_storing(storing), m_version(version), m_classes(&classes) {
    // Index 0 is the empty reference.
    m_read_table.emplace_back();
}

Archive::Archive(Archive&&) noexcept = default;
Archive& Archive::operator=(Archive&&) noexcept = default;
Archive::~Archive() = default;

Archive Archive::ForWriting(int version, const ClassRegistry& classes) {
    return Archive(true, version, classes);
}

Archive Archive::ForReading(std::vector<std::uint8_t> bytes, int version, const ClassRegistry& classes) {
    Archive archive(false, version, classes);
    archive.m_bytes = std::move(bytes);
    return archive;
}

void Archive::Fail(const std::string& what) const {
    throw ArchiveError("archive offset " + std::to_string(m_position) + ": " + what);
}

void Archive::Need(std::size_t size) const {
    if (m_storing) {
        Fail("reading from an archive that is being written");
    }
    if (size > remaining()) {
        Fail("the data ends " + std::to_string(size - remaining()) + " bytes too early");
    }
}

void Archive::WriteU8(std::uint8_t value) {
    m_bytes.push_back(value);
}

void Archive::WriteU16(std::uint16_t value) {
    m_bytes.push_back(static_cast<std::uint8_t>(value));
    m_bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

void Archive::WriteU32(std::uint32_t value) {
    WriteU16(static_cast<std::uint16_t>(value));
    WriteU16(static_cast<std::uint16_t>(value >> 16));
}

void Archive::WriteBytes(const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    m_bytes.insert(m_bytes.end(), p, p + size);
}

void Archive::WriteString(std::string_view text) {
    const std::size_t length = text.size();
    if (length < LONG_TEXT) {
        WriteU8(static_cast<std::uint8_t>(length));
    } else if (length < WIDE_TEXT) {
        WriteU8(LONG_TEXT);
        WriteU16(static_cast<std::uint16_t>(length));
    } else {
        WriteU8(LONG_TEXT);
        WriteU16(HUGE_TEXT);
        WriteU32(static_cast<std::uint32_t>(length));
    }
    WriteBytes(text.data(), length);
}

void Archive::WriteCount(std::size_t count) {
    if (count < BIG_COUNT) {
        WriteU16(static_cast<std::uint16_t>(count));
    } else {
        WriteU16(BIG_COUNT);
        WriteU32(static_cast<std::uint32_t>(count));
    }
}

void Archive::WriteTag(std::uint32_t index, bool is_class) {
    if (index < BIG_OBJECT_TAG) {
        WriteU16(static_cast<std::uint16_t>(is_class ? (CLASS_TAG | index) : index));
    } else {
        WriteU16(BIG_OBJECT_TAG);
        WriteU32(is_class ? (BIG_CLASS_TAG | index) : index);
    }
}

void Archive::WriteObject(const KVObject* object) {
    if (object == nullptr) {
        WriteU16(NULL_TAG);
        return;
    }
    if (auto seen = m_written_objects.find(object); seen != m_written_objects.end()) {
        WriteTag(seen->second, false);
        return;
    }
    const std::string name = object->GetClassName();
    if (auto known = m_written_classes.find(name); known != m_written_classes.end()) {
        WriteTag(known->second, true);
    } else {
        WriteU16(NEW_CLASS_TAG);
        WriteU16(SCHEMA);
        WriteU16(static_cast<std::uint16_t>(name.size()));
        WriteBytes(name.data(), name.size());
        m_written_classes.emplace(name, m_next_index++);
    }
    m_written_objects.emplace(object, m_next_index++);
    // Storing never changes the object; records share one Serialize for both directions.
    const_cast<KVObject*>(object)->Serialize(*this);
}

std::uint8_t Archive::ReadU8() {
    Need(1);
    return m_bytes[m_position++];
}

std::uint16_t Archive::ReadU16() {
    Need(2);
    const auto value = static_cast<std::uint16_t>(m_bytes[m_position] | (m_bytes[m_position + 1] << 8));
    m_position += 2;
    return value;
}

std::uint32_t Archive::ReadU32() {
    const std::uint32_t low = ReadU16();
    const std::uint32_t high = ReadU16();
    return low | (high << 16);
}

void Archive::ReadBytes(void* data, std::size_t size) {
    Need(size);
    std::copy_n(m_bytes.begin() + static_cast<std::ptrdiff_t>(m_position), size, static_cast<std::uint8_t*>(data));
    m_position += size;
}

std::size_t Archive::ReadStringLength(bool& wide) {
    const std::uint8_t first = ReadU8();
    if (first < LONG_TEXT) {
        return first;
    }
    const std::uint16_t second = ReadU16();
    if (second == WIDE_TEXT) {
        if (wide) {
            Fail("a text marked as wide twice");
        }
        wide = true;
        return ReadStringLength(wide);
    }
    if (second < HUGE_TEXT) {
        return second;
    }
    return ReadU32();
}

std::string Archive::ReadString() {
    const std::size_t at = m_position;
    bool wide = false;
    const std::size_t length = ReadStringLength(wide);
    const std::size_t unit = wide ? 2 : 1;
    if (length > remaining() / unit) {
        m_position = at;
        Fail("a text of " + std::to_string(length) + " characters where only " + std::to_string(remaining()) +
             " bytes are left");
    }
    std::string text;
    if (!wide) {
        text.resize(length);
        ReadBytes(text.data(), length);
        return text;
    }
    text.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint16_t c = ReadU16();
        text += c < 256 ? static_cast<char>(c) : '?';
    }
    return text;
}

std::size_t Archive::ReadCount(std::size_t smallest_element) {
    const std::size_t at = m_position;
    std::size_t count = ReadU16();
    if (count == BIG_COUNT) {
        count = ReadU32();
    }
    if (smallest_element > 0 && count > remaining() / smallest_element) {
        m_position = at;
        Fail("a count of " + std::to_string(count) + " where only " + std::to_string(remaining()) +
             " bytes are left");
    }
    return count;
}

std::unique_ptr<KVObject> Archive::ReadObject() {
    const std::size_t at = m_position;
    std::uint32_t tag = ReadU16();
    bool is_class = false;
    if (tag == BIG_OBJECT_TAG) {
        tag = ReadU32();
        is_class = (tag & BIG_CLASS_TAG) != 0;
        tag &= ~BIG_CLASS_TAG;
    } else if (tag != NEW_CLASS_TAG) {
        is_class = (tag & CLASS_TAG) != 0;
        tag &= ~static_cast<std::uint32_t>(CLASS_TAG);
    }
    if (tag == NULL_TAG && !is_class) {
        return nullptr;
    }

    std::string name;
    if (tag == NEW_CLASS_TAG) {
        const std::uint16_t schema = ReadU16();
        const std::uint16_t length = ReadU16();
        if (length > remaining()) {
            m_position = at;
            Fail("a class name of " + std::to_string(length) + " characters where only " +
                 std::to_string(remaining()) + " bytes are left");
        }
        name.resize(length);
        ReadBytes(name.data(), length);
        if (schema != SCHEMA) {
            m_position = at;
            Fail("class " + name + " has schema " + std::to_string(schema) + "; only schema 1 is known");
        }
        if (!m_classes->Has(name)) {
            m_position = at;
            Fail("unknown class \"" + name + "\"");
        }
        m_read_table.push_back(name);
        ++m_next_index;
    } else if (!is_class) {
        m_position = at;
        if (tag < m_read_table.size() && m_read_table[tag].empty()) {
            Fail("a second reference to object " + std::to_string(tag) + "; every stored object has one owner");
        }
        Fail("a reference to object " + std::to_string(tag) + ", which the data has not given");
    } else {
        if (tag == 0 || tag >= m_read_table.size() || m_read_table[tag].empty()) {
            m_position = at;
            Fail("a reference to class " + std::to_string(tag) + ", which the data has not given");
        }
        name = m_read_table[tag];
    }

    if (m_depth >= MAX_NESTING) {
        m_position = at;
        Fail("objects nested more than " + std::to_string(MAX_NESTING) + " deep");
    }
    std::unique_ptr<KVObject> object = (*m_classes->Find(name))();
    // The object's own index: it can only ever be referred to again, which is refused.
    m_read_table.emplace_back();
    ++m_next_index;
    ++m_depth;
    try {
        object->Serialize(*this);
    } catch (...) {
        --m_depth;
        throw;
    }
    --m_depth;
    return object;
}
