// A pass that compares a part of the line with std::string::compare: the
// check refuses it.
#include <string>

bool is_page_line(const std::string& line) { return line.compare(1, 4, "page") == 0; }
