#include "platform.h"
#include "virtual_clock.h"

namespace {
std::uint32_t now_ms = 0;
}

void virtual_clock_set(std::uint32_t ms) {
    now_ms = ms;
}
std::uint32_t virtual_clock_now() {
    return now_ms;
}

std::uint32_t platform_clock_ms() {
    return now_ms;
}
void platform_sleep_ms(std::uint32_t ms) {
    // A stop signal ends every sleep at once, as it wakes a real one.
    if (platform_stop_signal() == 0) {
        now_ms += ms;
    }
}
