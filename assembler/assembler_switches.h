// The switches of the package's assembler command ("/p16F84 /rHEX ..."), read
// into what the adapter asks of gpasm.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace assembler {

// An output file: written beside the source unless turned off or named.
struct COutputChoice {
    bool enabled = true;
    std::string path;  // empty: the source's path with the default extension
};

struct CAssemblerRequest {
    std::string processor;  // gpasm's name ("16f84"); empty: the source names it
    std::string hex_format = "inhx8m";
    std::string radix = "hex";
    int warning_level = 0;  // 0 every message, 1 warnings and errors, 2 errors only
    bool quiet = false;     // nothing on the console
    COutputChoice error_file;
    COutputChoice listing_file;
    std::string source;
};

struct CSwitchesResult {
    CAssemblerRequest request;
    std::vector<std::string> problems;  // one text per refused word, empty when all were read
    bool help = false;                  // "/?", "-h" or "--help": show the switches
};

// Reads the words after the program name. A switch begins with '/' or '-' and
// its letter is read without regard to case; a word that begins with '/', holds
// another '/' and names an existing file (is_file) is the source file, and so
// is such a word that is no switch, so absolute paths work.
CSwitchesResult parse_assembler_switches(const std::vector<std::string>& words,
                                         const std::function<bool(const std::string&)>& is_file);

// The switches, one per line, for the help text.
const char* assembler_switches_help();

}  // namespace assembler
