// A line list that finds a call by searching the text for the letters, as
// the call tree once did: "xcall  call _h" hides the call behind its label.
// The check refuses it in compiler/codegen/lines too.
#include <strings.h>

const char* find_call_word(const char* line) {
    for (const char* p = line; *p; ++p)
        if (strncasecmp(p, "call", 4) == 0) return p;
    return nullptr;
}
