// The source reader, one listing line, and the Intel HEX records.
#include <gtest/gtest.h>

#include <vector>

#include "compiler/support/binstream.h"
#include "compiler/sxasm/hex_file.h"
#include "sxasm_test_support.h"

using namespace sxasm_test;

namespace {

// Checks the source reader, the listing line and the HEX writer by comparing their output with
// exact expected text. The reader's list is flattened into strings, so that one vector comparison
// covers both the line count and each line's content. For HEX, one record object is passed through
// all the word calls and then to the tail call, which sends out a part-filled record before the
// closing records. The tail therefore has to come last.
std::vector<std::string> texts(const CAsmSourceLines& lines) {
    std::vector<std::string> out;
    for (CListNode* n = lines.head(); n; n = n->next()) out.push_back(source_line_text(n));
    return out;
}

std::vector<std::string> split(const std::string& text) { return texts(*split_asm_source(text.data(), text.size())); }

TEST(SxSourceReader, LineEndsOfEveryKindGiveTheSameLines) {
    const std::vector<std::string> expected = {"a", "", "\tmov w,#1", "\t", "\tb  c", "last"};
    // A leading run of blanks becomes one tab, while blanks inside a line stay as they are: "
    // mov" gives "\tmov", but "b  c" keeps both spaces.
    EXPECT_EQ(split("a\r\n\r\n   mov w,#1\r\n   \r\n\tb  c\r\nlast"), expected);
    // The line end after "last" adds no empty line behind it.
    EXPECT_EQ(split("a\n\n   mov w,#1\n   \n\tb  c\nlast\n"), expected);
    EXPECT_EQ(split("a\r\n\n \t mov w,#1\r\n   \n\tb  c\rlast\r\n"), expected);
    EXPECT_TRUE(split("").empty());
    // A control character inside a line splits it.
    EXPECT_EQ(split(std::string("x\x01y")), (std::vector<std::string>{"x", "y"}));
}

class SxSourceFile : public AsmFixture {};

TEST_F(SxSourceFile, ReadsAFileAndNamesAMissingOne) {
    zek_test::write_file(dir() + "/p.scn", "\treset start\r\nstart\r\n");
    auto lines = read_asm_source((dir() + "/p.scn").c_str());
    ASSERT_TRUE(lines);
    EXPECT_EQ(texts(*lines), (std::vector<std::string>{"\treset start", "start"}));

    zek_test::write_file(dir() + "/empty.scn", "");
    auto empty = read_asm_source((dir() + "/empty.scn").c_str());
    ASSERT_TRUE(empty);
    // An empty file still gives a list, one without nodes; a null result is kept for failure.
    EXPECT_EQ(empty->head(), nullptr);

    const std::string missing = dir() + "/none.scn";
    EXPECT_FALSE(read_asm_source(missing.c_str()));
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0], "Can't find input file '" + missing + "'");

    // A device is never read: it could go on for ever.
    EXPECT_FALSE(read_asm_source("/dev/zero"));
    ASSERT_EQ(messages().size(), 2u);
    EXPECT_EQ(messages()[1], "The assembly file '/dev/zero' is not an ordinary file");
}

TEST(SxListingLine, AddressWordAndTextColumns) {
    // 0xFFFF in either field leaves that column blank at its full width. Otherwise the word shows
    // its low 12 bits, so 0x8ABC prints as ABC.
    struct Case {
        std::uint16_t word, address;
        const char* line;
    } cases[] = {
        {0x8ABC, 0x0003, "0003 ABC  text\r\n"},
        {0xFFFF, 0x0012, "0012      text\r\n"},
        {0x0A05, 0xFFFF, "     A05  text\r\n"},
        {0xFFFF, 0xFFFF, "          text\r\n"},
    };
    for (const Case& c : cases) {
        char buffer[64] = {};
        CBinStream out(static_cast<void*>(buffer), sizeof buffer);
        write_listing_line(&out, "text", c.word, c.address);
        EXPECT_EQ(std::string(buffer, out.position()), c.line);
    }
    write_listing_line(nullptr, "text", 0, 0);  // no stream: nothing, no fault
}

// What the HEX writer puts out for the words, then the tail.
// srec_info must read it too.
std::string hex_text(const std::vector<std::uint16_t>& words, const std::uint16_t* image) {
    std::vector<char> buffer(64 * 1024);
    CBinStream out(buffer.data(), buffer.size());
    CHexRecord record;
    for (std::uint16_t w : words) hex_put_word(record, w, &out);
    hex_write_tail(record, &out, image);
    const std::string text(buffer.data(), out.position());
    zek_test::TempFolder folder;
    zek_test::write_file(folder.path() + "/w.hex", text);
    EXPECT_TRUE(srec_info_accepts(folder.path() + "/w.hex"));
    return text;
}

const std::uint16_t DEFAULT_IMAGE[19] = {0xFFFF, 0x04F0, 0x0CB8, 0x0FFF, 0x0FFF, 0x0FFF, 0x0FFF, 0x0FFF, 0x0FFF, 0x0FFF,
                                         0x0FFF, 0x0FFF, 0x0FFF, 0x0FFF, 0x0FFF, 0x0FFF, 0x0FFF, 0x0FFF, 0x0FFF};

// The sixteen 0x0FFF words come first, at byte address 0x2000 (word 4096). Then follow image[2]
// and image[1], low byte first: 0x0CB8 as B80C, 0x04F0 as F004. The 0xFFFF of image[0] does not
// appear.
const char* const TAIL =
    ":20200000FF0FFF0FFF0FFF0FFF0FFF0FFF0FFF0FFF0FFF0FFF0FFF0FFF0FFF0FFF0FFF0FE0\r\n"
    ":04202000B80CF00404\r\n"
    ":00000001FF\r\n";

TEST(SxHexWriter, RecordsAsProgrammersReadThem) {
    std::vector<std::uint16_t> words(4096, 0x0FFF);
    words[0] = 0x0A05;
    const std::string text = hex_text(words, DEFAULT_IMAGE);
    EXPECT_EQ(text.rfind(":20000000050A", 0), 0u);
    EXPECT_EQ(text.substr(77, 9), ":20002000");  // each data record is 77 characters with its CR LF
    // 4096 words at 16 a record make 256 records; the last starts at byte 255 * 32 = 0x1FE0.
    EXPECT_EQ(text.substr(255 * 77, 9), ":201FE000");
    EXPECT_EQ(text.substr(256 * 77), TAIL);

    // A byte sum of 0x20 + 0xE0: the checksum is "00".
    std::vector<std::uint16_t> zero_sum(16, 0);
    zero_sum[0] = 0x00E0;
    EXPECT_EQ(hex_text(zero_sum, DEFAULT_IMAGE).substr(0, 77), ":20000000E0" + std::string(62, '0') + "00\r\n");

    // Words that do not fill a record still go out, with their own count.
    EXPECT_EQ(hex_text({0x0C0A, 0x0A00}, DEFAULT_IMAGE), std::string(":040000000A0C000ADC\r\n") + TAIL);
}

TEST(SxHexWriter, WithoutAnOutputNothingIsWritten) {
    CHexRecord record;
    for (int i = 0; i < 20; ++i) hex_put_word(record, 1, nullptr);
    hex_write_tail(record, nullptr, DEFAULT_IMAGE);
    // The record's bookkeeping runs without a stream too: 16 words complete one record and the
    // tail closes the other 4. The address ends two full steps of 32 on, although the second
    // record was short.
    EXPECT_EQ(record.count, 0);
    EXPECT_EQ(record.address, 64);
}

}  // namespace
