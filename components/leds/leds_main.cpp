// The exports of the LED bank's library.
#include "components/common/library.h"
#include "components/leds/led_bank.h"

namespace {

// The class id has to be the one LedBank passes to BankComponent, since both identify the same
// component.
const tessarin::ClassEntry kEntry = {tessarin::kLedsClassId,
                                     "Tessarin.LEDs",
                                     nullptr,
                                     "Tessarin.LEDs",
                                     "{4CF56902-4EBB-11D5-894E-0002E3044BA9}",
                                     "5.0",
                                     "LEDs.xpm"};

}  // namespace

// Pairs the entry with the class it describes.
TESSARIN_COMPONENT_LIBRARY(kEntry, tessarin::LedBank)
