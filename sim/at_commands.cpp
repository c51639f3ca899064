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
constexpr AtGroup addressing = AtGroup::addressing;
constexpr AtGroup networking = AtGroup::networking;
constexpr AtGroup security = AtGroup::security;
constexpr AtGroup rf = AtGroup::rf;
constexpr AtGroup serial = AtGroup::serial;
constexpr AtGroup command_mode = AtGroup::command_mode;
constexpr AtGroup io = AtGroup::io;
constexpr AtGroup sleep = AtGroup::sleep;
constexpr AtGroup diagnostics = AtGroup::diagnostics;
constexpr AtGroup actions = AtGroup::actions;

// D0..D7 factory values differ per node (topology); listed here as 0.
// Read-only values come from the node's identity and state, not from here.
// clang-format off
constexpr std::array<AtCommand, 96> table = {{
    // Addressing
    {"SH", ro,  4, 0, 0xFFFFFFFF, 0, 0, false, all, addressing},
    {"SL", ro,  4, 0, 0xFFFFFFFF, 0, 0, false, all, addressing},
    {"MY", ro,  2, 0, 0xFFFF, 0, 0, false, all, addressing},
    {"MP", ro,  2, 0, 0xFFFF, 0, 0, false, all, addressing},
    {"NC", ro,  1, 0, 0xFF, 0, 0, false, cr, addressing},        // end-device children it can still take
    {"DH", num, 4, 0, 0xFFFFFFFF, 0, 0, false, all, addressing},
    {"DL", num, 4, 0, 0xFFFFFFFF, 0, 0, false, all, addressing},
    {"NI", AtKind::text, 20, 0, 0, 0, 0, false, all, addressing},
    {"NH", num, 1, 1, 0xFF, 0, 0x1E, false, all, addressing},    // unicast hops
    {"BH", num, 1, 0, 0x1E, 0, 0, false, all, addressing},       // broadcast hops, 0 = NH
    {"AR", num, 1, 0, 0xFF, 0, 0xFF, false, cr, addressing},     // many-to-one broadcasts, x10 s; 0xFF off
    {"DD", num, 4, 0, 0xFFFFFFFF, 0, 0x30000, false, all, addressing},
    {"NT", num, 1, 0x20, 0xFF, 0, 0x3C, false, all, addressing},
    {"NO", num, 1, 0, 3, 0, 0, false, all, addressing},          // ND options: 1 append DD, 2 list itself
    {"N?", ro,  2, 0, 0xFFFF, 0, 0, false, all, addressing},     // longest ND, ms
    {"NP", ro,  2, 0, 0xFFFF, 0, 0, false, all, addressing},
    {"SE", num, 1, 0, 0xFF, 0, 0xE8, false, all, addressing},   // transparent mode's endpoints
    {"DE", num, 1, 0, 0xFF, 0, 0xE8, false, all, addressing},
    {"CI", num, 2, 0, 0xFFFF, 0, 0x11, false, all, addressing}, // and cluster
    {"CR", num, 1, 1, 0x3F, 0, 3, false, all, addressing},      // PAN conflicts before a change
    {"TO", num, 1, 0, 0xFF, 0, 0, false, all, addressing},      // transmit options of 0x10
    // Networking
    {"CE", num, 1, 0, 1, 0, 0, false, all, networking},          // fixed by the firmware's role
    {"ID", num, 8, 0, any64, 0, 0, false, all, networking},
    {"OP", ro,  8, 0, any64, 0, 0, false, all, networking},
    {"OI", ro,  2, 0, 0xFFFF, 0, 0, false, all, networking},
    {"CH", ro,  1, 0, 0xFF, 0, 0, false, all, networking},
    {"SC", num, 2, 1, 0xFFFF, 0, 0x1FFE, false, all, networking},
    {"SD", num, 1, 0, 7, 0, 3, false, all, networking},
    {"ZS", num, 1, 0, 2, 0, 0, false, all, networking},
    {"NJ", num, 1, 0, 0xFF, 0, 0xFF, false, all, networking},
    {"JV", num, 1, 0, 1, 0, 0, false, r, networking},            // router checks its coordinator at start
    {"NW", num, 2, 0, 0x64FF, 0, 0, false, r, networking},       // network watchdog, minutes
    {"AI", ro,  1, 0, 0xFF, 0, 0, false, all, networking},
    {"II", num, 2, 0, 0xFFFF, 0, 0xFFFF, false, all, networking}, // initial 16-bit PAN
    {"JN", num, 1, 0, 1, 0, 0, false, re, networking},         // announce a join by broadcast
    // Security
    {"EE", num, 1, 0, 1, 0, 0, false, all, security},
    {"EO", num, 1, 0, 0xFF, 0, 0, false, all, security},
    {"KY", wo, 16, 0, 0, 0, 0, false, all, security},
    {"NK", wo, 16, 0, 0, 0, 0, false, c, security},            // the trust centre's network key
    {"KT", num, 2, 0x1E, 0xFFFF, 0, 0x12C, false, c, security}, // s a 0x24 key entry lasts
    // RF interface
    {"PL", num, 1, 0, 4, 0, 4, false, all, rf},
    {"PM", num, 1, 0, 1, 0, 1, false, all, rf},
    {"PP", ro,  1, 0, 0xFF, 0, 0, false, all, rf},       // output power at PL4, dBm
    {"DB", ro,  1, 0, 0xFF, 0, 0, false, all, rf},
    // Serial interface
    {"AP", num, 1, 1, 2, 0, 1, false, all, serial},
    {"AO", num, 1, 0, 3, values({0, 1, 3}), 0, false, all, serial},
    {"BD", num, 4, 0, 7, 0, 3, false, all, serial},
    {"NB", num, 1, 0, 3, 0, 0, false, all, serial},
    {"SB", num, 1, 0, 1, 0, 0, false, all, serial},
    {"RO", num, 1, 0, 0xFF, 0, 3, false, all, serial},         // packetisation, character times
    // Command mode (transparent mode only; kept in API mode)
    {"CT", num, 2, 2, 0x28F, 0, 0x64, false, all, command_mode}, // x100 ms
    {"GT", num, 2, 1, 0xCE4, 0, 0x3E8, false, all, command_mode}, // ms
    {"CC", num, 1, 0, 0xFF, 0, 0x2B, false, all, command_mode},
    // IO lines
    {"D0", num, 1, 0, 5, values({0, 1, 2, 3, 4, 5}), 0, false, all, io},
    {"D1", num, 1, 0, 5, values({0, 2, 3, 4, 5}), 0, false, all, io},
    {"D2", num, 1, 0, 5, values({0, 2, 3, 4, 5}), 0, false, all, io},
    {"D3", num, 1, 0, 5, values({0, 2, 3, 4, 5}), 0, false, all, io},
    {"D4", num, 1, 0, 5, values({0, 3, 4, 5}), 0, false, all, io},
    {"D5", num, 1, 0, 5, values({0, 1, 3, 4, 5}), 0, false, all, io},
    {"D6", num, 1, 0, 5, values({0, 1, 3, 4, 5}), 0, false, all, io},
    {"D7", num, 1, 0, 7, values({0, 1, 3, 4, 5, 6, 7}), 0, false, all, io},
    {"D8", num, 1, 0, 5, values({0, 1, 3, 4, 5}), 1, false, all, io}, // 1: DTR/SLEEP_RQ
    {"D9", num, 1, 0, 5, values({0, 1, 3, 4, 5}), 1, false, all, io}, // 1: ON/SLEEP
    {"P0", num, 1, 0, 5, values({0, 1, 3, 4, 5}), 1, false, all, io},
    {"P1", num, 1, 0, 5, values({0, 3, 4, 5}), 0, false, all, io},
    {"P2", num, 1, 0, 5, values({0, 3, 4, 5}), 0, false, all, io},
    {"PR", num, 2, 0, 0x3FFF, 0, 0x1FFF, false, all, io}, // pull-ups, bit per line
    {"LT", num, 1, 0, 0xFF, 0, 0, false, all, io},       // associate LED blink, x10 ms
    {"RP", num, 1, 0, 0xFF, 0, 0x28, false, all, io},    // RSSI PWM time, x100 ms
    {"IR", num, 2, 0x32, 0xFFFF, 0, 0, true, all, io},
    {"IC", num, 2, 0, 0xFFFF, 0, 0, false, all, io},
    {"V+", num, 2, 0, 0xFFFF, 0, 0, false, all, io},     // supply threshold, mV
    // Sleep: SP and SN on a parent set how long it holds data for a child
    {"SM", num, 1, 0, 5, values({0, 1, 4, 5}), 0, false, re, sleep},
    {"SP", num, 2, 0x20, 0xAF0, 0, 0x20, false, all, sleep},  // x10 ms
    {"SN", num, 2, 1, 0xFFFF, 0, 1, false, all, sleep},
    {"ST", num, 2, 1, 0xFFFE, 0, 0x1388, false, e, sleep},    // ms awake after data
    {"SO", num, 1, 0, 6, values({0, 2, 4, 6}), 0, false, e, sleep},
    {"WH", num, 2, 0, 0xFFFF, 0, 0, false, all, sleep},        // ms from waking to the host's first byte
    {"PO", num, 2, 0, 0x3E8, 0, 0, false, e, sleep},          // poll rate x10 ms, 0 = 100 ms
    // Diagnostics
    {"VR", ro,  2, 0, 0xFFFF, 0, 0, false, all, diagnostics},
    {"HV", ro,  2, 0, 0xFFFF, 0, 0, false, all, diagnostics},
    {"HS", ro,  2, 0, 0xFFFF, 0, 0, false, all, diagnostics},   // XBee 3 hardware only
    {"%V", ro,  2, 0, 0xFFFF, 0, 0, false, all, diagnostics},
    {"TP", ro,  2, 0, 0xFFFF, 0, 0, false, all, diagnostics},
    // Actions
    {"CB", exec, 0, 0, 0, 0, 0, false, all, actions},
    {"ND", exec, 0, 0, 0, 0, 0, false, all, actions},
    {"FR", exec, 0, 0, 0, 0, 0, false, all, actions},
    {"WR", exec, 0, 0, 0, 0, 0, false, all, actions},
    {"AC", exec, 0, 0, 0, 0, 0, false, all, actions},
    {"CN", exec, 0, 0, 0, 0, 0, false, all, actions},
    {"RE", exec, 0, 0, 0, 0, 0, false, all, actions},
    {"NR", exec, 0, 0, 0, 0, 0, false, all, actions},
    {"IS", exec, 0, 0, 0, 0, 0, false, all, actions},
    {"DN", exec, 0, 0, 0, 0, 0, false, all, actions},         // the addresses of the node named
    {"SI", exec, 0, 0, 0, 0, 0, false, e, actions},           // a cyclic sleeper sleeps now
    {"ED", exec, 0, 0, 0xFF, 0, 0, false, all, actions},       // energy per channel SC allows
}};
// clang-format on

constexpr bool names_unique() {
    for (std::size_t i = 0; i < table.size(); ++i) {
        for (std::size_t j = i + 1; j < table.size(); ++j) {
            if (table[i].name[0] == table[j].name[0] && table[i].name[1] == table[j].name[1]) {
                return false;
            }
        }
    }
    return true;
}
static_assert(names_unique(), "one row per command");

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
