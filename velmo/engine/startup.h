// How the programmer starts: its settings from the registry, its command line,
// and the settings written back by the configuration dialog.
#pragma once

#include "velmo/engine/settings.h"

#include <string>
#include <vector>

namespace velmo {

// The registry key of a configuration set.
std::string configuration_key_name(int configSet);

// Loads the settings of set configSet: the per-user key, else the machine-wide
// one, else the defaults. An empty result when all is well, else the text of
// the fault ("Failed to get data for '...'", "Invalid data type for '...'").
std::string ReadINIValues(Settings& settings);

// Writes every setting to the per-user key of set configSet, in the order the
// configuration dialog writes them; false when the registry cannot be written.
bool write_ini_values(const Settings& settings);

struct CommandLine {
    std::string file;     // empty when no file is named
    bool config = false;  // -config: the configuration dialog only
    std::string error;    // not empty: the program must not start
};

// Reads the words after the program's name into the settings; -cs reads the
// registry set at once.
CommandLine read_command_line(const std::vector<std::string>& words, Settings& settings);

}  // namespace velmo
