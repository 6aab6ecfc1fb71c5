// The development environment's command ids. Menus, the toolbar, the child
// windows' context menus, drag and drop and the builds all reach the frame
// through one dispatch by these ids; what the frame does with each is its
// row of the frame's commands (frame_commands.cpp).
#pragma once

enum IdeCommand : int {
    CMD_NEW = 100,
    CMD_OPEN = 101,
    CMD_SAVE = 102,
    CMD_SAVE_AS = 103,
    CMD_EXIT = 104,
    CMD_OPEN_FILE_BUFFER = 105,  // opens the file named by the file buffer
    CMD_RECENT_FILE_1 = 106,     // 106-109: the recent files, newest first
    CMD_RECENT_FILE_4 = 109,
    CMD_LATE_INIT = 110,
    CMD_UNDO = 120,
    CMD_CUT = 121,
    CMD_COPY = 122,
    CMD_PASTE = 123,
    CMD_FIND = 124,
    CMD_REPLACE = 125,
    CMD_NEW_PROJECT = 130,
    CMD_OPEN_PROJECT = 131,
    CMD_EDIT_PROJECT = 135,
    CMD_TARGET = 136,
    CMD_BUILD = 140,
    CMD_COMPILE = 141,
    CMD_ASSEMBLE = 142,
    CMD_PROGRAM = 143,
    CMD_SIMULATE = 144,
    CMD_OPTIONS = 150,
    CMD_BUILD_OPTIONS = 151,
    CMD_COMPILE_OPTIONS = 152,
    CMD_OPTIMIZATIONS = 153,
    CMD_COLORS = 154,
    CMD_FONT = 155,
    CMD_WIZARD = 156,
    CMD_DEFAULT_LIBRARIES = 157,
    CMD_ABOUT = 160,
    CMD_HELP = 161,
    CMD_TILE = 170,
    CMD_CASCADE = 171,
    CMD_ARRANGE_ICONS = 172,
    CMD_BUSY = 40001,       // a build started: only the busy menu is shown
    CMD_IDLE = 40002,       // the build ended
    CMD_BUSY_ITEM = 65535,  // the busy menu's only item
};

// Window kinds, as the frame and the builds tell the child windows apart.
enum WindowKind : int {
    KIND_TEXT = 0,  // Listing, Output and other text windows
    KIND_C = 1,     // C source window
    KIND_ASM = 2,   // assembly source window
};
