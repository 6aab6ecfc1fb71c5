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
};
