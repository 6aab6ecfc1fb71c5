#include "benchmark_screen.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <limits>

#include "platform/file.h"
#include "platform/process.h"
#include "platform/sleep.h"

namespace benchmark_screen {

namespace {

// Display numbers tried for a private display: far above those people use.
constexpr int kFirstDisplay = 140;
constexpr int kLastDisplay = 199;
// How long a new display may take to accept programs.
constexpr int kServerStartMs = 10000;
// How long the window manager may take to take over the screen: a program
// whose window is mapped meanwhile may be left unmapped by it.
constexpr int kWindowManagerStartMs = 60000;
// How long a display may take to end by itself once its window manager left.
constexpr int kServerEndMs = 5000;

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string socket_of(int number) { return "/tmp/.X11-unix/X" + std::to_string(number); }
std::string lock_of(int number) { return "/tmp/.X" + std::to_string(number) + "-lock"; }

// A display's lock holds the number of the server that took it. A server
// ended without cleaning up (killed with the program that started it) leaves
// its lock and socket behind: the next server on that number takes them over
// itself, so the number is free again.
bool display_in_use(int number) {
    if (!platform::file_exists(lock_of(number))) return platform::file_exists(socket_of(number));
    std::string lock;
    if (!platform::read_whole_file(lock_of(number), lock)) return true;
    const long pid = std::strtol(lock.c_str(), nullptr, 10);
    return pid <= 0 || pid > std::numeric_limits<int>::max() || platform::process_running(static_cast<int>(pid));
}

// Waits, while the process runs and for at most the milliseconds, until the
// condition holds; whether it holds.
bool wait_until(const platform::ProcessRun& process, int milliseconds, const std::function<bool()>& holds) {
    for (int waited = 0; waited < milliseconds && !process.result() && !holds(); waited += 10) platform::sleep_ms(10);
    return holds();
}

// Whether the display server started on the number says it accepts programs:
// started with -displayfd 1, it writes the number as a line of its own to its
// output then, and only when the display is its own. A socket file proves
// nothing: a server ended before it could clean up leaves its socket behind,
// which no server listens on until the next one takes it over.
bool display_ready(const std::string& output, int number) {
    std::string text;
    return platform::read_whole_file(output, text) &&
           ("\n" + text).find("\n" + std::to_string(number) + "\n") != std::string::npos;
}

}  // namespace

CScreen& CScreen::get() {
    static CScreen screen;
    return screen;
}

CScreen::CScreen() {
    const std::string forced = variable("ZEK_BENCHMARK_DISPLAY");
    if (forced == "offscreen" || (forced.empty() && variable("QT_QPA_PLATFORM") == "offscreen")) {
        m_environment = {{"QT_QPA_PLATFORM", "offscreen"}};
        m_description = "offscreen";
        return;
    }
    if (!forced.empty()) {
        m_environment = {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", forced}};
        m_description = "X display " + forced;
        return;
    }
    const bool window_manager = !platform::find_program("openbox", "").empty();
    start_virtual_display(window_manager);
    if (!m_server && window_manager) start_virtual_display(false);
    if (m_server) return;
    m_environment = {{"QT_QPA_PLATFORM", "offscreen"}};
    m_description = "offscreen (no Xvfb to show windows on)";
}

CScreen::~CScreen() {
    // The window manager goes first: a display started with it was told to
    // end when its last program leaves, and then removes its own socket and
    // lock, which are no files of ours to remove (a display number left
    // taken would be skipped by every later run). A display that does not
    // end by itself is ended; it cannot clean up after itself then.
    m_window_manager.reset();
    for (int waited = 0; m_server && waited < kServerEndMs && !m_server->result(); waited += 10) platform::sleep_ms(10);
    m_server.reset();
}

void CScreen::start_virtual_display(bool with_window_manager) {
    if (platform::find_program("Xvfb", "").empty()) return;
    platform::end_children_when_ended();
    // The servers' output, and the file the window manager leaves once it
    // manages the screen.
    const std::string folder = platform::make_temporary_folder("zek_benchmark_screen");
    if (folder.empty()) return;
    for (int number = kFirstDisplay; number <= kLastDisplay && !m_server; ++number) {
        if (display_in_use(number)) continue;
        const std::string display = ":" + std::to_string(number);
        platform::ProcessOptions quiet;
        quiet.output_file = folder + "/server" + std::to_string(number);
        std::vector<std::string> argv{"Xvfb", display,        "-displayfd", "1",  "-screen",
                                      "0",    "1600x1000x24", "-nolisten",  "tcp"};
        // Under a window manager, which stays connected while the programs
        // come and go, the display ends when the window manager leaves.
        if (with_window_manager) argv.push_back("-terminate");
        auto server = std::make_unique<platform::ProcessRun>(argv, quiet, "");
        if (!server->started()) break;
        // A display another server took meanwhile ends this one; one that
        // never says it is ready is ended here.
        if (!wait_until(*server, kServerStartMs, [&] { return display_ready(quiet.output_file, number); }) ||
            server->result())
            continue;
        m_server = std::move(server);
        m_environment = {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", display}};
        m_description = "Xvfb " + display;
    }
    if (!m_server || !with_window_manager) {
        platform::remove_folder_tree(folder);
        return;
    }
    platform::ProcessOptions options;
    options.output_file = "/dev/null";
    options.environment = {{"DISPLAY", m_environment[1].second}};
    // The window manager runs its start-up command once it manages the
    // screen: the command leaves a file, which the programs wait for.
    const std::string ready = folder + "/ready";
    m_window_manager = std::make_unique<platform::ProcessRun>(
        std::vector<std::string>{"openbox", "--sm-disable", "--startup", "touch '" + ready + "'"}, options, "");
    const bool managing = m_window_manager->started() && wait_until(*m_window_manager, kWindowManagerStartMs,
                                                                    [&] { return platform::file_exists(ready); });
    platform::remove_folder_tree(folder);
    if (!managing) {
        // The display would end with the first program measured on it.
        m_window_manager.reset();
        m_server.reset();
        m_environment.clear();
        return;
    }
    m_description += " under openbox";
}

std::string program_folder(const std::string& built_for) {
    const std::string folder = variable("ZEK_BIN_DIR");
    return folder.empty() ? built_for : folder;
}

double median(std::vector<double> times) {
    if (times.empty()) return 0;
    std::sort(times.begin(), times.end());
    const std::size_t n = times.size();
    return n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
}

}  // namespace benchmark_screen
