// What the adapter is: COM port number, chip type, ID, serial number and
// product string, all from the USB device's attributes in sysfs.
#include "linux_adapter.h"

#include <cstdlib>

namespace d2xx_linux {

namespace {

// The kernel tells the chips apart by bcdDevice, and so does D2XX.
struct Release {
    std::uint16_t release;
    FT_DEVICE type;
};
constexpr Release releases[] = {
    {0x0200, FT_DEVICE_AM},   {0x0400, FT_DEVICE_BM},       {0x0500, FT_DEVICE_2232C},
    {0x0600, FT_DEVICE_232R}, {0x0700, FT_DEVICE_2232H},    {0x0800, FT_DEVICE_4232H},
    {0x0900, FT_DEVICE_232H}, {0x1000, FT_DEVICE_X_SERIES},
};

// Product IDs that only one chip family uses name it when the release is one
// the table above does not know (a reprogrammed EEPROM, an older kernel).
struct Product {
    std::uint16_t product;
    FT_DEVICE type;
};
constexpr Product single_family_products[] = {
    {0x6011, FT_DEVICE_4232H},
    {0x6014, FT_DEVICE_232H},
    {0x6015, FT_DEVICE_X_SERIES},
};

std::uint16_t hex_attribute(const std::string& path) {
    return static_cast<std::uint16_t>(
        std::strtoul(read_attribute(path).value_or("").c_str(), nullptr, 16));
}

} // namespace

void copy_terminated(const std::string& text, char* buffer, std::size_t size) {
    d2xx_copy_text(buffer, size, text.data(), text.size());
}

FT_DEVICE type_code(std::uint16_t product, std::uint16_t release, bool has_serial) {
    // An FT232B reports 0x0200, the FT232A's release, when it has no serial
    // number string; the kernel tells them apart the same way.
    if (release == 0x0200 && !has_serial) {
        return FT_DEVICE_BM;
    }
    for (const Release& known : releases) {
        if (known.release == release) {
            return known.type;
        }
    }
    for (const Product& known : single_family_products) {
        if (known.product == product) {
            return known.type;
        }
    }
    return FT_DEVICE_UNKNOWN;
}

DeviceInfo read_device_info(const std::string& usb_device) {
    const std::uint16_t vendor = hex_attribute(usb_device + "/idVendor");
    const std::uint16_t product = hex_attribute(usb_device + "/idProduct");
    const std::uint16_t release = hex_attribute(usb_device + "/bcdDevice");
    // sysfs has the serial attribute only when the device has the string.
    const std::optional<std::string> serial = read_attribute(usb_device + "/serial");
    DeviceInfo info;
    info.type = type_code(product, release, serial.has_value());
    info.id = static_cast<std::uint32_t>(vendor) << 16 | product;
    info.serial = serial.value_or("");
    info.description = read_attribute(usb_device + "/product").value_or("");
    return info;
}

DeviceInfo port_info(const Port& port, const std::string& node) {
    if (port.usb_device.empty()) {
        DeviceInfo info;
        info.description = node;
        return info;
    }
    return read_device_info(port.usb_device);
}

} // namespace d2xx_linux

using namespace d2xx_linux;

extern "C" FT_STATUS D2XX_API FT_GetComPortNumber(FT_HANDLE ftHandle,
                                                  std::int32_t* lplComPortNumber) {
    const Adapter* adapter = adapter_of(ftHandle);
    if (adapter == nullptr) {
        return FT_INVALID_HANDLE;
    }
    if (lplComPortNumber == nullptr) {
        return FT_INVALID_PARAMETER;
    }
    *lplComPortNumber = adapter->port.number;
    return FT_OK;
}

extern "C" FT_STATUS D2XX_API FT_GetDeviceInfo(FT_HANDLE ftHandle, FT_DEVICE* lpftDevice,
                                               std::uint32_t* lpdwID, char* pcSerialNumber,
                                               char* pcDescription, void* /*pvDummy*/) {
    const Adapter* adapter = adapter_of(ftHandle);
    if (adapter == nullptr) {
        return FT_INVALID_HANDLE;
    }
    if (lpftDevice == nullptr || lpdwID == nullptr || pcSerialNumber == nullptr ||
        pcDescription == nullptr) {
        return FT_INVALID_PARAMETER;
    }
    const DeviceInfo info = port_info(adapter->port, adapter->node);
    *lpftDevice = info.type;
    *lpdwID = info.id;
    copy_terminated(info.serial, pcSerialNumber, FT_SERIAL_NUMBER_SIZE);
    copy_terminated(info.description, pcDescription, FT_DESCRIPTION_SIZE);
    return FT_OK;
}
