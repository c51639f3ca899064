#include "local_time.h"

#include <chrono>
#include <cstdio>
#include <ctime>

const char* local_time_text(char* text, std::size_t size, const char* format) {
    using std::chrono::system_clock;
    const system_clock::time_point now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    const long millis = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000);
    std::tm local{};
#if defined(_WIN32)
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    const std::size_t n = std::strftime(text, size, format, &local);
    std::snprintf(text + n, size - n, ".%03ld", millis);
    return text;
}
