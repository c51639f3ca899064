// Bytes to and from the network.
#include "platform.h"
#include "sim_adapter.h"

#include <algorithm>

using d2xx_sim::adapter;
using d2xx_sim::is_open;

FT_STATUS D2XX_API FT_GetStatus(FT_HANDLE ftHandle, std::uint32_t* lpdwAmountInRxQueue,
                                std::uint32_t* lpdwAmountInTxQueue,
                                std::uint32_t* lpdwEventStatus) {
    if (!is_open(ftHandle)) {
        return FT_INVALID_HANDLE;
    }
    if (lpdwAmountInRxQueue == nullptr || lpdwAmountInTxQueue == nullptr ||
        lpdwEventStatus == nullptr) {
        return FT_INVALID_PARAMETER;
    }
    *lpdwAmountInRxQueue =
        static_cast<std::uint32_t>(adapter().network.readable(platform_clock_ms()));
    *lpdwAmountInTxQueue = 0; // the chip sends faster than any write comes
    *lpdwEventStatus = 0;
    return FT_OK;
}

FT_STATUS D2XX_API FT_Read(FT_HANDLE ftHandle, void* lpBuffer, std::uint32_t dwBytesToRead,
                           std::uint32_t* lpdwBytesReturned) {
    if (!is_open(ftHandle)) {
        return FT_INVALID_HANDLE;
    }
    if (lpBuffer == nullptr || lpdwBytesReturned == nullptr) {
        return FT_INVALID_PARAMETER;
    }
    xbee_sim::Network& network = adapter().network;
    // Waits for the bytes asked for until the read time-out; then returns
    // what there is, which may be nothing, as the library does.
    const std::uint32_t start = platform_clock_ms();
    while (network.readable(platform_clock_ms()) < dwBytesToRead &&
           platform_clock_ms() - start < adapter().read_timeout) {
        platform_sleep_ms(1);
    }
    *lpdwBytesReturned = static_cast<std::uint32_t>(
        network.read(static_cast<std::uint8_t*>(lpBuffer), dwBytesToRead, platform_clock_ms()));
    return FT_OK;
}

FT_STATUS D2XX_API FT_Write(FT_HANDLE ftHandle, void* lpBuffer, std::uint32_t dwBytesToWrite,
                            std::uint32_t* lpdwBytesWritten) {
    if (!is_open(ftHandle)) {
        return FT_INVALID_HANDLE;
    }
    if (lpBuffer == nullptr || lpdwBytesWritten == nullptr) {
        return FT_INVALID_PARAMETER;
    }
    adapter().network.write(static_cast<const std::uint8_t*>(lpBuffer), dwBytesToWrite,
                            platform_clock_ms());
    *lpdwBytesWritten = dwBytesToWrite;
    return FT_OK;
}

// The simulated adapter cannot be unplugged.
bool d2xx_adapter_gone(FT_HANDLE) {
    return false;
}

FT_STATUS d2xx_wait_for_receive(FT_HANDLE ftHandle, std::uint32_t ms) {
    if (!is_open(ftHandle)) {
        return FT_INVALID_HANDLE;
    }
    xbee_sim::Network& network = adapter().network;
    // The network changes only when asked, so it is asked again when it says
    // it next may, on whatever clock the platform keeps.
    const std::uint32_t start = platform_clock_ms();
    for (;;) {
        const std::uint32_t now = platform_clock_ms();
        const std::uint32_t passed = now - start;
        if (network.readable(now) > 0 || passed >= ms || platform_stop_signal() != 0) {
            return FT_OK;
        }
        const std::uint32_t next = std::max<std::uint32_t>(network.next_change(now), 1);
        platform_sleep_ms(std::min(ms - passed, next));
    }
}
