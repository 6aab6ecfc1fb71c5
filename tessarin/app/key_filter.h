// The keys that drive a simulation from any window: while the document
// simulates, digit keys go to the components (one key-down and one key-up per
// press, never the repeats), and the keys of the command rows of Go, Step Into
// and Step Over (F5, F8 and Shift+F8) run, step into and step over. While a
// simulated delay runs the function keys take their normal path.
#pragma once

#include "tessarin/app/command_table.h"

#include <cstdint>
#include <span>

namespace tessarin {

// Virtual key numbers the filter knows.
inline constexpr int VK_DIGIT_0 = 48;
inline constexpr int VK_DIGIT_9 = 57;
inline constexpr int VK_NUMPAD_0 = 96;
inline constexpr int VK_NUMPAD_9 = 105;
// F1 to F24 are VK_F1 + 0 to VK_F1 + 23.
inline constexpr int VK_F1 = 0x70;
inline constexpr int VK_F24 = 0x87;
// The key flags' previous-key-state bit: set on an automatic repeat, on the
// key-down and on the key-up that comes right before it (a window system that
// repeats a held key with release-and-press pairs marks both).
inline constexpr std::uint32_t KEY_FLAG_REPEAT = 1u << 30;

// What the filter needs of the simulating document.
class SimulationKeys {
public:
    virtual ~SimulationKeys() = default;
    virtual bool IsSimulating() const = 0;
    // A simulated delay is running (its dialog is up).
    virtual bool is_in_delay() const = 0;
    // The one-shot step timer is armed: the program runs freely.
    virtual bool is_timer_armed() const = 0;
    virtual void ForwardKeyDown(int virtual_key, std::uint32_t flags) = 0;
    virtual void ForwardKeyUp(int virtual_key, std::uint32_t flags) = 0;
    virtual void SimulationGo() = 0;
    virtual void simulation_step_into() = 0;
    virtual void simulation_step_over() = 0;
};

struct KeyMessage {
    bool down = true;
    int virtual_key = 0;
    std::uint32_t flags = 0;
    bool shift = false;
    bool ctrl = false;
};

// Applies the filter; true when the message is taken (and must not be
// dispatched). No document (null) takes nothing. The function keys are the
// ones the rows give Go, Step Into and Step Over.
bool filter_simulation_key(SimulationKeys* document, const KeyMessage& message,
                           std::span<const CommandRow> rows = command_rows());

}  // namespace tessarin
