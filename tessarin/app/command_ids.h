// The numbers of Tessarin's commands, menus and windows' controls. A command
// that a lower layer handles is defined there, once; the application names
// those here too. What each command is (its entry, keys, button, prompt,
// rule and handler) is in command_table.h.
#pragma once

#include "tessarin/document/icon_kind_list.h"
#include "tessarin/host/host_commands.h"
#include "tessarin/sim/sim_commands.h"
#include "tessarin/simui/component_commands.h"
#include "tessarin/ui/view_commands.h"

namespace tessarin {

using enum ::IconCommandId;
using enum ::SimCommandId;
using enum ::ViewCommandId;
using enum ::ComponentCommandId;
using enum tessarin_host::HostCommandId;

// The commands the application and its frames handle alone.
enum CommandId : int {
    ID_FILE_NEW = 57600,
    ID_FILE_OPEN = 57601,
    ID_FILE_CLOSE = 57602,
    ID_FILE_SAVE = 57603,
    ID_FILE_SAVE_AS = 57604,
    ID_FILE_PRINT_SETUP = 57606,
    ID_FILE_PRINT = 57607,
    ID_FILE_PRINT_PREVIEW = 57609,
    // The recent files' range.
    ID_RECENT_FILE_FIRST = 57616,
    ID_RECENT_FILE_LAST = 57631,
    ID_APP_ABOUT = 57664,
    ID_EDIT_UNDO = 57643,
    ID_WINDOW_ARRANGE = 57649,
    ID_WINDOW_CASCADE = 57650,
    ID_WINDOW_TILE = 57651,
    ID_APP_EXIT = 57665,
    ID_HELP_FINDER = 57667,
    ID_HELP = 57670,
    ID_NEXT_PANE = 57680,
    ID_PREV_PANE = 57681,
    ID_VIEW_TOOLBAR = 59392,
    ID_VIEW_STATUS_BAR = 59393,

    ID_VIEW_PIC = 32776,
    ID_MACRO_EDIT = 32780,
    ID_VIEW_COMMAND_TOOLBOX = 32798,
    ID_VIEW_COMPONENTS_TOOLBOX = 32799,
    ID_CLEAR_BREAKPOINTS = 32961,
    ID_TARGET_PIC = 32772,
    ID_MACRO_NEW = 32779,
    ID_CLOCK_SPEED = 32789,
    ID_COMPILE_TO_PIC = 32792,
    ID_MACRO_EXPORT = 32795,
    ID_MACRO_IMPORT = 32796,
    ID_COMPILER_OPTIONS = 32800,
    ID_EDIT_VARIABLES = 32821,
    ID_KEY_MAPPINGS = 32942,
    ID_MACRO_DESCRIPTION = 32958,
    ID_COMPILE_TO_ASM = 32959,
};

// Menus and dialogs.
inline constexpr int IDR_MAINFRAME = 128;
inline constexpr int IDR_TESSARIN_DOCUMENT = 129;
inline constexpr int IDR_CONTEXT_MENUS = 180;
inline constexpr int IDD_ABOUT = 100;
inline constexpr int IDD_STARTUP = 130;
inline constexpr int IDD_TARGET = 139;
// The property frame of a component ("Edit Component", string 217).
inline constexpr int IDD_COMPONENT_PROPERTIES = 217;

// The help numbers: a command's topic is this base plus its id (a dialog's,
// HELP_DIALOG_TOPIC_BASE of tessarin/dialogs/dialog_hooks.h plus its resource
// number).
inline constexpr int HELP_COMMAND_BASE = 65536;
// The help button of every dialog.
inline constexpr int IDC_HELP_BUTTON = 1136;

// The help context of a command: every attached-component entry shares the
// first one's.
int command_help_context(int command);

}  // namespace tessarin
