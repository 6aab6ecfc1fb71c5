// zekw's entry decides between its two faces: the command-line compiler, or
// the development environment (with or without a file to open).
#pragma once

#include <string>

struct CStartChoice {
    bool opens_environment = false;
    std::string start_file;  // the file the environment opens first; empty: none
};

// An empty command line, or one that names (as a whole, a leading double
// quote and the last character dropped) an existing file that is not a
// project file, opens the environment; every other line is compiled.
CStartChoice choose_start(const std::string& command_line);

// True for a project file name: ".zek" in lower or upper case, or with only
// its first or only its last letter in upper case.
bool has_project_extension(const std::string& path);

// Whether a window system is there to show the environment: a display of
// either kind, or a platform chosen for Qt (offscreen in tests).
bool display_available(const char* display, const char* wayland_display, const char* qpa_platform);
// The same, from this process's environment.
bool display_available();

// The message zekw gives on standard error when it has no display.
inline constexpr const char* NO_DISPLAY_MESSAGE =
    "zekw: no display to open the development environment on (DISPLAY and WAYLAND_DISPLAY are not set); "
    "\"zekw -?\" lists the command-line compiler's switches";
