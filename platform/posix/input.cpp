// Sleeping until standard input can be read: one poll of descriptor 0.
#include "platform.h"
#include "wake.h"

#include <unistd.h>

bool platform_input_wait(std::uint32_t ms) {
    pollfd watch[2] = {{STDIN_FILENO, POLLIN, 0}, {}};
    return posix_wait(watch, 1, ms) > 0;
}
