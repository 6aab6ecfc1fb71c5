/*
 * Blocks the calling thread for the given milliseconds; zero returns at once.
 */
#include "platform/sleep.h"

#include <chrono>
#include <thread>

namespace platform {

void sleep_ms(std::uint32_t milliseconds) {
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace platform
