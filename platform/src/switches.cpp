/*
 * Answers a command line with text: requested usage goes to standard output and returns 0, a
 * refusal puts its reason and the usage on standard error and returns 1.
 */
#include "platform/switches.h"

#include <cstdio>
#include <string>

namespace platform {

namespace {

// One write, so that the text stays whole beside another thread's lines.
void write_whole(std::string text, std::FILE* stream) {
    // Adds a newline only where one is missing; empty text becomes a blank line.
    if (text.empty() || text.back() != '\n') text += '\n';
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

}  // namespace

bool is_help_switch(const std::string& word) { return word == "-h" || word == "--help" || word == "-?"; }

int print_usage(const std::string& usage) {
    write_whole(usage, stdout);
    return 0;
}

int refuse_command_line(const std::string& program, const std::string& reason, const std::string& usage) {
    write_whole(program + ": " + reason + "\n" + usage, stderr);
    return 1;
}

std::string unknown_switch(const std::string& word) { return "unknown switch \"" + word + "\""; }

}  // namespace platform
