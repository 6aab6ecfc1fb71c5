// A flowchart simulated in the program's main frame: the Run menu's commands
// and keys drive it on the real timer, every step at the timed speeds shows
// its icon inside its macro's flowchart window, the windows draw the icons at
// every zoom, the simulation windows and the PIC window follow it, a click
// and F9 set a breakpoint, the delay countdown's Pause and Stop reach it, and
// Stop drops a tick already queued.
#include "app_test_support.h"

#include "tessarin/app/command_ids.h"
#include "tessarin/app/frame_simulation.h"
#include "tessarin/app/main_frame.h"
#include "tessarin/document/archive.h"
#include "tessarin/document/flowline.h"
#include "tessarin/document/tests/icon_fixture.h"
#include "tessarin/simui/delay_dialog.h"
#include "tessarin/simui/sim_windows.h"
#include "tessarin/ui/chip_drawing.h"

#include "platform/timer_period.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

namespace {

using app_test::ChooseListText;
using app_test::ChooseRadio;
using app_test::RunUntil;
using namespace icon_fixture;

class FrameSimulationTest : public app_test::AppFixture {
protected:
    // The program started on a new 16F84 flowchart with the variable x, its
    // main macro shown in the frame, at the fastest speed; timer: a test's in
    // place of the real one.
    void Start(KVSimTimer* timer = nullptr) {
        app = make_app();
        if (timer != nullptr) app->set_simulation_timer(timer);
        dialog_answers = {ChooseRadio(1000), ChooseListText(1057, "16F84")};
        ASSERT_TRUE(app->init_instance({}));
        settle();
        ASSERT_NE(app->GetDocument(), nullptr);
        ASSERT_NE(app->get_frame_simulation(), nullptr);
        doc().get_variables().AddVariable("x");
        doc().set_speed_index(0);
        frame().resize(900, 640);
        frame().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame()));
    }
    CKelvarDoc& doc() { return *app->GetDocument(); }
    tessarin::CMainFrame& frame() { return *app->get_main_frame(); }
    tessarin::FrameSimulation& simulation() { return *app->get_frame_simulation(); }
    KVSimControl& control() { return simulation().Control(); }
    std::uint8_t x() { return doc().get_variables().GetVariableValue("x"); }
    CKelvarView* active_view() {
        tessarin::CChildFrame* child = frame().active_child();
        return child != nullptr ? dynamic_cast<CKelvarView*>(child->get_view()->widget()) : nullptr;
    }
    bool Shown(const std::string& text) const {
        return std::any_of(shown.begin(), shown.end(), [&](const app_test::ShownMessage& m) { return m.text == text; });
    }

    std::unique_ptr<tessarin::CKelvarApp> app;
};

// A timer service on a clock the test moves: the armed timer fires, posting
// its tick to the simulation's queue, once the clock has reached its time,
// and the program handles what comes of it before the clock moves on.
class SteppedClock : public KVSimTimer {
public:
    KVSimQueue* queue = nullptr;
    std::int64_t now_microseconds() const override { return m_clock; }
    std::uint32_t smallest_period() const override { return 1; }
    std::uint32_t largest_period() const override { return 1000000; }
    void begin_period(std::uint32_t) override {}
    void end_period(std::uint32_t) override {}
    std::uint32_t arm(std::uint32_t delay, std::uint32_t) override {
        m_armed = ++m_next;
        m_due = m_clock + std::int64_t{delay} * 1000;
        return m_armed;
    }
    void Kill(std::uint32_t id) override {
        if (id == m_armed) m_armed = 0;
    }
    // Moves the clock on to the time, in steps of 100 us.
    void advance_to(std::int64_t time) {
        while (m_clock < time) {
            m_clock = std::min(m_clock + 100, time);
            while (m_armed != 0 && m_due <= m_clock) {
                const std::uint32_t id = m_armed;
                m_armed = 0;
                queue->Post(SimMessage::Tick, id);
                for (int i = 0; i < 3; ++i) QApplication::processEvents();
            }
        }
    }

private:
    std::int64_t m_clock = 0;
    std::int64_t m_due = 0;
    std::uint32_t m_armed = 0;
    std::uint32_t m_next = 0;
};

// A key tapped for 150 ms, 200 ms after Go, while a loop reads the switch it
// presses and then waits 300 ms: the chip reads it once (at 300 ms), and so
// does the simulation, whose time never runs ahead of the wall clock by
// more than half the timer's period, the start included. The status bar shows the simulated time.
TEST_F(FrameSimulationTest, AShortTapJustAfterGoIsReadOnceAsTheChipReadsIt) {
    use_build_components();
    SteppedClock clock;
    app = make_app();
    app->set_simulation_timer(&clock);
    dialog_answers = {ChooseRadio(1000), ChooseListText(1057, "16F84")};
    ASSERT_TRUE(app->init_instance({}));
    settle();
    ASSERT_NE(app->GetDocument(), nullptr);
    clock.queue = &simulation().Queue();
    for (const char* name : {"count", "x"}) doc().get_variables().AddVariable(name);
    doc().set_speed_index(0);
    const auto& entries = app->toolbox_entries().Entries();
    const auto switches_button =
        std::find_if(entries.begin(), entries.end(), [](const auto& entry) { return entry.tooltip == "Switches"; });
    ASSERT_NE(switches_button, entries.end());
    ASSERT_TRUE(frame().Execute(tessarin::ID_ADD_COMPONENT_FIRST + int(switches_button - entries.begin())));
    ASSERT_EQ(doc().get_components().size(), 1u);
    KVComponent& switches = *doc().get_components().front();
    std::int32_t port = -1;
    std::int32_t bit = -1;
    ASSERT_EQ(switches.get_component()->get_Port(0, &port), tessarin::S_OK);
    ASSERT_EQ(switches.get_component()->get_Bit(0, &bit), tessarin::S_OK);
    ASSERT_NE(bit, -1);
    doc().get_key_map().SetKeyInstance(1, switches.get_display_name());
    doc().get_key_map().SetKeyElement(1, 1);
    auto* repeat = static_cast<KVLoopCmd*>(doc().GetMainMacro()->InsertAtEnd(loop("1")));
    repeat->Body().InsertAtEnd(input(port, bit, "x"));
    repeat->Body().InsertAtEnd(calculation({"count = count + x"}));
    repeat->Body().InsertAtEnd(delay("300"));
    const auto key = [this](QEvent::Type type) {
        QKeyEvent event(type, Qt::Key_1, Qt::NoModifier);
        QApplication::sendEvent(frame().active_child()->widget(), &event);
    };

    ASSERT_TRUE(frame().Execute(tessarin::ID_SIM_RUN));
    clock.advance_to(200000);
    key(QEvent::KeyPress);
    clock.advance_to(350000);
    key(QEvent::KeyRelease);
    clock.advance_to(1000000);
    ASSERT_TRUE(control().IsSimulating());
    EXPECT_EQ(doc().get_variables().GetVariableValue("count"), 1);
    EXPECT_GE(control().simulated_seconds(), 0.9);
    ASSERT_TRUE(frame().Execute(tessarin::ID_SIM_PAUSE));
    EXPECT_EQ(frame().simulated_time_text(),
              QStringLiteral("Simulated time: %1 s").arg(control().simulated_seconds(), 0, 'f', 3));
    save_picture(frame(), "frame_simulated_time");
    ASSERT_TRUE(frame().Execute(tessarin::ID_SIM_STOP));
    // The program goes before the clock it was given.
    doc().SetModifiedFlag(false);
    app.reset();
}

TEST_F(FrameSimulationTest, GoRunsToTheEndOnTheRealTimerShowingTheCurrentIcon) {
    Start();
    for (int i = 0; i < 40; ++i) doc().GetMainMacro()->InsertAtEnd(calculation({"x = x + 3"}));
    ASSERT_TRUE(frame().query_command(tessarin::ID_SIM_RUN).enabled);
    EXPECT_FALSE(frame().query_command(tessarin::ID_SIM_STOP).enabled);

    // Each step's icon is followed in the frame's own flowchart window.
    std::vector<const KVCommand*> seen;
    bool in_frame = true;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const KVCommand* icon = simulation().current_icon();
        if (icon == nullptr || simulation().Screen().current_view() == nullptr) return;
        if (seen.empty() || seen.back() != icon) seen.push_back(icon);
        in_frame = in_frame && simulation().Screen().current_view() == active_view();
    });
    watch.start(1);
    // The simulation asks the system to wake the program promptly for its
    // timer, and gives back what the program had when it ends.
    const platform::TimerPromptness before = platform::timer_promptness();
    ASSERT_TRUE(frame().Execute(tessarin::ID_SIM_RUN));
    EXPECT_TRUE(control().IsSimulating());
    EXPECT_TRUE(frame().query_command(tessarin::ID_SIM_STOP).enabled);
    EXPECT_EQ(platform::timer_promptness().slack_ns, 1000u);
    save_picture(frame(), "frame_simulating");
    ASSERT_TRUE(RunUntil([&] { return !control().IsSimulating(); }));
    EXPECT_EQ(platform::timer_promptness().slack_ns, before.slack_ns);
    EXPECT_EQ(platform::timer_promptness().slice_ns, before.slice_ns);
    EXPECT_EQ(x(), 120);
    EXPECT_TRUE(Shown("Simulation complete."));
    EXPECT_FALSE(seen.empty());
    EXPECT_TRUE(in_frame);
    EXPECT_TRUE(frame().query_command(tessarin::ID_SIM_RUN).enabled);
}

// The status bar's simulated time belongs to the flowchart that ran: the next
// flowchart, not yet run, shows none.
TEST_F(FrameSimulationTest, ANewFlowchartShowsNoTimeOfTheOneClosed) {
    Start();
    doc().GetMainMacro()->InsertAtEnd(delay("20"));
    ASSERT_TRUE(frame().Execute(tessarin::ID_SIM_RUN));
    ASSERT_TRUE(RunUntil([&] { return !control().IsSimulating(); }));
    ASSERT_TRUE(frame().simulated_time_text().startsWith(QStringLiteral("Simulated time: ")));

    doc().SetModifiedFlag(false);
    dialog_answers = {ChooseListText(1057, "16F877")};
    ASSERT_TRUE(app->on_file_new());
    ASSERT_EQ(doc().GetDevice()->GetName(), "16F877");
    EXPECT_EQ(frame().simulated_time_text(), QString());
}

TEST_F(FrameSimulationTest, F5StartsPauseShowsValuesAndStopDropsAQueuedTick) {
    Start();
    auto* repeat = static_cast<KVLoopCmd*>(doc().GetMainMacro()->InsertAtEnd(loop("1")));
    repeat->Body().InsertAtEnd(calculation({"x = x + 1"}));
    control().set_window_remembered(KVSimObserver::VariablesWindow, true);
    CKelvarView* view = active_view();
    ASSERT_NE(view, nullptr);

    const platform::TimerPromptness promptness = platform::timer_promptness();
    QTest::keyClick(view, Qt::Key_F5);
    ASSERT_TRUE(RunUntil([&] { return x() >= 5; }));
    ASSERT_TRUE(control().IsSimulating());
    EXPECT_TRUE(frame().query_command(tessarin::ID_SIM_PAUSE).enabled);

    ASSERT_TRUE(frame().Execute(tessarin::ID_SIM_PAUSE));
    QCoreApplication::processEvents();
    ASSERT_TRUE(control().IsSimulationHalted());
    ASSERT_NE(simulation().current_icon(), nullptr);
    EXPECT_TRUE(is_icon_in_view(*view, *simulation().current_icon()));
    EXPECT_TRUE(simulation().Variables().isVisible());
    QTreeWidget* list = simulation().Variables().List();
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("x"));
    EXPECT_EQ(list->topLevelItem(0)->text(1), QString::number(x()));
    save_picture(frame(), "frame_paused");

    // F8 steps one icon while paused.
    QTest::keyClick(view, Qt::Key_F8);
    QCoreApplication::processEvents();
    EXPECT_TRUE(control().IsSimulationHalted());
    EXPECT_EQ(platform::timer_promptness().slack_ns, 1000u) << "the simulation goes on while paused";

    // Running free again, Stop with a tick already queued runs no step.
    const std::uint8_t paused_at = x();
    ASSERT_TRUE(frame().Execute(tessarin::ID_SIM_RUN));
    ASSERT_TRUE(RunUntil([&] { return x() != paused_at; }));
    const std::uint8_t before = x();
    simulation().Queue().Post(SimMessage::Tick, control().get_timer_id());
    ASSERT_TRUE(frame().Execute(tessarin::ID_SIM_STOP));
    settle();
    EXPECT_FALSE(control().IsSimulating());
    EXPECT_EQ(x(), before);
    EXPECT_FALSE(simulation().Variables().isVisible());
    EXPECT_EQ(platform::timer_promptness().slack_ns, promptness.slack_ns) << "Stop gives it back";
    EXPECT_EQ(platform::timer_promptness().slice_ns, promptness.slice_ns);
}

// Running free into a breakpoint halts with the variables and the call stack
// readable, as a pause does.
TEST_F(FrameSimulationTest, ABreakpointHaltShowsTheValuesAsAPauseDoes) {
    Start();
    auto* repeat = static_cast<KVLoopCmd*>(doc().GetMainMacro()->InsertAtEnd(loop("1")));
    repeat->Body().InsertAtEnd(calculation({"x = x + 1"}));
    KVCommand* stop_here = repeat->Body().InsertAtEnd(calculation({"x = x + 2"}));
    stop_here->SetBreakpoint(true);
    control().set_window_remembered(KVSimObserver::VariablesWindow, true);
    control().set_window_remembered(KVSimObserver::CallStackWindow, true);

    ASSERT_TRUE(frame().Execute(tessarin::ID_SIM_RUN));
    ASSERT_TRUE(RunUntil([&] { return control().IsSimulationHalted(); }));
    settle();
    EXPECT_EQ(simulation().current_icon(), stop_here);
    EXPECT_EQ(x(), 1);
    EXPECT_TRUE(simulation().Variables().is_available());
    EXPECT_EQ(simulation().Variables().windowTitle().toStdString(), "Variables");
    QTreeWidget* list = simulation().Variables().List();
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("1"));
    EXPECT_TRUE(simulation().call_stack().is_available());
    save_picture(frame(), "frame_at_breakpoint");
    ASSERT_TRUE(frame().Execute(tessarin::ID_SIM_STOP));
}

// At the fastest speed the windows stay as the user left them while the
// run goes through its calls and returns (the window the user watches is
// not pulled away at each return), and where the run halts they show the
// final values: the variables, the call stack, and the current icon in its
// macro's window, brought forward.
TEST_F(FrameSimulationTest, AFastestRunLeavesTheWindowsAloneAndHaltsShowingTheFinalValues) {
    Start();
    doc().get_variables().AddVariable("y");
    KVFlowline& main = *doc().GetMainMacro();
    KVFlowline& sub = *doc().AddMacro("Sub", "");
    sub.InsertAtEnd(calculation({"x = x + 1"}));
    auto* repeat = static_cast<KVLoopCmd*>(main.InsertAtEnd(loop("x < 200")));
    repeat->Body().InsertAtEnd(macro_call("Sub"));
    repeat->Body().InsertAtEnd(calculation({"y = x AND 15"}));
    KVCommand* last = main.InsertAtEnd(calculation({"y = y + 100"}));
    KVCommand* stop_here = main.InsertAtEnd(calculation({"x = x"}));
    stop_here->SetBreakpoint(true);
    control().set_window_remembered(KVSimObserver::VariablesWindow, true);
    control().set_window_remembered(KVSimObserver::CallStackWindow, true);
    // A slow clock: the run lasts long enough to be watched.
    doc().set_clock(32768);

    ASSERT_TRUE(frame().Execute(tessarin::ID_SIM_RUN));
    ASSERT_TRUE(RunUntil([&] { return x() >= 5; }));
    ASSERT_FALSE(control().IsSimulationHalted());
    // The user turns to Sub's window while the run goes on.
    app->ShowMacro(sub, true);
    ASSERT_NE(active_view(), nullptr);
    ASSERT_EQ(active_view()->GetFlowline(), &sub);
    bool left_alone = true;
    int watched = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (control().IsSimulationHalted() || active_view() == nullptr) return;
        left_alone = left_alone && active_view()->GetFlowline() == &sub;
        ++watched;
    });
    watch.start(1);
    ASSERT_TRUE(RunUntil([&] { return control().IsSimulationHalted(); }));
    watch.stop();
    settle();
    EXPECT_GT(watched, 0);
    EXPECT_TRUE(left_alone) << "a return at the fastest speed brought its caller's window forward";
    EXPECT_EQ(x(), 200);
    EXPECT_EQ(simulation().current_icon(), stop_here);
    EXPECT_NE(last, stop_here);

    QTreeWidget* values = simulation().Variables().List();
    EXPECT_EQ(simulation().Variables().windowTitle().toStdString(), "Variables");
    ASSERT_EQ(values->topLevelItemCount(), 2);
    std::map<QString, QString> shown_values;
    for (int i = 0; i < values->topLevelItemCount(); ++i)
        shown_values[values->topLevelItem(i)->text(0)] = values->topLevelItem(i)->text(1);
    EXPECT_EQ(shown_values[QStringLiteral("x")], QStringLiteral("200"));
    EXPECT_EQ(shown_values[QStringLiteral("y")], QString::number((200 & 15) + 100));
    QTreeWidget* stack = simulation().call_stack().List();
    EXPECT_TRUE(simulation().call_stack().is_available());
    ASSERT_EQ(stack->topLevelItemCount(), 1);
    EXPECT_EQ(stack->topLevelItem(0)->text(0), QStringLiteral("Main"));
    ASSERT_NE(active_view(), nullptr);
    EXPECT_EQ(active_view()->GetFlowline(), &main);
    EXPECT_TRUE(is_icon_in_view(*active_view(), *stop_here));
    EXPECT_TRUE(stop_here->is_current());
    save_picture(frame(), "frame_fastest_run_halted");
    ASSERT_TRUE(frame().Execute(tessarin::ID_SIM_STOP));
}

// A calculation line as a file may hold it, never checked by a dialog.
std::unique_ptr<KVCalculationCmd> stored_calculation(const std::string& target, const std::string& expression) {
    std::vector<std::uint8_t> record{static_cast<std::uint8_t>(expression.size())};
    record.insert(record.end(), expression.begin(), expression.end());
    record.push_back(static_cast<std::uint8_t>(target.size()));
    record.insert(record.end(), target.begin(), target.end());
    record.insert(record.end(), {0, 0, 0, 0});
    Archive ar = Archive::for_reading(record, CURRENT_FORMAT_VERSION);
    auto line = std::make_unique<Calculation>();
    line->Serialize(ar);
    auto icon = std::make_unique<KVCalculationCmd>();
    icon->get_lines().push_back(std::move(line));
    return icon;
}

// What Compile refuses is not simulated either, with Compile's reason under a
// head that says the simulation could not start: a decision on a variable the
// flowchart lacks, a shift by a variable, and stored lines that are no
// expression at all.
TEST_F(FrameSimulationTest, SimulationRefusesWhatCompileRefusesWithItsMessage) {
    struct Case {
        const char* what;
        std::function<std::unique_ptr<KVCommand>()> icon;
        const char* names;  // a part of the message
    };
    const Case cases[] = {
        {"undefined variable", [] { return decision("k > 1"); }, "uses the variable(s) k"},
        {"variable shift count", [] { return calculation({"x = 1 << x"}); }, "holds the line\n\nx = 1 << x\n\n"},
        {"stored unclosed bracket", [] { return stored_calculation("x", "(x<<1"); },
         "cannot take: a mismatch of parenthesis pairs."},
        {"stored unknown operator", [] { return stored_calculation("x", "x ?? 1"); }, "cannot take: a syntax error."},
        {"stored condition", [] { return decision("x +"); }, "holds the line\n\nx +\n\n"},
    };
    Start();
    for (const Case& c : cases) {
        KVCommand* icon = doc().GetMainMacro()->InsertAtEnd(c.icon());
        shown.clear();
        EXPECT_FALSE(frame().Execute(tessarin::ID_SIM_RUN) && control().IsSimulating()) << c.what;
        EXPECT_FALSE(control().IsSimulating()) << c.what;
        ASSERT_EQ(shown.size(), 1u) << c.what;
        const std::string refused = shown[0].text;
        EXPECT_NE(refused.find(c.names), std::string::npos) << c.what << ": " << refused;
        const std::string simulation_head = "Unable to start the simulation: ";
        ASSERT_EQ(refused.rfind(simulation_head, 0), 0u) << c.what << ": " << refused;
        shown.clear();
        EXPECT_FALSE(doc().generate_c_text().has_value()) << c.what;
        ASSERT_EQ(shown.size(), 1u) << c.what;
        EXPECT_EQ(shown[0].text, "Unable to compile the flowchart: " + refused.substr(simulation_head.size()))
            << c.what << ": the same reason as a compile gives";
        doc().GetMainMacro()->RemoveIcon(icon);
    }
}

// A timer that fires when the test says: its tick goes to the frame's
// simulation through the frame's own queue.
class FiredByHand : public KVSimTimer {
public:
    tessarin::FrameSimulation* simulation = nullptr;
    std::vector<std::uint32_t> delays;  // of every timer armed, in order

    std::int64_t now_microseconds() const override { return 0; }
    std::uint32_t smallest_period() const override { return 1; }
    std::uint32_t largest_period() const override { return 1000000; }
    void begin_period(std::uint32_t) override {}
    void end_period(std::uint32_t) override {}
    std::uint32_t arm(std::uint32_t delay, std::uint32_t) override {
        delays.push_back(delay);
        return m_armed = ++m_next;
    }
    void Kill(std::uint32_t id) override {
        if (id == m_armed) m_armed = 0;
    }
    // The armed timer fires and its step runs; false when none is armed.
    bool fire() {
        if (m_armed == 0) return false;
        const std::uint32_t id = std::exchange(m_armed, 0);
        simulation->Queue().Post(SimMessage::Tick, id);
        QCoreApplication::processEvents();
        return true;
    }

private:
    std::uint32_t m_armed = 0;
    std::uint32_t m_next = 0;
};

std::unique_ptr<KVCalculationCmd> named_calculation(const std::string& line, const std::string& label) {
    auto icon = calculation({line});
    icon->SetLabel(label);
    return icon;
}

// A main flowchart longer than its window with a call of a macro halfway.
std::vector<KVCommand*> add_long_flowchart(CKelvarDoc& document) {
    for (const char* name : {"y", "z"}) document.get_variables().AddVariable(name);
    KVFlowline& main = *document.GetMainMacro();
    KVFlowline& sub = *document.AddMacro("Sub", "");
    std::vector<KVCommand*> icons;
    for (int i = 0; i < 8; ++i)
        icons.push_back(main.InsertAtEnd(named_calculation("x = x + 1", "m" + std::to_string(i))));
    auto call = macro_call("Sub");
    call->SetLabel("call");
    icons.push_back(main.InsertAtEnd(std::move(call)));
    for (int i = 8; i < 16; ++i)
        icons.push_back(main.InsertAtEnd(named_calculation("y = y + 1", "m" + std::to_string(i))));
    for (int i = 0; i < 6; ++i) sub.InsertAtEnd(named_calculation("z = z + 1", "s" + std::to_string(i)));
    // The scroll sizes that editing would have fitted.
    for (KVFlowline* flowline : {&main, &sub})
        flowline->FitScrollSize(KVFlowline::VIEW_ORIGIN.x, KVFlowline::VIEW_ORIGIN.y);
    return icons;
}

// At each step rate every step's icon is shown, framed as the current one,
// inside the window of the macro the simulation stands in, brought forward.
TEST_F(FrameSimulationTest, EachTimedStepShowsTheCurrentIconInsideItsMacrosWindow) {
    FiredByHand timer;
    Start(&timer);
    timer.simulation = &simulation();
    add_long_flowchart(doc());
    for (int speed = 1; speed <= 6; ++speed) {
        SCOPED_TRACE("speed " + std::to_string(speed));
        doc().set_speed_index(speed);
        timer.delays.clear();
        ASSERT_TRUE(frame().Execute(tessarin::ID_SIM_RUN));
        ASSERT_EQ(timer.delays, std::vector<std::uint32_t>{KVSimControl::step_rate_delay(speed)});
        std::set<std::string> macros_seen;
        for (int steps = 0; control().IsSimulating() && steps < 100; ++steps) {
            ASSERT_TRUE(timer.fire());
            const KVSimEngine* engine = control().get_engine();
            if (engine == nullptr) break;
            KVCommand* icon = engine->get_current_icon();
            ASSERT_NE(icon, nullptr);
            CKelvarView* view = simulation().Screen().current_view();
            ASSERT_NE(view, nullptr);
            EXPECT_EQ(view->GetFlowline(), doc().FindMacro(engine->get_macro_name()));
            EXPECT_EQ(active_view(), view);
            EXPECT_TRUE(icon->is_current()) << icon->GetLabel();
            EXPECT_TRUE(is_icon_in_view(*view, *icon)) << icon->GetLabel();
            macros_seen.insert(engine->get_macro_name());
        }
        EXPECT_FALSE(control().IsSimulating());
        EXPECT_EQ(macros_seen, (std::set<std::string>{"Main", "Sub"}));
        EXPECT_TRUE(Shown("Simulation complete."));
        shown.clear();
    }
    doc().SetModifiedFlag(false);
    app.reset();
}

// Whether anything is drawn inside the icon's body in the view's window.
bool drawn(CKelvarView& view, const KVCommand& icon) {
    const KVRect body = icon.GetIconRect();
    const QRect area =
        QRect(view.LogicalToDevice({body.left, body.top}), view.LogicalToDevice({body.right, body.bottom}))
            .normalized()
            .adjusted(-2, -2, 2, 2)
            .intersected(view.viewport()->rect());
    const QImage image = view.viewport()->grab().toImage();
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y) != QColor(Qt::white)) return true;
    return false;
}

TEST_F(FrameSimulationTest, FlowchartWindowDrawsTheIconsScrolledIntoItAtEachZoom) {
    Start();
    const std::vector<KVCommand*> icons = add_long_flowchart(doc());
    CKelvarView* view = active_view();
    ASSERT_NE(view, nullptr);
    // The window takes the flowchart's new size, as after an edit.
    view->on_update();
    settle();
    for (const int zoom : {tessarin::ID_ZOOM_100, tessarin::ID_ZOOM_50, tessarin::ID_ZOOM_25}) {
        SCOPED_TRACE(zoom);
        ASSERT_TRUE(frame().Execute(zoom));
        for (KVCommand* icon : {icons.front(), icons[8], icons.back()}) {
            SCOPED_TRACE(icon->GetLabel());
            const KVRect body = icon->GetIconRect();
            view->CentreOnLogical((body.left + body.right) / 2, (body.top + body.bottom) / 2);
            ASSERT_TRUE(is_icon_in_view(*view, *icon));
            EXPECT_TRUE(drawn(*view, *icon));
        }
    }
}

// A click selects an icon and F9 sets its breakpoint, where F5 halts; halted,
// F9 toggles the current icon's breakpoint, and a double click asks for the
// end of the simulation before the icon can be edited.
TEST_F(FrameSimulationTest, ClickAndF9SetABreakpointWhereGoHalts) {
    Start();
    std::vector<KVCommand*> icons;
    for (int i = 0; i < 4; ++i)
        icons.push_back(doc().GetMainMacro()->InsertAtEnd(named_calculation("x = x + 1", "c" + std::to_string(i))));
    CKelvarView* view = active_view();
    ASSERT_NE(view, nullptr);
    settle();
    view->GetFlowline()->place(KVFlowline::VIEW_ORIGIN.x, KVFlowline::VIEW_ORIGIN.y);
    const KVRect body = icons[2]->GetIconRect();
    view->CentreOnLogical((body.left + body.right) / 2, (body.top + body.bottom) / 2);
    const QPoint at = view->LogicalToDevice({(body.left + body.right) / 2, (body.top + body.bottom) / 2});
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(icons[2]->IsSelected());
    QTest::keyClick(view, Qt::Key_F9);
    ASSERT_TRUE(icons[2]->HasBreakpoint());

    QTest::keyClick(view, Qt::Key_F5);
    ASSERT_TRUE(RunUntil([&] { return control().IsSimulationHalted(); }));
    EXPECT_EQ(simulation().current_icon(), icons[2]);
    EXPECT_EQ(x(), 2);

    QTest::keyClick(view, Qt::Key_F9);
    EXPECT_FALSE(icons[2]->HasBreakpoint());
    QTest::keyClick(view, Qt::Key_F9);
    EXPECT_TRUE(icons[2]->HasBreakpoint());

    shown.clear();
    dialogs_run.clear();
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Simulation must be stopped before icons can be edited.");
    EXPECT_TRUE(dialogs_run.empty()) << dialogs_run.front();
    ASSERT_TRUE(frame().Execute(tessarin::ID_SIM_STOP));
}

// The seconds countdown of a delay icon: its Pause halts the simulation on
// the next icon, its Stop ends it, and neither lets the next icon run.
TEST_F(FrameSimulationTest, DelayCountdownPauseAndStopReachTheRunningSimulation) {
    Start();
    auto wait = delay("20", false);
    wait->SetLabel("wait");
    doc().GetMainMacro()->InsertAtEnd(std::move(wait));
    KVCommand* after = doc().GetMainMacro()->InsertAtEnd(named_calculation("x = 9", "after"));
    doc().set_speed_index(6);
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stop" : "pause");
        bool opened = false;
        simulation().Wait().on_open = [stop, &opened](CSimDelayDialog& dialog) {
            opened = true;
            EXPECT_TRUE(dialog.pause_button()->isVisibleTo(&dialog));
            QPushButton* button = stop ? dialog.stop_button() : dialog.pause_button();
            QTimer::singleShot(0, button, [button] { button->click(); });
        };
        ASSERT_TRUE(frame().Execute(tessarin::ID_SIM_RUN));
        ASSERT_TRUE(RunUntil([&] { return !control().IsSimulating() || control().IsSimulationHalted(); }));
        EXPECT_TRUE(opened);
        if (stop) {
            EXPECT_FALSE(control().IsSimulating());
        } else {
            EXPECT_TRUE(control().IsSimulationHalted());
            EXPECT_EQ(simulation().current_icon(), after);
            ASSERT_TRUE(frame().Execute(tessarin::ID_SIM_STOP));
        }
        EXPECT_EQ(x(), 0);
    }
    simulation().Wait().on_open = {};
}

// The PIC window has the size of the chip's drawing, which shows no pin
// states before the simulation, and then the levels an output icon set.
TEST_F(FrameSimulationTest, PicWindowHasTheChipsSizeAndItsPinsFollowAnOutputIcon) {
    Start();
    doc().GetMainMacro()->InsertAtEnd(output(1, WHOLE, "255"));
    const KVCommand* second = doc().GetMainMacro()->InsertAtEnd(output(1, WHOLE, "0"));
    ASSERT_NE(frame().get_pic_window(), nullptr);
    PicWindow& pic = *frame().get_pic_window();
    ASSERT_TRUE(frame().IsPicWindowVisible());
    const KVDevice& device = *doc().GetDevice();
    EXPECT_EQ(pic.size(), GetChipSize(device).size());
    const QPoint rb0 = pin_stub_origin(device, 5) + QPoint(5, 5);  // pin 6, RB0

    EXPECT_EQ(pic.grab().toImage().pixelColor(rb0), QColor(Qt::white));
    for (int i = 0; i < 5 && simulation().current_icon() != second; ++i)
        ASSERT_TRUE(frame().Execute(tessarin::ID_SIM_STEP_INTO));
    ASSERT_EQ(simulation().current_icon(), second);  // port B = 255 has run
    EXPECT_EQ(pic.grab().toImage().pixelColor(rb0), QColor(255, 0, 0));
    save_picture(pic, "pic_window");
    ASSERT_TRUE(frame().Execute(tessarin::ID_SIM_STEP_INTO));  // port B = 0 has run
    EXPECT_EQ(pic.grab().toImage().pixelColor(rb0), QColor(0, 0, 255));
    ASSERT_TRUE(frame().Execute(tessarin::ID_SIM_STOP));
}

}  // namespace
