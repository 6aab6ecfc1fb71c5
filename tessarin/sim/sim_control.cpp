#include "tessarin/sim/sim_control.h"

#include "tessarin/document/document.h"
#include "tessarin/document/requests.h"
#include "tessarin/sim/pin_exchange.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace {

// The step rates per second of the speed indexes 1 to 6, as the clock
// speed dialog offers them.
constexpr const char* STEP_RATES[KVSimControl::SPEED_COUNT] = {"", "0.25", "0.5", "1", "2", "5", "10"};

constexpr std::array<KVSimObserver::Window, 3> ALL_WINDOWS = {
    KVSimObserver::CallStackWindow, KVSimObserver::VariablesWindow, KVSimObserver::AnalogueWindow};

// Calls the member on every available component.
template <class Member>
void for_each_component(const CKelvarDoc& document, Member member, const char* name) {
    for (const auto& entry : document.get_components()) {
        if (entry->is_available()) check_component_result((entry->get_component()->*member)(), *entry, name);
    }
}

}  // namespace

std::uint32_t KVSimControl::step_rate_delay(int speed) {
    if (speed < 1 || speed >= SPEED_COUNT) return 0;
    return static_cast<std::uint32_t>(1000.0 / std::stod(STEP_RATES[speed]));
}

KVSimControl::KVSimControl(CKelvarDoc& document, KVSimTimer& timer, KVSimQueue& queue, KVSimWait& wait,
                           KVSimObserver* observer)
    : m_document(document), m_timer(timer), m_queue(queue), m_wait(wait), m_observer(observer) {}

KVSimControl::~KVSimControl() { EndSimulation(); }

bool KVSimControl::BeginSimulation(bool halted) {
    if (IsSimulating()) return true;
    if (!m_document.CheckConnectionPoints()) return false;
    // What Compile would refuse (a variable the flowchart lacks, a line the
    // C compiler cannot take) is not simulated either: the chip could never
    // run it.
    if (!m_document.check_compile_problems(CKelvarDoc::RefusedRun::Simulation)) return false;
    KVDevice* device = m_document.GetDevice();
    if (device == nullptr) {
        Requests().Message("The flowchart has no target chip to simulate; choose one with Target PIC first.",
                           RequestIcon::Exclamation);
        return false;
    }
    std::string warning;
    if (!m_document.CheckComponentPins(warning)) Requests().Message(warning, RequestIcon::Exclamation);
    m_document.ClearMacroSelections();
    try {
        m_engine = std::make_unique<KVSimEngine>(m_document, m_observer, &m_wait);
        m_engine->set_break(halted);
        device->set_simulated_clock(m_document.get_clock());
        device->SimulationStarted();
        m_document.pass_settings_to_components();
        for_each_component(m_document, &tessarin::ITessarinComponent::StartSimulation, "StartSimulation");
    } catch (const ComponentError& error) {
        m_engine.reset();
        device->SimulationStopped();
        Requests().Message(error.what(), RequestIcon::Exclamation);
        return false;
    }
    for (const auto& macro : m_document.get_macros()) macro->ResetSimulation();

    for (const auto window : {KVSimObserver::VariablesWindow, KVSimObserver::CallStackWindow}) {
        if (m_remembered[window]) show_window(window, true);
    }
    set_windows_available(true);

    m_timer_resolution = std::min(std::max<std::uint32_t>(m_timer.smallest_period(), 1), m_timer.largest_period());
    m_timer.begin_period(m_timer_resolution);
    m_timer_id = 0;
    m_wait_seconds = 0;
    m_step_waits = {};
    report_time(true);
    return true;
}

double KVSimControl::simulated_seconds() const {
    const KVDevice* device = m_document.GetDevice();
    double seconds = m_wait_seconds;
    // Without a clock (0 Hz is a clock the dialog takes) the cycles take no
    // time; the waits still do.
    if (device != nullptr && m_document.get_clock() > 0)
        seconds += static_cast<double>(device->get_cycles()) * device->get_clock_divider() / m_document.get_clock();
    return seconds;
}

void KVSimControl::start_pacing(std::int64_t wall) {
    m_pace_wall = wall;
    m_pace_simulated = simulated_seconds();
    m_catch_up_due = wall;
}

void KVSimControl::count_step(std::int64_t now, double simulated_before) {
    const double taken = std::max(simulated_seconds() - simulated_before, 0.0);
    m_catch_up_due = std::max(m_catch_up_due, now) + std::llround(taken * 1e6 / CATCH_UP_RATE);
}

std::int64_t KVSimControl::pace_wait(std::int64_t now) {
    const std::int64_t due = m_pace_wall + std::llround((simulated_seconds() - m_pace_simulated) * 1e6);
    if (due - now > early_window()) return due - now;
    if (due >= now) return 0;
    if (now - due > CATCH_UP_LIMIT_US) start_pacing(now);
    return 0;
}

std::int64_t KVSimControl::early_window() const {
    return std::min((static_cast<std::int64_t>(m_timer_resolution) * 1000 + m_wake_late) / 2, EARLY_LIMIT_US);
}

void KVSimControl::measure_wake(std::int64_t now) {
    const std::int64_t late = std::clamp<std::int64_t>(
        now - m_armed_at - static_cast<std::int64_t>(m_timer_delay) * 1000, 0, 2 * EARLY_LIMIT_US);
    // Quick to follow a host that turns busy, slow to forget it.
    m_wake_late += (late - m_wake_late) / (late > m_wake_late ? 2 : 8);
}

void KVSimControl::report_time(bool always) {
    if (m_observer == nullptr) return;
    const std::int64_t now = m_timer.now_microseconds();
    if (!always && now - m_time_reported < TIME_REPORT_US) return;
    m_time_reported = now;
    // Running free, a step that takes time (a delay) has its time counted at
    // once: the screens show as much of it as the wall clock has passed.
    double seconds = simulated_seconds();
    if (m_engine && m_engine->is_running_free() && !m_engine->is_break())
        seconds = std::min(seconds, m_pace_simulated + static_cast<double>(now - m_pace_wall) / 1e6);
    m_observer->simulated_time_changed(seconds);
}

void KVSimControl::EndSimulation() {
    if (!IsSimulating()) return;
    report_time(true);
    kill_timer();
    m_timer.end_period(m_timer_resolution);
    m_queue.remove_ticks();
    try {
        for_each_component(m_document, &tessarin::ITessarinComponent::StopSimulation, "StopSimulation");
    } catch (const ComponentError& error) {
        // The simulation ends all the same.
        Requests().Message(error.what(), RequestIcon::Exclamation);
    }
    m_document.GetDevice()->SimulationStopped();
    if (m_observer) m_observer->chip_changed();
    for (const auto& macro : m_document.get_macros()) macro->FinishSimulation();
    m_engine->set_running_free(false);
    m_engine->set_break(true);
    m_engine.reset();
    for (const auto window : ALL_WINDOWS) {
        m_visible[window] = false;
        if (m_observer) m_observer->show_window(window, false);
    }
}

bool KVSimControl::StepOnce() {
    if (!IsSimulating()) return false;
    m_command_posted = false;
    const double simulated_before = simulated_seconds();
    bool more = true;
    try {
        more = m_engine->EngineStep();
    } catch (const ComponentError& error) {
        m_engine->take_waits();
        halt_on_error(error);
        return true;
    }
    // A wait longer than the cycles the step took (a clock too slow to count
    // a millisecond) lasts as long as it asked.
    m_step_waits = m_engine->take_waits();
    const double waited = m_step_waits.milliseconds / 1000.0;
    const double counted = simulated_seconds() - simulated_before;
    if (waited > counted) m_wait_seconds += waited - counted;
    if (!more) {
        EndSimulation();
        Requests().Message(SIMULATION_COMPLETE, RequestIcon::Information);
        return false;
    }
    // The delay's countdown asked for Pause or Stop: they come as commands.
    switch (m_engine->take_delay_end()) {
    case DelayEnd::Pause:
        m_queue.Post(SimMessage::Pause);
        m_command_posted = true;
        break;
    case DelayEnd::Stop:
        m_queue.Post(SimMessage::Stop);
        m_command_posted = true;
        break;
    case DelayEnd::Finished: break;
    }
    return true;
}

void KVSimControl::SimulationTick(std::uint32_t timer) {
    if (!IsSimulating()) return;
    // A tick of a timer killed earlier (by Pause) while a newer one is armed
    // would arm a second timer; the armed one's own tick comes later.
    if (m_timer_id != 0 && timer != m_timer_id) return;
    m_timer_id = 0;
    m_command_posted = false;
    const std::int64_t woken = m_timer.now_microseconds();
    if (m_engine->is_running_free()) measure_wake(woken);
    const std::int64_t slice_end = woken + RUN_SLICE_US;
    for (int steps = 0;; ++steps) {
        const bool running_free = m_engine->is_running_free();
        std::int64_t now = 0;
        double simulated_before = 0;
        if (running_free) {
            // The next step waits for its time; the screens are told the
            // time meanwhile, at least every TIME_REPORT_US.
            now = m_timer.now_microseconds();
            const std::int64_t wait = pace_wait(now);
            simulated_before = simulated_seconds();
            const bool too_fast = wait == 0 && catching_up_too_fast(now);
            if (wait > 0 || too_fast || now >= slice_end || m_command_posted || steps >= MAX_STEPS_PER_TICK) {
                report_time(false);
                if (wait > 0) {
                    // The whole milliseconds nearest the step's time, less
                    // the host's lateness, no shorter than the timer can.
                    const std::int64_t milliseconds =
                        std::max<std::int64_t>(std::min(wait, TIME_REPORT_US) - m_wake_late + 500, 0) / 1000;
                    m_timer_delay = std::max(m_timer_resolution, static_cast<std::uint32_t>(milliseconds));
                } else {
                    // A run catching up lets the wall clock pass for the
                    // timer's period, after which the catch-up rate lets it
                    // run that many periods of the chip's time at one go: an
                    // event-loop turn for every few steps would cost a busy
                    // machine more than the steps. A run that only gives the
                    // program its turn goes on as soon as the program has
                    // had it.
                    m_timer_delay = too_fast ? m_timer_resolution : 0;
                }
                arm_timer();
                return;
            }
        }
        // The delay icons' milliseconds are waited for by the timer.
        m_engine->set_waits_deferred(true);
        const bool more = StepOnce();
        if (!more || !IsSimulating()) return;
        m_engine->set_waits_deferred(false);
        if (running_free) count_step(now, simulated_before);
        if (m_engine->is_break()) {
            // A halt (a breakpoint, the end of a step over) is there to be
            // looked at, as a pause is: the windows that a free run made
            // unavailable show their values again.
            set_windows_available(true);
            m_engine->RefreshVariables();
            m_engine->RefreshCallStack();
            m_engine->RefreshChip();
            report_time(true);
            return;
        }
        if (!m_engine->is_running_free()) {
            m_timer_delay = step_rate_delay(m_document.get_speed_index());
            if (m_timer_delay == 0) m_timer_delay = m_timer_resolution;
            m_timer_delay += m_step_waits.milliseconds;
            report_time(true);
            arm_timer();
            return;
        }
        // The countdown of seconds stood for the time it showed, or less when
        // the user went on: the run keeps pace from now. Its Pause or Stop
        // is handled before any further step.
        if (m_step_waits.countdown) start_pacing(m_timer.now_microseconds());
    }
}

void KVSimControl::handle_message(SimMessage message, std::uint32_t timer) {
    switch (message) {
    case SimMessage::Tick: SimulationTick(timer); break;
    case SimMessage::Pause:
        if (IsSimulating()) OnSimPause();
        break;
    case SimMessage::Stop: OnSimStop(); break;
    }
}

void KVSimControl::SimulationGo() {
    if (m_timer_id != 0) return;
    // The chip runs from the moment Go is taken: what the start costs the
    // program (the checks, the windows shown) delays the first steps, which
    // then catch up as any late step does.
    const std::int64_t taken = m_timer.now_microseconds();
    if (!IsSimulating() && !BeginSimulation(true)) return;
    if (m_document.get_speed_index() == 0) m_engine->set_running_free(true);
    if (m_engine->is_running_free()) {
        m_engine->ClearCurrentHighlight();
        m_engine->set_break(false);
        set_windows_available(false);
        m_timer_delay = m_timer_resolution;
        // The time spent halted does not count.
        start_pacing(taken);
    } else {
        m_engine->set_break(false);
        const std::uint32_t delay = step_rate_delay(m_document.get_speed_index());
        m_timer_delay = delay != 0 ? delay : m_timer_resolution;
    }
    arm_timer();
}

void KVSimControl::OnSimStepInto() {
    if (!IsSimulating()) {
        BeginSimulation(true);
        return;
    }
    StepOnce();
}

void KVSimControl::OnSimStepOver() {
    if (m_timer_id != 0) return;
    if (!IsSimulating()) {
        if (!BeginSimulation(true)) return;
    } else {
        m_engine->RequestStepOver();
        const bool more = StepOnce();
        if (more && IsSimulating() && m_engine->get_step_over_return_icon() != nullptr && !m_engine->is_break())
            SimulationGo();
    }
    if (IsSimulating()) set_windows_available(true);
}

void KVSimControl::OnSimPause() {
    if (!IsSimulating()) return;
    kill_timer();
    m_engine->set_break(true);
    show_halted();
}

void KVSimControl::OnSimStop() { EndSimulation(); }

void KVSimControl::show_halted() {
    m_engine->ShowCurrentIcon();
    set_windows_available(true);
    report_time(true);
    if (m_engine->is_running_free()) {
        m_engine->RefreshVariables();
        m_engine->RefreshCallStack();
        m_engine->RefreshChip();
    }
}

void KVSimControl::halt_on_error(const std::exception& error) {
    kill_timer();
    m_engine->set_break(true);
    Requests().Message(error.what(), RequestIcon::Exclamation);
    show_halted();
}

void KVSimControl::arm_timer() {
    m_armed_at = m_timer.now_microseconds();
    m_timer_id = m_timer.arm(m_timer_delay, m_timer_resolution);
    if (m_timer_id != 0) return;
    m_engine->set_break(true);
    Requests().Message("The simulation timer could not be started (" + std::to_string(m_timer_delay) +
                           " ms); the simulation has halted.",
                       RequestIcon::Exclamation);
    show_halted();
}

void KVSimControl::kill_timer() {
    if (m_timer_id == 0) return;
    m_timer.Kill(m_timer_id);
    m_timer_id = 0;
}

void KVSimControl::show_window(KVSimObserver::Window window, bool show) {
    m_visible[window] = show;
    if (m_observer) m_observer->show_window(window, show);
}

void KVSimControl::set_windows_available(bool available) {
    if (m_observer) m_observer->set_windows_available(available);
}

void KVSimControl::toggle_window(KVSimObserver::Window window) {
    const bool show = !m_visible[window];
    show_window(window, show);
    if (IsSimulating()) m_remembered[window] = show;
    if (show && window == KVSimObserver::VariablesWindow) {
        if (m_engine) m_engine->RefreshVariables();
    }
    if (show && window == KVSimObserver::AnalogueWindow && m_engine) m_engine->RefreshAnalogueInputs();
}

void KVSimControl::OnViewCallStack() { toggle_window(KVSimObserver::CallStackWindow); }

void KVSimControl::OnViewVariables() { toggle_window(KVSimObserver::VariablesWindow); }

void KVSimControl::OnViewAnalogueInputs() { toggle_window(KVSimObserver::AnalogueWindow); }

bool KVSimControl::is_command_enabled(int id) const {
    switch (id) {
    case ID_SIM_RUN:
    case ID_SIM_STEP_INTO:
    case ID_SIM_STEP_OVER: return !IsSimulating() || IsSimulationHalted();
    case ID_SIM_PAUSE: return IsSimulating() && !IsSimulationHalted();
    case ID_SIM_STOP:
    case ID_VIEW_CALL_STACK:
    case ID_VIEW_VARIABLES: return IsSimulating();
    case ID_VIEW_ANALOGUE_INPUTS:
        return IsSimulating() && m_document.GetDevice() != nullptr && m_document.GetDevice()->GetADCCount() > 0;
    default: break;
    }
    // The other commands are not the simulation's to decide.
    return true;
}

bool KVSimControl::is_command_checked(int id) const {
    switch (id) {
    case ID_VIEW_CALL_STACK: return m_remembered[KVSimObserver::CallStackWindow];
    case ID_VIEW_VARIABLES: return m_remembered[KVSimObserver::VariablesWindow];
    case ID_VIEW_ANALOGUE_INPUTS: return m_visible[KVSimObserver::AnalogueWindow];
    default: return false;
    }
}
