// Where Tessarin finds its tools: the program-wide tool defaults (machine-wide
// registry values, with built-in texts behind them), the per-user "Compiler"
// settings that start from those defaults, and the installation's defaults.
#pragma once

#include <string>

namespace tessarin {

// The machine-wide key of the tool defaults and the per-user key of the
// "Compiler" section.
extern const char* const TOOL_DEFAULTS_KEY;
extern const char* const COMPILER_SETTINGS_KEY;

// The six program-wide texts; "%p" in them stands for the target device.
struct ToolDefaults {
    std::string compiler;
    std::string include;
    std::string assembler;
    std::string programmer;
    std::string config_programmer;  // the programmer that has its own configuration window
    std::string config_command;     // the argument that opens that window
};

// The texts that hold when the machine-wide ones are missing.
ToolDefaults builtin_tool_defaults();

// Reads the six values from the machine-wide key. A missing key gives every
// built-in text; a missing value, one that is no text, or one longer than 255
// characters gives its own built-in text.
ToolDefaults read_tool_defaults();

// The defaults an installation in program_folder writes: the zekw, assembler
// adapter and velmo beside each other in that folder, no include file (zekw
// writes its own), velmo as the configurable programmer.
ToolDefaults installed_tool_defaults(const std::string& program_folder);
// Why the defaults of an installation in program_folder would not name its
// programs once written and read back (a line break or "%p" in the folder's
// name, command lines too long for the settings); empty when they would.
std::string installed_tool_defaults_problem(const std::string& program_folder);

// Writes the six values into the machine-wide key; false (with the reason)
// when the registry cannot be written.
bool write_tool_defaults(const ToolDefaults& defaults, std::string& problem);

// The "Compiler" section of the per-user settings.
struct CompilerSettings {
    std::string compiler;
    std::string include;
    std::string assembler;
    std::string programmer;
};

// Each setting, or its tool default when the user has none.
CompilerSettings read_compiler_settings(const ToolDefaults& defaults);
// False when the registry cannot be written.
bool write_compiler_settings(const CompilerSettings& settings);

}  // namespace tessarin
