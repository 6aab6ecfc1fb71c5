// The encoding of the files the editors show: UTF-8 held one byte per
// character and written back as UTF-8, lines that cannot be held so kept as
// their bytes, 8-bit files kept as they are.
#include <gtest/gtest.h>

#include "compiler/ide/editor/text_encoding.h"

namespace {

TEST(TextEncoding, FilesRoundTripByteExactAndShowTheirCharacters) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string held;
        bool utf8;
    };
    const Case cases[] = {
        {"ASCII", "int x;\r\nchar y;\n", "int x;\r\nchar y;\n", true},
        {"UTF-8", "// caf\xC3\xA9\r\nchar s[] = \"\xC3\xBC\";\n", "// caf\xE9\r\nchar s[] = \"\xFC\";\n", true},
        // A line of characters beyond U+00FF is held as its bytes.
        {"wide", "// \xE2\x82\xAC 5\n// caf\xC3\xA9", "// \xE2\x82\xAC 5\n// caf\xE9", true},
        // Bytes that are not UTF-8 in a UTF-8 file: that line is held as it is.
        {"mixed", "// caf\xC3\xA9\n// na\xEFve\n", "// caf\xE9\n// na\xEFve\n", true},
        // No UTF-8 at all: an 8-bit file, held as its bytes.
        {"8-bit", "// na\xEFve\n// \xE9t\xE9\n", "// na\xEFve\n// \xE9t\xE9\n", false},
        {"overlong", "// \xC0\xAF\n", "// \xC0\xAF\n", false},
        {"cut sequence", "// \xC3", "// \xC3", false},
        {"empty", "", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTextEncoding encoding;
        const std::string held = encoding.decode(c.bytes);
        EXPECT_EQ(held, c.held);
        EXPECT_EQ(encoding.utf8(), c.utf8);
        EXPECT_EQ(encoding.encode(held), c.bytes);
    }
}

TEST(TextEncoding, TypedCharactersTakeTheFilesEncodingAndKeptLinesStayAsTheyWere) {
    CTextEncoding utf8;
    const std::string held = utf8.decode("// na\xEFve\n// caf\xC3\xA9\n// \xE2\x82\xAC\n");
    // An edit of the second line (an accent typed, one byte in the control)
    // and of the third (ASCII typed): the first, not edited, keeps its byte.
    std::string edited = held;
    edited.replace(edited.find("caf\xE9"), 4, "d\xE9j\xE0");
    edited.replace(edited.find("\xE2\x82\xAC"), 3, "\xE2\x82\xAC 5");
    EXPECT_EQ(utf8.encode(edited), "// na\xEFve\n// d\xC3\xA9j\xC3\xA0\n// \xE2\x82\xAC 5\n");

    // A new file is UTF-8.
    CTextEncoding fresh;
    EXPECT_TRUE(fresh.utf8());
    EXPECT_EQ(fresh.encode("\xE9\r\n"), "\xC3\xA9\r\n");

    // In an 8-bit file what is typed stays one byte.
    CTextEncoding eight;
    eight.decode("// na\xEFve\n");
    EXPECT_FALSE(eight.utf8());
    EXPECT_EQ(eight.encode("// na\xEFve \xE9\n"), "// na\xEFve \xE9\n");
}

TEST(TextEncoding, ReportLinesNameFilesWhole) {
    EXPECT_EQ(utf8_to_single_bytes("/tmp/h\xC3\xA9llo_\xC3\xBC\xC3\xB1\xC3\xAE.c"), "/tmp/h\xE9llo_\xFC\xF1\xEE.c");
    EXPECT_EQ(single_bytes_to_utf8("/tmp/h\xE9llo_\xFC\xF1\xEE.c"), "/tmp/h\xC3\xA9llo_\xC3\xBC\xC3\xB1\xC3\xAE.c");
    // Lines that cannot be held one byte per character stay as they are.
    EXPECT_EQ(utf8_to_single_bytes("\xE2\x82\xAC"), "\xE2\x82\xAC");
    EXPECT_EQ(utf8_to_single_bytes("na\xEFve"), "na\xEFve");
}

}  // namespace
