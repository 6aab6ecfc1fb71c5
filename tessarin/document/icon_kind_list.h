// The numbers of the commands that insert an icon (the command toolbox and
// the Insert menu), defined here once for every layer above.
#pragma once

// The insert commands of the toolbox and the Insert menu.
enum IconCommandId {
    ID_INSERT_INPUT = 32802,
    ID_INSERT_OUTPUT = 32803,
    ID_INSERT_DELAY = 32804,
    ID_INSERT_DECISION = 32805,
    ID_INSERT_CONNECTION_DEFINITION = 32806,
    ID_INSERT_CONNECTION_JUMP = 32807,
    ID_INSERT_LOOP = 32808,
    ID_INSERT_MACRO_CALL = 32809,
    ID_INSERT_CALCULATION = 32810,
    ID_INSERT_INTERRUPT = 32811,
    ID_INSERT_C_CODE = 32812,
};
