// A pass that keeps a set of instructions, over several lines, and looks
// for each in a line: the check refuses the set.
#include <cstring>

const char* const LEAVES[] = {
    "return",
    "retlw",
    "retfie",
};

bool leaves(const char* line) {
    for (const char* word : LEAVES)
        if (std::strstr(line, word)) return true;
    return false;
}
