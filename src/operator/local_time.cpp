#include "local_time.h"

#include <chrono>
#include <cstdio>

const char* local_time_text(LocalStamp& stamp, char* text, std::size_t size) {
    using std::chrono::system_clock;
    const system_clock::time_point now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    const long millis = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000);
    if (seconds != stamp.second) {
        std::tm local{};
#if defined(_WIN32)
        localtime_s(&local, &seconds);
#else
        localtime_r(&seconds, &local);
#endif
        std::strftime(stamp.text, sizeof stamp.text, stamp.format, &local);
        stamp.second = seconds;
    }
    std::snprintf(text, size, "%s.%03ld", stamp.text, millis);
    return text;
}
