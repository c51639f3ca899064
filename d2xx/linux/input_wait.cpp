// Sleeping until bytes arrive or standard input can be read (ready.cpp).
#include "linux_adapter.h"

FT_STATUS d2xx_wait_for_receive_or_input(FT_HANDLE ftHandle, std::uint32_t ms) {
    return d2xx_linux::wait_until_ready(ftHandle, ms, true);
}
