#include "core_state.h"

#include "core_reset.h"
#include "main.h"
#include "virtual_clock.h"
#include "xbee_api.h"

#include <cstring>

namespace {

constexpr std::uint8_t coordinator[address64_size] = {};
constexpr std::uint8_t broadcast[address64_size] = {0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
constexpr std::uint8_t coordinator16[address16_size] = {};
constexpr std::uint8_t unknown16[address16_size] = {0xFF, 0xFE};

} // namespace

void core_state_reset() {
    core_reset();
    console_reset();
    virtual_clock_set(0);
    virtual_last_error_set(0);
}

bool core_builtin_targets_intact() {
    return std::memcmp(target_adr[0], coordinator, sizeof coordinator) == 0 &&
           std::memcmp(target_adr[1], broadcast, sizeof broadcast) == 0 &&
           std::memcmp(target_network_adr[0], coordinator16, sizeof coordinator16) == 0 &&
           std::memcmp(target_network_adr[1], unknown16, sizeof unknown16) == 0;
}
