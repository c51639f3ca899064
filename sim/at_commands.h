// The AT commands the simulated radios know: one row per command with its
// kind (register, read-only, write-only, text, action), size, range, factory
// value, the roles whose firmware has it and its group.
#pragma once

#include "topology.h"

#include <cstddef>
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

// The groups of the XBee command reference.
enum class AtGroup : std::uint8_t {
    addressing,
    networking,
    security,
    rf,
    serial,
    command_mode,
    io,
    sleep,
    diagnostics,
    actions,
};

// Bit per role in AtCommand::roles.
inline constexpr std::uint8_t on_coordinator = 1u << static_cast<unsigned>(Role::coordinator);
inline constexpr std::uint8_t on_router = 1u << static_cast<unsigned>(Role::router);
inline constexpr std::uint8_t on_end_device = 1u << static_cast<unsigned>(Role::end_device);
inline constexpr std::uint8_t on_all = on_coordinator | on_router | on_end_device;

struct AtCommand {
    char name[3];
    AtKind kind;
    std::uint8_t width;     // bytes of a queried value (text and keys: longest)
    std::uint64_t min, max; // accepted values
    std::uint64_t allowed;  // when not 0: bit v set = value v accepted (v < 64)
    std::uint64_t factory;  // value of a register after RE
    bool zero_off;          // 0 is accepted as well (switches it off)
    std::uint8_t roles;     // whose firmware has it; the others answer "invalid command"
    AtGroup group;          // where the command reference lists it
};

// Null for a command the radios do not know.
const AtCommand* find_at_command(const std::string& name);

// Whether a node of this role has the command at all.
bool at_command_on(const AtCommand& command, Role role);

// Whether value may be set on a node of this role: range, allowed values,
// 0 where that means off, and the few values one role's firmware refuses.
bool at_value_ok(const AtCommand& command, std::uint64_t value, Role role);

// The factory value of a register on a node of this role.
std::uint64_t at_factory(const AtCommand& command, Role role);

// Every command the radios know, in a fixed order.
std::size_t at_command_count();
const AtCommand& at_command(std::size_t index);

} // namespace xbee_sim
