// A pass that tells a jump by comparing the line's first word with strcmp:
// the check refuses it.
#include <cstring>

bool is_jump(const char* word) { return std::strcmp(word, "goto") == 0; }
