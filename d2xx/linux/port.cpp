// Opening the adapter's tty for exclusive use and holding its line settings.
#include "linux_adapter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace d2xx_linux {

namespace {

std::vector<std::unique_ptr<Adapter>> open_adapters;

struct Speed {
    std::uint32_t baud;
    speed_t code;
};
constexpr Speed speeds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},
#ifdef B460800
    {460800, B460800},   {500000, B500000},   {576000, B576000},   {921600, B921600},
    {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000}, {2000000, B2000000},
    {2500000, B2500000}, {3000000, B3000000},
#endif
};

struct Parity {
    std::uint8_t code;
    tcflag_t flags;
};
constexpr Parity parities[] = {
    {FT_PARITY_NONE, 0},
    {FT_PARITY_ODD, PARENB | PARODD},
    {FT_PARITY_EVEN, PARENB},
#ifdef CMSPAR
    {FT_PARITY_MARK, PARENB | CMSPAR | PARODD},
    {FT_PARITY_SPACE, PARENB | CMSPAR},
#endif
};

#ifndef CMSPAR
constexpr tcflag_t CMSPAR = 0;
#endif

// The c_cflag bits this back end decides; the driver may own the others.
constexpr tcflag_t decided_cflag =
    CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CLOCAL | CREAD | CRTSCTS | HUPCL;

bool holds(const termios& wanted, const termios& held) {
    return cfgetispeed(&held) == cfgetispeed(&wanted) &&
           cfgetospeed(&held) == cfgetospeed(&wanted) && held.c_iflag == wanted.c_iflag &&
           held.c_oflag == wanted.c_oflag && held.c_lflag == wanted.c_lflag &&
           (held.c_cflag & decided_cflag) == (wanted.c_cflag & decided_cflag) &&
           held.c_cc[VMIN] == wanted.c_cc[VMIN] && held.c_cc[VTIME] == wanted.c_cc[VTIME];
}

std::string describe(const Line& line) {
    constexpr char parity_letters[] = "NOEMS";
    std::string text = std::to_string(line.baud) + " baud " + std::to_string(line.word_length);
    text += line.parity < sizeof parity_letters - 1 ? parity_letters[line.parity] : '?';
    text += line.stop_bits == FT_STOP_BITS_2 ? '2' : '1';
    return text;
}

// What a failed open means, for D2XX and for the person at the console.
struct OpenFailure {
    int error;
    FT_STATUS status;
    Cause cause;
};
constexpr OpenFailure open_failures[] = {
    {ENOENT, FT_DEVICE_NOT_FOUND, Cause::node_missing},
    {ENODEV, FT_DEVICE_NOT_FOUND, Cause::unplugged},
    {ENXIO, FT_DEVICE_NOT_FOUND, Cause::unplugged},
    {EIO, FT_DEVICE_NOT_FOUND, Cause::unplugged},
    {EACCES, FT_DEVICE_NOT_OPENED, Cause::permission_denied},
    {EPERM, FT_DEVICE_NOT_OPENED, Cause::permission_denied},
    {EBUSY, FT_DEVICE_NOT_OPENED, Cause::busy},
    {EWOULDBLOCK, FT_DEVICE_NOT_OPENED, Cause::busy},
};

FT_STATUS open_failed(const std::string& node, int error, int fd) {
    if (fd >= 0) {
        close(fd);
    }
    const auto known = std::find_if(std::begin(open_failures), std::end(open_failures),
                                    [error](const OpenFailure& f) { return f.error == error; });
    errno = error;
    if (known == std::end(open_failures)) {
        tell(Cause::open_failed, node, std::strerror(error));
        return FT_DEVICE_NOT_OPENED;
    }
    tell(known->cause, node);
    return known->status;
}

// Hands the tty back as the open found it. A pseudo-terminal's slave
// outlives this close when its master stays open, and with it the exclusive
// flag and the line settings; the lock goes with the descriptor. The
// driver's latency timer outlives it too.
void release(const Adapter& adapter) {
    restore_latency(adapter);
    if (adapter.found_known) {
        tcsetattr(adapter.fd, TCSANOW, &adapter.found);
    }
    ioctl(adapter.fd, TIOCNXCL);
    close(adapter.fd);
}

} // namespace

FT_STATUS line_termios(const Line& line, termios& t) {
    const auto speed = std::find_if(std::begin(speeds), std::end(speeds),
                                    [&](const Speed& s) { return s.baud == line.baud; });
    if (speed == std::end(speeds)) {
        return FT_INVALID_BAUD_RATE;
    }
    const auto parity = std::find_if(std::begin(parities), std::end(parities),
                                     [&](const Parity& p) { return p.code == line.parity; });
    if (!ft_known_data_characteristics(line.word_length, line.stop_bits, line.parity) ||
        parity == std::end(parities)) {
        return FT_INVALID_PARAMETER;
    }
    // Raw bytes both ways: no line editing, no translation, no software flow
    // control, no echo, no signals.
    t.c_iflag = 0;
    t.c_oflag = 0;
    t.c_lflag = 0;
    // CLOCAL: a modem line changing neither hangs up the tty nor blocks the
    // open. No HUPCL: closing leaves DTR and RTS as they are, so a radio
    // wired to them is not pulsed between two runs. No RTS/CTS.
    t.c_cflag = CREAD | CLOCAL | (line.word_length == FT_BITS_7 ? CS7 : CS8) |
                (line.stop_bits == FT_STOP_BITS_2 ? CSTOPB : 0) | parity->flags;
    // Reads return what waits at once; the time-outs are kept with poll().
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, speed->code);
    cfsetospeed(&t, speed->code);
    return FT_OK;
}

Adapter* adapter_of(FT_HANDLE handle) {
    const auto found = std::find_if(open_adapters.begin(), open_adapters.end(),
                                    [handle](const auto& a) { return a.get() == handle; });
    return found == open_adapters.end() ? nullptr : found->get();
}

Adapter* adapter_holding(const Port& port) {
    const auto found = std::find_if(open_adapters.begin(), open_adapters.end(),
                                    [&port](const auto& a) { return a->port.tty == port.tty; });
    return found == open_adapters.end() ? nullptr : found->get();
}

FT_STATUS apply_line(Adapter& adapter, const Line& line) {
    termios wanted{};
    if (tcgetattr(adapter.fd, &wanted) != 0) {
        tell_once(adapter, Cause::unplugged);
        return FT_IO_ERROR;
    }
    if (const FT_STATUS status = line_termios(line, wanted); status != FT_OK) {
        return status;
    }
    termios held{};
    if (tcsetattr(adapter.fd, TCSANOW, &wanted) != 0 || tcgetattr(adapter.fd, &held) != 0) {
        tell_once(adapter, hung_up(adapter.fd) ? Cause::unplugged : Cause::settings_refused,
                  describe(line));
        return FT_IO_ERROR;
    }
    // tcsetattr succeeds when the driver took any part of the change.
    if (!holds(wanted, held)) {
        tell_once(adapter, Cause::settings_refused, describe(line));
        return FT_IO_ERROR;
    }
    adapter.line = line;
    return FT_OK;
}

} // namespace d2xx_linux

using namespace d2xx_linux;

namespace d2xx_linux {

FT_STATUS open_port(const Port& port, const std::string& node, FT_HANDLE* pHandle,
                    FT_STATUS not_a_terminal) {
    auto adapter = std::make_unique<Adapter>();
    adapter->port = port;
    adapter->node = node;

    const int fd = open(adapter->node.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return open_failed(adapter->node, errno, -1);
    }
    if (!isatty(fd)) {
        const int error = errno;
        close(fd);
        tell(Cause::not_a_terminal, adapter->node, std::strerror(error));
        return not_a_terminal;
    }
    if (!is_adapter_node(fd, adapter->port, adapter->node)) {
        close(fd);
        return FT_DEVICE_NOT_OPENED;
    }
    // TIOCEXCL turns other openers away, but not root; the lock stops a
    // second xbee-console and the serial tools that take one.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || ioctl(fd, TIOCEXCL) != 0) {
        return open_failed(adapter->node, errno, fd);
    }
    adapter->fd = fd;
    adapter->found_known = tcgetattr(fd, &adapter->found) == 0;
    // The line D2XX opens with, until the caller sets its own.
    if (apply_line(*adapter, Line{}) != FT_OK) {
        release(*adapter);
        return FT_DEVICE_NOT_OPENED;
    }
    // Whatever arrived before, under whatever settings, is not for us.
    tcflush(fd, TCIOFLUSH);
    forget_what_was_said();
    *pHandle = adapter.get();
    open_adapters.push_back(std::move(adapter));
    return FT_OK;
}

} // namespace d2xx_linux

extern "C" FT_STATUS D2XX_API FT_Close(FT_HANDLE ftHandle) {
    const auto found = std::find_if(open_adapters.begin(), open_adapters.end(),
                                    [ftHandle](const auto& a) { return a.get() == ftHandle; });
    if (found == open_adapters.end()) {
        return FT_INVALID_HANDLE;
    }
    release(**found);
    open_adapters.erase(found);
    return FT_OK;
}

extern "C" FT_STATUS D2XX_API FT_SetBaudRate(FT_HANDLE ftHandle, std::uint32_t dwBaudRate) {
    Adapter* adapter = adapter_of(ftHandle);
    if (adapter == nullptr) {
        return FT_INVALID_HANDLE;
    }
    Line line = adapter->line;
    line.baud = dwBaudRate;
    return apply_line(*adapter, line);
}

extern "C" FT_STATUS D2XX_API FT_SetDataCharacteristics(FT_HANDLE ftHandle,
                                                        std::uint8_t uWordLength,
                                                        std::uint8_t uStopBits,
                                                        std::uint8_t uParity) {
    Adapter* adapter = adapter_of(ftHandle);
    if (adapter == nullptr) {
        return FT_INVALID_HANDLE;
    }
    Line line = adapter->line;
    line.word_length = uWordLength;
    line.stop_bits = uStopBits;
    line.parity = uParity;
    return apply_line(*adapter, line);
}

extern "C" FT_STATUS D2XX_API FT_SetTimeouts(FT_HANDLE ftHandle, std::uint32_t dwReadTimeout,
                                             std::uint32_t dwWriteTimeout) {
    Adapter* adapter = adapter_of(ftHandle);
    if (adapter == nullptr) {
        return FT_INVALID_HANDLE;
    }
    adapter->read_timeout_ms = dwReadTimeout;
    adapter->write_timeout_ms = dwWriteTimeout;
    return FT_OK;
}
