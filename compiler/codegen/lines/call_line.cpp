#include "compiler/codegen/lines/call_line.h"

#include <strings.h>

namespace {

bool is_blank_or_control(char c) { return c != '\0' && static_cast<unsigned char>(c) <= ' '; }

// The first "call" in the line, in any case, as the assemblers read
// mnemonics; nullptr when there is none.
const char* find_call_word(const char* line) {
    for (const char* p = line; *p; ++p)
        if (strncasecmp(p, "call", 4) == 0) return p;
    return nullptr;
}

}  // namespace

bool find_call_callee(const char* line, std::string* callee) {
    if (!line) return false;
    const char* at = find_call_word(line);
    if (!at || at == line) return false;
    if (!is_blank_or_control(at[-1]) || !is_blank_or_control(at[4])) return false;
    for (const char* p = line; p <= at; ++p)
        if (*p == ';') return false;
    const char* p = at + 5;
    while (is_blank_or_control(*p)) ++p;
    const char* end = p;
    while (*end != '\0' && static_cast<unsigned char>(*end) > ' ' && *end != ';') ++end;
    if (end == p) return false;
    if (callee) callee->assign(p, end);
    return true;
}
