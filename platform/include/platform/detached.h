// Programs started and left to run on their own, the way a programmer or a
// simulator is started from the development environment: the caller does
// not wait, and the program outlives nothing of the caller but its own run.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/process.h"

namespace platform {

// Starts argv[0] (looked up with find_program) with the other words as its
// arguments, in a session of its own with standard input from /dev/null, and
// returns at once. The outcome is NotStarted (with the problem) or Exited
// with exit code 0, meaning only that it was started; its end is collected in
// the background so that no finished child lingers.
ProcessResult start_detached(const std::vector<std::string>& argv, const std::string& program_folder);

// Like start_detached, and watches the program for a while: watch is called
// once, on the thread that collects the program's end, with that end (Exited
// or Signalled) when it comes within watch_ms, else with TimedOut when the
// time has passed and the program still runs (it is left to run). Not called
// when the program did not start.
ProcessResult start_detached_watched(const std::vector<std::string>& argv, const std::string& program_folder,
                                     int watch_ms, std::function<void(const ProcessResult&)> watch);

// A tool's command line from the settings, split into words, with the given
// words added at its end, each as one argument whatever it holds, started as
// start_detached does. An empty or unbalanced command line does not start.
ProcessResult start_detached_command_line(const std::string& command, const std::vector<std::string>& added_words,
                                          const std::string& program_folder);

}  // namespace platform
