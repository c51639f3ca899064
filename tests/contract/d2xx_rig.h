// What a back end's contract test supplies beyond the calls themselves: how
// one adapter comes to be attached, how bytes come to wait for the host, and
// which line settings it takes. The cases are in d2xx_contract.cpp; a back end
// without needs of its own uses default_rig.cpp.
#pragma once

#include "d2xx.h"

#include <cstdint>
#include <vector>

struct D2xxRig {
    // Before each case: exactly one adapter attached (number 0), not open.
    void (*attach)();
    // After each case; whatever the case left open is closed already.
    void (*detach)();
    // With the adapter open at 9600 8N1: makes some bytes arrive for the host
    // (nothing to do when the back end sends some of its own after the open).
    void (*send_to_host)(FT_HANDLE handle);
    std::vector<std::uint32_t> accepted_bauds;
    std::vector<std::uint32_t> refused_bauds;
    // Data characteristics {word length, stop bits, parity} beyond 8N1.
    std::vector<std::vector<std::uint8_t>> accepted_characteristics;
    // d2xx_wait_for_receive blocks; otherwise it says FT_NOT_SUPPORTED.
    bool blocks_for_receive;
    // Latency timer values the adapter takes, 2 and 255 among them, and
    // those it refuses (0 among them).
    std::vector<std::uint8_t> accepted_latencies;
    std::vector<std::uint8_t> refused_latencies;
};

// Defined by the rig source the test is built with.
extern const D2xxRig rig;
