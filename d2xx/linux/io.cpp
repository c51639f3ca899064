// Moving bytes: queue status, reads and writes within their time-outs.
#include "linux_adapter.h"

#include <cerrno>
#include <chrono>

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace d2xx_linux {

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until deadline, for poll(): 0 once it has passed.
int left_ms(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for events until the deadline; false when it passed first or the
// line hung up.
bool wait_for(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd watch{fd, events, 0};
        const int ready = poll(&watch, 1, left_ms(deadline));
        if (ready > 0) {
            return (watch.revents & events) != 0 && (watch.revents & (POLLHUP | POLLERR)) == 0;
        }
        if (ready == 0 || errno != EINTR) {
            return false;
        }
    }
}

FT_STATUS io_error(Adapter& adapter) {
    const int error = errno;
    tell_once(adapter, Cause::unplugged);
    errno = error;
    return FT_IO_ERROR;
}

Clock::time_point deadline_after(std::uint32_t ms) {
    return Clock::now() + std::chrono::milliseconds(ms);
}

} // namespace

bool hung_up(int fd) {
    pollfd watch{fd, POLLIN, 0};
    return poll(&watch, 1, 0) > 0 && (watch.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

} // namespace d2xx_linux

using namespace d2xx_linux;

bool d2xx_adapter_gone(FT_HANDLE ftHandle) {
    const Adapter* adapter = adapter_of(ftHandle);
    return adapter != nullptr && hung_up(adapter->fd);
}

extern "C" FT_STATUS D2XX_API FT_GetStatus(FT_HANDLE ftHandle, std::uint32_t* lpdwAmountInRxQueue,
                                           std::uint32_t* lpdwAmountInTxQueue,
                                           std::uint32_t* lpdwEventStatus) {
    Adapter* adapter = adapter_of(ftHandle);
    if (adapter == nullptr) {
        return FT_INVALID_HANDLE;
    }
    if (lpdwAmountInRxQueue == nullptr || lpdwAmountInTxQueue == nullptr ||
        lpdwEventStatus == nullptr) {
        return FT_INVALID_PARAMETER;
    }
    int waiting = 0;
    int unsent = 0;
    // A hung-up tty fails every ioctl with EIO.
    if (ioctl(adapter->fd, FIONREAD, &waiting) != 0 ||
        (adapter->write_pending && ioctl(adapter->fd, TIOCOUTQ, &unsent) != 0)) {
        return io_error(*adapter);
    }
    adapter->write_pending = unsent > 0;
    *lpdwAmountInRxQueue = static_cast<std::uint32_t>(waiting);
    *lpdwAmountInTxQueue = static_cast<std::uint32_t>(unsent);
    *lpdwEventStatus = 0;
    return FT_OK;
}

extern "C" FT_STATUS D2XX_API FT_Read(FT_HANDLE ftHandle, void* lpBuffer,
                                      std::uint32_t dwBytesToRead,
                                      std::uint32_t* lpdwBytesReturned) {
    Adapter* adapter = adapter_of(ftHandle);
    if (adapter == nullptr) {
        return FT_INVALID_HANDLE;
    }
    if (lpBuffer == nullptr || lpdwBytesReturned == nullptr) {
        return FT_INVALID_PARAMETER;
    }
    auto* into = static_cast<std::uint8_t*>(lpBuffer);
    std::uint32_t got = 0;
    *lpdwBytesReturned = 0;
    const auto deadline = deadline_after(adapter->read_timeout_ms);
    while (got < dwBytesToRead) {
        const ssize_t count = read(adapter->fd, into + got, dwBytesToRead - got);
        if (count > 0) {
            got += static_cast<std::uint32_t>(count);
            *lpdwBytesReturned = got;
            continue;
        }
        if (count < 0 && errno == EINTR) {
            continue;
        }
        // With VMIN and VTIME 0 a read of nothing is no error, but a hung-up
        // tty reads as nothing too.
        const bool nothing_yet = count == 0 || errno == EAGAIN;
        if (!nothing_yet || hung_up(adapter->fd)) {
            if (nothing_yet) {
                errno = EIO;
            }
            return io_error(*adapter);
        }
        if (!wait_for(adapter->fd, POLLIN, deadline)) {
            if (hung_up(adapter->fd)) {
                errno = EIO;
                return io_error(*adapter);
            }
            break;
        }
    }
    return FT_OK;
}

extern "C" FT_STATUS D2XX_API FT_Write(FT_HANDLE ftHandle, void* lpBuffer,
                                       std::uint32_t dwBytesToWrite,
                                       std::uint32_t* lpdwBytesWritten) {
    Adapter* adapter = adapter_of(ftHandle);
    if (adapter == nullptr) {
        return FT_INVALID_HANDLE;
    }
    if (lpBuffer == nullptr || lpdwBytesWritten == nullptr) {
        return FT_INVALID_PARAMETER;
    }
    const auto* from = static_cast<const std::uint8_t*>(lpBuffer);
    std::uint32_t sent = 0;
    *lpdwBytesWritten = 0;
    const auto deadline = deadline_after(adapter->write_timeout_ms);
    while (sent < dwBytesToWrite) {
        const ssize_t count = write(adapter->fd, from + sent, dwBytesToWrite - sent);
        if (count > 0) {
            sent += static_cast<std::uint32_t>(count);
            *lpdwBytesWritten = sent;
            adapter->write_pending = true;
            continue;
        }
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0 && errno != EAGAIN) {
            return io_error(*adapter);
        }
        // As D2XX does, a time-out is no error: the count tells what went.
        if (!wait_for(adapter->fd, POLLOUT, deadline)) {
            if (hung_up(adapter->fd)) {
                errno = EIO;
                return io_error(*adapter);
            }
            break;
        }
    }
    return FT_OK;
}
