// The stop signals of a Windows console: Ctrl-C, Ctrl-Break and closing it.
#include "platform.h"

#include <windows.h>

namespace {

volatile LONG stop_signal = 0;
HANDLE main_thread = nullptr;
volatile LONG catching = 0;
volatile LONG interrupt_pending = 0;
// GetTickCount's when the last interrupt came; a second within a second stops.
volatile LONG last_interrupt = 0;
volatile LONG had_interrupt = 0;
constexpr DWORD double_interrupt_ms = 1000;

// Ctrl-C while interrupts are caught; false when it stops the run after all.
bool take_as_interrupt(DWORD type) {
    if (type != CTRL_C_EVENT || InterlockedCompareExchange(&catching, 0, 0) == 0) {
        return false;
    }
    const DWORD now = GetTickCount();
    if (InterlockedCompareExchange(&had_interrupt, 1, 1) == 1 &&
        now - static_cast<DWORD>(last_interrupt) < double_interrupt_ms) {
        return false;
    }
    InterlockedExchange(&last_interrupt, static_cast<LONG>(now));
    InterlockedExchange(&had_interrupt, 1);
    InterlockedExchange(&interrupt_pending, 1);
    return true;
}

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
        if (!take_as_interrupt(type)) {
            InterlockedCompareExchange(&stop_signal, event.signal, 0);
        }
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

void platform_catch_interrupts(bool on) {
    InterlockedExchange(&catching, on ? 1 : 0);
}

bool platform_take_interrupt() {
    return InterlockedExchange(&interrupt_pending, 0) != 0;
}

bool platform_interrupt_pending() {
    return InterlockedCompareExchange(&interrupt_pending, 0, 0) != 0;
}
