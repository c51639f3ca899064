// The chip's latency timer through ftdi_sio: the port's latency_timer in
// sysfs where this user may write it, else the driver's low-latency flag,
// which any opener may set and which means 1 ms. The driver keeps both
// beyond the program, so the close puts back what the open found.
#include "linux_adapter.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace d2xx_linux {

namespace {

std::string timer_path(const Adapter& adapter) {
    return adapter.port.sysfs_dir.empty() ? std::string()
                                          : adapter.port.sysfs_dir + "/latency_timer";
}

// The attribute's milliseconds; -1 when the port has none.
int read_timer(const Adapter& adapter) {
    const std::string path = timer_path(adapter);
    const std::optional<std::string> text = path.empty() ? std::nullopt : read_attribute(path);
    if (!text || text->empty() || text->size() > 3 ||
        text->find_first_not_of("0123456789") != std::string::npos) {
        return -1;
    }
    const int ms = std::stoi(*text);
    return ms <= d2xx_latency_most ? ms : -1;
}

// False with errno set. Only a regular file is written: a FIFO or a device
// put in the attribute's place is left alone.
bool write_timer(const std::string& path, int ms) {
    const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat status {};
    bool written = false;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        errno = EINVAL;
    } else {
        const std::string text = std::to_string(ms) + "\n";
        written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }
    const int error = errno;
    close(fd);
    errno = error;
    return written;
}

// 1 when the low-latency flag is set, 0 when clear, -1 when the driver keeps
// no serial flags (a pseudo-terminal).
int low_latency(int fd) {
    serial_struct serial{};
    if (ioctl(fd, TIOCGSERIAL, &serial) != 0) {
        return -1;
    }
    return (serial.flags & ASYNC_LOW_LATENCY) != 0 ? 1 : 0;
}

bool set_low_latency(int fd, bool on) {
    serial_struct serial{};
    if (ioctl(fd, TIOCGSERIAL, &serial) != 0) {
        return false;
    }
    serial.flags = on ? serial.flags | ASYNC_LOW_LATENCY : serial.flags & ~ASYNC_LOW_LATENCY;
    return ioctl(fd, TIOCSSERIAL, &serial) == 0;
}

} // namespace

void restore_latency(const Adapter& adapter) {
    if (adapter.found_low_latency >= 0) {
        set_low_latency(adapter.fd, adapter.found_low_latency == 1);
    }
    if (adapter.found_latency >= 0) {
        write_timer(timer_path(adapter), adapter.found_latency);
    }
}

} // namespace d2xx_linux

using namespace d2xx_linux;

extern "C" FT_STATUS D2XX_API FT_SetLatencyTimer(FT_HANDLE ftHandle, std::uint8_t ucLatency) {
    Adapter* adapter = adapter_of(ftHandle);
    if (adapter == nullptr) {
        return FT_INVALID_HANDLE;
    }
    if (ucLatency == 0) {
        return FT_INVALID_PARAMETER;
    }
    const int held = read_timer(*adapter);
    if (held >= 0) {
        if (write_timer(timer_path(*adapter), ucLatency)) {
            if (adapter->found_latency < 0) {
                adapter->found_latency = held;
            }
            return FT_OK;
        }
        if (errno != EACCES && errno != EPERM) {
            tell(Cause::latency_refused, adapter->node, std::strerror(errno));
            return FT_IO_ERROR;
        }
    }
    const int flag = low_latency(adapter->fd);
    if (flag < 0) {
        if (held < 0) {
            return FT_NOT_SUPPORTED;
        }
        tell(Cause::latency_root_only, adapter->node, timer_path(*adapter));
        return FT_IO_ERROR;
    }
    if (!set_low_latency(adapter->fd, true)) {
        tell(Cause::latency_refused, adapter->node, std::strerror(errno));
        return FT_IO_ERROR;
    }
    if (adapter->found_low_latency < 0) {
        adapter->found_low_latency = flag;
    }
    if (ucLatency != 1) {
        tell(Cause::latency_flag_instead, adapter->node, timer_path(*adapter));
    }
    return FT_OK;
}

extern "C" FT_STATUS D2XX_API FT_GetLatencyTimer(FT_HANDLE ftHandle, std::uint8_t* pucLatency) {
    Adapter* adapter = adapter_of(ftHandle);
    if (adapter == nullptr) {
        return FT_INVALID_HANDLE;
    }
    if (pucLatency == nullptr) {
        return FT_INVALID_PARAMETER;
    }
    if (const int held = read_timer(*adapter); held >= 0) {
        *pucLatency = static_cast<std::uint8_t>(held);
        return FT_OK;
    }
    // Without the attribute only the flag tells a value.
    if (low_latency(adapter->fd) == 1) {
        *pucLatency = 1;
        return FT_OK;
    }
    return FT_NOT_SUPPORTED;
}
