// The stop signals of a Windows console: Ctrl-C, Ctrl-Break and closing it.
#include "platform.h"

#include <windows.h>

namespace {

volatile LONG stop_signal = 0;
HANDLE main_thread = nullptr;

struct Event {
    DWORD type;
    LONG signal;
};
// The C runtime's numbers: SIGINT, SIGBREAK, and SIGHUP as POSIX has it.
constexpr Event events[] = {
    {CTRL_C_EVENT, 2},
    {CTRL_BREAK_EVENT, 21},
    {CTRL_CLOSE_EVENT, 1},
};

void CALLBACK wake(ULONG_PTR) {}

// Runs on a thread of its own. Wakes a console read or a sleep the main
// thread is blocked in; the main thread then closes the adapter and ends the
// process.
BOOL WINAPI on_stop(DWORD type) {
    for (const Event& event : events) {
        if (event.type != type) {
            continue;
        }
        InterlockedCompareExchange(&stop_signal, event.signal, 0);
        if (main_thread != nullptr) {
            CancelSynchronousIo(main_thread);
            QueueUserAPC(wake, main_thread, 0);
        }
        if (type == CTRL_CLOSE_EVENT) {
            // Returning ends the process at once; the main thread ends it
            // first, having closed the adapter.
            Sleep(5000);
        }
        return TRUE;
    }
    return FALSE;
}

} // namespace

// The standard descriptors need no filling: the adapter is a D2XX handle,
// never a C runtime descriptor, so it cannot take the place of a closed one.
void platform_start() {
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &main_thread, 0,
                    FALSE, DUPLICATE_SAME_ACCESS);
    SetConsoleCtrlHandler(on_stop, TRUE);
}

int platform_stop_signal() {
    return static_cast<int>(InterlockedCompareExchange(&stop_signal, 0, 0));
}
