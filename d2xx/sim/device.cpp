// Opening, closing and what the adapter says about itself.
#include "platform.h"
#include "sim_adapter.h"
#include "timing.h"

#include <cstring>

namespace d2xx_sim {

Adapter& adapter() {
    static Adapter the_adapter;
    return the_adapter;
}

bool is_open(FT_HANDLE handle) {
    return handle == &adapter() && adapter().open;
}

} // namespace d2xx_sim

using d2xx_sim::adapter;
using d2xx_sim::is_open;

FT_STATUS D2XX_API FT_Open(int deviceNumber, FT_HANDLE* pHandle) {
    if (pHandle == nullptr) {
        return FT_INVALID_PARAMETER;
    }
    if (deviceNumber != 0) {
        return FT_DEVICE_NOT_FOUND;
    }
    d2xx_sim::Adapter& a = adapter();
    if (a.open) {
        return FT_DEVICE_NOT_OPENED; // one opener at a time
    }
    a.open = true;
    a.line = xbee_sim::LineSettings{};
    a.read_timeout = 300;
    a.write_timeout = 300;
    // A new plugging in: the chip's timer at its default again.
    a.network.set_latency(xbee_sim::timing::latency_timer, platform_clock_ms());
    a.network.power_up(platform_clock_ms());
    *pHandle = &a;
    return FT_OK;
}

FT_STATUS D2XX_API FT_Close(FT_HANDLE ftHandle) {
    if (!is_open(ftHandle)) {
        return FT_INVALID_HANDLE;
    }
    adapter().open = false;
    return FT_OK;
}

FT_STATUS D2XX_API FT_GetComPortNumber(FT_HANDLE ftHandle, std::int32_t* lplComPortNumber) {
    if (!is_open(ftHandle)) {
        return FT_INVALID_HANDLE;
    }
    if (lplComPortNumber == nullptr) {
        return FT_INVALID_PARAMETER;
    }
    *lplComPortNumber = d2xx_sim::com_port;
    return FT_OK;
}

FT_STATUS D2XX_API FT_GetDeviceInfo(FT_HANDLE ftHandle, FT_DEVICE* lpftDevice,
                                    std::uint32_t* lpdwID, char* pcSerialNumber,
                                    char* pcDescription, void*) {
    if (!is_open(ftHandle)) {
        return FT_INVALID_HANDLE;
    }
    if (lpftDevice == nullptr || lpdwID == nullptr || pcSerialNumber == nullptr ||
        pcDescription == nullptr) {
        return FT_INVALID_PARAMETER;
    }
    *lpftDevice = FT_DEVICE_232R;
    *lpdwID = d2xx_sim::usb_id;
    std::memcpy(pcSerialNumber, d2xx_sim::serial_number, sizeof d2xx_sim::serial_number);
    std::memcpy(pcDescription, d2xx_sim::description, sizeof d2xx_sim::description);
    return FT_OK;
}
