// How fast zekw compiles a large program, against how fast gpasm assembles
// what zekw wrote: zekw should take less time than the assembler on its own
// output.
//
// The program is generated once: about 20,000 lines for the PIC16F877 in the
// style of a real project: a block of globals, then groups of functions with
// parameters, locals and asm bodies, documented, each with a tracing variant
// behind #ifdef, called from a head function per group that main calls; a
// timer interrupt; and a library of functions of the same kind that nothing
// calls (parsed and checked, then skipped with a warning, as the compiler
// does for unused routines).
//
// BM_Compile runs zekw on it as a child process (the time of one run is the
// benchmark's time) and then gpasm on the output, and reports
//   lines_per_second  source lines compiled per second of zekw's wall time
//   zekw_peak_KiB     the child's peak resident memory (ru_maxrss)
//   gpasm_ms          gpasm's wall time on zekw's output
//   zekw_to_gpasm     zekw's wall time divided by gpasm's (below 1: zekw is faster)
//   cpu_zekw_to_gpasm the same for user plus system time
//   code_words        the size of the assembled program
//
// The guards, BM_GuardOperatorChainRefused, BM_GuardStringLiteralsRefused,
// BM_GuardManyGlobalsRefused, BM_GuardSourceBytesRefused and
// BM_GuardLongSxProgramRefused, time zekw on programs whose cost once grew
// with the square or cube of their size (see there). Each of those programs
// is more than its chip holds: what they time is how quickly zekw refuses it
// (the work up to the refusal), not a compile a user gets a program from; a
// guard whose program is not refused stops with an error.
// BM_LargeProgram times zekw on the generated program grown to a MiB, which
// it compiles. They need zekw only. BM_StartUp times whole runs of zekw on
// small programs against gpasm's (see there).
//
// zekw is taken from the build's bin folder (beside ../bin from this program,
// or ZEK_BIN_DIR), gpasm from PATH. When either is missing, or zekw cannot
// compile the generated program, the program says so and BM_Compile reports
// an error. ZEK_KEEP_RUN_FILES=1 keeps
// the folder with the program and zekw's output.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int TARGET_LINES = 20000;
constexpr const char* CHIP = "PIC16F877";
constexpr const char* GPASM_CHIP = "16f877";
constexpr int GLOBALS = 128;  // char globals, plus WORDS int globals
constexpr int WORDS = 16;
constexpr int GROUPS = 16;  // head functions that main calls
constexpr int CALLED = 64;  // members called by the heads (4 per group)

// ---------------------------------------------------------------------------
// The program

std::string hex8(unsigned v) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", v & 0xFFu);
    return text;
}

std::string member_name(int m) { return "step" + std::to_string(m); }

// One function of a group or of the library: documentation, a char
// parameter, three locals, an asm body of four rounds that mix the parameter
// into the globals, and a tracing variant of the body behind #ifdef.
std::string member(int m) {
    const std::string f = member_name(m);
    const std::string p = "param00_" + f, s_ = "_s_" + f, t = "_t_" + f, z = "_z_" + f;
    std::string s;
    s += "/*\n * " + f + ": one step of the checksum of group " + std::to_string(m % GROUPS) + ".\n";
    s += " * Mixes its byte with four of the program's sums, round by round,\n";
    s += " * adds the mixed values into a wide sum and counts zero results.\n */\n";
    s += "void " + f + "(char a)\n{\n";
    s += "    char s;      // the running sum\n    char t;      // the mixed value\n";
    s += "    char z;      // zero results seen\n";
    s += "    asm {\n";
    s += "        movf " + p + ", W   ; the byte\n";
    s += "        movwf " + s_ + "\n";
    s += "        clrf " + z + "\n";
    for (int round = 0; round < 4; ++round) {
        const std::string g = "_g" + std::to_string((m * 7 + round * 31) % GLOBALS);
        const std::string w = "_w" + std::to_string((m + round) % WORDS);
        s += "        ; round " + std::to_string(round + 1) + "\n";
        s += "        movf " + g + ", W\n";
        s += "        addwf " + s_ + ", F\n";
        s += "        swapf " + s_ + ", W\n";
        s += "        xorlw " + hex8(static_cast<unsigned>(m * 5 + round)) + "\n";
        s += "        movwf " + t + "\n";
        s += "        iorwf " + g + ", F\n";
        s += "        btfsc STATUS, Z\n";
        s += "        incf " + z + ", F\n";
        s += "        movf " + t + ", W\n";
        s += "        addwf " + w + ", F\n";
        s += "        btfsc STATUS, C\n";
        s += "        incf " + w + "+1, F\n";
    }
    s += "    }\n";
    s += "#ifdef TRACE_STEPS\n";
    s += "    // With tracing on, every step leaves its values where a debugger finds them.\n";
    s += "    asm {\n";
    s += "        movf " + s_ + ", W\n";
    s += "        movwf _trace_sum\n";
    s += "        movf " + t + ", W\n";
    s += "        movwf _trace_mix\n";
    s += "        incf _trace_count, F\n";
    s += "    }\n";
    s += "#endif\n";
    s += "}\n\n";
    return s;
}

int count_lines(const std::string& s) {
    int n = 0;
    for (char c : s) n += c == '\n';
    return n;
}

// The program grows by library steps until it has the target number of
// lines, or, with a target in bytes, until it is that large.
std::string generate_program(int target_lines, std::size_t target_bytes = 0) {
    std::string s;
    s += "// A generated program: checksums over groups of steps.\n";
    s += "//\n// Each group has a head function that feeds its steps two bytes each;\n";
    s += "// main runs every head in turn, a timer interrupt counts time.\n\n";
    s += "#define GROUP_COUNT 16\n#define STEP_COUNT 64\n#ifdef TRACE_STEPS\n";
    s += "char trace_sum;\nchar trace_mix;\nchar trace_count;\n#endif\n\n";
    s += "// The sums of the steps.\n";
    for (int i = 0; i < GLOBALS; ++i) s += "char g" + std::to_string(i) + ";\n";
    s += "\n// Wide sums.\n";
    for (int i = 0; i < WORDS; ++i) s += "int w" + std::to_string(i) + ";\n";
    s += "\nchar ticks;\n\n";

    // The heads and main: what the steps add up to is fixed; the rest is
    // the called steps and the library, as many as the line count asks for.
    std::string heads;
    for (int g = 0; g < GROUPS; ++g) {
        heads += "// Feeds the steps of group " + std::to_string(g) + ".\nvoid head" + std::to_string(g) +
                 "(void)\n{\n    asm {\n";
        for (int m = g; m < CALLED; m += GROUPS) {
            heads += "        movlw " + hex8(static_cast<unsigned>(m) * 13 + 1) + "\n";
            heads += "        movwf param00_" + member_name(m) + "\n";
            heads += "        call _" + member_name(m) + "\n";
        }
        heads += "    }\n}\n\n";
    }
    std::string tail = "void interrupt(void)\n{\n    asm {\n        bcf INTCON, T0IF\n";
    tail += "        incf _ticks, F\n    }\n}\n\n";
    tail += "void main(void)\n{\n    asm {\n";
    for (int g = 0; g < GROUPS; ++g) tail += "        call _head" + std::to_string(g) + "\n";
    tail += "    }\n    asm: forever\n    asm goto forever\n}\n";

    std::string steps;
    int m = 0;
    const int fixed = count_lines(s) + count_lines(heads) + count_lines(tail);
    const std::size_t fixed_bytes = s.size() + heads.size() + tail.size();
    auto short_of_target = [&] {
        return target_bytes ? fixed_bytes + steps.size() < target_bytes : fixed + count_lines(steps) < target_lines;
    };
    while (m < CALLED || short_of_target()) {
        if (m == CALLED)
            steps +=
                "// ----------------------------------------------------------------\n"
                "// The library: steps of other configurations, not called here.\n\n";
        steps += member(m++);
    }
    return s + steps + heads + tail;
}

// ---------------------------------------------------------------------------
// Child processes

struct Child {
    bool ran = false;
    int exit_code = -1;
    double wall_seconds = 0;
    double cpu_seconds = 0;
    long peak_kib = 0;
};

// Runs the program (found on PATH when it has no folder) in the folder, with
// its output thrown away; waits for it and takes its resource use.
Child run_child(const std::vector<std::string>& args, const std::string& dir, const std::string& config_home) {
    Child c;
    std::vector<std::string> arguments = args;
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_strings = {"XDG_CONFIG_HOME=" + config_home};
    for (char** e = environ; e && *e; ++e)
        if (std::string_view(*e).substr(0, 16) != "XDG_CONFIG_HOME=") env_strings.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env_strings) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return c;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return c;
    c.wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    c.ran = true;
    c.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    c.cpu_seconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    c.peak_kib = usage.ru_maxrss;
    return c;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string last_lines(const std::string& text, int count) {
    std::size_t at = text.size();
    for (int n = 0; n <= count && at != std::string::npos && at > 0; ++n) at = text.rfind('\n', at - 1);
    return at == std::string::npos ? text : text.substr(at + 1);
}

bool runnable(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

std::string find_zekw() {
    if (const char* dir = std::getenv("ZEK_BIN_DIR"); dir && *dir && runnable(std::string(dir) + "/zekw"))
        return std::string(dir) + "/zekw";
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    const fs::path beside = self.parent_path().parent_path() / "bin" / "zekw";
    return runnable(beside.string()) ? beside.string() : std::string();
}

bool on_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string_view rest(path ? path : "");
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string dir(rest.substr(0, colon));
        if (runnable((dir.empty() ? "." : dir) + "/" + program)) return true;
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return false;
}

// The words of program memory in an Intel HEX file (data records only).
long code_words(const std::string& hex) {
    long bytes = 0;
    std::istringstream in(hex);
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() < 9 || line[0] != ':') continue;
        const long count = std::strtol(line.substr(1, 2).c_str(), nullptr, 16);
        const long type = std::strtol(line.substr(7, 2).c_str(), nullptr, 16);
        const long address = std::strtol(line.substr(3, 4).c_str(), nullptr, 16);
        if (type == 0 && address < 0x4000) bytes += count;  // below the configuration word
    }
    return bytes / 2;
}

// ---------------------------------------------------------------------------
// The benchmark

struct Setup {
    std::string folder;
    std::string zekw;
    int lines = 0;
};

Setup g_setup;

std::vector<std::string> zekw_arguments() {
    return {g_setup.zekw, std::string("-P") + CHIP, "-ols", "-oprog.asm", "prog.c"};
}

std::vector<std::string> gpasm_arguments() { return {"gpasm", "-p", GPASM_CHIP, "-o", "prog.hex", "prog.asm"}; }

// Why BM_Compile cannot run, or empty when it can.
std::string g_why_not;

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// What the runs of zekw and of gpasm on its output took, added up, and the
// CPU time of each run, the two alternating.
struct CPairTotals {
    double zekw_wall = 0, gpasm_wall = 0, zekw_cpu = 0, gpasm_cpu = 0;
    long peak = 0;
    std::vector<double> zekw_cpu_runs, gpasm_cpu_runs;
};

// One timed run of zekw on prog.c in the folder, then gpasm on its output
// (not timed); false, with the benchmark skipped, when either fails.
bool run_pair(benchmark::State& state, const std::string& folder, CPairTotals& totals) {
    const Child zekw = run_child(zekw_arguments(), folder, folder);
    if (!zekw.ran || zekw.exit_code != 0) {
        state.SkipWithError("zekw failed on the generated program");
        return false;
    }
    state.SetIterationTime(zekw.wall_seconds);
    state.PauseTiming();
    const Child gpasm = run_child(gpasm_arguments(), folder, folder);
    state.ResumeTiming();
    if (!gpasm.ran || gpasm.exit_code != 0) {
        state.SkipWithError("gpasm failed on zekw's output");
        return false;
    }
    totals.zekw_wall += zekw.wall_seconds;
    totals.zekw_cpu += zekw.cpu_seconds;
    totals.gpasm_wall += gpasm.wall_seconds;
    totals.gpasm_cpu += gpasm.cpu_seconds;
    totals.zekw_cpu_runs.push_back(zekw.cpu_seconds);
    totals.gpasm_cpu_runs.push_back(gpasm.cpu_seconds);
    totals.peak = std::max(totals.peak, zekw.peak_kib);
    return true;
}

void report_pair(benchmark::State& state, const CPairTotals& totals) {
    state.counters["gpasm_ms"] = totals.gpasm_wall / static_cast<double>(state.iterations()) * 1000;
    state.counters["zekw_to_gpasm"] = totals.zekw_wall / totals.gpasm_wall;
    state.counters["cpu_zekw_to_gpasm"] = totals.zekw_cpu / totals.gpasm_cpu;
    state.counters["cpu_median_zekw_to_gpasm"] = median(totals.zekw_cpu_runs) / median(totals.gpasm_cpu_runs);
}

void BM_Compile(benchmark::State& state) {
    if (!g_why_not.empty()) {
        state.SkipWithError(g_why_not.c_str());
        return;
    }
    CPairTotals totals;
    for (auto _ : state)
        if (!run_pair(state, g_setup.folder, totals)) return;
    const double runs = static_cast<double>(state.iterations());
    state.counters["lines_per_second"] = g_setup.lines * runs / totals.zekw_wall;
    state.counters["zekw_peak_KiB"] = static_cast<double>(totals.peak);
    report_pair(state, totals);
    state.counters["code_words"] = static_cast<double>(code_words(read_file(g_setup.folder + "/prog.hex")));
    state.SetLabel(std::to_string(g_setup.lines) + " lines for the " + CHIP);
}
BENCHMARK(BM_Compile)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Inputs whose cost once grew faster than their size: one expression with a
// chain of operators (BM_GuardOperatorChainRefused/<operands>/<operator>:
// '*', '/' and '%' at three lengths, so that the growth shows, and '+'), one
// global pointer per string literal
// (BM_GuardStringLiteralsRefused/<literals>), and many char globals, each
// used once in main (BM_GuardManyGlobalsRefused/<globals>: every use and
// every declaration looks a name up among all of them). Each run is one zekw
// child on the program, which the chip cannot hold (too many temporaries or
// globals for its RAM, too many words for its program memory): zekw refuses
// it with its reason, and the guard times how soon. Counters: zekw_peak_KiB
// and exit_code.
std::string operator_chain(int operands, char op) {
    std::string s = "char x;\nchar y;\nvoid main(void)\n{\n    x = y";
    for (int i = 1; i < operands; ++i) s += std::string(" ") + op + " y";
    return s + ";\n}\n";
}

std::string string_literals(int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += "const char *s" + std::to_string(i) + " = \"str" + std::to_string(i) + "\";\n";
    return s + "void main(void)\n{\n}\n";
}

std::string many_globals(int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += "char v" + std::to_string(i) + ";\n";
    s += "void main(void)\n{\n";
    for (int i = 0; i < count; ++i) s += "    v" + std::to_string(i) + " = v" + std::to_string(count - 1 - i) + ";\n";
    return s + "}\n";
}

// The many-globals program grown to about the given number of bytes: the
// size of a large project's sources put together.
std::string source_of_bytes(std::size_t bytes) {
    int count = 1;
    while (many_globals(count).size() < bytes) count *= 2;
    int low = count / 2;
    while (low + 1 < count) {
        const int mid = (low + count) / 2;
        (many_globals(mid).size() < bytes ? low : count) = mid;
    }
    return many_globals(count);
}

// A new temporary folder for a benchmark's runs; empty, with the benchmark
// skipped, when none can be made.
std::string run_folder(benchmark::State& state, const char* prefix) {
    std::string base = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (::mkdtemp(base.data())) return base;
    state.SkipWithError("no temporary folder");
    return {};
}

// Runs zekw on the program for the chip, with the options before the output's.
void run_zekw_on(benchmark::State& state, const std::string& program, const std::vector<std::string>& options = {},
                 const char* chip = CHIP) {
    if (g_setup.zekw.empty()) {
        state.SkipWithError("zekw was not found (build it, or set ZEK_BIN_DIR to its folder)");
        return;
    }
    const std::string base = run_folder(state, "zek-growth-bench");
    if (base.empty()) return;
    std::ofstream(base + "/grow.c", std::ios::binary) << program;
    long peak = 0;
    int exit_code = 0;
    for (auto _ : state) {
        std::vector<std::string> arguments = {g_setup.zekw, std::string("-P") + chip};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.insert(arguments.end(), {"-ogrow.asm", "grow.c"});
        const Child zekw = run_child(arguments, base, base);
        if (!zekw.ran) {
            state.SkipWithError("zekw could not be started");
            break;
        }
        state.SetIterationTime(zekw.wall_seconds);
        peak = std::max(peak, zekw.peak_kib);
        exit_code = zekw.exit_code;
    }
    state.counters["zekw_peak_KiB"] = static_cast<double>(peak);
    state.counters["exit_code"] = exit_code;
    std::error_code ec;
    fs::remove_all(base, ec);
}

// A guard: zekw on a program it is to refuse; an error when it did not.
void refusal_guard(benchmark::State& state, const std::string& program, const std::vector<std::string>& options = {},
                   const char* chip = CHIP) {
    run_zekw_on(state, program, options, chip);
    if (!state.error_occurred() && state.counters["exit_code"] != 1)
        state.SkipWithError("zekw did not refuse the program: this guard times a refusal");
}

// A program of plain C functions, most of them uncalled, as a user's
// project with a library of routines looks: state.range(0) functions of 50
// lines each (locals, decisions, a loop, arithmetic), of which main calls the
// first 30. Timed side by side with gpasm on zekw's output, as BM_Compile,
// in 21 alternating pairs: cpu_median_zekw_to_gpasm, the median of zekw's
// CPU time over gpasm's, has its aim in cpu_goal (0.30 for the 1,000 lines
// of 20 functions, 0.70 for the 19,000 lines of 384), and the label says
// whether the run meets it (meets_cpu_goal 1) or misses it (0).
std::string plain_c_function(int n) {
    const std::string name = "pf" + std::to_string(n);
    std::string s = "char " + name + "(char a, char b)\n{\n    char i;\n    char t;\n    t = a;\n";
    for (int k = 0; k < 10; ++k) {
        const int bound = (n * 7 + k * 13) % 200 + 10;
        s += "    if (t > " + std::to_string(bound) + ")\n        t = t - " + std::to_string(k + 1) +
             ";\n    else\n        t = t + b;\n";
    }
    s += "    i = 0;\n    while (i < 4)\n        i = i + (t & 1) + 1;\n    return t + i;\n}\n\n";
    return s;
}

std::string plain_c_program(int functions) {
    std::string s = "char result;\n\n";
    for (int n = 0; n < functions; ++n) s += plain_c_function(n);
    s += "void main(void)\n{\n";
    for (int n = 0; n < std::min(functions, 30); ++n)
        s += "    result = pf" + std::to_string(n) + "(result, " + std::to_string(n + 1) + ");\n";
    s += "}\n";
    return s;
}

void BM_CompilePlainC(benchmark::State& state) {
    if (!g_why_not.empty()) {
        state.SkipWithError(g_why_not.c_str());
        return;
    }
    const std::string base = run_folder(state, "zek-plain-c-bench");
    if (base.empty()) return;
    const std::string program = plain_c_program(static_cast<int>(state.range(0)));
    std::ofstream(base + "/prog.c", std::ios::binary) << program;
    CPairTotals totals;
    bool ran = true;
    for (auto _ : state)
        if (!(ran = run_pair(state, base, totals))) break;
    std::string verdict;
    if (ran) {
        report_pair(state, totals);
        const double goal = state.range(0) <= 20 ? 0.30 : 0.70;
        const double ratio = state.counters["cpu_median_zekw_to_gpasm"];
        state.counters["cpu_goal"] = goal;
        state.counters["meets_cpu_goal"] = ratio <= goal ? 1 : 0;
        char text[96];
        std::snprintf(text, sizeof text, "; zekw's CPU %.2f of gpasm's %s its goal of %.2f", ratio,
                      ratio <= goal ? "meets" : "MISSES", goal);
        verdict = text;
    }
    state.SetLabel(std::to_string(count_lines(program)) + " lines, " + std::to_string(state.range(0)) + " functions, " +
                   std::to_string(std::min<long>(state.range(0), 30)) + " called" + verdict);
    std::error_code ec;
    fs::remove_all(base, ec);
}
BENCHMARK(BM_CompilePlainC)->Arg(20)->Arg(384)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(21);

void BM_GuardOperatorChainRefused(benchmark::State& state) {
    refusal_guard(state, operator_chain(static_cast<int>(state.range(0)), static_cast<char>(state.range(1))));
}
BENCHMARK(BM_GuardOperatorChainRefused)
    ->ArgNames({"operands", "op"})
    ->Args({500, '*'})
    ->Args({1000, '*'})
    ->Args({2000, '*'})
    ->Args({500, '/'})
    ->Args({1000, '/'})
    ->Args({2000, '/'})
    ->Args({500, '%'})
    ->Args({1000, '%'})
    ->Args({2000, '%'})
    ->Args({2000, '+'})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_GuardStringLiteralsRefused(benchmark::State& state) {
    refusal_guard(state, string_literals(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_GuardStringLiteralsRefused)
    ->ArgName("literals")
    ->Arg(2000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_GuardManyGlobalsRefused(benchmark::State& state) {
    refusal_guard(state, many_globals(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_GuardManyGlobalsRefused)
    ->ArgName("globals")
    ->Arg(5000)
    ->Arg(20000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// BM_GuardSourceBytesRefused/<KiB>: a source of that size in one file (the
// many-globals program, which the chip's RAM cannot hold: it is refused at
// placement, after every other step has read it). The refusal should come
// within a second for a MiB.
void BM_GuardSourceBytesRefused(benchmark::State& state) {
    const std::string program = source_of_bytes(static_cast<std::size_t>(state.range(0)) * 1024);
    refusal_guard(state, program);
    state.counters["source_bytes"] = static_cast<double>(program.size());
}
BENCHMARK(BM_GuardSourceBytesRefused)
    ->ArgName("KiB")
    ->Arg(256)
    ->Arg(1024)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// BM_LargeProgram/<KiB>: the program of BM_Compile grown by library steps to
// that size, compiled to assembly: a user's large project in one file, which
// every step of the compiler reads (unlike BM_GuardSourceBytesRefused, it is
// placed and written out, with -ols as BM_Compile). A MiB should take less
// than a second; exit_code 0 shows that it compiled. Counters as above, and
// source_bytes.
void BM_LargeProgram(benchmark::State& state) {
    const std::string program = generate_program(0, static_cast<std::size_t>(state.range(0)) * 1024);
    run_zekw_on(state, program, {"-ols"});
    state.counters["source_bytes"] = static_cast<double>(program.size());
}
BENCHMARK(BM_LargeProgram)->ArgName("KiB")->Arg(1024)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// BM_GuardLongSxProgramRefused/<functions>: a long program for the SX52BD, of that many
// functions of 21 lines each (a decision, a loop, an asm block with a label
// and a jump back to it), all called from main: about 21,000 lines for 1,000
// functions. Far more code than the chip holds, so zekw refuses it at the
// end, after every step has run over it, as a user's project that has grown
// past the chip: a guard, timing the refusal. The time should grow in step
// with the number of functions (it once grew with its square: 38 s for
// 18,600 lines).
std::string long_sx_program(int functions) {
    std::string s = "char g0, g1, g2;\n";
    for (int n = 0; n < 40; ++n) s += "char v" + std::to_string(n) + ";\n";
    for (int n = 0; n < functions; ++n) {
        const std::string i = std::to_string(n);
        const std::string v = "v" + std::to_string(n % 40);
        s += "void f" + i + "(void)\n{\n    char t, u;\n    t = g1 + " + std::to_string(n % 200) +
             ";\n    u = t - g0;\n    if (u == 3) {\n        g1 = u;\n    }\n    while (t != 0) {\n"
             "        t = t - 1;\n        " +
             v + " = " + v + " + u;\n    }\n    asm: {\nl" + i + ":\n        nop\n        decsz g0\n        jmp l" + i +
             "\n    }\n    g2 = " + v + ";\n}\n";
    }
    s += "void main(void)\n{\n";
    for (int n = 0; n < functions; ++n) s += "    f" + std::to_string(n) + "();\n";
    s += "    while (1) ;\n}\n";
    return s;
}

void BM_GuardLongSxProgramRefused(benchmark::State& state) {
    const std::string program = long_sx_program(static_cast<int>(state.range(0)));
    refusal_guard(state, program, {"-ols"}, "SX52BD");
    state.counters["source_lines"] = count_lines(program);
    state.counters["lines_per_second"] =
        benchmark::Counter(count_lines(program), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_GuardLongSxProgramRefused)
    ->ArgName("functions")
    ->Arg(250)
    ->Arg(1000)
    ->Arg(4000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// BM_GuardOversizeProgramRefused/<statements>/<chip>: a program far larger
// than the chip holds, of functions of ten assignments each, all called
// from main (chip 0 the PIC16F877, 1 the SX28AC): a guard timing the
// refusal, "The program needs ... words of program memory". Each function's
// code is held once, in the file, once it is written there: zekw_peak_KiB
// shows the memory the refusal took.
std::string oversize_program(int statements) {
    std::string s = "unsigned char a;\n";
    const int functions = statements / 10;
    for (int f = 0; f < functions; ++f) {
        s += "void f" + std::to_string(f) + "(void)\n{\n";
        for (int i = 0; i < 10; ++i) s += "    a = " + std::to_string((f + i) % 256) + ";\n";
        s += "}\n";
    }
    s += "void main(void)\n{\n";
    for (int f = 0; f < functions; ++f) s += "    f" + std::to_string(f) + "();\n";
    return s + "}\n";
}

void BM_GuardOversizeProgramRefused(benchmark::State& state) {
    const char* chip = state.range(1) == 0 ? "PIC16F877" : "SX28AC";
    refusal_guard(state, oversize_program(static_cast<int>(state.range(0))), {}, chip);
    state.SetLabel(chip);
}
BENCHMARK(BM_GuardOversizeProgramRefused)
    ->ArgNames({"statements", "chip"})
    ->Args({20000, 0})
    ->Args({20000, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// BM_StartUp/<program>: what a compile from a make file or an editor costs,
// where start-up weighs as much as the work: zekw on an empty program (0)
// and on a generated program of about 1,000 lines (1), each run followed by
// gpasm assembling zekw's output, as pairs in one run. The benchmark's time
// is zekw's; the counters are the medians of the runs:
//   zekw_ms, gpasm_ms  wall time of one run
//   zekw_to_gpasm      zekw_ms divided by gpasm_ms
//   cpu_zekw_to_gpasm  the same for user plus system time, which a machine
//                      busy with other work disturbs less
//   asm_lines          lines of zekw's output
// The aims: an empty compile in 10 ms or less and at most half of gpasm's
// time; the 1,000-line program in at most 0.4 of gpasm's time.

// About 1,000 lines of ordinary C for the PIC16F877: globals, then small
// functions with parameters, locals, a loop, a condition and a return
// value, each called from main.
std::string thousand_line_program() {
    constexpr int SUMS = 32;
    std::string s = "// A generated program: small functions folding bytes into a table of sums.\n\n";
    for (int i = 0; i < SUMS; ++i) s += "char g" + std::to_string(i) + ";\n";
    s += "int total;\n\n";
    int functions = 0;
    while (count_lines(s) < 940) {
        const int f = functions++;
        const std::string n = std::to_string(f);
        const std::string g = "g" + std::to_string(f % SUMS), x = "g" + std::to_string(f * 3 % SUMS),
                          o = "g" + std::to_string(f * 5 % SUMS);
        s += "// Mixes " + n + ": folds its byte into two sums and counts the steps.\n";
        s += "char mix" + n + "(char a, char b)\n{\n    char t;\n    char n;\n";
        s += "    t = a + " + g + ";\n    n = 0;\n    while (t > b)\n    {\n";
        s += "        t = t - b - " + std::to_string(f % 7 + 1) + ";\n        n++;\n    }\n";
        s += "    if (t & " + std::to_string(1 << (f % 8)) + ")\n        " + x + " = " + x + " ^ t;\n";
        s += "    else\n        " + o + " = " + o + " | n;\n";
        s += "    total = total + t;\n    return n;\n}\n\n";
    }
    s += "void main(void)\n{\n    char r;\n    r = 0;\n";
    for (int f = 0; f < functions; ++f)
        s += "    r = r + mix" + std::to_string(f) + "(r, " + std::to_string(f % 200 + 3) + ");\n";
    return s + "    while (1)\n    {\n    }\n}\n";
}

void BM_StartUp(benchmark::State& state) {
    if (g_setup.zekw.empty() || !on_path("gpasm")) {
        state.SkipWithError("zekw or gpasm was not found (build zekw, or set ZEK_BIN_DIR to its folder)");
        return;
    }
    const std::string base = run_folder(state, "zek-startup-bench");
    if (base.empty()) return;
    const bool empty = state.range(0) == 0;
    const std::string program = empty ? std::string("void main(void)\n{\n}\n") : thousand_line_program();
    std::ofstream(base + "/prog.c", std::ios::binary) << program;
    const std::vector<std::string> zekw = {g_setup.zekw, empty ? "-PPIC16F84" : "-PPIC16F877", "-oprog.asm", "prog.c"};
    const std::vector<std::string> gpasm = {"gpasm", "-p", empty ? "16f84" : "16f877", "-o", "prog.hex", "prog.asm"};
    std::vector<double> zekw_ms, gpasm_ms, zekw_cpu_ms, gpasm_cpu_ms;
    for (auto _ : state) {
        const Child compiled = run_child(zekw, base, base);
        if (!compiled.ran || compiled.exit_code != 0) {
            state.SkipWithError("zekw failed on the program");
            break;
        }
        state.SetIterationTime(compiled.wall_seconds);
        const Child assembled = run_child(gpasm, base, base);
        if (!assembled.ran || assembled.exit_code != 0) {
            state.SkipWithError("gpasm failed on zekw's output");
            break;
        }
        zekw_ms.push_back(compiled.wall_seconds * 1000);
        gpasm_ms.push_back(assembled.wall_seconds * 1000);
        zekw_cpu_ms.push_back(compiled.cpu_seconds * 1000);
        gpasm_cpu_ms.push_back(assembled.cpu_seconds * 1000);
    }
    state.counters["zekw_ms"] = median(zekw_ms);
    state.counters["gpasm_ms"] = median(gpasm_ms);
    state.counters["zekw_to_gpasm"] = median(zekw_ms) / median(gpasm_ms);
    state.counters["cpu_zekw_to_gpasm"] = median(zekw_cpu_ms) / median(gpasm_cpu_ms);
    state.counters["asm_lines"] = count_lines(read_file(base + "/prog.asm"));
    state.SetLabel(std::to_string(count_lines(program)) + " lines");
    std::error_code ec;
    fs::remove_all(base, ec);
}
BENCHMARK(BM_StartUp)
    ->ArgName("program")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(41);

// Why the benchmark cannot run, or empty when it can: the tools are there
// and zekw compiles the generated program.
std::string prepare() {
    g_setup.zekw = find_zekw();
    if (g_setup.zekw.empty()) return "zekw was not found (build it, or set ZEK_BIN_DIR to its folder)";
    if (!on_path("gpasm")) return "gpasm is not installed";
    std::string base = (fs::temp_directory_path() / "zek-compile-bench-XXXXXX").string();
    if (!::mkdtemp(base.data())) return "no temporary folder";
    g_setup.folder = base;
    const std::string program = generate_program(TARGET_LINES);
    g_setup.lines = count_lines(program);
    std::ofstream(g_setup.folder + "/prog.c", std::ios::binary) << program;

    const Child probe = run_child(zekw_arguments(), g_setup.folder, g_setup.folder);
    const std::string err = read_file(g_setup.folder + "/prog.err");
    if (!probe.ran || probe.exit_code != 0) return "zekw cannot compile the generated program:\n" + last_lines(err, 5);
    const Child gpasm = run_child(gpasm_arguments(), g_setup.folder, g_setup.folder);
    if (!gpasm.ran || gpasm.exit_code != 0) return "gpasm cannot assemble zekw's output of the generated program";
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    g_why_not = prepare();
    if (!g_why_not.empty()) std::printf("zek_backend_benchmarks: BM_Compile cannot run: %s\n", g_why_not.c_str());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const char* keep = std::getenv("ZEK_KEEP_RUN_FILES");
    if (keep && *keep && std::string_view(keep) != "0") {
        std::printf("kept %s\n", g_setup.folder.c_str());
    } else if (!g_setup.folder.empty()) {
        std::error_code ec;
        fs::remove_all(g_setup.folder, ec);
    }
    return 0;
}
