// The numbers of Tessarin's commands, menus and windows' controls.
#pragma once

namespace tessarin {

enum CommandId : int {
    ID_FILE_NEW = 57600,
    ID_FILE_OPEN = 57601,
    ID_FILE_CLOSE = 57602,
    ID_FILE_SAVE = 57603,
    ID_FILE_SAVE_AS = 57604,
    ID_FILE_PRINT_SETUP = 57606,
    ID_FILE_PRINT = 57607,
    ID_FILE_PRINT_PREVIEW = 57609,
    ID_FILE_MRU_FIRST = 57616,  // the first recent file; the list holds four
    ID_EDIT_CLEAR_ALL = 57631,
    ID_EDIT_COPY = 57634,
    ID_EDIT_CUT = 57635,
    ID_EDIT_PASTE = 57637,
    ID_EDIT_SELECT_ALL = 57642,
    ID_EDIT_UNDO = 57643,
    ID_WINDOW_ARRANGE = 57649,
    ID_WINDOW_CASCADE = 57650,
    ID_WINDOW_TILE = 57651,
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
    ID_HELP_FINDER = 57667,
    ID_HELP = 57670,
    ID_NEXT_PANE = 57680,
    ID_PREV_PANE = 57681,
    ID_VIEW_TOOLBAR = 59392,
    ID_VIEW_STATUS_BAR = 59393,

    ID_TARGET_PIC = 32772,
    ID_EDIT_DELETE = 32773,
    ID_VIEW_VARIABLES = 32775,
    ID_VIEW_PIC = 32776,
    ID_VIEW_CALL_STACK = 32777,
    ID_MACRO_NEW = 32779,
    ID_MACRO_EDIT = 32780,
    ID_SIM_GO = 32783,
    ID_SIM_PAUSE = 32784,
    ID_SIM_STOP = 32785,
    ID_SIM_STEP_INTO = 32787,
    ID_CLOCK_SPEED = 32789,
    ID_COMPILE_TO_PIC = 32792,
    ID_MACRO_EXPORT = 32795,
    ID_MACRO_IMPORT = 32796,
    ID_ICON_PROPERTIES = 32797,
    ID_VIEW_COMMAND_TOOLBOX = 32798,
    ID_VIEW_COMPONENTS_TOOLBOX = 32799,
    ID_COMPILER_OPTIONS = 32800,
    ID_INSERT_INPUT = 32802,  // the eleven icon types up to ID_INSERT_C_CODE
    ID_INSERT_C_CODE = 32812,
    ID_EDIT_VARIABLES = 32821,
    ID_ADD_COMPONENT_FIRST = 32825,
    ID_ADD_COMPONENT_LAST = 32874,
    ID_ATTACHED_COMPONENT_FIRST = 32875,
    ID_VIEW_ATTACHED_COMPONENTS = 32926,
    ID_SIM_STEP_OVER = 32939,
    ID_VIEW_ANALOGUE = 32941,
    ID_KEY_MAPPINGS = 32942,
    ID_ZOOM_100 = 32954,
    ID_ZOOM_50 = 32955,
    ID_ZOOM_25 = 32956,
    ID_MACRO_DESCRIPTION = 32958,
    ID_COMPILE_TO_ASM = 32959,
    ID_TOGGLE_BREAKPOINT = 32960,
    ID_CLEAR_BREAKPOINTS = 32961,

    // The two context menus.
    ID_COMPONENT_DELETE = 32929,
    ID_COMPONENT_CONNECTIONS = 32930,
    ID_COMPONENT_PROPERTIES = 32931,
    ID_ICON_CUT = 32932,
    ID_ICON_COPY = 32933,
    ID_ICON_DELETE = 32936,
    ID_ICON_PROPERTIES_POPUP = 32937,
    ID_ICON_PASTE = 32938,
    ID_ICON_TOGGLE_BREAKPOINT = 32962,
};

// Menus and dialogs.
inline constexpr int IDR_MAINFRAME = 128;
inline constexpr int IDR_TESSARIN_DOCUMENT = 129;
inline constexpr int IDR_CONTEXT_MENUS = 180;
inline constexpr int IDD_ABOUT = 100;
inline constexpr int IDD_STARTUP = 130;
inline constexpr int IDD_TARGET = 139;

// The help numbers: a dialog's topic is this base plus its resource number.
inline constexpr int HELP_DIALOG_BASE = 131072;
inline constexpr int HELP_COMMAND_BASE = 65536;
// The help button of every dialog.
inline constexpr int IDC_HELP_BUTTON = 1136;

// The help context of a command: every attached-component entry shares the
// first one's.
int command_help_context(int command);

}  // namespace tessarin
