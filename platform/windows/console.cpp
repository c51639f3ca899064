#include "platform.h"

#include <cstdio>
#include <windows.h>

namespace {

// Blanks the whole screen buffer and homes the cursor, as CLS does, without a shell.
void clear_screen_buffer(HANDLE console) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(console, &info)) {
        return;
    }
    const COORD home{0, 0};
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    DWORD written = 0;
    FillConsoleOutputCharacterA(console, ' ', cells, home, &written);
    FillConsoleOutputAttribute(console, info.wAttributes, cells, home, &written);
    SetConsoleCursorPosition(console, home);
}

} // namespace

void platform_clear_console() {
    std::fflush(stdout);
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (out != INVALID_HANDLE_VALUE && GetConsoleMode(out, &mode)) {
        clear_screen_buffer(out);
    } else {
        // A form feed keeps each clear visible in a log or a pipe.
        std::fputc('\f', stdout);
    }
}
