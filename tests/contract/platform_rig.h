// What a platform's contract test supplies: a system call that fails, and the
// code the platform must then report.
#pragma once

#include <cstdint>

struct PlatformRig {
    // Makes a system call fail; returns the code platform_last_error() must give.
    std::uint32_t (*fail_a_call)();
};

extern const PlatformRig rig;
