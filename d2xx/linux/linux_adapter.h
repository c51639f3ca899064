// The D2XX calls over the kernel's ftdi_sio driver: what the files of this
// back end share. Nothing here is seen by the terminal's core.
//
// Two environment variables, read at every FT_Open, move the back end onto a
// tree of its own, for tests and for diagnosing a machine from a copy of its
// sysfs:
//   XBEE_CONSOLE_SYSFS  where sysfs is mounted (default /sys)
//   XBEE_CONSOLE_DEV    the directory of the device nodes (default /dev)
#pragma once

#include "d2xx.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <termios.h>

namespace d2xx_linux {

struct Roots {
    std::string sysfs = "/sys";
    std::string dev = "/dev";
};
Roots roots_from_environment();

// A USB serial port bound to ftdi_sio.
struct Port {
    std::string tty;        // "ttyUSB3"
    std::int32_t number;    // 3
    std::string usb_device; // sysfs directory of the USB device that holds the port
    std::string sysfs_dir;  // sysfs directory of the port itself; empty when not listed
};

// The FTDI ports under sysfs_root, by tty number.
std::vector<Port> ftdi_ports(const std::string& sysfs_root);

// The first line of a sysfs attribute, read as sysfs serves one: a regular
// file, at most a page, without blocking. nullopt when it is missing or is
// of another kind.
std::optional<std::string> read_attribute(const std::string& path);

// D2XX's type code for a chip; USB product ID and device release as the
// device descriptor gives them.
FT_DEVICE type_code(std::uint16_t product, std::uint16_t release, bool has_serial);

struct DeviceInfo {
    FT_DEVICE type = FT_DEVICE_UNKNOWN;
    std::uint32_t id = 0; // vendor << 16 | product
    std::string serial;
    std::string description;
};
DeviceInfo read_device_info(const std::string& usb_device);

// As D2XX fills its fixed buffers: cut to fit, always terminated.
void copy_terminated(const std::string& text, char* buffer, std::size_t size);

// The descriptor is a terminal on which the console itself runs: its
// standard input, output or error, the session's controlling terminal, or a
// name standing for one (/dev/tty, /dev/console, /dev/tty0).
bool is_own_terminal(int fd);
// The descriptor is not the console's own terminal and, for a port that sysfs
// lists, the character device sysfs names for it; for one it does not list,
// a terminal that no process holds as its controlling terminal and no
// pseudo-terminal's master side (/dev/ptmx); otherwise says why on standard
// error.
bool is_adapter_node(int fd, const Port& port, const std::string& node);

// The line as D2XX describes it.
struct Line {
    std::uint32_t baud = 9600;
    std::uint8_t word_length = FT_BITS_8;
    std::uint8_t stop_bits = FT_STOP_BITS_1;
    std::uint8_t parity = FT_PARITY_NONE;
};

// Fills t with a raw line of these settings; FT_INVALID_BAUD_RATE or
// FT_INVALID_PARAMETER when termios cannot express them.
FT_STATUS line_termios(const Line& line, termios& t);

struct Adapter {
    int fd = -1;
    termios found{}; // the line as it was at the open, put back at the close
    bool found_known = false;
    Port port;
    std::string node; // path of the device node as opened
    Line line;
    std::uint32_t read_timeout_ms = 300;
    std::uint32_t write_timeout_ms = 300;
    // Bytes written may still wait in the tty's output queue; until a
    // write, none can, and the queue is not asked.
    bool write_pending = false;
    // What a status look took from the tty ahead of FT_Read, as the vendor's
    // library keeps a receive buffer of its own (4 KiB, its default USB
    // transfer size): the count reports it and FT_Read empties it first. A
    // chunk then costs one read, not a count query and a read.
    std::array<std::uint8_t, 4096> held{};
    std::uint32_t held_from = 0;
    std::uint32_t held_count = 0;
    // The last wait saw the tty readable, so the next look reads at once
    // rather than asking the count first; stale once FT_Read took from the tty.
    bool readable = false;
    bool told_unplugged = false;
    bool told_settings = false;
    // What FT_SetLatencyTimer first changed, as it found it; -1 while untouched.
    int found_latency = -1;     // sysfs latency_timer, ms
    int found_low_latency = -1; // the ASYNC_LOW_LATENCY flag, 0 or 1
};

// The open adapter behind a handle, or nullptr for a handle FT_Open did not give.
Adapter* adapter_of(FT_HANDLE handle);
// The adapter this process holds open on port, or nullptr.
Adapter* adapter_holding(const Port& port);

// Opens node, the device node of port, for this process alone, with the line
// D2XX opens with; on failure one line on standard error says why, and a node
// that is no terminal gives not_a_terminal.
FT_STATUS open_port(const Port& port, const std::string& node, FT_HANDLE* pHandle,
                    FT_STATUS not_a_terminal = FT_DEVICE_NOT_OPENED);

// The adapter's identity from sysfs; a port without a USB device (a
// pseudo-terminal opened by path) has only its node as description.
DeviceInfo port_info(const Port& port, const std::string& node);

// Applies the line and reads it back; FT_OK only when the driver holds it.
FT_STATUS apply_line(Adapter& adapter, const Line& line);

// Puts the latency timer back as FT_SetLatencyTimer found it (latency.cpp).
void restore_latency(const Adapter& adapter);

// True when the line has hung up: the adapter was unplugged, or the other end
// of a pseudo-terminal closed.
bool hung_up(int fd);

// Why something failed, as a person at the console can act on it.
enum class Cause {
    no_adapter,
    node_missing,
    permission_denied,
    owner_only,
    busy,
    not_a_terminal,
    not_the_adapter,
    own_terminal,
    session_terminal,
    open_failed,
    settings_refused,
    unplugged,
    latency_refused,
    latency_root_only,
    latency_flag_instead,
};

// Writes the one line on standard error for cause, unless it is the line
// said last; errno is left as it was.
void tell(Cause cause, const std::string& node = {}, const std::string& detail = {});
// After an open that succeeded: any line may be said again.
void forget_what_was_said();

// tell(), but only the first time for this adapter: a line that stays
// unplugged fails every poll.
void tell_once(Adapter& adapter, Cause cause, const std::string& detail = {});

// Blocks until the tty has bytes to read (and, with_input, standard input
// too), ms passes, or a signal comes; the two waits of d2xx.h.
FT_STATUS wait_until_ready(FT_HANDLE ftHandle, std::uint32_t ms, bool with_input);

} // namespace d2xx_linux
