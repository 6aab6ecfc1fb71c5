// KVSimControl: the document's side of a simulation. It starts and ends the
// simulation (engine, device, components, windows, timer resolution), runs
// the Run menu's commands (Go, Step Into, Step Over, Pause, Stop), paces the
// run with a one-shot timer whose ticks arrive through the queue, and
// answers which commands are enabled.
//
// At the step rates (0.25 to 10 steps a second) a tick runs one step, and the
// next comes after the rate's delay and the milliseconds a delay icon of the
// step asked for. Running free (the fastest speed, a macro stepped over) the
// steps keep the chip's time, which runs from the moment Go is taken: a step
// runs at the tick nearest the simulated time at which it starts (the
// instruction cycles so far at the document's clock). The ticks come a
// timer's period apart and as late as the host wakes the program (measured
// as the run goes, EARLY_LIMIT_US at most), so a step runs no more than half
// of that early: waiting for the next tick would make every step up to a
// period late, and on a busy machine the chart would end as late as the
// last wake. As many steps as have come due run in one tick, for a few
// milliseconds at most, so that keys and repaints are handled between them.
// A delay icon thus takes its time without holding the program up, and a key
// pressed meanwhile reaches the components when the chip would see it. A
// host that falls behind (a busy machine, a late timer) catches up, but the
// chip's time then runs at most CATCH_UP_RATE times as fast as the wall
// clock's, so that a delay of the program never passes in less than its
// share of its time (a key held for a delay is not read as many presses).
// When the host falls behind by more than CATCH_UP_LIMIT_US (a stall) the
// simulated time goes on from there instead of hurrying to make up the
// difference.
//
// At most one timer is armed at a time: Go and Step Over are ignored while
// one is armed, and a tick re-arms only after its own timer has fired and
// only when the step left the engine running.
#pragma once

#include "tessarin/sim/sim_commands.h"
#include "tessarin/sim/sim_engine.h"
#include "tessarin/sim/sim_services.h"

#include <array>
#include <cstdint>
#include <memory>

class CKelvarDoc;

inline constexpr const char* SIMULATION_COMPLETE = "Simulation complete.";

class KVSimControl {
public:
    // The fastest speed, then the step rates "0.25" to "10" per second.
    static constexpr int SPEED_COUNT = 7;
    // How far behind the wall clock a free run may fall and still catch up,
    // how many times as fast as the wall clock the chip's time then runs at
    // most, and how far (in the wall clock's time) a catching-up run may go
    // beyond that rate at one go, besides a share of the host's lateness at
    // that rate (a tick that comes late has that much more of the chip's
    // time due at once), CATCH_UP_MOST_BURST_US in all at most.
    static constexpr std::int64_t CATCH_UP_LIMIT_US = 250000;
    static constexpr std::int64_t CATCH_UP_RATE = 4;
    static constexpr std::int64_t CATCH_UP_BURST_US = 1000;
    // The most a free run's step may start before its time, however late the
    // host wakes the program; a wake later than twice that (a stall) counts
    // as that late in the measure of the host's wakes.
    static constexpr std::int64_t EARLY_LIMIT_US = 8000;
    static constexpr std::int64_t CATCH_UP_MOST_BURST_US = CATCH_UP_BURST_US + 2 * EARLY_LIMIT_US / CATCH_UP_RATE;
    // The longest a tick runs steps before the program has its turn, and the
    // most steps it runs (steps that take the chip no time come due at once).
    static constexpr std::int64_t RUN_SLICE_US = 4000;
    static constexpr int MAX_STEPS_PER_TICK = 10000;
    // How often a free run reports its simulated time.
    static constexpr std::int64_t TIME_REPORT_US = 100000;
    // The delay between timed steps at a speed index: 1000 ms divided by the
    // step rate, whole milliseconds; 0 for the fastest speed (and for an
    // index outside 1 to 6, which runs at the fastest speed).
    static std::uint32_t step_rate_delay(int speed);

    KVSimControl(CKelvarDoc& document, KVSimTimer& timer, KVSimQueue& queue, KVSimWait& wait,
                 KVSimObserver* observer = nullptr);
    // Ends a simulation still in progress.
    ~KVSimControl();
    KVSimControl(const KVSimControl&) = delete;
    KVSimControl& operator=(const KVSimControl&) = delete;

    // Starts a simulation standing on "Main"'s begin terminal; false (nothing
    // started) when the connection points are wrong (the document said why),
    // when there is no chip or when a component fails to start.
    bool BeginSimulation(bool halted);
    void EndSimulation();
    // One step; at the end of "Main" the simulation ends with
    // "Simulation complete." and the answer is false. A failing component
    // halts the simulation with a message naming it.
    bool StepOnce();
    // The tick of the timer with the id.
    void SimulationTick(std::uint32_t timer);
    // A message from the queue.
    void handle_message(SimMessage message, std::uint32_t timer = 0);

    void SimulationGo();
    void OnSimStepInto();
    void OnSimStepOver();
    void OnSimPause();
    void OnSimStop();
    void OnViewCallStack();
    void OnViewVariables();
    void OnViewAnalogueInputs();

    bool is_command_enabled(int id) const;
    bool is_command_checked(int id) const;

    bool IsSimulating() const { return m_engine != nullptr; }
    bool IsSimulationHalted() const { return m_engine && m_engine->is_break(); }
    // A delay icon is waiting: the keys F5, F8 and Shift+F8 then go on to
    // normal processing instead of running the commands.
    bool is_delay_running() const { return m_engine && m_engine->is_delay_running(); }
    KVSimEngine* get_engine() const { return m_engine.get(); }
    std::uint32_t get_timer_id() const { return m_timer_id; }
    // The chip's time since the simulation started, in seconds: the
    // instruction cycles at the document's clock, and the waits of delay
    // icons where they are longer than their cycles.
    double simulated_seconds() const;
    bool is_window_remembered(KVSimObserver::Window window) const { return m_remembered[window]; }
    void set_window_remembered(KVSimObserver::Window window, bool shown) { m_remembered[window] = shown; }

private:
    void arm_timer();
    void kill_timer();
    // The simulated time now, and the wall-clock time from which a free run
    // keeps pace with it.
    void start_pacing(std::int64_t wall);
    // Microseconds until the next step of a free run may start; 0 when it
    // is due or comes due within early_window() (a run fallen behind too far
    // starts pacing again from now).
    std::int64_t pace_wait(std::int64_t now);
    // How early a step may start: half the time from one tick to the next
    // (the timer's period and the host's lateness), EARLY_LIMIT_US at most.
    std::int64_t early_window() const;
    // Measures how late the armed timer's tick came.
    void measure_wake(std::int64_t now);
    // Whether a run that has fallen behind must let the wall clock pass
    // before its next step, to catch up no faster than CATCH_UP_RATE.
    bool catching_up_too_fast(std::int64_t now) const {
        return m_catch_up_due > now + CATCH_UP_BURST_US + m_wake_late / CATCH_UP_RATE;
    }
    // Counts the chip's time a step of a free run took, which started at now.
    void count_step(std::int64_t now, double simulated_before);
    // Tells the screens the simulated time; while running, only when the last
    // report is TIME_REPORT_US old.
    void report_time(bool always);
    // Halted: the screens show where the engine stands.
    void show_halted();
    void show_window(KVSimObserver::Window window, bool show);
    void set_windows_available(bool available);
    void toggle_window(KVSimObserver::Window window);
    // Reports a failing component and halts; no timer stays armed.
    void halt_on_error(const std::exception& error);

    CKelvarDoc& m_document;
    KVSimTimer& m_timer;
    KVSimQueue& m_queue;
    KVSimWait& m_wait;
    KVSimObserver* m_observer;
    std::unique_ptr<KVSimEngine> m_engine;
    std::uint32_t m_timer_delay = 0;
    std::uint32_t m_timer_resolution = 1;
    std::uint32_t m_timer_id = 0;
    // The last step's waits, and the time they took beyond their cycles.
    KVStepWaits m_step_waits;
    double m_wait_seconds = 0;
    std::int64_t m_pace_wall = 0;
    double m_pace_simulated = 0;
    // The wall-clock time before which the steps run so far, taken at
    // CATCH_UP_RATE, have not passed.
    std::int64_t m_catch_up_due = 0;
    std::int64_t m_time_reported = 0;
    // When the timer was last armed, and how late its ticks come (a running
    // average, in microseconds, kept from one run to the next).
    std::int64_t m_armed_at = 0;
    std::int64_t m_wake_late = 0;
    bool m_command_posted = false;  // by the last step (the countdown's Pause or Stop)
    std::array<bool, 3> m_visible{};
    std::array<bool, 3> m_remembered{};
};
