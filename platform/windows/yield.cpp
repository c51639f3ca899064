#include "platform.h"

#include <windows.h>

#include <timeapi.h>

void platform_yield() {
    // The system timer ticks every 15.6 ms by default, so Sleep(1) would
    // oversleep a 10 ms poll; at 1 ms resolution it sleeps about a millisecond
    // and a wait for an answer leaves the processor idle.
    static const bool fine_timer = timeBeginPeriod(1) == TIMERR_NOERROR;
    (void)fine_timer;
    Sleep(1);
}
