// Bytes to and from the network.
#include "platform.h"
#include "sim_adapter.h"
#include "timing.h"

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
    *lpdwAmountInTxQueue = static_cast<std::uint32_t>(
        xbee_sim::timing::transmit_queue - adapter().network.writable(platform_clock_ms()));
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
    // Blocks while the adapter is full, until the write time-out; then
    // returns what it took, as the library does.
    xbee_sim::Network& network = adapter().network;
    const auto* bytes = static_cast<const std::uint8_t*>(lpBuffer);
    const std::uint32_t start = platform_clock_ms();
    std::uint32_t taken = 0;
    for (;;) {
        taken += static_cast<std::uint32_t>(
            network.write(bytes + taken, dwBytesToWrite - taken, platform_clock_ms()));
        const std::uint32_t passed = platform_clock_ms() - start;
        if (taken == dwBytesToWrite || passed >= adapter().write_timeout) {
            break;
        }
        const std::uint32_t room = network.writable_in(dwBytesToWrite - taken, platform_clock_ms());
        platform_sleep_ms(std::clamp<std::uint32_t>(room, 1, adapter().write_timeout - passed));
    }
    *lpdwBytesWritten = taken;
    return FT_OK;
}

// The simulated adapter cannot be unplugged.
bool d2xx_adapter_gone(FT_HANDLE) {
    return false;
}

namespace {

// The network changes only when asked, so it is asked again when it says it
// next may, on whatever clock the platform keeps; with_input, the sleeps
// between are standard input's waits.
FT_STATUS wait_until_ready(FT_HANDLE ftHandle, std::uint32_t ms, bool with_input) {
    if (!is_open(ftHandle)) {
        return FT_INVALID_HANDLE;
    }
    xbee_sim::Network& network = adapter().network;
    const std::uint32_t start = platform_clock_ms();
    for (;;) {
        const std::uint32_t now = platform_clock_ms();
        const std::uint32_t passed = now - start;
        if (network.readable(now) > 0 || passed >= ms || platform_stop_signal() != 0 ||
            platform_interrupt_pending()) {
            return FT_OK;
        }
        const std::uint32_t next = std::max<std::uint32_t>(network.next_change(now), 1);
        const std::uint32_t step = std::min(ms - passed, next);
        if (!with_input) {
            platform_sleep_ms(step);
        } else if (platform_input_wait(step)) {
            return FT_OK;
        }
    }
}

} // namespace

FT_STATUS d2xx_wait_for_receive(FT_HANDLE ftHandle, std::uint32_t ms) {
    return wait_until_ready(ftHandle, ms, false);
}

FT_STATUS d2xx_wait_for_receive_or_input(FT_HANDLE ftHandle, std::uint32_t ms) {
    return wait_until_ready(ftHandle, ms, true);
}
