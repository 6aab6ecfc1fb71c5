// Blocking the calling thread for a while.
#pragma once

#include <cstdint>

namespace platform {

// Returns after the time has passed (at once for 0).
void sleep_ms(std::uint32_t milliseconds);

}  // namespace platform
