#include "platform.h"
#include "virtual_clock.h"

namespace {
std::uint32_t last_error = 0;
}

void virtual_last_error_set(std::uint32_t code) {
    last_error = code;
}
std::uint32_t platform_last_error() {
    return last_error;
}
