// Appending report lines to the Output window: the time per line must stay the
// same however many lines the window already holds (20,000 in a long build).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <string>

#include "compiler/ide/windows/frame_window.h"
#include "compiler/ide/windows/output_window.h"
#include "platform/file.h"

namespace {

constexpr int MEASURED_LINES = 1000;

std::string report_line(int i) {
    return "line " + std::to_string(1000 + i % 9000) + ": undefined symbol 'counter" + std::to_string(i) + "'";
}

// Appends MEASURED_LINES lines to an Output window that already holds
// state.range(0) lines; the items per second should not fall as it grows.
void BM_AppendReportLines(benchmark::State& state) {
    // Offscreen, with the settings in a temporary folder of their own.
    static const std::string settings = platform::make_temporary_folder("zek_output_benchmark");
    ::setenv("XDG_CONFIG_HOME", settings.c_str(), 1);
    static int argc = 1;
    static char program[] = "output_append_benchmark";
    static char* argv[] = {program, nullptr};
    if (QCoreApplication::instance() == nullptr) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        new QApplication(argc, argv);  // lives as long as the program
    }
    CIdeState ide;
    ide.load_from_settings();
    CFrameWindow frame(ide);
    frame.resize(900, 650);
    frame.show();
    COutputWindow* out = frame.show_output_window(nullptr);
    const int prefilled = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        out->clear();
        for (int i = 0; i < prefilled; ++i) out->append_report(report_line(i));
        QCoreApplication::processEvents();
        state.ResumeTiming();
        for (int i = 0; i < MEASURED_LINES; ++i) out->append_report(report_line(prefilled + i));
        // The window draws what changed, as it would between two reports.
        QCoreApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * MEASURED_LINES);
}
BENCHMARK(BM_AppendReportLines)->Arg(0)->Arg(5000)->Arg(10000)->Arg(19000)->Unit(benchmark::kMillisecond);

}  // namespace
