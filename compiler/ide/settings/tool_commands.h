// The command lines of the Simulate and Help commands, built as argument
// vectors: a command from the settings is split into words once, and a file
// name put into it stays inside its word whatever it holds.
#pragma once

#include <optional>
#include <string>
#include <vector>

// The placeholder of a simulator command that stands for the focused file.
inline constexpr const char* NAME_PLACEHOLDER = "%name%";

// A window title (a file's path) without its extension.
std::string title_without_extension(const std::string& title);

// The words of a simulator command. In the word that holds "%name%" (its
// first occurrence) the placeholder becomes name; without a name (no source
// window has the focus) the command ends before the placeholder. Nothing
// (with problem set) for an empty or unbalanced command.
std::optional<std::vector<std::string>> simulator_words(const std::string& command, const std::string* name,
                                                        std::string& problem);

// Our help page: zek.htm in [Zek] Directory when it is set, else in the program folder.
std::string help_page_path(const std::string& zek_directory, const std::string& program_folder);
