/*
 * Builds a Program from hand-written source by collecting its expect lines. The source is kept
 * whole, since to the compiler those lines are comments. The result is copied out only at the end,
 * so a refused text leaves the caller's program untouched.
 */
#include "userprog.h"

#include <cstdlib>
#include <sstream>

namespace zek_randprog {

namespace {

bool parse_number(const std::string& word, unsigned* value) {
    if (word.empty()) return false;
    char* end = nullptr;
    // Base 0 also reads a leading 0 as octal: 010 is 8. Trailing characters, as in 12x, are
    // refused.
    const unsigned long v = std::strtoul(word.c_str(), &end, 0);
    if (*end != '\0' || v > 0xFFFFu) return false;
    *value = static_cast<unsigned>(v);
    return true;
}

}  // namespace

bool program_from_source(const std::string& text, Program* program, std::string* error) {
    Program p;
    p.source = text;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        std::istringstream words(line);
        std::string slashes, kind, name, equals;
        // Other lines are skipped silently, and so is an expect without a space after the slashes.
        if (!(words >> slashes >> kind) || slashes != "//" || (kind != "expect" && kind != "expect16")) continue;
        const std::string where = "line " + std::to_string(number) + ": ";
        if (!(words >> name >> equals) || equals != "=") {
            *error = where + "an expect line reads \"// expect NAME = VALUE ...\"";
            return false;
        }
        Expected x;
        x.symbol = "_" + name;
        x.wide = kind == "expect16";
        // Each further word must be a value, so a remark behind the values is an error.
        for (std::string word; words >> word;) {
            unsigned v = 0;
            if (!parse_number(word, &v) || (!x.wide && v > 0xFFu)) {
                *error = where + "\"" + word + "\" is no " + (x.wide ? "16" : "8") + "-bit value";
                return false;
            }
            x.values.push_back(v);
        }
        if (x.values.empty() || (x.wide && x.values.size() > 1)) {
            *error = where + (x.wide ? "an expect16 line holds one value" : "an expect line holds a value");
            return false;
        }
        // Left unset for a single value; compare prints an index only when there is a length.
        if (x.values.size() > 1) x.length = static_cast<unsigned>(x.values.size());
        p.expected.push_back(x);
    }
    // Without this check compare would find no faults and judge the program Right.
    if (p.expected.empty()) {
        *error = "the program has no \"// expect\" line";
        return false;
    }
    *program = p;
    return true;
}

}  // namespace zek_randprog
