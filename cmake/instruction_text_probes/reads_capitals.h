// A header of the line lists that reads a call written in capitals: the
// check reads headers, and a spelling in capitals is the same spelling.
#pragma once

#include <cstring>

inline bool calls(const char* line) { return std::strncmp(line, "\tCALL ", 6) == 0; }
