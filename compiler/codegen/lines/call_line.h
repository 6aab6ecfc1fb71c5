// The call instructions among generated lines: what the call tree walks, and
// what the front end notes with the source line of the statement that made
// the call.
#pragma once

#include <string>

// The callee of a call instruction in the line: the first occurrence of the
// word "call" (in any case) that stands after at least one character, with a blank or
// control character before it and after it and no ';' at or before it. The
// name follows after blanks and control characters and ends at the first
// blank, control character or ';'. False when the line holds no such call or
// the name is empty.
bool find_call_callee(const char* line, std::string* callee);
