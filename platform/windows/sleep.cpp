#include "platform.h"

#include <windows.h>

#include <timeapi.h>

void platform_sleep_ms(std::uint32_t ms) {
    // The system timer ticks every 15.6 ms by default, so a 10 ms sleep would
    // last 15.6; at 1 ms resolution it ends within about a millisecond.
    static const bool fine_timer = timeBeginPeriod(1) == TIMERR_NOERROR;
    (void)fine_timer;
    // Alertable, so that a stop signal wakes it (platform_start).
    SleepEx(ms, TRUE);
}
