// A pass that compares a line with an instruction through calls inside the
// comparing call's arguments, or on either side of ==: the check refuses
// each.
#include <cstring>
#include <string>

const char* skip(const char* p);
const char* text_of(const void* node);
bool begins_with(const char* text, const char* prefix);

bool masks(const void* node) { return begins_with(skip(text_of(node)), "and w, #255"); }
bool jumps(const std::string& word) { return "jmp" == word; }
