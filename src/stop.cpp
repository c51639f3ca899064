#include "stop.h"

#include "ftdi.h"
#include "platform.h"

#include <cstdio>
#include <cstdlib>

namespace {
bool adapter_open = false;
}

void adapter_opened() {
    adapter_open = true;
}

void close_adapter() {
    if (adapter_open) {
        adapter_open = false;
        FT_Close(ftHandle);
    }
}

void stop_if_signalled() {
    const int signal = platform_stop_signal();
    if (signal == 0) {
        return;
    }
    close_adapter();
    std::fflush(stdout);
    std::fprintf(stderr, "xbee-console: ended by signal %d\n", signal);
    std::exit(128 + signal);
}
