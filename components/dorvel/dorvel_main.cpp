// The exports of a seven-segment display library, built once for four digits
// (Dorvel4) and once for one (Dorvel1).
#include "components/common/library.h"
#include "components/dorvel/seven_segment.h"

#ifndef DORVEL_DIGITS
#error "DORVEL_DIGITS (4 or 1) is set by the build"
#endif

namespace {

#if DORVEL_DIGITS == 1
// The class id, names, title and picture differ between the builds; the braced id and version do
// not.
const tessarin::ClassEntry kEntry = {tessarin::kDorvel1ClassId,
                                     "Tessarin.Dorvel1",
                                     "Tessarin.Dorvel1.1",
                                     "Tessarin 7 Segment Display Class (1 Digit)",
                                     "{554807C6-0190-11D5-894E-0002E3044BA9}",
                                     "1.0",
                                     "Dorvel1.xpm"};
#else
// Any DORVEL_DIGITS other than 1 takes this entry, as the display's constructor treats any count
// other than 1 as four.
const tessarin::ClassEntry kEntry = {tessarin::kDorvel4ClassId,
                                     "Tessarin.Dorvel4",
                                     "Tessarin.Dorvel4.1",
                                     "Tessarin 7 Segment Display Class",
                                     "{554807C6-0190-11D5-894E-0002E3044BA9}",
                                     "1.0",
                                     "Dorvel4.xpm"};
#endif

}  // namespace

// The count must match the entry chosen above: the constructor derives its class id from it,
// kDorvel1ClassId for 1, kDorvel4ClassId otherwise.
TESSARIN_COMPONENT_LIBRARY(kEntry, tessarin::SevenSegmentDisplay, DORVEL_DIGITS)
