// Start-up to the first window: the development environment (zekw without
// arguments) and Tessarin, beside a bare Qt window of the same Qt as their
// measure, and a Qt window with a menu bar and a status bar (a window that
// shows text must set up the fonts first, which a bare window never does),
// and that window again at the size the program opens at on a fresh home
// (Tessarin maximised, zekw five sixths of the screen): the first paint of a
// large window costs more than a small one in Qt itself.
// Each iteration starts the program anew with a probe preloaded that ends it
// once its first window is on the screen with its first picture drawn; the
// time is the whole run, from the start of the process. The screen is a
// private Xvfb under openbox where installed, else offscreen (the label says
// which). The starts are taken in rounds, each round starting every program
// once in a shuffled order, so that the machine's load at any moment falls on
// all of them alike (starting one program nine times in a row, then the
// next, let a passing burst of load move one ratio by a third). Each
// program's counters give its median and its ratio to the three measures.
// Benchmarks report; nothing here fails on a time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "benchmark_screen.h"
#include "platform/file.h"
#include "platform/process.h"

namespace {

// The exit code of the probe (see probe/first_window_probe.cpp).
constexpr int kShownFirstWindow = 77;
constexpr int kStarts = 9;

std::string program_folder() { return benchmark_screen::program_folder(ZEK_BIN_DIR); }

// A program and its arguments.
using Command = std::vector<std::string>;

// Runs a program to its first window; its run time in ms, or a negative
// value when it ended without one.
double run_to_first_window(const Command& program, const std::string& settings) {
    platform::ProcessOptions options;
    options.output_file = settings + "/run.log";
    options.timeout_ms = 120000;
    options.environment = benchmark_screen::CScreen::get().environment();
    options.environment.insert(
        options.environment.end(),
        {{"LD_PRELOAD", ZEK_FIRST_WINDOW_PROBE}, {"XDG_CONFIG_HOME", settings}, {"HOME", settings}});
    const auto start = std::chrono::steady_clock::now();
    const platform::ProcessResult run = platform::run_process(program, options, "");
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const bool shown = run.outcome == platform::ProcessResult::Outcome::Exited && run.exit_code == kShownFirstWindow;
    return shown ? ms : -1;
}

enum class Measure { bare, menus, program };

const Command kBareWindow{ZEK_BARE_WINDOW};
const Command kMenuWindow{ZEK_MENU_WINDOW};
// The window with menus at the size each program opens at on a fresh home
// (the probe ends the program before it saves a placement, so every start
// finds none): zekw from a sixth of the screen, five sixths wide and high;
// Tessarin maximised.
const Command kMenuWindowFiveSixths{ZEK_MENU_WINDOW, "--five-sixths"};
const Command kMenuWindowMaximised{ZEK_MENU_WINDOW, "--maximised"};

// The benchmarks: each program beside the measures it is compared with; a
// program's like-sized measure is the window with menus at its size.
struct Case {
    const char* name;
    Command program;
    Measure measure;
    Command same_size;
};

const std::vector<Case>& cases() {
    static const std::vector<Case> all{
        {"bare_qt_window", kBareWindow, Measure::bare, {}},
        {"qt_window_with_menus", kMenuWindow, Measure::menus, {}},
        {"qt_window_with_menus_five_sixths", kMenuWindowFiveSixths, Measure::menus, {}},
        {"qt_window_with_menus_maximised", kMenuWindowMaximised, Measure::menus, {}},
        {"development_environment", {program_folder() + "/zekw"}, Measure::program, kMenuWindowFiveSixths},
        {"tessarin", {program_folder() + "/tessarin"}, Measure::program, kMenuWindowMaximised}};
    return all;
}

// Whether this run's filter chooses the case, matched as the library matches
// it (the whole name; a leading "-" leaves out what matches).
bool chosen(const Case& measured) {
    std::string filter = benchmark::GetBenchmarkFilter();
    if (filter.empty() || filter == "all") return true;
    const bool leave_out = filter[0] == '-';
    if (leave_out) filter.erase(0, 1);
    const std::string name =
        std::string("BM_FirstWindow/") + measured.name + "/iterations:" + std::to_string(kStarts) + "/manual_time";
    try {
        return std::regex_search(name, std::regex(filter, std::regex::extended)) != leave_out;
    } catch (const std::regex_error&) {
        return true;
    }
}

// The programs this run starts: the chosen ones and the measures they are
// compared with, the measures first.
std::vector<Command> programs() {
    std::vector<Command> needed;
    auto need = [&needed](const Command& program) {
        if (std::find(needed.begin(), needed.end(), program) == needed.end()) needed.push_back(program);
    };
    for (const Case& measured : cases()) {
        if (!chosen(measured)) continue;
        need(kBareWindow);
        if (measured.measure == Measure::program) {
            need(kMenuWindow);
            need(measured.same_size);
        }
        need(measured.program);
    }
    return needed;
}

struct Starts {
    bool shown = true;
    std::vector<double> times;
};

// Every program's starts, taken in shuffled rounds (made once, whichever
// benchmark asks first). Each program keeps its own settings folder, and
// starts once before the rounds, so that every timed run finds the settings
// a user's second start finds.
const std::map<Command, Starts>& all_starts() {
    static const std::map<Command, Starts> starts = [] {
        std::map<Command, Starts> made;
        std::map<Command, std::string> settings;
        std::vector<Command> order = programs();
        for (const Command& program : order) {
            settings[program] = platform::make_temporary_folder("zek-first-window");
            made[program].shown = run_to_first_window(program, settings[program]) >= 0;
        }
        std::mt19937 shuffle(67);
        for (int round = 0; round < kStarts; ++round) {
            std::shuffle(order.begin(), order.end(), shuffle);
            for (const Command& program : order) {
                const double ms = run_to_first_window(program, settings[program]);
                made[program].shown = made[program].shown && ms >= 0;
                made[program].times.push_back(ms);
            }
        }
        for (const auto& [program, folder] : settings) platform::remove_folder_tree(folder);
        return made;
    }();
    return starts;
}

// A program's median, or 0 when it was not started or showed no window.
double median_ms(const Command& program) {
    const auto found = all_starts().find(program);
    return found != all_starts().end() && found->second.shown ? benchmark_screen::median(found->second.times) : 0;
}

void BM_FirstWindow(benchmark::State& state, const Case& measured) {
    const Starts& starts = all_starts().at(measured.program);
    std::size_t next = 0;
    for (auto _ : state) {
        const double ms = starts.times[next++ % starts.times.size()];
        state.SetIterationTime(ms >= 0 ? ms / 1e3 : 0);
    }
    if (!starts.shown) {
        state.SkipWithError("the program showed no window");
        return;
    }
    state.SetLabel(benchmark_screen::CScreen::get().description());
    const double median = median_ms(measured.program);
    state.counters["median_ms"] = median;
    const double bare = median_ms(kBareWindow);
    if (measured.measure != Measure::bare && bare > 0) state.counters["x_bare_window"] = median / bare;
    if (measured.measure != Measure::program) return;
    const double menus = median_ms(kMenuWindow);
    const double same_size = median_ms(measured.same_size);
    if (menus > 0) state.counters["x_window_with_menus"] = median / menus;
    if (same_size > 0) state.counters["x_window_with_menus_same_size"] = median / same_size;
}

// Registered from the table, in its order.
const bool g_registered = [] {
    for (const Case& measured : cases()) {
        benchmark::RegisterBenchmark((std::string("BM_FirstWindow/") + measured.name).c_str(),
                                     [&measured](benchmark::State& state) { BM_FirstWindow(state, measured); })
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(kStarts);
    }
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
