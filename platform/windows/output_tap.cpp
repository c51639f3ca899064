#include "platform.h"

#include <cerrno>

// The Windows C library has no custom streams.
std::FILE* platform_tap_output(void (*)(const char*, std::size_t)) {
    errno = ENOSYS;
    return nullptr;
}
