// One run of the assembler adapter: the command's words in, gpasm run on the
// source, and the HEX, listing and error files written beside it (or where the
// switches name them). Outputs of an earlier run are removed first, and every
// file is written whole or not at all, so a caller never reads a stale or
// half-written file.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace assembler {

struct CAdapterSetting {
    std::string program_folder;   // looked in first for gpasm
    std::ostream* out = nullptr;  // the console: the error file's lines unless quiet, the help
    std::ostream* err = nullptr;  // refused switches
    int timeout_ms = 55000;       // gpasm is ended after this long (a caller waits 60 s at most)
};

// The name of the program that assembles.
inline constexpr const char* GPASM_PROGRAM = "gpasm";

// Returns the exit code: 0 when the source assembled without errors, 1 otherwise.
int run_assembler_adapter(const std::vector<std::string>& words, const CAdapterSetting& setting);

}  // namespace assembler
