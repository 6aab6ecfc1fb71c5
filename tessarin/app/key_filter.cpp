#include "tessarin/app/key_filter.h"

namespace tessarin {

namespace {

bool is_digit_key(int key) {
    return (key >= VK_DIGIT_0 && key <= VK_DIGIT_9) || (key >= VK_NUMPAD_0 && key <= VK_NUMPAD_9);
}

}  // namespace

bool filter_simulation_key(SimulationKeys* document, const KeyMessage& message) {
    if (document == nullptr || !document->IsSimulating()) return false;
    if (is_digit_key(message.virtual_key)) {
        if (message.down) {
            if ((message.flags & KEY_FLAG_REPEAT) == 0) document->ForwardKeyDown(message.virtual_key, message.flags);
        } else if ((message.flags & KEY_FLAG_REPEAT) == 0) {
            // A held key repeats as release-and-press pairs whose release is
            // marked as a repeat too: only the last release lets the key go.
            document->ForwardKeyUp(message.virtual_key, message.flags);
        }
        return true;
    }
    if (!message.down || message.ctrl || document->is_in_delay()) return false;
    // A free run has its timer armed: starting or stepping over again would
    // arm a second one, so those keys are taken and ignored.
    if (message.virtual_key == VK_F5 && !message.shift) {
        if (!document->is_timer_armed()) document->SimulationGo();
        return true;
    }
    if (message.virtual_key == VK_F8) {
        if (message.shift) {
            if (!document->is_timer_armed()) document->simulation_step_over();
        } else {
            document->simulation_step_into();
        }
        return true;
    }
    return false;
}

}  // namespace tessarin
