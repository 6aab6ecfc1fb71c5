#include "compiler/support/diagnostics.h"
#include "compiler/support/error_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ErrorLines, ReadsTheNumberAmongTheFourCharactersAfterThePrefix) {
    struct Case {
        std::string text;
        int number;
    };
    const Case cases[] = {
        {"line   42: Unexpected end of file", 42},
        {"line 1234: x", 1234},
        {"line 12345: x", 1234},  // only four characters are read
        {"line    1: ab", 1},
        {"line ???: Divide by Zero", 0},  // no digits: no number
        {"line (library): Unknown name", 0},
        {"Warning in line 7: unused", 7},
        {"Warning in line 5: 3 items", 53},  // an unpadded number takes the digit after it
        {"Warning in line 120: x", 120},
        {"line 5:x", -1},  // shorter than 9 characters
        {"line 5: x", 5},
        {"Warning: no line", -1},
        {"Warning in a library: x", -1},
        {"assembler error: Not enough RAM", -1},
        {"/src/main.c", -1},
        {"", -1},
        {"  line   42: indented", -1},
        {"lines   42: x", 4},  // any line that begins with the word is read so
    };
    for (const Case& c : cases) EXPECT_EQ(error_line_number(c.text), c.number) << c.text;
}

TEST(ErrorLines, TheReportersLinesReadBackToTheirLine) {
    // Every source line the reporters can name comes back, error and warning
    // alike (the reporters count from 0, the reader from 1).
    for (int line : {0, 8, 99, 998, 9998}) {
        const std::string error = format_output_window_entry(line, "text", false);
        EXPECT_EQ(error_line_number(error), line + 1) << error;
        const std::string warning = format_warning_text(line, "text", false);
        EXPECT_EQ(error_line_number(warning), line + 1) << warning;
        std::string entry = format_error_file_entry(line, "text", false);
        const std::vector<std::string> lines = split_output_lines(entry);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(error_line_number(lines[1]), line + 1) << entry;
    }
}

TEST(ErrorLines, AProjectsReportGoesToTheFileNamedAboveIt) {
    const std::vector<std::string> lines = split_output_lines(
        "\r\n/p/a.c\r\nline    3: first\r\nWarning in line 4: second\r\nline   10: third\r\n"
        "/p/b.c\r\nline    2: in b\r\n\r\nline    6: after an empty line\r\nLinking...");
    struct Case {
        std::size_t clicked;
        bool project;
        CErrorLinePlace place;
    };
    const Case cases[] = {
        {2, true, {true, "/p/a.c", 3}},
        {3, true, {true, "/p/a.c", 4}},  // the warning above is skipped as well
        {4, true, {true, "/p/a.c", 10}},
        {6, true, {true, "/p/b.c", 2}},
        {8, true, {}},               // the line above is empty: no file
        {4, false, {true, "", 10}},  // without a project: the owner's window
        {8, false, {true, "", 6}},
        {1, true, {}},  // a file name line points nowhere
        {9, false, {}},
        {10, false, {}},  // past the end
    };
    for (const Case& c : cases) {
        const CErrorLinePlace place = find_error_line_place(lines, c.clicked, c.project);
        EXPECT_EQ(place.found, c.place.found) << c.clicked;
        EXPECT_EQ(place.file, c.place.file) << c.clicked;
        EXPECT_EQ(place.line, c.place.line) << c.clicked;
    }
    // A report at the top with no file name line above it points nowhere in a project.
    EXPECT_FALSE(find_error_line_place({"line    3: x"}, 0, true).found);
    EXPECT_TRUE(find_error_line_place({"line    3: x"}, 0, false).found);
}

TEST(ErrorLines, SplitsAtEitherLineEnd) {
    EXPECT_EQ(split_output_lines("a\r\nb\nc"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(split_output_lines("\r\nx\r\n"), (std::vector<std::string>{"", "x", ""}));
    EXPECT_EQ(split_output_lines(""), (std::vector<std::string>{""}));
}

TEST(ErrorLines, ALongFileNameIsReadAsTheWindowHandsItOver) {
    const std::string name(300, 'n');
    const CErrorLinePlace place = find_error_line_place({name, "line   12: x"}, 1, true);
    EXPECT_TRUE(place.found);
    EXPECT_EQ(place.file, name.substr(0, ERROR_LINE_READ_MAX));
}

}  // namespace
