// zekw_fuzz: a mutation runner that feeds damaged C programs to the
// command-line compiler and records every answer a compiler must never give.
//
// Each input is compiled in a forked child (or, with --in-process, in the
// worker itself, one compile after another) through compile_command_line, the
// same entry zekw's main uses, with "-P<chip> -oout.asm in.c" in a folder of
// its own and a CPU, wall-clock and memory limit (in the worker: a wall-clock
// limit; a worker that dies of a crash or a hang is recorded with the input
// left in its folder and started again). The compile's end is judged:
//   crash         the compile died of a signal
//   hang          it ran past the time limit (-T, 10 s by default)
//   slow          it took longer than -S seconds (2 by default) but finished
//   memory        it ran out of the memory limit (-m, 1024 MB by default)
//   bad-exit      an exit code other than 0 and 1
//   no-asm        exit 0 without an assembly file
//   asm-left      exit 1 with an assembly file left behind
//   no-reason     exit 1 and no error file, or one that names no reason
//   gpasm         exit 0, but "gpasm -p <chip>" refuses the assembly
//   user-asm      the same, but the line gpasm refuses is text of the input,
//                 or the assembly holds a directive of the input's asm text
//                 that steers what gpasm reads after it (if, else, endif,
//                 while, endw, macro, #define, radix, ...), or gpasm ran
//                 past its own time limit on such text or on an include
//                 (an asm block is passed through as written: the assembler
//                 judges it, so this kind is kept apart and is no fault)
// gpasm runs once per chip as a fork server (the library gpasm_fork_server
// preloaded into it): each output is assembled by a copy of a gpasm that
// has done its start-up, which answers exactly as a gpasm started for it
// would, in a fraction of the time (--no-gpasm-server starts one per output).
// Each worker has servers of its own: workers share nothing on their way.
// An output that gpasm already judged is not assembled again: the earlier
// answer stands. The work folders are in /dev/shm when there is one (TMPDIR
// wins when set).
// Findings go into the output folder, one pair of files per kind and message
// (<kind>_<what>.c and .txt with the chip, exit status and messages); a later,
// smaller input of the same kind and message replaces the saved one.
//
// Inputs come from the seed corpus (compiler/ide/tests/fuzz/corpus and the
// examples folder), mutated by byte flips, insertions, deletions and
// duplications of C tokens and lines, words of the dialect from a dictionary,
// and splices of two programs. Inputs that answer in a way not seen before
// join the worker's pool.
//
// Running it (from the build folder):
//   tests/zekw_fuzz -j4 -t 600                 # ten minutes on four cores
//   tests/zekw_fuzz -j1 -n 100000 -s 7         # a repeatable run of 100000 inputs
//   tests/zekw_fuzz -r findings/gpasm_Error-113.c -P PIC16F84      # show one input's outcome
//   tests/zekw_fuzz -M findings/gpasm_Error-113.c -P PIC16F84      # shrink it into .min.c
// With one worker (-j1), the same seed (-s) and a count (-n) a run repeats
// exactly (barring inputs that come near the time limits). In a build with
// the sanitizers give -m 0: they reserve more address space than any limit
// (such a build has no gpasm server). "zekw_fuzz -h" lists every option. The
// exit code is 0 after a run, 1 when --fail-on-findings is given and
// something was found, 2 on bad usage.
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <random>
#include <sstream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "compiler/driver/driver.h"
#include "test_support.h"
#include "whole_io.h"

namespace fs = std::filesystem;

#if defined(ZEK_ADDRESS_SANITIZER)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

namespace {

// ---------------------------------------------------------------------------
// Options

struct Options {
    double seconds = 60;
    std::uint64_t runs = 0;  // 0: no count limit
    int jobs = 1;
    std::vector<std::string> corpus;  // -c, any number; default: the corpus and the examples
    std::string output = "zekw-fuzz-findings";
    std::uint64_t seed = 0;
    bool seed_given = false;
    int hang_seconds = 10;
    double slow_seconds = 2;
    long memory_mb = 1024;
    double progress_seconds = 5;
    bool gpasm = true;
    bool gpasm_server = true;
    bool in_process = false;
    bool fail_on_findings = false;
    std::string chip;           // -P: one chip only
    std::string run_file;       // -r
    std::string minimise_file;  // -M
};

const char* const kChips[] = {"PIC16F84", "PIC16F877", "PIC16F628", "PIC16C73"};
constexpr int kMaxWorkers = 256;

void usage() {
    std::printf(
        "zekw_fuzz: feeds mutated C programs to the compiler and records crashes, hangs and\n"
        "assembly that gpasm refuses.\n"
        "  -t SECONDS   run time (default 60)\n"
        "  -n COUNT     stop after COUNT executions (all workers together)\n"
        "  -j N         parallel workers (default 1)\n"
        "  -c DIR       seed corpus folder, may be repeated (default %s and %s)\n"
        "  -o DIR       findings folder (default zekw-fuzz-findings)\n"
        "  -s SEED      random seed (default: from the clock)\n"
        "  -P CHIP      compile for this chip only (default: a mix of 14-bit chips)\n"
        "  -T SECONDS   time limit of one compile, over it is a hang (default 10)\n"
        "  -S SECONDS   a compile longer than this is reported as slow (default 2)\n"
        "  -m MB        memory limit of one compile, 0 for none (default 1024)\n"
        "  -p SECONDS   progress line interval (default 5)\n"
        "  --no-gpasm   do not assemble the output\n"
        "  --no-gpasm-server  start gpasm anew for each output instead of forking a\n"
        "               waiting one (slower; the answers are the same)\n"
        "  --in-process compile in the worker itself, not in a child per input: faster,\n"
        "               but a crash or a hang (-T) ends the worker, which is recorded and\n"
        "               started again, and -m does not apply\n"
        "  --fail-on-findings  exit code 1 when anything was found\n"
        "  -r FILE      compile one input, print its outcome and stop\n"
        "  -M FILE      shrink one input while its outcome stays, into FILE.min.c\n",
        ZEK_FUZZ_CORPUS, ZEK_FUZZ_EXAMPLES);
}

bool parse_options(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // "-j4" is "-j 4".
        const char* attached = nullptr;
        if (a.size() > 2 && a[0] == '-' && a[1] != '-' && std::strchr("tnjcosPTSmprM", a[1])) {
            attached = argv[i] + 2;
            a.resize(2);
        }
        auto value = [&](const char* name) -> const char* {
            if (attached) return attached;
            if (i + 1 >= argc) {
                std::fprintf(stderr, "zekw_fuzz: %s needs a value\n", name);
                return nullptr;
            }
            return argv[++i];
        };
        const char* v = nullptr;
        if (a == "-h" || a == "--help") {
            usage();
            std::exit(0);
        } else if (a == "--no-gpasm") {
            o->gpasm = false;
        } else if (a == "--no-gpasm-server") {
            o->gpasm_server = false;
        } else if (a == "--in-process") {
            o->in_process = true;
        } else if (a == "--fail-on-findings") {
            o->fail_on_findings = true;
        } else if (a == "-t" || a == "-n" || a == "-j" || a == "-c" || a == "-o" || a == "-s" || a == "-P" ||
                   a == "-T" || a == "-S" || a == "-m" || a == "-p" || a == "-r" || a == "-M") {
            if (!(v = value(a.c_str()))) return false;
            char* end = nullptr;
            auto number = [&]() {
                double d = std::strtod(v, &end);
                if (end == v || *end) {
                    std::fprintf(stderr, "zekw_fuzz: %s wants a number, not '%s'\n", a.c_str(), v);
                    return -1.0;
                }
                return d;
            };
            if (a == "-c")
                o->corpus.push_back(v);
            else if (a == "-o")
                o->output = v;
            else if (a == "-P")
                o->chip = v;
            else if (a == "-r")
                o->run_file = v;
            else if (a == "-M")
                o->minimise_file = v;
            else if (a == "-s") {
                o->seed = std::strtoull(v, &end, 0);
                o->seed_given = true;
            } else {
                double d = number();
                if (d < 0) return false;
                if (a == "-t")
                    o->seconds = d;
                else if (a == "-n")
                    o->runs = static_cast<std::uint64_t>(d);
                else if (a == "-j")
                    o->jobs = std::clamp(static_cast<int>(d), 1, kMaxWorkers);
                else if (a == "-T")
                    o->hang_seconds = std::max(1, static_cast<int>(d));
                else if (a == "-S")
                    o->slow_seconds = d;
                else if (a == "-m")
                    o->memory_mb = static_cast<long>(d);
                else if (a == "-p")
                    o->progress_seconds = d;
            }
        } else {
            std::fprintf(stderr, "zekw_fuzz: unknown option '%s' (-h lists them)\n", a.c_str());
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Small helpers

std::uint64_t hash_text(const std::string& s) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    return h;
}

std::string read_file(const fs::path& p) { return zek_test::read_file(p.string()); }
void write_file(const fs::path& p, const std::string& text) { zek_test::write_file(p.string(), text); }

bool is_sx_chip(const std::string& chip) { return chip.rfind("SX", 0) == 0 || chip.rfind("sx", 0) == 0; }

std::string gpasm_chip_name(const std::string& chip) {
    std::string s = chip.rfind("PIC", 0) == 0 ? chip.substr(3) : chip;
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A file-name-safe form of a message: letters, digits and '-' only, at most 40.
std::string name_part(const std::string& text) {
    std::string s;
    for (char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c)))
            s += c;
        else if (!s.empty() && s.back() != '-')
            s += '-';
        if (s.size() >= 40) break;
    }
    while (!s.empty() && s.back() == '-') s.pop_back();
    return s;
}

// The message with its numbers and quoted names blanked, so that one fault
// found with many names counts once.
std::string message_shape(const std::string& text) {
    std::string s;
    bool quoted = false;
    for (char c : text) {
        if (c == '\'') {
            quoted = !quoted;
            s += c;
            continue;
        }
        if (quoted) continue;
        if (std::isdigit(static_cast<unsigned char>(c))) {
            if (s.empty() || s.back() != '#') s += '#';
            continue;
        }
        s += c;
    }
    return s;
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string cur;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(cur);
            cur.clear();
        } else if (c != '\r') {
            cur += c;
        }
    }
    if (!cur.empty()) lines.push_back(cur);
    return lines;
}

bool is_word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// ---------------------------------------------------------------------------
// Running one compile

enum Kind {
    K_OK,
    K_CRASH,
    K_HANG,
    K_SLOW,
    K_MEMORY,
    K_BAD_EXIT,
    K_NO_ASM,
    K_ASM_LEFT,
    K_NO_REASON,
    K_GPASM,
    K_USER_ASM,
    K_COUNT
};
const char* const kKindNames[K_COUNT] = {"ok",     "crash",    "hang",      "slow",  "memory",  "bad-exit",
                                         "no-asm", "asm-left", "no-reason", "gpasm", "user-asm"};

// A child that runs out of memory ends with this code.
constexpr int kOutOfMemoryExit = 99;

struct Outcome {
    Kind kind = K_OK;
    int exit_code = -1;  // when the child exited
    int signal = 0;      // when it was killed
    double seconds = 0;
    std::string what;             // the message that tells this finding from others of its kind
    std::string error_file;       // what the compile wrote into its error file
    std::string messages;         // its standard output and error
    std::string gpasm;            // gpasm's messages
    std::uint64_t behaviour = 0;  // a fingerprint of the answer, for the pool
};

struct Limits {
    int hang_seconds = 10;
    double slow_seconds = 2;
    long memory_mb = 1024;
    bool gpasm = true;
    bool gpasm_server = true;
    bool in_process = false;
};

// The time limit of one gpasm run: an asm block can make it loop for ever.
constexpr int kGpasmSeconds = 10;

[[noreturn]] void out_of_memory() {
    static const char msg[] = "zekw_fuzz: the compile ran out of memory\n";
    ssize_t ignored = write(2, msg, sizeof msg - 1);
    (void)ignored;
    _exit(kOutOfMemoryExit);
}

// Starts a child in dir with its output in messages_file and the limits set;
// run is what the child does. Returns the wait status, or -1.
template <class Body>
int run_child(const std::string& dir, const char* messages_file, int seconds, long memory_mb, Body run) {
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(120);
        int fd = open(messages_file, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
            close(fd);
        }
        rlimit cpu{static_cast<rlim_t>(seconds), static_cast<rlim_t>(seconds) + 1};
        setrlimit(RLIMIT_CPU, &cpu);
        // The address sanitizer maps terabytes of shadow memory: under it an
        // address-space limit would fail every child before it compiles.
        if (memory_mb > 0 && !kAddressSanitizer) {
            rlimit mem{static_cast<rlim_t>(memory_mb) << 20, static_cast<rlim_t>(memory_mb) << 20};
            setrlimit(RLIMIT_AS, &mem);
        }
        alarm(static_cast<unsigned>(seconds));
        run();
        _exit(121);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return status;
}

// What a run can leave in its folder: the compile's files, then gpasm's.
const char* const kCompileOutputs[] = {"out.asm", "out.err", "error"};
const char* const kGpasmOutputs[] = {"out.hex", "out.lst", "out.cod", "out.o", "gpasm.txt"};

// The text of the file at p into *text; false when it cannot be opened.
bool read_if_there(const fs::path& p, std::string* text) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    *text = s.str();
    return true;
}

// Whether the error file says why the compile failed: some line that is not
// the progress line naming the input.
bool names_a_reason(const std::string& error_file) {
    for (const std::string& line : split_lines(error_file)) {
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        if (line == "in.c") continue;
        return true;
    }
    return false;
}

// The first line of the error file that is an error (for the pool's fingerprint).
std::string first_error_line(const std::string& error_file) {
    for (const std::string& line : split_lines(error_file))
        if (!line.empty() && line != "in.c" && line.rfind("Warning", 0) != 0) return line;
    return "";
}

std::string trimmed(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    std::size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

std::string first_gpasm_error(const std::string& messages) {
    for (const std::string& line : split_lines(messages))
        if (line.find("Error[") != std::string::npos) return line;
    return "";
}

std::string gpasm_error_code(const std::string& messages) {
    // gpasm writes "out.asm:2:Error[113]   Symbol not previously defined: "L"".
    std::size_t at = messages.find("Error[");
    if (at == std::string::npos) at = messages.find("rror");
    if (at == std::string::npos) return "refused";
    std::size_t end = messages.find_first_of("]\n", at);
    return messages.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
}

// gpasm started once and kept waiting as a fork server (gpasm_fork_server.cpp,
// preloaded): each assembly is a fork of a gpasm that has done its start-up,
// which answers exactly as a new gpasm would, at a fraction of the cost.
class GpasmServer {
public:
    GpasmServer() = default;
    GpasmServer(const GpasmServer&) = delete;
    GpasmServer& operator=(const GpasmServer&) = delete;
    ~GpasmServer() { stop(); }

    // The wait status of "gpasm -p <processor> out.asm" in dir, its messages
    // in gpasm.txt there; -2 when no server can be had (then run gpasm itself).
    int assemble(const fs::path& dir, const std::string& processor, int seconds) {
        if (m_broken) return -2;
        if (m_pid < 0 && !start(dir, processor, seconds)) {
            m_broken = true;
            return -2;
        }
        const char request = 1;
        int status = -1;
        if (zekw_fuzz_io::write_all(m_request, &request, 1) && zekw_fuzz_io::read_all(m_reply, &status, sizeof status))
            return status;
        // The server died (it should not): from now on gpasm runs on its own.
        stop();
        m_broken = true;
        return -2;
    }

private:
    bool start(const fs::path& dir, const std::string& processor, int seconds) {
        if (!*ZEK_FUZZ_GPASM_SERVER || !fs::exists(ZEK_FUZZ_GPASM_SERVER)) return false;
        int request[2], reply[2];
        if (pipe2(request, O_CLOEXEC) != 0) return false;
        if (pipe2(reply, O_CLOEXEC) != 0) {
            close(request[0]);
            close(request[1]);
            return false;
        }
        std::fflush(nullptr);
        m_pid = fork();
        if (m_pid == 0) {
            if (chdir(dir.c_str()) != 0) _exit(120);
            // The server's own ends stay open across exec.
            fcntl(request[0], F_SETFD, 0);
            fcntl(reply[1], F_SETFD, 0);
            const int null = open("/dev/null", O_RDWR);
            if (null >= 0) {
                dup2(null, 0);
                dup2(null, 1);
                dup2(null, 2);
            }
            const std::string fds = std::to_string(request[0]) + "," + std::to_string(reply[1]);
            setenv("LD_PRELOAD", ZEK_FUZZ_GPASM_SERVER, 1);
            // Every symbol bound before the first copy, not again in each.
            setenv("LD_BIND_NOW", "1", 1);
            setenv("ZEKW_FUZZ_GPASM_SERVER", fds.c_str(), 1);
            setenv("ZEKW_FUZZ_GPASM_SOURCE", "out.asm", 1);
            setenv("ZEKW_FUZZ_GPASM_SECONDS", std::to_string(seconds).c_str(), 1);
            execlp("gpasm", "gpasm", "-p", processor.c_str(), "out.asm", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(request[0]);
        close(reply[1]);
        m_request = request[1];
        m_reply = reply[0];
        if (m_pid < 0) {
            stop();
            return false;
        }
        return true;
    }

    void stop() {
        if (m_request >= 0) close(m_request);
        if (m_reply >= 0) close(m_reply);
        m_request = m_reply = -1;
        if (m_pid > 0) {
            int status;
            while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
        m_pid = -1;
    }

    pid_t m_pid = -1;
    int m_request = -1;
    int m_reply = -1;
    bool m_broken = false;
};

class Runner {
public:
    Runner(fs::path dir, Limits limits) : m_dir(std::move(dir)), m_limits(limits) {}

    Outcome run(const std::string& input, const std::string& chip) {
        Outcome o;
        remove_outputs();
        write_file(m_dir / "in.c", input);
        std::string command = "-P" + chip + " -oout.asm in.c";
        auto start = std::chrono::steady_clock::now();
        auto in_child = [&] {
            std::set_new_handler(out_of_memory);
            // Settings come from the work folder, never from the user's own.
            setenv("XDG_CONFIG_HOME", ".", 1);
            std::signal(SIGINT, SIG_IGN);
            int rc = compile_command_line(command.c_str());
            std::fflush(nullptr);
            _exit(rc);
        };
        int status = m_limits.in_process ? compile_here(command)
                                         : run_child(m_dir.string(), "messages.txt", m_limits.hang_seconds,
                                                     m_limits.memory_mb, in_child);
        o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // A compile in this process prints nothing that is kept.
        if (!m_limits.in_process) o.messages = read_file(m_dir / "messages.txt");
        if (!read_if_there(m_dir / "out.err", &o.error_file)) o.error_file = read_file(m_dir / "error");
        bool have_asm = fs::exists(m_dir / "out.asm");

        if (status == -1) {
            o.kind = K_BAD_EXIT;
            o.what = "fork failed";
        } else if (WIFSIGNALED(status)) {
            o.signal = WTERMSIG(status);
            if (o.signal == SIGALRM || o.signal == SIGXCPU || o.signal == SIGKILL) {
                o.kind = K_HANG;
            } else {
                o.kind = K_CRASH;
                o.what = strsignal(o.signal);
            }
        } else {
            o.exit_code = WEXITSTATUS(status);
            if (o.exit_code == kOutOfMemoryExit) {
                o.kind = K_MEMORY;
            } else if (o.exit_code == 0) {
                if (!have_asm)
                    o.kind = K_NO_ASM;
                else
                    judge_assembly(chip, input, &o);
            } else if (o.exit_code == 1) {
                if (have_asm) {
                    o.kind = K_ASM_LEFT;
                } else if (is_sx_chip(chip) && o.error_file.find("Assembler error") != std::string::npos) {
                    // The compiler's own assembly refused by the internal SX
                    // assembler, unless an asm block of the input holds the line.
                    o.kind = input.find("asm") != std::string::npos ? K_USER_ASM : K_GPASM;
                    o.what = "internal SX assembler";
                } else if (!names_a_reason(o.error_file)) {
                    o.kind = K_NO_REASON;
                    o.what = o.messages.substr(0, o.messages.find('\n'));
                }
            } else {
                o.kind = K_BAD_EXIT;
                o.what = "exit " + std::to_string(o.exit_code);
            }
        }
        if (o.kind == K_OK && o.seconds > m_limits.slow_seconds) o.kind = K_SLOW;
        if (o.kind != K_OK) {
            o.behaviour = hash_text(std::string(kKindNames[o.kind]) + o.what);
        } else if (o.exit_code == 0) {
            o.behaviour = m_last_asm_hash;
        } else {
            o.behaviour = hash_text(message_shape(first_error_line(o.error_file)));
        }
        return o;
    }

    std::uint64_t gpasm_runs() const { return m_gpasm_runs; }
    // The wall-clock time gpasm took, all runs together.
    std::uint64_t gpasm_microseconds() const { return m_gpasm_microseconds; }

private:
    // Each run starts from a folder without the files of the one before (in.c
    // is written whole). Every file system call is on the hot path, and most
    // runs end before gpasm: gpasm's files are removed only after it ran, a
    // child's messages only when compiles run in children. The first run
    // clears all that a worker before this one may have left.
    void remove_outputs() {
        std::error_code ec;
        for (const char* name : kCompileOutputs) fs::remove(m_dir / name, ec);
        if (m_gpasm_may_have_run || m_first_run)
            for (const char* name : kGpasmOutputs) fs::remove(m_dir / name, ec);
        if (!m_limits.in_process || m_first_run) fs::remove(m_dir / "messages.txt", ec);
        m_gpasm_may_have_run = m_first_run = false;
    }

    // The compile in this process, in the work folder like a child's. Each
    // compile has a context of its own, so one after another they answer as
    // each would alone; what it prints is not kept. The result is a wait status.
    int compile_here(const std::string& command) {
        std::error_code ec;
        const fs::path back = fs::current_path(ec);
        fs::current_path(m_dir, ec);
        if (ec) return -1;
        setenv("XDG_CONFIG_HOME", ".", 1);
        // A compile past the time limit ends the worker with SIGALRM; the
        // campaign then records the input as a hang.
        alarm(static_cast<unsigned>(m_limits.hang_seconds));
        const int rc = compile_command_line(command.c_str());
        alarm(0);
        std::fflush(nullptr);
        fs::current_path(back, ec);
        return W_EXITCODE(rc, 0);
    }

    // "gpasm -p <chip> out.asm" in the work folder, its messages in
    // gpasm.txt; the wait status.
    int assemble(const std::string& chip) {
        ++m_gpasm_runs;
        m_gpasm_may_have_run = true;
        const auto start = std::chrono::steady_clock::now();
        const std::string processor = gpasm_chip_name(chip);
        int status = m_limits.gpasm_server ? m_servers[processor].assemble(m_dir, processor, kGpasmSeconds) : -2;
        if (status == -2) {
            status = run_child(m_dir.string(), "gpasm.txt", kGpasmSeconds, 0, [&] {
                execlp("gpasm", "gpasm", "-p", processor.c_str(), "out.asm", static_cast<char*>(nullptr));
                _exit(127);
            });
        }
        m_gpasm_microseconds += static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
        return status;
    }

    // Whether the first line gpasm refuses stands as it is in the input, or
    // lies in a file the input's asm text included (the compiler itself
    // includes only the chip's header). gpasm names an include line one late.
    bool refused_line_is_users(const std::string& assembly, const std::string& input) const {
        if (input.find("asm") == std::string::npos) return false;
        // "file:line:Error[...]"; an error without a place is the whole file's.
        std::size_t colon = m_gpasm_text.find(':');
        std::size_t error = m_gpasm_text.find("Error[");
        if (colon == std::string::npos || colon > error) return false;
        if (m_gpasm_text.compare(0, colon, "out.asm") != 0) return true;
        long line = std::strtol(m_gpasm_text.c_str() + colon + 1, nullptr, 10);
        std::vector<std::string> lines = split_lines(assembly);
        for (long at : {line, line - 1}) {
            if (at < 1 || static_cast<std::size_t>(at) > lines.size()) continue;
            std::string text = trimmed(lines[static_cast<std::size_t>(at) - 1]);
            if (!text.empty() && input.find(text) != std::string::npos) return true;
        }
        return false;
    }

    // Whether the assembly holds a directive of the user's asm text that
    // steers how gpasm reads the lines after it: a condition, a loop, a
    // macro, a text substitution, a radix, an include. The compiler writes
    // none of these itself (but the include of the chip's header), so such a
    // line comes from an asm block (or from C text that an open asm block
    // took in), and whatever gpasm then refuses or loops on, at any line, is
    // the block's doing.
    static bool users_directive_steers(const std::string& assembly, const std::string& input) {
        static const char* const steering[] = {
            "if",       "ifdef",      "ifndef",   "else",      "elif",   "endif",  "while",    "endw",   "macro",
            "endm",     "exitm",      "#define",  "#undefine", "#if",    "#ifdef", "#ifndef",  "#else",  "#endif",
            "radix",    "list",       "nolist",   "processor", "cblock", "endc",   "end",      "org",    "expand",
            "noexpand", "errorlevel", "variable", "constant",  "set",    "local",  "#include", "include"};
        std::string lower_input = input;
        for (char& c : lower_input) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (const std::string& line : split_lines(assembly)) {
            // The first two words: a directive may follow a label.
            std::size_t at = 0;
            for (int word = 0; word < 2; ++word) {
                while (at < line.size() && !is_word_char(line[at]) && line[at] != '#') {
                    if (line[at] == ';')
                        at = line.size();
                    else
                        ++at;
                }
                std::size_t end = at + (at < line.size() && line[at] == '#' ? 1 : 0);
                while (end < line.size() && is_word_char(line[end])) ++end;
                std::string text = line.substr(at, end - at);
                at = end;
                if (text.empty()) break;
                for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                if (std::find(std::begin(steering), std::end(steering), text) == std::end(steering)) continue;
                // The compiler writes "ORG" and "END" in upper case: only a
                // lower-case one is the user's.
                if ((text == "org" || text == "end") && line.find(text) == std::string::npos) continue;
                // It includes the chip's header: an include as the input has it is the user's.
                if (text == "include" && input.find(trimmed(line)) == std::string::npos) continue;
                if (lower_input.find(text) != std::string::npos) return true;
            }
        }
        return false;
    }

    void judge_assembly(const std::string& chip, const std::string& input, Outcome* o) {
        std::string text = read_file(m_dir / "out.asm");
        m_last_asm_hash = hash_text(chip + '\n' + text);
        // An SX chip's assembly went through the internal SX assembler in the
        // compile already (its refusal fails the compile); gpasm knows no SX.
        if (!m_limits.gpasm || is_sx_chip(chip) || m_accepted.count(m_last_asm_hash)) return;
        int status;
        // gpasm answers an output it refused before as it did then.
        if (auto refused = m_refused.find(m_last_asm_hash); refused != m_refused.end()) {
            status = refused->second.status;
            o->gpasm = refused->second.messages;
        } else {
            status = assemble(chip);
            o->gpasm = read_file(m_dir / "gpasm.txt");
            if (status != -1 && WIFEXITED(status)) {
                if (WEXITSTATUS(status) == 0) {
                    if (m_accepted.size() > 200000) m_accepted.clear();
                    m_accepted.insert(m_last_asm_hash);
                } else {
                    // Not a run stopped by the time limit: that one might
                    // have ended under less load.
                    if (m_refused.size() > 20000) m_refused.clear();
                    m_refused.emplace(m_last_asm_hash, Verdict{status, o->gpasm});
                }
            }
        }
        m_gpasm_text = first_gpasm_error(o->gpasm);
        if (status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
        if (status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 127) {
            std::fprintf(stderr, "zekw_fuzz: gpasm cannot be started; use --no-gpasm to run without it\n");
            std::exit(2);
        }
        if (status != -1 && WIFSIGNALED(status)) {
            // gpasm itself ran away or crashed: on an asm block that includes
            // the source, steers it, or holds text that is no instruction
            // (the compiler warns of each such line; gpasm dies on some).
            const bool users_text = input.find("include") != std::string::npos || users_directive_steers(text, input) ||
                                    o->error_file.find("Not known opcode") != std::string::npos;
            o->kind = users_text ? K_USER_ASM : K_GPASM;
            o->what = "gpasm killed";
            return;
        }
        o->kind = refused_line_is_users(text, input) || users_directive_steers(text, input) ? K_USER_ASM : K_GPASM;
        o->what = gpasm_error_code(o->gpasm);
    }

    fs::path m_dir;
    Limits m_limits;
    struct Verdict {
        int status;
        std::string messages;
    };
    std::unordered_set<std::uint64_t> m_accepted;          // outputs gpasm accepted
    std::unordered_map<std::uint64_t, Verdict> m_refused;  // outputs gpasm refused, and how
    std::map<std::string, GpasmServer> m_servers;          // by processor
    std::uint64_t m_last_asm_hash = 0;
    bool m_gpasm_may_have_run = false;  // gpasm's files may lie in the folder
    bool m_first_run = true;
    std::uint64_t m_gpasm_runs = 0;
    std::uint64_t m_gpasm_microseconds = 0;
    std::string m_gpasm_text;  // gpasm's first error line
};

// ---------------------------------------------------------------------------
// Mutation

// Words and lines of the dialect, inserted and substituted at token bounds.
const char* const kDictionary[] = {
    // keywords and types
    "char",
    "int",
    "short",
    "long",
    "void",
    "const",
    "unsigned",
    "static",
    "extern",
    "if",
    "else",
    "while",
    "for",
    "switch",
    "case",
    "default",
    "break",
    "continue",
    "return",
    "goto",
    "asm",
    "asm:",
    "interrupt",
    "main",
    "do",
    "struct",
    "sizeof",
    // operators and punctuation
    "+",
    "-",
    "*",
    "/",
    "%",
    "~",
    "&",
    "|",
    "^",
    "!",
    "&&",
    "||",
    "<",
    ">",
    "<=",
    ">=",
    "==",
    "!=",
    "<<",
    ">>",
    "=",
    "++",
    "--",
    "<<=",
    ">>=",
    "&=",
    "|=",
    "^=",
    ",",
    ";",
    "(",
    ")",
    "{",
    "}",
    "[",
    "]",
    ":",
    "@",
    "?",
    ".",
    "\"",
    "'",
    "\\",
    "/*",
    "*/",
    "//",
    // numbers and constants
    "0",
    "1",
    "7",
    "8",
    "255",
    "256",
    "65535",
    "65536",
    "0x20",
    "0xFF",
    "0x7FF",
    "0x800",
    "0X1F",
    "017",
    "101b",
    "'a'",
    "'\\n'",
    "\"s\"",
    "\"\"",
    "\"\\101\"",
    // names the compiler knows
    "PORTA",
    "PORTB",
    "TRISB",
    "STATUS",
    "INTCON",
    "FSR",
    "INDF",
    "PCL",
    "PCLATH",
    "OPTION_REG",
    "TMR0",
    "W",
    "F",
    "_mul8",
    "__ret__hibyte",
    "param00_f",
    "x",
    "y",
    "t",
    "f",
    "L",
    "delay_ms",
    "delay_us",
    "delay_s",
    "nop",
    "sleep",
    "clear_wdt",
    "putchar",
    "getchar",
    "set_bit",
    "clear_bit",
    "enable_interrupt",
    "bcd_to_char",
    "char_to_bcd",
    "input_port_a",
    "output_port_b",
    "set_tris_b",
};

const char* const kLines[] = {
    "#define X 1",
    "#define N 300",
    "#define E",
    "#undef X",
    "#ifdef X",
    "#ifndef X",
    "#else",
    "#endif",
    "#if 1",
    "#pragma CLOCK_FREQ 20000000",
    "#pragma RS232_BAUD 9600",
    "#pragma TURBO_MODE 1",
    "#include \"in.c\"",
    "#include \"missing.h\"",
    "char x;",
    "int y;",
    "char a[4] = {1, 2};",
    "const char t[] = {1, 2, 3};",
    "const char *s = \"ab\";",
    "char *p;",
    "char r @ 0x20;",
    "extern char x;",
    "void f(void) { }",
    "char g(char a, int b) { return a + b; }",
    "void interrupt(void) { }",
    "void main(void) { while (1); }",
    "f();",
    "x = g(1, 2);",
    "x = x + 1;",
    "y = y * y * y;",
    "x = t[x];",
    "x = s[1];",
    "*p = x;",
    "x++;",
    "--y;",
    "x <<= 2;",
    "while (1);",
    "while (x) { x--; }",
    "for (x = 0; x < 8; x++) { }",
    "if (x) { } else { }",
    "switch (x) { case 1: break; default: break; }",
    "goto L;",
    "L:",
    "return;",
    "return x;",
    "break;",
    "continue;",
    "asm nop",
    "asm { movlw 1 }",
    "asm: {\nlab\tnop\n}",
    "delay_ms(10);",
    "putchar('a');",
    "{",
    "}",
    "",
};

const char* const kInterestingNumbers[] = {"0",    "1",     "2",     "7",     "8",     "9",     "15",   "16",  "31",
                                           "32",   "63",    "64",    "127",   "128",   "255",   "256",  "257", "4095",
                                           "8191", "32767", "32768", "65534", "65535", "65536", "99999"};

struct Token {
    std::size_t begin, end;
};

// A rough C tokeniser: words, numbers, literals, comments, two- and
// three-character operators, single characters. Blanks are left between tokens.
std::vector<Token> tokenise(const std::string& s) {
    static const char* const ops3[] = {"<<=", ">>="};
    static const char* const ops2[] = {"&&", "||", "<=", ">=", "==", "!=", "<<", ">>",
                                       "++", "--", "&=", "|=", "^=", "//", "/*"};
    std::vector<Token> t;
    std::size_t i = 0, n = s.size();
    while (i < n) {
        char c = s[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        std::size_t b = i;
        if (c == '#' || is_word_char(c)) {
            ++i;
            while (i < n && is_word_char(s[i])) ++i;
        } else if (c == '"' || c == '\'') {
            ++i;
            while (i < n && s[i] != c && s[i] != '\n') i += (s[i] == '\\' && i + 1 < n) ? 2 : 1;
            if (i < n && s[i] == c) ++i;
        } else if (s.compare(i, 2, "//") == 0) {
            while (i < n && s[i] != '\n') ++i;
        } else if (s.compare(i, 2, "/*") == 0) {
            std::size_t e = s.find("*/", i + 2);
            i = e == std::string::npos ? n : e + 2;
        } else {
            std::size_t len = 1;
            for (const char* op : ops3)
                if (s.compare(i, 3, op) == 0) len = 3;
            if (len == 1)
                for (const char* op : ops2)
                    if (s.compare(i, 2, op) == 0) len = 2;
            i += len;
        }
        t.push_back({b, i});
    }
    return t;
}

class Mutator {
public:
    explicit Mutator(std::uint64_t seed) : m_rng(seed) {}

    std::size_t below(std::size_t n) { return n ? std::uniform_int_distribution<std::size_t>(0, n - 1)(m_rng) : 0; }
    bool chance(int percent) { return below(100) < static_cast<std::size_t>(percent); }

    // One new input from the pool: one to several stacked mutations of one
    // entry, sometimes spliced with another.
    std::string next(const std::vector<std::string>& pool) {
        std::string s = pool[below(pool.size())];
        int count = 1 + static_cast<int>(below(chance(15) ? 8 : 2));
        for (int i = 0; i < count; ++i) mutate_once(s, pool);
        if (s.size() > kMaxInput) s.resize(kMaxInput);
        return s;
    }

    static constexpr std::size_t kMaxInput = 32 * 1024;

private:
    std::string word() {
        std::size_t n = std::size(kDictionary);
        return kDictionary[below(n)];
    }

    std::size_t line_start(const std::string& s, std::size_t at) {
        std::size_t p = s.rfind('\n', at ? at - 1 : 0);
        return (at == 0 || p == std::string::npos) ? 0 : p + 1;
    }

    void mutate_once(std::string& s, const std::vector<std::string>& pool) {
        std::vector<Token> tokens = tokenise(s);
        switch (below(15)) {
        case 0:  // flip a bit
            if (!s.empty()) s[below(s.size())] ^= static_cast<char>(1u << below(8));
            break;
        case 1: {  // a byte of the dialect's punctuation or any byte
            static const char bytes[] = "{}()[];:,=+-*/%<>!&|^~#'\"\\@?.$ \n\t0123456789_xX\r";
            char c = chance(80) ? bytes[below(sizeof bytes - 1)] : static_cast<char>(below(256));
            if (s.empty() || chance(50))
                s.insert(s.begin() + static_cast<long>(below(s.size() + 1)), c);
            else
                s[below(s.size())] = c;
            break;
        }
        case 2:  // drop a few bytes
            if (!s.empty()) {
                std::size_t at = below(s.size());
                s.erase(at, 1 + below(8));
            }
            break;
        case 3:  // insert a word at a token bound
        case 4: {
            std::size_t at = tokens.empty()
                                 ? 0
                                 : (chance(50) ? tokens[below(tokens.size())].begin : tokens[below(tokens.size())].end);
            s.insert(at, " " + word() + " ");
            break;
        }
        case 5:  // replace a token by a word, or a number by an interesting one
            if (!tokens.empty()) {
                Token t = tokens[below(tokens.size())];
                bool number = std::isdigit(static_cast<unsigned char>(s[t.begin]));
                std::string w =
                    number && chance(70) ? kInterestingNumbers[below(std::size(kInterestingNumbers))] : word();
                s.replace(t.begin, t.end - t.begin, w);
            }
            break;
        case 6:  // delete a token
            if (!tokens.empty()) {
                Token t = tokens[below(tokens.size())];
                s.erase(t.begin, t.end - t.begin);
            }
            break;
        case 7: {  // duplicate a run of tokens, sometimes many times
            if (tokens.empty()) break;
            std::size_t a = below(tokens.size());
            std::size_t b = std::min(tokens.size() - 1, a + below(4));
            std::string run = " " + s.substr(tokens[a].begin, tokens[b].end - tokens[a].begin);
            std::size_t times = chance(10) ? 2 + below(64) : 1;
            std::string copies;
            for (std::size_t i = 0; i < times; ++i) copies += run;
            s.insert(tokens[b].end, copies);
            break;
        }
        case 8: {  // delete a line
            std::vector<std::string> lines = split_lines(s);
            if (lines.empty()) break;
            lines.erase(lines.begin() + static_cast<long>(below(lines.size())));
            s = join(lines);
            break;
        }
        case 9: {  // duplicate a line
            std::vector<std::string> lines = split_lines(s);
            if (lines.empty()) break;
            std::size_t i = below(lines.size());
            lines.insert(lines.begin() + static_cast<long>(below(lines.size() + 1)), lines[i]);
            s = join(lines);
            break;
        }
        case 10:  // insert a line of the dialect
        case 11: {
            std::vector<std::string> lines = split_lines(s);
            lines.insert(lines.begin() + static_cast<long>(below(lines.size() + 1)), kLines[below(std::size(kLines))]);
            s = join(lines);
            break;
        }
        case 12: {  // insert a line of another program
            std::vector<std::string> other = split_lines(pool[below(pool.size())]);
            if (other.empty()) break;
            std::vector<std::string> lines = split_lines(s);
            lines.insert(lines.begin() + static_cast<long>(below(lines.size() + 1)), other[below(other.size())]);
            s = join(lines);
            break;
        }
        case 13: {  // splice: the head of this program, the tail of another
            std::vector<std::string> a = split_lines(s);
            std::vector<std::string> b = split_lines(pool[below(pool.size())]);
            std::vector<std::string> out(a.begin(), a.begin() + static_cast<long>(below(a.size() + 1)));
            out.insert(out.end(), b.begin() + static_cast<long>(below(b.size() + 1)), b.end());
            s = join(out);
            break;
        }
        case 14: {  // swap two lines
            std::vector<std::string> lines = split_lines(s);
            if (lines.size() < 2) break;
            std::swap(lines[below(lines.size())], lines[below(lines.size())]);
            s = join(lines);
            break;
        }
        }
    }

    static std::string join(const std::vector<std::string>& lines) {
        std::string s;
        for (const std::string& l : lines) {
            s += l;
            s += '\n';
        }
        return s;
    }

    std::mt19937_64 m_rng;
};

// ---------------------------------------------------------------------------
// Shared state of the workers (one anonymous shared mapping)

constexpr int kMaxClasses = 256;

struct FindingClass {
    std::atomic<std::uint64_t> count;
    char name[120];
};

struct Shared {
    std::atomic<std::uint64_t> claimed;
    std::atomic<std::uint64_t> executions;
    std::atomic<std::uint64_t> exit0;
    std::atomic<std::uint64_t> exit1;
    std::atomic<std::uint64_t> gpasm_runs;
    std::atomic<std::uint64_t> gpasm_microseconds;
    std::atomic<std::uint64_t> findings;
    std::atomic<int> stop;
    std::atomic_flag lock;
    int class_count;
    FindingClass classes[kMaxClasses];
    // The chip each worker compiles for now: an in-process worker that dies
    // leaves its input in its folder, and this names the chip.
    char worker_chip[kMaxWorkers][16];
};

Shared* g_shared = nullptr;

// Counts one finding under its class; true when the class is new.
bool count_class(const std::string& name) {
    while (g_shared->lock.test_and_set(std::memory_order_acquire)) {
    }
    bool fresh = true;
    for (int i = 0; i < g_shared->class_count; ++i) {
        if (name == g_shared->classes[i].name) {
            g_shared->classes[i].count++;
            fresh = false;
            break;
        }
    }
    if (fresh && g_shared->class_count < kMaxClasses) {
        FindingClass& c = g_shared->classes[g_shared->class_count++];
        std::snprintf(c.name, sizeof c.name, "%s", name.c_str());
        c.count = 1;
    }
    g_shared->lock.clear(std::memory_order_release);
    return fresh;
}

std::string class_name(const Outcome& o) {
    std::string name = kKindNames[o.kind];
    std::string what = name_part(o.what);
    if (!what.empty()) name += "_" + what;
    return name;
}

std::string describe(const Outcome& o, const std::string& chip) {
    std::ostringstream s;
    s << "kind: " << kKindNames[o.kind] << "\n";
    if (!o.what.empty()) s << "what: " << o.what << "\n";
    s << "chip: " << chip << "\n";
    s << "command: zekw -P" << chip << " -oout.asm in.c\n";
    if (o.signal)
        s << "signal: " << o.signal << " (" << strsignal(o.signal) << ")\n";
    else
        s << "exit code: " << o.exit_code << "\n";
    s << "seconds: " << o.seconds << "\n";
    s << "--- error file ---\n" << o.error_file << "\n";
    s << "--- standard output and error ---\n" << o.messages << "\n";
    if (!o.gpasm.empty()) s << "--- gpasm ---\n" << o.gpasm << "\n";
    return s.str();
}

// Keeps the smallest input of each class: writes it unless a smaller one of
// the same class is saved already. Files are replaced by rename, so another
// worker never reads half a file.
void save_finding(const fs::path& out, const Outcome& o, const std::string& chip, const std::string& input,
                  int worker) {
    std::string base = class_name(o);
    fs::path c_file = out / (base + ".c");
    std::error_code ec;
    auto old_size = fs::file_size(c_file, ec);
    if (!ec && old_size <= input.size()) return;
    std::string tmp = ".w" + std::to_string(worker);
    write_file(out / (base + ".txt" + tmp), describe(o, chip));
    write_file(out / (base + ".c" + tmp), input);
    fs::rename(out / (base + ".txt" + tmp), out / (base + ".txt"), ec);
    fs::rename(out / (base + ".c" + tmp), c_file, ec);
}

std::vector<std::string> load_corpus(const std::vector<std::string>& folders) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const std::string& folder : folders)
        for (const auto& e : fs::directory_iterator(folder, ec))
            if (e.is_regular_file() && e.path().extension() == ".c") files.push_back(e.path());
    std::sort(files.begin(), files.end());  // the same order on every run, for repeatability
    std::vector<std::string> pool;
    for (const fs::path& p : files) pool.push_back(read_file(p));
    return pool;
}

struct WorkerSetup {
    int index;
    std::uint64_t seed;
    fs::path dir;
    fs::path out;
    Options options;
    Limits limits;
    std::vector<std::string> pool;
};

[[noreturn]] void worker(WorkerSetup w) {
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGTERM, SIG_DFL);
    Mutator mutator(w.seed);
    Runner runner(w.dir, w.limits);
    std::unordered_set<std::uint64_t> seen;
    const std::size_t pool_limit = w.pool.size() + 4000;
    std::uint64_t gpasm_reported = 0;
    std::uint64_t gpasm_time_reported = 0;
    while (!g_shared->stop.load()) {
        std::uint64_t slot = g_shared->claimed.fetch_add(1);
        if (w.options.runs && slot >= w.options.runs) break;
        std::string chip = w.options.chip.empty() ? kChips[mutator.below(std::size(kChips))] : w.options.chip;
        std::string input = mutator.next(w.pool);
        std::snprintf(g_shared->worker_chip[w.index], sizeof g_shared->worker_chip[w.index], "%s", chip.c_str());
        Outcome o = runner.run(input, chip);
        g_shared->executions++;
        if (o.exit_code == 0) g_shared->exit0++;
        if (o.exit_code == 1) g_shared->exit1++;
        g_shared->gpasm_runs += runner.gpasm_runs() - gpasm_reported;
        gpasm_reported = runner.gpasm_runs();
        g_shared->gpasm_microseconds += runner.gpasm_microseconds() - gpasm_time_reported;
        gpasm_time_reported = runner.gpasm_microseconds();
        if (o.kind != K_OK) {
            if (o.kind != K_USER_ASM) g_shared->findings++;
            std::string name = class_name(o);
            if (count_class(name))
                std::printf("new finding: %s (%zu bytes, %s)\n", name.c_str(), input.size(), chip.c_str());
            save_finding(w.out, o, chip, input, w.index);
        }
        // Inputs that answer in a new way are worth mutating further.
        if (seen.insert(o.behaviour).second && w.pool.size() < pool_limit && o.kind != K_HANG && o.kind != K_SLOW &&
            o.kind != K_MEMORY)
            w.pool.push_back(input);
    }
    std::fflush(nullptr);
    _exit(0);
}

// ---------------------------------------------------------------------------
// One input: show its outcome, or shrink it

Limits limits_of(const Options& o) {
    return Limits{o.hang_seconds, o.slow_seconds, o.memory_mb, o.gpasm, o.gpasm_server, o.in_process};
}

// The folder where inputs are compiled and assembled: TMPDIR when it is set,
// else the shared-memory folder when there is one (its files never reach a
// disk), else /tmp.
fs::path make_work_folder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string root = tmp && *tmp ? tmp : access("/dev/shm", W_OK | X_OK) == 0 ? "/dev/shm" : "/tmp";
    fs::path base = fs::path(root) / ("zekw_fuzz." + std::to_string(getpid()));
    fs::create_directories(base);
    return base;
}

int run_one_file(const Options& o) {
    std::string chip = o.chip.empty() ? kChips[0] : o.chip;
    fs::path work = make_work_folder();
    Runner runner(work, limits_of(o));
    Outcome out = runner.run(read_file(o.run_file), chip);
    std::printf("%s", describe(out, chip).c_str());
    fs::remove_all(work);
    return out.kind == K_OK ? 0 : 1;
}

// Greedy shrinking: drop runs of lines, then single tokens, then single
// bytes, as long as the outcome keeps its class.
int minimise_file(const Options& o) {
    std::string chip = o.chip.empty() ? kChips[0] : o.chip;
    fs::path work = make_work_folder();
    Runner runner(work, limits_of(o));
    std::string input = read_file(o.minimise_file);
    Outcome first = runner.run(input, chip);
    if (first.kind == K_OK) {
        std::printf("the input compiles and assembles cleanly; nothing to shrink\n");
        fs::remove_all(work);
        return 1;
    }
    const std::string goal = class_name(first);
    std::printf("shrinking %zu bytes of class %s\n", input.size(), goal.c_str());
    auto keeps = [&](const std::string& candidate) { return class_name(runner.run(candidate, chip)) == goal; };

    for (bool progress = true; progress;) {
        progress = false;
        std::vector<std::string> lines = split_lines(input);
        for (std::size_t chunk = std::max<std::size_t>(1, lines.size() / 2); chunk >= 1; chunk /= 2) {
            for (std::size_t at = 0; at < lines.size();) {
                std::vector<std::string> trial = lines;
                trial.erase(trial.begin() + static_cast<long>(at),
                            trial.begin() + static_cast<long>(std::min(lines.size(), at + chunk)));
                std::string text;
                for (const std::string& l : trial) text += l + "\n";
                if (keeps(text)) {
                    lines = trial;
                    input = text;
                    progress = true;
                } else {
                    at += chunk;
                }
            }
            if (chunk == 1) break;
        }
        std::vector<Token> tokens = tokenise(input);
        for (std::size_t i = tokens.size(); i-- > 0;) {
            std::string trial = input;
            trial.erase(tokens[i].begin, tokens[i].end - tokens[i].begin);
            if (keeps(trial)) {
                input = trial;
                progress = true;
            }
        }
        for (std::size_t i = input.size(); i-- > 0;) {
            std::string trial = input;
            trial.erase(i, 1);
            if (keeps(trial)) {
                input = trial;
                progress = true;
            }
        }
    }
    std::string out = o.minimise_file + ".min.c";
    write_file(out, input);
    std::printf("%zu bytes left, written to %s:\n%s\n", input.size(), out.c_str(), input.c_str());
    fs::remove_all(work);
    return 0;
}

// ---------------------------------------------------------------------------
// The campaign

volatile sig_atomic_t g_interrupted = 0;
void on_interrupt(int) { g_interrupted = 1; }

void print_progress(double elapsed, bool final) {
    std::uint64_t n = g_shared->executions.load();
    std::printf(
        "%s%llu executions in %.0f s (%.0f/s), exit 0: %llu, exit 1: %llu, gpasm runs: %llu (%.0f s), "
        "findings: %llu, classes (user-asm too): %d\n",
        final ? "done: " : "", static_cast<unsigned long long>(n), elapsed, elapsed > 0 ? n / elapsed : 0.0,
        static_cast<unsigned long long>(g_shared->exit0.load()),
        static_cast<unsigned long long>(g_shared->exit1.load()),
        static_cast<unsigned long long>(g_shared->gpasm_runs.load()),
        static_cast<double>(g_shared->gpasm_microseconds.load()) / 1e6,
        static_cast<unsigned long long>(g_shared->findings.load()), g_shared->class_count);
    std::fflush(stdout);
}

int campaign(Options o) {
    if (!o.seed_given) o.seed = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    if (o.corpus.empty()) o.corpus = {ZEK_FUZZ_CORPUS, ZEK_FUZZ_EXAMPLES};
    std::vector<std::string> pool = load_corpus(o.corpus);
    std::string folders;
    for (const std::string& f : o.corpus) folders += (folders.empty() ? "" : ", ") + f;
    if (pool.empty()) {
        std::fprintf(stderr, "zekw_fuzz: no seed programs (*.c) in %s\n", folders.c_str());
        return 2;
    }
    fs::path out = o.output;
    std::error_code ec;
    fs::create_directories(out, ec);
    if (ec) {
        std::fprintf(stderr, "zekw_fuzz: cannot create the findings folder '%s'\n", o.output.c_str());
        return 2;
    }
    out = fs::absolute(out);
    void* mem = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (mem == MAP_FAILED) return 2;
    g_shared = new (mem) Shared{};
    g_shared->lock.clear();

    std::printf("zekw_fuzz: seed %llu, %zu seed programs from %s, %d worker(s), %s%s, findings into %s\n",
                static_cast<unsigned long long>(o.seed), pool.size(), folders.c_str(), o.jobs,
                o.runs ? (std::to_string(o.runs) + " executions or ").c_str() : "",
                (std::to_string(static_cast<long long>(o.seconds)) + " s").c_str(), out.c_str());
    std::fflush(stdout);

    fs::path work = make_work_folder();
    std::vector<pid_t> workers(static_cast<std::size_t>(o.jobs), -1);
    int starts = 0;
    auto start_worker = [&](int i) {
        fs::path dir = work / ("w" + std::to_string(i));
        fs::create_directories(dir);
        // A restarted worker takes a seed of its own.
        const std::uint64_t seed = o.seed * 1000003ull + static_cast<std::uint64_t>(starts++);
        WorkerSetup w{i, seed, dir, out, o, limits_of(o), pool};
        std::fflush(nullptr);
        pid_t pid = fork();
        if (pid == 0) worker(std::move(w));
        workers[static_cast<std::size_t>(i)] = pid;
    };
    for (int i = 0; i < o.jobs; ++i) start_worker(i);

    std::signal(SIGINT, on_interrupt);
    auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    double next_progress = o.progress_seconds;
    std::size_t running =
        static_cast<std::size_t>(std::count_if(workers.begin(), workers.end(), [](pid_t p) { return p > 0; }));
    while (running > 0) {
        usleep(20000);
        int status;
        pid_t ended;
        while (running > 0 && (ended = waitpid(-1, &status, WNOHANG)) > 0) {
            auto at = std::find(workers.begin(), workers.end(), ended);
            if (at == workers.end()) continue;
            --running;
            *at = -1;
            // An in-process worker dies with the compile that crashed or
            // hung; its input is still in its folder. It is recorded and the
            // worker starts again.
            const int index = static_cast<int>(at - workers.begin());
            if (!WIFSIGNALED(status)) continue;
            Outcome death;
            death.signal = WTERMSIG(status);
            death.kind = death.signal == SIGALRM ? K_HANG : K_CRASH;
            if (death.kind == K_CRASH) death.what = strsignal(death.signal);
            const std::string chip = g_shared->worker_chip[index];
            const std::string input = read_file(work / ("w" + std::to_string(index)) / "in.c");
            g_shared->findings++;
            if (count_class(class_name(death)))
                std::printf("new finding: %s (%zu bytes, %s; the worker died and starts again)\n",
                            class_name(death).c_str(), input.size(), chip.c_str());
            save_finding(out, death, chip, input, index);
            if (!g_shared->stop.load() && !g_interrupted) {
                start_worker(index);
                if (workers[static_cast<std::size_t>(index)] > 0) ++running;
            }
        }
        double t = elapsed();
        if (g_interrupted || t >= o.seconds) g_shared->stop = 1;
        if (o.progress_seconds > 0 && t >= next_progress) {
            print_progress(t, false);
            next_progress += o.progress_seconds;
        }
    }
    print_progress(elapsed(), true);
    for (int i = 0; i < g_shared->class_count; ++i)
        std::printf("  %-60s %llu\n", g_shared->classes[i].name,
                    static_cast<unsigned long long>(g_shared->classes[i].count.load()));
    if (g_shared->class_count) std::printf("smallest input of each class: %s/<class>.c\n", out.c_str());
    fs::remove_all(work, ec);
    return o.fail_on_findings && g_shared->findings.load() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    // A gpasm server that died shows as a failed write, not as a signal.
    std::signal(SIGPIPE, SIG_IGN);
    Options o;
    if (!parse_options(argc, argv, &o)) return 2;
    if (!o.chip.empty() && std::find(std::begin(kChips), std::end(kChips), o.chip) == std::end(kChips))
        std::printf("note: %s is not one of the chips the campaign mixes; it is used as given\n", o.chip.c_str());
    if (!o.run_file.empty()) return run_one_file(o);
    if (!o.minimise_file.empty()) return minimise_file(o);
    return campaign(o);
}
