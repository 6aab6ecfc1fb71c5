// The screen the benchmarks show the programs' windows on, as a user would
// see them: a private virtual X display (Xvfb) under a window manager
// (openbox) when they are installed, else the offscreen platform. The choice
// can be forced with ZEK_BENCHMARK_DISPLAY: "offscreen", or an X display such
// as ":19" that is already running. A run that sets QT_QPA_PLATFORM=offscreen
// (the test run of every benchmark) stays offscreen. Benchmarks name the
// screen they measured on in their label.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform {
class ProcessRun;
}

namespace benchmark_screen {

class CScreen {
public:
    // The screen of this benchmark program, made on first use; a display it
    // started ends with the program.
    static CScreen& get();
    ~CScreen();
    CScreen(const CScreen&) = delete;
    CScreen& operator=(const CScreen&) = delete;

    // What a program started by the benchmark needs to show its windows here.
    const std::vector<std::pair<std::string, std::string>>& environment() const { return m_environment; }
    // "offscreen", "Xvfb :93 under openbox", "X display :19".
    const std::string& description() const { return m_description; }

private:
    CScreen();
    void start_virtual_display(bool with_window_manager);

    std::vector<std::pair<std::string, std::string>> m_environment;
    std::string m_description;
    std::unique_ptr<platform::ProcessRun> m_server;
    std::unique_ptr<platform::ProcessRun> m_window_manager;
};

// Where the programs to measure are: ZEK_BIN_DIR when it is set (another
// build's programs can be measured so), else the folder the benchmark was
// built for.
std::string program_folder(const std::string& built_for);

// The median of the times (0 for none).
double median(std::vector<double> times);

}  // namespace benchmark_screen
