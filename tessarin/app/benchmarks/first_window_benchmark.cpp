// Start-up to the first window: the development environment (zekw without
// arguments) and Tessarin, beside a bare Qt window as their measure. Each
// iteration starts the program anew, offscreen, with a fresh settings folder
// and a probe preloaded that ends it as its first window shows; the time is
// the whole run.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace {

// The exit code of the probe (see probe/first_window_probe.cpp).
constexpr int kShownFirstWindow = 77;

// The environment of this process without the variables the run sets.
std::vector<std::string> run_environment(const std::string& settings) {
    std::vector<std::string> out = {"LD_PRELOAD=" ZEK_FIRST_WINDOW_PROBE, "QT_QPA_PLATFORM=offscreen",
                                    "XDG_CONFIG_HOME=" + settings, "HOME=" + settings};
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view variable(*entry);
        const std::string_view name = variable.substr(0, variable.find('='));
        if (name != "LD_PRELOAD" && name != "QT_QPA_PLATFORM" && name != "XDG_CONFIG_HOME" && name != "HOME") {
            out.emplace_back(variable);
        }
    }
    return out;
}

// Runs a program to its first window: false when it ended without one.
bool run_to_first_window(const std::string& program, const std::vector<std::string>& environment) {
    std::vector<char*> envp;
    for (const std::string& variable : environment) {
        envp.push_back(const_cast<char*>(variable.c_str()));
    }
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) {
        return false;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) {
        return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == kShownFirstWindow;
}

void BM_FirstWindow(benchmark::State& state, const std::string& program) {
    std::string folder = (std::filesystem::temp_directory_path() / "zek-first-window-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) {
        state.SkipWithError("no settings folder");
        return;
    }
    const std::vector<std::string> environment = run_environment(folder);
    // One run first, so that every timed run finds the settings a user's
    // second start finds.
    bool shown = run_to_first_window(program, environment);
    for (auto _ : state) {
        if (!run_to_first_window(program, environment)) {
            shown = false;
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    if (!shown) {
        state.SkipWithError("the program showed no window");
    }
}

BENCHMARK_CAPTURE(BM_FirstWindow, bare_qt_window, std::string(ZEK_BARE_WINDOW))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_FirstWindow, development_environment, std::string(ZEK_BIN_DIR "/zekw"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_FirstWindow, tessarin, std::string(ZEK_BIN_DIR "/tessarin"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
