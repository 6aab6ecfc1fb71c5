// The exports of the switch bank's library.
#include "components/common/library.h"
#include "components/switches/switch_bank.h"

namespace {

// The class id has to be the one SwitchBank passes to BankComponent, since both identify the same
// component.
const tessarin::ClassEntry kEntry = {tessarin::kSwitchesClassId,
                                     "Tessarin.Switches",
                                     nullptr,
                                     "Tessarin.Switches",
                                     "{C7032FE6-616A-11D5-894E-0002E3044BA9}",
                                     "2.0",
                                     "TSSwitches.xpm"};

}  // namespace

// Pairs the entry with the class it describes.
TESSARIN_COMPONENT_LIBRARY(kEntry, tessarin::SwitchBank)
