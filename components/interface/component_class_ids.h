// The class ids of the components that come with Tessarin, each written once
// here: the component libraries make their classes under them, and the
// document maps the ids that older files stored onto them.
#pragma once

namespace tessarin {

inline constexpr const char* kDorvel4ClassId = "{554807D5-0190-11D5-894E-0002E3044BA9}";
inline constexpr const char* kDorvel1ClassId = "{E8E73B1D-29FE-4d69-BF0E-F72DB2EDC0C9}";
inline constexpr const char* kLcdClassId = "{C70330A4-616A-11D5-894E-0002E3044BA9}";
inline constexpr const char* kSwitchesClassId = "{E22D11BE-A511-4F22-A429-989B07C162D7}";
inline constexpr const char* kLedsClassId = "{06402979-589A-4DD3-8E06-6CCBAD7A72BC}";

}  // namespace tessarin
