// Sleeping until bytes arrive: the library sets an event for each byte.
#include "d2xx.h"
#include "vendor_library.h"

#include <windows.h>

namespace {

// Declared from the library's documented signature; pvArg is the event.
using SetEventNotification = FT_STATUS D2XX_API(FT_HANDLE ftHandle, DWORD dwEventMask, void* pvArg);
constexpr DWORD event_rxchar = 1; // FT_EVENT_RXCHAR

} // namespace

FT_STATUS d2xx_wait_for_receive(FT_HANDLE ftHandle, std::uint32_t ms) {
    const VendorEntry entry = vendor_entry(vendor_set_event_notification);
    if (entry == nullptr) {
        return FT_INVALID_HANDLE;
    }
    // Auto-reset, one for the process: one adapter is open at a time.
    static const HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (event == nullptr) {
        return FT_NOT_SUPPORTED;
    }
    // Cleared, then armed (again, for whichever handle this is), then the
    // queue asked: a byte that came before the arming is seen, one after it
    // sets the event.
    ResetEvent(event);
    FT_STATUS status =
        reinterpret_cast<SetEventNotification*>(entry)(ftHandle, event_rxchar, event);
    if (status != FT_OK) {
        return status;
    }
    std::uint32_t rx = 0, tx = 0, events = 0;
    status = FT_GetStatus(ftHandle, &rx, &tx, &events);
    if (status != FT_OK || rx > 0) {
        return status;
    }
    // Alertable, so that a stop signal wakes it (platform_start); INFINITE
    // is one more than the longest wait.
    WaitForSingleObjectEx(event, ms < INFINITE ? ms : INFINITE - 1, TRUE);
    return FT_OK;
}

bool d2xx_adapter_gone(FT_HANDLE ftHandle) {
    // The library keeps the handle of an unplugged adapter and fails every
    // call on it with FT_IO_ERROR.
    std::uint32_t rx = 0, tx = 0, events = 0;
    return vendor_entry(vendor_get_status) != nullptr &&
           FT_GetStatus(ftHandle, &rx, &tx, &events) == FT_IO_ERROR;
}
