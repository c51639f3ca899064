#include "platform.h"

#include <ctime>

void platform_yield() {
    // Half a millisecond keeps the wait's end within one tick of its due time.
    timespec pause{0, 500000};
    nanosleep(&pause, nullptr);
}
