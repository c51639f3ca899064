#include "console_streams.h"

#include <cstdio>

bool session_log_open(const char*, int, char*[]) {
    std::fputs("xbee-console: --log is not available on Windows\n", stderr);
    return false;
}

// The Windows console edits its lines itself.
void line_editing_start() {}
