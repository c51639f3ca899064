// Finding the FTDI adapters: the USB serial ports that ftdi_sio serves.
#include "linux_adapter.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace d2xx_linux {

namespace fs = std::filesystem;

Roots roots_from_environment() {
    Roots roots;
    if (const char* sysfs = std::getenv("XBEE_CONSOLE_SYSFS"); sysfs != nullptr && *sysfs != 0) {
        roots.sysfs = sysfs;
    }
    if (const char* dev = std::getenv("XBEE_CONSOLE_DEV"); dev != nullptr && *dev != 0) {
        roots.dev = dev;
    }
    return roots;
}

namespace {

constexpr std::string_view tty_prefix = "ttyUSB";

bool tty_number(const std::string& name, std::int32_t& number) {
    if (name.size() <= tty_prefix.size() || name.compare(0, tty_prefix.size(), tty_prefix) != 0) {
        return false;
    }
    const char* first = name.data() + tty_prefix.size();
    const char* last = name.data() + name.size();
    const auto [end, error] = std::from_chars(first, last, number);
    return error == std::errc{} && end == last;
}

} // namespace

std::vector<Port> ftdi_ports(const std::string& sysfs_root) {
    std::vector<Port> ports;
    std::error_code error;
    fs::directory_iterator entry(fs::path(sysfs_root) / "bus/usb-serial/devices", error);
    for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        std::int32_t number = 0;
        if (!tty_number(name, number)) {
            continue;
        }
        // The entry links to the port device; the USB device is two levels up,
        // above the interface.
        std::error_code lost;
        const fs::path port = fs::canonical(entry->path(), lost);
        if (lost) {
            continue;
        }
        const fs::path driver = fs::read_symlink(port / "driver", lost);
        if (lost || driver.filename() != "ftdi_sio") {
            continue;
        }
        ports.push_back({name, number, port.parent_path().parent_path().string(), port.string()});
    }
    std::sort(ports.begin(), ports.end(),
              [](const Port& a, const Port& b) { return a.number < b.number; });
    return ports;
}

} // namespace d2xx_linux
