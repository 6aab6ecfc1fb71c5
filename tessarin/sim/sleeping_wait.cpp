/*
 * Serves both delay waits with one blocking sleep each.
 */
#include "platform/sleep.h"
#include "tessarin/sim/sim_services.h"

void SleepingWait::wait_milliseconds(std::uint32_t milliseconds) { platform::sleep_ms(milliseconds); }

DelayEnd SleepingWait::wait_seconds(std::uint32_t seconds, bool) {
    platform::sleep_ms(seconds * 1000u);
    // Pause and Stop are never returned here.
    return DelayEnd::Finished;
}
