// Byte streams (memory big-endian, file little-endian), record
// layout and checksum, and reading damaged or truncated record files.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "compiler/support/binstream.h"
#include "platform/file.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using platform::File;

// A fresh folder per test, removed afterwards.
class TempFolder : public ::testing::Test {
protected:
    // mkdtemp fills in the X characters inside the string it is given, so m_dir is set from
    // pattern after the call. If it fails, the assertion leaves SetUp with m_dir still empty.
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "zek_binstream_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    // The error_code overload reports a failed removal through ec instead of throwing, and ec is
    // not looked at, so a leftover folder does not fail a test.
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

    std::string path(const char* name) const { return m_dir + "/" + name; }

    // Returns the full path, ready to open. Empty input skips the write but still creates the
    // file, which the zero-byte prefix in TruncatedRecordsGiveZero needs. The helpers check with
    // EXPECT_ because ASSERT_ can't be used in a function that returns a value.
    std::string write_file(const char* name, const Bytes& bytes) const {
        std::string p = path(name);
        File f;
        EXPECT_TRUE(f.open(p, File::Mode::Create));
        if (!bytes.empty()) {
            EXPECT_EQ(f.write(bytes.data(), bytes.size()), static_cast<std::int64_t>(bytes.size()));
        }
        return p;
    }

    static Bytes read_file(const std::string& p) {
        File f;
        EXPECT_TRUE(f.open(p, File::Mode::Read));
        // A zero or negative size gives an empty vector; a negative one cast straight to size_t
        // would ask for a huge block.
        Bytes out(static_cast<std::size_t>(f.size() > 0 ? f.size() : 0));
        if (!out.empty()) {
            EXPECT_EQ(f.read(out.data(), out.size()), static_cast<std::int64_t>(out.size()));
        }
        return out;
    }

private:
    std::string m_dir;
};

using BinStreamTest = TempFolder;
using RecordFileTest = TempFolder;

// ---------------------------------------------------------------- streams

TEST_F(BinStreamTest, MemoryIsBigEndianFileIsLittleEndian) {
    std::uint8_t buffer[7] = {};
    CBinStream mem(buffer, sizeof buffer);
    // A put returns the number of bytes written, or 0 when they don't fit, while a get returns 1
    // or 0. The three values take 4 + 2 + 1 bytes and fill the buffer exactly.
    EXPECT_EQ(mem.put_u32(0x01020304u), 4);
    EXPECT_EQ(mem.put_u16(0x0506), 2);
    EXPECT_EQ(mem.put_u8(0x07), 1);
    EXPECT_EQ(Bytes(buffer, buffer + 7), (Bytes{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(mem.put_u8(0x08), 0);  // the buffer is full

    std::string p = path("le.bin");
    {
        // The inner block ends the writer's File before read_file opens the same path.
        File f;
        ASSERT_TRUE(f.open(p, File::Mode::Create));
        CBinStream file(&f);
        EXPECT_EQ(file.put_u32(0x01020304u), 4);
        EXPECT_EQ(file.put_u16(0x0506), 2);
        EXPECT_EQ(file.put_u8(0x07), 1);
    }
    EXPECT_EQ(read_file(p), (Bytes{4, 3, 2, 1, 6, 5, 7}));

    // And each reads its own order back.
    CBinStream mem_in(static_cast<const void*>(buffer), sizeof buffer);
    std::uint32_t v32 = 0;
    std::uint16_t v16 = 0;
    std::uint8_t v8 = 0;
    EXPECT_EQ(mem_in.get_u32(&v32), 1);
    EXPECT_EQ(mem_in.get_u16(&v16), 1);
    EXPECT_EQ(mem_in.get_u8(&v8), 1);
    EXPECT_EQ(v32, 0x01020304u);
    EXPECT_EQ(v16, 0x0506);
    EXPECT_EQ(v8, 7);
    EXPECT_EQ(mem_in.get_u8(&v8), 0);
    // v8 held 7 from the read before, so the 0 shows that a failed get clears its output and does
    // not leave the old value there.
    EXPECT_EQ(v8, 0);

    File f;
    ASSERT_TRUE(f.open(p, File::Mode::Read));
    CBinStream file_in(&f);
    EXPECT_EQ(file_in.get_u32(&v32), 1);
    EXPECT_EQ(file_in.get_u16(&v16), 1);
    EXPECT_EQ(file_in.get_u8(&v8), 1);
    EXPECT_EQ(v32, 0x01020304u);
    EXPECT_EQ(v16, 0x0506);
    EXPECT_EQ(v8, 7);
    EXPECT_EQ(file_in.get_u32(&v32), 0);  // at the end: a short read gives 0
    EXPECT_EQ(v32, 0u);
}

TEST_F(BinStreamTest, ReadBe32) {
    // Bytes with the top bit set, 0x80 and 0xFE, stand above others: if they were widened as
    // signed values, the ones filled in would spoil the higher bytes of the result.
    const std::uint8_t b[4] = {0x80, 0x01, 0xFE, 0x7F};
    EXPECT_EQ(CBinStream::read_be32(b), 0x8001FE7Fu);
}

// get_u32_low16 steps over a whole 32-bit value as two 16-bit halves and gives the low one. The
// byte order decides which half that is: the second in memory, the first in a file.
TEST_F(BinStreamTest, Low16OfA32BitValue) {
    // Memory: 00 01 | 23 45 -> low half 0x2345.
    const std::uint8_t mem_bytes[] = {0x00, 0x01, 0x23, 0x45, 0xAA, 0xBB};
    CBinStream mem(static_cast<const void*>(mem_bytes), sizeof mem_bytes);
    std::uint16_t v = 0;
    EXPECT_EQ(mem.get_u32_low16(&v), 1);
    EXPECT_EQ(v, 0x2345);
    // Only one half left: still 1, but the low (second) half was not there.
    EXPECT_EQ(mem.get_u32_low16(&v), 1);
    // AA BB was taken as the high half, so v becomes 0 although the call returned 1. The return
    // value alone does not tell a caller that the low half was present.
    EXPECT_EQ(v, 0);
    EXPECT_EQ(mem.get_u32_low16(&v), 0);

    // File: 45 23 01 00 -> 0x2345; then a lone low half 0x0201.
    std::string p = write_file("low16.bin", {0x45, 0x23, 0x01, 0x00, 0x01, 0x02});
    File f;
    ASSERT_TRUE(f.open(p, File::Mode::Read));
    CBinStream file(&f);
    EXPECT_EQ(file.get_u32_low16(&v), 1);
    EXPECT_EQ(v, 0x2345);
    // In a file the low half comes first, so here the value itself is complete and just the high
    // half is missing.
    EXPECT_EQ(file.get_u32_low16(&v), 1);
    EXPECT_EQ(v, 0x0201);
    EXPECT_EQ(file.get_u32_low16(&v), 0);
}

// Memory transfers are all or nothing: a block that does not fit moves no bytes and leaves the
// position where it was.
TEST_F(BinStreamTest, BlocksAndMemoryBounds) {
    std::uint8_t buffer[4] = {};
    CBinStream out(buffer, sizeof buffer);
    const std::uint8_t data[5] = {1, 2, 3, 4, 5};
    EXPECT_EQ(out.write_bytes(data, 5), 0u);  // does not fit: nothing written
    EXPECT_EQ(out.position(), 0u);
    EXPECT_EQ(out.write_bytes(data, 3), 3u);
    EXPECT_EQ(out.position(), 3u);
    EXPECT_EQ(out.put_u16(0xFFFF), 0);  // one byte left

    CBinStream in(static_cast<const void*>(buffer), sizeof buffer);
    std::uint8_t got[8] = {};
    EXPECT_EQ(in.read_bytes(got, 8), 0u);
    // The refused read of 8 bytes did not advance the stream, so this one still starts at the
    // first byte.
    EXPECT_EQ(in.read_bytes(got, 3), 3u);
    EXPECT_EQ(Bytes(got, got + 3), (Bytes{1, 2, 3}));
    EXPECT_EQ(in.put_u8(1), 0);  // a const buffer is read-only

    // A null buffer counts as having no room, whatever size is claimed for it. The cast picks the
    // writable-buffer constructor.
    CBinStream no_buffer(static_cast<void*>(nullptr), 100);
    EXPECT_EQ(no_buffer.put_u8(1), 0);
    std::uint8_t b = 9;
    EXPECT_EQ(no_buffer.get_u8(&b), 0);
    EXPECT_EQ(b, 0);
}

// ---------------------------------------------------------------- records

TEST(RecordTest, Checksums) {
    // The expected values follow one rule: add the bytes, keep the low 8 bits as a signed number
    // and take its absolute value. FF + FF = 0x1FE, low byte 0xFE = -2, gives 0x02. For -128 the
    // result stays 0x80, as +128 does not fit in a signed byte.
    struct Case {
        Bytes data;
        std::uint8_t expected;
    };
    const Case cases[] = {
        {{0x10, 0x20}, 0x30},
        {{0x80}, 0x80},        // -128
        {{0xFF, 0xFF}, 0x02},  // sum -2
        {{}, 0x00},
        {{0x7F}, 0x7F},
        {{0x81}, 0x7F},            // -127
        {{0x01, 0xFF}, 0x00},      // wraps to 0
        {{0x40, 0x40}, 0x80},      // 0x80 = -128
        {Bytes(300, 0x01), 0x2C},  // 300 mod 256 = 44
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CRecord::checksum(c.data.data(), c.data.size()), c.expected) << ::testing::PrintToString(c.data);
    }
}

TEST(RecordTest, SetDataAndLimits) {
    CDataRecord r;
    EXPECT_EQ(r.kind(), 6u);
    EXPECT_FALSE(r.has_data());
    EXPECT_STREQ(r.text(), "");
    const std::uint8_t d[3] = {7, 8, 9};
    EXPECT_EQ(r.set_data(d, 3), 1);
    std::uint16_t n = 0;
    const std::uint8_t* p = r.data(&n);
    ASSERT_NE(p, nullptr);
    // The record holds its own copy, so the caller's array need not outlive it.
    EXPECT_NE(p, d);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(Bytes(p, p + 3), (Bytes{7, 8, 9}));

    // One more than a 16-bit length can hold; cut to 16 bits it would become 0.
    Bytes big(65536, 1);
    EXPECT_EQ(r.set_data(big.data(), big.size()), 0);  // over 65535: refused, unchanged
    EXPECT_EQ(r.length(), 3);
    EXPECT_EQ(r.set_data(big.data(), 65535), 1);
    EXPECT_EQ(r.length(), 65535);
    // A null pointer with a non-zero size is refused too, and the 65535 bytes set before stay.
    EXPECT_EQ(r.set_data(nullptr, 4), 0);
    EXPECT_EQ(r.length(), 65535);
}

TEST(RecordTest, NumberRecord) {
    CNumberRecord two(2);
    EXPECT_EQ(two.kind(), 2u);
    ASSERT_EQ(two.length(), 4);
    // The number is kept as four data bytes, low byte first, whatever stream the record is later
    // written to.
    EXPECT_EQ(Bytes(two.data(), two.data() + 4), (Bytes{0x02, 0x00, 0x00, 0x00}));
    EXPECT_EQ(two.number(), 2u);

    // Several of these have bytes above 0x7F, which would come back wrong if number() widened them
    // as signed.
    for (std::uint32_t v : {0x80A0C0FFu, 0xFFFFFFFFu, 0x80808080u, 0u, 0x12345678u}) {
        CNumberRecord r(v);
        EXPECT_EQ(r.number(), v);
    }
    CNumberRecord reading;
    EXPECT_EQ(reading.kind(), 2u);
    EXPECT_FALSE(reading.has_data());
    // number() gives 0 both for a stored 0 and for a record without data; has_data() tells the two
    // apart.
    EXPECT_EQ(reading.number(), 0u);
}

TEST(RecordTest, TextRecords) {
    CTextRecord t("main.c");
    EXPECT_EQ(t.kind(), 3u);
    EXPECT_EQ(t.length(), 7);  // the NUL included
    EXPECT_EQ(t.data()[6], 0);
    EXPECT_STREQ(t.text(), "main.c");
    COutputNameRecord o("out");
    EXPECT_EQ(o.kind(), 4u);
    EXPECT_EQ(o.length(), 4);
    EXPECT_STREQ(o.text(), "out");
    // Null text is stored as an empty one: a single NUL byte, hence length 1.
    CTextRecord empty(nullptr);
    EXPECT_EQ(empty.length(), 1);
    EXPECT_STREQ(empty.text(), "");
}

TEST_F(RecordFileTest, ByteExactLayout) {
    CDataRecord r(6);
    const std::uint8_t d[2] = {0x10, 0x20};
    ASSERT_EQ(r.set_data(d, 2), 1);
    CNumberRecord version(0x80A0C0FFu);
    CTextRecord name("a.c");

    std::string p = path("records.bin");
    {
        File f;
        ASSERT_TRUE(f.open(p, File::Mode::Create));
        // A record in a file is a 4-byte kind, a 4-byte length, a 1-byte checksum and then the
        // data: 9 + 2 = 11 here, 9 + 4 = 13 for the next two. The end marker is a bare kind with
        // nothing behind it.
        EXPECT_EQ(r.write_to_file(&f), 11);
        EXPECT_EQ(version.write_to_file(&f), 13);
        EXPECT_EQ(name.write_to_file(&f), 13);
        CBinStream end(&f);
        EXPECT_EQ(end.put_u32(CRecord::KIND_END), 4);
    }
    const Bytes expected = {
        0x06,
        0x00,
        0x00,
        0x00,
        0x02,
        0x00,
        0x00,
        0x00,
        0x30,
        0x10,
        0x20,
        // FF+C0+A0+80 = 0x2DF: 0xDF = -33 -> 0x21
        0x02,
        0x00,
        0x00,
        0x00,
        0x04,
        0x00,
        0x00,
        0x00,
        0x21,
        0xFF,
        0xC0,
        0xA0,
        0x80,
        // 'a' '.' 'c' NUL: 0x61+0x2E+0x63 = 0xF2 = -14 -> 0x0E
        0x03,
        0x00,
        0x00,
        0x00,
        0x04,
        0x00,
        0x00,
        0x00,
        0x0E,
        'a',
        '.',
        'c',
        0x00,
        0x01,
        0x00,
        0x00,
        0x00,
    };
    EXPECT_EQ(read_file(p), expected);

    // Read back with the reader's loop: peek, construct, read, until kind 1.
    File f;
    ASSERT_TRUE(f.open(p, File::Mode::Read));
    std::vector<std::uint32_t> kinds;
    // The bound ends the loop even if a read stopped advancing and the same kind were peeked again
    // and again.
    for (int guard = 0; guard < 10; ++guard) {
        // Peeking leaves the position at the start of the record, because read_from_file reads the
        // kind again itself.
        std::uint32_t kind = peek_record_kind(&f);
        if (kind == CRecord::KIND_END || kind == 0) break;
        kinds.push_back(kind);
        if (kind == CRecord::KIND_NUMBER) {
            CNumberRecord n;
            ASSERT_EQ(n.read_from_file(&f), 1);
            EXPECT_EQ(n.number(), 0x80A0C0FFu);
        } else {
            // A plain CRecord takes its kind from the file, so it can read a record of a kind not
            // known beforehand.
            CRecord any;
            ASSERT_EQ(any.read_from_file(&f), 1);
            EXPECT_EQ(any.kind(), kind);
            if (kind == CRecord::KIND_TEXT) {
                EXPECT_STREQ(any.text(), "a.c");
            }
            if (kind == 6) {
                EXPECT_EQ(Bytes(any.data(), any.data() + any.length()), (Bytes{0x10, 0x20}));
            }
        }
    }
    EXPECT_EQ(kinds, (std::vector<std::uint32_t>{6, 2, 3}));
    EXPECT_EQ(peek_record_kind(&f), CRecord::KIND_END);
    // The marker was peeked and not consumed, so the position is 41 - 4 = 37.
    EXPECT_EQ(f.tell(), static_cast<std::int64_t>(expected.size()) - 4);
}

// A record without data does not even write its header. The result 0 therefore stands for "nothing
// to write" as well as for a null file.
TEST_F(RecordFileTest, RecordWithoutDataWritesNothing) {
    std::string p = path("empty.bin");
    {
        File f;
        ASSERT_TRUE(f.open(p, File::Mode::Create));
        CDataRecord r(6);
        EXPECT_EQ(r.write_to_file(&f), 0);
        CNumberRecord reading;
        EXPECT_EQ(reading.write_to_file(&f), 0);
        EXPECT_EQ(r.write_to_file(nullptr), 0);
    }
    EXPECT_TRUE(read_file(p).empty());

    std::uint8_t buffer[16] = {};
    CBinStream mem(buffer, sizeof buffer);
    CRecord none(3);
    EXPECT_EQ(none.write_to_stream(mem), 0);
    EXPECT_EQ(mem.position(), 0u);
}

TEST_F(RecordFileTest, ChecksumMismatchIsRefusedButDataIsRead) {
    // The data adds up to 0x30 but the stored checksum is 0x31. Kind, length and data stay in the
    // record after the failure, so callers must go by the return value and not by has_data().
    std::string p = write_file("bad.bin", {0x06, 0, 0, 0, 0x02, 0, 0, 0, 0x31, 0x10, 0x20});
    File f;
    ASSERT_TRUE(f.open(p, File::Mode::Read));
    CRecord r;
    EXPECT_EQ(r.read_from_file(&f), 0);
    EXPECT_EQ(r.kind(), 6u);
    ASSERT_EQ(r.length(), 2);
    EXPECT_EQ(Bytes(r.data(), r.data() + 2), (Bytes{0x10, 0x20}));
}

TEST_F(RecordFileTest, LengthHighHalfIsIgnored) {
    // The length field holds 0x00010002; its low 16 bits, 2, are what counts.
    std::string p = write_file("high.bin", {0x06, 0, 0, 0, 0x02, 0, 0x01, 0x00, 0x30, 0x10, 0x20});
    File f;
    ASSERT_TRUE(f.open(p, File::Mode::Read));
    CRecord r;
    EXPECT_EQ(r.read_from_file(&f), 1);
    EXPECT_EQ(r.length(), 2);
}

TEST_F(RecordFileTest, TextWithoutNulIsStillSafe) {
    // A damaged text record: 3 characters, no NUL. text() must stop anyway.
    std::string p = write_file("nonul.bin", {0x03, 0, 0, 0, 0x03, 0, 0, 0, 0x26, 'a', 'b', 'c'});
    File f;
    ASSERT_TRUE(f.open(p, File::Mode::Read));
    CRecord r;
    EXPECT_EQ(r.read_from_file(&f), 1);
    EXPECT_STREQ(r.text(), "abc");
}

TEST_F(RecordFileTest, PeekAtTheEndGivesZeroAndKeepsThePosition) {
    std::string p = write_file("short.bin", {0x06, 0x00, 0x00, 0x00, 0x01, 0x02});
    File f;
    ASSERT_TRUE(f.open(p, File::Mode::Read));
    EXPECT_EQ(peek_record_kind(&f), 6u);
    EXPECT_EQ(f.tell(), 0);
    ASSERT_EQ(f.seek(0, File::Whence::End), 6);
    EXPECT_EQ(peek_record_kind(&f), 0u);
    EXPECT_EQ(f.tell(), 6);
    ASSERT_EQ(f.seek(4, File::Whence::Begin), 4);
    // A kind cut short gives 0 like the end of the file, and the position goes back to 4 even
    // though two bytes were there to read.
    EXPECT_EQ(peek_record_kind(&f), 0u);  // only two bytes left
    EXPECT_EQ(f.tell(), 4);
    EXPECT_EQ(peek_record_kind(nullptr), 0u);
    File closed;
    EXPECT_EQ(peek_record_kind(&closed), 0u);
}

TEST_F(RecordFileTest, TruncatedRecordsGiveZero) {
    // A whole record, then every shorter prefix of it: each read gives 0.
    const Bytes whole = {0x06, 0, 0, 0, 0x03, 0, 0, 0, 0x06, 0x01, 0x02, 0x03};
    // The cuts fall in the kind for n below 4, in the length up to 7, before the checksum at 8,
    // and in the data from 9 on.
    for (std::size_t n = 0; n < whole.size(); ++n) {
        SCOPED_TRACE(n);
        std::string p = write_file("cut.bin", Bytes(whole.begin(), whole.begin() + static_cast<long>(n)));
        File f;
        ASSERT_TRUE(f.open(p, File::Mode::Read));
        CRecord r;
        EXPECT_EQ(r.read_from_file(&f), 0);
        if (n > 8) {
            EXPECT_FALSE(r.has_data());
        }  // a short data read keeps no data
    }
    std::string p = write_file("cut.bin", whole);
    File f;
    ASSERT_TRUE(f.open(p, File::Mode::Read));
    CRecord r;
    EXPECT_EQ(r.read_from_file(&f), 1);

    // The end marker alone: a reader expecting a full record gets 0.
    std::string end = write_file("end.bin", {0x01, 0, 0, 0});
    File fe;
    ASSERT_TRUE(fe.open(end, File::Mode::Read));
    EXPECT_EQ(peek_record_kind(&fe), 1u);
    CRecord after_end;
    // Four bytes supply the kind, but no length follows it.
    EXPECT_EQ(after_end.read_from_file(&fe), 0);

    // A length of 65535 with only a few bytes behind it.
    std::string big = write_file("big.bin", {0x06, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 1, 2, 3});
    File fb;
    ASSERT_TRUE(fb.open(big, File::Mode::Read));
    CRecord oversized;
    EXPECT_EQ(oversized.read_from_file(&fb), 0);
    EXPECT_FALSE(oversized.has_data());

    CRecord no_file;
    EXPECT_EQ(no_file.read_from_file(nullptr), 0);
}

TEST(RecordMemoryTest, RoundTripThroughAMemoryStream) {
    // In memory the record's values are big-endian like every memory value.
    std::uint8_t buffer[32] = {};
    CBinStream out(buffer, sizeof buffer);
    CNumberRecord n(0x01020304u);
    EXPECT_EQ(n.write_to_stream(out), 13);
    // Kind and length turn big-endian, but the data bytes are copied as they stand, so the number
    // still has its low byte first. The checksum is 4 + 3 + 2 + 1 = 0x0A.
    EXPECT_EQ(Bytes(buffer, buffer + 13), (Bytes{0, 0, 0, 2, 0, 0, 0, 4, 0x0A, 0x04, 0x03, 0x02, 0x01}));
    // The input ends at the 13 bytes written, not at the end of the 32-byte buffer.
    CBinStream in(static_cast<const void*>(buffer), out.position());
    CNumberRecord back;
    EXPECT_EQ(back.read_from_stream(in), 1);
    EXPECT_EQ(back.number(), 0x01020304u);

    // A buffer too small for the data: the write fails.
    std::uint8_t tiny[10] = {};
    // The 9 header bytes fit in 10, which leaves one byte for four bytes of data.
    CBinStream small(tiny, sizeof tiny);
    EXPECT_EQ(n.write_to_stream(small), 0);
}

}  // namespace
