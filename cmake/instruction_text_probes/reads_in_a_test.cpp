// A test that reads a line by its spelling: tests read lines as they please,
// and the check lets them.
#include <cstring>

bool calls(const char* line) { return std::strncmp(line, "\tcall ", 6) == 0; }
