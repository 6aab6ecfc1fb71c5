// How fast a simulation runs in the program, on screen as a user watches it:
// the program's windows are shown on the benchmarks' screen (a private Xvfb,
// under openbox where it is installed; see benchmark_screen.h), which each
// benchmark names in its label. Only the test run of the benchmarks (with
// QT_QPA_PLATFORM=offscreen) or ZEK_BENCHMARK_DISPLAY=offscreen shows them
// offscreen, where nothing is drawn on a screen and the figures are not the
// user's.
//
// BM_TimerCounterAtTheFastestSpeed: "As fast as possible" on a user's
// flowchart: the seven-segment counter driven by timer 0 on a 16F84 at 4 MHz
// (timer 0 at 1:256 overflows 15.26 times a second; each interrupt counts, and
// the main loop shows the count on a Dorvel1 over and over), run from Go until
// the ninth interrupt. The counters give the chip's time and the wall-clock
// time it took: chip_speed is their ratio, 1 when the simulation keeps the
// chip's pace.
//
// BM_SimulationOnScreen: a loop of 1000 icons simulated at the fastest speed
// for three seconds while its flowchart window is scrolled and zoomed every
// 16 ms: the time of each frame (median and 99th percentile) per zoom, and
// the steps per second the simulation keeps up meanwhile. The aim is frames
// within 16 ms and 900 steps per second or more.
//
// BM_StepsWithWindowsOpen: an endless loop that writes its count to port B at
// every step, simulated at the fastest speed for two seconds with the
// flowchart's window and the LEDs' and switches' windows open (all eight LEDs
// on port B, so that the LEDs' window changes at every step): the ticks of the
// timer handed to the simulation per second (each runs the steps that have
// come due; the aim is 900 or more, as the 1 ms timer allows), chip_speed,
// and cpu_per_chip_second, the program's CPU time for each second of the
// chip's.
//
// BM_CalculationsAndDecisionsAtTheFastestSpeed/<icons>: "As fast as
// possible" on a chart that only calculates and decides (about 11,000 icons
// from Go to the end of "Main", at 4 MHz), followed in "Main" by as many
// calculation icons more as the argument says (a long chart in the window,
// which the start of the run must not wait for), with the Variables and Call
// Stack windows open as a user debugging it keeps them: chip_speed, the
// chip's time over the wall-clock time from Go to "Simulation complete.",
// aims at 1 (the chip's own pace, which the timer-bound counter above keeps),
// and cpu_us_per_icon is the program's CPU time for each icon run.
//
// Each benchmark holds its figures against their aims: a figure that misses
// its aim is named in the label ("MISSES ITS AIM: ...") and on the error
// stream, and every aim is a counter of its own ("<figure>_aim").
#include "program_setting.h"
#include "tessarin/app/command_ids.h"
#include "tessarin/app/dialog_runner.h"
#include "tessarin/app/frame_simulation.h"
#include "tessarin/app/kelvar_app.h"
#include "tessarin/app/main_frame.h"
#include "tessarin/document/calculation.h"
#include "tessarin/document/calculation_cmd.h"
#include "tessarin/document/decision_cmd.h"
#include "tessarin/document/expr_parser.h"
#include "tessarin/document/flowline.h"
#include "tessarin/document/interrupt_cmd.h"
#include "tessarin/document/io_cmd.h"
#include "tessarin/document/loop_cmd.h"
#include "tessarin/document/macro_call_cmd.h"
#include "tessarin/ui/kelvar_view.h"

#include "platform/ui.h"

#include "benchmark_screen.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QListWidget>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>

#include <ctime>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace program_setting;

// The aims: the chip's own pace (a run at the fastest speed is held to it and
// never passes 1, so 0.98 counts as keeping it), frames within 16 ms, and as
// many steps and ticks as the 1 ms timer allows.
constexpr double CHIP_PACE_AIM = 0.98;
constexpr double FRAME_MS_AIM = 16;
constexpr double STEPS_PER_SECOND_AIM = 900;
constexpr double TICKS_PER_SECOND_AIM = 900;

std::unique_ptr<KVCalculationCmd> calculation(const std::string& text, const VarManager& variables) {
    auto icon = std::make_unique<KVCalculationCmd>();
    auto line = std::make_unique<Calculation>();
    if (line->Parse(text, variables) != EXPR_OK) return nullptr;
    icon->get_lines().push_back(std::move(line));
    return icon;
}

// The counter: main enables timer 0 at 1:256 and shows COUNT for ever; the
// timer's macro counts. False when a piece is missing.
bool build_counter(tessarin::CKelvarApp& app) {
    CKelvarDoc& doc = *app.GetDocument();
    doc.set_clock(4000000);
    doc.get_variables().AddVariable("COUNT");
    const auto& entries = app.toolbox_entries().Entries();
    int button = -1;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].tooltip == "Dorvel1") button = int(i);
    if (button < 0 || !app.get_main_frame()->Execute(tessarin::ID_ADD_COMPONENT_FIRST + button)) return false;
    const std::string display = doc.get_components().front()->get_display_name();

    auto timer = std::make_unique<KVInterruptCmd>();
    timer->set_enable(true);
    timer->set_source(1);
    timer->set_prescaler_option(7);
    auto show = std::make_unique<KVMacroCallCmd>();
    show->set_macro_name("ShowDigit");
    show->set_component_macro(true);
    show->set_instance_name(display);
    for (const char* parameter : {"COUNT", "0"}) {
        auto operand = std::make_unique<KVOperand>();
        if (!operand->SetOperand(parameter)) return false;
        show->get_parameters().push_back(std::move(operand));
    }
    auto forever = std::make_unique<KVLoopCmd>();
    forever->init_branches("Main");
    forever->set_condition("1");
    forever->Body().InsertAtEnd(std::move(show));
    KVFlowline& main = *doc.GetMainMacro();
    main.InsertAtEnd(std::move(timer));
    main.InsertAtEnd(std::move(forever));
    auto count = calculation("COUNT = COUNT + 1", doc.get_variables());
    KVFlowline* interrupt = doc.FindMacro("INTERRUPT_TMR0");
    if (!count || interrupt == nullptr) return false;
    interrupt->InsertAtEnd(std::move(count));
    doc.set_speed_index(0);
    return true;
}

// The CPU time of the whole process, in seconds.
double process_cpu_seconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Go, then the program's event loop until the simulation ends, the condition
// holds or the time is up; the seconds it ran. The loop waits for events as
// the program's own does (a loop that polls would spend the time the
// simulation needs), and a check every few milliseconds ends it.
double run_fastest(tessarin::CKelvarApp& app, int milliseconds, const std::function<bool()>& done = {}) {
    QElapsedTimer wall;
    QEventLoop loop;
    // The end of the simulation says so at once: the time stops there.
    qint64 ended = -1;
    platform::set_message_box_handler(
        [&](const std::string& text, const std::string&, platform::MessageIcon, platform::MessageButtons) {
            if (text == SIMULATION_COMPLETE && ended < 0) {
                ended = wall.nsecsElapsed();
                loop.quit();
            }
            return int(platform::ANSWER_OK);
        });
    wall.start();
    app.get_main_frame()->Execute(tessarin::ID_SIM_RUN);
    KVSimControl& control = app.get_frame_simulation()->Control();
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (!control.IsSimulating() || (done && done()) || wall.elapsed() >= milliseconds) loop.quit();
    });
    check.start(2);
    if (control.IsSimulating()) loop.exec();
    answer_as_a_user("16F84");
    return static_cast<double>(ended >= 0 ? ended : wall.nsecsElapsed()) / 1e9;
}

// Adds the component whose toolbox button has the tip; false when there is none.
bool add_component(tessarin::CKelvarApp& app, const std::string& tip) {
    const auto& entries = app.toolbox_entries().Entries();
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].tooltip == tip) return app.get_main_frame()->Execute(tessarin::ID_ADD_COMPONENT_FIRST + int(i));
    return false;
}

void BM_TimerCounterAtTheFastestSpeed(benchmark::State& state) {
    ProgramSetting setting("16F84", true);
    double chip_seconds = 0;
    double wall_seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto app = start_program(state);
        if (!app) break;
        if (!build_counter(*app)) {
            state.SkipWithError("the counter could not be built (is the Dorvel1 component registered?)");
            break;
        }
        app->get_main_frame()->show();
        QApplication::processEvents();
        state.ResumeTiming();
        wall_seconds = run_fastest(
            *app, 60000, [&app] { return app->GetDocument()->get_variables().GetVariableValue("COUNT") >= 9; });
        chip_seconds = app->get_frame_simulation()->Control().simulated_seconds();
        state.PauseTiming();
        end_program(app);
        state.ResumeTiming();
    }
    state.counters["chip_seconds"] = chip_seconds;
    state.counters["wall_seconds"] = wall_seconds;
    state.counters["chip_speed"] = wall_seconds > 0 ? chip_seconds / wall_seconds : 0;
    Aims aims("BM_TimerCounterAtTheFastestSpeed");
    aims.at_least(state, "chip_speed", state.counters["chip_speed"], CHIP_PACE_AIM);
    aims.label(state);
}
BENCHMARK(BM_TimerCounterAtTheFastestSpeed)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
    return values[index];
}

CKelvarView* flowchart_view(tessarin::CMainFrame& frame) {
    tessarin::CChildFrame* child = frame.active_child();
    return child != nullptr ? dynamic_cast<CKelvarView*>(child->get_view()->widget()) : nullptr;
}

void BM_SimulationOnScreen(benchmark::State& state) {
    ProgramSetting setting("16F84", true);
    static constexpr std::array<int, 3> ZOOMS = {tessarin::ID_ZOOM_100, tessarin::ID_ZOOM_50, tessarin::ID_ZOOM_25};
    std::array<std::vector<double>, 3> frames;
    double steps_per_second = 0;
    for (auto _ : state) {
        auto app = start_program(state);
        if (!app) break;
        CKelvarDoc& document = *app->GetDocument();
        document.get_variables().AddVariable("x");
        auto loop = std::make_unique<KVLoopCmd>();
        loop->init_branches("Main");
        loop->set_condition("1");
        KVFlowline& body = loop->Body();
        for (int i = 0; i < 1000; ++i) body.InsertAtEnd(calculation("x = x + 1", document.get_variables()));
        document.GetMainMacro()->InsertAtEnd(std::move(loop));
        document.set_speed_index(0);
        tessarin::CMainFrame& frame = *app->get_main_frame();
        frame.resize(1024, 768);
        frame.show();
        CKelvarView* view = flowchart_view(frame);
        if (view == nullptr) {
            state.SkipWithError("the program shows no flowchart window");
            break;
        }
        int tick = 0;
        // The steps run so far: the icons of the whole passes through the
        // loop and those behind the current one (fewer than a pass run
        // between two frames).
        long passes = 0;
        int last = 0;
        const auto steps = [&] {
            const int at = std::max(body.Find(app->get_frame_simulation()->current_icon()), 0);
            if (at < last) ++passes;
            last = at;
            return passes * static_cast<long>(body.icons().size()) + at;
        };
        QTimer watcher;
        watcher.setTimerType(Qt::PreciseTimer);
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            steps();
            // Each frame the next zoom and a quarter page further down.
            const std::size_t zoom = static_cast<std::size_t>(tick) % ZOOMS.size();
            frame.Execute(ZOOMS[zoom]);
            QScrollBar* bar = view->verticalScrollBar();
            bar->setValue(bar->value() >= bar->maximum() ? 0 : bar->value() + bar->pageStep() / 4);
            QElapsedTimer paint;
            paint.start();
            view->viewport()->repaint();
            frames[zoom].push_back(static_cast<double>(paint.nsecsElapsed()) / 1e6);
            ++tick;
        });
        watcher.start(16);
        const double seconds = run_fastest(*app, 3000);
        watcher.stop();
        steps_per_second = static_cast<double>(steps()) / seconds;
        end_program(app);
    }
    const char* names[] = {"100%", "50%", "25%"};
    for (std::size_t z = 0; z < ZOOMS.size(); ++z) {
        state.counters[std::string("frame_ms_median_") + names[z]] = percentile(frames[z], 0.5);
        state.counters[std::string("frame_ms_p99_") + names[z]] = percentile(frames[z], 0.99);
    }
    state.counters["steps_per_second"] = steps_per_second;
    Aims aims("BM_SimulationOnScreen");
    for (std::size_t z = 0; z < ZOOMS.size(); ++z)
        aims.at_most(state, std::string("frame_ms_p99_") + names[z], percentile(frames[z], 0.99), FRAME_MS_AIM);
    aims.at_least(state, "steps_per_second", steps_per_second, STEPS_PER_SECOND_AIM);
    aims.label(state);
}
BENCHMARK(BM_SimulationOnScreen)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The program's own timer, counting the ticks it hands to the simulation of
// the program's flowchart.
class CountingTimer : public KVSimTimer {
public:
    long ticks = 0;
    tessarin::CKelvarApp* app = nullptr;

    std::int64_t now_microseconds() const override { return m_timer.now_microseconds(); }
    std::uint32_t smallest_period() const override { return m_timer.smallest_period(); }
    std::uint32_t largest_period() const override { return m_timer.largest_period(); }
    void begin_period(std::uint32_t resolution) override { m_timer.begin_period(resolution); }
    void end_period(std::uint32_t resolution) override { m_timer.end_period(resolution); }
    std::uint32_t arm(std::uint32_t delay, std::uint32_t resolution) override { return m_timer.arm(delay, resolution); }
    void Kill(std::uint32_t id) override { m_timer.Kill(id); }

private:
    QtSimQueue m_counted{[this](SimMessage message, std::uint32_t timer) {
        if (message == SimMessage::Tick) ++ticks;
        app->get_frame_simulation()->Queue().deliver(message, timer);
    }};
    QtSimTimer m_timer{m_counted};
};

void BM_StepsWithWindowsOpen(benchmark::State& state) {
    ProgramSetting setting("16F84", true);
    double ticks_per_second = 0;
    double chip_speed = 0;
    double cpu_per_chip_second = 0;
    for (auto _ : state) {
        CountingTimer timer;
        auto app = start_program(state, &timer);
        timer.app = app.get();
        if (!app) break;
        CKelvarDoc& document = *app->GetDocument();
        document.set_clock(4000000);
        document.get_variables().AddVariable("x");
        // Main: for ever { x = x + 1; port B = x }.
        auto count = calculation("x = x + 1", document.get_variables());
        KVOperand value;
        if (!count || !value.SetOperand("x")) {
            state.SkipWithError("the loop's icons do not parse");
            break;
        }
        auto output = std::make_unique<KVOutputCmd>();
        output->SetPort(1);
        output->SetOperand(value);
        auto loop = std::make_unique<KVLoopCmd>();
        loop->init_branches("Main");
        loop->set_condition("1");
        loop->Body().InsertAtEnd(std::move(count));
        loop->Body().InsertAtEnd(std::move(output));
        document.GetMainMacro()->InsertAtEnd(std::move(loop));
        if (!add_component(*app, "LEDs") || !add_component(*app, "Switches")) {
            state.SkipWithError("the LEDs and the switches could not be added (are they registered?)");
            break;
        }
        tessarin::ITessarinComponent& leds = *document.get_components().front()->get_component();
        leds.Control()->put_property("LEDCount", 8);
        for (std::int32_t pin = 0; pin < 8; ++pin) {
            leds.put_Port(pin, 1);
            leds.put_Bit(pin, pin);
        }
        document.set_speed_index(0);
        tessarin::CMainFrame& frame = *app->get_main_frame();
        frame.resize(1024, 768);
        frame.show();
        QApplication::processEvents();
        const double cpu = process_cpu_seconds();
        const double seconds = run_fastest(*app, 2000);
        const double chip_seconds = app->get_frame_simulation()->Control().simulated_seconds();
        ticks_per_second = static_cast<double>(timer.ticks) / seconds;
        chip_speed = chip_seconds / seconds;
        cpu_per_chip_second = chip_seconds > 0 ? (process_cpu_seconds() - cpu) / chip_seconds : 0;
        end_program(app);
    }
    state.counters["ticks_per_second"] = ticks_per_second;
    state.counters["chip_speed"] = chip_speed;
    state.counters["cpu_per_chip_second"] = cpu_per_chip_second;
    Aims aims("BM_StepsWithWindowsOpen");
    aims.at_least(state, "ticks_per_second", ticks_per_second, TICKS_PER_SECOND_AIM);
    aims.at_least(state, "chip_speed", chip_speed, CHIP_PACE_AIM);
    aims.label(state);
}
BENCHMARK(BM_StepsWithWindowsOpen)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Main: nine passes of an outer loop, each running an inner loop 250 times
// whose body calculates and decides, a calculation in each branch (about
// 11,000 icons), then the further calculations. False when a piece does not
// parse.
bool build_calculations_and_decisions(CKelvarDoc& document, int further) {
    document.set_clock(4000000);
    VarManager& variables = document.get_variables();
    for (const char* name : {"n", "x", "y", "z", "v"}) variables.AddVariable(name);
    const auto lines = [&variables](std::initializer_list<const char*> texts) {
        auto icon = std::make_unique<KVCalculationCmd>();
        for (const char* text : texts) {
            auto line = std::make_unique<Calculation>();
            if (line->Parse(text, variables) != EXPR_OK) return std::unique_ptr<KVCalculationCmd>();
            icon->get_lines().push_back(std::move(line));
        }
        return icon;
    };
    auto start = lines({"n = n + 1", "x = 0"});
    auto count = lines({"x = x + 1", "y = x AND 7"});
    auto right = lines({"z = z + 1"});
    auto lower = lines({"v = v XOR x"});
    if (!start || !count || !right || !lower) return false;
    auto choice = std::make_unique<KVDecisionCmd>();
    choice->init_branches("Main");
    choice->set_condition("y = 3");
    choice->right_branch().InsertAtEnd(std::move(right));
    choice->lower_branch().InsertAtEnd(std::move(lower));
    auto inner = std::make_unique<KVLoopCmd>();
    inner->init_branches("Main");
    inner->set_condition("x < 250");
    inner->Body().InsertAtEnd(std::move(count));
    inner->Body().InsertAtEnd(std::move(choice));
    auto outer = std::make_unique<KVLoopCmd>();
    outer->init_branches("Main");
    outer->set_condition("n < 9");
    outer->Body().InsertAtEnd(std::move(start));
    outer->Body().InsertAtEnd(std::move(inner));
    document.GetMainMacro()->InsertAtEnd(std::move(outer));
    for (int i = 0; i < further; ++i) {
        auto more = lines({"z = z + 1"});
        if (!more) return false;
        document.GetMainMacro()->InsertAtEnd(std::move(more));
    }
    document.set_speed_index(0);
    return true;
}

// The icons a run of the chart steps through, counted by the engine alone.
long icons_of_a_run(CKelvarDoc& document) {
    document.GetDevice()->SimulationStarted();
    long icons = 0;
    {
        KVSimEngine engine(document);
        engine.set_running_free(true);
        engine.set_break(false);
        while (engine.EngineStep() && icons < 1000000) ++icons;
    }
    document.GetDevice()->SimulationStopped();
    return icons + 1;
}

void BM_CalculationsAndDecisionsAtTheFastestSpeed(benchmark::State& state) {
    ProgramSetting setting("16F84", true);
    std::vector<double> speeds;
    std::vector<double> cpu_per_icon;
    long icons = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto app = start_program(state);
        if (!app) break;
        if (!build_calculations_and_decisions(*app->GetDocument(), static_cast<int>(state.range(0)))) {
            state.SkipWithError("the chart's icons do not parse");
            break;
        }
        icons = icons_of_a_run(*app->GetDocument());
        tessarin::CMainFrame& frame = *app->get_main_frame();
        frame.resize(1024, 768);
        frame.show();
        KVSimControl& control = app->get_frame_simulation()->Control();
        control.set_window_remembered(KVSimObserver::VariablesWindow, true);
        control.set_window_remembered(KVSimObserver::CallStackWindow, true);
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        state.ResumeTiming();
        const double cpu = process_cpu_seconds();
        const double wall = run_fastest(*app, 60000);
        const double cpu_seconds = process_cpu_seconds() - cpu;
        // The run ends the simulation; its time is the chip's cycles.
        const double chip_seconds = static_cast<double>(app->GetDocument()->GetDevice()->get_cycles()) *
                                    app->GetDocument()->GetDevice()->get_clock_divider() /
                                    app->GetDocument()->get_clock();
        state.PauseTiming();
        if (control.IsSimulating()) {
            state.SkipWithError("the chart did not end within a minute");
            break;
        }
        speeds.push_back(wall > 0 ? chip_seconds / wall : 0);
        cpu_per_icon.push_back(cpu_seconds * 1e6 / static_cast<double>(icons));
        end_program(app);
        state.ResumeTiming();
    }
    state.counters["icons"] = static_cast<double>(icons);
    state.counters["chip_speed"] = benchmark_screen::median(speeds);
    state.counters["cpu_us_per_icon"] = benchmark_screen::median(cpu_per_icon);
    Aims aims("BM_CalculationsAndDecisionsAtTheFastestSpeed");
    aims.at_least(state, "chip_speed", state.counters["chip_speed"], CHIP_PACE_AIM);
    aims.label(state);
}
BENCHMARK(BM_CalculationsAndDecisionsAtTheFastestSpeed)
    ->Arg(0)
    ->Arg(3000)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
