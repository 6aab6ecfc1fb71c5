// One route for every command: a command number goes to the active view, its
// document, the child frame, the main frame and the application, in this
// order, and the first that handles it runs it. The same route asks the update
// handlers whether a menu entry, toolbar button, accelerator or context-menu
// entry is enabled and checked. A handler that throws gives the message that
// the program met a problem, and the program goes on.
#pragma once

#include <functional>
#include <map>
#include <vector>

namespace tessarin {

// What an update handler sets.
struct CommandState {
    bool enabled = true;
    bool checked = false;
};

// One receiver of commands.
class CommandTarget {
public:
    virtual ~CommandTarget() = default;
    // Runs the command; false when this receiver has no handler for it.
    virtual bool on_command(int id) = 0;
    // Fills the state; false when this receiver has no update handler for it.
    virtual bool on_update_command(int id, CommandState& state) = 0;
    // Whether this receiver has a handler for the command.
    virtual bool has_command(int id) const = 0;
};

// A receiver from a table of handlers (single numbers or ranges).
class CommandTable : public CommandTarget {
public:
    using Handler = std::function<void(int id)>;
    using Updater = std::function<void(int id, CommandState& state)>;

    void on(int id, Handler handler) { on_range(id, id, std::move(handler)); }
    void on_range(int first, int last, Handler handler);
    void on_update(int id, Updater updater) { on_update_range(id, id, std::move(updater)); }
    void on_update_range(int first, int last, Updater updater);

    bool on_command(int id) override;
    bool on_update_command(int id, CommandState& state) override;
    bool has_command(int id) const override;

private:
    struct Range {
        int last;
        Handler handler;
        Updater updater;
    };
    static const Range* Find(const std::map<int, Range>& table, int id);
    std::map<int, Range> m_handlers;
    std::map<int, Range> m_updaters;
};

class CommandRouter {
public:
    // The receivers in routing order; absent ones (no view, no document) are
    // left out by the function.
    using Chain = std::function<std::vector<CommandTarget*>()>;
    explicit CommandRouter(Chain chain) : m_chain(std::move(chain)) {}

    // Runs the command through the route; false when no one handles it. An
    // update handler that disables it keeps it from running.
    bool Execute(int id);
    // Enabled and checked: the first update handler on the route decides; with
    // none, a command that some receiver handles is enabled, any other is not.
    CommandState Update(int id);

private:
    Chain m_chain;
};

// The message of a handler that threw (the program's problem message).
void report_unexpected_problem();

}  // namespace tessarin
