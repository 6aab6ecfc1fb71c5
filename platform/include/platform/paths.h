// Where the system keeps its files.
#pragma once

#include <string>

namespace platform {

// Folder of the running executable, without a trailing '/'.
std::string program_folder();
// The user's configuration folder of the system's programs:
// $XDG_CONFIG_HOME/Halvorco, else ~/.config/Halvorco (no trailing '/').
std::string config_folder();
// A bare file name (no '/' or '\\') is placed in the configuration folder; a
// name with a folder is used as named.
std::string config_file_path(const std::string& name);

}  // namespace platform
