#include "core_state.h"

#include "api_escape.h"
#include "ftdi.h"
#include "main.h"
#include "virtual_clock.h"
#include "xbee_api.h"

#include <cstring>

namespace {

std::uint8_t builtin_adr[target_count][8];
std::uint8_t builtin_network_adr[target_count][2];

} // namespace

void core_state_save() {
    std::memcpy(builtin_adr, target_adr, sizeof builtin_adr);
    std::memcpy(builtin_network_adr, target_network_adr, sizeof builtin_network_adr);
}

void core_state_reset() {
    std::memcpy(target_adr, builtin_adr, sizeof builtin_adr);
    std::memcpy(target_network_adr, builtin_network_adr, sizeof builtin_network_adr);
    rm_device = 0;
    api_mode = 1;
    adapter_latency_ms = latency_timer_ms;
    frame_id = 0;
    last_frame_id = 0;
    std::memset(rs232_in, 0, sizeof rs232_in);
    std::memset(api_cmd, 0, sizeof api_cmd);
    std::memset(msg, 0, sizeof msg);
    virtual_clock_set(0);
    virtual_last_error_set(0);
}

bool core_builtin_targets_intact() {
    return std::memcmp(target_adr, builtin_adr, 2 * sizeof builtin_adr[0]) == 0 &&
           std::memcmp(target_network_adr, builtin_network_adr,
                       2 * sizeof builtin_network_adr[0]) == 0;
}
