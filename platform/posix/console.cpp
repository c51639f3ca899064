#include "platform.h"

#include <cstdio>
#include <unistd.h>

void platform_clear_console() {
    std::fflush(stdout);
    if (isatty(STDOUT_FILENO)) {
        // Home, erase the screen and the scrollback, as the Windows CLS does.
        std::fputs("\033[H\033[2J\033[3J", stdout);
    } else {
        // A form feed keeps each clear visible in a log or a pipe.
        std::fputc('\f', stdout);
    }
}
