// Sleeping until bytes arrive, and standard input too when asked: one poll
// of the tty (and descriptor 0).
#include "linux_adapter.h"
#include "wake.h"

#include <cerrno>

#include <unistd.h>

namespace d2xx_linux {

FT_STATUS wait_until_ready(FT_HANDLE ftHandle, std::uint32_t ms, bool with_input) {
    Adapter* adapter = adapter_of(ftHandle);
    if (adapter == nullptr) {
        return FT_INVALID_HANDLE;
    }
    if (adapter->held_count > 0) {
        return FT_OK;
    }
    // A stop signal or any other ends it early (EINTR); the caller looks again
    // and waits for what is left.
    pollfd watch[3] = {{adapter->fd, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}, {}};
    const int ready = posix_wait(watch, with_input ? 2 : 1, ms);
    const int error = errno;
    if (ready < 0 && error == EINTR) {
        return FT_OK;
    }
    if (ready < 0 || (ready > 0 && (watch[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)) {
        errno = error;
        // The live console, which waits with the input, takes its prompt off
        // the screen first and asks the status, whose failure says it.
        if (!with_input) {
            tell_once(*adapter, Cause::unplugged);
        }
        return FT_IO_ERROR;
    }
    adapter->readable = ready > 0 && (watch[0].revents & POLLIN) != 0;
    return FT_OK;
}

} // namespace d2xx_linux
