// Starting other programs: a tool's command line from the settings is split
// into words once (never handed to a shell), its program is looked up, and the
// program is started from an argument vector and waited for.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace platform {

// Splits a command line into words by the rules of a shell's simple command:
// blanks and tabs separate words; '...' keeps everything inside as it is;
// "..." keeps everything but a backslash before ", \, $ or `; outside quotes a
// backslash keeps the next character. Nothing is expanded. An unclosed quote
// or a trailing lone backslash gives no words and sets problem.
std::optional<std::vector<std::string>> split_command_line(const std::string& command, std::string* problem = nullptr);

// The file that starts the program called name, or empty when there is none.
// A name that ends in ".exe" (in any case) is looked for without that ending
// first, then as written. A name with a '/' is a path and is tried as it is;
// any other name is tried in program_folder first, then along $PATH.
std::string find_program(const std::string& name, const std::string& program_folder);

struct ProcessOptions {
    std::string folder;       // the child's current folder; empty: the caller's
    std::string output_file;  // standard output and error go into this file (created anew); empty: inherited
    int timeout_ms = -1;      // wait at most this long, then end the child; negative: wait for the end
    // For a ProcessRun: the child's standard input is a pipe that the run
    // holds open until the child ends, so that a tool reading commands there
    // waits for them instead of reading an end of input (/dev/null otherwise).
    bool hold_input = false;
    // Variables the child sees set to these values, over the caller's own
    // environment (which it inherits otherwise unchanged).
    std::vector<std::pair<std::string, std::string>> environment;
};

struct ProcessResult {
    enum class Outcome {
        NotStarted,  // no such program, or it could not be started (see problem)
        Exited,      // ended by itself with exit_code
        Signalled,   // ended by signal number signal
        TimedOut,    // still running when the time limit passed; it has been ended
    };
    Outcome outcome = Outcome::NotStarted;
    int exit_code = -1;
    int signal = 0;
    std::string problem;     // why it did not start
    std::string program;     // the file that was started (or looked for)
    bool cancelled = false;  // ended (Signalled) because the caller asked for it
};

// Starts argv[0] (looked up with find_program) with the other words as its
// arguments and waits for it as options say.
ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& options,
                          const std::string& program_folder);

// A word as a command line must write it so that split_command_line gives it
// back: unchanged when it holds nothing a shell reads specially, else quoted.
std::string quote_for_command_line(const std::string& word);

// Words joined into one command line, each quoted as it needs, for messages.
std::string join_command_line(const std::vector<std::string>& words);

// A tool's command line from the settings, run with the given words added at
// its end, each as one argument whatever it holds (a file name with blanks
// stays one word). An empty or unbalanced command line does not start.
ProcessResult run_command_line(const std::string& command, const std::vector<std::string>& added_words,
                               const ProcessOptions& options, const std::string& program_folder);

// A program started without waiting for it. The child runs in a process group
// of its own; a waiter thread watches it, ends the whole group when the time
// limit passes or the caller cancels, and then calls the completion (on the
// waiter thread: a caller with a user interface posts from there to its own
// thread, and must not destroy the run inside the completion). Destroying a
// run whose child still runs ends the child first.
class ProcessRun {
public:
    using Completion = std::function<void(const ProcessResult&)>;

    // Starts argv[0] (looked up with find_program) with the other words as
    // its arguments. When it cannot be started, started() is false, result()
    // tells why, and the completion is never called.
    ProcessRun(const std::vector<std::string>& argv, const ProcessOptions& options, const std::string& program_folder,
               Completion on_end = {});
    ~ProcessRun();
    ProcessRun(const ProcessRun&) = delete;
    ProcessRun& operator=(const ProcessRun&) = delete;

    bool started() const { return m_started; }
    // The result once the child has ended (or could not start); nothing while it runs.
    std::optional<ProcessResult> result() const;
    // Waits for the end (bounded by the time limit, if any) and gives the result.
    ProcessResult wait();
    // Ends the child now (the result says cancelled); nothing once it has ended.
    void cancel();

private:
    void watch(int pid, int timeout_ms, Completion on_end);

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_started = false;
    bool m_done = false;
    bool m_cancel = false;
    ProcessResult m_result;
    int m_input = -1;  // the write end of the child's held input, or -1
    std::thread m_waiter;
};

// Makes this program, when it is ended by a signal (SIGTERM, SIGINT, SIGHUP,
// SIGQUIT), end the process groups of the ProcessRun children still running
// first, so that no tool it started is left behind.
void end_children_when_ended();

// Whether a process with this id runs on this machine now (of any user).
bool process_running(int pid);

// One line that says how a run ended, for messages ("exit code 2",
// "signal 11 (Segmentation fault)", "not ended after 60000 ms").
std::string describe_process_end(const ProcessResult& result, int timeout_ms = -1);

}  // namespace platform
