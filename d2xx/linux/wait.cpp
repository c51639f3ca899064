// Sleeping until bytes arrive: one poll() on the tty.
#include "linux_adapter.h"

#include <cerrno>
#include <climits>

#include <poll.h>

using namespace d2xx_linux;

FT_STATUS d2xx_wait_for_receive(FT_HANDLE ftHandle, std::uint32_t ms) {
    Adapter* adapter = adapter_of(ftHandle);
    if (adapter == nullptr) {
        return FT_INVALID_HANDLE;
    }
    pollfd watch{adapter->fd, POLLIN, 0};
    const int timeout = ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
    // Any signal ends it (the stop signals have no SA_RESTART); the caller
    // looks again and waits for what is left.
    const int ready = poll(&watch, 1, timeout);
    if (ready < 0 && errno == EINTR) {
        return FT_OK;
    }
    if (ready < 0 || (ready > 0 && (watch.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)) {
        tell_once(*adapter, Cause::unplugged);
        return FT_IO_ERROR;
    }
    return FT_OK;
}
