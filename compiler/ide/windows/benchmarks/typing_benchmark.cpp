// Typing in the development environment as a user types, beside Qt's plain
// text editor: zekw itself, started with C files of 100, 10,000 and 100,000
// lines open at once in its frame window (the first from the command line,
// the others dropped on it), on the screen the benchmarks measure on (a
// private Xvfb under openbox where installed, else offscreen: the label says
// which), with a probe preloaded (probe/typing_probe.cpp) that types at each
// file's end, key after key, each repaint drawn, and the same keys at the end
// of a QPlainTextEdit holding the same file in a window of the same frame,
// key by key in turn: each key goes to every editor, one after another, in an
// order that turns from key to key.
//
// The counters, for each length N: the processor time of the whole program
// (every thread) a key in the IDE and in the plain editor, medians over the
// rounds, in milliseconds (ide_cpu_ms_per_key_N, plain_cpu_ms_per_key_N);
// their ratio x_plain_editor_N; the paints a key got. The goal: the IDE costs
// no more than the plain editor a key (x_plain_editor_N <= 1.0) at every
// length, and its cost a key stays flat as the file grows: x_ide_at_100_lines_N,
// the median over the rounds of the IDE's cost at N lines over its cost at
// 100 lines in the same round, at most 1.25 (x_plain_at_100_lines_N shows the
// same for Qt's own editor). The label says whether the goal is met.
// Processor time, not wall time, and editors compared key beside key, so that
// a busy machine moves the figures less.
#include <benchmark/benchmark.h>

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
constexpr int kLengths[] = {100, 10000, 100000};

// What one round measured of one file's two editors.
struct CTyped {
    double ide_ms = 0, plain_ms = 0, ide_paints = 0, plain_paints = 0;
};
// A round: one entry for each length, in the order of kLengths.
using CTypingRound = std::vector<CTyped>;

// Runs zekw on the files of every length with the typing probe; the rounds it reports.
std::vector<CTypingRound> run_typing(std::string& problem) {
    const std::string root = platform::make_temporary_folder("zek_typing_benchmark");
    const std::string times = root + "/times.txt";
    platform::make_folders(root + "/settings");
    std::string sources;
    for (const int lines : kLengths) {
        const std::string file = root + "/typed_" + std::to_string(lines) + ".c";
        platform::write_whole_file(file, zek_bench::generated_c_file(lines));
        sources += file + "\n";
    }
    platform::ProcessOptions options;
    options.output_file = root + "/run.log";
    options.environment = benchmark_screen::CScreen::get().environment();
    options.environment.insert(options.environment.end(), {{"LD_PRELOAD", ZEK_TYPING_PROBE},
                                                           {"ZEK_TYPING_PROBE_SOURCES", sources},
                                                           {"ZEK_TYPING_PROBE_TIMES", times},
                                                           {"XDG_CONFIG_HOME", root + "/settings"},
                                                           {"HOME", root}});
    const std::string folder = benchmark_screen::program_folder(ZEK_BIN_DIR);
    const std::string first = sources.substr(0, sources.find('\n'));
    const platform::ProcessResult run = platform::run_process({folder + "/zekw", first}, options, folder);
    std::vector<CTypingRound> rounds;
    std::string text;
    platform::read_whole_file(times, text);
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream in(line);
        CTypingRound round;
        CTyped typed;
        while (in >> typed.ide_ms >> typed.plain_ms >> typed.ide_paints >> typed.plain_paints) round.push_back(typed);
        if (round.size() == std::size(kLengths)) rounds.push_back(round);
    }
    if (run.outcome != platform::ProcessResult::Outcome::Exited || run.exit_code != 0 || rounds.empty()) {
        std::string log;
        platform::read_whole_file(options.output_file, log);
        problem = "zekw did not type (" + platform::describe_process_end(run) + ")" +
                  (run.exit_code == 2   ? ": no source window"
                   : run.exit_code == 3 ? ": Ctrl+End did not reach a file's last line"
                   : run.exit_code == 4 ? ": a file dropped on the frame did not open"
                                        : "") +
                  (log.empty() ? "" : ": " + log.substr(log.size() > 500 ? log.size() - 500 : 0));
    }
    platform::remove_folder_tree(root);
    return rounds;
}

// The median over the rounds of what `figure` reads off each.
template <typename Figure>
double median_over(const std::vector<CTypingRound>& rounds, Figure figure) {
    std::vector<double> values;
    for (const CTypingRound& round : rounds) values.push_back(figure(round));
    return benchmark_screen::median(values);
}

void BM_IdeTypingOnScreenBesidePlainEditor(benchmark::State& state) {
    std::vector<CTypingRound> rounds;
    for (auto _ : state) {
        std::string problem;
        rounds = run_typing(problem);
        if (!problem.empty()) {
            state.SkipWithError(problem.c_str());
            return;
        }
    }
    std::ostringstream verdict;
    verdict << benchmark_screen::CScreen::get().description() << "; editors interleaved key by key";
    std::vector<std::string> over, not_flat;
    for (std::size_t i = 0; i < std::size(kLengths); ++i) {
        const std::string n = std::to_string(kLengths[i]);
        const double ide_ms = median_over(rounds, [i](const CTypingRound& r) { return r[i].ide_ms; });
        const double plain_ms = median_over(rounds, [i](const CTypingRound& r) { return r[i].plain_ms; });
        const double ratio = plain_ms > 0 ? ide_ms / plain_ms : 0;
        state.counters["ide_cpu_ms_per_key_" + n] = ide_ms;
        state.counters["plain_cpu_ms_per_key_" + n] = plain_ms;
        state.counters["x_plain_editor_" + n] = ratio;
        state.counters["ide_paints_per_key_" + n] =
            median_over(rounds, [i](const CTypingRound& r) { return r[i].ide_paints; });
        state.counters["plain_paints_per_key_" + n] =
            median_over(rounds, [i](const CTypingRound& r) { return r[i].plain_paints; });
        if (ratio > kGoalRatio) over.push_back("x_plain_editor_" + n);
        if (i == 0) continue;
        // Each round's cost at this length over its cost at the first length.
        const auto growth = [i](double CTyped::*cost) {
            return [i, cost](const CTypingRound& r) { return r[0].*cost > 0 ? r[i].*cost / (r[0].*cost) : 0; };
        };
        const double ide_growth = median_over(rounds, growth(&CTyped::ide_ms));
        state.counters["x_ide_at_100_lines_" + n] = ide_growth;
        state.counters["x_plain_at_100_lines_" + n] = median_over(rounds, growth(&CTyped::plain_ms));
        if (ide_growth > kFlatGrowth) not_flat.push_back("x_ide_at_100_lines_" + n);
    }
    const auto list = [](const std::vector<std::string>& names) {
        std::string text;
        for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
        return text;
    };
    verdict << (over.empty() ? "; x_plain_editor within " : "; GOAL MISSED: " + list(over) + " over ") << kGoalRatio;
    verdict << (not_flat.empty() ? "; flat: x_ide_at_100_lines within "
                                 : "; GOAL MISSED, not flat: " + list(not_flat) + " over ")
            << kFlatGrowth;
    state.SetLabel(verdict.str());
}
BENCHMARK(BM_IdeTypingOnScreenBesidePlainEditor)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
