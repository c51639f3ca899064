#include "platform_rig.h"
#include "virtual_clock.h"

#include <csignal>
#include <unistd.h>

// The test clock's last error is whatever the test sets.
const PlatformRig rig = {
    [] {
        virtual_last_error_set(5);
        return std::uint32_t{5};
    },
    // Its sleeps pass at once; the signal is already there when it sleeps.
    [](std::uint32_t) {
        kill(getpid(), SIGHUP);
        return SIGHUP;
    },
};
