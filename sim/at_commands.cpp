#include "at_commands.h"

#include <array>

namespace xbee_sim {

namespace {

constexpr std::uint64_t values(std::initializer_list<int> list) {
    std::uint64_t mask = 0;
    for (int v : list) {
        mask |= std::uint64_t{1} << v;
    }
    return mask;
}

constexpr std::uint64_t any64 = ~std::uint64_t{0};
constexpr AtKind num = AtKind::number;
constexpr AtKind ro = AtKind::read_only;
constexpr AtKind wo = AtKind::write_only;
constexpr AtKind exec = AtKind::exec;
constexpr std::uint8_t all = on_all;
constexpr std::uint8_t cr = on_coordinator | on_router;
constexpr std::uint8_t re = on_router | on_end_device;
constexpr std::uint8_t c = on_coordinator;
constexpr std::uint8_t r = on_router;
constexpr std::uint8_t e = on_end_device;

// D0..D7 factory values differ per node (topology); listed here as 0.
// Read-only values come from the node's identity and state, not from here.
// clang-format off
constexpr std::array<AtCommand, 79> table = {{
    // Addressing
    {"SH", ro,  4, 0, 0xFFFFFFFF, 0, 0, false, all},
    {"SL", ro,  4, 0, 0xFFFFFFFF, 0, 0, false, all},
    {"MY", ro,  2, 0, 0xFFFF, 0, 0, false, all},
    {"MP", ro,  2, 0, 0xFFFF, 0, 0, false, all},
    {"NC", ro,  1, 0, 0xFF, 0, 0, false, cr},        // end-device children it can still take
    {"DH", num, 4, 0, 0xFFFFFFFF, 0, 0, false, all},
    {"DL", num, 4, 0, 0xFFFFFFFF, 0, 0, false, all},
    {"NI", AtKind::text, 20, 0, 0, 0, 0, false, all},
    {"NH", num, 1, 1, 0xFF, 0, 0x1E, false, all},    // unicast hops
    {"BH", num, 1, 0, 0x1E, 0, 0, false, all},       // broadcast hops, 0 = NH
    {"AR", num, 1, 0, 0xFF, 0, 0xFF, false, cr},     // many-to-one broadcasts, x10 s; 0xFF off
    {"DD", num, 4, 0, 0xFFFFFFFF, 0, 0x30000, false, all},
    {"NT", num, 1, 0x20, 0xFF, 0, 0x3C, false, all},
    {"NO", num, 1, 0, 3, 0, 0, false, all},          // ND options: 1 append DD, 2 list itself
    {"N?", ro,  2, 0, 0xFFFF, 0, 0, false, all},     // longest ND, ms
    {"NP", ro,  2, 0, 0xFFFF, 0, 0, false, all},
    // Networking
    {"CE", num, 1, 0, 1, 0, 0, false, all},          // fixed by the firmware's role
    {"ID", num, 8, 0, any64, 0, 0, false, all},
    {"OP", ro,  8, 0, any64, 0, 0, false, all},
    {"OI", ro,  2, 0, 0xFFFF, 0, 0, false, all},
    {"CH", ro,  1, 0, 0xFF, 0, 0, false, all},
    {"SC", num, 2, 1, 0xFFFF, 0, 0x1FFE, false, all},
    {"SD", num, 1, 0, 7, 0, 3, false, all},
    {"ZS", num, 1, 0, 2, 0, 0, false, all},
    {"NJ", num, 1, 0, 0xFF, 0, 0xFF, false, all},
    {"JV", num, 1, 0, 1, 0, 0, false, r},            // router checks its coordinator at start
    {"NW", num, 2, 0, 0x64FF, 0, 0, false, r},       // network watchdog, minutes
    {"AI", ro,  1, 0, 0xFF, 0, 0, false, all},
    // Security
    {"EE", num, 1, 0, 1, 0, 0, false, all},
    {"EO", num, 1, 0, 0xFF, 0, 0, false, all},
    {"KY", wo, 16, 0, 0, 0, 0, false, all},
    {"NK", wo, 16, 0, 0, 0, 0, false, c},            // the trust centre's network key
    // RF interface
    {"PL", num, 1, 0, 4, 0, 4, false, all},
    {"PM", num, 1, 0, 1, 0, 1, false, all},
    {"PP", ro,  1, 0, 0xFF, 0, 0, false, all},       // output power at PL4, dBm
    {"DB", ro,  1, 0, 0xFF, 0, 0, false, all},
    // Serial interface
    {"AP", num, 1, 1, 2, 0, 1, false, all},
    {"AO", num, 1, 0, 3, values({0, 1, 3}), 0, false, all},
    {"BD", num, 4, 0, 7, 0, 3, false, all},
    {"NB", num, 1, 0, 3, 0, 0, false, all},
    {"SB", num, 1, 0, 1, 0, 0, false, all},
    // IO lines
    {"D0", num, 1, 0, 5, values({0, 1, 2, 3, 4, 5}), 0, false, all},
    {"D1", num, 1, 0, 5, values({0, 2, 3, 4, 5}), 0, false, all},
    {"D2", num, 1, 0, 5, values({0, 2, 3, 4, 5}), 0, false, all},
    {"D3", num, 1, 0, 5, values({0, 2, 3, 4, 5}), 0, false, all},
    {"D4", num, 1, 0, 5, values({0, 3, 4, 5}), 0, false, all},
    {"D5", num, 1, 0, 5, values({0, 1, 3, 4, 5}), 0, false, all},
    {"D6", num, 1, 0, 5, values({0, 1, 3, 4, 5}), 0, false, all},
    {"D7", num, 1, 0, 7, values({0, 1, 3, 4, 5, 6, 7}), 0, false, all},
    {"P0", num, 1, 0, 5, values({0, 1, 3, 4, 5}), 1, false, all},
    {"P1", num, 1, 0, 5, values({0, 3, 4, 5}), 0, false, all},
    {"P2", num, 1, 0, 5, values({0, 3, 4, 5}), 0, false, all},
    {"PR", num, 2, 0, 0x3FFF, 0, 0x1FFF, false, all}, // pull-ups, bit per line
    {"LT", num, 1, 0, 0xFF, 0, 0, false, all},       // associate LED blink, x10 ms
    {"RP", num, 1, 0, 0xFF, 0, 0x28, false, all},    // RSSI PWM time, x100 ms
    {"IR", num, 2, 0x32, 0xFFFF, 0, 0, true, all},
    {"IC", num, 2, 0, 0xFFFF, 0, 0, false, all},
    {"V+", num, 2, 0, 0xFFFF, 0, 0, false, all},     // supply threshold, mV
    // Sleep: SP and SN on a parent set how long it holds data for a child
    {"SM", num, 1, 0, 5, values({0, 1, 4, 5}), 0, false, re},
    {"SP", num, 2, 0x20, 0xAF0, 0, 0x20, false, all},  // x10 ms
    {"SN", num, 2, 1, 0xFFFF, 0, 1, false, all},
    {"ST", num, 2, 1, 0xFFFE, 0, 0x1388, false, e},    // ms awake after data
    {"SO", num, 1, 0, 6, values({0, 2, 4, 6}), 0, false, e},
    {"PO", num, 2, 0, 0x3E8, 0, 0, false, e},          // poll rate x10 ms, 0 = 100 ms
    // Diagnostics
    {"VR", ro,  2, 0, 0xFFFF, 0, 0, false, all},
    {"HV", ro,  2, 0, 0xFFFF, 0, 0, false, all},
    {"%V", ro,  2, 0, 0xFFFF, 0, 0, false, all},
    {"TP", ro,  2, 0, 0xFFFF, 0, 0, false, all},
    // Actions
    {"CB", exec, 0, 0, 0, 0, 0, false, all},
    {"ND", exec, 0, 0, 0, 0, 0, false, all},
    {"FR", exec, 0, 0, 0, 0, 0, false, all},
    {"WR", exec, 0, 0, 0, 0, 0, false, all},
    {"AC", exec, 0, 0, 0, 0, 0, false, all},
    {"CN", exec, 0, 0, 0, 0, 0, false, all},
    {"RE", exec, 0, 0, 0, 0, 0, false, all},
    {"NR", exec, 0, 0, 0, 0, 0, false, all},
    {"IS", exec, 0, 0, 0, 0, 0, false, all},
    {"DN", exec, 0, 0, 0, 0, 0, false, all},         // the addresses of the node named
    {"SI", exec, 0, 0, 0, 0, 0, false, e},           // a cyclic sleeper sleeps now
}};
// clang-format on

// Values one role's firmware refuses although the command takes them elsewhere,
// and factory values that differ by role.
struct RoleRule {
    char name[3];
    std::uint8_t roles;
    std::uint64_t allowed; // bit v set = value v accepted on these roles
    std::uint64_t factory;
};
constexpr std::array<RoleRule, 4> role_rules = {{
    {"CE", on_coordinator, values({1}), 1},
    {"CE", on_router | on_end_device, values({0}), 0},
    {"SM", on_router, values({0}), 0},              // a router never sleeps
    {"SM", on_end_device, values({0, 1, 4, 5}), 4}, // an end device sleeps cyclically
}};

const RoleRule* rule_for(const AtCommand& command, Role role) {
    for (const RoleRule& rule : role_rules) {
        if (rule.name[0] == command.name[0] && rule.name[1] == command.name[1] &&
            (rule.roles & (1u << static_cast<unsigned>(role))) != 0) {
            return &rule;
        }
    }
    return nullptr;
}

} // namespace

const AtCommand* find_at_command(const std::string& name) {
    for (const AtCommand& command : table) {
        if (name == command.name) {
            return &command;
        }
    }
    return nullptr;
}

bool at_command_on(const AtCommand& command, Role role) {
    return (command.roles & (1u << static_cast<unsigned>(role))) != 0;
}

bool at_value_ok(const AtCommand& command, std::uint64_t value, Role role) {
    if (command.zero_off && value == 0) {
        return true;
    }
    if (value < command.min || value > command.max) {
        return false;
    }
    if (command.allowed != 0 && (command.allowed >> value & 1) == 0) {
        return false;
    }
    const RoleRule* rule = rule_for(command, role);
    return rule == nullptr || (value < 64 && (rule->allowed >> value & 1) != 0);
}

std::uint64_t at_factory(const AtCommand& command, Role role) {
    const RoleRule* rule = rule_for(command, role);
    return rule != nullptr ? rule->factory : command.factory;
}

std::size_t at_command_count() {
    return table.size();
}

const AtCommand& at_command(std::size_t index) {
    return table[index];
}

} // namespace xbee_sim
