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
bool write_ini_values(const Settings& settings, std::string* problem = nullptr);

// The command line's form, as velmo's help page gives it.
inline constexpr const char* COMMAND_LINE_USAGE =
    "usage: velmo [-lpt address] [-cfg word] [-cs set] [-d] [-v1] [-cbl] [-spin n] [-dev device] [-config] [file]";

struct CommandLine {
    std::string file;     // empty when no file is named
    bool config = false;  // -config: the configuration dialog only
    std::string device;   // -dev: the chip the program was compiled for; empty when not named
    std::string error;    // not empty: why the program must not start (without the program's name)
    // The error is of the settings that -cs reads, not of the command line's form.
    bool settings_error = false;
};

// Reads the words after the program's name into the settings; -cs reads the
// registry set at once. An option velmo does not know is refused.
CommandLine read_command_line(const std::vector<std::string>& words, Settings& settings);

// The run is for the chip a program was compiled for (the -dev option of a
// program that starts velmo). While the device is "[default]" (none chosen)
// the run takes the program's device from the device list, with its memory
// size and end-programming command; a device chosen on purpose is kept when
// it is the program's, and otherwise the run is refused before the chip is
// touched. Empty when the run may go on, else the refusal, which names both
// devices and where the device is chosen.
std::string take_program_device(Settings& settings, const std::string& device,
                                const std::vector<std::string>& device_list);

// The device list of a run: velmo_pic_config.ini in the program's folder,
// else the built-in copy.
std::vector<std::string> run_device_list(const std::string& exe_folder);

// Empty when the settings' device is "[default]" (none chosen) or a chip of
// the device list; else the refusal, which names it: a run never programs
// a chip that is not there.
std::string settings_device_refusal(const Settings& settings, const std::vector<std::string>& device_list);

// Empty unless the configuration word given with -cfg has more bits than
// the configuration word of the settings' device; then the refusal.
std::string config_option_refusal(const Settings& settings);

}  // namespace velmo
