// Tessarin's one table of commands: a row per command with its menu entry,
// keys, toolbar button, status prompt, help topic, when it is enabled and who
// runs it. The menu bars, the context menus, the toolbar, the accelerators,
// the prompts, the enabling rules and the frame's and the simulation's
// handlers are all made from it.
#pragma once

#include "tessarin/app/command_ids.h"
#include "tessarin/app/command_router.h"

#include <QKeyCombination>
#include <QString>
#include <QStyle>

#include <functional>
#include <span>
#include <vector>

class KVSimControl;

namespace tessarin {

class CMainFrame;

// When a command is offered; the rules add to what its handler's own update
// decides.
enum CommandRule : unsigned {
    ALWAYS = 0,
    // Not while the flowchart is simulated.
    NOT_SIMULATING = 1,
    // Not while the compiler, assembler or programmer run: it changes, saves,
    // prints or closes the flowchart, or starts something that must not
    // overlap a run.
    WAITS_FOR_RUN = 2,
    // Only while a flowchart window is active.
    NEEDS_VIEW = 4,
    IDLE = NOT_SIMULATING | WAITS_FOR_RUN,
};

// Where a command's entry stands in the menus.
enum MenuFlag : unsigned {
    // A separator goes before it (before its submenu, when it opens one).
    GROUP = 1,
    // Also in the menu shown while no flowchart is open.
    NO_DOCUMENT_TOO = 2,
    // A button of the command toolbox (in the order of the rows).
    IN_COMMAND_TOOLBOX = 4,
};

// Who runs the command: the first receiver on the route that has a handler
// for it. The frame's and the simulation's handlers stand in the row; the
// others are the view's, the document's and the application's own. None runs
// an entry that only opens its submenu, nor a key that nothing answers yet.
enum class Receiver { View, Document, Frame, Simulation, Application, None };

// The picture of a toolbar button: one of the style's standard pictures, or
// one drawn by the program (toolbar_pictures.h).
struct ToolbarButton {
    // The button's place: group * 10 + place in the group, 0 for no button; a
    // gap parts the groups.
    int slot = 0;
    bool drawn = false;
    QStyle::StandardPixmap standard = QStyle::SP_CustomBase;
};

// A row names its fields; the ones it leaves out keep these values.
struct CommandRow {
    int id = 0;
    // The menu holding the entry ("&View/&Zoom" for a submenu, "Icons" and
    // "Components" for the context menus); null for a command with keys only.
    const char* menu = nullptr;
    // The entry's text; the menu shows the first key after it (menu_text).
    const char* text = nullptr;
    unsigned menu_flags = 0;
    std::vector<QKeyCombination> keys;
    ToolbarButton button;
    // The status prompt, then after a line break the tooltip.
    const char* prompt = nullptr;
    // Whether the help page has a topic for it (F1 on its entry shows it).
    bool help_topic = false;
    unsigned rule = ALWAYS;
    Receiver receiver = Receiver::None;
    // The frame's handler and update handler (Receiver::Frame); a frame row
    // without a handler is only enabled by its rule (the toolbox's inserts).
    void (*frame_run)(CMainFrame&) = nullptr;
    void (*frame_update)(CMainFrame&, CommandState&) = nullptr;
    // The simulation's handler (Receiver::Simulation).
    void (KVSimControl::*sim_run)() = nullptr;
};

// The place of the recent files in the File menu (a row with this id and no
// text).
inline constexpr int RECENT_FILES_PLACE = -1;

// Every row, in the order of the menus.
std::span<const CommandRow> command_rows();
// The row of a command, or null.
const CommandRow* find_command(int id);

// How a menu entry names a key: "Ctrl+N", "Del", "F5"; a function key with a
// modifier is written with spaces around the plus ("Shift + F8").
QString key_text(QKeyCombination key);
// The entry's text as the menu shows it: the row's text, and its first key,
// if any, after a tab.
QString menu_text(const CommandRow& row);

// The table's rules on the command route, in front of every receiver: a
// command its rule rules out now is disabled, whatever its handler says;
// every other question goes on along the route.
class CommandRuleGate : public CommandTarget {
public:
    struct Now {
        std::function<bool()> simulating;
        std::function<bool()> tool_running;
        std::function<bool()> view_active;
    };
    explicit CommandRuleGate(Now now);
    bool on_command(int) override { return false; }
    bool on_update_command(int id, CommandState& state) override;
    bool has_command(int) const override { return false; }

private:
    Now m_now;
};

}  // namespace tessarin
