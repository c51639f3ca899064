// Moving bytes: queue status, reads and writes within their time-outs.
#include "linux_adapter.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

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

// Fills the empty receive buffer with what the tty holds. After a wait that
// saw it readable the read comes at once; otherwise the count is asked first,
// so that an idle look stays one call and a hung-up line fails it.
FT_STATUS read_ahead(Adapter& adapter) {
    const bool readable = adapter.readable;
    adapter.readable = false;
    adapter.held_from = 0;
    if (!readable) {
        int waiting = 0;
        if (ioctl(adapter.fd, FIONREAD, &waiting) != 0) {
            return io_error(adapter);
        }
        if (waiting == 0) {
            return FT_OK;
        }
    }
    for (;;) {
        const ssize_t count = read(adapter.fd, adapter.held.data(), adapter.held.size());
        if (count > 0) {
            adapter.held_count = static_cast<std::uint32_t>(count);
            return FT_OK;
        }
        if (count < 0 && errno == EINTR) {
            continue;
        }
        // Bytes reported but none read: the line hung up, or a reader the
        // tty allowed took them; only the first is a failure.
        if ((count < 0 && errno != EAGAIN) || hung_up(adapter.fd)) {
            if (count == 0 || errno == EAGAIN) {
                errno = EIO;
            }
            return io_error(adapter);
        }
        return FT_OK;
    }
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
    int unsent = 0;
    if (adapter->held_count == 0) {
        if (const FT_STATUS status = read_ahead(*adapter); status != FT_OK) {
            return status;
        }
    }
    // A hung-up tty fails every ioctl with EIO.
    if (adapter->write_pending && ioctl(adapter->fd, TIOCOUTQ, &unsent) != 0) {
        return io_error(*adapter);
    }
    adapter->write_pending = unsent > 0;
    *lpdwAmountInRxQueue = adapter->held_count;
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
    const std::uint32_t ahead = std::min(adapter->held_count, dwBytesToRead);
    std::memcpy(into, adapter->held.data() + adapter->held_from, ahead);
    adapter->held_from += ahead;
    adapter->held_count -= ahead;
    std::uint32_t got = ahead;
    *lpdwBytesReturned = got;
    if (got < dwBytesToRead) {
        adapter->readable = false;
    }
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
