// Indentation of the generated C: one tab per nesting level.
#pragma once

#include <string>
#include <string_view>

// level tabs; "" for level 0 or less.
std::string Indent(int level);
// Every non-empty line of the text gets Indent(level) in front; line feeds are
// kept as they are, so empty lines stay empty.
std::string IndentLines(std::string_view text, int level);
