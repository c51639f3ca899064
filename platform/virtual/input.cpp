// Standard input on the virtual clock: tests feed it from a file, which is
// always ready, so looking is enough; a wait for nothing moves the clock.
#include "platform.h"

#include <poll.h>
#include <unistd.h>

bool platform_input_wait(std::uint32_t ms) {
    pollfd watch{STDIN_FILENO, POLLIN, 0};
    if (poll(&watch, 1, 0) > 0) {
        return true;
    }
    platform_sleep_ms(ms);
    return false;
}
