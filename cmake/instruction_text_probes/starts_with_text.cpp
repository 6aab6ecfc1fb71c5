// A pass that reads a jump by the line's first letters with starts_with:
// the check refuses it.
#include <string_view>

bool jumps(std::string_view line) { return line.starts_with("\tjmp "); }
