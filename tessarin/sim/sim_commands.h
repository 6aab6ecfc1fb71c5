// The numbers of the commands whose enabling the simulation control decides,
// defined here once for every layer above.
#pragma once

enum SimCommandId {
    ID_SIM_RUN = 32783,
    ID_SIM_STEP_INTO = 32787,
    ID_SIM_STEP_OVER = 32939,
    ID_SIM_PAUSE = 32784,
    ID_SIM_STOP = 32785,
    ID_VIEW_CALL_STACK = 32777,
    ID_VIEW_VARIABLES = 32775,
    ID_VIEW_ANALOGUE_INPUTS = 32941,
    ID_KEY_MAPPINGS = 32942,

    // The commands only an idle document offers (with the File and About
    // commands of frame_commands.h).
    ID_TARGET_PIC = 32772,
    ID_MACRO_NEW = 32779,
    ID_CLOCK_SPEED = 32789,
    ID_COMPILE_TO_PIC = 32792,
    ID_MACRO_EXPORT = 32795,
    ID_MACRO_IMPORT = 32796,
    ID_COMPILER_OPTIONS = 32800,
    ID_EDIT_VARIABLES = 32821,
    ID_MACRO_DESCRIPTION = 32958,
    ID_COMPILE_TO_ASM = 32959,
};
