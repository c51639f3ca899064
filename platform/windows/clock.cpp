#include "platform.h"

#include <windows.h>

// GetTickCount advances in steps of the system timer (about 15.6 ms), too
// coarse for the 10 ms polls; the performance counter has sub-millisecond steps.
std::uint32_t platform_clock_ms() {
    static const std::uint64_t ticks_per_second = [] {
        LARGE_INTEGER frequency{};
        QueryPerformanceFrequency(&frequency);
        return static_cast<std::uint64_t>(frequency.QuadPart);
    }();
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    const auto ticks = static_cast<std::uint64_t>(now.QuadPart);
    // Split so that ticks * 1000 cannot overflow, however long the machine is up.
    const std::uint64_t ms =
        ticks / ticks_per_second * 1000u + ticks % ticks_per_second * 1000u / ticks_per_second;
    return static_cast<std::uint32_t>(ms);
}
