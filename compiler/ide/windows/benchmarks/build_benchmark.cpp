// A Build of a generated project of 20 C files and 20,000 lines in the frame,
// against the command-line compile of the same files; while the frame builds,
// a timer of its own thread ticks, and the longest gap between two ticks is
// what a user would feel (it should stay below 50 ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "compiler/devices/catalogue.h"
#include "compiler/driver/driver.h"
#include "compiler/ide/project/project.h"
#include "compiler/ide/settings/settings_file.h"
#include "compiler/ide/windows/build_controller.h"
#include "compiler/ide/windows/frame_window.h"
#include "compiler/ide/windows/output_window.h"
#include "platform/file.h"

namespace {

constexpr int FILES = 20;
constexpr int LINES_PER_FILE = 1000;
constexpr const char* CHIP = "PIC16F877";

// One function of ten lines.
std::string function_text(int file, int n) {
    const std::string name = "f" + std::to_string(file) + "_" + std::to_string(n);
    return "char " + name + "(char a)\n{\n char b;\n b = a;\n if (b > " + std::to_string(n % 200) +
           ")\n  b = 50;\n while (b > 10)\n  b--;\n return b;\n}\n";
}

// The project's folder with FILES files of LINES_PER_FILE lines; the first has main.
const std::vector<std::string>& project_files() {
    static std::vector<std::string> files;
    if (!files.empty()) return files;
    const std::string folder = platform::make_temporary_folder("zek_build_benchmark");
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    for (int file = 0; file < FILES; ++file) {
        std::string text;
        int lines = 0;
        // The first file ends in main, which calls its first function.
        const int main_lines = file == 0 ? 5 : 0;
        for (int n = 0; lines + 10 + main_lines <= LINES_PER_FILE; ++n, lines += 10) text += function_text(file, n);
        if (file == 0) {
            text += "char result;\nvoid main(void)\n{\n result = f0_0(3);\n}\n";
            lines += main_lines;
        }
        while (lines++ < LINES_PER_FILE) text += "\n";
        files.push_back(folder + "/part" + std::to_string(file) + ".c");
        platform::write_whole_file(files.back(), text);
    }
    return files;
}

void ensure_application() {
    static int argc = 1;
    static char program[] = "build_benchmark";
    static char* argv[] = {program, nullptr};
    if (QCoreApplication::instance() == nullptr) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        new QApplication(argc, argv);  // lives as long as the program
    }
}

// The environment's frame for CHIP, shown offscreen; builds only compile
// (the assembler is not run).
struct CBenchFrame {
    CBenchFrame() : ide(prepared_state()), frame(ide) {
        frame.resize(900, 650);
        frame.show();
    }
    static CIdeState prepared_state() {
        ensure_application();
        write_setting("Build options", "Assemble", "0");
        CIdeState state;
        state.load_from_settings();
        state.current_chip = find_device_by_name(CHIP);
        return state;
    }
    CIdeState ide;
    CFrameWindow frame;
};

void BM_FrameBuild(benchmark::State& state) {
    const std::vector<std::string>& files = project_files();
    CBenchFrame bench;
    CFrameWindow& frame = bench.frame;
    auto project = std::make_unique<CProject>(files[0] + ".zek", false);
    project->set_output_name(files[0] + ".ASM");
    for (const std::string& file : files) project->add_project_file(file);
    frame.builds().set_project(std::move(project));
    // One build with its ticks: the longest gap between two of them.
    auto build_once = [&frame] {
        qint64 longest_gap = 0;
        QElapsedTimer since_tick;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { longest_gap = std::max(longest_gap, since_tick.restart()); });
        ticker.start(1);
        // Build from the Output window goes to the project (from the
        // assembly window it would assemble).
        frame.activate(frame.show_output_window(nullptr));
        since_tick.start();
        if (!frame.command(CMD_BUILD) || !frame.busy()) std::abort();
        while (frame.busy()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return longest_gap;
    };
    // The first build also opens the Output and assembly windows.
    const qint64 first_gap = build_once();
    qint64 longest_gap = 0;
    for (auto _ : state) longest_gap = std::max(longest_gap, build_once());
    state.counters["first_build_longest_tick_gap_ms"] = static_cast<double>(first_gap);
    state.counters["longest_tick_gap_ms"] = static_cast<double>(longest_gap);
    state.SetItemsProcessed(state.iterations() * FILES * LINES_PER_FILE);
}
BENCHMARK(BM_FrameBuild)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CommandLineCompile(benchmark::State& state) {
    const std::vector<std::string>& files = project_files();
    std::string command = std::string("-P") + CHIP + " -o" + files[0] + ".cl.asm";
    for (const std::string& file : files) command += " " + file;
    for (auto _ : state) benchmark::DoNotOptimize(compile_command_line(command.c_str()));
    state.SetItemsProcessed(state.iterations() * FILES * LINES_PER_FILE);
}
BENCHMARK(BM_CommandLineCompile)->Unit(benchmark::kMillisecond)->Iterations(3);

// One file of about 19,600 lines: 384 functions of 50 lines (30 of them
// called), whose arithmetic draws a "Possible truncation" warning in most
// blocks, so that the build's report runs to thousands of lines. Built in
// its window, as a user presses Build, against the command line.
constexpr int WARNING_FUNCTIONS = 384;

const std::string& warnings_file() {
    static std::string path;
    if (!path.empty()) return path;
    project_files();  // the folder and the settings
    std::string text = "char result;\n\n";
    for (int n = 0; n < WARNING_FUNCTIONS; ++n) {
        text += "char pf" + std::to_string(n) + "(char a, char b)\n{\n    char i;\n    char t;\n    t = a;\n";
        for (int k = 0; k < 10; ++k)
            text += "    if (t > " + std::to_string((n * 7 + k * 13) % 200 + 10) + ")\n        t = t - " +
                    std::to_string(k + 1) + ";\n    else\n        t = t + b;\n";
        text += "    i = 0;\n    while (i < 4)\n        i = i + (t & 1) + 1;\n    return t + i;\n}\n\n";
    }
    text += "void main(void)\n{\n";
    for (int n = 0; n < 30; ++n)
        text += "    result = pf" + std::to_string(n) + "(result, " + std::to_string(n + 1) + ");\n";
    text += "}\n";
    const std::string folder = platform::make_temporary_folder("zek_warnings_benchmark");
    path = folder + "/warnings.c";
    platform::write_whole_file(path, text);
    return path;
}

void BM_FrameBuildWithWarnings(benchmark::State& state) {
    const std::string& file = warnings_file();
    CBenchFrame bench;
    CFrameWindow& frame = bench.frame;
    CChildWindow* window = frame.open_file(file);
    if (!window) std::abort();
    auto build_once = [&] {
        frame.activate(window);
        if (!frame.command(CMD_BUILD) || !frame.busy()) std::abort();
        while (frame.busy()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::processEvents();
    };
    build_once();  // the first build also opens the Output window
    int report_lines = 0;
    for (auto _ : state) {
        build_once();
        for (CChildWindow* child : frame.children())
            if (auto* output = dynamic_cast<COutputWindow*>(child)) report_lines = output->edit().line_count();
    }
    state.counters["report_lines"] = report_lines;
}
BENCHMARK(BM_FrameBuildWithWarnings)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CommandLineCompileWithWarnings(benchmark::State& state) {
    const std::string& file = warnings_file();
    const std::string command = std::string("-P") + CHIP + " -o" + file + ".cl.asm " + file;
    for (auto _ : state) benchmark::DoNotOptimize(compile_command_line(command.c_str()));
}
BENCHMARK(BM_CommandLineCompileWithWarnings)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
