// FT_SetEventNotification as the vendor's library has it, for received bytes
// alone: once armed, the event is set whenever bytes may have come. The
// simulated network changes only when asked, so a timer sets the event when
// the network says it next may, armed anew after every call that moves the
// network on; a wake-up with nothing there is harmless, since the caller
// asks the queue again.
#include "platform.h"
#include "sim_adapter.h"

#include <algorithm>

#include <windows.h>

namespace {

constexpr DWORD event_rxchar = 1; // FT_EVENT_RXCHAR
HANDLE timer = nullptr;
FT_HANDLE armed_handle = nullptr;
HANDLE armed_event = nullptr;

VOID CALLBACK set_event(PVOID event, BOOLEAN) {
    SetEvent(static_cast<HANDLE>(event));
}

// The timer for the network's next change, replacing the last one.
FT_STATUS rearm() {
    if (timer != nullptr) {
        DeleteTimerQueueTimer(nullptr, timer, nullptr);
        timer = nullptr;
    }
    if (armed_event == nullptr || !d2xx_sim::is_open(armed_handle)) {
        return FT_OK;
    }
    const std::uint32_t next = d2xx_sim::adapter().network.next_change(platform_clock_ms());
    if (next != xbee_sim::Network::no_change &&
        !CreateTimerQueueTimer(&timer, nullptr, set_event, armed_event, std::max<DWORD>(next, 1), 0,
                               WT_EXECUTEONLYONCE)) {
        timer = nullptr;
        return FT_INSUFFICIENT_RESOURCES;
    }
    return FT_OK;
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
    armed_handle = ftHandle;
    armed_event = (dwEventMask & event_rxchar) != 0 ? static_cast<HANDLE>(pvArg) : nullptr;
    if (armed_event != nullptr && d2xx_sim::adapter().network.readable(platform_clock_ms()) > 0) {
        SetEvent(armed_event);
    }
    return rearm();
}

// The calls after which the network's next change may have moved, exported
// under the D2XX names (exports.def): each arms the timer anew.
extern "C" FT_STATUS D2XX_API dll_get_status(FT_HANDLE ftHandle, std::uint32_t* rx,
                                             std::uint32_t* tx, std::uint32_t* events) {
    const FT_STATUS status = FT_GetStatus(ftHandle, rx, tx, events);
    rearm();
    return status;
}

extern "C" FT_STATUS D2XX_API dll_read(FT_HANDLE ftHandle, void* buffer, std::uint32_t wanted,
                                       std::uint32_t* got) {
    const FT_STATUS status = FT_Read(ftHandle, buffer, wanted, got);
    rearm();
    return status;
}

extern "C" FT_STATUS D2XX_API dll_write(FT_HANDLE ftHandle, void* buffer, std::uint32_t size,
                                        std::uint32_t* written) {
    const FT_STATUS status = FT_Write(ftHandle, buffer, size, written);
    rearm();
    return status;
}
