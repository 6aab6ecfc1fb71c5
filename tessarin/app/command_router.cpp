/*
 * Finds the handler for a command number and runs it, along a chain of receivers asked in order.
 * CommandRouter::Execute first asks Update for the state, then walks the chain until a receiver's
 * on_command returns true. CommandTable answers both walks from two maps of number ranges, keyed
 * by the first number of the range. The chain function is called afresh for each walk, so the
 * receivers are those of that moment.
 */
#include "tessarin/app/command_router.h"

#include "tessarin/app/app_strings.h"
#include "tessarin/app/command_ids.h"

#include "platform/ui.h"

namespace tessarin {

int command_help_context(int command) {
    // A command's topic lies 0x10000 above its number; the attached
    // components' entries all share the first entry's topic, and so do the
    // recent files'.
    if (command >= ID_ATTACHED_COMPONENT_FIRST && command < ID_VIEW_ATTACHED_COMPONENTS) {
        command = ID_ATTACHED_COMPONENT_FIRST;
    }
    // 57620, for example, becomes 57616 and gives the topic 65536 + 57616 = 123152.
    if (command >= ID_RECENT_FILE_FIRST && command <= ID_RECENT_FILE_LAST) command = ID_RECENT_FILE_FIRST;
    return HELP_COMMAND_BASE + command;
}

void CommandTable::on_range(int first, int last, Handler handler) {
    m_handlers[first] = Range{last, std::move(handler), {}};
}

void CommandTable::on_update_range(int first, int last, Updater updater) {
    m_updaters[first] = Range{last, {}, std::move(updater)};
}

const CommandTable::Range* CommandTable::Find(const std::map<int, Range>& table, int id) {
    // The step back lands on the last range that starts at or below the id. Only that one is
    // tested, so the ranges of one table must not overlap.
    auto it = table.upper_bound(id);
    if (it == table.begin()) return nullptr;
    --it;
    return id <= it->second.last ? &it->second : nullptr;
}

bool CommandTable::on_command(int id) {
    const Range* range = Find(m_handlers, id);
    if (range == nullptr) return false;
    range->handler(id);
    return true;
}

bool CommandTable::on_update_command(int id, CommandState& state) {
    const Range* range = Find(m_updaters, id);
    if (range == nullptr) return false;
    range->updater(id, state);
    return true;
}

bool CommandTable::has_command(int id) const { return Find(m_handlers, id) != nullptr; }

void report_unexpected_problem() {
    platform::message_box(app_string(IDS_UNEXPECTED_PROBLEM), app_string(IDS_APP_TITLE), platform::MessageIcon::Stop);
}

bool CommandRouter::Execute(int id) {
    try {
        // Update catches what an updater throws and answers disabled, so such a command gives one
        // message and stops here.
        if (!Update(id).enabled) return false;
        for (CommandTarget* target : m_chain()) {
            if (target->on_command(id)) return true;
        }
        return false;
    } catch (...) {
        report_unexpected_problem();
        return true;
    }
}

CommandState CommandRouter::Update(int id) {
    CommandState state;
    bool handled = false;
    try {
        for (CommandTarget* target : m_chain()) {
            if (target->on_update_command(id, state)) return state;
            handled = handled || target->has_command(id);
        }
    } catch (...) {
        report_unexpected_problem();
        return CommandState{false, false};
    }
    return CommandState{handled, false};
}

}  // namespace tessarin
