/*
 * Finds the source position that a line of report output refers to. error_line_number reads the
 * number out of one line, and find_error_line_place adds the file by searching the lines above it.
 * Numbers stay as displayed, counted from 1. split_output_lines turns a whole text into such a
 * list of lines.
 */
#include "compiler/support/error_lines.h"

namespace {

constexpr const char ERROR_PREFIX[] = "line";
constexpr const char WARNING_PREFIX[] = "Warning in line";

bool starts_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

std::string as_read(const std::string& text) { return text.substr(0, ERROR_LINE_READ_MAX); }

}  // namespace

int error_line_number(const std::string& raw) {
    const std::string text = as_read(raw);
    // The prefix, its blank and the four-character number field of an error take 9 characters.
    if (text.size() < 9) return -1;
    std::size_t offset;
    if (starts_with(text, ERROR_PREFIX))
        offset = sizeof ERROR_PREFIX;  // the prefix and its blank
    else if (starts_with(text, WARNING_PREFIX))
        offset = sizeof WARNING_PREFIX;
    else
        return -1;
    // Other characters among the four are skipped: an error carries its
    // number right-aligned there, a warning carries it unpadded before ": ".
    int number = 0;
    for (std::size_t i = offset; i < offset + 4 && i < text.size(); ++i)
        if (text[i] >= '0' && text[i] <= '9') number = number * 10 + (text[i] - '0');
    return number;
}

CErrorLinePlace find_error_line_place(const std::vector<std::string>& lines, std::size_t clicked, bool project_open) {
    CErrorLinePlace place;
    if (clicked >= lines.size()) return place;
    const int number = error_line_number(lines[clicked]);
    if (number < 0) return place;
    if (project_open) {
        std::size_t i = clicked;
        // Reports stand below their file's name, so the nearest line above that is not a numbered
        // report is taken as the name.
        while (i > 0) {
            const std::string above = as_read(lines[--i]);
            if (starts_with(above, ERROR_PREFIX) || starts_with(above, WARNING_PREFIX)) continue;
            place.file = above;
            break;
        }
        if (place.file.empty()) return place;
    }
    place.found = true;
    place.line = number;
    return place;
}

std::vector<std::string> split_output_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The <= lets an empty text give one empty line, and a text ending in a line end give a last
    // empty one.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::size_t stop = end;
        if (stop > start && text[stop - 1] == '\r') --stop;
        lines.push_back(text.substr(start, stop - start));
        start = end + 1;
    }
    return lines;
}
