// Who is on the simulated network: the coordinator behind the adapter, a
// router running an echo application, and an end device with sensors.
#pragma once

#include "devices.h"

#include <array>
#include <cstdint>

namespace xbee_sim {

enum class Role : std::uint8_t { coordinator = 0, router = 1, end_device = 2 };

struct NodeIdentity {
    Role role;
    std::uint32_t sh, sl;             // 64-bit address, factory-set
    std::uint16_t my;                 // 16-bit network address
    std::uint16_t parent;             // 0xFFFE: none
    const char* ni;                   // node identifier
    std::uint16_t vr, hv;             // firmware and hardware versions
    std::uint16_t supply;             // %V raw ADC reading (mV = raw * 1200 / 1023)
    std::int16_t celsius;             // TP
    std::uint16_t dio_high;           // levels on the digital inputs, bit n = DIOn
    std::array<std::uint16_t, 4> adc; // raw AD0..AD3 readings
    std::array<std::uint8_t, 8> d;    // factory settings of D0..D7
    bool echoes;                      // sends every packet it receives back to its sender
    std::uint8_t lqi;                 // link quality to the coordinator, as ZDO reports it
    Kind kind = Kind::xbee;           // an XBee, or another maker's device
    std::uint16_t hs = 0;             // hardware series (HS); 0: hardware without HS
};

// An XBee 3 Zigbee module (xbee-sim-pty --xbee3): one firmware for every
// role (10xx), hardware 0x42xx (XBee 3 SMT), and HS.
inline constexpr std::uint16_t xbee3_firmware = 0x100D;
inline constexpr std::uint16_t xbee3_hardware = 0x4247;
inline constexpr std::uint16_t xbee3_series = 0x0003;

// clang-format off
inline constexpr std::array<NodeIdentity, 3> nodes = {{
    {Role::coordinator, 0x0013A200, 0x40A1C0D1, 0x0000, 0xFFFE, "SIM-COORDINATOR",
     0x21A7, 0x1946, 0x0AFC, 27, 0x0000, {0x0000, 0x0000, 0x0000, 0x0000},
     {1, 0, 0, 0, 0, 1, 0, 1}, false, 0xFF},
    {Role::router,      0x0013A200, 0x40522BAA, 0x7D84, 0xFFFE, "ECHO-ROUTER",
     0x23A7, 0x1946, 0x0AF0, 24, 0x0000, {0x0000, 0x0000, 0x0000, 0x0000},
     {1, 0, 0, 0, 0, 1, 0, 1}, true, 0xD2},
    {Role::end_device,  0x0013A200, 0x4062F1E3, 0x3E21, 0x0000, "SENSOR-END",
     0x29A7, 0x1946, 0x0A8E, 21, 0x0014, {0x01F3, 0x0225, 0x0000, 0x0000},
     {1, 2, 3, 3, 3, 1, 0, 1}, false, 0x9C},
}};
// clang-format on

inline constexpr std::size_t coordinator_index = 0;

// Other makers' devices joined to the coordinator (xbee-sim-pty
// --zcl-devices): a mains-powered smart plug (a router) and a sleeping
// temperature sensor (an end device). Not XBees: no NI, no ND answer, no
// remote AT commands.
// clang-format off
inline constexpr std::array<NodeIdentity, 2> zcl_devices = {{
    {Role::router,     0x000D6F00, 0x0B5A1E01, 0x5A31, 0xFFFE, "",
     0, 0, 0x0BB8, 24, 0x0000, {0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}, false, 0xC8,
     Kind::smart_plug},
    {Role::end_device, 0x00124B00, 0x1C7E5002, 0x9C44, 0x0000, "",
     0, 0, 0x0A8E, 21, 0x0000, {0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}, false, 0xA0,
     Kind::temperature_sensor},
}};
// clang-format on

// An address that belongs to no radio: requests to it find nobody.
inline constexpr std::uint64_t absent_address = 0x0013A20040DEAD01;

inline constexpr std::uint64_t address64(const NodeIdentity& n) {
    return (std::uint64_t{n.sh} << 32) | n.sl;
}

inline constexpr std::uint64_t broadcast64 = 0x000000000000FFFF;

// The 16-bit broadcast addresses and who each reaches.
struct BroadcastGroup {
    std::uint16_t address;
    bool (*member)(Role role, bool receiver_off_when_idle);
};
inline constexpr std::uint16_t broadcast_all = 0xFFFF;
inline constexpr std::uint16_t broadcast_awake = 0xFFFD;   // receiver on when idle
inline constexpr std::uint16_t broadcast_routers = 0xFFFC; // and the coordinator
inline constexpr std::array<BroadcastGroup, 3> broadcast_groups = {{
    {broadcast_all, [](Role, bool) { return true; }},
    {broadcast_awake, [](Role, bool receiver_off) { return !receiver_off; }},
    {broadcast_routers, [](Role role, bool) { return role != Role::end_device; }},
}};
// Null for an address that is no broadcast.
inline constexpr const BroadcastGroup* broadcast_group(std::uint16_t address) {
    for (const BroadcastGroup& g : broadcast_groups) {
        if (g.address == address) {
            return &g;
        }
    }
    return nullptr;
}
inline constexpr std::uint64_t coordinator64 = 0;
inline constexpr std::uint64_t unknown64 = 0xFFFFFFFFFFFFFFFF;
inline constexpr std::uint16_t unknown16 = 0xFFFE;
inline constexpr std::uint16_t unresolved16 = 0xFFFD;

} // namespace xbee_sim
