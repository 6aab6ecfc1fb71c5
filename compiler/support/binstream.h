// The byte stream used to write and read project and library
// files (over an open file or a memory buffer) and the tagged records they
// are made of.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {
class File;
}

// A byte stream over an open file (multi-byte values least significant byte
// first) or over a memory buffer (most significant byte first).
//
// Values are composed byte by byte in the stream's order, so the result does
// not depend on the host's byte order.
//
// A memory stream knows its buffer's size and checks it: a read or write that
// does not fit gives 0 and moves nothing. A stream made over a const buffer is read-only.
class CBinStream {
public:
    explicit CBinStream(platform::File* file);
    CBinStream(void* buffer, std::size_t size);
    CBinStream(const void* buffer, std::size_t size);

    int put_u8(std::uint8_t value);    // 1 or 0
    int put_u16(std::uint16_t value);  // 2 or 0
    int put_u32(std::uint32_t value);  // 4 or 0
    // Reads give 1 or 0; on 0 the output is 0.
    int get_u8(std::uint8_t* out);
    int get_u16(std::uint16_t* out);
    int get_u32(std::uint32_t* out);
    // Reads a 4-byte value and keeps its low 16 bits; 1 when either 2-byte
    // half was read (the low half when it was read, else 0).
    int get_u32_low16(std::uint16_t* out);

    std::size_t write_bytes(const void* block, std::size_t n);  // n or 0
    std::size_t read_bytes(void* buffer, std::size_t n);        // n or 0

    // The 32-bit value stored most significant byte first at p.
    static std::uint32_t read_be32(const void* p);

    bool is_memory() const { return m_file == nullptr; }
    platform::File* file() const { return m_file; }
    // Bytes of a memory stream used so far (0 for a file stream).
    std::size_t position() const { return m_pos; }

private:
    platform::File* m_file = nullptr;
    const unsigned char* m_in = nullptr;  // memory buffer
    unsigned char* m_out = nullptr;       // the same when writable, else null
    std::size_t m_size = 0;
    std::size_t m_pos = 0;

    bool raw_write(const unsigned char* bytes, std::size_t n);
    bool raw_read(unsigned char* bytes, std::size_t n);
};

// A tagged record: kind, at most 65535 data bytes and, on file,
//   kind (4 bytes) | length (4 bytes, high half 0) | checksum (1) | data,
// all values least significant byte first.
class CRecord {
public:
    static constexpr std::size_t MAX_LENGTH = 65535;
    // Record kinds.
    static constexpr std::uint32_t KIND_END = 1;  // the end marker: the kind alone
    static constexpr std::uint32_t KIND_NUMBER = 2;
    static constexpr std::uint32_t KIND_TEXT = 3;
    static constexpr std::uint32_t KIND_OUTPUT_NAME = 4;
    static constexpr std::uint32_t KIND_PROJECT_TYPE = 5;
    static constexpr std::uint32_t KIND_DATA = 6;

    CRecord();  // kind 0, no data
    explicit CRecord(std::uint32_t kind);
    virtual ~CRecord();
    CRecord(const CRecord&) = delete;
    CRecord& operator=(const CRecord&) = delete;

    // Replaces the data by a copy of n bytes: 1, or 0 when n exceeds 65535,
    // the block is null while n is not 0, or no memory could be had (then
    // nothing changes).
    int set_data(const void* block, std::size_t n);
    // The data (null when there is none) and its length.
    const std::uint8_t* data(std::uint16_t* out_length) const;
    const std::uint8_t* data() const { return m_data.get(); }
    std::uint16_t length() const { return m_length; }
    std::uint32_t kind() const { return m_kind; }
    bool has_data() const { return m_data != nullptr; }

    // The data as a text. Never reads past the data: the block always holds
    // one hidden NUL behind its length. "" when there is no data.
    const char* text() const;

    // 0 when the record has no data or a write fails, else the number of bytes
    // written (9 + length).
    int write_to_stream(CBinStream& stream) const;
    int write_to_file(platform::File* file) const;
    // Reads kind (taken over as read), length (low 16 bits), checksum and data:
    // 1 when everything was read and the checksum matches; 0 on any short read
    // (a short data read leaves the record without data) or on a checksum
    // mismatch (the data read is kept). Allocates at most 65536 bytes.
    int read_from_stream(CBinStream& stream);
    int read_from_file(platform::File* file);

    // The checksum rule: the data bytes added with 8-bit wrap-around, taken as
    // a signed 8-bit value, its magnitude (0 to 128).
    static std::uint8_t checksum(const void* data, std::size_t n);

protected:
    std::unique_ptr<std::uint8_t[]> m_data;  // length + 1 bytes, the last 0
    std::uint32_t m_kind;
    std::uint16_t m_length;
};

// The kind of the record at the file's current position, position unchanged;
// 0 when the position or a whole kind cannot be read.
std::uint32_t peek_record_kind(platform::File* file);

// Kind 2: one 32-bit number as 4 bytes, least significant first.
class CNumberRecord : public CRecord {
public:
    CNumberRecord();  // for reading: kind 2, no data
    explicit CNumberRecord(std::uint32_t value);
    // The value of the first 4 data bytes; 0 when there are fewer.
    std::uint32_t number() const;
};

// Kind 3: a NUL-terminated text, the NUL included.
class CTextRecord : public CRecord {
public:
    explicit CTextRecord(const char* text);
};

// Kind 4: the same layout as CTextRecord.
class COutputNameRecord : public CRecord {
public:
    explicit COutputNameRecord(const char* text);
};

// A byte block of the given kind (6 for library code).
class CDataRecord : public CRecord {
public:
    explicit CDataRecord(std::uint32_t kind = KIND_DATA);
};
