// KVSimControl: the document's side of a simulation. It starts and ends the
// simulation (engine, device, components, windows, timer resolution), runs
// the Run menu's commands (Go, Step Into, Step Over, Pause, Stop), paces free
// running with a one-shot timer whose ticks arrive through the queue, and
// answers which commands are enabled.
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

    // The keys of the Run commands, handled before normal key processing
    // while simulating: F8 Step Into, Shift+F8 Step Over, F5 Go (without
    // Ctrl). True when the key was used; while a delay icon waits the keys
    // go on to normal processing.
    static constexpr int KEY_F5 = 0x74;
    static constexpr int KEY_F8 = 0x77;
    bool pre_translate_key(int key, bool shift, bool control);

    bool is_command_enabled(int id) const;
    bool is_command_checked(int id) const;

    bool IsSimulating() const { return m_engine != nullptr; }
    bool IsSimulationHalted() const { return m_engine && m_engine->is_break(); }
    // A delay icon is waiting: the keys F5, F8 and Shift+F8 then go on to
    // normal processing instead of running the commands.
    bool is_delay_running() const { return m_engine && m_engine->is_delay_running(); }
    KVSimEngine* get_engine() const { return m_engine.get(); }
    std::uint32_t get_timer_id() const { return m_timer_id; }
    bool is_window_remembered(KVSimObserver::Window window) const { return m_remembered[window]; }
    void set_window_remembered(KVSimObserver::Window window, bool shown) { m_remembered[window] = shown; }

private:
    void arm_timer();
    void kill_timer();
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
    std::array<bool, 3> m_visible{};
    std::array<bool, 3> m_remembered{};
};
