// The list of adapters, which holds the simulated one alone, and opening it by
// its serial number or description.
#include "sim_adapter.h"

#include <cstring>

using d2xx_sim::adapter;

FT_STATUS D2XX_API FT_CreateDeviceInfoList(std::uint32_t* lpdwNumDevs) {
    if (lpdwNumDevs == nullptr) {
        return FT_INVALID_PARAMETER;
    }
    *lpdwNumDevs = 1;
    return FT_OK;
}

FT_STATUS D2XX_API FT_GetDeviceInfoDetail(std::uint32_t dwIndex, std::uint32_t* lpdwFlags,
                                          std::uint32_t* lpdwType, std::uint32_t* lpdwID,
                                          std::uint32_t* lpdwLocId, char* pcSerialNumber,
                                          char* pcDescription, FT_HANDLE* pftHandle) {
    if (lpdwFlags == nullptr || lpdwType == nullptr || lpdwID == nullptr || lpdwLocId == nullptr ||
        pcSerialNumber == nullptr || pcDescription == nullptr || pftHandle == nullptr) {
        return FT_INVALID_PARAMETER;
    }
    if (dwIndex != 0) {
        return FT_DEVICE_NOT_FOUND;
    }
    const bool open = adapter().open;
    *lpdwFlags = open ? std::uint32_t{FT_FLAGS_OPENED} : 0u;
    *lpdwType = FT_DEVICE_232R;
    *lpdwID = d2xx_sim::usb_id;
    *lpdwLocId = 0;
    std::memcpy(pcSerialNumber, d2xx_sim::serial_number, sizeof d2xx_sim::serial_number);
    std::memcpy(pcDescription, d2xx_sim::description, sizeof d2xx_sim::description);
    *pftHandle = open ? &adapter() : nullptr;
    return FT_OK;
}

FT_STATUS D2XX_API FT_OpenEx(void* pvArg1, std::uint32_t dwFlags, FT_HANDLE* pHandle) {
    const bool by_name = dwFlags == FT_OPEN_BY_SERIAL_NUMBER || dwFlags == FT_OPEN_BY_DESCRIPTION;
    if (pHandle == nullptr || (by_name && pvArg1 == nullptr) ||
        (!by_name && dwFlags != FT_OPEN_BY_LOCATION)) {
        return FT_INVALID_PARAMETER;
    }
    // The location ID travels as the pointer's value; the adapter's is 0.
    if (dwFlags == FT_OPEN_BY_LOCATION) {
        return pvArg1 == nullptr ? FT_Open(0, pHandle) : FT_DEVICE_NOT_FOUND;
    }
    const char* own =
        dwFlags == FT_OPEN_BY_SERIAL_NUMBER ? d2xx_sim::serial_number : d2xx_sim::description;
    return std::strcmp(static_cast<const char*>(pvArg1), own) == 0 ? FT_Open(0, pHandle)
                                                                   : FT_DEVICE_NOT_FOUND;
}
