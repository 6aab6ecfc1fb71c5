// Start-up to the first window: the development environment (zekw without
// arguments) and Tessarin, beside a bare Qt window of the same Qt as their
// measure, and a Qt window with a menu bar and a status bar (a window that
// shows text must set up the fonts first, which a bare window never does).
// Each iteration starts the program anew with a probe preloaded that ends it
// once its first window is on the screen with its first picture drawn; the
// time is the whole run, from the start of the process. The screen is a
// private Xvfb under openbox where installed, else offscreen (the label says
// which). Each program's counters give its median and its ratio to the two
// measures (they run first). Benchmarks report; nothing here fails on a time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "benchmark_screen.h"
#include "platform/file.h"
#include "platform/process.h"

namespace {

// The exit code of the probe (see probe/first_window_probe.cpp).
constexpr int kShownFirstWindow = 77;
constexpr int kStarts = 9;

double g_bare_median_ms = 0;
double g_menus_median_ms = 0;

std::string program_folder() { return benchmark_screen::program_folder(ZEK_BIN_DIR); }

// Runs a program to its first window; its run time in ms, or a negative
// value when it ended without one.
double run_to_first_window(const std::string& program, const std::string& settings) {
    platform::ProcessOptions options;
    options.output_file = settings + "/run.log";
    options.timeout_ms = 120000;
    options.environment = benchmark_screen::CScreen::get().environment();
    options.environment.insert(
        options.environment.end(),
        {{"LD_PRELOAD", ZEK_FIRST_WINDOW_PROBE}, {"XDG_CONFIG_HOME", settings}, {"HOME", settings}});
    const auto start = std::chrono::steady_clock::now();
    const platform::ProcessResult run = platform::run_process({program}, options, "");
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const bool shown = run.outcome == platform::ProcessResult::Outcome::Exited && run.exit_code == kShownFirstWindow;
    return shown ? ms : -1;
}

enum class Measure { bare, menus, program };

void BM_FirstWindow(benchmark::State& state, const std::string& program, Measure measure) {
    const std::string settings = platform::make_temporary_folder("zek-first-window");
    // One run first, so that every timed run finds the settings a user's
    // second start finds.
    bool shown = run_to_first_window(program, settings) >= 0;
    std::vector<double> times;
    for (auto _ : state) {
        const double ms = run_to_first_window(program, settings);
        shown = shown && ms >= 0;
        state.SetIterationTime(ms >= 0 ? ms / 1e3 : 0);
        times.push_back(ms);
    }
    platform::remove_folder_tree(settings);
    if (!shown) {
        state.SkipWithError("the program showed no window");
        return;
    }
    const double median = benchmark_screen::median(times);
    state.counters["median_ms"] = median;
    if (measure == Measure::bare) g_bare_median_ms = median;
    if (measure == Measure::menus) g_menus_median_ms = median;
    if (measure != Measure::bare && g_bare_median_ms > 0) state.counters["x_bare_window"] = median / g_bare_median_ms;
    if (measure == Measure::program && g_menus_median_ms > 0)
        state.counters["x_window_with_menus"] = median / g_menus_median_ms;
    state.SetLabel(benchmark_screen::CScreen::get().description());
}

BENCHMARK_CAPTURE(BM_FirstWindow, bare_qt_window, std::string(ZEK_BARE_WINDOW), Measure::bare)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(kStarts);
BENCHMARK_CAPTURE(BM_FirstWindow, qt_window_with_menus, std::string(ZEK_MENU_WINDOW), Measure::menus)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(kStarts);
BENCHMARK_CAPTURE(BM_FirstWindow, development_environment, program_folder() + "/zekw", Measure::program)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(kStarts);
BENCHMARK_CAPTURE(BM_FirstWindow, tessarin, program_folder() + "/tessarin", Measure::program)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(kStarts);

}  // namespace

BENCHMARK_MAIN();
