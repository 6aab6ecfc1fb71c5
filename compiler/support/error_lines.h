// Reading report lines back: which file and which source line a line of the
// Output window (or of an error file loaded into it) points at. The reporters
// write these lines; the Output window's double click and other callers that
// read an error file use this to find the place again.
#pragma once

#include <string>
#include <vector>

// The longest line the Output window hands to the reader; longer lines are cut.
inline constexpr std::size_t ERROR_LINE_READ_MAX = 255;

// What a report line points at.
struct CErrorLinePlace {
    bool found = false;  // false: the line points nowhere (a plain line, or no file)
    // The source file named before the report, in a project's output; empty
    // when the reader goes to the window that owns the output.
    std::string file;
    // The line number as the user sees it (counted from 1); the reader selects
    // line number - 1. 0 when the report carries no digits ("line ???").
    int line = 0;
};

// The line number of an error line ("line" then the number right-aligned in
// four places) or of a warning line ("Warning in line" then the number): the
// digits among the four characters after the prefix and its blank. -1 when
// the text is no such line or is shorter than 9 characters.
int error_line_number(const std::string& text);

// The place of output line clicked among lines. Without a project the place
// is in the owner's window; with one, the file is the nearest line above that
// is neither an error nor a warning line (a build writes each file's name
// before its reports).
CErrorLinePlace find_error_line_place(const std::vector<std::string>& lines, std::size_t clicked, bool project_open);

// The lines of a text as a window shows them: split at CR LF or LF.
std::vector<std::string> split_output_lines(const std::string& text);
