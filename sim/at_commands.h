// The AT commands the simulated radios know, with their sizes and ranges.
#pragma once

#include <cstdint>
#include <string>

namespace xbee_sim {

enum class AtKind : std::uint8_t {
    number,     // a register, set and queried
    read_only,  // queried only; setting it is an invalid parameter
    text,       // NI
    write_only, // keys: set, never revealed
    exec,       // an action
};

struct AtCommand {
    char name[3];
    AtKind kind;
    std::uint8_t width;     // bytes of a queried value (text: longest)
    std::uint64_t min, max; // accepted values
    std::uint64_t allowed;  // when not 0: bit v set = value v accepted (v < 64)
    std::uint64_t factory;  // value of a register after RE
    bool zero_off;          // 0 is accepted as well (switches it off)
};

// Null for a command the radios do not know.
const AtCommand* find_at_command(const std::string& name);

// Whether value may be set: range, allowed values, or 0 where that means off.
bool at_value_ok(const AtCommand& command, std::uint64_t value);

// Every command the radios know, in a fixed order.
std::size_t at_command_count();
const AtCommand& at_command(std::size_t index);

} // namespace xbee_sim
