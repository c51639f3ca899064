// Choosing an adapter: by index into the list D2XX programs see (FT_Open),
// by its serial number or description (FT_OpenEx), by the path of its
// serial device; and the list itself. Opening the chosen port is port.cpp's.
#include "device_path.h"
#include "linux_adapter.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <sys/stat.h>

namespace d2xx_linux {

namespace {

namespace fs = std::filesystem;

// What FT_CreateDeviceInfoList saw; FT_GetDeviceInfoDetail reads it.
std::vector<Port> snapshot;
std::string snapshot_dev;

// The number at the end of a tty's name (3 for ttyUSB3 and for pts/3), or -1.
std::int32_t trailing_number(const std::string& name) {
    std::size_t digits = name.size();
    while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9') {
        --digits;
    }
    if (digits == name.size() || name.size() - digits > 9) {
        return -1;
    }
    return static_cast<std::int32_t>(std::stol(name.substr(digits)));
}

// The adapter's port when sysfs lists the node under either of its names (the
// one given, the one a link leads to); otherwise a port of its own, without
// a USB device.
Port port_of_node(const std::string& given, const std::string& resolved) {
    const std::string given_name = fs::path(given).filename().string();
    const std::string resolved_name = fs::path(resolved).filename().string();
    for (const Port& port : ftdi_ports(roots_from_environment().sysfs)) {
        if (port.tty == given_name || port.tty == resolved_name) {
            return port;
        }
    }
    return {resolved_name, trailing_number(resolved_name), {}, {}};
}

} // namespace

} // namespace d2xx_linux

using namespace d2xx_linux;

// D2XX's default choice: the index into the list, by tty number.
extern "C" FT_STATUS D2XX_API FT_Open(int deviceNumber, FT_HANDLE* pHandle) {
    if (pHandle == nullptr) {
        return FT_INVALID_PARAMETER;
    }
    const Roots roots = roots_from_environment();
    const std::vector<Port> ports = ftdi_ports(roots.sysfs);
    if (deviceNumber < 0 || static_cast<std::size_t>(deviceNumber) >= ports.size()) {
        tell(Cause::no_adapter, {}, roots.sysfs + "/bus/usb-serial/devices");
        return FT_DEVICE_NOT_FOUND;
    }
    const Port& port = ports[static_cast<std::size_t>(deviceNumber)];
    return open_port(port, roots.dev + "/" + port.tty, pHandle);
}

extern "C" FT_STATUS D2XX_API FT_CreateDeviceInfoList(std::uint32_t* lpdwNumDevs) {
    if (lpdwNumDevs == nullptr) {
        return FT_INVALID_PARAMETER;
    }
    const Roots roots = roots_from_environment();
    snapshot = ftdi_ports(roots.sysfs);
    snapshot_dev = roots.dev;
    *lpdwNumDevs = static_cast<std::uint32_t>(snapshot.size());
    return FT_OK;
}

extern "C" FT_STATUS D2XX_API FT_GetDeviceInfoDetail(std::uint32_t dwIndex,
                                                     std::uint32_t* lpdwFlags,
                                                     std::uint32_t* lpdwType, std::uint32_t* lpdwID,
                                                     std::uint32_t* lpdwLocId, char* pcSerialNumber,
                                                     char* pcDescription, FT_HANDLE* pftHandle) {
    if (lpdwFlags == nullptr || lpdwType == nullptr || lpdwID == nullptr || lpdwLocId == nullptr ||
        pcSerialNumber == nullptr || pcDescription == nullptr || pftHandle == nullptr) {
        return FT_INVALID_PARAMETER;
    }
    if (dwIndex >= snapshot.size()) {
        return FT_DEVICE_NOT_FOUND;
    }
    const Port& port = snapshot[dwIndex];
    const DeviceInfo info = read_device_info(port.usb_device);
    // Only this process's own opens are known; another program holding the
    // adapter shows when opening it fails.
    Adapter* held = adapter_holding(port);
    *lpdwFlags = held != nullptr ? std::uint32_t{FT_FLAGS_OPENED} : 0u;
    *lpdwType = info.type;
    *lpdwID = info.id;
    // USB locations are Windows's; the tty number stands in for one.
    *lpdwLocId = static_cast<std::uint32_t>(port.number);
    copy_terminated(info.serial, pcSerialNumber, FT_SERIAL_NUMBER_SIZE);
    copy_terminated(info.description, pcDescription, FT_DESCRIPTION_SIZE);
    *pftHandle = held;
    return FT_OK;
}

extern "C" FT_STATUS D2XX_API FT_OpenEx(void* pvArg1, std::uint32_t dwFlags, FT_HANDLE* pHandle) {
    const bool by_name = dwFlags == FT_OPEN_BY_SERIAL_NUMBER || dwFlags == FT_OPEN_BY_DESCRIPTION;
    if (pHandle == nullptr || (by_name && pvArg1 == nullptr) ||
        (!by_name && dwFlags != FT_OPEN_BY_LOCATION)) {
        return FT_INVALID_PARAMETER;
    }
    const Roots roots = roots_from_environment();
    for (const Port& port : ftdi_ports(roots.sysfs)) {
        bool match = false;
        if (by_name) {
            // Names compare as the list gives them, cut to D2XX's buffers.
            const DeviceInfo info = read_device_info(port.usb_device);
            const bool serial = dwFlags == FT_OPEN_BY_SERIAL_NUMBER;
            const std::string& own = serial ? info.serial : info.description;
            const std::size_t size = serial ? FT_SERIAL_NUMBER_SIZE : FT_DESCRIPTION_SIZE;
            match = own.substr(0, size - 1) == static_cast<const char*>(pvArg1);
        } else {
            match = static_cast<std::uint32_t>(port.number) ==
                    static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pvArg1));
        }
        if (match) {
            return open_port(port, roots.dev + "/" + port.tty, pHandle);
        }
    }
    return FT_DEVICE_NOT_FOUND;
}

const bool device_paths_supported = true;

FT_STATUS device_path_open(const char* path, FT_HANDLE* pHandle) {
    if (path == nullptr || pHandle == nullptr) {
        return FT_INVALID_PARAMETER;
    }
    struct stat status {};
    if (stat(path, &status) != 0) {
        tell(Cause::open_failed, path, std::strerror(errno));
        return FT_INVALID_PARAMETER;
    }
    if (!S_ISCHR(status.st_mode)) {
        tell(Cause::not_a_terminal, path,
             S_ISDIR(status.st_mode) ? "a directory" : "not a character device");
        return FT_INVALID_PARAMETER;
    }
    std::error_code error;
    const fs::path resolved = fs::canonical(path, error);
    return open_port(port_of_node(path, error ? std::string(path) : resolved.string()), path,
                     pHandle, FT_INVALID_PARAMETER);
}

bool device_path_of(std::uint32_t index, char* path, std::size_t size) {
    if (index >= snapshot.size()) {
        return false;
    }
    copy_terminated(snapshot_dev + "/" + snapshot[index].tty, path, size);
    return true;
}
