// zekw's entry decides between its two faces: the command-line compiler, or
// the development environment (with or without a file to open).
#pragma once

#include <string>
#include <vector>

struct CStartChoice {
    bool opens_environment = false;
    std::string start_file;  // the file the environment opens first; empty: none
};

// An empty command line, or one that names (as a whole, a leading double
// quote and the last character dropped) an existing file, opens the
// environment (a project file as its project); every other line is compiled.
CStartChoice choose_start(const std::string& command_line);

// The command-line compiler takes no project file: the message for the first
// input word (one that is no switch) with the project extension, or empty.
std::string project_input_refusal(const std::vector<std::string>& words);

// True for a project file name: ".zek" in lower or upper case, or with only
// its first or only its last letter in upper case.
bool has_project_extension(const std::string& path);

// Whether a window system is there to show the environment: a display of
// either kind, or a platform chosen for Qt (offscreen in tests).
bool display_available(const char* display, const char* wayland_display, const char* qpa_platform);
// The same, from this process's environment.
bool display_available();

// The message zekw gives on standard error when it has no display: which
// display it could not reach (or that none is named), as the other programs
// say it, and where the command-line compiler's switches are listed.
std::string no_display_message();

// The development environment's windows live in a library of their own in
// the program folder, loaded only when zekw opens them: a command-line
// compile then maps no window library, and starts as fast as a small
// program. The library exports one C entry of the type below, which runs the
// environment as run_development_environment does and returns its exit code.
inline constexpr const char* ENVIRONMENT_LIBRARY = "libzekw_environment.so";
inline constexpr const char* ENVIRONMENT_ENTRY = "zekw_run_environment";
using EnvironmentEntry = int (*)(int* argc, char** argv, const char* start_file);

// Loads the environment's library from the program folder and runs it. When
// the library is missing or broken, says so on standard error and returns 1.
int open_development_environment(int& argc, char** argv, const std::string& start_file);
