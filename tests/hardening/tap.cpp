// The test twin of xbee-console-sim-virtual, linked with --wrap=FT_Read and
// --wrap=fflush:
// - a tap on the adapter's receive side: every byte FT_Read hands the terminal
//   is also appended, in order, to the file named in XBEE_TAP;
// - an operator who takes XBEE_PAUSE_MS of virtual time over each word: the
//   terminal flushes standard output before it reads standard input (and
//   before it clears the console), and the virtual clock moves on there, so
//   that the radios' unasked traffic piles up between two words as it does
//   in front of a person.
#include "d2xx.h"
#include "virtual_clock.h"

#include <cstdio>
#include <cstdlib>

namespace {

std::FILE* tap_file() {
    static std::FILE* const tap = [] {
        const char* path = std::getenv("XBEE_TAP");
        return path == nullptr ? nullptr : std::fopen(path, "wb");
    }();
    return tap;
}

std::uint32_t pause_ms() {
    static const std::uint32_t pause = [] {
        const char* value = std::getenv("XBEE_PAUSE_MS");
        return value == nullptr ? 0u : static_cast<std::uint32_t>(std::strtoul(value, nullptr, 10));
    }();
    return pause;
}

} // namespace

extern "C" {

FT_STATUS D2XX_API __real_FT_Read(FT_HANDLE ftHandle, void* lpBuffer, std::uint32_t dwBytesToRead,
                                  std::uint32_t* lpdwBytesReturned);
int __real_fflush(std::FILE* stream);

FT_STATUS D2XX_API __wrap_FT_Read(FT_HANDLE ftHandle, void* lpBuffer, std::uint32_t dwBytesToRead,
                                  std::uint32_t* lpdwBytesReturned) {
    const FT_STATUS status = __real_FT_Read(ftHandle, lpBuffer, dwBytesToRead, lpdwBytesReturned);
    if (tap_file() != nullptr && lpdwBytesReturned != nullptr) {
        std::fwrite(lpBuffer, 1, *lpdwBytesReturned, tap_file());
        __real_fflush(tap_file());
    }
    return status;
}

int __wrap_fflush(std::FILE* stream) {
    if (stream == stdout) {
        virtual_clock_set(virtual_clock_now() + pause_ms());
    }
    return __real_fflush(stream);
}
}
