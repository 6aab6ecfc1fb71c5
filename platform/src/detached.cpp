/*
 * Starts a program that runs on in its own session while the caller continues, and reports only
 * whether it could be started. A command line is first split into words and then takes the same
 * path as a ready argument list: find the program, spawn it, and leave a background thread to
 * collect it.
 */
#include "platform/detached.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace platform {

ProcessResult start_detached(const std::vector<std::string>& argv, const std::string& program_folder) {
    ProcessResult result;
    if (argv.empty() || argv[0].empty()) {
        result.problem = "no program named";
        return result;
    }
    result.program = find_program(argv[0], program_folder);
    if (result.program.empty()) {
        result.program = argv[0];
        result.problem = "no program of that name in the program folder or on PATH";
        return result;
    }
    std::vector<char*> args;
    // The pointers lead into argv's own strings, so argv must stay unchanged until the spawn
    // returns.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child reads end of file at once instead of competing for the caller's input.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, result.program.c_str(), &actions, &attributes, args.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself rather than setting errno.
    if (spawned != 0) {
        result.problem = std::strerror(spawned);
        return result;
    }
    // Collects the child's end whenever it comes; the program is not waited for.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    // Exited with 0 means only that the start succeeded; the program's real exit status is dropped
    // by the thread.
    result.outcome = ProcessResult::Outcome::Exited;
    result.exit_code = 0;
    return result;
}

ProcessResult start_detached_command_line(const std::string& command, const std::vector<std::string>& added_words,
                                          const std::string& program_folder) {
    std::string problem;
    std::optional<std::vector<std::string>> words = split_command_line(command, &problem);
    ProcessResult result;
    if (!words || words->empty()) {
        result.problem = words ? "the command line is empty" : problem;
        return result;
    }
    // Added after the splitting, so a word with blanks such as "my file.txt" stays one argument.
    words->insert(words->end(), added_words.begin(), added_words.end());
    return start_detached(*words, program_folder);
}

}  // namespace platform
