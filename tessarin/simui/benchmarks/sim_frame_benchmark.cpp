// A 1000-icon flowchart simulated at the fastest speed on the real timer
// while the view of it is scrolled and zoomed every 16 ms, as a user would
// watch it: the time of each frame (median and 99th percentile) per zoom,
// and the steps per second the simulation keeps up meanwhile. The aim is
// frames within 16 ms and 500 steps per second or more.
#include "tessarin/document/calculation.h"
#include "tessarin/document/calculation_cmd.h"
#include "tessarin/document/document.h"
#include "tessarin/document/expr_parser.h"
#include "tessarin/document/flowline.h"
#include "tessarin/document/requests.h"
#include "tessarin/simui/sim_frame.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QScrollBar>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

namespace {

void ensure_application() {
    static int argc = 1;
    static char name[] = "tessarin_simui_benchmarks";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        new QApplication(argc, argv);
    }
}

double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
    return values[index];
}

void BM_SimulationOnScreen(benchmark::State& state) {
    ensure_application();
    RecordingRequests requests;
    requests.target_answers.push_back(std::string("16F84"));
    CKelvarDoc document(ZEK_BIN_DIR);
    if (!document.OnNewDocument()) {
        state.SkipWithError("no 16F84 in the program folder");
        return;
    }
    document.GetVariables().AddVariable("x");
    KVFlowline& main = *document.GetMainMacro();
    for (int i = 0; i < 1000; ++i) {
        auto icon = std::make_unique<KVCalculationCmd>();
        auto line = std::make_unique<Calculation>();
        if (line->Parse("x = x + 1", document.GetVariables()) != EXPR_OK) {
            state.SkipWithError("the calculation does not parse");
            return;
        }
        icon->GetLines().push_back(std::move(line));
        main.InsertAtEnd(std::move(icon));
    }
    document.SetSpeedIndex(0);

    static constexpr std::array<int, 3> ZOOMS = {ID_ZOOM_100, ID_ZOOM_50, ID_ZOOM_25};
    std::array<std::vector<double>, 3> frames;
    double steps_per_second = 0;
    for (auto _ : state) {
        CSimulationFrame frame(document);
        frame.resize(1024, 768);
        frame.show();
        CKelvarView* view = frame.OpenMacroView(main);
        long steps = 0;
        frame.Queue().SetHandler([&frame, &steps](SimMessage message, std::uint32_t timer) {
            if (message == SimMessage::Tick) ++steps;
            frame.Control().HandleMessage(message, timer);
        });
        int tick = 0;
        QTimer watcher;
        watcher.setTimerType(Qt::PreciseTimer);
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            // Each frame the next zoom and a quarter page further down.
            const std::size_t zoom = static_cast<std::size_t>(tick) % ZOOMS.size();
            view->OnCommand(ZOOMS[zoom]);
            QScrollBar* bar = view->verticalScrollBar();
            bar->setValue(bar->value() >= bar->maximum() ? 0 : bar->value() + bar->pageStep() / 4);
            QElapsedTimer paint;
            paint.start();
            view->viewport()->repaint();
            frames[zoom].push_back(static_cast<double>(paint.nsecsElapsed()) / 1e6);
            ++tick;
        });
        watcher.start(16);
        QElapsedTimer run;
        run.start();
        frame.OnCommand(ID_SIM_RUN);
        // The program's event loop, for three seconds or to the end.
        QEventLoop loop;
        QTimer end;
        QObject::connect(&end, &QTimer::timeout, [&] {
            if (!frame.Control().IsSimulating() || run.elapsed() >= 3000) loop.quit();
        });
        end.start(5);
        loop.exec();
        const double seconds = static_cast<double>(run.nsecsElapsed()) / 1e9;
        watcher.stop();
        frame.OnCommand(ID_SIM_STOP);
        steps_per_second = static_cast<double>(steps) / seconds;
    }
    const char* names[] = {"100%", "50%", "25%"};
    for (std::size_t z = 0; z < ZOOMS.size(); ++z) {
        state.counters[std::string("frame_ms_median_") + names[z]] = percentile(frames[z], 0.5);
        state.counters[std::string("frame_ms_p99_") + names[z]] = percentile(frames[z], 0.99);
    }
    state.counters["steps_per_second"] = steps_per_second;
}
BENCHMARK(BM_SimulationOnScreen)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
