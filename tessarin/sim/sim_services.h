// What the simulator reaches outside the model: the windows it keeps up to
// date, the real-time waits of the delay icon, the one-shot timer that paces
// free running and the queue through which the timer's ticks and the
// countdown's commands arrive. The program's windows implement them with a
// real timer and dialogs; tests implement them with fakes that record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class KVAnalogueChannels;
class KVCommand;
class KVFlowline;

// The screens of a simulation. Every call has a default that does nothing.
class KVSimObserver {
public:
    virtual ~KVSimObserver() = default;
    // The icon's current mark changed; its view repaints.
    virtual void icon_highlighted(KVCommand& /*icon*/, bool /*current*/) {}
    // The view of the macro comes to the front (opened when needed), scrolled
    // to the icon when one is given.
    virtual void ShowMacro(const KVFlowline& /*macro*/, const KVCommand* /*icon*/) {}
    // The call stack window: the current macro, then the stacked macros,
    // most recent first.
    virtual void call_stack_changed(const std::vector<std::string>& /*names*/) {}
    // The variables window re-reads the values.
    virtual void variables_changed() {}
    // The chip window redraws the pin states.
    virtual void chip_changed() {}
    // The analogue inputs window shows the channels.
    virtual void analogue_changed(const KVAnalogueChannels& /*channels*/) {}

    // The simulation windows of the control.
    enum Window { CallStackWindow, VariablesWindow, AnalogueWindow };
    virtual void show_window(Window /*window*/, bool /*show*/) {}
    // Available windows show their values; unavailable ones say so in their
    // titles ("Call Stack - Unavailable", "Variables - Unavailable").
    virtual void set_windows_available(bool /*available*/) {}
    // The chip's time since the simulation started, in seconds: a few times
    // a second while it runs, and where it halts or ends.
    virtual void simulated_time_changed(double /*seconds*/) {}
};

// How the delay icon's countdown of seconds ended.
enum class DelayEnd { Finished, Pause, Stop };

// The delay icon's waits.
class KVSimWait {
public:
    virtual ~KVSimWait() = default;
    // Blocks for the time.
    virtual void wait_milliseconds(std::uint32_t milliseconds) = 0;
    // The countdown of seconds (Continue ends it early; Pause and Stop, which
    // are offered only while running, also pause or stop the simulation).
    virtual DelayEnd wait_seconds(std::uint32_t seconds, bool running) = 0;
};

// Waits with the platform's sleep; the seconds countdown runs to its end.
class SleepingWait : public KVSimWait {
public:
    void wait_milliseconds(std::uint32_t milliseconds) override;
    DelayEnd wait_seconds(std::uint32_t seconds, bool running) override;
};

// The messages posted to the simulation control.
enum class SimMessage { Tick, Pause, Stop };

// The queue of the user-interface thread as far as the simulation uses it.
class KVSimQueue {
public:
    virtual ~KVSimQueue() = default;
    // timer: the id of the timer whose tick it is (0 for the commands).
    virtual void Post(SimMessage message, std::uint32_t timer = 0) = 0;
    // Removes every posted tick not yet handled.
    virtual void remove_ticks() = 0;
};

// A one-shot timer service with its clock. When an armed timer fires it
// posts SimMessage::Tick with its id to the queue it was made with and
// disarms itself.
class KVSimTimer {
public:
    virtual ~KVSimTimer() = default;
    // The time now, in microseconds from a start of the service's own; the
    // simulation holds its simulated time to it.
    virtual std::int64_t now_microseconds() const = 0;
    // The smallest and largest periods the service supports, in ms.
    virtual std::uint32_t smallest_period() const = 0;
    virtual std::uint32_t largest_period() const = 0;
    // Raises (and later restores) the service's resolution for a simulation.
    virtual void begin_period(std::uint32_t resolution) = 0;
    virtual void end_period(std::uint32_t resolution) = 0;
    // Arms a timer firing once after the delay (0: as soon as the messages
    // waiting have been handled); its id, 0 when it could not be armed.
    virtual std::uint32_t arm(std::uint32_t delay, std::uint32_t resolution) = 0;
    virtual void Kill(std::uint32_t id) = 0;
};
