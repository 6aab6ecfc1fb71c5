#include "tessarin/app/key_filter.h"

namespace tessarin {

namespace {

bool is_digit_key(int key) {
    return (key >= VK_DIGIT_0 && key <= VK_DIGIT_9) || (key >= VK_NUMPAD_0 && key <= VK_NUMPAD_9);
}

// The command of the rows whose keys hold the function key, 0 for none.
int command_of_key(const KeyMessage& message, std::span<const CommandRow> rows) {
    if (message.virtual_key < VK_F1 || message.virtual_key > VK_F24) return 0;
    Qt::KeyboardModifiers modifiers;
    if (message.shift) modifiers |= Qt::ShiftModifier;
    if (message.ctrl) modifiers |= Qt::ControlModifier;
    const QKeyCombination pressed(modifiers, static_cast<Qt::Key>(Qt::Key_F1 + (message.virtual_key - VK_F1)));
    for (const CommandRow& row : rows)
        for (const QKeyCombination& key : row.keys)
            if (key == pressed) return row.id;
    return 0;
}

}  // namespace

bool filter_simulation_key(SimulationKeys* document, const KeyMessage& message, std::span<const CommandRow> rows) {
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
    if (!message.down || document->is_in_delay()) return false;
    // A free run has its timer armed: starting or stepping over again would
    // arm a second one, so those keys are taken and ignored.
    switch (command_of_key(message, rows)) {
    case ID_SIM_RUN:
        if (!document->is_timer_armed()) document->SimulationGo();
        return true;
    case ID_SIM_STEP_INTO: document->simulation_step_into(); return true;
    case ID_SIM_STEP_OVER:
        if (!document->is_timer_armed()) document->simulation_step_over();
        return true;
    default: return false;
    }
}

}  // namespace tessarin
