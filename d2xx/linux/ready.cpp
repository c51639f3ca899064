// Sleeping until bytes arrive, and standard input too when asked: one
// ppoll() on the tty (and descriptor 0).
#include "linux_adapter.h"
#include "platform.h"

#include <cerrno>
#include <csignal>

#include <poll.h>
#include <unistd.h>

namespace d2xx_linux {

FT_STATUS wait_until_ready(FT_HANDLE ftHandle, std::uint32_t ms, bool with_input) {
    Adapter* adapter = adapter_of(ftHandle);
    if (adapter == nullptr) {
        return FT_INVALID_HANDLE;
    }
    pollfd watch[2] = {{adapter->fd, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    const timespec timeout{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // Signals are held from the check on and let in only inside ppoll, so a
    // stop signal either is seen by the check or ends the wait (EINTR): none
    // can slip in between and leave it sleeping. Any other signal ends it too;
    // the caller looks again and waits for what is left.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    const bool quiet = platform_stop_signal() == 0 && !platform_interrupt_pending();
    const int ready = quiet ? ppoll(watch, with_input ? 2 : 1, &timeout, &before) : 0;
    const int error = errno;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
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
    return FT_OK;
}

} // namespace d2xx_linux
