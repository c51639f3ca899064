#include "platform.h"

#include <cerrno>
#include <ctime>

void platform_sleep_ms(std::uint32_t ms) {
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += static_cast<time_t>(ms / 1000u);
    deadline.tv_nsec += static_cast<long>(ms % 1000u) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_nsec -= 1000000000L;
        ++deadline.tv_sec;
    }
    // To an absolute deadline, so that a signal does not stretch the wait;
    // a stop signal or an interrupt ends it.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR &&
           platform_stop_signal() == 0 && !platform_interrupt_pending()) {
    }
}
