// The numbers of the commands of the components toolbox and of the View
// menu's attached components, defined here once for every layer above.
#pragma once

namespace tessarin_host {

enum HostCommandId : int {
    // Button i of the components toolbox carries ID_ADD_COMPONENT_FIRST + i;
    // the commands up to ID_ADD_COMPONENT_LAST add components.
    ID_ADD_COMPONENT_FIRST = 32825,
    ID_ADD_COMPONENT_LAST = 32874,
    // Entry k of the attached components carries ID_ATTACHED_COMPONENT_FIRST
    // + k, up to ID_ATTACHED_COMPONENT_LAST.
    ID_ATTACHED_COMPONENT_FIRST = 32875,
    ID_ATTACHED_COMPONENT_LAST = 32925,
    ID_VIEW_ATTACHED_COMPONENTS = 32926,
};

}  // namespace tessarin_host
