#include "fake_system.h"

#include "deadline.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

void write_file(const fs::path& path, const std::string& text) {
    std::ofstream(path) << text << '\n';
}

} // namespace

FakeSystem::FakeSystem() {
    std::string pattern = (fs::temp_directory_path() / "xbee-linux-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    root_ = pattern;
    fs::create_directories(sysfs() + "/bus/usb-serial/devices");
    fs::create_directories(dev());
    setenv("XBEE_CONSOLE_SYSFS", sysfs().c_str(), 1);
    setenv("XBEE_CONSOLE_DEV", dev().c_str(), 1);
}

FakeSystem::~FakeSystem() {
    unsetenv("XBEE_CONSOLE_SYSFS");
    unsetenv("XBEE_CONSOLE_DEV");
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

FakeSystem::Added FakeSystem::add(const UsbSerial& port, const std::string& node) {
    // The layout of a real tree: USB device, its interface, the port below
    // that; the bus lists the port by a relative link.
    const std::string device_name = "1-" + std::to_string(++usb_devices_);
    const fs::path device = fs::path(sysfs()) / "devices/pci0000:00/usb1" / device_name;
    const fs::path port_dir = device / (device_name + ":1.0") / port.tty;
    fs::create_directories(port_dir);
    write_file(device / "idVendor", port.vendor);
    write_file(device / "idProduct", port.product);
    write_file(device / "bcdDevice", port.release);
    write_file(device / "product", port.description);
    if (port.serial) {
        write_file(device / "serial", *port.serial);
    }
    if (port.latency_timer) {
        write_file(port_dir / "latency_timer", *port.latency_timer);
    }
    const fs::path driver = fs::path(sysfs()) / "bus/usb-serial/drivers" / port.driver;
    fs::create_directories(driver);
    fs::create_symlink(driver, port_dir / "driver");
    fs::create_symlink(fs::relative(port_dir, fs::path(sysfs()) / "bus/usb-serial/devices"),
                       fs::path(sysfs()) / "bus/usb-serial/devices" / port.tty);
    // The device number the kernel gives the tty: the node's own when it is
    // a character device, so that the back end takes it as the adapter's.
    struct stat status {};
    const bool character =
        !node.empty() && stat(node.c_str(), &status) == 0 && S_ISCHR(status.st_mode);
    fs::create_directories(port_dir / "tty" / port.tty);
    write_file(port_dir / "tty" / port.tty / "dev",
               character ? std::to_string(major(status.st_rdev)) + ":" +
                               std::to_string(minor(status.st_rdev))
                         : "188:" + std::to_string(usb_devices_ - 1));
    if (!node.empty()) {
        fs::create_symlink(node, fs::path(dev()) / port.tty);
    }
    return {device.string(), port_dir.string()};
}

void FakeSystem::remove(const std::string& tty) {
    fs::remove(fs::path(sysfs()) / "bus/usb-serial/devices" / tty);
    fs::remove(fs::path(dev()) / tty);
}

Pty::Pty() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        throw std::runtime_error("no pseudo-terminal");
    }
    slave_ = ptsname(master_);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

Pty::~Pty() {
    close_master();
}

void Pty::close_master() {
    if (master_ >= 0) {
        close(master_);
        master_ = -1;
    }
}

std::vector<std::uint8_t> Pty::read(std::size_t count, int timeout_ms) {
    std::vector<std::uint8_t> got;
    const Deadline deadline(timeout_ms);
    while (got.size() < count && !deadline.passed()) {
        pollfd watch{master_, POLLIN, 0};
        if (poll(&watch, 1, 10) <= 0) {
            continue;
        }
        std::uint8_t chunk[256];
        const ssize_t n = ::read(master_, chunk, std::min(sizeof chunk, count - got.size()));
        if (n <= 0) {
            break;
        }
        got.insert(got.end(), chunk, chunk + n);
    }
    return got;
}

void Pty::write(const std::vector<std::uint8_t>& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.data() + sent, bytes.size() - sent);
        if (n <= 0) {
            throw std::runtime_error("write to the pseudo-terminal failed");
        }
        sent += static_cast<std::size_t>(n);
    }
}

std::uint32_t wait_until_waiting(FT_HANDLE handle, std::uint32_t count, int timeout_ms) {
    std::uint32_t rx = 0;
    std::uint32_t tx = 0;
    std::uint32_t events = 0;
    const Deadline deadline(timeout_ms);
    // The pty hands written bytes to the other side a moment later.
    while (FT_GetStatus(handle, &rx, &tx, &events) == FT_OK && rx < count && !deadline.passed()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return rx;
}
