// The development environment as a program: zekw's entry calls it when the
// command line asks for the environment and a display is there.
#pragma once

#include <string>

#include "platform/ui.h"

class CUiCallQueue;

// Reads the settings, shows the frame (opening start_file when it is not
// empty), runs until the frame is closed, writes the exit settings. The exit code.
int run_development_environment(int& argc, char** argv, const std::string& start_file);

// The message box handler of the environment: a question asked on any thread
// (a build's worker) is shown by show on the queue's thread, and the asking
// thread waits there for its answer.
platform::MessageBoxHandler ask_on_windows_thread(CUiCallQueue& queue, platform::MessageBoxHandler show);
