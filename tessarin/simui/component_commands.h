// The numbers of the component windows' commands, defined here once for every
// layer above.
#pragma once

// The Components menu's commands.
enum ComponentCommandId {
    ID_COMPONENT_DELETE = 32929,
    ID_COMPONENT_CONNECTIONS = 32930,
    ID_COMPONENT_PROPERTIES = 32931,
};
