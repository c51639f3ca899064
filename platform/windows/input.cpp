// Waiting for standard input: a console's handle is waited on, a pipe is
// looked into, a file is always ready.
#include "platform.h"

#include <windows.h>

namespace {

// A pipe cannot be waited on, nor can a console line half typed: both are
// looked at this often.
constexpr DWORD look_step_ms = 10;

// The console holds a whole line once Enter is among its key presses.
bool console_line_ready(HANDLE in) {
    INPUT_RECORD records[128];
    DWORD count = 0;
    if (!PeekConsoleInputA(in, records, 128, &count)) {
        return true;
    }
    for (DWORD i = 0; i < count; ++i) {
        const KEY_EVENT_RECORD& key = records[i].Event.KeyEvent;
        if (records[i].EventType == KEY_EVENT && key.bKeyDown && key.uChar.AsciiChar == '\r') {
            return true;
        }
    }
    return false;
}

bool ready_now(HANDLE in, bool console) {
    if (console) {
        return console_line_ready(in);
    }
    if (GetFileType(in) != FILE_TYPE_PIPE) {
        return true;
    }
    DWORD held = 0;
    // A broken pipe is its end, which a read sees at once.
    return !PeekNamedPipe(in, nullptr, 0, nullptr, &held, nullptr) || held > 0;
}

} // namespace

bool platform_input_wait(std::uint32_t ms) {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    const bool console = GetConsoleMode(in, &mode) != 0;
    const DWORD start = GetTickCount();
    for (;;) {
        if (ready_now(in, console)) {
            return true;
        }
        const DWORD passed = GetTickCount() - start;
        if (passed >= ms || platform_stop_signal() != 0 || platform_interrupt_pending()) {
            return false;
        }
        const DWORD left = ms - passed;
        // Alertable, so that a stop signal wakes it (platform_start). A
        // console's handle is signalled while any event waits, typed keys
        // without Enter too; then it is looked at a step at a time.
        if (console && WaitForSingleObjectEx(in, 0, FALSE) == WAIT_TIMEOUT) {
            WaitForSingleObjectEx(in, left, TRUE);
        } else {
            SleepEx(left < look_step_ms ? left : look_step_ms, TRUE);
        }
    }
}
