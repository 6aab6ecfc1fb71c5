// A pass that reads a bank line by its text: the check refuses it.
#include <cstring>

bool selects_bank(const char* line) { return std::strncmp(line, "\tbank ", 6) == 0; }
