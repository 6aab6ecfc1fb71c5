// Typing in the development environment as a user types, beside Qt's plain
// text editor: zekw itself, started with a C file of 100, 10,000 or 100,000
// lines open in its frame window, on the screen the benchmarks measure on (a
// private Xvfb under openbox where installed, else offscreen: the label says
// which), with a probe preloaded (probe/typing_probe.cpp) that types at the
// file's end, key after key, each repaint drawn, and in turn the same keys at
// the end of a QPlainTextEdit holding the same file on the same display, in
// the same program, round after round, the two sides taking turns.
//
// The counters: the processor time of the whole program (every thread) a key
// in the IDE and in the plain editor, medians over the rounds, in
// milliseconds; their ratio x_plain_editor; the paints a key got. The goal:
// the IDE costs no more than the plain editor a key (x_plain_editor <= 1.0)
// at every size, and its cost a key stays flat as the file grows (at most
// 1.25 times the 100-line file's): the label says whether the goal is met.
// Processor time, not wall time, so that a busy machine moves it less.
#include <benchmark/benchmark.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "benchmark_screen.h"
#include "compiler/ide/editor/benchmarks/c_file_text.h"
#include "platform/file.h"
#include "platform/process.h"

namespace {

constexpr double kGoalRatio = 1.0;
constexpr double kFlatGrowth = 1.25;
constexpr int kSmallest = 100;

struct CTypingRound {
    double ide_ms = 0, plain_ms = 0, ide_paints = 0, plain_paints = 0;
};

// The IDE's median CPU a key by the file's lines, as measured so far in the run.
std::map<int, double>& ide_ms_by_lines() {
    static std::map<int, double> measured;
    return measured;
}

// Runs zekw on a file of `lines` lines with the typing probe; the rounds it reports.
std::vector<CTypingRound> run_typing(int lines, std::string& problem) {
    const std::string root = platform::make_temporary_folder("zek_typing_benchmark");
    const std::string file = root + "/typed.c";
    const std::string times = root + "/times.txt";
    platform::make_folders(root + "/settings");
    platform::write_whole_file(file, zek_bench::generated_c_file(lines));
    platform::ProcessOptions options;
    options.output_file = root + "/run.log";
    options.environment = benchmark_screen::CScreen::get().environment();
    options.environment.insert(options.environment.end(), {{"LD_PRELOAD", ZEK_TYPING_PROBE},
                                                           {"ZEK_TYPING_PROBE_SOURCE", file},
                                                           {"ZEK_TYPING_PROBE_LINES", std::to_string(lines)},
                                                           {"ZEK_TYPING_PROBE_TIMES", times},
                                                           {"XDG_CONFIG_HOME", root + "/settings"},
                                                           {"HOME", root}});
    const std::string folder = benchmark_screen::program_folder(ZEK_BIN_DIR);
    const platform::ProcessResult run = platform::run_process({folder + "/zekw", file}, options, folder);
    std::vector<CTypingRound> rounds;
    std::string text;
    platform::read_whole_file(times, text);
    std::istringstream in(text);
    CTypingRound round;
    while (in >> round.ide_ms >> round.plain_ms >> round.ide_paints >> round.plain_paints) rounds.push_back(round);
    if (run.outcome != platform::ProcessResult::Outcome::Exited || run.exit_code != 0 || rounds.empty()) {
        std::string log;
        platform::read_whole_file(options.output_file, log);
        problem = "zekw did not type (" + platform::describe_process_end(run) + ")" +
                  (run.exit_code == 2   ? ": no source window"
                   : run.exit_code == 3 ? ": Ctrl+End did not reach the last line"
                                        : "") +
                  (log.empty() ? "" : ": " + log.substr(0, 500));
    }
    platform::remove_folder_tree(root);
    return rounds;
}

void BM_IdeTypingOnScreenBesidePlainEditor(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    std::vector<CTypingRound> rounds;
    for (auto _ : state) {
        std::string problem;
        rounds = run_typing(lines, problem);
        if (!problem.empty()) {
            state.SkipWithError(problem.c_str());
            return;
        }
    }
    std::vector<double> ide, plain, ide_paints, plain_paints;
    for (const CTypingRound& r : rounds) {
        ide.push_back(r.ide_ms);
        plain.push_back(r.plain_ms);
        ide_paints.push_back(r.ide_paints);
        plain_paints.push_back(r.plain_paints);
    }
    const double ide_ms = benchmark_screen::median(ide);
    const double plain_ms = benchmark_screen::median(plain);
    const double ratio = plain_ms > 0 ? ide_ms / plain_ms : 0;
    ide_ms_by_lines()[lines] = ide_ms;
    state.counters["ide_cpu_ms_per_key"] = ide_ms;
    state.counters["plain_cpu_ms_per_key"] = plain_ms;
    state.counters["x_plain_editor"] = ratio;
    state.counters["ide_paints_per_key"] = benchmark_screen::median(ide_paints);
    state.counters["plain_paints_per_key"] = benchmark_screen::median(plain_paints);
    std::ostringstream verdict;
    verdict << benchmark_screen::CScreen::get().description() << "; ";
    const bool ratio_met = ratio <= kGoalRatio;
    verdict << (ratio_met ? "x_plain_editor within " : "GOAL MISSED: x_plain_editor over ") << kGoalRatio;
    const auto smallest = ide_ms_by_lines().find(kSmallest);
    if (lines != kSmallest && smallest != ide_ms_by_lines().end() && smallest->second > 0) {
        const double growth = ide_ms / smallest->second;
        state.counters["x_ide_at_100_lines"] = growth;
        verdict << (growth <= kFlatGrowth ? ", flat: " : ", GOAL MISSED, not flat: ") << "x_ide_at_100_lines "
                << (growth <= kFlatGrowth ? "within " : "over ") << kFlatGrowth;
    }
    state.SetLabel(verdict.str());
}
BENCHMARK(BM_IdeTypingOnScreenBesidePlainEditor)
    ->ArgName("lines")
    ->Arg(kSmallest)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
