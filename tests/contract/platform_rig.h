// What a platform's contract test supplies: a system call that fails, and the
// code the platform must then report; a stop signal sent while the test sleeps.
#pragma once

#include <cstdint>

struct PlatformRig {
    // Makes a system call fail; returns the code platform_last_error() must give.
    std::uint32_t (*fail_a_call)();
    // Sends the process a stop signal after_ms from now, while it sleeps;
    // returns the number platform_stop_signal() must then give, or 0 where no
    // test can send one.
    int (*stop_while_sleeping)(std::uint32_t after_ms);
};

extern const PlatformRig rig;
