#include "platform/process.h"
#include "platform/detached.h"

#include "platform/file.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace platform {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool ends_with_exe(const std::string& name) {
    if (name.size() <= 4) return false;
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".exe";
}

bool is_runnable(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::vector<std::string> search_folders(const std::string& program_folder) {
    std::vector<std::string> folders;
    if (!program_folder.empty()) folders.push_back(program_folder);
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "";
    std::size_t start = 0;
    while (start <= rest.size()) {
        std::size_t end = rest.find(':', start);
        if (end == std::string::npos) end = rest.size();
        // An empty entry of $PATH means the current folder.
        folders.push_back(end == start ? "." : rest.substr(start, end - start));
        start = end + 1;
    }
    return folders;
}

// Sleeps up to pause, waking as soon as the child behind pidfd ends (without
// a pidfd, the whole pause).
void pause_for_child(int pidfd, std::chrono::milliseconds pause) {
    if (pidfd < 0) {
        std::this_thread::sleep_for(pause);
        return;
    }
    pollfd end{pidfd, POLLIN, 0};
    ::poll(&end, 1, static_cast<int>(pause.count()));
}

// Waits for the child, ending it (its group when it leads one) when the time
// limit passes or pause_or_stop, which waits up to the given pause, answers
// that the caller wants it ended. The child's end is seen the moment it
// comes, not at the next of the growing pauses.
void wait_for(pid_t pid, int timeout_ms, bool own_group, ProcessResult& result,
              const std::function<bool(std::chrono::milliseconds)>& pause_or_stop) {
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
    auto pause = std::chrono::milliseconds(1);
    int status = 0;
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    struct ClosePidfd {
        int fd;
        ~ClosePidfd() {
            if (fd >= 0) ::close(fd);
        }
    } const closing{pidfd};
    auto end_child = [&] {
        ::kill(own_group ? -pid : pid, SIGKILL);
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    };
    for (;;) {
        // Without a limit or a way to be stopped, the wait may block.
        const bool may_block = timeout_ms < 0 && !pause_or_stop;
        const pid_t got = ::waitpid(pid, &status, may_block ? 0 : WNOHANG);
        if (got == pid) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            result.outcome = ProcessResult::Outcome::NotStarted;
            result.problem = std::strerror(errno);
            return;
        }
        if (timeout_ms >= 0 && clock::now() >= deadline) {
            end_child();
            result.outcome = ProcessResult::Outcome::TimedOut;
            return;
        }
        if (pause_or_stop) {
            // The child's end wakes the wait at once; a wish to stop is seen
            // within a short slice.
            if (pidfd >= 0) pause_for_child(pidfd, std::min(pause, std::chrono::milliseconds(16)));
            if (pause_or_stop(pidfd >= 0 ? std::chrono::milliseconds(0) : pause)) {
                end_child();
                result.outcome = ProcessResult::Outcome::Signalled;
                result.signal = SIGKILL;
                result.cancelled = true;
                return;
            }
        } else {
            pause_for_child(pidfd, pause);
        }
        if (pause < std::chrono::milliseconds(50)) pause *= 2;
    }
    if (WIFSIGNALED(status)) {
        result.outcome = ProcessResult::Outcome::Signalled;
        result.signal = WTERMSIG(status);
    } else {
        result.outcome = ProcessResult::Outcome::Exited;
        result.exit_code = WEXITSTATUS(status);
    }
}

// Looks the program up and starts it; the child's id, or -1 with the result
// saying why it did not start.
// How a child stands to its parent: in the parent's process group, in a group
// of its own (ended with the helpers it starts), or in a session of its own
// (left to run when the parent ends).
enum class Grouping { Parent, OwnGroup, OwnSession };

// What the child of spawn_child reads between its start and the exec: all of
// it made beforehand, since the child shares the parent's memory.
struct CChildStart {
    const char* program;
    char* const* args;
    char* const* envp;
    int held_input;  // the read end of a held input, or -1: /dev/null
    const char* output;
    const char* folder;
    Grouping grouping;
    bool end_with_parent;
    pid_t parent;
    int report;  // the write end of the pipe that carries a failed exec's errno
};

// The child, from its start to the exec: only system calls, made directly
// (a library's wrapper, or a sanitizer's, could write the parent's memory,
// which the child runs in, on a stack of its own).
int child_main(void* argument) {
    const CChildStart& start = *static_cast<const CChildStart*>(argument);
    // The signals' default dispositions and an empty mask, whatever this
    // program set for itself (an ignored SIGXFSZ would let a tool's writes
    // past the file size limit fail silently, and the tool pass a cut file
    // off as whole). The kernel's form of the action: handler, flags,
    // restorer, mask.
    struct {
        void* handler;
        unsigned long flags;
        void* restorer;
        unsigned long mask;
    } const default_action{nullptr, 0, nullptr, 0};
    for (int signal_number = 1; signal_number < NSIG; ++signal_number)
        if (signal_number != SIGKILL && signal_number != SIGSTOP)
            ::syscall(SYS_rt_sigaction, signal_number, &default_action, nullptr, sizeof default_action.mask);
    const unsigned long none = 0;
    ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &none, nullptr, sizeof none);
    if (start.grouping == Grouping::OwnGroup) ::syscall(SYS_setpgid, 0, 0);
    if (start.grouping == Grouping::OwnSession) ::syscall(SYS_setsid);
    if (start.end_with_parent &&
        (::syscall(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0 || ::syscall(SYS_getppid) != start.parent))
        ::syscall(SYS_exit_group, 127);
    int fail = 0;
    const int input = start.held_input >= 0 ? start.held_input
                                            : static_cast<int>(::syscall(SYS_openat, AT_FDCWD, "/dev/null", O_RDONLY));
    if (input < 0 || ::syscall(SYS_dup2, input, 0) < 0) fail = errno;
    if (!fail && start.output) {
        const int out = static_cast<int>(
            ::syscall(SYS_openat, AT_FDCWD, start.output, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0644));
        if (out < 0 || ::syscall(SYS_dup2, out, 1) < 0 || ::syscall(SYS_dup2, out, 2) < 0) fail = errno;
    }
    if (!fail && start.folder && ::syscall(SYS_chdir, start.folder) != 0) fail = errno;
    if (!fail) {
        ::syscall(SYS_execve, start.program, start.args, start.envp);
        fail = errno;
    }
    (void)!::syscall(SYS_write, start.report, &fail, sizeof fail);
    ::syscall(SYS_exit_group, 127);
    return 127;
}

// Starts the child without copying this process: it shares the memory until
// its exec, and this thread waits till then. A fork would copy the page
// tables of the whole program (an environment holding large texts) and leave
// every page of it to be copied again on its next write, which made the
// compile after an assembler run take a page fault for each page it touched.
// No signal handler of this program runs in the child: every signal is
// blocked across the start, and the child sets the default ones first.
pid_t start_child(CChildStart& start) {
    constexpr std::size_t CHILD_STACK = 256 * 1024;
    void* stack = ::mmap(nullptr, CHILD_STACK, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED) return -1;
    sigset_t all;
    sigset_t kept;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &kept);
    const pid_t pid =
        ::clone(child_main, static_cast<char*>(stack) + CHILD_STACK, CLONE_VM | CLONE_VFORK | SIGCHLD, &start);
    const int error = errno;
    ::pthread_sigmask(SIG_SETMASK, &kept, nullptr);
    ::munmap(stack, CHILD_STACK);
    errno = error;
    return pid;
}


// held_input: the child's standard input is a pipe whose write end this
// answers (-1 when none), for the caller to hold open.
pid_t spawn_child(const std::vector<std::string>& argv, const ProcessOptions& options,
                  const std::string& program_folder, Grouping grouping, ProcessResult& result,
                  int* held_input = nullptr) {
    if (argv.empty() || argv[0].empty()) {
        result.problem = "no program named";
        return -1;
    }
    result.program = find_program(argv[0], program_folder);
    if (result.program.empty()) {
        result.program = argv[0];
        result.problem = "no program of that name in the program folder or on PATH";
        return -1;
    }
    if (!options.folder.empty() && !folder_exists(options.folder)) {
        result.problem = "the folder " + options.folder + " does not exist";
        return -1;
    }

    const char* program = result.program.c_str();
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    // The caller's environment, with the variables the options set replacing
    // any of the same name.
    std::vector<std::string> variables;
    for (char** e = environ; e && *e; ++e) {
        const std::string entry(*e);
        const bool replaced = std::any_of(options.environment.begin(), options.environment.end(),
                                          [&](const auto& kv) { return entry.starts_with(kv.first + "="); });
        if (!replaced) variables.push_back(entry);
    }
    for (const auto& [name, value] : options.environment) variables.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);

    // Everything the child needs is made before the fork: between the fork and
    // the exec only calls that are safe in a copy of a threaded process are made.
    const char* output = options.output_file.empty() ? nullptr : options.output_file.c_str();
    const char* folder = options.folder.empty() ? nullptr : options.folder.c_str();
    // A tool ends with the program that started it however that ends, killed
    // too. The kernel ties this to the thread that forks, so it is asked for
    // only from the main thread, which lives as long as the program; a child
    // left to run on its own is never tied.
    const bool end_with_parent = grouping != Grouping::OwnSession && ::gettid() == ::getpid();
    const pid_t parent = ::getpid();
    // A held input is a pipe whose write end stays with the caller.
    int held[2] = {-1, -1};
    if (held_input && ::pipe2(held, O_CLOEXEC) != 0) held[0] = held[1] = -1;
    const auto close_held = [&held] {
        for (int& end : held)
            if (end >= 0) ::close(std::exchange(end, -1));
    };
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        result.problem = std::strerror(errno);
        close_held();
        return -1;
    }
    CChildStart start{program, args.data(), envp.data(),     held[0], output,
                      folder,  grouping,    end_with_parent, parent,  report[1]};
    const pid_t pid = start_child(start);
    if (pid < 0) {
        result.problem = std::strerror(errno);
        ::close(report[0]);
        ::close(report[1]);
        close_held();
        return -1;
    }
    // Set on both sides, so that the group exists before anyone ends it.
    if (grouping == Grouping::OwnGroup) ::setpgid(pid, pid);
    ::close(report[1]);
    int child_error = 0;
    ssize_t got;
    while ((got = ::read(report[0], &child_error, sizeof child_error)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    if (held[0] >= 0) ::close(std::exchange(held[0], -1));
    if (got == static_cast<ssize_t>(sizeof child_error)) {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        result.problem = std::strerror(child_error);
        close_held();
        return -1;
    }
    if (held_input) *held_input = std::exchange(held[1], -1);
    return pid;
}

// The process groups of the children a ProcessRun watches, for a program
// that is ended by a signal to end with it. Slots are written by the runs and
// read by the signal handler, hence lock-free.
constexpr std::size_t TRACKED_GROUPS = 64;
std::atomic<pid_t> g_child_groups[TRACKED_GROUPS];

void track_group(pid_t pid) {
    for (std::atomic<pid_t>& slot : g_child_groups) {
        pid_t empty = 0;
        if (slot.compare_exchange_strong(empty, pid)) return;
    }
}

void untrack_group(pid_t pid) {
    for (std::atomic<pid_t>& slot : g_child_groups) {
        pid_t held = pid;
        if (slot.compare_exchange_strong(held, 0)) return;
    }
}

extern "C" void end_child_groups_and_self(int signal_number) {
    for (std::atomic<pid_t>& slot : g_child_groups)
        if (const pid_t pid = slot.load(); pid > 0) ::kill(-pid, SIGKILL);
    // Then the signal's own end, so that the caller sees how this program ended.
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
}

// Characters that a shell reads specially, or that end a word.
bool needs_quotes(const std::string& word) {
    if (word.empty()) return true;
    for (char c : word)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || std::strchr("%+,-./:=@_^", c))) return true;
    return false;
}

}  // namespace

std::optional<std::vector<std::string>> split_command_line(const std::string& command, std::string* problem) {
    std::vector<std::string> words;
    std::string word;
    bool in_word = false;
    std::size_t i = 0;
    auto fail = [&](const char* why) -> std::optional<std::vector<std::string>> {
        if (problem) *problem = why;
        return std::nullopt;
    };
    while (i < command.size()) {
        const char c = command[i];
        if (is_blank(c)) {
            if (in_word) words.push_back(word);
            word.clear();
            in_word = false;
            ++i;
            continue;
        }
        in_word = true;
        if (c == '\'') {
            const std::size_t close = command.find('\'', i + 1);
            if (close == std::string::npos) return fail("a single quote is not closed");
            word += command.substr(i + 1, close - i - 1);
            i = close + 1;
        } else if (c == '"') {
            ++i;
            for (;;) {
                if (i >= command.size()) return fail("a double quote is not closed");
                const char d = command[i];
                if (d == '"') break;
                if (d == '\\' && i + 1 < command.size() && std::strchr("\"\\$`", command[i + 1])) {
                    word += command[i + 1];
                    i += 2;
                    continue;
                }
                word += d;
                ++i;
            }
            ++i;
        } else if (c == '\\') {
            if (i + 1 >= command.size()) return fail("the command line ends in a backslash");
            word += command[i + 1];
            i += 2;
        } else {
            word += c;
            ++i;
        }
    }
    if (in_word) words.push_back(word);
    return words;
}

std::string find_program(const std::string& name, const std::string& program_folder) {
    if (name.empty()) return {};
    std::vector<std::string> names;
    if (ends_with_exe(name)) names.push_back(name.substr(0, name.size() - 4));
    names.push_back(name);
    if (name.find('/') != std::string::npos) {
        for (const std::string& n : names)
            if (is_runnable(n)) return n;
        return {};
    }
    for (const std::string& folder : search_folders(program_folder))
        for (const std::string& n : names) {
            const std::string candidate = folder + "/" + n;
            if (is_runnable(candidate)) return candidate;
        }
    return {};
}

ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& options,
                          const std::string& program_folder) {
    ProcessResult result;
    const pid_t pid = spawn_child(argv, options, program_folder, Grouping::Parent, result);
    if (pid > 0) wait_for(pid, options.timeout_ms, false, result, {});
    return result;
}

std::string quote_for_command_line(const std::string& word) {
    if (!needs_quotes(word)) return word;
    std::string quoted = "'";
    for (char c : word) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::string join_command_line(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& w : words) {
        if (!line.empty()) line += ' ';
        line += quote_for_command_line(w);
    }
    return line;
}

ProcessRun::ProcessRun(const std::vector<std::string>& argv, const ProcessOptions& options,
                       const std::string& program_folder, Completion on_end) {
    const pid_t pid = spawn_child(argv, options, program_folder, Grouping::OwnGroup, m_result,
                                  options.hold_input ? &m_input : nullptr);
    if (pid <= 0) {
        m_done = true;
        return;
    }
    m_started = true;
    track_group(pid);
    m_waiter = std::thread(&ProcessRun::watch, this, static_cast<int>(pid), options.timeout_ms, std::move(on_end));
}

ProcessRun::~ProcessRun() {
    cancel();
    if (m_waiter.joinable()) m_waiter.join();
    if (m_input >= 0) ::close(m_input);
}

void ProcessRun::watch(int pid, int timeout_ms, Completion on_end) {
    ProcessResult result = m_result;
    wait_for(pid, timeout_ms, true, result, [this](std::chrono::milliseconds pause) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, pause, [this] { return m_cancel; });
    });
    untrack_group(pid);
    {
        std::lock_guard lock(m_mutex);
        m_result = result;
        m_done = true;
    }
    m_changed.notify_all();
    if (on_end) on_end(result);
}

std::optional<ProcessResult> ProcessRun::result() const {
    std::lock_guard lock(m_mutex);
    if (!m_done) return std::nullopt;
    return m_result;
}

ProcessResult ProcessRun::wait() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_done; });
    return m_result;
}

void ProcessRun::cancel() {
    {
        std::lock_guard lock(m_mutex);
        if (m_done) return;
        m_cancel = true;
    }
    m_changed.notify_all();
}

namespace {

// The command line's words with the added ones at the end, or none with the
// result saying why the command cannot start.
std::optional<std::vector<std::string>> command_words(const std::string& command,
                                                      const std::vector<std::string>& added_words,
                                                      ProcessResult& result) {
    std::string problem;
    std::optional<std::vector<std::string>> words = split_command_line(command, &problem);
    if (!words || words->empty()) {
        result.problem = words ? "the command line is empty" : problem;
        return std::nullopt;
    }
    words->insert(words->end(), added_words.begin(), added_words.end());
    return words;
}

}  // namespace

ProcessResult run_command_line(const std::string& command, const std::vector<std::string>& added_words,
                               const ProcessOptions& options, const std::string& program_folder) {
    ProcessResult result;
    const std::optional<std::vector<std::string>> words = command_words(command, added_words, result);
    return words ? run_process(*words, options, program_folder) : result;
}

ProcessResult start_detached(const std::vector<std::string>& argv, const std::string& program_folder) {
    ProcessResult result;
    const pid_t pid = spawn_child(argv, ProcessOptions(), program_folder, Grouping::OwnSession, result);
    if (pid < 0) return result;
    // Collects the child's end whenever it comes; the program is not waited for.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    result.outcome = ProcessResult::Outcome::Exited;
    result.exit_code = 0;
    return result;
}

namespace {

// Waits up to timeout_ms for the child's end; true with its status when it
// ended, false when it still runs. A pidfd lets the wait sleep until either;
// a kernel without one is asked at growing intervals.
bool wait_until(pid_t pid, int timeout_ms, int& status) {
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(timeout_ms);
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        const pid_t got = ::waitpid(pid, &status, WNOHANG);
        if (got == pid || (got < 0 && errno != EINTR)) break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
        if (left.count() <= 0) {
            if (pidfd >= 0) ::close(pidfd);
            return false;
        }
        if (pidfd >= 0) {
            pollfd end{pidfd, POLLIN, 0};
            ::poll(&end, 1, static_cast<int>(left.count()));
        } else {
            std::this_thread::sleep_for(std::min(pause, left));
            if (pause < std::chrono::milliseconds(50)) pause *= 2;
        }
    }
    if (pidfd >= 0) ::close(pidfd);
    return true;
}

}  // namespace

ProcessResult start_detached_watched(const std::vector<std::string>& argv, const std::string& program_folder,
                                     int watch_ms, std::function<void(const ProcessResult&)> watch) {
    ProcessResult result;
    const pid_t pid = spawn_child(argv, ProcessOptions(), program_folder, Grouping::OwnSession, result);
    if (pid < 0) return result;
    std::thread([pid, watch_ms, watch = std::move(watch), program = result.program] {
        ProcessResult end;
        end.program = program;
        int status = 0;
        if (wait_until(pid, watch_ms, status)) {
            end.outcome = WIFSIGNALED(status) ? ProcessResult::Outcome::Signalled : ProcessResult::Outcome::Exited;
            end.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
            end.exit_code = WIFSIGNALED(status) ? -1 : WEXITSTATUS(status);
            if (watch) watch(end);
            return;
        }
        end.outcome = ProcessResult::Outcome::TimedOut;
        if (watch) watch(end);
        // Its end is still collected, whenever it comes.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    result.outcome = ProcessResult::Outcome::Exited;
    result.exit_code = 0;
    return result;
}

ProcessResult start_detached_command_line(const std::string& command, const std::vector<std::string>& added_words,
                                          const std::string& program_folder) {
    ProcessResult result;
    const std::optional<std::vector<std::string>> words = command_words(command, added_words, result);
    return words ? start_detached(*words, program_folder) : result;
}

void end_children_when_ended() {
    struct sigaction action {};
    action.sa_handler = end_child_groups_and_self;
    sigemptyset(&action.sa_mask);
    for (int signal_number : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) ::sigaction(signal_number, &action, nullptr);
}

bool process_running(int pid) {
    // Signal 0 only asks: another user's process answers "not permitted".
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

std::string describe_process_end(const ProcessResult& result, int timeout_ms) {
    switch (result.outcome) {
    case ProcessResult::Outcome::NotStarted: return "not started: " + result.problem;
    case ProcessResult::Outcome::Exited: return "exit code " + std::to_string(result.exit_code);
    case ProcessResult::Outcome::Signalled: {
        if (result.cancelled) return "ended on request";
        const char* name = ::strsignal(result.signal);
        return "signal " + std::to_string(result.signal) + (name ? std::string(" (") + name + ")" : std::string());
    }
    case ProcessResult::Outcome::TimedOut: return "not ended after " + std::to_string(timeout_ms) + " ms";
    }
    return {};
}

}  // namespace platform
