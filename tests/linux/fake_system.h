// A machine for the Linux back end to find adapters on: a small sysfs tree and
// a device directory in a temporary folder, and pseudo-terminals that stand
// in for the adapters' ttys.
#pragma once

#include "d2xx.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One USB serial port as sysfs shows it.
struct UsbSerial {
    std::string tty = "ttyUSB0";
    std::string driver = "ftdi_sio";
    std::string vendor = "0403";
    std::string product = "6001";
    std::string release = "0600";
    std::optional<std::string> serial = std::string("A9ABCDEF");
    std::string description = "FT232R USB UART";
    // The port's own attribute; the original SIO and the FT232A have none.
    std::optional<std::string> latency_timer = std::string("16");
};

class FakeSystem {
  public:
    // Points the back end at the new tree through its environment variables.
    FakeSystem();
    ~FakeSystem();
    FakeSystem(const FakeSystem&) = delete;
    FakeSystem& operator=(const FakeSystem&) = delete;

    // Where sysfs shows an added port.
    struct Added {
        std::string usb_device; // the USB device's directory: idVendor, product, ...
        std::string port_dir;   // the port's own: driver, tty/<tty>/dev
    };
    // Adds the port to sysfs and, unless node is empty, its device node as a
    // symbolic link to node; the tty's dev attribute holds the numbers of
    // node when it is a character device.
    Added add(const UsbSerial& port, const std::string& node);
    // Takes the port off the bus and its device node away, as unplugging
    // the adapter does; add() can put it back.
    void remove(const std::string& tty);

    std::string root() const { return root_; }
    std::string sysfs() const { return root_ + "/sys"; }
    std::string dev() const { return root_ + "/dev"; }

  private:
    std::string root_;
    int usb_devices_ = 0;
};

// A pseudo-terminal: the back end opens its slave as the adapter's tty, the
// test plays the adapter on the master.
class Pty {
  public:
    Pty();
    ~Pty();
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    int master() const { return master_; }
    const std::string& slave() const { return slave_; }
    void close_master();

    // Bytes the back end wrote, as many as arrive within timeout_ms up to count.
    std::vector<std::uint8_t> read(std::size_t count, int timeout_ms = 2000);
    void write(const std::vector<std::uint8_t>& bytes);

  private:
    int master_ = -1;
    std::string slave_;
};

// Waits until the adapter reports at least count bytes waiting; returns the
// last count seen.
std::uint32_t wait_until_waiting(FT_HANDLE handle, std::uint32_t count, int timeout_ms = 2000);
