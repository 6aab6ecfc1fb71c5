#include "tessarin/document/strings.h"

#include <algorithm>
#include <iterator>

namespace {

struct Entry {
    int id;
    const char* text;
};

// Sorted by id.
constexpr Entry STRINGS[] = {
    {IDS_ILLEGAL_OPERAND,
     "The variable or value specified is illegal.\n Values must be in the range %1!d! to %2!d!.\nVariables can be a "
     "maximum of %3!d! alpha numeric characters."},
    {IDS_UNKNOWN_VARIABLE,
     "The variable name you have entered does not exist. Please choose an existing variable or use the Variables "
     "button to define a new one."},
    {IDS_EXPR_UNDEFINED_VARIABLE,
     "an undefined variable. Please choose an existing variable or use the Variables button to define a new one."},
    {IDS_EXPR_BRACKETS, "a mismatch of parenthesis pairs."},
    {IDS_EXPR_BAD_TARGET, "an invalid variable to the left of the equals sign."},
    {IDS_EXPR_SYNTAX, "a syntax error."},
    {IDS_EXPR_NO_EQUALS, "no equals sign."},
    {IDS_EXPR_EMPTY, "an empty expression."},
};

static_assert(std::is_sorted(std::begin(STRINGS), std::end(STRINGS),
                             [](const Entry& a, const Entry& b) { return a.id < b.id; }));

}  // namespace

const char* tessarin_string(int id) {
    const Entry* it = std::lower_bound(std::begin(STRINGS), std::end(STRINGS), id,
                                       [](const Entry& entry, int wanted) { return entry.id < wanted; });
    return it != std::end(STRINGS) && it->id == id ? it->text : "";
}
