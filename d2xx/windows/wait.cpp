// Sleeping until bytes arrive: the library sets an event, armed once per
// handle, for the bytes that come; the live console waits on the console's
// input handle beside it.
#include "d2xx.h"
#include "platform.h"
#include "receive_ledger.h"
#include "vendor_library.h"

#include <windows.h>

namespace {

// Declared from the library's documented signature; pvArg is the event.
using SetEventNotification = FT_STATUS D2XX_API(FT_HANDLE ftHandle, DWORD dwEventMask, void* pvArg);
constexpr DWORD event_rxchar = 1; // FT_EVENT_RXCHAR
// Standard input that cannot be waited on (a pipe, a line half typed) is
// looked at this often.
constexpr DWORD input_look_ms = 10;

DWORD bounded(std::uint32_t ms) {
    // INFINITE is one more than the longest wait.
    return ms < INFINITE ? ms : INFINITE - 1;
}

// The handle the event is armed for, and what its last status reported that
// no read has taken since.
FT_HANDLE armed_for = nullptr;
std::uint32_t unread = 0;

// The event to sleep on, or a status to return at once: bytes wait already
// (FT_OK), or the arming failed.
FT_STATUS arm(FT_HANDLE ftHandle, HANDLE& armed, bool& bytes_wait) {
    // Auto-reset, one for the process: one adapter is open at a time.
    static const HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (event == nullptr) {
        return FT_NOT_SUPPORTED;
    }
    armed = event;
    // Armed once per handle: since then each byte that came set the event, so
    // only the bytes a status reported and no read took are left to look at,
    // and a wake-up costs the caller's one status, not a second here.
    if (ftHandle != nullptr && ftHandle == armed_for) {
        bytes_wait = unread > 0;
        return FT_OK;
    }
    const VendorEntry entry = vendor_entry(vendor_set_event_notification);
    if (entry == nullptr) {
        return FT_INVALID_HANDLE;
    }
    // Cleared, then armed, then the queue asked: a byte that came before the
    // arming is seen, one after it sets the event.
    ResetEvent(event);
    FT_STATUS status =
        reinterpret_cast<SetEventNotification*>(entry)(ftHandle, event_rxchar, event);
    if (status != FT_OK) {
        return status;
    }
    armed_for = ftHandle;
    std::uint32_t rx = 0, tx = 0, events = 0;
    status = FT_GetStatus(ftHandle, &rx, &tx, &events);
    bytes_wait = rx > 0;
    return status;
}

} // namespace

FT_STATUS d2xx_wait_for_receive(FT_HANDLE ftHandle, std::uint32_t ms) {
    HANDLE event = nullptr;
    bool bytes_wait = false;
    const FT_STATUS status = arm(ftHandle, event, bytes_wait);
    if (status != FT_OK || bytes_wait) {
        return status;
    }
    // Alertable, so that a stop signal wakes it (platform_start).
    WaitForSingleObjectEx(event, bounded(ms), TRUE);
    return FT_OK;
}

FT_STATUS d2xx_wait_for_receive_or_input(FT_HANDLE ftHandle, std::uint32_t ms) {
    HANDLE event = nullptr;
    bool bytes_wait = false;
    const FT_STATUS status = arm(ftHandle, event, bytes_wait);
    if (status != FT_OK || bytes_wait || platform_input_wait(0)) {
        return status;
    }
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    // A console's handle is signalled while any event is in it; only one
    // that is quiet now can be slept on.
    if (GetConsoleMode(in, &mode) && WaitForSingleObjectEx(in, 0, FALSE) == WAIT_TIMEOUT) {
        const HANDLE both[2] = {event, in};
        WaitForMultipleObjectsEx(2, both, FALSE, bounded(ms), TRUE);
    } else {
        WaitForSingleObjectEx(event, ms < input_look_ms ? ms : input_look_ms, TRUE);
    }
    return FT_OK;
}

bool d2xx_adapter_gone(FT_HANDLE ftHandle) {
    // The library keeps the handle of an unplugged adapter and fails every
    // call on it with FT_IO_ERROR.
    std::uint32_t rx = 0, tx = 0, events = 0;
    return vendor_entry(vendor_get_status) != nullptr &&
           FT_GetStatus(ftHandle, &rx, &tx, &events) == FT_IO_ERROR;
}

void ledger_status(FT_HANDLE ftHandle, FT_STATUS status, std::uint32_t waiting) {
    if (ftHandle == armed_for) {
        unread = status == FT_OK ? waiting : 0;
    }
}

void ledger_read(FT_HANDLE ftHandle, std::uint32_t got) {
    if (ftHandle == armed_for) {
        unread -= got < unread ? got : unread;
    }
}

void ledger_close(FT_HANDLE ftHandle) {
    if (ftHandle == armed_for) {
        armed_for = nullptr;
        unread = 0;
    }
}
