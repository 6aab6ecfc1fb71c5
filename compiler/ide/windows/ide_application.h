// The development environment as a program: zekw's entry calls it when the
// command line asks for the environment and a display is there.
#pragma once

#include <string>

#include "platform/ui.h"

class CUiCallQueue;

// Reads the settings, shows the frame (opening start_file when it is not
// empty), runs until the frame is closed, writes the exit settings. The exit code.
int run_development_environment(int& argc, char** argv, const std::string& start_file);

// The one name of the environment, in its frame's title and its message boxes.
inline constexpr const char* ENVIRONMENT_NAME = "Zek IDE";
// The title of a message box the environment shows: its name, and after it
// what the caller's caption says when that is more than a name of the
// program ("Zek IDE - Help error"; "", "Zek" and "ZEKW Message" give "Zek IDE").
std::string environment_message_title(const std::string& caption);
// A message box handler that shows every box under that title.
platform::MessageBoxHandler titled_by_environment(platform::MessageBoxHandler show);

// The message box handler of the environment: a question asked on any thread
// (a build's worker) is shown by show on the queue's thread, and the asking
// thread waits there for its answer.
platform::MessageBoxHandler ask_on_windows_thread(CUiCallQueue& queue, platform::MessageBoxHandler show);
