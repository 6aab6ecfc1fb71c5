// "Compile to ASM" and "Compile to PIC" of a flowchart file without windows:
// the flowchart's C file is written beside it, then the compiler, the
// assembler and (with --pic) the programmer run as the tool settings say.
// Messages are the ones the windows show, written to the console.
#include "platform/file.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/switches.h"
#include "tessarin/document/document.h"
#include "tessarin/document/tool_runs.h"
#include "tessarin/document/tool_settings.h"
#include "tessarin/host/library_factory.h"

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace {

// The tool runs' steps, taken one after the other on this thread.
class ConsoleHost : public tessarin::IToolRunHost {
public:
    void post_to_ui(std::function<void()> step) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_steps.push_back(std::move(step));
        m_ready.notify_one();
    }
    // Runs posted steps until done() holds.
    void run_until(const std::function<bool()>& done) {
        while (!done()) {
            std::function<void()> step;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_ready.wait(lock, [&] { return !m_steps.empty(); });
                step = std::move(m_steps.front());
                m_steps.pop_front();
            }
            step();
        }
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::function<void()>> m_steps;
};

// How long a run waits for another run of the same flowchart to end.
constexpr int WAIT_FOR_OTHER_RUN_MS = 10 * 60 * 1000;

const char USAGE[] =
    "usage: tessarin_compile [--pic] [--] FLOWCHART.tsf\n"
    "  writes the flowchart's C file beside it and runs the compiler and the assembler\n"
    "  (with --pic also the programmer) named by Tessarin's tool settings\n";

int refuse(const std::string& reason) { return platform::refuse_command_line("tessarin_compile", reason, USAGE); }

}  // namespace

int main(int argc, char** argv) {
    bool to_chip = false;
    bool options_end = false;
    const char* file = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (!options_end && std::strcmp(argv[i], "--") == 0) {
            // What follows is the flowchart's name, even when it begins with '-'.
            options_end = true;
        } else if (!options_end && std::strcmp(argv[i], "--pic") == 0) {
            to_chip = true;
        } else if (!options_end && platform::is_help_switch(argv[i])) {
            return platform::print_usage(USAGE);
        } else if (!options_end && argv[i][0] == '-') {
            return refuse(platform::unknown_switch(argv[i]));
        } else if (file != nullptr) {
            return refuse("more than one flowchart is named");
        } else {
            file = argv[i];
        }
    }
    if (file == nullptr) return refuse("no flowchart is named");
    // Ended, it ends the compiler, assembler or programmer it is running.
    platform::end_children_when_ended();
    // A write past the file size limit fails and is reported, as a full disk is.
    platform::fail_writes_past_size_limit();
    // Two runs on one flowchart would write the same C, assembly and HEX
    // files and read each other's reports: a second run waits for the first.
    // (A name that is no file is left for the document to refuse.)
    platform::set_update_lock_wait(WAIT_FOR_OTHER_RUN_MS);
    std::optional<platform::UpdateLock> one_run_at_a_time;
    if (platform::regular_file_exists(file)) one_run_at_a_time.emplace(file);
    if (one_run_at_a_time && !one_run_at_a_time->held()) {
        std::fprintf(stderr, "tessarin_compile: %s\n", one_run_at_a_time->problem().c_str());
        return 1;
    }

    // The factory outlives the document, whose components it made.
    tessarin_host::LibraryComponentFactory factory;
    CKelvarDoc document(platform::program_folder(), &factory);
    if (!document.OnOpenDocument(file)) return 1;
    if (document.GetDevice() == nullptr) {
        std::fprintf(stderr, "tessarin_compile: %s names no target chip\n", file);
        return 1;
    }
    if (!document.GenerateCFile()) return 1;

    ConsoleHost host;
    bool finished = false;
    tessarin::ToolRun::End end = tessarin::ToolRun::End::Failed;
    auto on_end = [&](tessarin::ToolRun::End how) {
        end = how;
        finished = true;
    };
    const tessarin::ToolDefaults defaults = tessarin::read_tool_defaults(platform::program_folder());
    const std::string c_file = document.GetCFilePath();
    const std::string device = document.GetDevice()->GetName();
    auto run = to_chip ? tessarin::CompileToPic(c_file, device, document.get_configuration(), defaults, host, on_end)
                       : tessarin::CompileToAsm(c_file, device, document.get_configuration(), defaults, host, on_end);
    host.run_until([&] { return finished; });
    if (end != tessarin::ToolRun::End::Done) return 1;
    std::printf("%s: %s\n", file, to_chip ? "compiled, assembled and programmed" : "compiled and assembled");
    return 0;
}
