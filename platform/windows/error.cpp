#include "platform.h"

#include <windows.h>

std::uint32_t platform_last_error() {
    return static_cast<std::uint32_t>(GetLastError());
}
