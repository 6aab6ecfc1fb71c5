// The frame's commands, one row each: the menu item, its key, the toolbar
// button with its tool tip, the entry of the help page, when the command is
// enabled and who carries it out. The frame makes its menu bar, keys and
// toolbar from the rows, and enables and dispatches every command by its
// row: a command id without a row is a programming error.
#pragma once

#include <QKeySequence>
#include <span>

class CFrameWindow;

// Who carries a command out once the frame takes it.
enum class CommandRoute {
    frame,       // the frame's handler; ignored while a build runs
    window,      // the focused window (it saves, cuts, pastes); nothing without one
    builds,      // the build controller, for the focused window
    while_busy,  // the frame's handler, busy or not: the builds' own busy and idle
};

// Where a command's key works: anywhere in the frame, or in the focused edit
// control alone (which keeps its text's state with it; the menu only shows the key).
enum class KeyScope { frame, edit_control };

// The toolbar's pictures.
enum class CommandPicture { none, new_file, open_file, save_file, build, compile, assemble, program };

struct CFrameCommand {
    int id = 0;
    // The popup of the main menu the item sits in ("&File"), null for a
    // command that is only posted.
    const char* menu = nullptr;
    // The item's text; null for an item whose text is made as it runs (a recent file).
    const char* text = nullptr;
    QKeySequence::StandardKey key = QKeySequence::UnknownKey;
    KeyScope key_scope = KeyScope::frame;
    CommandPicture picture = CommandPicture::none;
    const char* tip = nullptr;         // the toolbar button's tool tip
    const char* help_topic = nullptr;  // the anchor of the command's entry on the help page
    // Whether the command would do anything now; null: always.
    bool (CFrameWindow::*enabled)() const = nullptr;
    CommandRoute route = CommandRoute::frame;
    // The frame's handler (the routes frame and while_busy).
    void (CFrameWindow::*handler)() = nullptr;
};

// Every command of the frame, in the order of the menus.
std::span<const CFrameCommand> frame_commands();
// The row of a command; an id without one stops the program as a programming error.
const CFrameCommand& frame_command(int id);
