// The one adapter of this back end: an FTDI chip with the simulated network
// behind it. Time is always the platform clock.
#pragma once

#include "d2xx.h"
#include "network.h"

#include <cstdint>

namespace d2xx_sim {

struct Adapter {
    xbee_sim::Network network;
    bool open = false;
    xbee_sim::LineSettings line;
    // The vendor header's default, in force until FT_SetTimeouts.
    std::uint32_t read_timeout = 300;
    std::uint32_t write_timeout = 300;
};

// What the simulated adapter says about itself.
inline constexpr std::int32_t com_port = 4;
inline constexpr std::uint32_t usb_id = 0x04036001; // FTDI's vendor and FT232R product ids
inline constexpr char serial_number[] = "XBSIM001";
inline constexpr char description[] = "XBee network simulator";
static_assert(sizeof serial_number <= FT_SERIAL_NUMBER_SIZE);
static_assert(sizeof description <= FT_DESCRIPTION_SIZE);

Adapter& adapter();
// The handle FT_Open gives out; every other call checks it.
bool is_open(FT_HANDLE handle);

} // namespace d2xx_sim
