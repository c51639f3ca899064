// FT_SetEventNotification as the vendor's library has it, for received bytes
// alone. The simulated network changes only when asked, so a timer sets the
// event when the network says it next may; a wake-up with nothing there is
// harmless, since the caller asks the queue again.
#include "platform.h"
#include "sim_adapter.h"

#include <algorithm>

#include <windows.h>

namespace {

constexpr DWORD event_rxchar = 1; // FT_EVENT_RXCHAR
HANDLE timer = nullptr;

VOID CALLBACK set_event(PVOID event, BOOLEAN) {
    SetEvent(static_cast<HANDLE>(event));
}

} // namespace

extern "C" FT_STATUS D2XX_API FT_SetEventNotification(FT_HANDLE ftHandle, DWORD dwEventMask,
                                                      PVOID pvArg) {
    if (!d2xx_sim::is_open(ftHandle)) {
        return FT_INVALID_HANDLE;
    }
    if (pvArg == nullptr) {
        return FT_INVALID_PARAMETER;
    }
    // Each call replaces what the last one armed.
    if (timer != nullptr) {
        DeleteTimerQueueTimer(nullptr, timer, nullptr);
        timer = nullptr;
    }
    if ((dwEventMask & event_rxchar) == 0) {
        return FT_OK;
    }
    xbee_sim::Network& network = d2xx_sim::adapter().network;
    const std::uint32_t now = platform_clock_ms();
    if (network.readable(now) > 0) {
        SetEvent(static_cast<HANDLE>(pvArg));
        return FT_OK;
    }
    const std::uint32_t next = network.next_change(now);
    if (next != xbee_sim::Network::no_change &&
        !CreateTimerQueueTimer(&timer, nullptr, set_event, pvArg, std::max<DWORD>(next, 1), 0,
                               WT_EXECUTEONLYONCE)) {
        timer = nullptr;
        return FT_INSUFFICIENT_RESOURCES;
    }
    return FT_OK;
}
