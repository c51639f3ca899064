#include "platform.h"

#include <windows.h>

void platform_yield() {
    // Sleep(1) lasts a whole system timer tick (15.6 ms by default), longer
    // than a poll interval; Sleep(0) hands the rest of the time slice to any
    // ready thread and returns at once when there is none.
    Sleep(0);
}
