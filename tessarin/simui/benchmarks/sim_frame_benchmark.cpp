// A 1000-icon flowchart simulated at the fastest speed on the real timer
// while the view of it is scrolled and zoomed every 16 ms, as a user would
// watch it: the time of each frame (median and 99th percentile) per zoom,
// and the steps per second the simulation keeps up meanwhile. The aim is
// frames within 16 ms and, as the 1 ms timer allows, 900 steps per second
// or more.
//
// BM_StepsWithWindowsOpen: an endless loop that writes its count to port B
// at every step, simulated at the fastest speed for two seconds with the
// flowchart's view, the LEDs and switches windows (all eight LEDs on port B,
// so that the LEDs window changes at every step) open: steps_per_second, with
// the same aim of 900 or more.
#include "components/interface/component_class_ids.h"
#include "tessarin/document/calculation.h"
#include "tessarin/document/calculation_cmd.h"
#include "tessarin/document/document.h"
#include "tessarin/document/expr_parser.h"
#include "tessarin/document/flowline.h"
#include "tessarin/document/loop_cmd.h"
#include "tessarin/document/io_cmd.h"
#include "tessarin/document/requests.h"
#include "tessarin/host/component_host.h"
#include "tessarin/host/library_factory.h"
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

// Counts the frame's ticks as they are handed on to its simulation.
void count_steps(CSimulationFrame& frame, long& steps, tessarin_host::KVComponentHost* host = nullptr) {
    frame.Queue().set_handler([&frame, &steps, host](SimMessage message, std::uint32_t timer) {
        if (message == SimMessage::Tick) ++steps;
        frame.Control().handle_message(message, timer);
        if (host != nullptr) host->set_simulating(frame.Control().IsSimulating());
    });
}

// Runs the frame's simulation in the program's event loop for the time
// given or to its end; the seconds it ran.
double run_fastest(CSimulationFrame& frame, int milliseconds) {
    QElapsedTimer run;
    run.start();
    frame.on_command(ID_SIM_RUN);
    QEventLoop loop;
    QTimer end;
    QObject::connect(&end, &QTimer::timeout, [&] {
        if (!frame.Control().IsSimulating() || run.elapsed() >= milliseconds) loop.quit();
    });
    end.start(5);
    loop.exec();
    return static_cast<double>(run.nsecsElapsed()) / 1e9;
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
    document.get_variables().AddVariable("x");
    KVFlowline& main = *document.GetMainMacro();
    for (int i = 0; i < 1000; ++i) {
        auto icon = std::make_unique<KVCalculationCmd>();
        auto line = std::make_unique<Calculation>();
        if (line->Parse("x = x + 1", document.get_variables()) != EXPR_OK) {
            state.SkipWithError("the calculation does not parse");
            return;
        }
        icon->get_lines().push_back(std::move(line));
        main.InsertAtEnd(std::move(icon));
    }
    document.set_speed_index(0);

    static constexpr std::array<int, 3> ZOOMS = {ID_ZOOM_100, ID_ZOOM_50, ID_ZOOM_25};
    std::array<std::vector<double>, 3> frames;
    double steps_per_second = 0;
    for (auto _ : state) {
        CSimulationFrame frame(document);
        frame.resize(1024, 768);
        frame.show();
        CKelvarView* view = frame.OpenMacroView(main);
        long steps = 0;
        count_steps(frame, steps);
        int tick = 0;
        QTimer watcher;
        watcher.setTimerType(Qt::PreciseTimer);
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            // Each frame the next zoom and a quarter page further down.
            const std::size_t zoom = static_cast<std::size_t>(tick) % ZOOMS.size();
            view->on_command(ZOOMS[zoom]);
            QScrollBar* bar = view->verticalScrollBar();
            bar->setValue(bar->value() >= bar->maximum() ? 0 : bar->value() + bar->pageStep() / 4);
            QElapsedTimer paint;
            paint.start();
            view->viewport()->repaint();
            frames[zoom].push_back(static_cast<double>(paint.nsecsElapsed()) / 1e6);
            ++tick;
        });
        watcher.start(16);
        const double seconds = run_fastest(frame, 3000);
        watcher.stop();
        frame.on_command(ID_SIM_STOP);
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

std::unique_ptr<Calculation> parsed(const std::string& text, const VarManager& variables) {
    auto line = std::make_unique<Calculation>();
    if (line->Parse(text, variables) != EXPR_OK) return nullptr;
    return line;
}

void BM_StepsWithWindowsOpen(benchmark::State& state) {
    ensure_application();
    ::setenv("ZEK_REGISTRY_CLASSES", ZEK_BIN_DIR "/../etc/registry-classes.txt", 1);
    RecordingRequests requests;
    requests.target_answers.push_back(std::string("16F84"));
    // The components' code lives in the libraries, which stay loaded until
    // the last component is gone.
    tessarin_host::LibraryComponentFactory factory(ZEK_BIN_DIR);
    tessarin_host::ComponentsToolboxEntries toolbox;
    CKelvarDoc document(ZEK_BIN_DIR, &factory);
    tessarin_host::KVComponentHost host(document, factory, toolbox);
    if (!document.OnNewDocument()) {
        state.SkipWithError("no 16F84 in the program folder");
        return;
    }
    host.on_document_loaded();
    document.get_variables().AddVariable("x");
    // Main: for ever { x = x + 1; port B = x }.
    auto count = std::make_unique<KVCalculationCmd>();
    auto line = parsed("x = x + 1", document.get_variables());
    KVOperand value;
    if (!line || !value.SetOperand("x")) {
        state.SkipWithError("the loop's icons do not parse");
        return;
    }
    count->get_lines().push_back(std::move(line));
    auto output = std::make_unique<KVOutputCmd>();
    output->SetPort(1);
    output->SetOperand(value);
    auto loop = std::make_unique<KVLoopCmd>();
    loop->init_branches("Main");
    loop->set_condition("1");
    loop->Body().InsertAtEnd(std::move(count));
    loop->Body().InsertAtEnd(std::move(output));
    KVFlowline& main = *document.GetMainMacro();
    main.InsertAtEnd(std::move(loop));
    // The LEDs and the switches.
    for (const char* id : {tessarin::kLedsClassId, tessarin::kSwitchesClassId}) {
        if (host.add_component_of_class(tessarin::ClassId::parse(id).value()) == nullptr) {
            state.SkipWithError(("cannot attach " + std::string(id) + ": " + factory.problem()).c_str());
            return;
        }
    }
    document.set_speed_index(0);

    double steps_per_second = 0;
    for (auto _ : state) {
        CSimulationFrame frame(document, &host);
        frame.resize(1024, 768);
        frame.show();
        frame.OpenMacroView(main);
        for (const auto& component : document.get_components()) {
            CComponentWnd* window = frame.window_of(component.get());
            if (window == nullptr) continue;
            tessarin::ITessarinComponent* control = component->get_component();
            if (control->Control()->put_property("LEDCount", 8) == tessarin::S_OK) {
                for (std::int32_t pin = 0; pin < 8; ++pin) {
                    control->put_Port(pin, 1);
                    control->put_Bit(pin, pin);
                }
            }
            window->show_first();
        }
        long steps = 0;
        count_steps(frame, steps, &host);
        const double seconds = run_fastest(frame, 2000);
        frame.on_command(ID_SIM_STOP);
        steps_per_second = static_cast<double>(steps) / seconds;
    }
    state.counters["steps_per_second"] = steps_per_second;
}
BENCHMARK(BM_StepsWithWindowsOpen)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
