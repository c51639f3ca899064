// What the 10 ms poll step costs by itself: processor time over wall time of
// a loop that does nothing but sleep 10 ms at a time through the platform.
//
//   xbee-bench-sleep SECONDS    prints "sleep-floor PERCENT"
#include "platform.h"

#include <cstdio>
#include <cstdlib>

#include <sys/resource.h>

int main(int argc, char** argv) {
    if (argc != 2 || std::atof(argv[1]) <= 0) {
        std::fputs("usage: xbee-bench-sleep SECONDS\n", stderr);
        return 2;
    }
    const auto total_ms = static_cast<std::uint32_t>(std::atof(argv[1]) * 1000);
    const std::uint32_t start = platform_clock_ms();
    while (platform_clock_ms() - start < total_ms) {
        platform_sleep_ms(10);
    }
    const double wall_ms = platform_clock_ms() - start;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double cpu_ms = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                          (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    std::printf("sleep-floor %.3f\n", 100 * cpu_ms / wall_ms);
    return 0;
}
