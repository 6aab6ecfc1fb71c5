// A Build in the development environment as a user runs it, beside the same
// compile and assembly from the command line. The file: about 19,600 lines
// whose compile reports some 5,000 warnings, for a PIC16F877, with the
// assembler adapter on, so that a Build fills the Output window, opens the
// assembly and listing windows and leaves a HEX file.
//
// The environment is zekw itself, started once with the file on the screen
// the benchmark measures on (a private Xvfb under openbox where installed,
// else offscreen: the label says which) and a probe preloaded that chooses
// Compile > Build, waits for the build's end and its windows drawn, and does
// that several times in the one run; each build is one iteration, so the
// first (which opens the windows) and the later ones (which must not grow
// slower) are all seen. The command line runs zekw and the assembler adapter
// as two programs, as a script would: on its own in BM_CommandLineBuild, and
// in BM_IdeBuild once after each of the IDE's builds, the two taking turns so
// that the machine's load falls on both alike. The IDE's counters give the
// ratio of its median build to the median of the command line's builds that
// took turns with it (x_command_line), those builds' medians, the build
// times one by one, the processor time of the IDE's windows'
// thread and of the whole program, the paint events the windows got, and the
// phases of a build by the times its files were written (click to .ASM, .ASM
// to .HEX, .HEX to the end), beside zekw's and the adapter's own times.
// Benchmarks report; nothing here fails on a time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "benchmark_screen.h"
#include "compiler/devices/catalogue.h"
#include "platform/file.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/sleep.h"

namespace {

constexpr const char* CHIP = "PIC16F877";
constexpr int FUNCTIONS = 384;
constexpr int CALLED = 20;  // the called ones fill about two thirds of the chip's program memory
constexpr int IDE_BUILDS = 6;

// One build of the IDE as the probe reports it.
struct CIdeBuild {
    double wall_ms = 0, windows_thread_ms = 0, program_ms = 0;
    int paints = 0;
    // Its phases by the times its files were written: the click to the
    // assembly file, that to the HEX file, that to the build's end.
    double to_asm_ms = 0, asm_to_hex_ms = 0, hex_to_end_ms = 0;
};

// The file's text: FUNCTIONS functions of 50 lines whose arithmetic draws a
// "Possible truncation" warning in most blocks; main calls CALLED of them.
std::string warnings_text() {
    std::string text = "char result;\n\n";
    for (int n = 0; n < FUNCTIONS; ++n) {
        text += "char pf" + std::to_string(n) + "(char a, char b)\n{\n    char i;\n    char t;\n    t = a;\n";
        for (int k = 0; k < 10; ++k)
            text += "    if (t > " + std::to_string((n * 7 + k * 13) % 200 + 10) + ")\n        t = t - " +
                    std::to_string(k + 1) + ";\n    else\n        t = t + b;\n";
        text += "    i = 0;\n    while (i < 4)\n        i = i + (t & 1) + 1;\n    return t + i;\n}\n\n";
    }
    text += "void main(void)\n{\n";
    for (int n = 0; n < CALLED; ++n)
        text += "    result = pf" + std::to_string(n) + "(result, " + std::to_string(n + 1) + ");\n";
    return text + "}\n";
}

// The folders of one benchmark run: the settings, and a folder each for the
// IDE's and the command line's copy of the file (their outputs stay apart).
struct CWorkspace {
    std::string root = platform::make_temporary_folder("zek_build_benchmark");
    std::string settings = root + "/settings";
    std::string ide_file = root + "/ide/warnings.c";
    std::string command_line_file = root + "/cl/warnings.c";
    std::string assembler;

    CWorkspace() {
        const std::string text = warnings_text();
        for (const std::string& file : {ide_file, command_line_file}) {
            platform::make_folders(file.substr(0, file.rfind('/')));
            platform::write_whole_file(file, text);
        }
        // The chip and its assembler, as a user who chose them finds them.
        const CDeviceInfo* chip = find_device_by_name(CHIP);
        if (!chip) std::abort();
        assembler = default_assembler_command(chip->id);
        const std::string ini = settings + "/Halvorco/zekw.ini";
        platform::make_folders(settings + "/Halvorco");
        platform::write_profile_string("Target", "CurTargetType", std::to_string(chip - g_device_table.data()), ini);
        platform::write_profile_string(CHIP, "Assembler", assembler, ini);
    }
    ~CWorkspace() { platform::remove_folder_tree(root); }
    static CWorkspace& get() {
        static CWorkspace workspace;
        return workspace;
    }
};

std::string program_folder() { return benchmark_screen::program_folder(ZEK_BIN_DIR); }

std::string program(const char* name) { return program_folder() + "/" + name; }

// One build from the command line: zekw, then the assembler adapter, as two
// programs; false when they did not compile and assemble the file.
struct CCommandLineBuild {
    double ms = 0, zekw_ms = 0, assembler_ms = 0;
};
bool command_line_build(CCommandLineBuild& build) {
    CWorkspace& work = CWorkspace::get();
    const std::string asm_file = work.command_line_file.substr(0, work.command_line_file.size() - 2) + ".ASM";
    platform::ProcessOptions options;
    options.output_file = work.root + "/cl/run.log";
    const auto start = std::chrono::steady_clock::now();
    const platform::ProcessResult compiled =
        platform::run_process({program("zekw"), std::string("-P") + CHIP, "-o" + asm_file, work.command_line_file},
                              options, program_folder());
    const auto compiled_at = std::chrono::steady_clock::now();
    const platform::ProcessResult assembled =
        platform::run_command_line(work.assembler, {asm_file}, options, program_folder());
    build.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    build.zekw_ms = std::chrono::duration<double, std::milli>(compiled_at - start).count();
    build.assembler_ms = build.ms - build.zekw_ms;
    return compiled.outcome == platform::ProcessResult::Outcome::Exited &&
           assembled.outcome == platform::ProcessResult::Outcome::Exited && assembled.exit_code == 0;
}

// The medians of command-line builds, as counters.
void report_command_line(benchmark::State& state, const std::vector<CCommandLineBuild>& builds, const char* prefix) {
    std::vector<double> times, compile_times, assemble_times;
    for (const CCommandLineBuild& b : builds) {
        times.push_back(b.ms);
        compile_times.push_back(b.zekw_ms);
        assemble_times.push_back(b.assembler_ms);
    }
    state.counters[std::string(prefix) + "median_ms"] = benchmark_screen::median(times);
    // The phases the IDE's are set beside: zekw alone, the assembler adapter alone.
    state.counters[std::string(prefix) + "zekw_ms"] = benchmark_screen::median(compile_times);
    state.counters[std::string(prefix) + "assembler_ms"] = benchmark_screen::median(assemble_times);
}

void BM_CommandLineBuild(benchmark::State& state) {
    std::vector<CCommandLineBuild> builds;
    for (auto _ : state) {
        CCommandLineBuild build;
        if (!command_line_build(build)) {
            state.SkipWithError("the command line did not compile and assemble the file");
            return;
        }
        state.SetIterationTime(build.ms / 1e3);
        builds.push_back(build);
    }
    report_command_line(state, builds, "");
}
BENCHMARK(BM_CommandLineBuild)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(IDE_BUILDS);

// The number of lines of a file (0 when it is not there).
std::size_t lines_in(const std::string& path) {
    std::string text;
    platform::read_whole_file(path, text);
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Runs zekw on the file with the probe for the builds, and after each of
// its builds one from the command line (into command_line): the two take
// turns, so that the machine's load falls on both alike. The IDE's builds as
// the probe reports them.
std::vector<CIdeBuild> run_ide_builds(int builds, std::vector<CCommandLineBuild>& command_line, std::string& problem) {
    CWorkspace& work = CWorkspace::get();
    const std::string times_file = work.root + "/ide/builds.txt";
    const std::string turns_file = work.root + "/ide/turns.txt";
    platform::remove_file(times_file);
    platform::remove_file(turns_file);
    platform::ProcessOptions options;
    options.output_file = work.root + "/ide/run.log";
    options.environment = benchmark_screen::CScreen::get().environment();
    options.environment.insert(options.environment.end(), {{"LD_PRELOAD", ZEK_BUILD_PROBE},
                                                           {"ZEK_BUILD_PROBE_BUILDS", std::to_string(builds)},
                                                           {"ZEK_BUILD_PROBE_TIMES", times_file},
                                                           {"ZEK_BUILD_PROBE_TURNS", turns_file},
                                                           {"ZEK_BUILD_PROBE_SOURCE", work.ide_file},
                                                           {"XDG_CONFIG_HOME", work.settings},
                                                           {"HOME", work.root}});
    platform::ProcessRun ide({program("zekw"), work.ide_file}, options, program_folder());
    for (int turn = 1; turn <= builds && ide.started(); ++turn) {
        platform::write_whole_file(turns_file, std::string(static_cast<std::size_t>(turn), 't'));
        while (lines_in(times_file) < static_cast<std::size_t>(turn) && !ide.result()) platform::sleep_ms(10);
        if (lines_in(times_file) < static_cast<std::size_t>(turn)) break;
        CCommandLineBuild build;
        if (!command_line_build(build)) {
            problem = "the command line did not compile and assemble the file";
            break;
        }
        command_line.push_back(build);
    }
    if (!problem.empty()) ide.cancel();
    const platform::ProcessResult run = ide.wait();
    std::vector<CIdeBuild> out;
    std::string text;
    platform::read_whole_file(times_file, text);
    std::istringstream lines(text);
    CIdeBuild build;
    while (lines >> build.wall_ms >> build.windows_thread_ms >> build.program_ms >> build.paints >> build.to_asm_ms >>
           build.asm_to_hex_ms >> build.hex_to_end_ms)
        out.push_back(build);
    if (!problem.empty()) return out;
    if (run.outcome != platform::ProcessResult::Outcome::Exited || run.exit_code != 0 ||
        static_cast<int>(out.size()) != builds)
        problem = "zekw did not build " + std::to_string(builds) + " times (" + platform::describe_process_end(run) +
                  "); see " + options.output_file;
    if (!platform::file_exists(work.ide_file.substr(0, work.ide_file.size() - 2) + ".HEX"))
        problem = "the IDE's build left no HEX file";
    return out;
}

void BM_IdeBuild(benchmark::State& state) {
    std::string problem;
    std::vector<CCommandLineBuild> command_line;
    const std::vector<CIdeBuild> builds = run_ide_builds(static_cast<int>(state.max_iterations), command_line, problem);
    if (!problem.empty()) {
        state.SkipWithError(problem.c_str());
        return;
    }
    std::size_t next = 0;
    for (auto _ : state) state.SetIterationTime(builds[next++].wall_ms / 1e3);
    std::vector<double> wall, thread, whole, paints, to_asm, asm_to_hex, hex_to_end;
    for (std::size_t i = 0; i < builds.size(); ++i) {
        wall.push_back(builds[i].wall_ms);
        thread.push_back(builds[i].windows_thread_ms);
        whole.push_back(builds[i].program_ms);
        paints.push_back(builds[i].paints);
        to_asm.push_back(builds[i].to_asm_ms);
        asm_to_hex.push_back(builds[i].asm_to_hex_ms);
        hex_to_end.push_back(builds[i].hex_to_end_ms);
        state.counters["build_" + std::to_string(i + 1) + "_ms"] = builds[i].wall_ms;
    }
    const double median = benchmark_screen::median(wall);
    state.counters["median_ms"] = median;
    // The command line's builds that took turns with these.
    report_command_line(state, command_line, "command_line_");
    const double command_line_median = state.counters["command_line_median_ms"];
    if (command_line_median > 0) state.counters["x_command_line"] = median / command_line_median;
    state.counters["windows_thread_cpu_ms"] = benchmark_screen::median(thread);
    state.counters["program_cpu_ms"] = benchmark_screen::median(whole);
    state.counters["paints"] = benchmark_screen::median(paints);
    state.counters["click_to_asm_ms"] = benchmark_screen::median(to_asm);
    state.counters["asm_to_hex_ms"] = benchmark_screen::median(asm_to_hex);
    state.counters["hex_to_end_ms"] = benchmark_screen::median(hex_to_end);
    state.SetLabel(benchmark_screen::CScreen::get().description());
}
BENCHMARK(BM_IdeBuild)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(IDE_BUILDS);

}  // namespace
