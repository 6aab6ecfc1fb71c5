// The exports of the LCD display's library.
#include "components/common/library.h"
#include "components/lcd/lcd_display.h"

namespace {

// Uses the same class id constant that the LcdDisplay constructor hands to its base, so the id the
// library lists and the id the object carries cannot drift apart.
const tessarin::ClassEntry kEntry = {tessarin::kLcdClassId,
                                     "Tessarin.LCDDisplay",
                                     nullptr,
                                     "Tessarin.LCDDisplay",
                                     "{C70330A2-616A-11D5-894E-0002E3044BA9}",
                                     "3.0",
                                     "TSLCDDisplay.xpm"};

}  // namespace

TESSARIN_COMPONENT_LIBRARY(kEntry, tessarin::LcdDisplay)
