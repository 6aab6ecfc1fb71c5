// How every program of the package answers for its command line: a help
// switch prints the program's usage on standard output and succeeds; a switch
// the program does not know is refused on standard error with the usage and
// exit code 1, before the program reads, writes or shows anything.
#pragma once

#include <string>

namespace platform {

// "-h", "--help" or "-?".
bool is_help_switch(const std::string& word);

// Writes the usage (a line end is added when it has none) on standard
// output; the program's exit code, 0.
int print_usage(const std::string& usage);

// Writes "<program>: <reason>" and the usage on standard error; the
// program's exit code, 1.
int refuse_command_line(const std::string& program, const std::string& reason, const std::string& usage);

// The reason for a switch the program does not know: unknown switch "<word>".
std::string unknown_switch(const std::string& word);

}  // namespace platform
