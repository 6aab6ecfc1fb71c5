// The runner of the readers' fuzz targets: a small in-process driver for
// libFuzzer-style entry points (LLVMFuzzerTestOneInput), built with g++, which
// has no libFuzzer of its own.
//
// Each target is one program: this runner and one target file. The runner
// starts from seed inputs (the files and folders on its command line, and the
// seeds the target makes itself through zek_fuzz_seeds), mutates them, and hands
// every input to the target in this process. The mutations are stacked
// (1 to 8 per input): bit flips, random and boundary bytes, small additions,
// deletions, insertions and copies of byte runs, splices of two inputs,
// dictionary words (the target's zek_fuzz_dictionary and the seeds' own words),
// and numbers in text replaced by boundary values.
//
// When the code under test is built with -fsanitize-coverage=trace-pc (the
// ZEK_FUZZ_COVERAGE build), the runner counts the edges each input takes, and
// an input that takes one never taken before joins the pool that later inputs
// are made from; without it the pool stays the seeds and the inputs are blind.
//
// A finding ends the run: a crash (a signal, or a sanitizer's report) or an
// input that runs past the time limit. The input is written to the findings
// folder first (crash-<n> or hang-<n>) and the run's figures are printed.
//
//   fuzz_<target> [options] [seed files or folders...]
//     -n N    stop after N executions (default: no limit)
//     -t S    stop after S seconds (default: 60; 0 is no limit)
//     -s N    seed of the random numbers (default: the time)
//     -o DIR  findings folder (default: fuzz-findings)
//     -T S    time limit of one input, in seconds (default: 10)
//     -m N    longest input made, in bytes (default: 4 x the longest seed, at least 4096)
//     -r FILE run the file once and report how it went (no mutation)
// Ctrl-C (or SIGTERM) ends a run after the input at hand, with its figures.
// The exit code is 0 after a run without a finding, 1 after a finding, 2 on
// bad usage.
#include "fuzz/fuzz_target.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// Present only in a program built with a sanitizer.
extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));
// Given by a target that makes seeds or a dictionary of its own.
void zek_fuzz_seeds(std::vector<std::string>& seeds) __attribute__((weak));
void zek_fuzz_dictionary(std::vector<std::string>& words) __attribute__((weak));
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

namespace {

// ---- edge coverage (filled only when the code under test is instrumented) ----

constexpr std::size_t MAP_SIZE = 1 << 16;
std::uint8_t g_edges[MAP_SIZE];
std::uint8_t g_seen[MAP_SIZE];
std::uintptr_t g_previous = 0;
bool g_instrumented = false;

// ---- what a crash handler needs, set before each input ----

const std::uint8_t* g_input = nullptr;
std::size_t g_input_size = 0;
char g_crash_path[4096];
char g_hang_path[4096];
volatile sig_atomic_t g_in_input = 0;
volatile sig_atomic_t g_stop = 0;

void write_input(const char* path) {
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    std::size_t done = 0;
    while (done < g_input_size) {
        const ssize_t n = ::write(fd, g_input + done, g_input_size - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

void say(const char* text) {
    const ssize_t ignored = ::write(2, text, std::strlen(text));
    (void)ignored;
}

void on_death() {
    if (!g_in_input) return;
    g_in_input = 0;
    write_input(g_crash_path);
    say("fuzz: the input that crashed is in ");
    say(g_crash_path);
    say("\n");
}

void on_signal(int signal_number) {
    on_death();
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
}

// Ctrl-C or a kill ends the run after the input at hand, with its figures.
void on_stop(int) { g_stop = 1; }

void on_alarm(int) {
    if (g_in_input) {
        write_input(g_hang_path);
        say("fuzz: an input ran past the time limit; it is in ");
        say(g_hang_path);
        say("\n");
    }
    ::_exit(1);
}

// ---- options ----

struct Options {
    long long executions = -1;
    double seconds = 60;
    std::uint64_t seed = 0;
    bool seed_given = false;
    std::string findings = "fuzz-findings";
    unsigned input_seconds = 10;
    std::size_t max_length = 0;
    std::vector<std::string> replay;
    std::vector<std::string> seed_paths;
};

int usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s [-n executions] [-t seconds] [-s seed] [-o findings] [-T input seconds] [-m max bytes]\n"
                 "       [-r file]... [seed files or folders]...\n",
                 program);
    return 2;
}

bool read_options(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](const char*& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        const char* v = nullptr;
        if (a == "-n" && value(v)) {
            o.executions = std::atoll(v);
        } else if (a == "-t" && value(v)) {
            o.seconds = std::atof(v);
        } else if (a == "-s" && value(v)) {
            o.seed = std::strtoull(v, nullptr, 10);
            o.seed_given = true;
        } else if (a == "-o" && value(v)) {
            o.findings = v;
        } else if (a == "-T" && value(v)) {
            o.input_seconds = static_cast<unsigned>(std::atoi(v));
        } else if (a == "-m" && value(v)) {
            o.max_length = static_cast<std::size_t>(std::atoll(v));
        } else if (a == "-r" && value(v)) {
            o.replay.push_back(v);
        } else if (!a.empty() && a[0] == '-') {
            return false;
        } else {
            o.seed_paths.push_back(a);
        }
    }
    return true;
}

bool read_file(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

void add_seeds_from(const std::string& path, std::vector<std::string>& seeds) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(path, ec))
            if (entry.is_regular_file(ec)) names.push_back(entry.path().string());
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) add_seeds_from(name, seeds);
        return;
    }
    std::string data;
    if (read_file(path, data)) seeds.push_back(std::move(data));
}

// Words of the seeds for the dictionary: runs of letters, digits and '_'.
void words_of(const std::string& text, std::set<std::string>& words) {
    std::string word;
    for (char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
            word += c;
            continue;
        }
        if (word.size() >= 2 && word.size() <= 24) words.insert(word);
        word.clear();
    }
}

// ---- the mutator ----

class Mutator {
public:
    Mutator(std::uint64_t seed, std::vector<std::string> dictionary, std::size_t max_length)
        : m_random(seed), m_dictionary(std::move(dictionary)), m_max_length(max_length) {}

    std::string mutate(const std::string& from, const std::vector<std::string>& pool) {
        std::string s = from;
        const int steps = 1 + static_cast<int>(below(8));
        for (int i = 0; i < steps; ++i) step(s, pool);
        if (s.size() > m_max_length) s.resize(m_max_length);
        return s;
    }

    std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(m_random() % n); }

private:
    void step(std::string& s, const std::vector<std::string>& pool) {
        static const std::uint8_t interesting8[] = {0,   1,   0x7F, 0x80, 0xFF, '\r', '\n',
                                                    ' ', ':', '>',  '[',  ']',  '=',  ';'};
        static const std::uint32_t interesting32[] = {0,       1,          0x7F,        0x80,       0xFF,
                                                      0x100,   0x7FFF,     0x8000,      0xFFFE,     0xFFFF,
                                                      0x10000, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu};
        static const char* const numbers[] = {"0",
                                              "-1",
                                              "1",
                                              "255",
                                              "256",
                                              "32767",
                                              "32768",
                                              "65535",
                                              "65536",
                                              "2147483647",
                                              "-2147483648",
                                              "4294967296",
                                              "99999999999999999999",
                                              "FF",
                                              "FFFF",
                                              "0x7FFFFFFF"};
        const std::size_t kind = below(13);
        switch (kind) {
        case 0:  // flip a bit
            if (!s.empty()) s[below(s.size())] ^= static_cast<char>(1u << below(8));
            break;
        case 1:  // a random byte
            if (!s.empty()) s[below(s.size())] = static_cast<char>(below(256));
            break;
        case 2:  // a boundary byte
            if (!s.empty()) s[below(s.size())] = static_cast<char>(interesting8[below(sizeof interesting8)]);
            break;
        case 3: {  // a boundary value of 16 or 32 bits, little-endian
            const std::uint32_t v = interesting32[below(sizeof interesting32 / sizeof interesting32[0])];
            const std::size_t width = below(2) ? 2 : 4;
            if (s.size() < width) break;
            const std::size_t at = below(s.size() - width + 1);
            for (std::size_t i = 0; i < width; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
            break;
        }
        case 4:  // add or take a little
            if (!s.empty()) s[below(s.size())] += static_cast<char>(static_cast<int>(below(35)) - 17);
            break;
        case 5: {  // delete a run
            if (s.empty()) break;
            const std::size_t at = below(s.size());
            s.erase(at, 1 + below(std::min<std::size_t>(s.size() - at, 64)));
            break;
        }
        case 6: {  // insert random bytes
            const std::size_t at = below(s.size() + 1);
            std::string bytes(1 + below(16), '\0');
            for (char& c : bytes) c = static_cast<char>(below(256));
            s.insert(at, bytes);
            break;
        }
        case 7: {  // copy a run of the input to another place
            if (s.empty()) break;
            const std::size_t from = below(s.size());
            const std::string run = s.substr(from, 1 + below(std::min<std::size_t>(s.size() - from, 128)));
            s.insert(below(s.size() + 1), run);
            break;
        }
        case 8: {  // splice with another input
            if (pool.empty()) break;
            const std::string& other = pool[below(pool.size())];
            if (other.empty()) break;
            const std::size_t from = below(other.size());
            const std::string run = other.substr(from, 1 + below(other.size() - from));
            const std::size_t at = below(s.size() + 1);
            if (below(2))
                s = s.substr(0, at) + run;
            else
                s.insert(at, run);
            break;
        }
        case 9:
        case 10: {  // a dictionary word, inserted or written over
            if (m_dictionary.empty()) break;
            const std::string& word = m_dictionary[below(m_dictionary.size())];
            const std::size_t at = below(s.size() + 1);
            if (below(2) || at + word.size() > s.size())
                s.insert(at, word);
            else
                s.replace(at, word.size(), word);
            break;
        }
        case 11: {  // a number in the text replaced by a boundary value
            if (s.empty()) break;
            std::size_t at = below(s.size());
            while (at < s.size() && !std::isdigit(static_cast<unsigned char>(s[at]))) ++at;
            if (at == s.size()) break;
            std::size_t end = at;
            while (end < s.size() && std::isxdigit(static_cast<unsigned char>(s[end]))) ++end;
            s.replace(at, end - at, numbers[below(sizeof numbers / sizeof numbers[0])]);
            break;
        }
        default:  // cut the input short
            if (!s.empty()) s.resize(below(s.size()));
            break;
        }
    }

    std::mt19937_64 m_random;
    std::vector<std::string> m_dictionary;
    std::size_t m_max_length;
};

// Runs one input; true when it took an edge no input took before.
bool run_one(const std::string& input) {
    if (g_instrumented) std::memset(g_edges, 0, sizeof g_edges);
    g_previous = 0;
    g_input = reinterpret_cast<const std::uint8_t*>(input.data());
    g_input_size = input.size();
    g_in_input = 1;
    LLVMFuzzerTestOneInput(g_input, g_input_size);
    g_in_input = 0;
    if (!g_instrumented) return false;
    bool fresh = false;
    for (std::size_t i = 0; i < MAP_SIZE; ++i) {
        if (g_edges[i] && !g_seen[i]) {
            g_seen[i] = 1;
            fresh = true;
        }
    }
    return fresh;
}

}  // namespace

// Called at the start of every basic block of instrumented code.
extern "C" void __sanitizer_cov_trace_pc() {
    const auto here = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
    const std::uintptr_t location = (here ^ (here >> 16)) & (MAP_SIZE - 1);
    g_instrumented = true;
    g_edges[(location ^ g_previous) & (MAP_SIZE - 1)] = 1;
    g_previous = location >> 1;
}

int main(int argc, char** argv) {
    Options o;
    if (!read_options(argc, argv, o)) return usage(argv[0]);
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
    const char* target = std::strrchr(argv[0], '/') ? std::strrchr(argv[0], '/') + 1 : argv[0];
    // What the readers print goes nowhere; the run's own report goes to the
    // standard output it was given. Standard error stays: a sanitizer reports there.
    std::FILE* report = ::fdopen(::dup(1), "w");
    const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (!report || nowhere < 0) return 2;
    ::dup2(nowhere, 1);

    std::error_code ec;
    std::filesystem::create_directories(o.findings, ec);
    std::snprintf(g_crash_path, sizeof g_crash_path, "%s/crash-%s-%d", o.findings.c_str(), target, ::getpid());
    std::snprintf(g_hang_path, sizeof g_hang_path, "%s/hang-%s-%d", o.findings.c_str(), target, ::getpid());
    if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(on_death);
    for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) ::signal(s, on_signal);
    ::signal(SIGALRM, on_alarm);
    ::signal(SIGINT, on_stop);
    ::signal(SIGTERM, on_stop);

    if (!o.replay.empty()) {
        for (const std::string& path : o.replay) {
            std::string data;
            if (!read_file(path, data)) {
                std::fprintf(stderr, "%s: cannot read %s\n", target, path.c_str());
                return 2;
            }
            ::alarm(o.input_seconds);
            run_one(data);
            ::alarm(0);
            std::fprintf(report, "%s: %s ran to its end\n", target, path.c_str());
        }
        return 0;
    }

    std::vector<std::string> seeds;
    for (const std::string& path : o.seed_paths) add_seeds_from(path, seeds);
    if (zek_fuzz_seeds) zek_fuzz_seeds(seeds);
    if (seeds.empty()) seeds.emplace_back();
    std::set<std::string> word_set;
    std::vector<std::string> dictionary;
    if (zek_fuzz_dictionary) zek_fuzz_dictionary(dictionary);
    for (const std::string& seed : seeds) words_of(seed, word_set);
    dictionary.insert(dictionary.end(), word_set.begin(), word_set.end());
    std::size_t longest = 0;
    for (const std::string& seed : seeds) longest = std::max(longest, seed.size());
    if (o.max_length == 0) o.max_length = std::max<std::size_t>(4096, 4 * longest);
    if (!o.seed_given) o.seed = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    Mutator mutator(o.seed, std::move(dictionary), o.max_length);

    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    std::vector<std::string> pool;
    long long executions = 0;
    for (const std::string& seed : seeds) {
        ::alarm(o.input_seconds);
        run_one(seed);
        ::alarm(0);
        ++executions;
        pool.push_back(seed);
    }
    const std::size_t seed_count = pool.size();
    std::size_t seed_bytes = 0;
    for (const std::string& seed : seeds) seed_bytes += seed.size();
    constexpr std::size_t MAX_POOL = 4096;
    double next_report = 60;
    while (!g_stop && (o.executions < 0 || executions < o.executions) && (o.seconds <= 0 || elapsed() < o.seconds)) {
        // Recent finds are mutated more often than the seeds they came from.
        const std::size_t pick = pool.size() > seed_count && mutator.below(2)
                                     ? seed_count + mutator.below(pool.size() - seed_count)
                                     : mutator.below(pool.size());
        const std::string input = mutator.mutate(pool[pick], pool);
        ::alarm(o.input_seconds);
        const bool fresh = run_one(input);
        ::alarm(0);
        ++executions;
        if (fresh && pool.size() < MAX_POOL) pool.push_back(input);
        if (elapsed() >= next_report) {
            std::fprintf(stderr, "%s: %lld executions in %.0f s, %zu inputs in the pool\n", target, executions,
                         elapsed(), pool.size());
            next_report += 60;
        }
    }
    std::size_t edges = 0;
    for (std::uint8_t seen : g_seen) edges += seen;
    std::fprintf(
        report,
        "%s: done: %lld executions in %.1f s (%.0f per second), seed %llu, %zu seeds of %zu bytes, %zu inputs in the pool, "
        "%s, 0 findings\n",
        target, executions, elapsed(), executions / std::max(elapsed(), 1e-9), static_cast<unsigned long long>(o.seed),
        seed_count, seed_bytes, pool.size(),
        g_instrumented ? (std::to_string(edges) + " edges").c_str() : "no coverage feedback");
    return 0;
}
