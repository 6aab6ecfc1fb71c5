// A flowchart document on a shipped chip for the simulator's tests, fakes of
// the timer, the queue and the waits that record what happens, an observer
// that records the screen updates, a component whose pins and macro calls a
// test scripts, and traces of the engine's steps.
#pragma once

#include "tessarin/document/document.h"
#include "tessarin/document/requests.h"
#include "tessarin/document/terminal_cmd.h"
#include "tessarin/document/tests/fake_component.h"
#include "tessarin/document/tests/icon_fixture.h"
#include "tessarin/sim/sim_control.h"
#include "tessarin/sim/sim_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace sim_test {

using namespace icon_fixture;

// How a trace names an icon: its label, or for a terminal "BEGIN" or "END"
// and its macro.
inline std::string describe(const KVCommand* icon, const std::string& macro) {
    if (icon == nullptr) return "(none)";
    if (const auto* terminal = dynamic_cast<const KVStartStopCmd*>(icon))
        return (terminal->IsBegin() ? "BEGIN " : "END ") + macro;
    return icon->GetLabel();
}

template <class T>
std::unique_ptr<T> named(std::unique_ptr<T> icon, const std::string& label) {
    icon->SetLabel(label);
    return icon;
}

// The screen updates in order.
class RecordingObserver : public KVSimObserver {
public:
    std::vector<std::string> log;
    std::vector<std::string> call_stack;
    std::map<Window, bool> shown;
    bool available = false;

    void icon_highlighted(KVCommand& icon, bool current) override {
        log.push_back((current ? "mark " : "unmark ") + icon.GetLabel());
    }
    void ShowMacro(const KVFlowline& macro, const KVCommand* icon) override {
        log.push_back("show " + macro.GetName() + (icon ? " at " + icon->GetLabel() : std::string()));
    }
    void call_stack_changed(const std::vector<std::string>& names) override {
        call_stack = names;
        log.push_back("call stack");
    }
    void variables_changed() override { log.push_back("variables"); }
    void chip_changed() override { log.push_back("chip"); }
    // Called as a window is shown or hidden (the time it takes, say).
    std::function<void(Window, bool)> on_show_window;
    void show_window(Window window, bool show) override {
        shown[window] = show;
        if (on_show_window) on_show_window(window, show);
    }
    void set_windows_available(bool yes) override { available = yes; }
    std::vector<double> times;  // the simulated times reported
    void simulated_time_changed(double seconds) override { times.push_back(seconds); }
};

// Waits that return at once and record what was asked.
class FakeWait : public KVSimWait {
public:
    std::vector<std::string> log;
    DelayEnd seconds_end = DelayEnd::Finished;
    // Asked during a wait, when set.
    std::function<void()> during;

    void wait_milliseconds(std::uint32_t ms) override {
        log.push_back(std::to_string(ms) + " ms");
        if (during) during();
    }
    DelayEnd wait_seconds(std::uint32_t seconds, bool running) override {
        log.push_back(std::to_string(seconds) + " s" + (running ? " running" : ""));
        if (during) during();
        return seconds_end;
    }
};

class FakeQueue : public KVSimQueue {
public:
    std::deque<std::pair<SimMessage, std::uint32_t>> posted;
    void Post(SimMessage message, std::uint32_t timer) override { posted.emplace_back(message, timer); }
    void remove_ticks() override {
        std::erase_if(posted, [](const auto& m) { return m.first == SimMessage::Tick; });
    }
    // Hands the oldest message to the control; false when there is none.
    bool deliver(KVSimControl& control) {
        if (posted.empty()) return false;
        const auto message = posted.front();
        posted.pop_front();
        control.handle_message(message.first, message.second);
        return true;
    }
};

// A timer service whose clock moves and whose timers fire only when the test
// says so.
class FakeTimer : public KVSimTimer {
public:
    explicit FakeTimer(FakeQueue& queue) : m_queue(queue) {}
    std::uint32_t smallest = 1;
    std::uint32_t largest = 1000000;
    bool refuse = false;
    std::map<std::uint32_t, std::uint32_t> armed;  // id -> delay
    std::size_t most_armed = 0;
    std::vector<std::uint32_t> delays;  // of every timer armed, in order
    std::vector<std::string> periods;
    std::int64_t clock_us = 0;

    std::int64_t now_microseconds() const override { return clock_us; }
    // The armed timer's time to fire, in clock microseconds.
    std::int64_t due() const { return armed.empty() ? -1 : m_armed_at + armed.begin()->second * 1000; }
    std::uint32_t smallest_period() const override { return smallest; }
    std::uint32_t largest_period() const override { return largest; }
    void begin_period(std::uint32_t r) override { periods.push_back("begin " + std::to_string(r)); }
    void end_period(std::uint32_t r) override { periods.push_back("end " + std::to_string(r)); }
    std::uint32_t arm(std::uint32_t delay, std::uint32_t) override {
        if (refuse) return 0;
        armed[++m_next] = delay;
        m_armed_at = clock_us;
        delays.push_back(delay);
        most_armed = std::max(most_armed, armed.size());
        return m_next;
    }
    void Kill(std::uint32_t id) override { armed.erase(id); }
    // The one armed timer fires; false when none is armed.
    bool fire() {
        if (armed.empty()) return false;
        const std::uint32_t id = armed.begin()->first;
        armed.erase(armed.begin());
        m_queue.Post(SimMessage::Tick, id);
        return true;
    }

private:
    FakeQueue& m_queue;
    std::uint32_t m_next = 0;
    std::int64_t m_armed_at = 0;
};

// A component whose pins a test drives and watches.
class PinComponent : public fake::Component {
public:
    PinComponent() : fake::Component(fake::id("{0C0FFEE0-0000-4000-8000-000000000001}")) {}
    std::vector<std::int32_t> directions;  // per pin; ioOutput when missing
    std::vector<std::int32_t> levels;      // what SimReadPins answers
    std::vector<double> values;            // what an analogue one answers
    std::vector<std::string> events;       // "start" and "stop"
    std::vector<std::vector<std::int32_t>> written;
    std::vector<std::vector<std::uint8_t>> calls;  // parameters of each macro call
    std::int32_t call_cycles = 0;
    std::uint8_t call_result = 0;
    std::vector<std::int32_t> call_affects;  // pins a call changes (and their new levels in levels)
    std::vector<std::int32_t> call_levels;
    tessarin::HRESULT call_failure = tessarin::S_OK;
    tessarin::HRESULT start_failure = tessarin::S_OK;
    tessarin::HRESULT stop_failure = tessarin::S_OK;
    // Called before each SimReadPins (a test changes levels per step).
    std::function<void(PinComponent&)> before_read;

    tessarin::HRESULT get_SimIODirection(std::int32_t id, std::int32_t* v) override {
        if (id < 0 || id >= static_cast<std::int32_t>(pins.size())) return tessarin::E_INVALIDARG;
        *v = static_cast<std::size_t>(id) < directions.size() ? directions[static_cast<std::size_t>(id)]
                                                              : tessarin::ioOutput;
        return tessarin::S_OK;
    }
    tessarin::HRESULT StartSimulation() override {
        events.push_back("start");
        return start_failure;
    }
    tessarin::HRESULT StopSimulation() override {
        events.push_back("stop");
        return stop_failure;
    }
    tessarin::HRESULT SimReadPins(tessarin::Variant* v) override {
        if (before_read) before_read(*this);
        if (analogue) {
            *v = tessarin::Variant::reals(values);
            return tessarin::S_OK;
        }
        std::vector<std::int32_t> out = levels;
        out.resize(pins.size(), 0);
        *v = tessarin::Variant::bools(out);
        return tessarin::S_OK;
    }
    tessarin::HRESULT SimWritePins(const tessarin::Variant& pin_levels) override {
        written.push_back(pin_levels.as_longs());
        return tessarin::S_OK;
    }
    tessarin::HRESULT SimMacroCall(std::int32_t, const tessarin::Variant& params, std::uint8_t* result,
                                   tessarin::Variant* affected, std::int32_t* cycles) override {
        if (tessarin::Failed(call_failure)) return call_failure;
        calls.push_back(params.as_bytes());
        *result = call_result;
        *cycles = call_cycles;
        if (!call_affects.empty()) {
            *affected = tessarin::Variant::longs(call_affects);
            levels = call_levels;
        }
        return tessarin::S_OK;
    }
};

// A document on the chip with the fixture's variables and the four macros.
class SimDocument {
public:
    explicit SimDocument(const std::string& chip = "16F84") {
        requests.target_answers.push_back(chip);
        doc = std::make_unique<CKelvarDoc>(ZEK_BIN_DIR);
        EXPECT_TRUE(doc->OnNewDocument());
        EXPECT_NE(doc->GetDevice(), nullptr) << chip;
        doc->set_clock(4000000);
        for (const std::string& name : variable_names()) doc->get_variables().AddVariable(name);
        requests.log.clear();
        requests.messages.clear();
    }

    KVFlowline& main() { return *doc->GetMainMacro(); }
    KVFlowline& macro(const std::string& name) {
        KVFlowline* found = doc->FindMacro(name);
        if (found == nullptr) found = doc->AddMacro(name, "");
        return *found;
    }
    // Appends the icon to the flowline and answers it.
    template <class T>
    T* add(KVFlowline& flowline, std::unique_ptr<T> icon) {
        T* raw = icon.get();
        flowline.InsertAtEnd(std::move(icon));
        return raw;
    }
    PinComponent* attach(const std::string& type, int instance, std::vector<fake::Pin> pins) {
        auto component = std::make_unique<PinComponent>();
        component->pins = std::move(pins);
        PinComponent* raw = component.get();
        fake::attach(*doc, std::move(component), type, instance);
        return raw;
    }
    std::uint8_t value(const std::string& name) const { return doc->get_variables().GetVariableValue(name); }

    RecordingRequests requests;
    std::unique_ptr<CKelvarDoc> doc;
};

// Steps the engine and writes "<icon>:<cycles>" for each step until the
// program ends or the limit; "end" when it ended.
inline std::vector<std::string> trace(KVSimEngine& engine, int limit = 200) {
    std::vector<std::string> out;
    KVDevice& device = *engine.GetDocument().GetDevice();
    for (int i = 0; i < limit; ++i) {
        const std::string icon = describe(engine.get_current_icon(), engine.get_macro_name());
        const std::int64_t before = device.get_cycles();
        const bool more = engine.EngineStep();
        out.push_back(icon + ":" + std::to_string(device.get_cycles() - before));
        if (!more) {
            out.push_back("end");
            break;
        }
    }
    return out;
}

// An engine on a running device, as the control starts one.
struct Stepper {
    explicit Stepper(SimDocument& d, KVSimObserver* observer = nullptr, KVSimWait* wait = nullptr) : doc(*d.doc) {
        doc.GetDevice()->SimulationStarted();
        for (const auto& macro : doc.get_macros()) macro->ResetSimulation();
        engine = std::make_unique<KVSimEngine>(doc, observer, wait);
    }
    CKelvarDoc& doc;
    std::unique_ptr<KVSimEngine> engine;
};

}  // namespace sim_test
