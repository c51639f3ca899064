#include "platform.h"

#include <ctime>

// clock() counts processor time on POSIX systems; a wait needs wall time.
std::uint32_t platform_clock_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                                      static_cast<std::uint64_t>(now.tv_nsec) / 1000000u);
}
