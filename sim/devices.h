// The kinds of device on the network: XBee radios, and devices of other
// makers that speak the Home Automation profile (0x0104) and no Digi
// endpoint. What each offers on its endpoints, in one table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace xbee_sim {

enum class Kind : std::uint8_t { xbee, smart_plug, temperature_sensor };

inline constexpr std::uint16_t ha_profile = 0x0104;

// ZCL clusters served here.
inline constexpr std::uint16_t cluster_basic = 0x0000;
inline constexpr std::uint16_t cluster_power = 0x0001;
inline constexpr std::uint16_t cluster_identify = 0x0003;
inline constexpr std::uint16_t cluster_on_off = 0x0006;
inline constexpr std::uint16_t cluster_temperature = 0x0402;

// A simple descriptor (ZigBee 05-3474, Simple_Desc_rsp).
struct Endpoint {
    std::uint8_t number;
    std::uint16_t profile, device;
    std::uint8_t version;
    std::array<std::uint16_t, 4> inputs;
    std::uint8_t input_count;
    std::array<std::uint16_t, 1> outputs;
    std::uint8_t output_count;
    bool has_input(std::uint16_t cluster) const {
        for (std::size_t i = 0; i < input_count; ++i) {
            if (inputs[i] == cluster) {
                return true;
            }
        }
        return false;
    }
    bool has_output(std::uint16_t cluster) const {
        for (std::size_t i = 0; i < output_count; ++i) {
            if (outputs[i] == cluster) {
                return true;
            }
        }
        return false;
    }
};

struct DeviceKind {
    Kind kind;
    std::array<Endpoint, 2> endpoints;
    std::size_t endpoint_count;
    std::uint16_t manufacturer; // node descriptor's manufacturer code
    // Basic cluster: manufacturer name, model identifier, software build,
    // power source (0x01 mains, 0x03 battery).
    const char* maker;
    const char* model;
    const char* build;
    std::uint8_t power_source;
};

// clang-format off
inline constexpr std::array<DeviceKind, 3> device_kinds = {{
    {Kind::xbee, {{
        {0xE6, 0xC105, 0x0000, 0, {}, 0, {}, 0},             // Digi device object
        {0xE8, 0xC105, 0x0000, 0, {0x0011}, 1, {0x0011}, 1}, // Digi data, on cluster 0x0011
     }}, 2, 0x101E, "", "", "", 0},
    // HA device 0x0051 (smart plug), 0x0302 (temperature sensor); version 1, chosen.
    {Kind::smart_plug, {{
        {0x01, ha_profile, 0x0051, 1,
         {cluster_basic, cluster_identify, cluster_on_off}, 3, {}, 0},
     }}, 1, 0x1002, "Plugwerk", "PW-SP1", "1.4.2", 0x01},
    {Kind::temperature_sensor, {{
        {0x01, ha_profile, 0x0302, 1,
         {cluster_basic, cluster_power, cluster_identify, cluster_temperature}, 4, {}, 0},
     }}, 1, 0x1037, "Thermetrik", "TM-T20", "2.0.7", 0x03},
}};
// clang-format on

inline constexpr const DeviceKind& device_kind(Kind kind) {
    return device_kinds[static_cast<std::size_t>(kind)];
}

} // namespace xbee_sim
