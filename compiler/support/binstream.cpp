/*
 * Moves integers and byte blocks through an open file or a memory buffer, and stores tagged,
 * checksummed records on top of that. The typed put and get calls build or take apart their bytes
 * here and pass them to raw_write and raw_read, where file and memory part ways. A record writes
 * its kind, length, checksum and data in that order, and reading must follow the same order. In
 * memory, reads and writes share one position; over a file, the position is the file's own.
 */
#include "compiler/support/binstream.h"

#include <cstring>
#include <new>

#include "platform/file.h"

// ---------------------------------------------------------------- CBinStream

CBinStream::CBinStream(platform::File* file) : m_file(file) {}

// Both pointers refer to the same buffer and share m_pos, so a read after a write goes on behind
// the written bytes. A null buffer gets size 0.
CBinStream::CBinStream(void* buffer, std::size_t size)
    : m_in(static_cast<const unsigned char*>(buffer)), m_out(static_cast<unsigned char*>(buffer)),
      m_size(buffer ? size : 0) {}

CBinStream::CBinStream(const void* buffer, std::size_t size)
    : m_in(static_cast<const unsigned char*>(buffer)), m_size(buffer ? size : 0) {}

bool CBinStream::raw_write(const unsigned char* bytes, std::size_t n) {
    if (m_file) {
        // A short count is a failure, though part of the bytes may already be in the file.
        return m_file->write(bytes, n) == static_cast<std::int64_t>(n);
    }
    // m_pos never exceeds m_size, so the subtraction cannot wrap, whereas m_pos + n could for a
    // huge n.
    if (!m_out || n > m_size - m_pos) return false;
    // memcpy must not be given a null pointer even for 0 bytes, hence the test.
    if (n) std::memcpy(m_out + m_pos, bytes, n);
    m_pos += n;
    return true;
}

bool CBinStream::raw_read(unsigned char* bytes, std::size_t n) {
    if (m_file) {
        return m_file->read(bytes, n) == static_cast<std::int64_t>(n);
    }
    if (!m_in || n > m_size - m_pos) return false;
    if (n) std::memcpy(bytes, m_in + m_pos, n);
    m_pos += n;
    return true;
}

int CBinStream::put_u8(std::uint8_t value) { return raw_write(&value, 1) ? 1 : 0; }

int CBinStream::put_u16(std::uint16_t value) {
    unsigned char b[2];
    if (is_memory()) {
        b[0] = static_cast<unsigned char>(value >> 8);
        b[1] = static_cast<unsigned char>(value);
    } else {
        b[0] = static_cast<unsigned char>(value);
        b[1] = static_cast<unsigned char>(value >> 8);
    }
    return raw_write(b, 2) ? 2 : 0;
}

int CBinStream::put_u32(std::uint32_t value) {
    unsigned char b[4];
    for (int i = 0; i < 4; ++i) {
        // For 0x11223344 a memory stream gets 11 22 33 44 and a file 44 33 22 11.
        int shift = is_memory() ? 8 * (3 - i) : 8 * i;
        b[i] = static_cast<unsigned char>(value >> shift);
    }
    return raw_write(b, 4) ? 4 : 0;
}

int CBinStream::get_u8(std::uint8_t* out) {
    std::uint8_t v = 0;
    bool ok = raw_read(&v, 1);
    if (out) *out = ok ? v : 0;
    return ok ? 1 : 0;
}

int CBinStream::get_u16(std::uint16_t* out) {
    unsigned char b[2] = {};
    bool ok = raw_read(b, 2);
    std::uint16_t v = 0;
    if (ok) {
        v = is_memory() ? static_cast<std::uint16_t>((b[0] << 8) | b[1])
                        : static_cast<std::uint16_t>((b[1] << 8) | b[0]);
    }
    if (out) *out = v;
    return ok ? 1 : 0;
}

int CBinStream::get_u32(std::uint32_t* out) {
    unsigned char b[4] = {};
    bool ok = raw_read(b, 4);
    std::uint32_t v = 0;
    if (ok) {
        for (int i = 0; i < 4; ++i) {
            int shift = is_memory() ? 8 * (3 - i) : 8 * i;
            v |= static_cast<std::uint32_t>(b[i]) << shift;
        }
    }
    if (out) *out = v;
    return ok ? 1 : 0;
}

// Reads two separate 16-bit halves and drops the high one without checking it. Memory bytes 00 00
// 12 34 give 0x1234, as do file bytes 34 12 00 00.
int CBinStream::get_u32_low16(std::uint16_t* out) {
    std::uint16_t first = 0;
    std::uint16_t second = 0;
    int ok_first = get_u16(&first);
    int ok_second = get_u16(&second);
    // A file stream holds the low half first, a memory stream last.
    std::uint16_t low = is_memory() ? second : first;
    if (out) *out = low;
    return (ok_first || ok_second) ? 1 : 0;
}

// An empty block also gives 0, the same as a failure, so callers that may have no bytes must test
// the length themselves.
std::size_t CBinStream::write_bytes(const void* block, std::size_t n) {
    if (!block && n) return 0;
    return raw_write(static_cast<const unsigned char*>(block), n) ? n : 0;
}

std::size_t CBinStream::read_bytes(void* buffer, std::size_t n) {
    if (!buffer && n) return 0;
    return raw_read(static_cast<unsigned char*>(buffer), n) ? n : 0;
}

std::uint32_t CBinStream::read_be32(const void* p) {
    const auto* b = static_cast<const unsigned char*>(p);
    return (static_cast<std::uint32_t>(b[0]) << 24) | (static_cast<std::uint32_t>(b[1]) << 16) |
           (static_cast<std::uint32_t>(b[2]) << 8) | static_cast<std::uint32_t>(b[3]);
}

// ---------------------------------------------------------------- CRecord

namespace {

// A block of n data bytes and one hidden NUL behind them; null without memory.
std::unique_ptr<std::uint8_t[]> new_block(std::size_t n) {
    // The parentheses zero the block, which sets the hidden NUL. Callers pass at most 65535, so n
    // + 1 cannot wrap.
    return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[n + 1]());
}

}  // namespace

CRecord::CRecord() : m_kind(0), m_length(0) {}

CRecord::CRecord(std::uint32_t kind) : m_kind(kind), m_length(0) {}

CRecord::~CRecord() = default;

int CRecord::set_data(const void* block, std::size_t n) {
    if (n > MAX_LENGTH || (!block && n)) return 0;
    // The new block is filled before the old one is released, so a failed allocation keeps the old
    // data, and the source may even lie inside it.
    auto fresh = new_block(n);
    if (!fresh) return 0;
    if (n) std::memcpy(fresh.get(), block, n);
    m_data = std::move(fresh);
    m_length = static_cast<std::uint16_t>(n);
    return 1;
}

const std::uint8_t* CRecord::data(std::uint16_t* out_length) const {
    if (out_length) *out_length = m_length;
    return m_data.get();
}

const char* CRecord::text() const { return m_data ? reinterpret_cast<const char*>(m_data.get()) : ""; }

std::uint8_t CRecord::checksum(const void* data, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(data);
    unsigned sum = 0;
    // Bytes 0x80 and 0x70 add up to 0xF0, which is -16 as a signed value, so 16 is stored.
    for (std::size_t i = 0; i < n; ++i) sum = (sum + b[i]) & 0xFFu;
    // As a signed 8-bit value: 0x80..0xFF are -128..-1; the magnitude is stored.
    unsigned magnitude = sum < 0x80u ? sum : 0x100u - sum;
    return static_cast<std::uint8_t>(magnitude);
}

int CRecord::write_to_stream(CBinStream& stream) const {
    // Data of length 0 still has a block and is written as a bare 9-byte header; only a record
    // that never got data is refused.
    if (!m_data) return 0;
    if (!stream.put_u32(m_kind)) return 0;
    if (!stream.put_u32(m_length)) return 0;
    if (!stream.put_u8(checksum(m_data.get(), m_length))) return 0;
    if (m_length && stream.write_bytes(m_data.get(), m_length) != m_length) return 0;
    return 9 + m_length;
}

int CRecord::write_to_file(platform::File* file) const {
    // A stream over a null file would count as a memory stream, so null is turned away first.
    if (!file) return 0;
    CBinStream stream(file);
    return write_to_stream(stream);
}

int CRecord::read_from_stream(CBinStream& stream) {
    std::uint32_t kind = 0;
    std::uint16_t length = 0;
    std::uint8_t stored = 0;
    if (!stream.get_u32(&kind)) return 0;
    // Set before the rest is read, so that after an end marker, which is a kind alone, kind() is
    // right although the call gives 0.
    m_kind = kind;
    if (!stream.get_u32_low16(&length)) return 0;
    if (!stream.get_u8(&stored)) return 0;
    auto fresh = new_block(length);
    if (!fresh) return 0;
    // Up to here a failure leaves the old data in place. From here it is gone, so a short read
    // cannot leave old data under the new kind.
    m_data.reset();
    m_length = 0;
    if (length && stream.read_bytes(fresh.get(), length) != length) return 0;
    m_data = std::move(fresh);
    m_length = length;
    return checksum(m_data.get(), m_length) == stored ? 1 : 0;
}

int CRecord::read_from_file(platform::File* file) {
    if (!file) return 0;
    CBinStream stream(file);
    return read_from_stream(stream);
}

std::uint32_t peek_record_kind(platform::File* file) {
    if (!file) return 0;
    std::int64_t at = file->tell();
    if (at < 0) return 0;
    CBinStream stream(file);
    std::uint32_t kind = 0;
    if (!stream.get_u32(&kind)) kind = 0;
    // Needed after a failed read too, since it may have moved the file position.
    file->seek(at, platform::File::Whence::Begin);
    return kind;
}

// ---------------------------------------------------------------- record classes

CNumberRecord::CNumberRecord() : CRecord(KIND_NUMBER) {}

CNumberRecord::CNumberRecord(std::uint32_t value) : CRecord(KIND_NUMBER) {
    std::uint8_t bytes[4];
    // The order is fixed here and not by the stream, which copies data blocks unchanged:
    // 0x01020304 is held as 04 03 02 01 in files and memory alike.
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    set_data(bytes, 4);
}

std::uint32_t CNumberRecord::number() const {
    if (!m_data || m_length < 4) return 0;
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(m_data[i]) << (8 * i);
    return v;
}

namespace {

void set_text(CRecord& record, const char* text) {
    if (!text) text = "";
    // The NUL counts towards the length, so a null or empty text gives one data byte and the
    // longest text that fits has 65534 characters.
    record.set_data(text, std::strlen(text) + 1);
}

}  // namespace

CTextRecord::CTextRecord(const char* text) : CRecord(KIND_TEXT) { set_text(*this, text); }

COutputNameRecord::COutputNameRecord(const char* text) : CRecord(KIND_OUTPUT_NAME) { set_text(*this, text); }

CDataRecord::CDataRecord(std::uint32_t kind) : CRecord(kind) {}
