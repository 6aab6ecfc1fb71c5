// A pass that finds an instruction anywhere in the line's text with find:
// the check refuses it.
#include <string>

bool mentions_call(const std::string& line) { return line.find("call ") != std::string::npos; }
