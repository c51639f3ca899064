// Frame data the host sends to the simulated coordinator and what comes back,
// for the simulator's newer tests.
#pragma once

#include "codec.h"
#include "hex.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace sim_frames {

using Address = std::vector<std::uint8_t>; // 8 bytes of 64-bit, 2 of 16-bit address

inline const Address coordinator_node = {0x00, 0x13, 0xA2, 0x00, 0x40,
                                         0xA1, 0xC0, 0xD1, 0x00, 0x00};
inline const Address router_node = {0x00, 0x13, 0xA2, 0x00, 0x40, 0x52, 0x2B, 0xAA, 0x7D, 0x84};
inline const Address end_device_node = {0x00, 0x13, 0xA2, 0x00, 0x40, 0x62, 0xF1, 0xE3, 0x3E, 0x21};
inline const Address absent_node = {0x00, 0x13, 0xA2, 0x00, 0x40, 0xDE, 0xAD, 0x01, 0xFF, 0xFE};
inline const Address everyone = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFE};

inline Bytes name(const char* command) {
    return {static_cast<std::uint8_t>(command[0]), static_cast<std::uint8_t>(command[1])};
}

// AT Command (0x08).
inline Bytes at(const char* command, const Bytes& parameter = {}, std::uint8_t id = 1) {
    return joined({{0x08, id}, name(command), parameter});
}

// The same, queued until AC (0x09).
inline Bytes queued(const char* command, const Bytes& parameter = {}, std::uint8_t id = 1) {
    return joined({{0x09, id}, name(command), parameter});
}

inline Bytes at_answer(const char* command, std::uint8_t status, const Bytes& data = {},
                       std::uint8_t id = 1) {
    return joined({{0x88, id}, name(command), {status}, data});
}

// Remote AT Command Request, by default with "apply changes".
inline Bytes remote(const Address& to, const char* command, const Bytes& parameter = {},
                    std::uint8_t id = 1, std::uint8_t options = 0x02) {
    return joined({{0x17, id}, to, {options}, name(command), parameter});
}

inline Bytes remote_answer(const Address& from, const char* command, std::uint8_t status,
                           const Bytes& data = {}, std::uint8_t id = 1) {
    return joined({{0x97, id}, from, name(command), {status}, data});
}

// Explicit Addressing Command Request (0x11): radius 0, options 0.
inline Bytes explicit_request(const Address& to, std::uint8_t source, std::uint8_t destination,
                              std::uint16_t cluster, std::uint16_t profile, const Bytes& data,
                              std::uint8_t id = 1) {
    return joined({{0x11, id},
                   to,
                   {source, destination, static_cast<std::uint8_t>(cluster >> 8),
                    static_cast<std::uint8_t>(cluster), static_cast<std::uint8_t>(profile >> 8),
                    static_cast<std::uint8_t>(profile), 0x00, 0x00},
                   data});
}

// Explicit Rx Indicator (0x91), acknowledged.
inline Bytes explicit_received(const Address& from, std::uint8_t source, std::uint8_t destination,
                               std::uint16_t cluster, std::uint16_t profile, const Bytes& data) {
    return joined({{0x91},
                   from,
                   {source, destination, static_cast<std::uint8_t>(cluster >> 8),
                    static_cast<std::uint8_t>(cluster), static_cast<std::uint8_t>(profile >> 8),
                    static_cast<std::uint8_t>(profile), 0x01},
                   data});
}

// ZigBee Transmit Request as the terminal builds it: radius 0, options 0.
inline Bytes transmit(const Address& to, const Bytes& data, std::uint8_t id = 1) {
    return joined({{0x10, id}, to, {0x00, 0x00}, data});
}

// ZigBee Receive Packet.
inline Bytes received(const Address& from, std::uint8_t options, const Bytes& data) {
    return joined({{0x90}, from, {options}, data});
}

inline Bytes tx_status(std::uint8_t id, std::uint16_t reached, std::uint8_t delivery,
                       std::uint8_t discovery = 0) {
    return {0x8B,
            id,
            static_cast<std::uint8_t>(reached >> 8),
            static_cast<std::uint8_t>(reached),
            0x00,
            delivery,
            discovery};
}

inline Bytes modem_status(std::uint8_t status) {
    return {0x8A, status};
}

inline std::uint16_t network16(const Address& a) {
    return static_cast<std::uint16_t>(a[8] << 8 | a[9]);
}

// 64-bit address little-endian, as ZDO payloads carry it.
inline Bytes ieee_le(const Address& a) {
    return {a[7], a[6], a[5], a[4], a[3], a[2], a[1], a[0]};
}

// A ZDO request on endpoint 0, profile 0.
inline Bytes zdo(const Address& to, std::uint16_t cluster, const Bytes& payload,
                 std::uint8_t id = 1) {
    return explicit_request(to, 0x00, 0x00, cluster, 0x0000, payload, id);
}

// A ZDO frame as the host gets it (AO 1): what an end device sends is marked
// as such (0x40), a broadcast as a broadcast (0x02).
inline Bytes zdo_answer(const Address& from, std::uint16_t cluster, const Bytes& payload,
                        bool broadcast = false) {
    Bytes answer = explicit_received(from, 0x00, 0x00, cluster, 0x0000, payload);
    answer[17] = static_cast<std::uint8_t>((broadcast ? 0x02 : 0x01) |
                                           (from == end_device_node ? 0x40 : 0x00));
    return answer;
}

} // namespace sim_frames
