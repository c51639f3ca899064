#include "d2xx.h"
#include "receive_ledger.h"
#include "vendor_library.h"

namespace {

// Calls the library's own version of a D2XX call; a call made before the
// library is loaded cannot name an open adapter.
template <typename Call, typename... Args> FT_STATUS forward(VendorCall call, Args... args) {
    VendorEntry entry = vendor_entry(call);
    if (entry == nullptr) {
        return FT_INVALID_HANDLE;
    }
    return reinterpret_cast<Call*>(entry)(args...);
}

} // namespace

extern "C" {

FT_STATUS D2XX_API FT_Open(int deviceNumber, FT_HANDLE* pHandle) {
    // Without the library no adapter can be reached; FT_DEVICE_NOT_FOUND is
    // left for the library to say that it sees no adapter.
    if (!vendor_load()) {
        return FT_OTHER_ERROR;
    }
    return forward<decltype(FT_Open)>(vendor_open, deviceNumber, pHandle);
}

FT_STATUS D2XX_API FT_GetComPortNumber(FT_HANDLE ftHandle, std::int32_t* lplComPortNumber) {
    return forward<decltype(FT_GetComPortNumber)>(vendor_get_com_port_number, ftHandle,
                                                  lplComPortNumber);
}

FT_STATUS D2XX_API FT_GetDeviceInfo(FT_HANDLE ftHandle, FT_DEVICE* lpftDevice,
                                    std::uint32_t* lpdwID, char* pcSerialNumber,
                                    char* pcDescription, void* pvDummy) {
    return forward<decltype(FT_GetDeviceInfo)>(vendor_get_device_info, ftHandle, lpftDevice, lpdwID,
                                               pcSerialNumber, pcDescription, pvDummy);
}

FT_STATUS D2XX_API FT_SetBaudRate(FT_HANDLE ftHandle, std::uint32_t dwBaudRate) {
    return forward<decltype(FT_SetBaudRate)>(vendor_set_baud_rate, ftHandle, dwBaudRate);
}

FT_STATUS D2XX_API FT_SetDataCharacteristics(FT_HANDLE ftHandle, std::uint8_t uWordLength,
                                             std::uint8_t uStopBits, std::uint8_t uParity) {
    return forward<decltype(FT_SetDataCharacteristics)>(vendor_set_data_characteristics, ftHandle,
                                                        uWordLength, uStopBits, uParity);
}

FT_STATUS D2XX_API FT_SetTimeouts(FT_HANDLE ftHandle, std::uint32_t dwReadTimeout,
                                  std::uint32_t dwWriteTimeout) {
    return forward<decltype(FT_SetTimeouts)>(vendor_set_timeouts, ftHandle, dwReadTimeout,
                                             dwWriteTimeout);
}

FT_STATUS D2XX_API FT_GetStatus(FT_HANDLE ftHandle, std::uint32_t* lpdwAmountInRxQueue,
                                std::uint32_t* lpdwAmountInTxQueue,
                                std::uint32_t* lpdwEventStatus) {
    const FT_STATUS status = forward<decltype(FT_GetStatus)>(
        vendor_get_status, ftHandle, lpdwAmountInRxQueue, lpdwAmountInTxQueue, lpdwEventStatus);
    ledger_status(ftHandle, status,
                  status == FT_OK && lpdwAmountInRxQueue != nullptr ? *lpdwAmountInRxQueue : 0);
    return status;
}

FT_STATUS D2XX_API FT_Read(FT_HANDLE ftHandle, void* lpBuffer, std::uint32_t dwBytesToRead,
                           std::uint32_t* lpdwBytesReturned) {
    const FT_STATUS status = forward<decltype(FT_Read)>(vendor_read, ftHandle, lpBuffer,
                                                        dwBytesToRead, lpdwBytesReturned);
    ledger_read(ftHandle, lpdwBytesReturned != nullptr ? *lpdwBytesReturned : 0);
    return status;
}

FT_STATUS D2XX_API FT_Write(FT_HANDLE ftHandle, void* lpBuffer, std::uint32_t dwBytesToWrite,
                            std::uint32_t* lpdwBytesWritten) {
    return forward<decltype(FT_Write)>(vendor_write, ftHandle, lpBuffer, dwBytesToWrite,
                                       lpdwBytesWritten);
}

FT_STATUS D2XX_API FT_Close(FT_HANDLE ftHandle) {
    ledger_close(ftHandle);
    return forward<decltype(FT_Close)>(vendor_close, ftHandle);
}

FT_STATUS D2XX_API FT_OpenEx(void* pvArg1, std::uint32_t dwFlags, FT_HANDLE* pHandle) {
    if (!vendor_load()) {
        return FT_OTHER_ERROR;
    }
    return forward<decltype(FT_OpenEx)>(vendor_open_ex, pvArg1, dwFlags, pHandle);
}

FT_STATUS D2XX_API FT_CreateDeviceInfoList(std::uint32_t* lpdwNumDevs) {
    if (!vendor_load()) {
        return FT_OTHER_ERROR;
    }
    return forward<decltype(FT_CreateDeviceInfoList)>(vendor_create_device_info_list, lpdwNumDevs);
}

FT_STATUS D2XX_API FT_GetDeviceInfoDetail(std::uint32_t dwIndex, std::uint32_t* lpdwFlags,
                                          std::uint32_t* lpdwType, std::uint32_t* lpdwID,
                                          std::uint32_t* lpdwLocId, char* pcSerialNumber,
                                          char* pcDescription, FT_HANDLE* pftHandle) {
    return forward<decltype(FT_GetDeviceInfoDetail)>(vendor_get_device_info_detail, dwIndex,
                                                     lpdwFlags, lpdwType, lpdwID, lpdwLocId,
                                                     pcSerialNumber, pcDescription, pftHandle);
}

FT_STATUS D2XX_API FT_SetLatencyTimer(FT_HANDLE ftHandle, std::uint8_t ucLatency) {
    return forward<decltype(FT_SetLatencyTimer)>(vendor_set_latency_timer, ftHandle, ucLatency);
}

FT_STATUS D2XX_API FT_GetLatencyTimer(FT_HANDLE ftHandle, std::uint8_t* pucLatency) {
    return forward<decltype(FT_GetLatencyTimer)>(vendor_get_latency_timer, ftHandle, pucLatency);
}

} // extern "C"
