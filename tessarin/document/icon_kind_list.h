// The list of the flowchart's icon kinds: adding a kind adds its row here and
// its own files in each layer, and nothing else.
//
// A row is KIND(class, stem, insert commands): the kind's class, whose name
// is the kind's key in every layer and the name of its record in files; the
// stem that names the kind's part in each layer; and the commands that
// insert it, with their numbers (none for the terminal, which only the
// flowlines make). The rows stand in the order of the command toolbox's
// buttons.
//
// Each layer that has a part of every kind makes its table of parts from this
// list, calling each row's part by its stem:
// - tessarin/document: IconKind <stem>_kind() (icon_kind.h), in the kind's
//   tessarin/document/<stem>_cmd.cpp (io_cmd.cpp for the input and the
//   output kinds, which share their base class): its class, which gives its C text,
//   simulation step and file record, and its insert commands;
// - tessarin/ui: IconLook <stem>_look() (icon_look.h), in
//   tessarin/ui/<stem>_look.cpp (io_look.cpp): its drawing and its insert
//   cursors' words;
// - tessarin/dialogs: IconEditor <stem>_editor() (icon_editors.h), beside the
//   kind's properties dialog.
// A layer without a row's part does not link; a part given empty is named by
// the every-kind test.
#pragma once

#define TESSARIN_ICON_KINDS(KIND)                                                                                  \
    KIND(KVInputCmd, input, ID_INSERT_INPUT = 32802)                                                               \
    KIND(KVOutputCmd, output, ID_INSERT_OUTPUT = 32803)                                                            \
    KIND(KVDelayCmd, delay, ID_INSERT_DELAY = 32804)                                                               \
    KIND(KVDecisionCmd, decision, ID_INSERT_DECISION = 32805)                                                      \
    KIND(KVConPtCmd, connection_point, ID_INSERT_CONNECTION_DEFINITION = 32806, ID_INSERT_CONNECTION_JUMP = 32807) \
    KIND(KVLoopCmd, loop, ID_INSERT_LOOP = 32808)                                                                  \
    KIND(KVMacroCallCmd, macro_call, ID_INSERT_MACRO_CALL = 32809)                                                 \
    KIND(KVCalculationCmd, calculation, ID_INSERT_CALCULATION = 32810)                                             \
    KIND(KVInterruptCmd, interrupt, ID_INSERT_INTERRUPT = 32811)                                                   \
    KIND(KVCCodeCmd, c_code, ID_INSERT_C_CODE = 32812)                                                             \
    KIND(KVStartStopCmd, terminal)

// The commands that insert an icon (the command toolbox's buttons), numbered
// in the rows above, defined here once for every layer above.
#define TESSARIN_INSERT_COMMANDS(Class, stem, ...) __VA_ARGS__ __VA_OPT__(, )
enum IconCommandId { TESSARIN_ICON_KINDS(TESSARIN_INSERT_COMMANDS) };
#undef TESSARIN_INSERT_COMMANDS
